// The projector's handle teleport and pickers: moving the origin onto a handle keeps the
// drawn projector in place, target and rig drags pin the lens, the body and the move
// gizmo's arrows are found under the pointer, and the lens anchor survives a save.
#include "view_fixture.h"
#include "ground/plugin_ids.h"

#include "projector/projector_generator.h"
#include "projector/projector_view_services.h"
#include "settings/projector_prefs.h"
#include "hierarchy/projector_scene_queries.h"
#include "viewport/projector_viewport.h"
#include "viewport/viewport_overlays.h"

#include <cinema/basedraw.h>
#include <cinema/documentio.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace {

using namespace viewtest;

constexpr double kPi = 3.14159265358979323846;

class HandlesTest : public ViewTest {
protected:
  BaseObject* Shown() { return ThrowingCustom(); }
  // The beam's axes in world space, as the projection cone reads them.
  static Matrix BeamAxes(BaseObject* op) {
    ProjectorConeData cone;
    EXPECT_TRUE(Node(op)->GetWorldConeData(op, cone));
    return Matrix(Vector(), cone.axisX, cone.axisY, cone.axisZ);
  }

  static Vector Lens(BaseObject* op) { return LiveMg(op) * (-Node(op)->GetDrawPivot(op)); }
  // The world frame of the first built body.
  static Matrix Body(BaseObject* op) {
    std::vector<BaseObject*> bodies;
    CollectBodyNodesInCache(op->GetCache(), bodies);
    EXPECT_FALSE(bodies.empty());
    return bodies.empty() ? Matrix() : bodies.front()->GetMg();
  }
  Vector OnScreen(BaseObject* op, Int32 handle) {
    HandleInfo info;
    Node(op)->GetHandle(op, handle, info);
    return bd->WS(op->GetMg() * info.position);
  }
  // A press at p, steps of (dx, dy) / steps every 20 ms, release; optionally Escape
  // before the release.
  void Drag(Vector p, double dx, double dy, int steps, Int32 qualifiers = 0, bool escape = false) {
    // Presses land on whole pixels, as handle detection sees them.
    p = Vector(std::round(p.x), std::round(p.y), 0);
    std::vector<hosttest::InputSample> s;
    s.push_back({0, p.x, p.y, true, qualifiers});
    for (int k = 1; k <= steps; ++k)
      s.push_back({20 * k, p.x + dx * k / steps, p.y + dy * k / steps, true, qualifiers});
    if (escape) s.push_back({20 * (steps + 1), p.x + dx, p.y + dy, true, qualifiers, 0, true});
    s.push_back({20 * (steps + 2), p.x + dx, p.y + dy, false, qualifiers});
    hosttest::ScriptInput(s);
    hosttest::PlayInput();
  }
  // Moves the pointer (button up) so that the input state reports it.
  static void PointerAt(double x, double y, Int32 qualifiers = 0) {
    hosttest::ScriptInput({{0, x, y, false, qualifiers}});
    hosttest::PlayInput();
  }
};

TEST_F(HandlesTest, TeleportMovesTheOriginOntoTheHandleWhileNothingDrawnMoves) {
  struct Row {
    const char* what;
    Int32 handle;
    Vector origin;  // world, after the teleport
    bool pinned;    // the lens anchor is saved
    bool saves;     // the saved positions are written
  };
  const Row rows[] = {
      {"target", 2, Vector(0, 0, 600), true, true},      {"rig", 6, Vector(0, 0, 300), true, true},
      {"body middle", 1, Vector(0, 0, -55), false, true}, {"body", 0, Vector(), false, true},
      {"screen width", 3, Vector(), false, false},       {"banking", 5, Vector(), false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    BaseObject* op = Shown();
    ASSERT_TRUE(Node(op)->GetPlacement().aimValid);
    const Vector lens = Lens(op);
    const Matrix body = Body(op);
    Node(op)->TeleportToHandle(op, r.handle);
    EXPECT_TRUE(Near(op->GetMg().off, r.origin));
    EXPECT_EQ(Node(op)->GetPlacement().lensPinValid, r.pinned);
    EXPECT_EQ(Node(op)->GetPlacement().lastHandle, r.handle);
    // At once (the cache is re-placed under the moved origin) and after the next build.
    EXPECT_TRUE(Near(Lens(op), lens));
    EXPECT_TRUE(Near(Body(op).off, body.off));
    Evaluate();
    EXPECT_TRUE(Near(Lens(op), lens));
    EXPECT_TRUE(Near(Body(op).off, body.off));
    EXPECT_TRUE(Near(Body(op).v3, body.v3, 1e-9));
    EXPECT_TRUE(Near(Node(op)->GetPlacement().aimPoint, Vector(0, 0, 600)));

    // The saved positions follow the node.
    const BaseContainer* saved = Bc(op)->GetContainerInstance(PROJ_SAVED_POSITIONS);
    ASSERT_EQ(saved != nullptr, r.saves);
    if (saved) {
      EXPECT_EQ(saved->GetInt32(SAVED_LAST_HANDLE), r.handle);
      EXPECT_EQ(saved->FindIndex(SAVED_LENS_PIN) >= 0, r.pinned);
      EXPECT_TRUE(Near(saved->GetVector(SAVED_OBJECT_POSITION), r.pinned ? lens : r.origin));
      EXPECT_TRUE(Near(saved->GetVector(SAVED_AIM_POINT), Vector(0, 0, 600)));
    }

    // A click on the body brings the origin back to the lens, again without a visible move.
    Node(op)->TeleportToHandle(op, 0);
    EXPECT_FALSE(Node(op)->GetPlacement().lensPinValid);
    EXPECT_TRUE(Near(Lens(op), lens));
    Evaluate();
    EXPECT_TRUE(Near(Lens(op), lens));
    EXPECT_TRUE(Near(Body(op).off, body.off));
    op->Remove();
    BaseObject::Free(op);
  }
}

TEST_F(HandlesTest, TeleportUnderAParentScaledToNothingMovesNothing) {
  BaseObject* op = Shown();
  BaseObject* parent = BaseObject::Alloc(Onull);
  doc->InsertObject(parent, nullptr, nullptr);
  op->Remove();
  op->InsertUnder(parent);
  Evaluate();
  Matrix flat;
  flat.v1 = Vector();
  parent->SetMl(flat);
  const Matrix ml = op->GetMl();
  Node(op)->TeleportToHandle(op, 2);
  EXPECT_EQ(op->GetMl(), ml);
  for (double c : {op->GetMl().off.x, op->GetMl().off.y, op->GetMl().off.z}) EXPECT_TRUE(std::isfinite(c));
}

TEST_F(HandlesTest, TargetDragTurnsAboutThePinnedLensOneUndoStepEscapeRestores) {
  BaseObject* op = Shown();
  hosttest::LookAt(bd, Vector(0, 1500, 300), Vector(0, 0, 300));
  ASSERT_TRUE(hosttest::DrawView(bd));
  const Vector lens = Lens(op);
  const Vector target = OnScreen(op, 2);
  ASSERT_GT(target.z, 0);

  const Int32 undoBefore = doc->GetUndoStepCount();
  Drag(target, 60, 0, 6);
  EXPECT_EQ(doc->GetUndoStepCount(), undoBefore + 1);
  const Vector moved = Node(op)->GetPlacement().aimPoint;
  EXPECT_GT(std::abs(moved.x), 10);
  EXPECT_NEAR(moved.z, 600, 1e-6);  // across the view only
  EXPECT_NEAR(bd->WS(moved).x - target.x, 60, 0.5);
  EXPECT_TRUE(Node(op)->GetPlacement().lensPinValid);
  EXPECT_TRUE(Near(Lens(op), lens));
  EXPECT_TRUE(Near(op->GetMg().off, moved));
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_MEASURED_DISTANCE), (moved - lens).GetLength(), 1e-6);
  Evaluate();
  EXPECT_TRUE(Near(Lens(op), lens));
  // The beam now runs from the pinned lens to the moved target.
  const Vector beam = BeamAxes(op).v3 * -1.0;
  EXPECT_TRUE(Near(beam.GetNormalized(), (moved - lens).GetNormalized(), 1e-9));

  ASSERT_TRUE(doc->DoUndo());
  EXPECT_TRUE(Near(Node(op)->GetPlacement().aimPoint, Vector(0, 0, 600)));
  EXPECT_TRUE(Near(Lens(op), lens));

  // Escape takes a drag back before it is released.
  Evaluate();
  ASSERT_TRUE(hosttest::DrawView(bd));
  hosttest::PumpMainThread();
  Drag(OnScreen(op, 2), 40, 0, 4, 0, true);
  EXPECT_TRUE(Near(Node(op)->GetPlacement().aimPoint, Vector(0, 0, 600)));
  EXPECT_TRUE(Near(Lens(op), lens));
}

