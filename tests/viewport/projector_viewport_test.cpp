// The Custom Projector in a view: what it draws in which pass and colour, where it lands on
// screen, and the handle drags (banking knob, screen width, rig) with their undo.
#include "view_fixture.h"

#include "projector/projector_generator.h"
#include "settings/projector_prefs.h"
#include "viewport/projector_viewport.h"

#include <cinema/basedraw.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using namespace viewtest;
using hosttest::DisplayItem;

constexpr double kPi = 3.14159265358979323846;

class ViewportTest : public ViewTest {
protected:
  // The view tests' projector, 1920 x 1080, with everything shown.
  BaseObject* Shown() {
    return ThrowingCustom([](BaseContainer& bc) {
      bc.SetInt32(PROJ_RES_X, 1920);
      bc.SetInt32(PROJ_RES_Y, 1080);
      for (Int32 id : {PROJ_SHOW_BEAM, PROJ_SHOW_IMAGE_PLANE, PROJ_SHOW_BANKING_RING, PROJ_SHOW_HANDLE_ICONS})
        bc.SetBool(id, true);
    });
  }
  static std::vector<DisplayItem> Matching(const std::vector<DisplayItem>& items, DisplayItem::Kind kind,
                                           const Vector& colour, DRAWPASS pass = DRAWPASS::OBJECT) {
    std::vector<DisplayItem> out;
    for (const DisplayItem& it : items)
      if (it.kind == kind && it.pass == pass && Near(it.colour, colour, 1e-3)) out.push_back(it);
    return out;
  }
  // The screen point of a handle.
  Vector HandleOnScreen(BaseObject* op, Int32 i) {
    HandleInfo info;
    Node(op)->GetHandle(op, i, info);
    return bd->WS(op->GetMg() * info.position);
  }
  // A press at p, steps of (dx, 0) every 20 ms, release; optionally Escape before release.
  void Drag(const Vector& p, double dx, int steps, Int32 qualifiers = 0, bool escape = false) {
    std::vector<hosttest::InputSample> s;
    s.push_back({0, p.x, p.y, true, qualifiers});
    for (int k = 1; k <= steps; ++k) s.push_back({20 * k, p.x + dx * k / steps, p.y, true, qualifiers});
    if (escape) s.push_back({20 * (steps + 1), p.x + dx, p.y, true, qualifiers, 0, true});
    s.push_back({20 * (steps + 2), p.x + dx, p.y, false, qualifiers});
    hosttest::ScriptInput(s);
    hosttest::PlayInput();
  }
};

