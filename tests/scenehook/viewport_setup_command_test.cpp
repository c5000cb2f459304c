// The viewport set-up command: what it writes into the active view, the host's light
// ceilings and the render settings, the console line that reports it, its menu tick, and a
// preferences file that cannot be written.
#include "plugin_fixture.h"

#include "scenehook/beam_overlay_command.h"
#include "scenehook/projector_scenehook.h"

#include <cinema/basedraw.h>

#include <filesystem>
#include <functional>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

// Console lines are compared whole, so each expected text below ends with this exact wording. The
// leading full stop closes the list of settings, which is why those lists end without one.
const std::string kTail =
    ". Merged shadows cannot keep one projector's mask apart from another's, and a light past the ceiling gets no "
    "mask at all, so beams bleed through each other's enclosures. Geometry anti-aliasing gives a projected slide one "
    "sample per pixel, so the test card's thin strokes fray in the render.";

class ViewportSetupTest : public ::testing::Test {
protected:
  // Preferences go back to their defaults before the file path is moved into the scratch folder,
  // so a save made by a test lands there. The console is cleared last, which drops whatever the
  // set-up itself printed.
  void SetUp() override {
    hosttest::ClaimMainThread();
    hosttest::EchoConsole(false);
    hosttest::PumpMainThread();
    hosttest::ResetWorldPreferences();
    bwtest::RegisterDocumentPlugins();
    ASSERT_TRUE(RegisterBeamSimulationCommand());
    hosttest::SetPreferencesFile((folder.path() / "prefs.bwp").string());
    doc.reset(BaseDocument::Alloc());
    ASSERT_TRUE(doc);
    SetActiveDocument(doc.get());
    bd = doc->GetActiveBaseDraw();
    ASSERT_TRUE(bd);
    hosttest::ClearConsole();
  }
  // The host lets go of the active document before the fixture releases it, so its pointer never
  // outlives the document. World preferences belong to the whole process, hence the second reset:
  // ceilings raised by one test would otherwise be found by the next.
  void TearDown() override {
    SetActiveDocument(nullptr);
    doc.reset();
    hosttest::ResetWorldPreferences();
  }

  // n projectors in the document's registry, without building them.
  std::vector<BaseObject*> Register(int n) {
    std::vector<BaseObject*> out;
    for (int i = 0; i < n; ++i) {
      BaseObject* op = bwtest::AddProjector(doc.get());
      // The registry is what the projector count reads, so each object is entered by hand here.
      // The returned pointers do not own the objects; the document does until one is removed from
      // it.
      ProjectorRegistryRegister(op);
      out.push_back(op);
    }
    return out;
  }
  // Mode 3 is the one reported as Colored Layered. Quality goes in as an integer, 0 or 1, although
  // the tests read it back as a bool.
  void SetView(Int32 mode, Int32 quality, Int32 map, Int32 supersampling) {
    bd->SetParameter(DescID(VIEW_SHADOW_MODE), GeData(mode), DESCFLAGS_SET::NONE);
    bd->SetParameter(DescID(VIEW_SHADOW_QUALITY), GeData(quality), DESCFLAGS_SET::NONE);
    bd->SetParameter(DescID(VIEW_SHADOW_MAPSIZE), GeData(map), DESCFLAGS_SET::NONE);
    bd->SetParameter(DescID(VIEW_SUPERSAMPLING), GeData(supersampling), DESCFLAGS_SET::NONE);
  }
  // The shadow ceiling comes first, the viewport ceiling second. Both are world settings, shared
  // by all documents, and are written straight into the live container.
  void SetCeilings(Int32 shadow, Int32 viewport) {
    GetWorldContainerInstance()->SetInt32(WPREF_MAX_SHADOW_LIGHTS, shadow);
    GetWorldContainerInstance()->SetInt32(WPREF_MAX_VIEWPORT_LIGHTS, viewport);
  }
  void SetAntialiasing(Int32 v) { doc->GetActiveRenderData()->GetDataInstance()->SetInt32(RDATA_ANTIALIASING, v); }
  static Int32 World(Int32 id) { return GetWorldContainerInstance()->GetInt32(id); }
  // The command's one console line.
  std::string Run() {
    // Clearing first means that the single line expected afterwards can only come from this call.
    // The checks are EXPECT because a function that returns a value cannot use ASSERT, and the
    // empty string for no output keeps back() off an empty vector while the caller's comparison
    // still fails.
    hosttest::ClearConsole();
    EXPECT_TRUE(CallCommand(ID_VIEWPORT_RENDER_SETUP_COMMAND));
    const auto lines = hosttest::ConsoleTexts();
    EXPECT_EQ(lines.size(), 1u);
    return lines.empty() ? "" : lines.back();
  }