TEST_F(HandlesTest, CtrlBodyDragLeavesACopyWhereTheProjectorStoodOnlyWhenItMoves) {
  struct Row {
    double dx;
    bool copy;
  };
  const Row rows[] = {{50, true}, {0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dx);
    BaseObject* op = Shown();
    hosttest::LookAt(bd, Vector(0, 1500, 300), Vector(0, 0, 300));
    ASSERT_TRUE(hosttest::DrawView(bd));
    hosttest::PumpMainThread();
    const Vector at = bd->WS(Body(op) * Vector(0, 0, 0));
    ASSERT_TRUE(PointOnProjectorBody(op, bd, at.x, at.y));
    const Vector before = op->GetMg().off;
    const Int32 undoBefore = doc->GetUndoStepCount();
    Drag(at, r.dx, 0, 5, Int32(QUALIFIER::CTRL));
    BaseObject* copy = op->GetNext();
    ASSERT_EQ(copy != nullptr, r.copy);
    if (r.copy) {
      EXPECT_EQ(copy->GetType(), op->GetType());
      EXPECT_TRUE(Near(copy->GetMg().off, before));
      EXPECT_FALSE(copy->GetBit(BIT_ACTIVE));
      EXPECT_GT((op->GetMg().off - before).GetLength(), 1);
      EXPECT_EQ(doc->GetUndoStepCount(), undoBefore + 1);
      // One step takes both back: the copy goes, the original returns.
      ASSERT_TRUE(doc->DoUndo());
      EXPECT_EQ(op->GetNext(), nullptr);
      EXPECT_TRUE(Near(op->GetMg().off, before));
    } else {
      EXPECT_TRUE(Near(op->GetMg().off, before));
    }
    op->Remove();
    BaseObject::Free(op);
  }
}

TEST_F(HandlesTest, BodyDragMovesTheProjectorTheTargetFollowsOnlyWithShift) {
  struct Row {
    Int32 qualifiers;
    bool targetFollows;
  };
  for (const Row& r : {Row{0, false}, Row{Int32(QUALIFIER::SHIFT), true}}) {
    SCOPED_TRACE(r.qualifiers);
    BaseObject* op = Shown();
    hosttest::LookAt(bd, Vector(0, 1500, 300), Vector(0, 0, 300));
    ASSERT_TRUE(hosttest::DrawView(bd));
    hosttest::PumpMainThread();
    const Vector at = bd->WS(Body(op) * Vector(0, 0, 0));
    const Vector before = op->GetMg().off;
    Drag(at, 40, 0, 4, r.qualifiers);
    const Vector move = op->GetMg().off - before;
    // On the plane through the projector parallel to the screen (the view looks down).
    EXPECT_GT(move.GetLength(), 1);
    EXPECT_NEAR(move.y, 0, 1e-6);
    EXPECT_NEAR(bd->WS(op->GetMg().off).x - bd->WS(before).x, 40, 0.5);
    EXPECT_TRUE(Near(Node(op)->GetPlacement().aimPoint, r.targetFollows ? Vector(0, 0, 600) + move : Vector(0, 0, 600)));
    EXPECT_NEAR(Bc(op)->GetFloat(PROJ_MEASURED_DISTANCE), (Node(op)->GetPlacement().aimPoint - Lens(op)).GetLength(), 1e-6);
    op->Remove();
    BaseObject::Free(op);
  }
}

