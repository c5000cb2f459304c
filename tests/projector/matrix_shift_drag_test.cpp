// The modal drags of the projector scene hook, played through the host's scripted pointer:
// the overlay place drag (move, scale, cancel, preferences saved), the lens-shift tile drag
// (undo, cancel, pacing on the host's clock) and the body drag (Shift, Ctrl copy, Ctrl click).
#include "optics_fixture.h"
#include "ground/plugin_ids.h"

#include "host_testing_view.h"
#include "projector/projector_view_drags.h"
#include "projector/projector_generator.h"
#include "projector/projector_heads_up.h"
#include "settings/projector_prefs.h"
#include "projector/projector_view_services.h"

#include <cinema/basedraw.h>

#include <cmath>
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

class DragLoopTest : public PointerTest {
protected:
  DragLoopTest() : PointerTest("drag_prefs") {}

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

TEST_F(DragLoopTest, TheImageCircleOverlayFollowsThePointerOnScreen) {
  BaseObject* op = Custom();
  Bc(op)->SetBool(PROJ_IMAGE_CIRCLE, true);
  doc->SetActiveObject(op);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  ASSERT_TRUE(hosttest::DrawView(bd));
  const IcScreenTransform t0 = Node(op)->ComputeIcScreenTransform(op, bd);
  ASSERT_TRUE(t0.valid);
  // Grabbed on its tile, as the scene hook finds it, and carried 120 px right, 60 px up.
  ASSERT_EQ(ProjectorPickIcOverlayPlace(doc.get(), bd, t0.centreX, t0.centreY), 1);
  hosttest::ScriptInput(Drag(t0.centreX, t0.centreY, {{t0.centreX + 50, t0.centreY}, {t0.centreX + 120, t0.centreY - 60}}));
  EditorWindow win(bd);
  ASSERT_TRUE(RunOverlayPlaceDrag(bd, &win, Press(t0.centreX, t0.centreY), false, ProjectorIcOverlayPlacementPref,
                                  ProjectorSetIcOverlayPlacement, ProjectorIcOverlayPlaceRange));
  ASSERT_TRUE(hosttest::DrawView(bd));
  ASSERT_TRUE(hosttest::SaveViewPng(bd, std::string(BW_TEST_OUTPUT_DIR) + "/overlay-dragged.png"));
  const IcScreenTransform t1 = Node(op)->ComputeIcScreenTransform(op, bd);
  ASSERT_TRUE(t1.valid);
  // Placements are stored to a thousandth of the free range (a few hundred pixels).
  EXPECT_NEAR(t1.centreX - t0.centreX, 120, 0.5);
  EXPECT_NEAR(t1.centreY - t0.centreY, -60, 0.5);

  // The reach outline is drawn there now: an amber pixel in the middle of one of its
  // edges, and none where that edge was before.
  const std::vector<hosttest::DisplayItem> items = hosttest::DisplayItemsOf(bd, op);
  const hosttest::DisplayItem* edge = nullptr;
  for (const hosttest::DisplayItem& it : items)
    if (it.kind == hosttest::DisplayItem::LINE && it.screenSpace && (it.colour - Vector(1, 0.8, 0)).GetLength() < 1e-3 &&
        std::abs(it.screen[0].y - it.screen[1].y) < 0.5) {
      edge = &it;
      break;
    }
  ASSERT_TRUE(edge);
  const Int32 ex = Int32((edge->screen[0].x + edge->screen[1].x) / 2), ey = Int32(std::floor(edge->screen[0].y));
  // The one-pixel line covers the row at or just above its y.
  auto amberNear = [&](Int32 x, Int32 y) {
    for (Int32 row = y - 1; row <= y + 1; ++row) {
      const hosttest::Pixel p = hosttest::ViewPixel(bd, x, row);
      if (p.r > 200 && p.g > 150 && p.b < 80) return true;
    }
    return false;
  };
  EXPECT_TRUE(amberNear(ex, ey));
  EXPECT_FALSE(amberNear(ex - 120, ey + 60));
}

// Draws nothing; at every draw of the view it notes the host's clock and how often the
// watched object's data was marked changed, so that a test sees what each drag step did.
constexpr Int32 kStepProbe = 1090201;
struct StepProbe : ObjectData {
  static NodeData* Alloc() { return new StepProbe(); }
  DRAWRESULT Draw(BaseObject*, DRAWPASS pass, BaseDraw*, BaseDrawHelp*) override {
    if (pass == DRAWPASS::OBJECT && watched) seen.emplace_back(hosttest::ClockMilliseconds(), watched->GetDirty(DIRTYFLAGS::DATA));
    return DRAWRESULT::OK;
  }
  static inline BaseObject* watched = nullptr;
  static inline std::vector<std::pair<Int64, UInt32>> seen;
};

class ShiftDragTest : public DragLoopTest {
protected:
  void TearDown() override {
    StepProbe::watched = nullptr;
    StepProbe::seen.clear();
    DragLoopTest::TearDown();
  }
  // A selected custom projector showing its image-circle overlay; x, y: its tile's centre.
  BaseObject* Tile(double& x, double& y, double shiftX = 0) {
    BaseObject* op = Custom();
    Bc(op)->SetBool(PROJ_IMAGE_CIRCLE, true);
    Bc(op)->SetFloat(PROJ_SHIFT_X, shiftX);
    doc->SetActiveObject(op);
    EXPECT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    EXPECT_TRUE(hosttest::DrawView(bd));
    const IcScreenTransform t = Node(op)->ComputeIcScreenTransform(op, bd);
    EXPECT_TRUE(t.valid);
    scale = t.scale;
    const auto [sx, sy] = Shift(op);
    x = t.originX + RoundPixels(sx * scale);
    y = t.originY - RoundPixels(sy * scale);
    return op;
  }
  bool ShiftDrag(BaseObject* op, const std::vector<InputSample>& script, bool& changed) {
    hosttest::ScriptInput(script);
    EditorWindow win(bd);
    changed = true;
    return RunMatrixShiftDrag(doc.get(), bd, &win, Press(script[0].x, script[0].y), op, &changed);
  }
  static std::pair<double, double> Shift(BaseObject* op) {
    double x = 0, y = 0;
    EXPECT_TRUE(ProjectorGetMatrixShift(op, x, y));
    return {x, y};
  }
  // The default custom reach holds the picture for |x| / 0.25 + |y| / 0.28125 <= 1.
  static double Reach(const std::pair<double, double>& s) { return std::abs(s.first) / 0.25 + std::abs(s.second) / 0.28125; }
  double scale = 1;
};

TEST_F(ShiftDragTest, ATileDragMovesTheShiftWithThePointerInOneUndoStep) {
  double x = 0, y = 0;
  BaseObject* op = Tile(x, y);
  ASSERT_EQ(ProjectorMatrixShiftDragGain(op, bd), 1);
  struct Row {
    const char* name;
    std::vector<std::pair<double, double>> moves;  // pixels from the press
    bool inside;                                   // the pointer's shift is holdable
  };
  const Row rows[] = {
      {"right and up", {{4, 0}, {9, -3}, {12, -6}}, true},
      {"fractions of a pixel are cut", {{6.7, 3.9}}, true},
      {"out of the reach, to its edge", {{20, 0}, {200, -200}}, false},
      {"through the start and on", {{30, 0}, {0, 0}, {-5, 2}}, true},
  };
  for (const Row& r : rows) {
    const auto before = Shift(op);
    const int undo = doc->GetUndoStepCount();
    const int draws = hosttest::DrawViewsCount();
    std::vector<std::pair<double, double>> path;
    for (const auto& [dx, dy] : r.moves) path.emplace_back(x + dx, y + dy);
    bool changed = false;
    ASSERT_TRUE(ShiftDrag(op, Drag(x, y, path), changed)) << r.name;
    EXPECT_TRUE(changed) << r.name;
    EXPECT_EQ(doc->GetUndoStepCount(), undo + 1) << r.name;
    EXPECT_EQ(hosttest::DrawViewsCount() - draws, int(r.moves.size())) << r.name;
    // The tile shows as dragged.
    EXPECT_TRUE(Node(op)->Overlay().LensShiftHighlight()) << r.name;
    const auto now = Shift(op);
    const auto [dx, dy] = r.moves.back();
    if (r.inside) {
      EXPECT_NEAR(now.first, before.first + (std::trunc(x + dx) - std::trunc(x)) / scale, 1e-9) << r.name;
      EXPECT_NEAR(now.second, before.second - (std::trunc(y + dy) - std::trunc(y)) / scale, 1e-9) << r.name;
    } else {
      EXPECT_NEAR(Reach(now), 1.0, 1e-3) << r.name;
      EXPECT_GT(now.second, 0) << r.name;  // toward the pointer
    }
    // The drag's one undo step brings the shift back.
    ASSERT_TRUE(doc->DoUndo());
    EXPECT_EQ(Shift(op), before) << r.name;
  }
}

TEST_F(ShiftDragTest, ANarrowReachSlowsTheTileDown) {
  double x = 0, y = 0;
  BaseObject* op = Tile(x, y);
  for (Int32 id : {PROJ_SHIFT_UP_MAX, PROJ_SHIFT_DOWN_MAX, PROJ_SHIFT_LEFT_MAX, PROJ_SHIFT_RIGHT_MAX})
    Bc(op)->SetFloat(id, id == PROJ_SHIFT_LEFT_MAX || id == PROJ_SHIFT_RIGHT_MAX ? 0.1 : 1.0);
  op->SetDirty(DIRTYFLAGS::DATA);
  ASSERT_TRUE(DrawViews(DRAWFLAGS::ONLY_ACTIVE_VIEW | DRAWFLAGS::NO_THREAD));
  const double gain = ProjectorMatrixShiftDragGain(op, bd);
  ASSERT_LT(gain, 0.9);
  bool changed = false;
  ASSERT_TRUE(ShiftDrag(op, Drag(x, y, {{x + 2, y}, {x + 5, y}}), changed));
  EXPECT_TRUE(changed);
  EXPECT_NEAR(Shift(op).first, 5 / scale * gain, 1e-9);
}

TEST_F(ShiftDragTest, AClickOrADragThatKeepsNothingLeavesNoUndoStep) {
  double x = 0, y = 0;
  BaseObject* op = Tile(x, y, 0.05);
  struct Row {
    const char* name;
    std::vector<std::pair<double, double>> moves;
    bool cancel;
  };
  const Row rows[] = {
      {"a click", {}, false},
      {"a press held still", {{0, 0}, {0, 0}}, false},
      {"Escape after moving", {{15, -10}, {30, -12}}, true},
      {"back to where it began", {{12, 0}, {0.4, 0.3}}, false},
  };
  for (const Row& r : rows) {
    const auto before = Shift(op);
    const int undo = doc->GetUndoStepCount();
    std::vector<std::pair<double, double>> path;
    for (const auto& [dx, dy] : r.moves) path.emplace_back(x + dx, y + dy);
    bool changed = true;
    ASSERT_TRUE(ShiftDrag(op, Drag(x, y, path, r.cancel), changed)) << r.name;
    EXPECT_FALSE(changed) << r.name;
    EXPECT_EQ(doc->GetUndoStepCount(), undo) << r.name;
    EXPECT_EQ(Shift(op), before) << r.name;
  }
  // Nothing to drag: the input stays for the caller.
  BaseObject* other = BaseObject::Alloc(Onull);
  doc->InsertObject(other, nullptr, nullptr);
  EditorWindow win(bd);
  const auto script = Drag(x, y, {{x + 10, y}});
  hosttest::ScriptInput(script);
  bool changed = true;
  EXPECT_FALSE(RunMatrixShiftDrag(doc.get(), bd, &win, Press(x, y), other, &changed));
  EXPECT_FALSE(changed);
  EXPECT_FALSE(RunMatrixShiftDrag(doc.get(), bd, nullptr, Press(x, y), op, &changed));
  EXPECT_FALSE(RunMatrixShiftDrag(doc.get(), bd, &win, Press(x, y), nullptr));
  EXPECT_EQ(hosttest::PendingInput(), int(script.size()) - 1);
}

TEST_F(ShiftDragTest, SlowFullStepsComeAtMostEveryFourTimesTheirDuration) {
  ASSERT_TRUE(RegisterObjectPlugin(kStepProbe, String("Step probe"), 0, StepProbe::Alloc, String("stepprobe"),
                                   nullptr, 0));
  double x = 0, y = 0;
  BaseObject* op = Tile(x, y);
  doc->InsertObject(BaseObject::Alloc(kStepProbe), nullptr, nullptr);
  StepProbe::watched = op;
  // Every redraw (a full or a light step's) takes this long on the host's clock.
  struct Row {
    Int64 drawMs;
    std::string kinds;  // F full, L light, per step
  };
  const Row rows[] = {
      {0, "FFFFFFFFF"},
      {100, "FFFFFFFFF"},
      {101, "FLLLFLLLF"},  // the next full step at 404 ms: the fourth step after
      {200, "FLLLFLLLF"},  // at 800 ms
  };
  for (const Row& r : rows) {
    std::vector<std::pair<double, double>> path;
    for (int k = 1; k <= int(r.kinds.size()); ++k) path.emplace_back(x + k, y);
    hosttest::SetDrawMilliseconds(r.drawMs);
    StepProbe::seen.clear();
    const UInt32 dirtyBefore = op->GetDirty(DIRTYFLAGS::DATA);
    bool changed = false;
    ASSERT_TRUE(ShiftDrag(op, Drag(x, y, path), changed));
    hosttest::SetDrawMilliseconds(0);
    ASSERT_EQ(StepProbe::seen.size(), r.kinds.size()) << r.drawMs;
    std::string kinds;
    UInt32 last = dirtyBefore;
    for (const auto& [ms, dirty] : StepProbe::seen) {
      kinds += dirty != last ? 'F' : 'L';
      last = dirty;
    }
    EXPECT_EQ(kinds, r.kinds) << r.drawMs << " ms per draw";
    // Steps follow each other at the pace of the draws, or of the pointer's samples (10 ms).
    EXPECT_EQ(StepProbe::seen.back().first - StepProbe::seen.front().first,
              Int64(r.kinds.size() - 1) * std::max<Int64>(r.drawMs, 10));
    // The end applies the last position fully, whatever the last step was.
    EXPECT_NE(op->GetDirty(DIRTYFLAGS::DATA), last) << r.drawMs;
    EXPECT_NEAR(Shift(op).first, (std::trunc(x + r.kinds.size()) - std::trunc(x)) / scale, 1e-9);
    ASSERT_TRUE(doc->DoUndo());
  }
}

class BodyDragTest : public DragLoopTest {
protected:
  // A selected custom projector at the origin, seen from 3000 cm straight ahead, so that
  // its origin lands on the view's centre (320, 180) and its body is small.
  BaseObject* Seen() {
    BaseObject* op = Custom();
    doc->SetActiveObject(op);
    EXPECT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    hosttest::LookAt(bd, Vector(0, 0, -3000), Vector(0, 0, 0));
    EXPECT_TRUE(hosttest::DrawView(bd));
    return op;
  }
  bool BodyDrag(BaseObject* op, const std::vector<InputSample>& script, bool ctrl) {
    hosttest::ScriptInput(script);
    EditorWindow win(bd);
    return RunProjectorBodyDrag(doc.get(), bd, &win, Press(script[0].x, script[0].y), op, ctrl);
  }
  // The world point at pixel (x, y) in the depth of the point p.
  Vector AtPixel(double x, double y, const Vector& p) { return bd->SW(Vector(x, y, bd->WS(p).z)); }
  int Projectors() {
    int n = 0;
    for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) n += o->GetType() == ID_PROJECTOR_GENERATOR;
    return n;
  }
};

