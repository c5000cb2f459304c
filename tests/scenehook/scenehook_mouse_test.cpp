// The scene hook's pointer gestures played through the host's scripted pointer: a click on
// a lens-shift tile, a double click that resets the shift in one undo step (by the 400 ms
// rule, the host's double-click flag, or the qualifier mark), a tile drag, the Ctrl drag of
// the image-circle overlay, the body drag with the Move tool only, and the cursors.
#include "optics_fixture.h"
#include "ground/plugin_ids.h"

#include "host_testing_view.h"
#include "projector/projector_generator.h"
#include "projector/projector_heads_up.h"
#include "settings/projector_prefs.h"
#include "projector/projector_view_services.h"
#include "scenehook/projector_scenehook.h"

#include <cinema/basedraw.h>

#include <cmath>
#include <unistd.h>

namespace {

using namespace opticstest;
using hosttest::InputSample;

// Each test sets its scene with Tile or Custom, builds a script of timed pointer samples, hands it
// to Play and then reads the projector, the undo count or the cursor.
class SceneMouseTest : public PointerTest {
protected:
  SceneMouseTest() : PointerTest("scene_mouse_prefs") {}
  // A selected custom projector showing its image-circle overlay, with a lens shift; x, y:
  // its tile's centre.
  BaseObject* Tile(double& x, double& y, double shiftX) {
    BaseObject* op = Custom();
    Bc(op)->SetBool(PROJ_IMAGE_CIRCLE, true);
    Bc(op)->SetFloat(PROJ_SHIFT_X, shiftX);
    doc->SetActiveObject(op);
    EXPECT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    EXPECT_TRUE(hosttest::DrawView(bd));
    const IcScreenTransform t = Node(op)->ComputeIcScreenTransform(op, bd);
    EXPECT_TRUE(t.valid);
    double sx = 0, sy = 0;
    EXPECT_TRUE(ProjectorGetMatrixShift(op, sx, sy));
    // The tile sits at the overlay's origin plus the shift times the scale, rounded to whole
    // pixels. With a scale of 200, a shift of 0.05 puts it 10 pixels right of originX. The y term
    // is subtracted because screen y grows downwards while a positive vertical shift goes up.
    x = t.originX + std::round(sx * t.scale);
    y = t.originY - std::round(sy * t.scale);
    // Proves the computed point really hits this projector's tile; otherwise a test that expects
    // no change could pass by clicking on empty space.
    EXPECT_EQ(ProjectorPickMatrixTile(doc.get(), bd, Int32(x), Int32(y)), op);
    return op;
  }
  static double ShiftX(BaseObject* op) {
    double sx = 0, sy = 0;
    EXPECT_TRUE(ProjectorGetMatrixShift(op, sx, sy));
    return sx;
  }
  // A click (press and release 10 ms later, no motion) at time t of the script.
  static void Click(std::vector<InputSample>& s, Int64 t, double x, double y, Int32 qualifiers = 0,
                    bool doubleClick = false) {
    // The host's flag goes on the press only; the release carries the qualifiers but never the
    // flag.
    InputSample press{t, x, y, true, qualifiers};
    press.doubleClick = doubleClick;
    s.push_back(press);
    s.push_back({t + 10, x, y, false, qualifiers});
  }
  void Play(const std::vector<InputSample>& s) {
    hosttest::ScriptInput(s);
    hosttest::PlayInput();
    // An empty queue shows that the whole script was played. A failed assertion here returns from
    // Play only, so the calling test still runs on.
    ASSERT_EQ(hosttest::PendingInput(), 0);
  }
};

TEST_F(SceneMouseTest, TwoClicksOnATileCloserThan400MsResetTheShiftInOneUndoStep) {
  double x = 0, y = 0;
  BaseObject* op = Tile(x, y, 0.05);
  struct Row {
    const char* name;
    Int64 gap;          // from the first release to the second press
    Int32 qualifiers;   // of the second press
    bool flag;          // the host's double-click flag on the second press
    bool reset;
  };
  // The limit is exclusive: 399 ms still counts as a double click, 400 ms does not. At a second
  // apart the time rule cannot apply, so the flag or the qualifier mark must cause the reset by
  // itself.
  const Row rows[] = {
      {"100 ms apart", 100, 0, false, true},
      {"399 ms apart", 399, 0, false, true},
      {"400 ms apart", 400, 0, false, false},
      {"a second later", 1000, 0, false, false},
      {"a second later with the host's flag", 1000, 0, true, true},
      {"a second later with the qualifier mark", 1000, 0x8000, false, true},
  };
  for (const Row& r : rows) {
    // Written straight into the container before the undo count is taken, so restoring the shift
    // for the next row is not counted as a step.
    Bc(op)->SetFloat(PROJ_SHIFT_X, 0.05);
    const Int32 undo = doc->GetUndoStepCount();
    std::vector<InputSample> s;
    Click(s, 0, x, y);
    // The first click releases at 10, so adding 10 measures the gap from that release. In the 399
    // row the second press comes at 409, which is 409 ms after the first press yet still resets.
    Click(s, 10 + r.gap, x, y, r.qualifiers, r.flag);
    Play(s);
    EXPECT_EQ(ShiftX(op) == 0.0, r.reset) << r.name;
    EXPECT_EQ(doc->GetUndoStepCount(), undo + (r.reset ? 1 : 0)) << r.name;
    if (r.reset) {
      ASSERT_TRUE(doc->DoUndo()) << r.name;
      EXPECT_NEAR(ShiftX(op), 0.05, 1e-12) << r.name;
    }
    // Script times start at 0 again in each row; moving the clock on by 2 s keeps this row's last
    // click from pairing with the next row's first.
    hosttest::AdvanceClock(2000);
  }
}

TEST_F(SceneMouseTest, TheHostsDoubleClickFlagResetsEvenOnTheFirstClickSeen) {
  double x = 0, y = 0;
  BaseObject* op = Tile(x, y, 0.05);
  std::vector<InputSample> s;
  // No earlier click exists for the time rule to pair with, so only the flag can explain the
  // reset.
  Click(s, 0, x, y, 0, true);
  Play(s);
  EXPECT_EQ(ShiftX(op), 0.0);
}

TEST_F(SceneMouseTest, ADragThatMovedTheShiftIsNotTheFirstHalfOfADoubleClick) {
  double x = 0, y = 0;
  BaseObject* op = Tile(x, y, 0.0);
  std::vector<InputSample> s{{0, x, y, true}, {10, x + 10, y, true}, {20, x + 20, y, true}, {30, x + 20, y, false}};
  // This press comes 70 ms after the drag's release at 30, well within 400 ms, and at the point
  // where the drag ended.
  Click(s, 100, x + 20, y);
  Play(s);
  const double dragged = ShiftX(op);
  EXPECT_NE(dragged, 0.0);
  EXPECT_NE(ShiftX(op), 0.0) << "the quick click after the drag reset nothing";
}

TEST_F(SceneMouseTest, CtrlDragsTheImageCircleOverlayInsteadOfTheTile) {
  double x = 0, y = 0;
  BaseObject* op = Tile(x, y, 0.0);
  const OverlayPlacement before = ProjectorIcOverlayPlacementPref();
  // The tile's centre also lies on the overlay, so both could take the press and Ctrl alone
  // decides between them.
  ASSERT_NE(ProjectorPickIcOverlayPlace(doc.get(), bd, Int32(x), Int32(y)), 0);
  std::vector<InputSample> s{{0, x, y, true, QUALIFIER_CTRL_KEY},
                             {10, x + 30, y - 20, true, QUALIFIER_CTRL_KEY},
                             {20, x + 60, y - 40, true, QUALIFIER_CTRL_KEY},
                             {30, x + 60, y - 40, false, QUALIFIER_CTRL_KEY}};
  Play(s);
  EXPECT_EQ(ShiftX(op), 0.0) << "no tile drag under Ctrl";
  const OverlayPlacement after = ProjectorIcOverlayPlacementPref();
  EXPECT_TRUE(after.x != before.x || after.y != before.y);
  // Compared exactly, since this drag may move the overlay but must not resize it.
  EXPECT_EQ(after.scale, before.scale);
}

TEST_F(SceneMouseTest, TheCursorShowsTheGripsOfTilesAndOfOverlaysUnderCtrl) {
  double x = 0, y = 0;
  Tile(x, y, 0.0);
  // A single sample with the button up is a plain hover: it updates the cursor without starting a
  // gesture.
  Play({{0, x, y, false}});
  EXPECT_EQ(hosttest::LastCursor(), MOUSE_MOVE_HAND) << "over the tile";
  Play({{0, x, y, false, QUALIFIER_CTRL_KEY}});
  EXPECT_EQ(hosttest::LastCursor(), MOUSE_MOVE_HAND) << "over the overlay with Ctrl";
  Play({{0, 2, 2, false}});
  EXPECT_EQ(hosttest::LastCursor(), 0) << "over nothing";
}

TEST_F(SceneMouseTest, AShiftDragOnTheBodyMovesItWithTheMoveToolOnly) {
  BaseObject* op = Custom();
  doc->SetActiveObject(op);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  hosttest::LookAt(bd, Vector(0, 0, -3000), Vector(0, 0, 0));
  ASSERT_TRUE(hosttest::DrawView(bd));
  const Vector start = op->GetMg().off;
  // Projects the body's origin to the screen, so the drag starts on the body as seen from the
  // camera placed above.
  const Vector o = bd->WS(start);
  ASSERT_EQ(ProjectorPickActiveBody(doc.get(), bd, Int32(o.x), Int32(o.y)), op);
  const std::vector<InputSample> drag{{0, o.x, o.y, true, QUALIFIER_SHIFT_KEY},
                                      {10, o.x + 40, o.y, true, QUALIFIER_SHIFT_KEY},
                                      {20, o.x + 80, o.y, true, QUALIFIER_SHIFT_KEY},
                                      {30, o.x + 80, o.y, false, QUALIFIER_SHIFT_KEY}};

  doc->SetAction(ID_LUX_METER_TOOL);
  Play(drag);
  // The exact match also means the second playing of the same drag starts with the body still
  // under the pointer.
  EXPECT_EQ(op->GetMg().off, start) << "another tool";

  doc->SetAction(ID_MODELING_MOVE);
  // Counted after the tool change, so the one step expected below belongs to the drag, however
  // many motion samples it has.
  const Int32 undo = doc->GetUndoStepCount();
  Play(drag);
  EXPECT_GT((op->GetMg().off - start).GetLength(), 1.0);
  EXPECT_EQ(doc->GetUndoStepCount(), undo + 1);
}

} // namespace
