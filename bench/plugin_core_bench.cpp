// Hot paths of the plug-in core that evaluation and drawing threads take on every pass:
// the shared database handle while its file is unchanged, a preference read, and a
// projector's registration in its document.
#include <benchmark/benchmark.h>

#include "host_testing.h"
#include "ground/plugin_folder.h"
#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"
#include "projector/projector_generator.h"
#include "settings/projector_prefs.h"
#include "database/shared_projector_database.h"
#include "scenehook/projector_scenehook.h"

#include <filesystem>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

void BM_SharedHandleUnchangedFile(benchmark::State& state) {
  hosttest::EchoConsole(false);
  projector_db_detail::SetDevelopmentCandidates({fs::path(BW_DEV_DB_DIR) / "projectors.db"});
  SetPluginRootPath({});
  if (!GetSharedProjectorDatabase()) {
    state.SkipWithError("no development catalogue");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(GetSharedProjectorDatabase());
}
BENCHMARK(BM_SharedHandleUnchangedFile)->Threads(1)->Threads(4);

void BM_PreferenceRead(benchmark::State& state) {
  ProjectorSetTrGaugeSize(0.5, 6);
  for (auto _ : state) benchmark::DoNotOptimize(ProjectorTrGaugeThicknessPref());
}
BENCHMARK(BM_PreferenceRead)->Threads(1)->Threads(4);

void BM_RegisterKnownProjector(benchmark::State& state) {
  hosttest::ClaimMainThread();
  hosttest::ResetRegistrations();
  RegisterProjectorSceneHook();
  RegisterProjectorGenerator();
  BaseDocument* doc = BaseDocument::Alloc();
  BaseObject* op = BaseObject::Alloc(ID_PROJECTOR_GENERATOR);
  doc->InsertObject(op, nullptr, nullptr);
  for (auto _ : state) ProjectorRegistryRegister(op);
  BaseDocument::Free(doc);
}
BENCHMARK(BM_RegisterKnownProjector);

} // namespace
