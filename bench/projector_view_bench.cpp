// Drawing 64 Custom Projectors (beams with their fade, throw-range previews, image planes,
// banking rings, image-circle overlays, the selected one's handles and its throw-ratio
// gauge) into a 1280 x 720 view: display list and raster of one frame. Goal: under 16 ms
// per frame on one core.
// Release build on a shared 8-core machine, before overlays and gauge were added: 39-44 ms per
// frame before the rasteriser's vectorised runs and clear-run skipping, 13-16 ms after.
// With overlays and gauge, the machine loaded (load average 7-12): 20-22 ms per frame; after
// the grey-fade runs, the vectorised texture lookups and the cheaper composing and lines,
// 17-18 ms (the fastest single frame, in CPU time: 16.5-17 ms before, 14.5-15.5 ms after).
// After keeping what is learnt of each texture between draw calls, the fills', lines' and
// composing's loops in AVX2 vectors, and clearing and composing the overlay only in the tiles
// drawn into: 12.7-13.8 ms per frame (load average 4-5), against 17.2-17.6 ms before when run
// back to back (the same pixels and display list).
// The RelWithDebInfo build (GCC at -O2), one pinned core, load average 13-19 on 8 cores, 25-30
// runs alternating: 21.1-22.4 ms per frame at best, 23.0-24.0 ms median, before; 13.3-14.4 ms
// at best, 14.3-15.7 ms median, after the raster's files let GCC vectorise their pixel loops
// at -O2 too, the fade ramps were blended by rows four pixels at a time in AVX2, the overlay
// composed in 16-bit lanes and translucent flat runs looked up once per like pixel (the same
// pixels). Release, the same load: 13.7-15.3 ms median.
#include <benchmark/benchmark.h>

#include "host_testing.h"
#include "host_testing_view.h"
#include "ground/plugin_folder.h"
#include "ground/plugin_registrations.h"
#include "projector/projector_generator.h"
#include "database/shared_projector_database.h"
#include "scenehook/projector_scenehook.h"
#include "sixty_four_projectors.h"

#include <cinema/basedraw.h>

#include <filesystem>

namespace {

using namespace cinema;

void BM_DrawSceneWith64Projectors(benchmark::State& state) {
  hosttest::EchoConsole(false);
  hosttest::ClaimMainThread();
  hosttest::ResetRegistrations();
  // The selected projector comes from the development catalogue, so that it shows its
  // lenses on the gauge.
  projector_db_detail::SetDevelopmentCandidates({std::filesystem::path(BW_DEV_DB_DIR) / "projectors.db"});
  projector_db_detail::ResetSharedDatabase();
  SetPluginRootPath({});
  if (!RegisterProjectorSceneHook() || !RegisterProjectorGenerator()) {
    state.SkipWithError("registration failed");
    return;
  }
  BaseDocument* doc = BaseDocument::Alloc();
  SetActiveDocument(doc);
  BaseObject* last = viewscene::AddSixtyFourProjectors(doc);
  if (!last) {
    state.SkipWithError("allocation failed");
    SetActiveDocument(nullptr);
    BaseDocument::Free(doc);
    return;
  }
  doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
  BaseDraw* bd = doc->GetActiveBaseDraw();
  viewscene::FrameSixtyFourProjectors(bd);
  hosttest::DrawView(bd);
  ProjectorGenerator* selected = last->GetNodeData<ProjectorGenerator>();
  state.counters["gauge"] = selected && selected->Gauge().Layout().valid ? 1 : 0;
  for (auto _ : state) hosttest::DrawView(bd);
  SetActiveDocument(nullptr);
  BaseDocument::Free(doc);
}
BENCHMARK(BM_DrawSceneWith64Projectors)->Unit(benchmark::kMillisecond);

} // namespace