TEST_F(HandlesTest, TwoBankingClicksWithin400MillisecondsResetTheBanking) {
  struct Row {
    Int64 gap;
    bool reset;
  };
  const Row rows[] = {{399, true}, {400, false}, {0, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.gap);
    BaseObject* op = Shown();
    hosttest::LookAt(bd, Vector(0, 0, -400), Vector(0, 0, 600));
    ASSERT_TRUE(hosttest::DrawView(bd));
    Bc(op)->SetFloat(PROJ_BANKING, 0.5);
    const Vector knob = OnScreen(op, 5);
    const auto x = Int32(std::lround(knob.x)), y = Int32(std::lround(knob.y));
    EXPECT_EQ(Node(op)->DetectHandle(op, bd, x, y, QUALIFIER::MOUSEHIT), 5);
    EXPECT_NEAR(Bc(op)->GetFloat(PROJ_BANKING), 0.5, 1e-12);
    hosttest::AdvanceClock(r.gap);
    EXPECT_EQ(Node(op)->DetectHandle(op, bd, x, y, QUALIFIER::MOUSEHIT), 5);
    EXPECT_NEAR(Bc(op)->GetFloat(PROJ_BANKING), r.reset ? 0.0 : 0.5, 1e-12);
    hosttest::AdvanceClock(1000);  // the next row's first click is a single one
    op->Remove();
    BaseObject::Free(op);
  }
}

TEST_F(HandlesTest, GizmoAxisPickWithinItsBand) {
  BaseObject* op = Shown();
  hosttest::LookAt(bd, Vector(300, 400, -900), Vector(0, 0, 0));
  const Vector a = bd->WS(Vector());
  const Vector b = bd->WS(Vector(1, 0, 0));
  const Vector u = Vector(b.x - a.x, b.y - a.y, 0).GetNormalized();
  const Vector n(-u.y, u.x, 0);
  struct Row {
    double along, across;
    bool hit;
  };
  const Row rows[] = {{22.01, 0, true},  {21.5, 0, false}, {149.99, 0, true}, {150.5, 0, false},
                      {80, 8.99, true},  {80, -8.99, true},   {80, 9.5, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.along << " " << r.across);
    const Vector m = a + u * r.along + n * r.across;
    Vector axis;
    EXPECT_EQ(PickGizmoAxis(op, bd, m.x, m.y, axis), r.hit);
    if (r.hit) {
      EXPECT_TRUE(Near(axis, Vector(1, 0, 0), 1e-12));
    }
  }
  // Along the object's own Z, which the world's Z shares: the object's axis answers.
  const Vector c = bd->WS(Vector(0, 0, 1));
  const Vector w = Vector(c.x - a.x, c.y - a.y, 0).GetNormalized();
  Vector axis;
  ASSERT_TRUE(PickGizmoAxis(op, bd, a.x + w.x * 60, a.y + w.y * 60, axis));
  EXPECT_TRUE(Near(axis, Vector(0, 0, 1), 1e-12));
  // The origin behind the camera: no pick.
  hosttest::LookAt(bd, Vector(0, 0, 500), Vector(0, 0, 1000));
  EXPECT_FALSE(PickGizmoAxis(op, bd, 320, 180, axis));
}

TEST_F(HandlesTest, BodyIsFoundOnlyOnBuiltBodyObjects) {
  BaseObject* op = Shown();
  hosttest::LookAt(bd, Vector(0, 1500, 300), Vector(0, 0, 300));
  const Vector body = bd->WS(Body(op).off);
  EXPECT_TRUE(PointOnProjectorBody(op, bd, body.x, body.y));
  const Vector target = bd->WS(Vector(0, 0, 600));
  EXPECT_FALSE(PointOnProjectorBody(op, bd, target.x, target.y));
  // Behind the camera it is nowhere on the screen.
  hosttest::LookAt(bd, Vector(0, 0, 300), Vector(0, 0, 1000));
  for (const Vector& p : {Vector(320, 180, 0), Vector(5, 5, 0), Vector(635, 355, 0)})
    EXPECT_FALSE(PointOnProjectorBody(op, bd, p.x, p.y));
  // Not built yet: no cache, no body.
  BaseObject* fresh = Custom();
  EXPECT_FALSE(PointOnProjectorBody(fresh, bd, body.x, body.y));

  // "Body" at any depth, but not inside another body.
  struct Node3 {
    const char* name;
    const char* child;
  };
  const Node3 tree[] = {{"Body", "Body (Custom)"}, {"Casing", "Body (Custom)"}, {"body", nullptr}, {"Lens", "Cap"}};
  std::vector<std::unique_ptr<BaseObject, void (*)(BaseObject*)>> keep;
  BaseObject* first = nullptr;
  BaseObject* prev = nullptr;
  for (const Node3& t : tree) {
    BaseObject* o = BaseObject::Alloc(Onull);
    o->SetName(String(t.name));
    if (t.child) {
      BaseObject* c = BaseObject::Alloc(Onull);
      c->SetName(String(t.child));
      c->InsertUnder(o);
    }
    if (prev) o->InsertAfter(prev);
    else first = o;
    prev = o;
  }
  std::vector<BaseObject*> found;
  CollectBodyNodesInCache(first, found);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], first);
  EXPECT_EQ(found[1], first->GetNext()->GetDown());
  while (first) {
    BaseObject* next = first->GetNext();
    first->Remove();
    BaseObject::Free(first);
    first = next;
  }
}

