// The handles' geometry and hit tests from values alone: a pose, settings and optics, an
// overlay's screen mapping. No projector node takes part.
#include "ground/host_ptr.h"
#include "viewport/projector_handles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace cinema;
using H = ProjectorHandle;

// The comparison is strict and absolute, and a NaN in either vector fails it, since a NaN length
// is never below the tolerance.
bool Near(const Vector& a, const Vector& b, double tolerance = 1e-9) { return (a - b).GetLength() < tolerance; }

// The beam along the object's +Z, as a fresh node holds it.
ProjectorPose PlainPose() {
  ProjectorPose pose;
  // The frame looks down its own -Z, so v3 is (0, 0, -1) for a beam along +Z. v1 is turned as
  // well, which keeps v1 x v2 = v3.
  pose.beamFrame = Matrix(Vector(), Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, -1));
  return pose;
}

class HandleGeometryTest : public ::testing::Test {
protected:
  void SetUp() override {
    object.reset(BaseObject::Alloc(Onull));
    ASSERT_TRUE(object);
    // Standing off the world's origin makes a mix-up of world and object space show: the world
    // point (100, 0, 600) must come out as (0, 0, 600).
    object->SetRelPos(Vector(100, 0, 0));
    // These give a picture 200 wide and 200 * 0.5 = 100 high, at a distance of 200 * 2 = 400.
    optics.imageWidth = 200;
    optics.throwRatio = 2;  // a throw of 400 cm
    optics.aspect = 0.5;
  }
  // Reads the fixture's settings and optics at the time of the call, so a test may change them
  // between two calls.
  HandleInfo Info(H h, const ProjectorPose& pose) const {
    HandleInfo info;
    ProjectorHandleInfo(object.get(), HandleId(h), pose, settings, optics, info);
    return info;
  }

  HostPtr<BaseObject> object;
  // GoogleTest builds a new fixture for each test, so switches changed in one test don't reach the
  // next.
  ProjectorSettings settings;
  OpticsResult optics;
};

