// The demo installation in the host program as a user runs it: loaded at start-up and
// evaluated on a worker thread, as during playback, with the viewport set-up command run
// once and the scene saved; a preferences file that cannot be written is reported.
#include "plugin_fixture.h"

#include "host_run.h"
#include "scenehook/beam_overlay_command.h"
#include "scenehook/projector_scenehook.h"

#include <cinema/documentio.h>

#include <cstdlib>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

const fs::path kDemo = bwtest::kDemoHall;
const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";

TEST(SceneHookProgram, TheDemoRunsTheSetUpCommandAndReportsAPreferencesFileItCannotWrite) {
  // The start-up sync must not leave the machine.
  setenv("BW_UPDATE_SERVER", "127.0.0.1:1", 1);
  bwtest::ScratchFolder folder("scenehook_program");
  const fs::path saved = folder.path() / "demo_set_up.bws";
  const fs::path prefs = folder.path() / "no" / "such" / "folder" / "prefs.bwp";
  const bwtest::HostRun r = bwtest::RunHostProgram(
      BWHOST_RUN,
      "--plugin \"" + std::string(BW_PLUGIN_DIR) + "\" --prefs \"" + prefs.string() + "\" --scene \"" +
          kDemo.string() + "\" --evaluate-on-worker --command 1070098 --save-scene \"" + saved.string() + "\"",
      (folder.path() / "run").string());
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t at = r.err.find("[Projector] viewport set up for ");
  ASSERT_NE(at, std::string::npos) << r.err;
  const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
  // The command runs on the evaluated scene: every projector of the demo is set up.
  EXPECT_EQ(line.find("viewport set up for 0 projector(s)"), std::string::npos) << line;
  {
    bwtest::RegisterBuildPlugins(folder.path(), kDevDb);
    String error;
    bwtest::DocPtr demo(bwtest::LoadDemoHall(&error));
    ASSERT_TRUE(demo) << error.ToStdString();
    std::vector<BaseObject*> projectors;
    ProjectorSceneHook::CollectProjectors(demo->GetFirstObject(), projectors);
    ASSERT_FALSE(projectors.empty());
    EXPECT_NE(line.find("viewport set up for " + std::to_string(projectors.size()) + " projector(s)"), std::string::npos)
        << line;
  }
  EXPECT_NE(line.find(" projector(s): shadows -> Colored Layered, high quality -> on, shadow map "), std::string::npos)
      << line;
  EXPECT_NE(line.find("(not saved: the preferences could not be written)"), std::string::npos) << line;
  EXPECT_EQ(line.find("(saved)"), std::string::npos) << line;
  EXPECT_NE(line.find("render anti-aliasing -> Best"), std::string::npos) << line;
  EXPECT_EQ(r.err.find("Evaluation stopped"), std::string::npos) << r.err;

  // The saved scene keeps the command's view and render settings.
  bwtest::RegisterBuildPlugins(folder.path(), kDevDb);
  String error;
  bwtest::DocPtr doc(
      LoadDocument(Filename(saved.string().c_str()), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr, &error));
  ASSERT_TRUE(doc) << error.ToStdString();
  EXPECT_EQ(ViewportSetupRenderAntialiasing(doc.get()), 2);
  EXPECT_EQ(ViewportSetupDrawInt32(doc->GetActiveBaseDraw(), VIEW_SHADOW_MODE), 3);
  doc.reset();
  projector_db_detail::SetDevelopmentCandidates({});
  projector_db_detail::ResetSharedDatabase();
  SetPluginRootPath({});
}

} // namespace
