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
#include <benchmark/benchmark.h>

#include "host_testing.h"
#include "host_testing_view.h"
#include "main/plugin_main.h"
#include "main/plugin_registrations.h"
#include "projector/projector_generator.h"
#include "projector/projector_params.h"
#include "projector/projector_scenehook.h"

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
  BaseObject* last = nullptr;
  for (Int32 k = 0; k < 64; ++k) {
    BaseObject* op = BaseObject::Alloc(ID_PROJECTOR_GENERATOR);
    BaseContainer* bc = op->GetDataInstance();
    bc->SetInt32(PROJ_SOURCE_MODE, 1);
    bc->SetFloat(PROJ_IMAGE_WIDTH, 300);
    bc->SetFloat(PROJ_THROW_RATIO, 1.5 + 0.02 * k);
    for (Int32 id : {PROJ_SHOW_BEAM, PROJ_SHOW_IMAGE_PLANE, PROJ_SHOW_BANKING_RING, PROJ_SHOW_THROW_RANGE,
                     PROJ_SHOW_HANDLE_ICONS, PROJ_DRAW_UNSELECTED, PROJ_IMAGE_CIRCLE, PROJ_OVERLAY_DECORATION})
      bc->SetBool(id, true);
    if (k == 63) {
      bc->SetInt32(PROJ_SOURCE_MODE, 0);
      bc->SetInt32(PROJ_MODEL_ID, 1);
      bc->SetInt32(PROJ_LENS_ID, 1);
      bc->SetBool(PROJ_LENS_FIXED, false);
    }
    op->SetRelPos(Vector(-1200 + 320 * (k % 8), 200, -1200 + 320 * (k / 8)));
    doc->InsertObject(op, nullptr, last);
    last = op;
  }
  doc->SetActiveObject(last);
  doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
  BaseDraw* bd = doc->GetActiveBaseDraw();
  hosttest::SetViewSize(bd, 1280, 720);
  hosttest::LookAt(bd, Vector(0, 2500, 3000), Vector(0, 0, -1000));
  hosttest::DrawView(bd);
  const ProjectorGenerator* selected = last->GetNodeData<ProjectorGenerator>();
  state.counters["gauge"] = selected && selected->GetTrGaugeLayout().valid ? 1 : 0;
  for (auto _ : state) hosttest::DrawView(bd);
  SetActiveDocument(nullptr);
  BaseDocument::Free(doc);
}
BENCHMARK(BM_DrawSceneWith64Projectors)->Unit(benchmark::kMillisecond);

} // namespace
