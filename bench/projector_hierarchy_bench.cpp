// Evaluation of a scene with 64 database projectors: a pass where nothing changed (every
// projector hands back its cache) and a pass after moving every projector (every
// hierarchy is built again). Goals: under 1 ms and under 30 ms on one core.
#include <benchmark/benchmark.h>

#include "plugin_bench_setup.h"

#include <vector>

namespace {

using namespace cinema;

struct Hall {
  BaseDocument* doc = nullptr;
  std::vector<BaseObject*> projectors;

  bool Build() {
    if (!benchsetup::RegisterProjectorPlugins()) return false;
    GetWorldPluginData(ID_PROJECTOR_PREFS)->SetFloat(PREF_CAMERA_MAPPING, 0.0);  // real lights and beam boxes
    doc = BaseDocument::Alloc();
    projectors = benchsetup::AddProjectorGrid(doc, 64, 8);
    return Pass() && Pass();
  }
  bool Pass() const { return doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE); }
  ~Hall() { BaseDocument::Free(doc); }
};

void BM_UnchangedPass(benchmark::State& state) {
  Hall hall;
  if (!hall.Build()) {
    state.SkipWithError("no development catalogue");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(hall.Pass());
}
BENCHMARK(BM_UnchangedPass)->Unit(benchmark::kMillisecond);

void BM_PassAfterMovingEveryProjector(benchmark::State& state) {
  Hall hall;
  if (!hall.Build()) {
    state.SkipWithError("no development catalogue");
    return;
  }
  double step = 1.0;
  for (auto _ : state) {
    state.PauseTiming();
    for (BaseObject* op : hall.projectors) op->SetRelPos(op->GetRelPos() + Vector(step, 0, 0));
    step = -step;
    state.ResumeTiming();
    benchmark::DoNotOptimize(hall.Pass());
  }
}
BENCHMARK(BM_PassAfterMovingEveryProjector)->Unit(benchmark::kMillisecond);

} // namespace