TEST_F(HandlesTest, ASavedSceneKeepsTheLensAnchor) {
  BaseObject* op = Shown();
  op->SetName(String("Pinned"));
  ProjectorAimAtTarget(op);
  ASSERT_TRUE(Node(op)->GetPlacement().lensPinValid);
  const Vector anchor = Node(op)->GetPlacement().lensPin;
  const Vector origin = op->GetMg().off;
  const Vector lens = Lens(op);
  const std::string path = (folder.path() / "pinned.bws").string();
  ASSERT_TRUE(SaveDocument(doc.get(), Filename(String(path.c_str())), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  bwtest::DocPtr back(LoadDocument(Filename(String(path.c_str())), SCENEFILTER::OBJECTS, nullptr));
  ASSERT_TRUE(back);
  BaseObject* again = back->SearchObject(String("Pinned"));
  ASSERT_TRUE(again);
  ASSERT_TRUE(back->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  EXPECT_TRUE(Node(again)->GetPlacement().lensPinValid);
  EXPECT_TRUE(Near(Node(again)->GetPlacement().lensPin, anchor));
  EXPECT_TRUE(Near(again->GetMg().off, origin));
  EXPECT_TRUE(Near(Lens(again), lens));
  EXPECT_EQ(Node(again)->GetPlacement().lastHandle, 2);
  const BaseContainer* saved = Bc(again)->GetContainerInstance(PROJ_SAVED_POSITIONS);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(Near(saved->GetVector(SAVED_LENS_PIN), anchor));
}

TEST_F(HandlesTest, DragEndSettlesTheHotHandleAndSavesThePositions) {
  struct Row {
    const char* what;
    Int32 pin;      // handle teleported to first (-1 none)
    Int32 handle;   // then
    Int32 settled;  // after message 32
  };
  const Row rows[] = {{"width with a pin", 2, 3, 2}, {"width", -1, 3, 0}, {"banking", 2, 5, 0},
                      {"gauge", -1, 7, 0},           {"rig", -1, 6, 6},   {"target", -1, 2, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    BaseObject* op = Shown();
    if (r.pin >= 0) Node(op)->TeleportToHandle(op, r.pin);
    Node(op)->TeleportToHandle(op, r.handle);
    Bc(op)->RemoveData(PROJ_SAVED_POSITIONS);
    op->Message(MSG_PROJECTOR_HANDLE_DRAG_END);
    EXPECT_EQ(Node(op)->GetPlacement().lastHandle, r.settled);
    const BaseContainer* saved = Bc(op)->GetContainerInstance(PROJ_SAVED_POSITIONS);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->GetInt32(SAVED_LAST_HANDLE), r.settled);
    EXPECT_FALSE(Node(op)->Handles().CtrlDuplicateArmed());
    op->Remove();
    BaseObject::Free(op);
  }
}

TEST_F(HandlesTest, TileDragClampsTheShiftIntoTheReach) {
  // The default custom travel reaches a quarter image width to either side.
  struct Row {
    double dx, dy;
    double x, y;
  };
  const Row rows[] = {{10, -10, 0.1, 0.1}, {200, 0, 0.25, 0}, {-200, 0, -0.25, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dx);
    BaseObject* op = Shown();
    // No overlay to hover over: the scale of the last one drawn stays.
    Bc(op)->SetBool(PROJ_IMAGE_CIRCLE, false);
    Node(op)->Overlay().SetScale(100);
    Node(op)->TeleportToHandle(op, 4);
    EXPECT_EQ(Node(op)->GetPlacement().lastHandle, 4);
    HandleInfo info;
    PointerAt(300, 200);
    Node(op)->SetHandle(op, 4, Vector(), info);
    PointerAt(300 + r.dx, 200 + r.dy);
    Node(op)->SetHandle(op, 4, Vector(), info);
    EXPECT_NEAR(Bc(op)->GetFloat(PROJ_SHIFT_X), r.x, 1e-4);
    EXPECT_NEAR(Bc(op)->GetFloat(PROJ_SHIFT_Y), r.y, 1e-4);
    op->Message(MSG_PROJECTOR_HANDLE_DRAG_END);
    op->Remove();
    BaseObject::Free(op);
  }
}

TEST_F(HandlesTest, FreeingTheTargetKeepsTheBeamWhereItPointed) {
  BaseObject* op = Shown();
  PlaceAimPoint(op, Vector(300, 100, 600));
  op->SetDirty(DIRTYFLAGS::DATA);
  Evaluate();
  ProjectorAimAtTarget(op);  // the lens is pinned while the origin stands on the target
  Evaluate();
  const Vector lens = Lens(op);
  const Matrix beam = BeamAxes(op);
  ASSERT_TRUE(Near((-beam.v3).GetNormalized(), (Vector(300, 100, 600) - lens).GetNormalized(), 1e-9));
  Bc(op)->SetBool(PROJ_FREE_TARGET, true);
  Node(op)->HandleFreeTargetToggle(op, true);
  EXPECT_FALSE(Node(op)->GetPlacement().lensPinValid);
  EXPECT_TRUE(Near(op->GetMg().off, lens));
  EXPECT_EQ(Node(op)->GetPlacement().lastHandle, 0);
  op->SetDirty(DIRTYFLAGS::DATA);
  Evaluate();
  const Matrix after = BeamAxes(op);
  EXPECT_TRUE(Near(Lens(op), lens));
  EXPECT_TRUE(Near(after.v1.GetNormalized(), beam.v1.GetNormalized(), 1e-9));
  EXPECT_TRUE(Near(after.v2.GetNormalized(), beam.v2.GetNormalized(), 1e-9));
  EXPECT_TRUE(Near(after.v3.GetNormalized(), beam.v3.GetNormalized(), 1e-9));
}

TEST_F(HandlesTest, TypedDistanceWithAPinnedLensFirstBringsTheOriginBack) {
  BaseObject* op = Shown();
  ProjectorAimAtTarget(op);
  ASSERT_TRUE(Node(op)->GetPlacement().lensPinValid);
  CalcBlockData block;
  block.throwDistance = 450;
  ASSERT_TRUE(Node(op)->ApplyCalcBlockInput(Bc(op), block, op));
  EXPECT_FALSE(Node(op)->GetPlacement().lensPinValid);
  EXPECT_TRUE(Near(op->GetMg().off, Vector(0, 0, 150)));
  EXPECT_TRUE(Near(Lens(op), Vector(0, 0, 150)));
  EXPECT_TRUE(Near(Node(op)->GetPlacement().aimPoint, Vector(0, 0, 600)));
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_MEASURED_DISTANCE), 450, 1e-9);
}

TEST_F(HandlesTest, ServicesArmTheHandlesOfProjectorsOnly) {
  BaseObject* op = Shown();
  Bc(op)->SetFloat(PROJ_SHIFT_X, 0.1);
  Bc(op)->SetFloat(PROJ_SHIFT_Y, -0.05);
  ProjectorArmMatrixHandleHighlight(op);
  EXPECT_TRUE(Node(op)->Overlay().LensShiftHighlight());
  EXPECT_EQ(Node(op)->Handles().ArmedShift(), std::make_pair(0.1, -0.05));
  ProjectorArmRigHandle(op);
  EXPECT_FALSE(Node(op)->Overlay().LensShiftHighlight());
  EXPECT_EQ(Node(op)->GetPlacement().lastHandle, 6);
  EXPECT_TRUE(Near(op->GetMg().off, Vector(0, 0, 300)));
  ProjectorAimAtTarget(op);
  EXPECT_EQ(Node(op)->GetPlacement().lastHandle, 2);
  EXPECT_TRUE(Near(op->GetMg().off, Vector(0, 0, 600)));
  EXPECT_TRUE(Near(Node(op)->GetPlacement().lensPin, Vector()));

  BaseObject* other = BaseObject::Alloc(Onull);
  doc->InsertObject(other, nullptr, nullptr);
  for (auto service : {ProjectorArmMatrixHandleHighlight, ProjectorAimAtTarget, ProjectorArmRigHandle}) {
    service(other);
    service(nullptr);
  }
  EXPECT_EQ(other->GetMg(), Matrix());
}

TEST_F(HandlesTest, PrepareMessageTakesTheWidthDragStartAndShift) {
  BaseObject* op = Shown();
  hosttest::LookAt(bd, Vector(0, 0, -800), Vector(0, 0, 600));
  ASSERT_TRUE(hosttest::DrawView(bd));
  // The width changed behind the handle's back; the message takes the new start.
  Node(op)->TeleportToHandle(op, 3);
  Bc(op)->SetFloat(PROJ_IMAGE_WIDTH, 400);
  Bc(op)->SetFloat(PROJ_THROW_RATIO, 1.5);
  PointerAt(100, 100, Int32(QUALIFIER::SHIFT));
  op->Message(MSG_PROJECTOR_HANDLE_PREPARE);
  HandleInfo info;
  Node(op)->SetHandle(op, 3, Vector(100, 0, 0), info);
  Node(op)->SetHandle(op, 3, Vector(101, 0, 0), info);
  // 1 pixel of 400 cm is 1 cm; with Shift in steps of 0.1 cm. The distance 600 stays.
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_IMAGE_WIDTH), 401, 1e-9);
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_THROW_RATIO), 600 / 401.0, 1e-9);
}

