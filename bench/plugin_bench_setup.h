// The plug-in on the headless host, for benchmarks of whole scenes: registered over the
// development catalogue, and halls of catalogue projectors.
#pragma once

#include "host_testing.h"
#include "ground/plugin_folder.h"
#include "ground/plugin_registrations.h"
#include "projector/projector_generator.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "database/shared_projector_database.h"
#include "scenehook/projector_scenehook.h"
#include "ground/plugin_ids.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

namespace benchsetup {

// Registers the projector and what it builds on the development catalogue, with default
// preferences; false without the catalogue.
inline bool RegisterProjectorPlugins() {
  using namespace cinema;
  hosttest::EchoConsole(false);
  hosttest::ClaimMainThread();
  hosttest::ResetRegistrations();
  hosttest::ResetWorldPreferences();
  projector_db_detail::SetDevelopmentCandidates({std::filesystem::path(BW_DEV_DB_DIR) / "projectors.db"});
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
}

// Inserts `count` catalogue projectors (three models with their lenses, in turn) in rows of
// `perRow`, 300 units apart and 400 up; `each` sees every one as it is inserted.
inline std::vector<cinema::BaseObject*> AddProjectorGrid(
    cinema::BaseDocument* doc, int count, int perRow,
    const std::function<void(cinema::BaseObject*, int)>& each = nullptr) {
  using namespace cinema;
  const Int32 models[][2] = {{1, 1}, {3, 7}, {11, 23}};
  std::vector<BaseObject*> projectors;
  BaseObject* last = nullptr;
  for (int i = 0; i < count; ++i) {
    BaseObject* op = BaseObject::Alloc(ID_PROJECTOR_GENERATOR);
    BaseContainer* bc = op->GetDataInstance();
    bc->SetInt32(PROJ_SOURCE_MODE, 0);
    bc->SetInt32(PROJ_MODEL_ID, models[i % 3][0]);
    bc->SetInt32(PROJ_LENS_ID, models[i % 3][1]);
    bc->SetBool(PROJ_LENS_FIXED, true);
    op->SetRelPos(Vector((i % perRow) * 300.0, 400.0, (i / perRow) * 300.0));
    doc->InsertObject(op, nullptr, last);
    last = op;
    projectors.push_back(op);
    if (each) each(op, i);
  }
  return projectors;
}

// A count set by an environment variable (for a smaller run under a profiler), else the
// benchmark's own.
inline int CountFromEnvironment(const char* name, int fallback) {
  const char* v = std::getenv(name);
  const long k = v ? std::strtol(v, nullptr, 10) : 0;
  return k > 0 && k <= 100000 ? int(k) : fallback;
}

} // namespace benchsetup
