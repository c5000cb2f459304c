// Evaluation of a scene with 64 database projectors: a pass where nothing changed (every
// projector hands back its cache) and a pass after moving every projector (every
// hierarchy is built again). Goals: under 1 ms and under 30 ms on one core.
#include <benchmark/benchmark.h>

#include "host_testing.h"
#include "main/plugin_main.h"
#include "main/plugin_registrations.h"
#include "projector/projector_generator.h"
#include "projector/projector_params.h"
#include "projector/projector_prefs.h"
#include "projector/projector_scenehook.h"

#include <filesystem>
#include <vector>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

struct Hall {
  BaseDocument* doc = nullptr;
  std::vector<BaseObject*> projectors;

  bool Build() {
    hosttest::EchoConsole(false);
    hosttest::ClaimMainThread();
    hosttest::ResetRegistrations();
    hosttest::ResetWorldPreferences();
    projector_db_detail::SetDevelopmentCandidates({fs::path(BW_DEV_DB_DIR) / "projectors.db"});
    projector_db_detail::ResetSharedDatabase();
    SetPluginRootPath({});
    if (!GetSharedProjectorDatabase()) return false;
    RegisterProjectorSceneHook();
    RegisterProjectorGenerator();
    RegisterOpenBox();
    RegisterLensGenerator();
    RegisterFrame();
    RegisterTestPatternShader();
    RegisterProjectorTextureShader();
    SetWorldPluginData(ID_PROJECTOR_PREFS, BaseContainer(), false);
    GetWorldPluginData(ID_PROJECTOR_PREFS)->SetFloat(1050, 0.0);  // real lights and beam boxes
    doc = BaseDocument::Alloc();
    const Int32 models[][2] = {{1, 1}, {3, 7}, {11, 23}};
    BaseObject* last = nullptr;
    for (int i = 0; i < 64; ++i) {
      BaseObject* op = BaseObject::Alloc(ID_PROJECTOR_GENERATOR);
      BaseContainer* bc = op->GetDataInstance();
      bc->SetInt32(PROJ_SOURCE_MODE, 0);
      bc->SetInt32(PROJ_MODEL_ID, models[i % 3][0]);
      bc->SetInt32(PROJ_LENS_ID, models[i % 3][1]);
      bc->SetBool(PROJ_LENS_FIXED, true);
      op->SetRelPos(Vector((i % 8) * 300.0, 400.0, (i / 8) * 300.0));
      doc->InsertObject(op, nullptr, last);
      last = op;
      projectors.push_back(op);
    }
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
