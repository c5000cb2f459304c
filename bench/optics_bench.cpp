// The optics recompute of one database projector with a zoom lens and a 2 x 2 stack, from
// a changed throw distance to its updated read-outs: what every drag step of a distance
// costs per projector.
#include <benchmark/benchmark.h>

#include "host_testing.h"
#include "ground/plugin_folder.h"
#include "ground/plugin_registrations.h"
#include "projector/projector_generator.h"
#include "settings/projector_params.h"
#include "database/shared_projector_database.h"
#include "scenehook/projector_scenehook.h"
#include "ground/plugin_ids.h"

#include "ProjectorDatabase.h"

#include <filesystem>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

// A relation of the development catalogue with a zoom range and a published reach.
const kestrune::RelationRecord* ZoomWithReach(const kestrune::ProjectorDatabase& db) {
  for (const kestrune::RelationRecord& r : db.GetRelations())
    if (r.CommercialRatioMax > r.CommercialRatioMin + 0.1 && r.CommercialRatioMin > 0 && r.ImageCirclePoints.size() >= 3)
      return &r;
  return nullptr;
}

void BM_RecomputeAfterDistanceChange(benchmark::State& state) {
  hosttest::EchoConsole(false);
  hosttest::ClaimMainThread();
  projector_db_detail::SetDevelopmentCandidates({fs::path(BW_DEV_DB_DIR) / "projectors.db"});
  SetPluginRootPath({});
  const std::shared_ptr<kestrune::ProjectorDatabase> db = GetSharedProjectorDatabase();
  const kestrune::RelationRecord* relation = db ? ZoomWithReach(*db) : nullptr;
  if (!relation) {
    state.SkipWithError("no zoom lens with a reach in the development catalogue");
    return;
  }
  hosttest::ResetRegistrations();
  RegisterAmGadgets();
  RegisterProjectorSceneHook();
  RegisterProjectorGenerator();
  BaseDocument* doc = BaseDocument::Alloc();
  BaseObject* op = BaseObject::Alloc(ID_PROJECTOR_GENERATOR);
  doc->InsertObject(op, nullptr, nullptr);
  BaseContainer* bc = op->GetDataInstance();
  bc->SetInt32(PROJ_SOURCE_MODE, 0);
  bc->SetInt32(PROJ_MODEL_ID, relation->IdProjector);
  bc->SetInt32(PROJ_LENS_ID, relation->IdLens);
  bc->SetInt32(PROJ_DRIVING_INPUT, 2);
  bc->SetBool(PROJ_STACK_ON, true);
  bc->SetInt32(PROJ_STACK_ROWS, 2);
  bc->SetInt32(PROJ_STACK_COLUMNS, 2);
  auto* node = op->GetNodeData<ProjectorGenerator>();
  const std::shared_ptr<const DbRuntimeData> records = node->GetCachedDbRuntimeData(bc);
  const double distance = 400.0 * (relation->CommercialRatioMin + relation->CommercialRatioMax) / 2.0;
  int step = 0;
  for (auto _ : state) {
    bc->SetFloat(PROJ_THROW_DISTANCE, distance + double(step++ % 64));
    node->RecalculateBasicOptics(op, records.get(), false);
  }
  benchmark::DoNotOptimize(bc->GetFloat(PROJ_IMAGE_WIDTH));
  BaseDocument::Free(doc);
}
BENCHMARK(BM_RecomputeAfterDistanceChange)->Unit(benchmark::kMicrosecond);

// The same for a custom projector: no catalogue, so what is left is the arithmetic, the
// stack geometry and the texts.
void BM_CustomRecomputeAfterDistanceChange(benchmark::State& state) {
  hosttest::EchoConsole(false);
  hosttest::ClaimMainThread();
  hosttest::ResetRegistrations();
  RegisterAmGadgets();
  RegisterProjectorSceneHook();
  RegisterProjectorGenerator();
  BaseDocument* doc = BaseDocument::Alloc();
  BaseObject* op = BaseObject::Alloc(ID_PROJECTOR_GENERATOR);
  doc->InsertObject(op, nullptr, nullptr);
  BaseContainer* bc = op->GetDataInstance();
  bc->SetBool(PROJ_STACK_ON, true);
  bc->SetInt32(PROJ_STACK_ROWS, 2);
  bc->SetInt32(PROJ_STACK_COLUMNS, 2);
  auto* node = op->GetNodeData<ProjectorGenerator>();
  int step = 0;
  for (auto _ : state) {
    bc->SetFloat(PROJ_THROW_DISTANCE, 500.0 + double(step++ % 64));
    node->RecalculateBasicOptics(op, nullptr, false);
  }
  benchmark::DoNotOptimize(bc->GetFloat(PROJ_IMAGE_WIDTH));
  BaseDocument::Free(doc);
}
BENCHMARK(BM_CustomRecomputeAfterDistanceChange)->Unit(benchmark::kMicrosecond);

} // namespace