TEST_F(ViewportTest, ObjectPassDrawsTargetPlaneBeamAndRingWhereTheyBelong) {
  BaseObject* op = Shown();
  hosttest::LookAt(bd, Vector(900, 500, 300), Vector(0, 0, 300));
  const auto items = Drawn(op);
  ASSERT_FALSE(items.empty());

  // The picture 300 x 168.75 at 600 along the beam, outlined white.
  const auto white = Matching(items, DisplayItem::LINE, Vector(1, 1, 1));
  int planeEdges = 0;
  for (const DisplayItem& it : white)
    if (it.world.size() == 2 && std::abs(it.world[0].z - 600) < 1e-6 && std::abs(it.world[1].z - 600) < 1e-6) {
      ++planeEdges;
      EXPECT_LE(std::abs(it.world[0].x), 150 + 1e-6);
      EXPECT_LE(std::abs(it.world[0].y), 84.375 + 1e-6);
    }
  EXPECT_EQ(planeEdges, 4);

  // The filled plane: the fill tile with the card's background colour, translucent draw state.
  int fills = 0;
  for (const DisplayItem& it : items)
    if (it.kind == DisplayItem::TEXTURE && it.alpha == DRAW_ALPHA::NORMAL && it.world.size() == 4 &&
        std::abs(it.world[0].z - 600) < 1e-6) {
      ++fills;
      EXPECT_EQ(it.drawParam, -1);
    }
  EXPECT_EQ(fills, 1);

  // The banking ring: 48 segments in its blue and the spoke drawn over everything.
  const auto blue = Matching(items, DisplayItem::LINE, Vector(0.2, 0.7, 1.0));
  ASSERT_EQ(blue.size(), 49u);
  const DisplayItem& spoke = blue.back();
  EXPECT_FALSE(spoke.depthTest);
  EXPECT_EQ(spoke.depthOffset, -1000);
  // Banking 0 puts the knob straight up from the ring's centre in image space.
  const double radius = std::max(1.0, std::min(150.0, 84.375) / 2);
  EXPECT_NEAR(spoke.world[1].y - spoke.world[0].y, radius, 1e-6);

  // Beam edges: four lines from the lens to the picture's corners (the target line from
  // the lens ends at the picture's centre).
  int edges = 0;
  for (const DisplayItem& it : items)
    if (it.kind == DisplayItem::LINE && it.world.size() == 2 && Near(it.world[0], Vector()) &&
        std::abs(it.world[1].z - 600) < 1e-6 && std::abs(std::abs(it.world[1].x) - 150) < 1e-6 &&
        std::abs(std::abs(it.world[1].y) - 84.375) < 1e-6)
      ++edges;
  EXPECT_EQ(edges, 4);

  ASSERT_TRUE(hosttest::SaveViewPng(bd, OutputPath("projector-view-side.png")));
  // A corner of the picture is white on screen (a line end is always drawn).
  const Vector corner = bd->WS(Vector(150, 84.375, 600));
  bool whiteNear = false;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const auto px = hosttest::ViewPixel(bd, Int32(corner.x) + dx, Int32(corner.y) + dy);
      whiteNear |= px.r > 200 && px.g > 200 && px.b > 200;
    }
  EXPECT_TRUE(whiteNear);
}

TEST_F(ViewportTest, TopViewShowsTheBeamAsATriangleOfLines) {
  BaseObject* op = Shown();
  Bc(op)->SetBool(PROJ_SHOW_SLIDE, false);  // a white beam
  hosttest::SetViewProjection(bd, VIEWPROJECTION::TOP, 0.4, Vector(0, 0, 300));
  const auto items = Drawn(op);
  ASSERT_TRUE(hosttest::SaveViewPng(bd, OutputPath("projector-view-top.png")));
  // The lens on screen, and the far corners 150 cm to each side at 600 cm.
  const Vector lens = bd->WS(Vector());
  const Vector left = bd->WS(Vector(-150, 0, 600));
  const Vector right = bd->WS(Vector(150, 0, 600));
  EXPECT_NEAR(std::abs(right.x - left.x), 300 * 0.4, 1.0);
  EXPECT_NEAR(std::abs(lens.y - left.y), 600 * 0.4, 1.0);
  // The beam's edge in the slide's colour lies over the background.
  const auto px = hosttest::ViewPixel(bd, Int32(std::lround(left.x)), Int32(std::lround(left.y)));
  const auto bg = hosttest::ViewPixel(bd, 5, 5);
  EXPECT_GT(px.r + px.g + px.b, 600);
  EXPECT_LT(bg.r + bg.g + bg.b, 300);
}