TEST_F(HandlesTest, AWidthDragThatChangesTheLensComputesWithTheNewLens) {
  // 3 m at a throw of 4.5 m on the centred lens; narrowing the picture to 1.5 m needs a
  // throw ratio of 3, which only the lens off centre reaches.
  if (!GetWorldPluginData(ID_PROJECTOR_PREFS)) SetWorldPluginData(ID_PROJECTOR_PREFS, BaseContainer(), false);
  GetWorldPluginData(ID_PROJECTOR_PREFS)->SetFloat(1170, 1.0);  // the lenses' light loss counts
  BaseObject* op = Database(cat.offsetZooms, cat.lens["OZ12"]);
  BaseContainer* bc = Bc(op);
  bc->SetFloat(PROJ_IMAGE_WIDTH, 300);
  bc->SetFloat(PROJ_REMEMBERED_WIDTH, 300);
  bc->SetFloat(PROJ_THROW_RATIO, 1.5);
  bc->SetInt32(PROJ_DRIVING_INPUT, 1);
  Evaluate();
  ASSERT_NEAR(bc->GetFloat(PROJ_IMAGE_WIDTH), 300, 1e-9);
  ASSERT_EQ(bc->GetFloat(PROJ_DB_OFFSET_X), 0.0);
  Node(op)->TeleportToHandle(op, 3);
  PointerAt(400, 300);
  op->Message(MSG_PROJECTOR_HANDLE_PREPARE);
  HandleInfo info;
  Node(op)->SetHandle(op, 3, Vector(400, 0, 0), info);
  Node(op)->SetHandle(op, 3, Vector(200, 0, 0), info);  // 200 pixels of 300 cm: 150 cm narrower
  EXPECT_EQ(bc->GetInt32(PROJ_LENS_ID), cat.lens["OZ25"]);
  EXPECT_NEAR(bc->GetFloat(PROJ_IMAGE_WIDTH), 150, 1e-9);
  EXPECT_NEAR(bc->GetFloat(PROJ_THROW_RATIO), 3.0, 1e-9);
  // The recompute read the new lens: its centre offset and its light loss.
  EXPECT_NEAR(bc->GetFloat(PROJ_DB_OFFSET_X), 0.04, 1e-12);
  EXPECT_NEAR(bc->GetFloat(PROJ_DB_OFFSET_Y), -0.03, 1e-12);
  const double lux = 6000 * 0.75 / (0.5625 * 1.5 * 1.5);
  const auto* block = static_cast<const CalcBlockData*>(bc->GetCustomDataType(PROJ_CALC_BLOCK, ID_CALC_BLOCK_DATA));
  ASSERT_TRUE(block);
  EXPECT_NEAR(block->sceneIlluminance, lux, 1e-6);
}

TEST_F(HandlesTest, LensShiftTileIsTheShiftedImageOfTheOverlayAndItsDragClamps) {
  BaseObject* op = Shown();
  ASSERT_TRUE(hosttest::DrawView(bd));
  // Hover along one row of pixels: the tile is one image width of the overlay wide.
  auto tileRun = [&](Int32 y, Int32& first, Int32& last) {
    first = last = -1;
    for (Int32 x = 0; x < 640; ++x)
      if (Node(op)->DetectHandle(op, bd, x, y, QUALIFIER::NONE) == 4) {
        if (first < 0) first = x;
        last = x;
      }
    return first >= 0;
  };
  Int32 row = -1, first = -1, last = -1;
  for (Int32 y = 0; y < 360 && row < 0; y += 2)
    if (tileRun(y, first, last)) row = y;
  ASSERT_GE(row, 0);
  // The default custom reach fits the tile: 76 pixels per image width, bounds included.
  EXPECT_EQ(Node(op)->Overlay().Scale(), 76);
  EXPECT_EQ(last - first, 76);
  // Without the overlay there is no tile.
  Bc(op)->SetBool(PROJ_IMAGE_CIRCLE, false);
  EXPECT_NE(Node(op)->DetectHandle(op, bd, (first + last) / 2, row + 2, QUALIFIER::NONE), 4);
  Bc(op)->SetBool(PROJ_IMAGE_CIRCLE, true);

  struct Step {
    double dx, dy;
    double x, y;
  };
  // Pixels over the scale move the shift; the reach stops it a quarter width out.
  const Step steps[] = {{10, -7, 10 / 76.0, 7 / 76.0}, {60, 0, 0.25, 0}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.dx);
    Bc(op)->SetFloat(PROJ_SHIFT_X, 0);
    Bc(op)->SetFloat(PROJ_SHIFT_Y, 0);
    op->SetDirty(DIRTYFLAGS::DATA);
    Evaluate();
    ASSERT_TRUE(hosttest::DrawView(bd));
    hosttest::PumpMainThread();
    const Int32 undoBefore = doc->GetUndoStepCount();
    Drag(Vector((first + last) / 2, row + 2, 0), st.dx, st.dy, 5);
    EXPECT_NEAR(Bc(op)->GetFloat(PROJ_SHIFT_X), st.x, 1e-4);
    EXPECT_NEAR(Bc(op)->GetFloat(PROJ_SHIFT_Y), st.y, 1e-4);
    EXPECT_EQ(doc->GetUndoStepCount(), undoBefore + 1);
    ASSERT_TRUE(doc->DoUndo());
    EXPECT_EQ(Bc(op)->GetFloat(PROJ_SHIFT_X), 0);
  }
  // Escape before the release leaves the shift as it was.
  Drag(Vector((first + last) / 2, row + 2, 0), 10, 0, 4, 0, true);
  EXPECT_EQ(Bc(op)->GetFloat(PROJ_SHIFT_X), 0);
}

