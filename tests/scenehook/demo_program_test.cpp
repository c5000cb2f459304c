// The demo installation in the host program as a user runs it: loaded at start-up and
// evaluated on a worker thread, as during playback, with the viewport set-up command run
// once and the scene saved; a preferences file that cannot be written is reported.
#include "plugin_fixture.h"

#include "host_run.h"
#include "scenehook/beam_overlay_command.h"
#include "scenehook/projector_scenehook.h"

#include <cinema/documentio.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <functional>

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
    ProjectorReconciler::CollectProjectors(demo->GetFirstObject(), projectors);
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

// The demo with the stacked rig's stored origin damaged (far beyond any rig): the program settles and saves, the rig stands where it stood, its
// origin is the one its settings give, and the console says what was replaced.
TEST(SceneHookProgram, ADemoWithADamagedStackOriginSettlesAndSaves) {
  setenv("BW_UPDATE_SERVER", "127.0.0.1:1", 1);
  bwtest::ScratchFolder folder("scenehook_damaged_origin");
  using Json = nlohmann::json;
  const Json demo = Json::parse(std::ifstream(kDemo));
  auto rig = [](Json& scene) -> Json& {
    for (Json& o : scene["objects"])
      if (o["name"] == "Side Stack") return o;
    throw std::runtime_error("no Side Stack");
  };
  auto origin = [](Json& o) -> Json& {
    for (Json& e : o["data"])
      if (e["id"] == 60025) return e["value"];
    throw std::runtime_error("no stack origin");
  };
  Json plain = demo;
  const Json expected = origin(rig(plain));
  const Json matrix = rig(plain)["matrix"];
  struct Case {
    const char* what;
    Json value;
  };
  const Case cases[] = {{"huge", Json::array({0.0, 1e308, 0.0})},
                        {"ten kilometres up", Json::array({0.0, 1e6, 0.0})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json scene = demo;
    origin(rig(scene)) = c.value;
    const fs::path in = folder.path() / "damaged.bws";
    const fs::path out = folder.path() / "saved.bws";
    std::ofstream(in) << scene.dump();
    const bwtest::HostRun r = bwtest::RunHostProgram(
        BWHOST_RUN,
        "--plugin \"" + std::string(BW_PLUGIN_DIR) + "\" --scene \"" + in.string() + "\" --time-limit 60 --save-scene \"" +
            out.string() + "\"",
        (folder.path() / "run").string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[Projector] Side Stack: its stored stack origin is beyond any rig; replaced by the origin of "
                         "its settings, the rig stays where it stands"),
              std::string::npos)
        << r.err;
    Json saved = Json::parse(std::ifstream(out));
    EXPECT_EQ(origin(rig(saved)), expected);
    for (size_t row = 0; row < 4; ++row)
      for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(rig(saved)["matrix"][row][k].get<double>(), matrix[row][k].get<double>(), 1e-6) << row << " " << k;
  }
}

} // namespace