TEST_F(ViewportTest, DrawingGatesByPassActivityAndSelection) {
  struct Row {
    const char* what;
    bool active, selected, drawUnselected;
    bool draws;
  };
  const Row rows[] = {
      {"selected and active", true, true, false, true},
      {"inactive draws nothing", false, true, false, false},
      {"unselected draws nothing", true, false, false, false},
      {"unselected but asked to draw", true, false, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    BaseObject* op = Shown();
    Bc(op)->SetBool(BW_SWITCH_ACTIVE, r.active);
    Bc(op)->SetBool(PROJ_DRAW_UNSELECTED, r.drawUnselected);
    if (!r.selected) doc->SetActiveObject(nullptr);
    const auto items = Drawn(op);
    EXPECT_EQ(!Matching(items, DisplayItem::LINE, Vector(1, 1, 1)).empty(), r.draws);
    op->Remove();
    BaseObject::Free(op);
  }
}

// A projector that sends no light shows no lit picture: with its lamp off the picture's
// outline stays and its fill goes; with its generator off nothing of it is drawn. Seen
// from the side, a point of the picture on screen is lit by the fill only while it emits.
TEST_F(ViewportTest, AProjectorThatSendsNoLightDrawsNoLitPicture) {
  struct Row {
    const char* what;
    bool lamp, generator;
    int fills, outline;
  };
  const Row rows[] = {
      {"on", true, true, 1, 4},
      {"lamp off", false, true, 0, 4},
      {"generator off", true, false, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    BaseObject* op = Shown();
    Bc(op)->SetBool(BW_SWITCH_LAMP, r.lamp);
    op->SetDeformMode(r.generator);
    Evaluate();
    hosttest::LookAt(bd, Vector(900, 500, 300), Vector(0, 0, 300));
    const auto items = Drawn(op);
    int fills = 0, outline = 0;
    for (const DisplayItem& it : items) {
      const bool onPlane = !it.world.empty() && std::all_of(it.world.begin(), it.world.end(), [](const Vector& p) {
        return std::abs(p.z - 600) < 1e-6;
      });
      if (it.pass != DRAWPASS::OBJECT || !onPlane) continue;
      fills += it.kind == DisplayItem::TEXTURE && it.world.size() == 4;
      outline += it.kind == DisplayItem::LINE && it.world.size() == 2 && Near(it.colour, Vector(1, 1, 1), 1e-3);
    }
    EXPECT_EQ(fills, r.fills);
    EXPECT_EQ(outline, r.outline);
    ASSERT_TRUE(hosttest::SaveViewPng(bd, OutputPath(std::string("projector-view-") + (r.fills ? "lit" : r.lamp ? "generator-off" : "lamp-off") + ".png")));
    // A point of the picture clear of the icons at its centre: the fill is far lighter than
    // the view's background.
    const Vector inside = bd->WS(Vector(0, -70, 600));
    const auto px = hosttest::ViewPixel(bd, Int32(inside.x), Int32(inside.y));
    const auto bg = hosttest::ViewPixel(bd, 5, 5);
    EXPECT_EQ(px.r + px.g + px.b > bg.r + bg.g + bg.b + 90, r.fills > 0)
        << int(px.r) << " " << int(px.g) << " " << int(px.b) << " over " << int(bg.r) << " " << int(bg.g) << " " << int(bg.b);
    op->Remove();
    BaseObject::Free(op);
  }
}

TEST_F(ViewportTest, HandlesPassMarksTheScreenPointsOfVisibleHandles) {
  BaseObject* op = Shown();
  // Near enough to the picture that the icons stand clear of each other.
  hosttest::LookAt(bd, Vector(60, 40, 250), Vector(0, 0, 600));
  // Each handle icon is a textured quad of the icon size over a dark disc, centred on its
  // screen point (the overlay's icon row is drawn smaller).
  const double size = ProjectorHandleIconSizePref();
  auto icons = [&] {
    std::vector<DisplayItem> out;
    for (const DisplayItem& it : Drawn(op))
      if (it.pass == DRAWPASS::HANDLES && it.kind == DisplayItem::TEXTURE && it.screenSpace &&
          std::abs((it.screen[2] - it.screen[0]).GetLength() - size * std::sqrt(2.0)) < 1e-6)
        out.push_back(it);
    return out;
  };
  // Target (2), screen width (3), banking (5) and the rig (6), whose target the build placed.
  auto items = icons();
  ASSERT_EQ(items.size(), 4u);
  for (const Int32 handle : {2, 3, 5, 6}) {
    SCOPED_TRACE(handle);
    const Vector at = HandleOnScreen(op, handle);
    bool found = false;
    for (const DisplayItem& it : items) {
      const Vector mid = (it.screen[0] + it.screen[2]) * 0.5;
      if (std::abs(mid.x - at.x) < 1e-6 && std::abs(mid.y - at.y) < 1e-6) {
        found = true;
        EXPECT_EQ(it.alpha, DRAW_ALPHA::NORMAL);
      }
    }
    EXPECT_TRUE(found) << at.x << " " << at.y;
  }
  // Without the icons the target and screen-width handles go; banking and rig stay.
  Bc(op)->SetBool(PROJ_SHOW_HANDLE_ICONS, false);
  EXPECT_EQ(icons().size(), 2u);
}

// Seen from afar (the side view, the demo hall) the picture is smaller on screen than the
// icons: the screen-width icon and the banking knob then move out from the target's icon,
// each along its own direction, until no disc covers another; each is hit where it is drawn.
TEST_F(ViewportTest, HandleIconsStayApartWhenThePictureIsSmallOnScreen) {
  struct Row {
    const char* what;
    Vector eye;
    double banking;
  };
  const Row rows[] = {
      {"side view", Vector(900, 500, 300), 0.0},
      {"far behind", Vector(300, 200, -2500), 0.0},
      {"banked a quarter turn", Vector(900, 500, 300), kPi / 2},
  };
  const double size = ProjectorHandleIconSizePref();
  // Screen points without their depth.
  const auto flat = [](const Vector& v) { return Vector(v.x, v.y, 0); };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    BaseObject* op = Shown();
    Bc(op)->SetFloat(PROJ_BANKING, r.banking);
    Evaluate();
    hosttest::LookAt(bd, r.eye, Vector(0, 0, 300));
    std::map<Int32, Vector> drawn;
    for (const DisplayItem& it : Drawn(op)) {
      if (it.pass != DRAWPASS::HANDLES || it.kind != DisplayItem::TEXTURE || !it.screenSpace ||
          std::abs((it.screen[2] - it.screen[0]).GetLength() - size * std::sqrt(2.0)) > 1e-6)
        continue;
      // The icons come in handle order: target, screen width, banking, rig.
      static const Int32 kOrder[] = {2, 3, 5, 6};
      if (drawn.size() < 4) drawn[kOrder[drawn.size()]] = flat((it.screen[0] + it.screen[2]) * 0.5);
    }
    ASSERT_EQ(drawn.size(), 4u);
    const Vector target = flat(HandleOnScreen(op, 2));
    // Two of the handles' own points lie closer together than two discs: the case at hand.
    double closest = 1e9;
    for (const Int32 a : {2, 3, 5})
      for (const Int32 b : {2, 3, 5})
        if (a < b) closest = std::min(closest, (flat(HandleOnScreen(op, a)) - flat(HandleOnScreen(op, b))).GetLength());
    EXPECT_LT(closest, size + 10);
    EXPECT_LT((drawn[2] - target).GetLength(), 1e-6);
    for (const Int32 a : {2, 3, 5})
      for (const Int32 b : {2, 3, 5})
        if (a < b) {
          EXPECT_GE((drawn[a] - drawn[b]).GetLength(), size + 10 - 1e-6) << a << " " << b;
        }
    for (const Int32 h : {3, 5}) {
      SCOPED_TRACE(h);
      // Still on its own side of the target.
      const Vector own = flat(HandleOnScreen(op, h)) - target, shown = drawn[h] - target;
      if (own.GetLength() > 0.5) {
        const double cosine = (own.x * shown.x + own.y * shown.y) / (own.GetLength() * shown.GetLength());
        EXPECT_GT(cosine, 0.999);
      }
      EXPECT_EQ(Node(op)->DetectHandle(op, bd, Int32(std::lround(drawn[h].x)), Int32(std::lround(drawn[h].y)),
                                       QUALIFIER::NONE),
                h);
    }
    EXPECT_EQ(Node(op)->DetectHandle(op, bd, Int32(std::lround(target.x)), Int32(std::lround(target.y)),
                                     QUALIFIER::NONE),
              2);
    if (std::string(r.what) == "side view") {
      ASSERT_TRUE(hosttest::SaveViewPng(bd, OutputPath("projector-view-side-icons.png")));
    }
    // The next row's projector is the selected one; this one draws no more.
    op->DelBit(BIT_ACTIVE);
  }
}

TEST_F(ViewportTest, FreedTargetNoLongerSetsWhereThePictureIs) {
  // The target left 900 cm out on the axis; the nominal throw is 600 cm.
  struct Row {
    const char* what;
    bool freeTarget;
    double distance;
  };
  const Row rows[] = {{"held target", false, 900}, {"freed target", true, 600}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    BaseObject* op = Shown();
    Bc(op)->SetBool(PROJ_FREE_TARGET, r.freeTarget);
    PlaceAimPoint(op, Vector(0, 0, 900));
    op->SetDirty(DIRTYFLAGS::DATA);
    Evaluate();
    ASSERT_TRUE(Node(op)->GetPlacement().aimValid);
    int planeEdges = 0;
    for (const DisplayItem& it : Matching(Drawn(op), DisplayItem::LINE, Vector(1, 1, 1)))
      if (it.world.size() == 2 && std::abs(it.world[0].z - r.distance) < 1e-6 &&
          std::abs(it.world[1].z - r.distance) < 1e-6)
        ++planeEdges;
    EXPECT_EQ(planeEdges, 4);
    // The screen-width handle sits on the picture's top edge.
    HandleInfo info;
    Node(op)->GetHandle(op, 3, info);
    EXPECT_NEAR((op->GetMg() * info.position).z, r.distance, 1e-6);
    op->Remove();
    BaseObject::Free(op);
  }
}

TEST_F(ViewportTest, BankingKnobDragTurnsByPixelsOneUndoStepEscapeRestores) {
  BaseObject* op = Shown();
  hosttest::LookAt(bd, Vector(0, 0, -400), Vector(0, 0, 600));
  ASSERT_TRUE(hosttest::DrawView(bd));
  const Vector knob = HandleOnScreen(op, 5);
  ASSERT_GT(knob.z, 0);

  const Int32 undoBefore = doc->GetUndoStepCount();
  Drag(knob, 75, 5);
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_BANKING), kPi / 4, 1e-9);
  EXPECT_EQ(doc->GetUndoStepCount(), undoBefore + 1);
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_BANKING), 0, 1e-12);

  // Escape before the release takes the drag back.
  hosttest::PumpMainThread();
  Drag(HandleOnScreen(op, 5), 40, 4, 0, true);
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_BANKING), 0, 1e-12);

  // With Shift the angle snaps to eighths of a turn; far drags stay within half a turn.
  struct Row {
    double dx;
    Int32 qualifiers;
    double banking;
  };
  const Row rows[] = {{50, Int32(QUALIFIER::SHIFT), kPi / 4}, {-110, Int32(QUALIFIER::SHIFT), -kPi / 4 * 1},
                      {700, 0, 700 * kPi / 300 - 2 * kPi}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dx);
    Bc(op)->SetFloat(PROJ_BANKING, 0);
    op->SetDirty(DIRTYFLAGS::DATA);  // written behind the object's back: it rebuilds only when told
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    ASSERT_TRUE(hosttest::DrawView(bd));
    hosttest::PumpMainThread();
    Drag(HandleOnScreen(op, 5), r.dx, 10, r.qualifiers);
    const double b = Bc(op)->GetFloat(PROJ_BANKING);
    EXPECT_NEAR(b, r.banking, 1e-9);
    EXPECT_LE(std::abs(b), kPi + 1e-12);
  }
}