TEST_F(HandlesTest, ABankingDragFromAnyStoredBankingEndsWithinAHalfTurn) {
  BaseObject* op = Shown();
  struct Row {
    const char* what;
    double stored;
    double dx;  // pixels: 75 of them are a quarter turn
  };
  const Row rows[] = {
      {"huge", 1e17, 75},          {"huge and negative", -1e17, 75}, {"the largest", 1.7e308, -75},
      {"seven half turns", 7 * kPi, 0}, {"within", 0.5, 75},         {"past a half turn", 3.0, 75},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Bc(op)->SetFloat(PROJ_BANKING, r.stored);
    Node(op)->TeleportToHandle(op, 5);
    op->Message(MSG_PROJECTOR_HANDLE_PREPARE);
    HandleInfo info;
    PointerAt(200, 100);
    Node(op)->SetHandle(op, 5, Vector(), info);
    PointerAt(200 + r.dx, 100);
    Node(op)->SetHandle(op, 5, Vector(), info);
    const double angle = Bc(op)->GetFloat(PROJ_BANKING);
    EXPECT_NEAR(angle, WrapAngleToHalfTurn(WrapAngleToHalfTurn(r.stored) + r.dx * kPi / 300), 1e-9);
    EXPECT_GE(angle, -kPi);
    EXPECT_LE(angle, kPi);
  }
}

