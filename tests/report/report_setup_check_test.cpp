// Whether each projector's setup holds, as the planning run of the host program says it:
// the demo installation as it stands, and the demo with one projector moved towards its
// wall, one given a lens its model does not offer, one shifted off its wall and the
// stack shifted beyond its lens's reach. Each case checks the summary's line and the
// feasibility word the evaluated scene keeps.
#include "plugin_fixture.h"

#include "host_run.h"
#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"

#include <cinema/documentio.h>

#include <cstdlib>
#include <functional>
#include <map>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";

BaseObject* Find(BaseDocument* doc, const std::string& name) {
  for (BaseObject* op : BwCollectProjectors(doc))
    if (op->GetName().ToStdString() == name) return op;
  return nullptr;
}

// The demo hall with its values changed as a file edited elsewhere holds them: loaded,
// changed and saved without an evaluation in between.
using Change = std::function<void(BaseDocument*)>;
void SaveVariant(const fs::path& file, const Change& change) {
  String error;
  bwtest::DocPtr doc(bwtest::LoadDemoHall(&error));
  ASSERT_TRUE(doc) << error.ToStdString();
  if (change) change(doc.get());
  ASSERT_TRUE(SaveDocument(doc.get(), Filename(file.string().c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
}

void Changed(BaseDocument* doc) {
  // Front Left: its picture moved sideways by the lens shift, off the wall's end.
  BaseObject* left = Find(doc, "Front Left");
  ASSERT_NE(left, nullptr);
  left->GetDataInstance()->SetFloat(PROJ_SHIFT_X, -0.1);
  // Front Centre: a lens of another model, as an older catalogue or another program wrote it.
  BaseObject* centre = Find(doc, "Front Centre");
  ASSERT_NE(centre, nullptr);
  centre->GetDataInstance()->SetInt32(PROJ_LENS_ID, 13);
  // Front Right: 1 m nearer its wall, its lens kept.
  BaseObject* right = Find(doc, "Front Right");
  ASSERT_NE(right, nullptr);
  Matrix m = right->GetMl();
  m.off.z += 100.0;
  right->SetMl(m);
  // The stack: a vertical shift far beyond what its lens reaches.
  BaseObject* stack = Find(doc, "Side Stack");
  ASSERT_NE(stack, nullptr);
  stack->GetDataInstance()->SetFloat(PROJ_SHIFT_Y, 0.9);
}

struct PlanOutcome {
  std::string console;
  std::string summary;
  std::map<std::string, std::string> setups;       // "P1 Front Left" -> its summary line's verdict
  std::map<std::string, std::string> feasibility;  // name -> 3003 of the evaluated scene
};

// The planning run of a scene file through the host program, with the evaluated scene saved.
PlanOutcome PlanRun(const fs::path& scene, const fs::path& folder) {
  PlanOutcome run;
  const fs::path out = folder / "plan";
  const fs::path saved = folder / "evaluated.bws";
  const bwtest::HostRun r = bwtest::RunHostProgram(
      BWHOST_RUN,
      "--plugin \"" + std::string(BW_PLUGIN_DIR) + "\" --prefs \"" + (folder / "prefs.bwp").string() +
          "\" --time-limit 300 --scene \"" + scene.string() + "\" --save-scene \"" + saved.string() +
          "\" -bw_plan_run \"" + out.string() + "\"",
      (folder / "run").string());
  EXPECT_EQ(r.status, 0) << r.err;
  run.console = r.err;
  std::ifstream file(out / "summary.txt");
  std::stringstream text;
  text << file.rdbuf();
  run.summary = text.str();
  std::istringstream in(run.summary);
  bool inSetups = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "Setups:") {
      inSetups = true;
      continue;
    }
    if (inSetups && line.rfind("  ", 0) != 0) inSetups = false;
    if (!inSetups) continue;
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) run.setups[line.substr(2, colon - 2)] = line.substr(colon + 2);
  }
  // The scene as the run left it: its stored words, read without evaluating it again.
  String error;
  bwtest::DocPtr doc(LoadDocument(Filename(saved.string().c_str()), SCENEFILTER::OBJECTS, nullptr, &error));
  EXPECT_TRUE(doc) << error.ToStdString();
  if (doc)
    for (BaseObject* op : BwCollectProjectors(doc.get()))
      run.feasibility[op->GetName().ToStdString()] =
          op->GetDataInstance()->GetString(PROJ_FEASIBILITY_TEXT).ToStdString();
  return run;
}

class SetupCheckProgram : public ::testing::Test {
protected:
  void SetUp() override {
    // The start-up sync must not leave the machine.
    setenv("BW_UPDATE_SERVER", "127.0.0.1:1", 1);
    bwtest::RegisterBuildPlugins(folder.path(), kDevDb);
  }
  void TearDown() override {
    projector_db_detail::SetDevelopmentCandidates({});
    projector_db_detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }
  bwtest::ScratchFolder folder{"setup_check"};
};