TEST_F(ViewportTest, ScreenWidthDragScalesByStartWidthPer400PixelsWithinTheLensRange) {
  BaseObject* op = Shown();
  // Near enough that the width icon stands on its handle's point.
  hosttest::LookAt(bd, Vector(0, 0, 150), Vector(0, 0, 600));
  ASSERT_TRUE(hosttest::DrawView(bd));
  const Vector handle = HandleOnScreen(op, 3);
  ASSERT_GT(handle.z, 0);
  Drag(handle, 200, 8);
  // 200 pixels add half the start width; the throw distance stays, the ratio follows.
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_IMAGE_WIDTH), 450, 1e-9);
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_THROW_RATIO), 600.0 / 450, 1e-9);

  // Far drags stop where the shortest throw ratio meets the throw distance.
  Bc(op)->SetFloat(PROJ_IMAGE_WIDTH, 300);
  Bc(op)->SetFloat(PROJ_THROW_RATIO, 2);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  ASSERT_TRUE(hosttest::DrawView(bd));
  hosttest::PumpMainThread();
  Drag(HandleOnScreen(op, 3), 4000, 8);
  const double w = Bc(op)->GetFloat(PROJ_IMAGE_WIDTH);
  double lo = 0.01, hi = 100;
  ASSERT_TRUE(Node(op)->ResolveThrowRatioRange(Bc(op), nullptr, w, lo, hi));
  EXPECT_NEAR(w, 600 / lo, 1e-6);
  EXPECT_LT(w, 300 + 4000 * 300 / 400.0);
}