TEST_F(HandlesTest, TheOverlaysIconRowTakesInputOnlyWhileItIsDrawn) {
  BaseObject* op = Shown();
  ASSERT_TRUE(Bc(op)->GetBool(PROJ_OVERLAY_DECORATION));
  const Vector eye(600, 350, -400), at(0, 0, 300);
  hosttest::LookAt(bd, eye, at);
  ASSERT_TRUE(hosttest::DrawView(bd));
  const IcScreenTransform t = Node(op)->ComputeIcScreenTransform(op, bd);
  ASSERT_TRUE(t.valid);
  const IcDecoLayout d = ProjectorGenerator::ComputeIcDecoLayout(t.centreX, t.centreY, t.meanRadius, true);
  const Int32 y = Int32(std::lround(d.iconRowY));
  auto iconX = [&](Int32 k) { return Int32(std::lround(d.firstIconX + k * (d.iconGap + d.iconSize))); };
  // Drawn: each icon stands for its handle.
  for (Int32 k = 0; k < 5; ++k) EXPECT_EQ(Node(op)->DetectHandle(op, bd, iconX(k), y, QUALIFIER::NONE), kIcBarHandles[k]);

  struct Row {
    const char* what;
    Int32 off;  // the switch turned off, or 0 for another view
  };
  const Row rows[] = {{"overlay off", PROJ_IMAGE_CIRCLE}, {"decoration off", PROJ_OVERLAY_DECORATION},
                      {"a view the overlay is not drawn in", 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    BaseDraw* view = bd;
    if (r.off) {
      Bc(op)->SetBool(r.off, false);
    } else {
      view = hosttest::AddView(doc.get());
      hosttest::SetViewSize(view, 640, 360);
      hosttest::LookAt(view, eye, at);
      ASSERT_TRUE(Node(op)->ComputeIcScreenTransform(op, view).valid);
    }
    ASSERT_TRUE(hosttest::DrawView(view));
    std::vector<hosttest::DisplayItem> drawnRow;
    for (const hosttest::DisplayItem& it : hosttest::DisplayItemsOf(view, op))
      if (it.pass == DRAWPASS::HANDLES && it.kind == hosttest::DisplayItem::TEXTURE && it.screenSpace &&
          std::abs((it.screen[0].y + it.screen[2].y) / 2 - d.iconRowY) < 1e-6)
        drawnRow.push_back(it);
    EXPECT_TRUE(drawnRow.empty());
    const Vector origin = op->GetMg().off;
    const UInt32 dirty = op->GetDirty(DIRTYFLAGS::DATA);
    for (Int32 k = 0; k < 5; ++k) {
      EXPECT_EQ(Node(op)->DetectHandle(op, view, iconX(k), y, QUALIFIER::NONE), -1) << k;
      EXPECT_EQ(Node(op)->DetectHandle(op, view, iconX(k), y, QUALIFIER::MOUSEHIT), -1) << k;
    }
    // A click in the empty corner armed nothing and moved nothing.
    EXPECT_FALSE(Node(op)->GetPlacement().lensPinValid);
    EXPECT_TRUE(Near(op->GetMg().off, origin));
    EXPECT_EQ(op->GetDirty(DIRTYFLAGS::DATA), dirty);
    Bc(op)->SetBool(PROJ_IMAGE_CIRCLE, true);
    Bc(op)->SetBool(PROJ_OVERLAY_DECORATION, true);
  }
}

TEST_F(HandlesTest, TargetAndWidthAreDetectedWithTheirIconsHidden) {
  BaseObject* op = Shown();
  Bc(op)->SetBool(PROJ_SHOW_HANDLE_ICONS, false);
  hosttest::LookAt(bd, Vector(900, 500, 300), Vector(0, 0, 300));
  ASSERT_TRUE(hosttest::DrawView(bd));
  for (Int32 h : {2, 3}) {
    SCOPED_TRACE(h);
    const Vector p = OnScreen(op, h);
    EXPECT_EQ(Node(op)->DetectHandle(op, bd, Int32(std::lround(p.x)), Int32(std::lround(p.y)), QUALIFIER::NONE), h);
  }
  // Hovering arms nothing.
  EXPECT_FALSE(Node(op)->GetPlacement().lensPinValid);
  EXPECT_TRUE(Near(op->GetMg().off, Vector()));
}

TEST_F(HandlesTest, FirstEvaluationRestoresThePositionsSavedInTheContainer) {
  // A projector that comes with its saved positions only (no node data of its own): the
  // lens stood at (50, 0, 0) aiming at (50, 0, 800) while the origin stood on the target.
  BaseObject* op = Custom();
  Bc(op)->SetInt32(PROJ_SOURCE_MODE, 1);
  BaseContainer saved;
  saved.SetVector(SAVED_OBJECT_POSITION, Vector(50, 0, 0));
  saved.SetVector(SAVED_AIM_POINT, Vector(50, 0, 800));
  saved.SetInt32(SAVED_LAST_HANDLE, 2);
  saved.SetVector(SAVED_LENS_PIN, Vector(50, 0, 0));
  Bc(op)->SetContainer(PROJ_SAVED_POSITIONS, saved);
  Evaluate();
  EXPECT_TRUE(Near(Node(op)->GetPlacement().aimPoint, Vector(50, 0, 800)));
  EXPECT_TRUE(Node(op)->GetPlacement().lensPinValid);
  EXPECT_TRUE(Near(Lens(op), Vector(50, 0, 0)));
  EXPECT_EQ(Node(op)->GetPlacement().lastHandle, 2);
  // The next click on the body lets the lens go without moving it.
  Node(op)->TeleportToHandle(op, 0);
  EXPECT_FALSE(Node(op)->GetPlacement().lensPinValid);
  EXPECT_TRUE(Near(Lens(op), Vector(50, 0, 0)));
  EXPECT_TRUE(Near(op->GetMg().off, Vector(50, 0, 0)));
}

// A catalogue projector with two zoom lenses shows the throw-ratio gauge while active.
class GaugeHandlesTest : public HandlesTest {
protected:
  BaseObject* Gauged() {
    BaseObject* op = Database(cat.twoZooms, cat.lens["Z12"]);
    BaseContainer* bc = Bc(op);
    bc->SetFloat(PROJ_IMAGE_WIDTH, 300);
    bc->SetFloat(PROJ_REMEMBERED_WIDTH, 300);
    bc->SetFloat(PROJ_THROW_RATIO, 1.5);
    bc->SetInt32(PROJ_DRIVING_INPUT, 1);  // the width drives: the distance 450 stays
    bc->SetBool(PROJ_SHOW_THROW_RANGE, true);
    doc->SetActiveObject(op);
    Evaluate();
    hosttest::LookAt(bd, Vector(600, 350, -400), Vector(0, 0, 300));
    EXPECT_TRUE(hosttest::DrawView(bd));
    EXPECT_TRUE(Node(op)->Gauge().Layout().valid);
    hosttest::PumpMainThread();
    return op;
  }
  static const TrGaugeSlot* SlotOf(const TrGaugeLayout& g, Int32 lens) {
    for (const TrGaugeSlot& s : g.slots)
      if (s.lensId == lens) return &s;
    return nullptr;
  }
};

TEST_F(GaugeHandlesTest, DraggingAlongTheScaleSetsTheThrowRatioAtTheDistance) {
  BaseObject* op = Gauged();
  const TrGaugeLayout g = Node(op)->Gauge().Layout();
  ASSERT_FALSE(g.horizontal);
  const TrGaugeSlot* bar = SlotOf(g, cat.lens["Z12"]);
  ASSERT_TRUE(bar);
  const Vector press(std::round((bar->x0 + bar->x1) / 2), std::round(g.markerPos), 0);
  const Int32 undoBefore = doc->GetUndoStepCount();
  Drag(press, 0, -20, 4);
  // Up the vertical scale is a longer throw; the scale stayed where the press found it.
  const double tr = Bc(op)->GetFloat(PROJ_THROW_RATIO);
  EXPECT_NEAR(tr, g.TrForMain(press.y - 20 + (g.markerPos - press.y)), 1e-9);
  EXPECT_GT(tr, 1.5);
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_IMAGE_WIDTH) * tr, 450, 1e-6);
  EXPECT_EQ(Bc(op)->GetInt32(PROJ_LENS_ID), cat.lens["Z12"]);
  EXPECT_EQ(doc->GetUndoStepCount(), undoBefore + 1);
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_THROW_RATIO), 1.5, 1e-12);

  // Escape takes the drag back.
  ASSERT_TRUE(hosttest::DrawView(bd));
  hosttest::PumpMainThread();
  Drag(press, 0, -20, 4, 0, true);
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_THROW_RATIO), 1.5, 1e-12);
  EXPECT_FALSE(Node(op)->Gauge().Drag().active);
}

TEST_F(GaugeHandlesTest, AClickOnAnotherLensBarChoosesItAtItsRepresentativeRatio) {
  BaseObject* op = Gauged();
  const TrGaugeLayout g = Node(op)->Gauge().Layout();
  const TrGaugeSlot* bar = SlotOf(g, cat.lens["Z25"]);
  ASSERT_TRUE(bar);
  Drag(Vector(std::round((bar->x0 + bar->x1) / 2), std::round((bar->y0 + bar->y1) / 2), 0), 0, 0, 1);
  const double rep = RepresentativeThrowRatio(2.5, 4.0);
  EXPECT_EQ(Bc(op)->GetInt32(PROJ_LENS_ID), cat.lens["Z25"]);
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_THROW_RATIO), rep, 1e-9);
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_IMAGE_WIDTH), 450 / rep, 1e-6);
  // The current lens's bar while its range holds the ratio changes nothing.
  ASSERT_TRUE(hosttest::DrawView(bd));
  hosttest::PumpMainThread();
  const TrGaugeSlot* own = SlotOf(Node(op)->Gauge().Layout(), cat.lens["Z25"]);
  ASSERT_TRUE(own);
  Drag(Vector(std::round((own->x0 + own->x1) / 2), std::round(own->y1 - 1), 0), 0, 0, 1);
  EXPECT_NEAR(Bc(op)->GetFloat(PROJ_THROW_RATIO), rep, 1e-9);
}

