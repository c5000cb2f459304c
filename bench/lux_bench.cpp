// Light measurement on a venue of 100,000 triangles lit by 8 projectors: a Lux Meter
// hover (view ray, then the lux of every projector with its occlusion ray), a full
// rebuild of the viewport heat map at its sample budget with occlusion on, and a view
// draw with the heat map unchanged beside the same draw without it. Figures are
// per iteration on one thread; goals: hover under 2 ms, rebuild under 30 ms, the
// overlay's draw with nothing changed under 2 ms.
#include "plugin_bench_setup.h"

#include "host_testing_view.h"
#include "lux/luma_map.h"
#include "lux/luma_map_overlay.h"
#include "lux/lux_measure.h"
#include "test_meshes.h"

#include <cinema/basedraw.h>
#include <cinema/polygon.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

using namespace cinema;

struct Venue {
  BaseDocument* doc = nullptr;
  BaseDraw* bd = nullptr;
  BaseVideoPost* vp = nullptr;
  bool ok = false;
};

// The inside of a bumpy sphere of radius 1000 (100,000 triangles), eight custom
// projectors at its middle throwing onto it in eight directions around the vertical.
Venue& TheVenue() {
  static Venue v;
  if (v.doc) return v;
  if (!benchsetup::RegisterProjectorPlugins() || !RegisterSondeGenerator() || !RegisterLumaMapVideoPost()) return v;
  v.doc = BaseDocument::Alloc();
  SetActiveDocument(v.doc);
  PolygonObject* ball = bwtest::BumpyBall(100000, 1000);
  ball->SetName(String("Venue"));
  v.doc->InsertObject(ball, nullptr, nullptr);
  for (int i = 0; i < 8; ++i) {
    BaseObject* op = BaseObject::Alloc(ID_PROJECTOR_GENERATOR);
    BaseContainer* bc = op->GetDataInstance();
    bc->SetInt32(PROJ_SOURCE_MODE, 1);
    bc->SetFloat(PROJ_IMAGE_WIDTH, 500);
    bc->SetFloat(PROJ_REMEMBERED_WIDTH, 500);
    bc->SetFloat(PROJ_THROW_RATIO, 2);
    bc->SetFloat(PROJ_THROW_DISTANCE, 1000);
    bc->SetFloat(PROJ_TR_MIN, 0.5);
    bc->SetFloat(PROJ_TR_MAX, 8);
    bc->SetFloat(PROJ_LUMENS, 10000);
    const double a = i * M_PI / 4;
    op->SetRelPos(Vector(100 * std::sin(a), 0, 100 * std::cos(a)));
    op->SetRelRot(Vector(a, 0, 0));
    v.doc->InsertObject(op, nullptr, nullptr);
  }
  for (int k = 0; k < 3; ++k) v.doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
  v.bd = v.doc->GetActiveBaseDraw();
  hosttest::SetViewSize(v.bd, 640, 360);
  hosttest::LookAt(v.bd, Vector(0, 300, -300), Vector(0, 0, 1000));
  v.vp = BaseVideoPost::Alloc(ID_LUMA_MAP_VIDEOPOST);
  v.vp->SetParameter(DescID(LUMAMAP_OCCLUSION), GeData(true), DESCFLAGS_SET::NONE);
  v.doc->GetActiveRenderData()->InsertVideoPostLast(v.vp);
  LuxSceneSources lights;
  LuxCollectSources(v.doc->GetFirstObject(), lights);
  v.ok = lights.sources.size() == 8;
  return v;
}

void LuxMeterHover(benchmark::State& state) {
  Venue& v = TheVenue();
  if (!v.ok) return state.SkipWithError("the venue could not be built");
  LuxSceneMeasure measure;
  size_t i = 0, lit = 0;
  for (auto _ : state) {
    // A pointer path across the lit part of the view.
    const double x = 160 + double(i % 64) * 5, y = 120 + double((i / 64) % 24) * 5;
    ++i;
    const LuxSceneRayHit hit = measure.CastViewRay(v.doc, v.bd, x, y);
    if (hit.hit) measure.MeasureAt(v.doc, hit.point, true, nullptr);
    lit += measure.Rows().size();
  }
  state.counters["projectors_per_point"] = double(lit) / double(std::max<size_t>(i, 1));
}

void HeatMapFullRebuild(benchmark::State& state) {
  Venue& v = TheVenue();
  if (!v.ok) return state.SkipWithError("the venue could not be built");
  LumaMapOverlay overlay;
  LumaMapSettings settings;
  size_t cells = 0, n = 0;
  bool partial = false;
  for (auto _ : state) {
    // A new revision of the settings: everything is sampled again.
    v.vp->SetParameter(DescID(LUMAMAP_OPACITY), GeData(n++ % 2 ? 0.8 : 0.79), DESCFLAGS_SET::NONE);
    state.PauseTiming();
    hosttest::DrawView(v.bd);  // the draw's own list, emptied before the overlay records
    state.ResumeTiming();
    overlay.Draw(v.doc, v.bd);
    cells = overlay.Cells().size();
    partial = overlay.Partial();
  }
  state.counters["cells"] = double(cells);
  state.counters["partial"] = partial ? 1 : 0;
}

// The overlay's own draw with nothing changed: the fingerprint over the scene and its
// cells handed to the view (the view's own draw of the scene is not timed).
void HeatMapDrawUnchanged(benchmark::State& state) {
  Venue& v = TheVenue();
  if (!v.ok) return state.SkipWithError("the venue could not be built");
  v.bd->SetParameter(DescID(VIEW_LUMA_MAP), GeData(true), DESCFLAGS_SET::NONE);
  LumaMapOverlay overlay;
  hosttest::DrawView(v.bd);
  overlay.Draw(v.doc, v.bd);
  const UInt64 built = overlay.Rebuilds();
  for (auto _ : state) {
    state.PauseTiming();
    hosttest::DrawView(v.bd);
    state.ResumeTiming();
    overlay.Draw(v.doc, v.bd);
  }
  state.counters["cells"] = double(overlay.Cells().size());
  state.counters["rebuilds"] = double(overlay.Rebuilds() - built);
}

void ViewDraw(benchmark::State& state) {
  Venue& v = TheVenue();
  if (!v.ok) return state.SkipWithError("the venue could not be built");
  const bool withMap = state.range(0) != 0;
  v.bd->SetParameter(DescID(VIEW_LUMA_MAP), GeData(withMap), DESCFLAGS_SET::NONE);
  hosttest::DrawView(v.bd);  // built once
  for (auto _ : state) hosttest::DrawView(v.bd);
  LumaMapOverlay* overlay = ProjectorSceneHookLumaMap(v.doc);
  state.counters["cells"] = overlay ? double(overlay->Cells().size()) : 0;
  state.SetLabel(withMap ? "heat map unchanged" : "without the heat map");
}

BENCHMARK(LuxMeterHover)->Unit(benchmark::kMillisecond);
BENCHMARK(HeatMapFullRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(HeatMapDrawUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(ViewDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