TEST_F(BodyDragTest, TheActiveBodyIsPickedOnItOrWithin150PixelsOfItsOrigin) {
  BaseObject* op = Seen();
  const Vector o = bd->WS(op->GetMg().off);
  ASSERT_NEAR(o.x, 320, 1e-6);
  ASSERT_NEAR(o.y, 180, 1e-6);
  struct Row {
    const char* name;
    Int32 x, y;
    bool picked;
  };
  const Row rows[] = {
      {"on the origin", 320, 180, true},
      {"150 px left", 170, 180, true},
      {"151 px left", 169, 180, false},
      {"106 px right, 107 down (150.6 px)", 426, 287, false},
      {"106 px right, 105 down (149.2 px)", 426, 285, true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ProjectorPickActiveBody(doc.get(), bd, r.x, r.y), r.picked ? op : nullptr) << r.name;

  // Behind the camera its origin is near no pixel.
  hosttest::LookAt(bd, Vector(0, 0, -3000), Vector(0, 0, -6000));
  EXPECT_EQ(ProjectorPickActiveBody(doc.get(), bd, 420, 180), nullptr);
  hosttest::LookAt(bd, Vector(0, 0, -3000), Vector(0, 0, 0));

  // Only one selected projector counts.
  BaseObject* second = Custom();
  second->SetBit(BIT_ACTIVE);
  EXPECT_EQ(ProjectorPickActiveBody(doc.get(), bd, 320, 180), nullptr);
  op->DelBit(BIT_ACTIVE);
  EXPECT_EQ(ProjectorPickActiveBody(doc.get(), bd, 320, 180), second);
  second->DelBit(BIT_ACTIVE);
  BaseObject* null = BaseObject::Alloc(Onull);
  doc->InsertObject(null, nullptr, nullptr);
  null->SetBit(BIT_ACTIVE);
  EXPECT_EQ(ProjectorPickActiveBody(doc.get(), bd, 320, 180), nullptr);
  EXPECT_EQ(ProjectorPickActiveBody(nullptr, bd, 320, 180), nullptr);
}

TEST_F(BodyDragTest, ABodyDragMovesTheProjectorUnderThePointerInOneUndoStep) {
  BaseObject* op = Seen();
  const Vector start = op->GetMg().off;
  const int undo = doc->GetUndoStepCount();
  ASSERT_TRUE(BodyDrag(op, Drag(320, 180, {{330, 180}, {350, 160}}), false));
  // Measured from the press: the first step's motion counts too.
  const Vector want = AtPixel(350, 160, start);
  EXPECT_LT((op->GetMg().off - want).GetLength(), 1e-6);
  EXPECT_EQ(doc->GetUndoStepCount(), undo + 1);
  EXPECT_TRUE(op->GetBit(BIT_ACTIVE));
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_LT((op->GetMg().off - start).GetLength(), 1e-6);

  // Escape takes the move back and leaves no step.
  ASSERT_TRUE(BodyDrag(op, Drag(320, 180, {{360, 200}}, true), false));
  EXPECT_LT((op->GetMg().off - start).GetLength(), 1e-6);
  EXPECT_EQ(doc->GetUndoStepCount(), undo);
  // So does a click without motion.
  ASSERT_TRUE(BodyDrag(op, Drag(320, 180, {}), false));
  EXPECT_EQ(doc->GetUndoStepCount(), undo);
  EXPECT_TRUE(op->GetBit(BIT_ACTIVE));
  // Nothing to drag.
  EXPECT_FALSE(BodyDrag(nullptr, Drag(320, 180, {{330, 180}}), false));
}

TEST_F(BodyDragTest, EachStepTakesTheShiftKeyAsItIsThen) {
  BaseObject* op = Seen();
  ASSERT_TRUE(Node(op)->GetPlacement().aimValid);
  const Vector start = op->GetMg().off, aim = Node(op)->GetPlacement().aimPoint;
  const Int32 shift = Int32(QUALIFIER::SHIFT);
  // Shift only for the middle step: the picture travels with the body for that step only.
  ASSERT_TRUE(BodyDrag(op, {{0, 320, 180, true}, {10, 340, 180, true}, {20, 360, 180, true, shift},
                            {30, 380, 180, true}, {40, 380, 180}},
                       false));
  const Vector step = AtPixel(340, 180, start) - start;  // one step's move
  EXPECT_LT((op->GetMg().off - (start + step * 3)).GetLength(), 1e-6);
  EXPECT_LT((Node(op)->GetPlacement().aimPoint - (aim + step)).GetLength(), 1e-6);
}

TEST_F(BodyDragTest, ACtrlDragLeavesACopyAndACtrlClickDeselects) {
  BaseObject* op = Seen();
  const Vector start = op->GetMg().off;
  const int undo = doc->GetUndoStepCount();
  const Int32 ctrl = Int32(QUALIFIER::CTRL);
  ASSERT_TRUE(BodyDrag(op, Drag(320, 180, {{330, 180}, {360, 180}}, false, ctrl), true));
  EXPECT_EQ(Projectors(), 2);
  EXPECT_EQ(doc->GetUndoStepCount(), undo + 1);
  EXPECT_LT((op->GetMg().off - AtPixel(360, 180, start)).GetLength(), 1e-6);
  for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext())
    if (o != op && o->GetType() == ID_PROJECTOR_GENERATOR) {
      EXPECT_LT((o->GetMg().off - start).GetLength(), 1e-6);  // the copy stays behind
      EXPECT_FALSE(o->GetBit(BIT_ACTIVE));
    }
  // One step takes back the move and the copy.
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(Projectors(), 1);
  EXPECT_LT((op->GetMg().off - start).GetLength(), 1e-6);

  // A Ctrl click without motion deselects, in a step of its own.
  ASSERT_TRUE(BodyDrag(op, Drag(320, 180, {}, false, ctrl), true));
  EXPECT_FALSE(op->GetBit(BIT_ACTIVE));
  EXPECT_EQ(Projectors(), 1);
  EXPECT_EQ(doc->GetUndoStepCount(), undo + 1);
  EXPECT_LT((op->GetMg().off - start).GetLength(), 1e-6);
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_TRUE(op->GetBit(BIT_ACTIVE));
  // A cancelled Ctrl drag neither copies nor deselects.
  ASSERT_TRUE(BodyDrag(op, Drag(320, 180, {{350, 180}}, true, ctrl), true));
  EXPECT_EQ(Projectors(), 1);
  EXPECT_TRUE(op->GetBit(BIT_ACTIVE));
  EXPECT_EQ(doc->GetUndoStepCount(), undo);
}

} // namespace