TEST_F(GaugeHandlesTest, AGaugeWhoseRatioIsHeldStillPicksLensesAndKeepsTheClick) {
  BaseObject* op = Gauged();
  // The pixel size drives: the throw ratio cannot be dragged.
  Bc(op)->SetInt32(PROJ_DRIVING_INPUT, 3);
  ASSERT_TRUE(hosttest::DrawView(bd));
  hosttest::PumpMainThread();
  const TrGaugeLayout g = Node(op)->Gauge().Layout();
  ASSERT_TRUE(g.valid);
  ASSERT_FALSE(g.editable);
  const TrGaugeSlot* bar = SlotOf(g, cat.lens["Z25"]);
  ASSERT_TRUE(bar);
  const Vector press(std::round((bar->x0 + bar->x1) / 2), std::round((bar->y0 + bar->y1) / 2), 0);
  EXPECT_EQ(Node(op)->DetectHandle(op, bd, Int32(press.x), Int32(press.y), QUALIFIER::NONE), 7);
  const Vector origin = op->GetMg().off;
  Drag(press, 0, 0, 1);
  EXPECT_EQ(Bc(op)->GetInt32(PROJ_LENS_ID), cat.lens["Z25"]);
  // Dragging along the scale, from beside the bars, changes no ratio nor moves the projector.
  ASSERT_TRUE(hosttest::DrawView(bd));
  hosttest::PumpMainThread();
  const double tr = Bc(op)->GetFloat(PROJ_THROW_RATIO);
  const TrGaugeLayout after = Node(op)->Gauge().Layout();
  Drag(Vector(std::round(after.boxX0 + 3), std::round(after.markerPos), 0), 0, -20, 4);
  EXPECT_EQ(Bc(op)->GetFloat(PROJ_THROW_RATIO), tr);
  EXPECT_TRUE(Near(op->GetMg().off, origin));
}

TEST_F(GaugeHandlesTest, CtrlDragsMoveTheGaugeOrResizeItFromItsGrip) {
  BaseObject* op = Gauged();
  const TrGaugeLayout g = Node(op)->Gauge().Layout();
  const double length = ProjectorTrGaugeLengthPref(), thickness = ProjectorTrGaugeThicknessPref();
  // Resize from the grip: along the vertical scale by frame heights, across by rows.
  Drag(Vector(std::round((g.gripX0 + g.gripX1) / 2), std::round((g.gripY0 + g.gripY1) / 2), 0), 4, -36, 4,
       Int32(QUALIFIER::CTRL));
  EXPECT_NEAR(ProjectorTrGaugeLengthPref(), std::max(length - 36 / 360.0, 0.1), 1e-9);
  EXPECT_NEAR(ProjectorTrGaugeThicknessPref(), std::min(thickness + 4 / 2.0, 24.0), 1e-9);

  // Move from inside the box: its top left follows the pointer, as fractions of the frame.
  ASSERT_TRUE(hosttest::DrawView(bd));
  hosttest::PumpMainThread();
  const TrGaugeLayout h = Node(op)->Gauge().Layout();
  Drag(Vector(std::round(h.boxX0 + 3), std::round(h.boxY0 + 3), 0), -30, 20, 3, Int32(QUALIFIER::CTRL));
  double px = -1, py = -1;
  ASSERT_TRUE(ProjectorTrGaugePosPref(px, py));
  EXPECT_NEAR(px, (h.boxX0 - 30) / 640.0, 1e-9);
  EXPECT_NEAR(py, (h.boxY0 + 20) / 360.0, 1e-9);
  EXPECT_FALSE(Node(op)->Gauge().Drag().preferencesChanged);  // saved when the drag ended
  EXPECT_EQ(Node(op)->GetPlacement().lastHandle, 0);
}

TEST_F(HandlesTest, TheViewLooksTheSameBeforeAndAfterTheTargetTeleport) {
  BaseObject* op = Shown();
  Bc(op)->SetBool(PROJ_SHOW_IMAGE_PLANE, true);
  op->SetDirty(DIRTYFLAGS::DATA);
  Evaluate();
  hosttest::LookAt(bd, Vector(-500, 300, -450), Vector(0, 0, 300));
  ASSERT_TRUE(hosttest::DrawView(bd));
  std::filesystem::create_directories(BW_TEST_OUTPUT_DIR);
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/";
  ASSERT_TRUE(hosttest::SaveViewPng(bd, dir + "handles_teleport_before.png"));
  // Chosen pixels: the body's centre, the lens, a corner of the picture and empty space.
  const Vector picks[] = {bd->WS(Body(op).off), bd->WS(Lens(op)), bd->WS(Vector(150, 84.375, 600)), Vector(5, 5, 1)};
  std::vector<hosttest::Pixel> before;
  for (const Vector& p : picks) before.push_back(hosttest::ViewPixel(bd, Int32(p.x), Int32(p.y)));
  EXPECT_NE(before[0].r, hosttest::ViewPixel(bd, 5, 5).r);  // the body is drawn there

  ProjectorAimAtTarget(op);
  ASSERT_TRUE(hosttest::DrawView(bd));
  ASSERT_TRUE(hosttest::SaveViewPng(bd, dir + "handles_teleport_after.png"));
  for (size_t k = 0; k < before.size(); ++k) {
    SCOPED_TRACE(k);
    const hosttest::Pixel now = hosttest::ViewPixel(bd, Int32(picks[k].x), Int32(picks[k].y));
    EXPECT_EQ(now.r, before[k].r);
    EXPECT_EQ(now.g, before[k].g);
    EXPECT_EQ(now.b, before[k].b);
  }
}

TEST_F(HandlesTest, LookingThroughTheProjectorItsIconsStandForTargetAndWidth) {
  BaseObject* op = Shown();
  BaseObject* camera = FindProjectorCameraInCache(op->GetCache());
  ASSERT_TRUE(camera);
  bd->SetSceneCamera(camera);
  ASSERT_TRUE(hosttest::DrawView(bd));
  struct Row {
    Int32 x, y;
    Int32 handle;
  };
  // The target's icon at the picture's centre (14 pixels each way), the width's 110 above
  // it (22 each way).
  const Row rows[] = {{320, 180, 2}, {334, 194, 2}, {320, 70, 3}, {342, 48, 3}, {320, 47, -1}, {343, 70, -1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << " " << r.y);
    EXPECT_EQ(Node(op)->DetectHandle(op, bd, r.x, r.y, QUALIFIER::NONE), r.handle);
  }
  bd->SetSceneCamera(nullptr);
}

} // namespace
