// The modal drags of the projector scene hook, played through the host's scripted pointer:
// the overlay place drag (move, scale, cancel, preferences saved).
#include "optics_fixture.h"

#include "host_testing_view.h"
#include "projector/matrix_shift_drag.h"
#include "projector/projector_prefs.h"

#include <cinema/basedraw.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace opticstest;
using hosttest::InputSample;

// An overlay 200 x 100 pixels at scale 1 whose top-left corner ranges over the view less
// a margin, like the legend of a 640 x 360 view.
OverlayPlaceRange LegendRange(BaseDraw* bd, const OverlayPlacement& p) {
  OverlayPlaceRange r;
  if (!bd) return r;
  r.valid = true;
  r.width = 200 * p.scale;
  r.height = 100 * p.scale;
  r.minX = 12;
  r.maxX = std::max(640 - 12 - r.width, r.minX);
  r.minY = 40;
  r.maxY = std::max(360 - 42 - r.height, r.minY);
  r.x = r.minX + (r.maxX - r.minX) * p.x;
  r.y = r.minY + (r.maxY - r.minY) * p.y;
  return r;
}

class DragLoopTest : public OpticsTest {
protected:
  void SetUp() override {
    OpticsTest::SetUp();
    prefsFile = std::filesystem::path(BW_TEST_OUTPUT_DIR) / ("drag_prefs_" + std::to_string(::getpid()) + ".bwp");
    std::filesystem::create_directories(prefsFile.parent_path());
    std::filesystem::remove(prefsFile);
    hosttest::SetPreferencesFile(prefsFile.string());
    SetActiveDocument(doc.get());
    bd = doc->GetActiveBaseDraw();
    ASSERT_TRUE(bd);
    hosttest::SetViewSize(bd, 640, 360);
    hosttest::ScriptInput({});
  }
  void TearDown() override {
    hosttest::ScriptInput({});
    hosttest::SetDrawMilliseconds(0);
    SetActiveDocument(nullptr);
    OpticsTest::TearDown();
    hosttest::PumpMainThread();
    std::error_code ec;
    std::filesystem::remove(prefsFile, ec);
  }

  // A press at (x, y) held while the pointer visits the moves (10 ms apart), then
  // released there, or Escape pressed there when cancel.
  static std::vector<InputSample> Drag(double x, double y, const std::vector<std::pair<double, double>>& moves,
                                       bool cancel = false, Int32 qualifiers = 0) {
    std::vector<InputSample> s{{0, x, y, true, qualifiers}};
    Int64 t = 0;
    for (const auto& [mx, my] : moves) s.push_back({t += 10, mx, my, true, qualifiers});
    InputSample last = s.back();
    last.time = t + 10;
    if (cancel) last.escape = true;
    else last.left = false;
    s.push_back(last);
    return s;
  }
  static BaseContainer Press(double x, double y, Int32 qualifiers = 0) {
    BaseContainer msg(INPUT_EVENT);
    msg.SetInt32(INPUT_DEVICE, INPUT_DEVICE_MOUSE);
    msg.SetInt32(INPUT_CHANNEL, INPUT_MOUSE_LEFT);
    msg.SetInt32(INPUT_VALUE, 1);
    msg.SetInt32(INPUT_QUALIFIER, qualifiers);
    msg.SetFloat(INPUT_X, x);
    msg.SetFloat(INPUT_Y, y);
    return msg;
  }

  bool LegendDrag(const std::vector<InputSample>& script, bool scale) {
    hosttest::ScriptInput(script);
    EditorWindow win(bd);
    return RunOverlayPlaceDrag(bd, &win, Press(script[0].x, script[0].y), scale, ProjectorLumaLegendPlacementPref,
                               ProjectorSetLumaLegendPlacement, LegendRange);
  }
  // The placement as saved: the file read back into fresh preferences.
  OverlayPlacement SavedLegend() {
    hosttest::ResetWorldPreferences();
    EXPECT_TRUE(hosttest::LoadWorldPreferences());
    return ProjectorLumaLegendPlacementPref();
  }

  std::filesystem::path prefsFile;
  BaseDraw* bd = nullptr;
};

TEST_F(DragLoopTest, AScaleDragGrowsWithTheMotionAndKeepsTheTopLeftCorner) {
  struct Row {
    const char* name;
    OverlayPlacement start;
    double dx, dy;
    double scale;
  };
  const Row rows[] = {
      {"100 px right on a 200 px legend", {0.5, 0.5, 1}, 100, 0, 1.25},
      {"50 px down on a 100 px legend", {0.5, 0.5, 1}, 0, 50, 1.25},
      {"right and down add", {0.2, 0.3, 2}, 100, 50, 2.5},
      {"left shrinks", {0.5, 0.5, 1}, -100, 0, 0.75},
      {"far right stops at 4", {0.0, 0.0, 1}, 5000, 0, 4},
      {"far left stops at 0.25", {0.5, 0.5, 1}, -5000, 0, 0.25},
      {"far up stops at 0.25", {0.5, 0.5, 1}, 0, -5000, 0.25},
  };
  for (const Row& r : rows) {
    ProjectorSetLumaLegendPlacement(r.start);
    const OverlayPlaceRange r0 = LegendRange(bd, ProjectorLumaLegendPlacementPref());
    const int draws = hosttest::DrawViewsCount();
    // Two steps, so the second is measured from the press, not from the first step.
    ASSERT_TRUE(LegendDrag(Drag(300, 200, {{300 + r.dx / 2, 200 + r.dy / 2}, {300 + r.dx, 200 + r.dy}}), true))
        << r.name;
    const OverlayPlacement got = ProjectorLumaLegendPlacementPref();
    EXPECT_NEAR(got.scale, r.scale, 1e-9) << r.name;
    EXPECT_EQ(hosttest::DrawViewsCount() - draws, 2) << r.name;
    // The corner is where it was, unless the new size left it no room there.
    const OverlayPlaceRange now = LegendRange(bd, got);
    if (r0.x <= now.maxX) EXPECT_NEAR(now.x, r0.x, 0.5) << r.name;
    else EXPECT_EQ(got.x, 1) << r.name;
    if (r0.y <= now.maxY) EXPECT_NEAR(now.y, r0.y, 0.5) << r.name;
    else EXPECT_EQ(got.y, 1) << r.name;
    EXPECT_NEAR(SavedLegend().scale, r.scale, 1e-9) << r.name;
  }
}