TEST_F(ViewportTest, RigDragMovesProjectorAndTargetTogether) {
  BaseObject* op = Shown();
  PlaceAimPoint(op, Vector(0, 0, 600));
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  hosttest::LookAt(bd, Vector(0, 1200, -300), Vector(0, 0, 300));
  ASSERT_TRUE(hosttest::DrawView(bd));
  const Vector rig = HandleOnScreen(op, 6);
  ASSERT_GT(rig.z, 0);
  // The drawn lens: the click moves the origin onto the rig's middle and pins the lens.
  auto lens = [&] { return LiveMg(op) * (-Node(op)->GetDrawPivot(op)); };
  const Vector before = lens();
  const Vector targetBefore = Node(op)->GetPlacement().aimPoint;
  const Int32 undoBefore = doc->GetUndoStepCount();
  Drag(rig, 50, 5);
  const Vector moved = lens() - before;
  EXPECT_GT(moved.GetLength(), 1.0);
  EXPECT_TRUE(Near(Node(op)->GetPlacement().aimPoint - targetBefore, moved, 1e-6));
  EXPECT_TRUE(Near(op->GetMg().off, (Node(op)->GetPlacement().aimPoint + lens()) * 0.5, 1e-6));
  EXPECT_EQ(doc->GetUndoStepCount(), undoBefore + 1);
  // The motion lies across the view: the rig's middle moved along screen x only.
  EXPECT_NEAR(bd->WS(op->GetMg().off).x - rig.x, 50, 0.5);
  EXPECT_NEAR(bd->WS(op->GetMg().off).y - rig.y, 0, 0.5);
}

