// Camera-mapping passes over a hall of 20 database projectors, none holding a real light,
// and 5,000 small meshes in front of them: a pass over a still scene (goal: under 2 ms),
// and a full pass of a fresh scene hook over the mapped scene (goal: under 50 ms).
#include <benchmark/benchmark.h>

#include "plugin_bench_setup.h"
#include "scenehook/light_mapping_sync.h"

#include <cinema/polygon.h>

namespace {

using namespace cinema;

struct MappedHall {
  BaseDocument* doc = nullptr;
  LightMappingSync sync;

  bool Build() {
    if (!benchsetup::RegisterProjectorPlugins()) return false;
    GetWorldPluginData(ID_PROJECTOR_PREFS)->SetFloat(PREF_LIGHT_PROJECTORS, 0.0);  // every projector maps its slide
    doc = BaseDocument::Alloc();
    benchsetup::AddProjectorGrid(doc, 20, 5);
    // 100 x 50 panels of 40 x 40 on a wall in front of the projectors.
    BaseObject* last = nullptr;
    for (int i = 0; i < 5000; ++i) {
      PolygonObject* panel = PolygonObject::Alloc(4, 1);
      const Vector pts[4] = {Vector(-20, -20, 0), Vector(20, -20, 0), Vector(20, 20, 0), Vector(-20, 20, 0)};
      for (int k = 0; k < 4; ++k) panel->GetPointW()[k] = pts[k];
      panel->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
      panel->SetRelPos(Vector(-1000 + (i % 100) * 42.0, -600 + (i / 100) * 42.0, 1400));
      doc->InsertObject(panel, nullptr, last);
      last = panel;
    }
    for (int pass = 0; pass < 8; ++pass) {
      if (!doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE)) return false;
      if (!sync.SyncCameraMapping(doc)) return true;
    }
    return false;
  }
  int Tags() const {
    int n = 0;
    for (BaseObject* op = doc->GetFirstObject(); op; op = op->GetNext())
      for (BaseTag* t = op->GetFirstTag(); t; t = t->GetNext()) n += t->GetType() == Ttexture;
    return n;
  }
  ~MappedHall() { BaseDocument::Free(doc); }
};

void BM_StillScenePass(benchmark::State& state) {
  MappedHall hall;
  if (!hall.Build()) {
    state.SkipWithError("no development catalogue, or the mapping does not settle");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(hall.sync.SyncCameraMapping(hall.doc));
  state.counters["tags"] = hall.Tags();
}
BENCHMARK(BM_StillScenePass)->Unit(benchmark::kMillisecond);

void BM_FullPassOfAFreshSceneHook(benchmark::State& state) {
  MappedHall hall;
  if (!hall.Build()) {
    state.SkipWithError("no development catalogue, or the mapping does not settle");
    return;
  }
  for (auto _ : state) {
    LightMappingSync fresh;
    benchmark::DoNotOptimize(fresh.SyncCameraMapping(hall.doc));
  }
}
BENCHMARK(BM_FullPassOfAFreshSceneHook)->Unit(benchmark::kMillisecond);

} // namespace