TEST_F(DragLoopTest, AMoveDragFollowsThePointerAgainstTheStartRangeAndStopsAtTheEdges) {
  // The free range is 12..428 across and 40..218 down at scale 1.
  struct Row {
    const char* name;
    double dx, dy;
    double x, y;
  };
  const Row rows[] = {
      {"a little right and up", 41.6, -17.8, 0.6, 0.4},
      {"past the left and bottom edges", -2000, 900, 0, 1},
      {"past the right and top edges", 2000, -900, 1, 0},
  };
  for (const Row& r : rows) {
    ProjectorSetLumaLegendPlacement({0.5, 0.5, 1});
    ASSERT_TRUE(LegendDrag(Drag(300, 200, {{300 + r.dx / 4, 200 + r.dy / 4}, {300 + r.dx, 200 + r.dy}}), false))
        << r.name;
    const OverlayPlacement got = ProjectorLumaLegendPlacementPref();
    EXPECT_NEAR(got.x, r.x, 1e-9) << r.name;
    EXPECT_NEAR(got.y, r.y, 1e-9) << r.name;
    EXPECT_EQ(got.scale, 1) << r.name;
    const OverlayPlacement saved = SavedLegend();
    EXPECT_NEAR(saved.x, r.x, 1e-9) << r.name;
  }
}

TEST_F(DragLoopTest, ACancelledOverlayDragWritesTheStartBackAndSavesIt) {
  ProjectorSetLumaLegendPlacement({0.25, 0.75, 1.5});
  for (bool scale : {false, true}) {
    std::filesystem::remove(prefsFile);
    ASSERT_TRUE(LegendDrag(Drag(300, 200, {{340, 180}, {390, 150}}, true), scale));
    const OverlayPlacement got = ProjectorLumaLegendPlacementPref();
    EXPECT_EQ(got.x, 0.25);
    EXPECT_EQ(got.y, 0.75);
    EXPECT_EQ(got.scale, 1.5);
    ASSERT_TRUE(std::filesystem::exists(prefsFile)) << scale;
    EXPECT_EQ(SavedLegend().scale, 1.5);
  }
}

TEST_F(DragLoopTest, AnOverlayClickWithoutMotionChangesAndSavesNothing) {
  ProjectorSetLumaLegendPlacement({0.25, 0.75, 1.5});
  const int draws = hosttest::DrawViewsCount();
  ASSERT_TRUE(LegendDrag(Drag(300, 200, {{300, 200}, {300, 200}}), true));
  EXPECT_EQ(ProjectorLumaLegendPlacementPref().scale, 1.5);
  EXPECT_FALSE(std::filesystem::exists(prefsFile));
  EXPECT_EQ(hosttest::DrawViewsCount(), draws);
}

TEST_F(DragLoopTest, AnOverlayDragThatCannotStartLeavesTheInputAlone) {
  const auto script = Drag(300, 200, {{340, 200}});
  EditorWindow win(bd);
  const OverlayPlaceRangeOf unusable[] = {
      [](BaseDraw*, const OverlayPlacement&) { return OverlayPlaceRange(); },
      [](BaseDraw* v, const OverlayPlacement& p) {
        OverlayPlaceRange r = LegendRange(v, p);
        r.width = 0;
        return r;
      },
      [](BaseDraw* v, const OverlayPlacement& p) {
        OverlayPlaceRange r = LegendRange(v, p);
        r.height = -1;
        return r;
      },
      nullptr,
  };
  for (const auto& rangeOf : unusable) {
    hosttest::ScriptInput(script);
    EXPECT_FALSE(RunOverlayPlaceDrag(bd, &win, Press(300, 200), false, ProjectorLumaLegendPlacementPref,
                                     ProjectorSetLumaLegendPlacement, rangeOf));
    EXPECT_EQ(hosttest::PendingInput(), int(script.size()) - 1);
  }
  EXPECT_FALSE(RunOverlayPlaceDrag(bd, nullptr, Press(300, 200), false, ProjectorLumaLegendPlacementPref,
                                   ProjectorSetLumaLegendPlacement, LegendRange));
  EXPECT_FALSE(RunOverlayPlaceDrag(nullptr, &win, Press(300, 200), false, ProjectorLumaLegendPlacementPref,
                                   ProjectorSetLumaLegendPlacement, LegendRange));
  EXPECT_FALSE(RunOverlayPlaceDrag(bd, &win, Press(300, 200), false, nullptr, ProjectorSetLumaLegendPlacement,
                                   LegendRange));
  EXPECT_FALSE(RunOverlayPlaceDrag(bd, &win, Press(300, 200), false, ProjectorLumaLegendPlacementPref, nullptr,
                                   LegendRange));
  EXPECT_FALSE(std::filesystem::exists(prefsFile));
}

} // namespace