TEST_F(ViewportTest, ThrowRangePreviewDashesBothEndsOfTheRange) {
  struct Row {
    const char* what;
    Int32 drive;
    double width, ratio;
    size_t depths;  // the width given: one picture at each end; the distance: both on the screen
    int perDepth;   // dashes of the edges at one depth
  };
  // Dashes of a fifth of the width: 3 along a width, 2 along a 16:9 height.
  const Row rows[] = {{"width drives", 1, 300, 2, 2, 10}, {"distance drives", 2, 300, 2, 1, 20}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    BaseObject* op = Shown();
    Bc(op)->SetInt32(PROJ_DRIVING_INPUT, r.drive);
    Bc(op)->SetBool(PROJ_SHOW_THROW_RANGE, true);
    Bc(op)->SetBool(PROJ_SHOW_SLIDE, false);  // white pen, so the preview is (0.496, 0.496, 0.51)
    const auto items = Drawn(op);
    std::map<long, int> perDepth;
    for (const DisplayItem& it : Matching(items, DisplayItem::LINE, Vector(0.496, 0.496, 0.51)))
      ++perDepth[std::lround(it.world[0].z * 1000)];
    ASSERT_EQ(perDepth.size(), r.depths);
    for (const auto& [depth, count] : perDepth) EXPECT_EQ(count, r.perDepth) << depth;
    op->Remove();
    BaseObject::Free(op);
  }
}