TEST_F(HandleGeometryTest, HandlesStandWhereThePoseAndOpticsPutThem) {
  const ProjectorPose plain = PlainPose();
  // Aim point and lens pin are world positions, while the pivot offset is in object space. The
  // tile is expected at minus that offset, but the body stays on the pinned lens.
  ProjectorPose aimed = plain;
  aimed.aimPoint = Vector(100, 0, 600);
  aimed.aimValid = true;
  aimed.lensPin = Vector(100, 0, 0);
  aimed.lensPinValid = true;
  aimed.pivotOffset = Vector(0, 0, 600);

  struct Row {
    const char* what;
    const ProjectorPose* pose;
    H handle;
    HANDLECONSTRAINTTYPE type;
    Vector position;  // object space; unchecked for INVALID
  };
  const Row rows[] = {
      {"body at the origin", &plain, H::Body, HANDLECONSTRAINTTYPE::FREE, Vector()},
      {"body centre never offered", &plain, H::BodyCentre, HANDLECONSTRAINTTYPE::INVALID, Vector()},
      {"target a throw ahead", &plain, H::AimPoint, HANDLECONSTRAINTTYPE::FREE, Vector(0, 0, 400)},
      {"banking knob on top of the ring", &plain, H::Banking, HANDLECONSTRAINTTYPE::RADIAL, Vector(0, 25, 400)},
      {"no rig without a target", &plain, H::Rig, HANDLECONSTRAINTTYPE::INVALID, Vector()},
      {"body on the pinned lens", &aimed, H::Body, HANDLECONSTRAINTTYPE::FREE, Vector()},
      {"target on the aim point", &aimed, H::AimPoint, HANDLECONSTRAINTTYPE::FREE, Vector(0, 0, 600)},
      {"rig half way to the aim", &aimed, H::Rig, HANDLECONSTRAINTTYPE::FREE, Vector(0, 0, 300)},
      {"tile at the pivot", &aimed, H::ShiftTile, HANDLECONSTRAINTTYPE::FREE, Vector(0, 0, -600)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const HandleInfo info = Info(r.handle, *r.pose);
    EXPECT_EQ(info.type, r.type);
    if (r.type != HANDLECONSTRAINTTYPE::INVALID) {
      EXPECT_TRUE(Near(info.position, r.position));
    }
  }
  // The ring is centred on the target, and the knob sits one radius above it: 100 / 4 = 25.
  const HandleInfo knob = Info(H::Banking, plain);
  EXPECT_TRUE(Near(knob.center, Vector(0, 0, 400)));
  EXPECT_NEAR(knob.radius, 25, 1e-9);  // a quarter of the picture's smaller side
}

TEST_F(HandleGeometryTest, AFreedTargetOrAHiddenRingOffersNeitherRigNorBanking) {
  ProjectorPose pose = PlainPose();
  pose.aimPoint = Vector(100, 0, 600);
  pose.aimValid = true;
  Vector middle, lens;
  // With no pin set, the lens is the object's origin, and the middle lies halfway from (100, 0, 0)
  // to (100, 0, 600).
  ASSERT_TRUE(RigAxisWorld(object.get(), pose, false, middle, lens));
  EXPECT_TRUE(Near(lens, Vector(100, 0, 0)));
  EXPECT_TRUE(Near(middle, Vector(100, 0, 300)));
  // The same valid aim is refused once the free-target argument is true.
  EXPECT_FALSE(RigAxisWorld(object.get(), pose, true, middle, lens));

  settings.freeTarget = true;
  EXPECT_EQ(Info(H::Rig, pose).type, HANDLECONSTRAINTTYPE::INVALID);
  EXPECT_EQ(Info(H::Banking, pose).type, HANDLECONSTRAINTTYPE::INVALID);
  // Switched back first, so that the hidden ring alone accounts for the missing banking handle;
  // the rig must still be offered.
  settings.freeTarget = false;
  settings.showBankingRing = false;
  EXPECT_EQ(Info(H::Banking, pose).type, HANDLECONSTRAINTTYPE::INVALID);
  EXPECT_EQ(Info(H::Rig, pose).type, HANDLECONSTRAINTTYPE::FREE);
}

TEST(HandleHitTest, TheShiftTileIsTheShiftedPictureInWholePixels) {
  IcScreenTransform t;
  t.scale = 100;
  t.originX = 300;
  t.originY = 200;
  t.valid = true;
  struct Row {
    double aspect, shiftX, shiftY, x, y;
    bool hit;
  };
  // The tile is scale wide and scale * aspect high, with its edges included. A shift of (0.5,
  // 0.25) moves the centre to (300 + 50, 200 - 25) = (350, 175), so the tile spans x 300 to 400
  // and y 150 to 200. Both shifts count in picture widths, and a positive vertical one goes up the
  // screen.
  const Row rows[] = {
      {0.5, 0, 0, 300, 200, true},     {0.5, 0, 0, 250, 175, true},  // a corner belongs to it
      {0.5, 0, 0, 249, 200, false},    {0.5, 0, 0, 300, 226, false},
      {0.5, 0.5, 0.25, 350, 175, true}, {0.5, 0.5, 0.25, 299, 175, false},
      {0.5, 0.5, 0.25, 350, 201, false}, {0.0, 0, 0, 300, 250, true},  // unknown aspect: square
      {0.0, 0, 0, 300, 251, false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(PointOnShiftTile(t, r.aspect, r.shiftX, r.shiftY, r.x, r.y), r.hit)
        << r.aspect << " " << r.shiftX << " " << r.shiftY << " at " << r.x << ", " << r.y;
}

TEST(HandleHitTest, TheIconRowAnswersTheHandleOfTheIconUnderThePointer) {
  IcDecoLayout row;
  row.iconSize = 20;
  row.iconGap = 4;
  row.firstIconX = 100;
  row.iconRowY = 50;
  struct Row {
    double x, y;
    Int32 handle;
  };
  // Icon centres lie 20 + 4 = 24 apart, at 100, 124, 148, 172 and 196, and each icon reaches 10 to
  // either side. So y = 40 still hits on the edge, x = 112 is 12 from both neighbours, and 220
  // would be a sixth icon.
  const Row rows[] = {
      {100, 50, kIcBarHandles[0]}, {148, 58, kIcBarHandles[2]}, {196, 40, kIcBarHandles[4]},
      {112, 50, -1},  // the gap between two icons
      {100, 61, -1},  {220, 50, -1},  // below the row, past its end
  };
  for (const Row& r : rows) EXPECT_EQ(IcIconRowHandleAt(row, r.x, r.y), r.handle) << r.x << ", " << r.y;
}

} // namespace