TEST_F(SetupCheckProgram, EachProjectorsSetupAndFeasibilityFollowWhatTheSceneAsks) {
  struct Case {
    const char* scene;
    const char* projector;
    const char* verdict;      // the summary's words after "P1 Front Left: "
    const char* feasibility;  // 3003
  };
  const Case cases[] = {
      {"as_is", "P1 Front Left", "holds", "Feasible"},
      {"as_is", "P2 Front Centre", "holds", "Feasible"},
      {"as_is", "P3 Front Right", "holds", "Feasible"},
      {"as_is", "P4 Side Stack", "holds", "Feasible"},
      {"changed", "P1 Front Left", "does not hold: the image runs off \"Front Wall\": 0.52 m at its left edge",
       "Feasible"},
      {"changed", "P2 Front Centre",
       "does not hold: the lens \"VX wide zoom 0.90-1.10:1\" is not offered for the Veltrix VX-15K; the figures "
       "here are those of its lens \"VX tele zoom 2.50-5.00:1\"",
       "Out of range"},
      {"changed", "P3 Front Right",
       "does not hold: the throw ratio 1.41:1 lies outside the 1.50-2.01:1 of its lens \"VX zoom 1.50-2.00:1\"",
       "Out of range"},
      {"changed", "P4 Side Stack",
       "does not hold: the lens shift asked, 0.0 % / 288.0 % (horizontal / vertical), lies outside the lens's "
       "reach: the plan has it at 0.0 % / 53.5 %; the image runs off \"Side Wall\": 0.40 m at its top edge",
       "Feasible"},
  };
  std::map<std::string, PlanOutcome> runs;
  for (const char* scene : {"as_is", "changed"}) {
    const fs::path dir = folder.path() / scene;
    fs::create_directories(dir);
    const fs::path file = dir / "scene.bws";
    SaveVariant(file, std::string(scene) == "changed" ? Change(Changed) : Change());
    if (HasFatalFailure()) return;
    runs[scene] = PlanRun(file, dir);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + " " + c.projector);
    const PlanOutcome& run = runs[c.scene];
    const auto line = run.setups.find(c.projector);
    ASSERT_NE(line, run.setups.end()) << run.console;
    EXPECT_EQ(line->second, c.verdict) << run.summary;
    const std::string name = std::string(c.projector).substr(3);
    EXPECT_EQ(run.feasibility.at(name), c.feasibility);
  }
  // A lens the model does not offer is said once on the console, beside the summary's line.
  const std::string said =
      "[Projector] Front Centre: lens \"VX wide zoom 0.90-1.10:1\" is not offered for the Veltrix VX-15K; "
      "its figures are those of lens \"VX tele zoom 2.50-5.00:1\"";
  size_t count = 0;
  for (size_t at = runs["changed"].console.find(said); at != std::string::npos;
       at = runs["changed"].console.find(said, at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << runs["changed"].console;
  EXPECT_EQ(runs["as_is"].console.find("is not offered"), std::string::npos);
}

}  // namespace

namespace {

// A rig the evaluation moves (an older file whose rig stood on its middle machine) is said
// with its distance and the shift it took along, and a shift its lens reaches is not
// blamed; a shift beyond the reach still is, beside the move.
TEST_F(SetupCheckProgram, ARigTheEvaluationMovesIsSaidAndAReachableShiftIsNotBlamed) {
  struct Case {
    const char* scene;
    Change change;
    const char* moved;   // how the verdict starts
    const char* blamed;  // the reach's words, or none
  };
  const auto older = [](BaseDocument* doc, double shiftY) {
    BaseObject* stack = Find(doc, "Side Stack");
    ASSERT_NE(stack, nullptr);
    stack->GetDataInstance()->RemoveData(PROJ_STACK_ORIGIN);
    stack->GetDataInstance()->SetInt32(PROJ_STACK_PICTURE_ROW, 1);
    if (shiftY != 0.0) stack->GetDataInstance()->SetFloat(PROJ_SHIFT_Y, shiftY);
  };
  const Case cases[] = {
      {"older", [&](BaseDocument* doc) { older(doc, 0.0); },
       "does not hold: the evaluation moved the rig 9.8 cm from where the scene has it, and its lens shift from "
       "0.0 % / -6.5 % to 0.0 % / 0.0 % (horizontal / vertical)",
       nullptr},
      {"older_beyond", [&](BaseDocument* doc) { older(doc, 0.9); },
       "does not hold: the evaluation moved the rig 9.8 cm from where the scene has it, and its lens shift from "
       "0.0 % / 288.0 % to 0.0 % / 53.5 % (horizontal / vertical); ",
       "the lens shift asked, 0.0 % / 288.0 % (horizontal / vertical), lies outside the lens's reach: the plan has "
       "it at 0.0 % / 53.5 %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    const fs::path dir = folder.path() / c.scene;
    fs::create_directories(dir);
    const fs::path file = dir / "scene.bws";
    SaveVariant(file, c.change);
    if (HasFatalFailure()) return;
    const PlanOutcome run = PlanRun(file, dir);
    const auto line = run.setups.find("P4 Side Stack");
    ASSERT_NE(line, run.setups.end()) << run.console;
    EXPECT_EQ(line->second.rfind(c.moved, 0), 0u) << line->second;
    if (c.blamed) {
      EXPECT_NE(line->second.find(c.blamed), std::string::npos) << line->second;
    } else {
      EXPECT_EQ(line->second.find("outside the lens's reach"), std::string::npos) << line->second;
    }
    // The other projectors stand where the scene has them.
    for (const char* other : {"P1 Front Left", "P2 Front Centre", "P3 Front Right"})
      EXPECT_EQ(run.setups.at(other).find("moved"), std::string::npos) << run.setups.at(other);
  }
}

}  // namespace