// A picture of an extreme shape (1 x 10000 pixels), drawn at the shape stored: its long
// edges, ten thousand widths long, are dashed at most 256 times each (the most a view can
// tell apart), three dashes along each short edge, never the tens of thousands the
// shape would ask for.
TEST_F(ViewportTest, ThrowRangePreviewOfAnExtremePictureDrawsBoundedDashes) {
  BaseObject* op = ThrowingCustom([](BaseContainer& bc) {
    bc.SetInt32(PROJ_RES_X, 1);
    bc.SetInt32(PROJ_RES_Y, 10000);
    bc.SetInt32(PROJ_DRIVING_INPUT, 1);  // the width: a picture at each end of the range
    bc.SetBool(PROJ_SHOW_THROW_RANGE, true);
    bc.SetBool(PROJ_SHOW_SLIDE, false);
  });
  std::map<long, int> perDepth;
  for (const DisplayItem& it : Matching(Drawn(op), DisplayItem::LINE, Vector(0.496, 0.496, 0.51))) {
    ++perDepth[std::lround(it.world[0].z * 1000)];
    for (const Vector& p : it.world) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  }
  ASSERT_EQ(perDepth.size(), 2u);
  for (const auto& [depth, count] : perDepth) {
    EXPECT_GE(count, 2 * 2 + 2 * 256) << depth;  // the long edges are still dashed, at the most
    EXPECT_LE(count, 2 * 3 + 2 * 256) << depth;
  }
}

TEST(ProjectionLights, HiddenInTheViewsWhereverTheyStandInTheTree) {
  hosttest::ClaimMainThread();
  struct Row {
    const char* name;
    bool hidden;
  };
  const Row rows[] = {{"ProjectionLight", true}, {"ProjectionLight Redshift", true}, {"Unit 2 ProjectionLight", true},
                      {"projectionlight", false}, {"Camera", false}};
  // A chain of siblings, each with one child of the same name.
  BaseObject* first = nullptr;
  BaseObject* prev = nullptr;
  for (const Row& r : rows) {
    BaseObject* op = BaseObject::Alloc(Onull);
    op->SetName(String(r.name));
    BaseObject* child = BaseObject::Alloc(Onull);
    child->SetName(String(r.name));
    child->InsertUnder(op);
    if (prev) op->InsertAfter(prev);
    else first = op;
    prev = op;
  }
  HideProjectionLightsInView(first);
  HideProjectionLightsInView(nullptr);
  BaseObject* op = first;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(op);
    EXPECT_EQ(op->GetNBit(NBIT::EHIDE), r.hidden);
    EXPECT_EQ(op->GetDown()->GetNBit(NBIT::EHIDE), r.hidden);
    op = op->GetNext();
  }
  while (first) {
    BaseObject* next = first->GetNext();
    first->Remove();
    BaseObject::Free(first);
    first = next;
  }
}

TEST(BeamFadeRamp, OneBitmapPerPercentOfIntensity) {
  hosttest::ClaimMainThread();
  BaseBitmap* zero = BeamFadeRamp(nullptr, 0.0);
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->GetBw(), 4);
  EXPECT_EQ(zero->GetBh(), 256);
  EXPECT_EQ(BeamFadeRamp(nullptr, 0.004), zero);
  EXPECT_NE(BeamFadeRamp(nullptr, 0.006), zero);
  EXPECT_EQ(BeamFadeRamp(nullptr, -3), zero);
  // Intensity 0 is fully transparent everywhere.
  BaseBitmap* alpha = zero->GetInternalChannel();
  ASSERT_TRUE(alpha);
  for (Int32 y : {0, 128, 255}) {
    UInt16 a = 99;
    zero->GetAlphaPixel(alpha, 1, y, &a);
    EXPECT_EQ(a, 0);
  }
}

} // namespace