  bwtest::ScratchFolder folder{"viewport_setup"};
  bwtest::DocPtr doc;
  // Belongs to doc, so it is valid only as long as that document lives.
  BaseDraw* bd = nullptr;
};

// The ceiling is the larger of 30 and the number of live projectors: 12 gives 30, 12 + 33 = 45
// gives 45, and 45 - 5 = 40 gives 40. No document counts as no projectors and so gives 30.
TEST_F(ViewportSetupTest, TheLightCeilingCoversEveryLiveProjectorAndNeverFallsBelowThirty) {
  EXPECT_EQ(ViewportSetupLightCeiling(doc.get()), 30);
  EXPECT_EQ(ViewportSetupLightCeiling(nullptr), 30);
  std::vector<BaseObject*> ops = Register(12);
  EXPECT_EQ(ViewportSetupLightCeiling(doc.get()), 30);
  const std::vector<BaseObject*> more = Register(33);
  EXPECT_EQ(ViewportSetupProjectorCount(doc.get()), 45);
  EXPECT_EQ(ViewportSetupLightCeiling(doc.get()), 45);
  // A deleted projector keeps its registry entry but needs no light.
  for (int i = 0; i < 5; ++i) {
    // Taken out of the document before it is freed, so the object tree keeps no pointer to it. The
    // first five entries of ops dangle from here on and must not be used again.
    ops[size_t(i)]->Remove();
    BaseObject::Free(ops[size_t(i)]);
  }
  EXPECT_EQ(ViewportSetupProjectorCount(doc.get()), 40);
  EXPECT_EQ(ViewportSetupLightCeiling(doc.get()), 40);
}

TEST_F(ViewportSetupTest, AFirstRunSetsEverythingAndASecondFindsItAllInPlace) {
  Register(12);
  // Every start value lies below its target except the shadow ceiling: 40 already exceeds the 30
  // that 12 projectors need, so it must be left alone and reported as already there, not lowered.
  SetView(0, 0, 1024, 1);
  SetCeilings(40, 20);
  SetAntialiasing(0);
  EXPECT_FALSE(ViewportSetupHolds(doc.get()));
  // Both counters run on from earlier activity, so the test takes a baseline and checks only the
  // difference.
  const int saves = hosttest::WorldPreferencesSaveCount();
  const Int32 undo = doc->GetUndoStepCount();

  EXPECT_EQ(Run(), "[Projector] viewport set up for 12 projector(s): shadows -> Colored Layered, high quality -> on, "
                   "shadow map 1024 -> 2048, supersampling 1 -> 2x2, shadow-casting lights already 40, viewport "
                   "lights 20 -> 30 (saved), render anti-aliasing -> Best" + kTail);
  EXPECT_EQ(ViewportSetupDrawInt32(bd, VIEW_SHADOW_MODE), 3);
  EXPECT_TRUE(ViewportSetupDrawBool(bd, VIEW_SHADOW_QUALITY));
  EXPECT_EQ(ViewportSetupDrawInt32(bd, VIEW_SHADOW_MAPSIZE), 2048);
  EXPECT_EQ(ViewportSetupDrawInt32(bd, VIEW_SUPERSAMPLING), 2);
  EXPECT_EQ(World(WPREF_MAX_SHADOW_LIGHTS), 40);
  EXPECT_EQ(World(WPREF_MAX_VIEWPORT_LIGHTS), 30);
  EXPECT_EQ(ViewportSetupRenderAntialiasing(doc.get()), 2);
  EXPECT_EQ(hosttest::WorldPreferencesSaveCount(), saves + 1);
  // One command makes one undo step, however many settings it changes.
  EXPECT_EQ(doc->GetUndoStepCount(), undo + 1);
  EXPECT_TRUE(ViewportSetupHolds(doc.get()));

  // The saved file holds the raised ceiling.
  hosttest::ResetWorldPreferences();
  // Memory was just reset, so the 30 read next can come only from the file.
  ASSERT_TRUE(hosttest::LoadWorldPreferences());
  EXPECT_EQ(World(WPREF_MAX_VIEWPORT_LIGHTS), 30);

  // The wording differs between the two cases: a changed supersampling reads 2x2, one already in
  // place reads 2x.
  EXPECT_EQ(Run(), "[Projector] viewport set up for 12 projector(s): shadows already Colored Layered, high quality "
                   "already on, shadow map already 2048, supersampling already 2x, shadow-casting lights already 40, "
                   "viewport lights already 30, render anti-aliasing already Best" + kTail);
  // A run that changes nothing neither saves the preferences nor adds an undo step, so repeated
  // clicks leave the undo list as it was.
  EXPECT_EQ(hosttest::WorldPreferencesSaveCount(), saves + 1);
  EXPECT_EQ(doc->GetUndoStepCount(), undo + 1);
  EXPECT_TRUE(ViewportSetupHolds(doc.get()));

  // Undo takes back the render setting only.
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(ViewportSetupRenderAntialiasing(doc.get()), 0);
  EXPECT_EQ(ViewportSetupDrawInt32(bd, VIEW_SHADOW_MODE), 3);
  // With anti-aliasing back at 0 the tick goes, even though the view and both ceilings still hold.
  EXPECT_FALSE(ViewportSetupHolds(doc.get()));
}

