// Loading a saved scene of 10,000 database projectors, including what the projectors do
// when they hear of the load: once with their slide materials saved, once without (each
// projector makes its material while the scene loads). Goal: under 2 s.
//
// RelWithDebInfo, one pinned core (taskset), shared machine; CPU time per load:
//   savedMaterials:1 (file about 100 MB)  before 2.25-2.32 s, now 1.59-1.76 s
//   savedMaterials:0 (file about 52 MB)   before 1.30-1.45 s, now 0.97-1.09 s
// Most of the time went to the general-purpose JSON parser building and copying every
// token; the rest is container lookups and the projectors' own work on load.
#include <benchmark/benchmark.h>

#include "host_testing.h"
#include "main/plugin_main.h"
#include "main/plugin_registrations.h"
#include "projector/projector_generator.h"
#include "projector/projector_params.h"
#include "projector/projector_prefs.h"
#include "projector/projector_scenehook.h"
#include "projector/slide_material.h"

#include <cinema/documentio.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

constexpr int kProjectors = 10000;

bool Register() {
  static const bool ok = [] {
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
    return true;
  }();
  return ok;
}

// Writes the scene; empty when the catalogue is missing or a step fails.
std::string SavedScene(bool withMaterials) {
  if (!Register()) return std::string();
  {
    BaseDocument* doc = BaseDocument::Alloc();
    const Int32 models[][2] = {{1, 1}, {3, 7}, {11, 23}};
    BaseObject* last = nullptr;
    for (int i = 0; i < kProjectors; ++i) {
      BaseObject* op = BaseObject::Alloc(ID_PROJECTOR_GENERATOR);
      op->SetName(String("Projector " + std::to_string(i + 1)));
      BaseContainer* bc = op->GetDataInstance();
      bc->SetInt32(PROJ_SOURCE_MODE, 0);
      bc->SetInt32(PROJ_MODEL_ID, models[i % 3][0]);
      bc->SetInt32(PROJ_LENS_ID, models[i % 3][1]);
      bc->SetBool(PROJ_LENS_FIXED, true);
      op->SetRelPos(Vector((i % 100) * 300.0, 400.0, (i / 100) * 300.0));
      doc->InsertObject(op, nullptr, last);
      last = op;
      if (withMaterials) RefreshSlideMaterialForProjector(op, doc);
    }
    const std::string out = (fs::temp_directory_path() / ("bw_scene_load_bench_" + std::to_string(::getpid()) +
                                                          (withMaterials ? "_m" : "") + ".bws")).string();
    const bool saved = SaveDocument(doc, Filename(String(out)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE);
    BaseDocument::Free(doc);
    return saved ? out : std::string();
  }
}

void BM_LoadTenThousandProjectors(benchmark::State& state) {
  const std::string path = SavedScene(state.range(0) != 0);
  if (path.empty()) {
    state.SkipWithError("no development catalogue, or the scene could not be saved");
    return;
  }
  for (auto _ : state) {
    BaseDocument* doc = LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr);
    if (!doc) {
      state.SkipWithError("the scene did not load");
      return;
    }
    state.PauseTiming();
    BaseDocument::Free(doc);
    state.ResumeTiming();
  }
  std::error_code ec;
  fs::remove(path, ec);
}
BENCHMARK(BM_LoadTenThousandProjectors)->ArgName("savedMaterials")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
