// Heading, pitch and bank in the host's left-handed, y-up frame: the sense of each angle,
// the order they apply in, round trips, and objects turned by angles or by parameters.
#include <cinema/cinema.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace cinema;

constexpr double kPi = 3.14159265358979323846;

void ExpectNear(const Vector& a, const Vector& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Rotation, EachAngleTurnsTheAxesTheHostsWay) {
  struct Case {
    const char* what;
    Vector hpb;
    Vector x, y, z;  // the axes of the rotation
  };
  const double r = std::sqrt(0.5);
  const Case cases[] = {
      {"none", Vector(), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)},
      {"heading turns +z towards -x", Vector(kPi / 2, 0, 0), Vector(0, 0, 1), Vector(0, 1, 0), Vector(-1, 0, 0)},
      {"pitch turns +z towards +y", Vector(0, kPi / 2, 0), Vector(1, 0, 0), Vector(0, 0, -1), Vector(0, 1, 0)},
      {"a pitch of -pi/2 looks down", Vector(0, -kPi / 2, 0), Vector(1, 0, 0), Vector(0, 0, 1), Vector(0, -1, 0)},
      {"bank turns +x towards -y", Vector(0, 0, kPi / 2), Vector(0, -1, 0), Vector(1, 0, 0), Vector(0, 0, 1)},
      // Bank first, then pitch, then heading: the pitched axis is then turned about y.
      {"pitch then heading", Vector(kPi / 2, kPi / 4, 0), Vector(0, 0, 1), Vector(r, r, 0), Vector(-r, r, 0)},
      // A half turn in pitch flips y and z, so the bank that tilted x up ends tilting it down.
      {"pitch of pi with a bank", Vector(0, kPi, -kPi / 2), Vector(0, -1, 0), Vector(-1, 0, 0), Vector(0, 0, -1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Matrix m = HPBToMatrix(c.hpb);
    ExpectNear(m.off, Vector());
    ExpectNear(m.v1, c.x);
    ExpectNear(m.v2, c.y);
    ExpectNear(m.v3, c.z);
  }
}

TEST(Rotation, AnglesAndMatricesRoundTrip) {
  std::mt19937_64 rng(20261212);
  std::uniform_real_distribution<double> turn(-kPi + 1e-6, kPi), tilt(-kPi / 2 + 1e-6, kPi / 2 - 1e-6);
  for (int i = 0; i < 2000; ++i) {
    const Vector hpb(turn(rng), tilt(rng), turn(rng));
    const Matrix m = HPBToMatrix(hpb);
    EXPECT_NEAR(m.GetDeterminant(), 1.0, 1e-12);
    ExpectNear(MatrixToHPB(m), hpb, 1e-9);
    // Scale on the axes does not change the angles.
    const Matrix scaled(Vector(5, 6, 7), m.v1 * 2.5, m.v2 * 0.1, m.v3 * 40);
    ExpectNear(MatrixToHPB(scaled), hpb, 1e-9);
    ExpectNear(MatrixToHPB(m.GetSqMat()), hpb, 1e-9);
  }
}

TEST(Rotation, StraightUpOrDownPutsTheWholeTurnIntoTheHeading) {
  for (double pitch : {kPi / 2, -kPi / 2}) {
    for (double heading : {-2.0, 0.0, 0.7, 3.0}) {
      for (double bank : {0.0, 0.4, -1.1}) {
        const Matrix m = HPBToMatrix(Vector(heading, pitch, bank));
        const Vector hpb = MatrixToHPB(m);
        EXPECT_EQ(hpb.z, 0.0);
        EXPECT_NEAR(hpb.y, pitch, 1e-12);
        const Matrix back = HPBToMatrix(hpb);
        ExpectNear(back.v1, m.v1, 1e-9);
        ExpectNear(back.v2, m.v2, 1e-9);
        ExpectNear(back.v3, m.v3, 1e-9);
      }
    }
  }
}

TEST(Rotation, RangesOfTheAnglesRead) {
  // A heading of 3/2 pi reads -pi/2; pi stays pi (the range is (-pi, pi]).
  ExpectNear(MatrixToHPB(HPBToMatrix(Vector(1.5 * kPi, 0, 0))), Vector(-kPi / 2, 0, 0), 1e-12);
  EXPECT_NEAR(MatrixToHPB(HPBToMatrix(Vector(kPi, 0, 0))).x, kPi, 1e-12);
  EXPECT_NEAR(MatrixToHPB(HPBToMatrix(Vector(0, 0, -kPi))).z, kPi, 1e-12);
  // Nearest equivalent angles to a previous rotation.
  ExpectNear(GetOptimalAngle(Vector(6.0, 0, -6.0), Vector(-0.2, 0.1, 0.2)), Vector(-0.2 + 2 * kPi, 0.1, 0.2 - 2 * kPi));
}

TEST(Rotation, ObjectsKeepTheirAnglesPositionAndScale) {
  BaseObject* parent = BaseObject::Alloc(Onull);
  BaseObject* op = BaseObject::Alloc(Onull);
  ASSERT_TRUE(parent && op);
  op->InsertUnder(parent);
  parent->SetRelRot(Vector(kPi / 2, 0, 0));
  parent->SetRelPos(Vector(100, 0, 0));

  op->SetRelPos(Vector(0, 0, 10));
  op->SetRelScale(Vector(2, 2, 2));
  const UInt32 before = op->GetDirty(DIRTYFLAGS::MATRIX);
  op->SetRelRot(Vector(1.5 * kPi, -kPi / 2, 0));
  EXPECT_NE(op->GetDirty(DIRTYFLAGS::MATRIX), before);
  // The angles read back as set, not normalised; position and scale stay.
  ExpectNear(op->GetRelRot(), Vector(1.5 * kPi, -kPi / 2, 0), 0);
  ExpectNear(op->GetRelPos(), Vector(0, 0, 10), 0);
  ExpectNear(op->GetRelScale(), Vector(2, 2, 2), 1e-12);
  // Looking down in the parent's frame, and down in the world too (the parent turns about y).
  ExpectNear(op->GetMl().v3.GetNormalized(), Vector(0, -1, 0));
  ExpectNear(op->GetMg().v3.GetNormalized(), Vector(0, -1, 0));
  // The parent's heading carries the child's position: +z turns to -x.
  ExpectNear(op->GetMg().off, Vector(90, 0, 0));

  // Moving keeps the angles; a new rotation through the matrix replaces them.
  Matrix ml = op->GetMl();
  ml.off = Vector(1, 2, 3);
  op->SetMl(ml);
  ExpectNear(op->GetRelRot(), Vector(1.5 * kPi, -kPi / 2, 0), 0);
  op->SetMl(HPBToMatrix(Vector(0.3, 0.2, 0.1)));
  ExpectNear(op->GetRelRot(), Vector(0.3, 0.2, 0.1), 1e-12);
  // Setting the global matrix turns the local one by the parent's inverse.
  op->SetMg(HPBToMatrix(Vector(kPi / 2 + 0.25, 0, 0)));
  ExpectNear(op->GetRelRot(), Vector(0.25, 0, 0), 1e-12);

  BaseObject* copy = static_cast<BaseObject*>(op->GetClone(COPYFLAGS::NONE));
  ASSERT_TRUE(copy);
  ExpectNear(copy->GetRelRot(), op->GetRelRot(), 0);
  BaseObject::Free(copy);
  BaseObject::Free(parent);
}

TEST(Rotation, PlacementIsReachedThroughTheParameterInterface) {
  BaseObject* op = BaseObject::Alloc(Ocube);
  ASSERT_TRUE(op);
  struct Case {
    Int32 id;
    Vector value;
  };
  const Case cases[] = {
      {ID_BASEOBJECT_REL_POSITION, Vector(1, 2, 3)},
      {ID_BASEOBJECT_REL_ROTATION, Vector(0.5, -0.25, 0.125)},
      {ID_BASEOBJECT_REL_SCALE, Vector(1, 3, 0.5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(op->SetParameter(DescID(c.id), GeData(c.value), DESCFLAGS_SET::NONE));
    GeData d;
    ASSERT_TRUE(op->GetParameter(DescID(c.id), d, DESCFLAGS_GET::NONE));
    ExpectNear(d.GetVector(), c.value, 1e-12);
    // The matrix holds it; the container does not.
    EXPECT_EQ(op->GetDataInstance()->GetDataPointer(c.id), nullptr);
    // Only vectors are taken.
    EXPECT_FALSE(op->SetParameter(DescID(c.id), GeData(1.0), DESCFLAGS_SET::NONE));
  }
  ExpectNear(op->GetRelPos(), Vector(1, 2, 3), 0);
  ExpectNear(op->GetRelRot(), Vector(0.5, -0.25, 0.125), 0);
  ExpectNear(op->GetRelScale(), Vector(1, 3, 0.5), 1e-12);
  BaseObject::Free(op);
}

} // namespace