TEST_F(ViewportSetupTest, LargerViewValuesStayAndEachSettingAloneUnticksTheMenu) {
  // Map size 4096 and supersampling 3 exceed the targets of 2048 and 2, which act as minimums.
  // High quality is the one setting out of line, so it alone gets an arrow in the report.
  SetView(3, 0, 4096, 3);
  SetCeilings(30, 30);
  SetAntialiasing(2);
  EXPECT_EQ(Run(), "[Projector] viewport set up for 0 projector(s): shadows already Colored Layered, high quality "
                   "-> on, shadow map already 4096, supersampling already 3x, shadow-casting lights already 30, "
                   "viewport lights already 30, render anti-aliasing already Best" + kTail);
  EXPECT_EQ(ViewportSetupDrawInt32(bd, VIEW_SHADOW_MAPSIZE), 4096);
  EXPECT_EQ(ViewportSetupDrawInt32(bd, VIEW_SUPERSAMPLING), 3);
  ASSERT_TRUE(ViewportSetupHolds(doc.get()));

  // One way to put a single setting out of line; the name tells a failure which row it was.
  struct Row {
    const char* name;
    std::function<void()> undo;
  };
  // The numeric rows sit just under their limits where they can: 2047 against 2048, 29 against 30.
  // The row that registers 31 projectors has to stay last, because they remain in the document and
  // need a ceiling of 31, so any row after it would fail the check for that reason instead of its
  // own.
  const Row rows[] = {
      {"shadow mode", [&] { SetView(2, 1, 4096, 3); }},
      {"high quality", [&] { SetView(3, 0, 4096, 3); }},
      {"map size", [&] { SetView(3, 1, 2047, 3); }},
      {"supersampling", [&] { SetView(3, 1, 4096, 1); }},
      {"shadow-casting ceiling", [&] { SetCeilings(29, 30); }},
      {"viewport ceiling", [&] { SetCeilings(30, 29); }},
      {"anti-aliasing", [&] { SetAntialiasing(1); }},
      {"more projectors than the ceilings", [&] { Register(31); }},
  };
  for (const Row& r : rows) {
    // Everything is put back in line before each row, so only the row's own change can take the
    // tick away.
    SetView(3, 1, 4096, 3);
    SetCeilings(30, 30);
    SetAntialiasing(2);
    r.undo();
    EXPECT_FALSE(ViewportSetupHolds(doc.get())) << r.name;
  }
}

TEST_F(ViewportSetupTest, APreferencesFileThatCannotBeWrittenIsReportedNotClaimedSaved) {
  // The parent folders do not exist, so writing the file fails while the settings in memory can
  // still change.
  hosttest::SetPreferencesFile((folder.path() / "missing" / "folder" / "prefs.bwp").string());
  SetView(3, 1, 2048, 2);
  SetCeilings(10, 20);
  SetAntialiasing(2);
  // Only the two ceilings start too low, 10 and 20 against 30. Each carries the failure note
  // itself, so neither can be taken for a saved change.
  EXPECT_EQ(Run(), "[Projector] viewport set up for 0 projector(s): shadows already Colored Layered, high quality "
                   "already on, shadow map already 2048, supersampling already 2x, shadow-casting lights 10 -> 30 "
                   "(not saved: the preferences could not be written), viewport lights 20 -> 30 (not saved: the "
                   "preferences could not be written), render anti-aliasing already Best" + kTail);
  // The running host has the new ceilings all the same.
  EXPECT_EQ(World(WPREF_MAX_SHADOW_LIGHTS), 30);
  EXPECT_EQ(World(WPREF_MAX_VIEWPORT_LIGHTS), 30);
}

TEST_F(ViewportSetupTest, WithoutADocumentTheReadersAnswerTheirDefaults) {
  EXPECT_FALSE(ViewportSetupHolds(nullptr));
  // -1 lies outside the values 0, 1 and 2 used in these tests, so no document can be told apart
  // from anti-aliasing set to 0. The other readers answer a plain 0 or false.
  EXPECT_EQ(ViewportSetupRenderAntialiasing(nullptr), -1);
  EXPECT_EQ(ViewportSetupDrawInt32(nullptr, VIEW_SHADOW_MODE), 0);
  EXPECT_FALSE(ViewportSetupDrawBool(nullptr, VIEW_SHADOW_QUALITY));
  EXPECT_EQ(ViewportSetupProjectorCount(nullptr), 0);
}

} // namespace
