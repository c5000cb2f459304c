// The parametric casing: its clamps, the lens frame derived from it, and the body, casing
// mesh and lens objects built from it, the lens placed where the frame says the beam leaves.
#include "records/procedural_casing.h"

#include "lens/lens_generator.h"
#include "ground/host_ptr.h"

#include "host_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

using namespace cinema;

using ObjectPtr = HostPtr<BaseObject>;

// The tolerance is absolute and applies to each component separately. The default suits values
// worked out in double precision; the mesh bounds below pass 1e-6 instead.
void ExpectVec(const Vector& v, double x, double y, double z, double tol = 1e-9) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

// Builds a record without clamping it, so out-of-range values reach the code under test as
// written. The two lens offsets are not parameters and keep their default of 0; tests that need an
// offset set it on the returned record.
ProceduralCasing Casing(double w, double h, double d, Int32 type, double dia, double l1, double l2, double l3,
                        double rot) {
  ProceduralCasing c;
  c.width = w;
  c.height = h;
  c.depth = d;
  c.lensType = type;
  c.lensDiameter = dia;
  c.lensL1 = l1;
  c.lensL2 = l2;
  c.lensL3 = l3;
  c.lensRotationDeg = rot;
  return c;
}

TEST(ProceduralCasingTest, DefaultRecord) {
  const ProceduralCasing c;
  EXPECT_EQ(c.width, 80);
  EXPECT_EQ(c.height, 40);
  EXPECT_EQ(c.depth, 110);
  EXPECT_EQ(c.lensOffsetX, 0);
  EXPECT_EQ(c.lensOffsetY, 0);
  EXPECT_EQ(c.lensType, 0);
  EXPECT_EQ(c.lensDiameter, 10);
  EXPECT_EQ(c.lensL1, 5);
  EXPECT_EQ(c.lensL2, 20);
  EXPECT_EQ(c.lensL3, 15);
  EXPECT_EQ(c.lensRotationDeg, 0);
}

// Box sides and the diameter end at 1 or more, and the diameter is cut to the smaller of width and
// height. The type is held to 0..2 before the lengths are judged: type 7 becomes 2, so its L2 of
// -1 is raised to type 2's bound, diameter 10 + 0.1 = 10.1, and not to the plain 0.1. L1 may be 0
// for type 1 but not for types 0 and 2. Rotation wraps into 0 up to 360, and an infinite rotation
// becomes 0.
TEST(ProceduralCasingTest, SanitizeClamps) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    ProceduralCasing in, out;
  };
  const Case cases[] = {
      {"empty box becomes 1 cm with a 1 cm lens", Casing(0, 0, 0, 0, 10, 5, 20, 15, 0),
       Casing(1, 1, 1, 0, 1, 5, 20, 15, 0)},
      {"diameter cut to the smaller side", Casing(80, 40, 110, 0, 60, 5, 20, 15, 0),
       Casing(80, 40, 110, 0, 40, 5, 20, 15, 0)},
      {"type out of range, negative lengths", Casing(80, 40, 110, 7, 10, -1, -1, -1, 0),
       Casing(80, 40, 110, 2, 10, 0.1, 10.1, 0.1, 0)},
      {"type 2 run clears the barrel", Casing(80, 40, 110, 2, 10, 5, 5, 15, 0),
       Casing(80, 40, 110, 2, 10, 5, 10.1, 15, 0)},
      {"type 1 lens may sit flush", Casing(80, 40, 110, 1, 10, -3, 20, 15, 0),
       Casing(80, 40, 110, 1, 10, 0, 20, 15, 0)},
      {"negative type, flush lens refused", Casing(80, 40, 110, -4, 10, 0, 20, 15, 0),
       Casing(80, 40, 110, 0, 10, 0.1, 20, 15, 0)},
      {"rotation -90 wraps to 270", Casing(80, 40, 110, 1, 10, 5, 20, 15, -90),
       Casing(80, 40, 110, 1, 10, 5, 20, 15, 270)},
      {"rotation 720 wraps to 0", Casing(80, 40, 110, 1, 10, 5, 20, 15, 720),
       Casing(80, 40, 110, 1, 10, 5, 20, 15, 0)},
      {"rotation -720.5 wraps to 359.5", Casing(80, 40, 110, 1, 10, 5, 20, 15, -720.5),
       Casing(80, 40, 110, 1, 10, 5, 20, 15, 359.5)},
      {"values that are not numbers take the lower bound", Casing(nan, nan, -inf, 0, nan, nan, nan, nan, inf),
       Casing(1, 1, 1, 0, 1, 0.1, 0.1, 0.1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProceduralCasing got = c.in;
    SanitizeProceduralCasing(got);
    EXPECT_EQ(got.width, c.out.width);
    EXPECT_EQ(got.height, c.out.height);
    EXPECT_EQ(got.depth, c.out.depth);
    EXPECT_EQ(got.lensType, c.out.lensType);
    // From here on the comparison allows a few units in the last place, because bounds such as
    // diameter + 0.1 and the wrapped angle come out of arithmetic.
    EXPECT_DOUBLE_EQ(got.lensDiameter, c.out.lensDiameter);
    EXPECT_DOUBLE_EQ(got.lensL1, c.out.lensL1);
    EXPECT_DOUBLE_EQ(got.lensL2, c.out.lensL2);
    EXPECT_DOUBLE_EQ(got.lensL3, c.out.lensL3);
    EXPECT_DOUBLE_EQ(got.lensRotationDeg, c.out.lensRotationDeg);
    // The second pass looks at L2 because its lower bound depends on other fields, the type and
    // the diameter, so it would drift if the clamp were applied to an already clamped value.
    ProceduralCasing again = got;
    SanitizeProceduralCasing(again);
    EXPECT_EQ(again.lensL2, got.lensL2) << "clamping twice changes nothing";
  }
}

// The lens centre may move until the barrel touches the edge of the face: 80/2 - 10/2 = 35 across
// and 40/2 - 10/2 = 15 up. The mount length is L1, plus half the diameter for type 1 (5 + 5 = 10).
// A type 1 beam leaves L2 + diameter = 30 from the centre, and a type 2 beam leaves L2 to the side
// and L3 back, at z = -5 + 15 = 10. Rotation 0 points to +y, 90 to -x, 270 to +x.
TEST(ProceduralCasingTest, FrameOfEachLens) {
  struct Case {
    const char* what;
    ProceduralCasing casing;
    double offX, offY;
    double cx, cy, mount;
    Vector exit, dir;
  };
  const Case cases[] = {
      {"straight, centred", Casing(80, 40, 110, 0, 10, 5, 20, 15, 0), 0, 0, 0, 0, 5, {0, 0, -5}, {0, 0, -1}},
      {"straight, offset kept on the face", Casing(80, 40, 110, 0, 10, 5, 20, 15, 0), 12, -7, 12, -7, 5,
       {12, -7, -5}, {0, 0, -1}},
      {"straight, offset clamped to the face", Casing(80, 40, 110, 0, 10, 5, 20, 15, 0), 100, -100, 35, -15, 5,
       {35, -15, -5}, {0, 0, -1}},
      {"diameter equal to the width centres across", Casing(40, 80, 110, 0, 40, 5, 20, 15, 0), 9, 30, 0, 20, 5,
       {0, 20, -5}, {0, 0, -1}},
      {"90 degrees, rotation 0 points up", Casing(80, 40, 110, 1, 10, 5, 20, 15, 0), 0, 0, 0, 0, 10, {0, 30, -10},
       {0, 1, 0}},
      {"90 degrees, rotation 90", Casing(80, 40, 110, 1, 10, 5, 20, 15, 90), 0, 0, 0, 0, 10, {-30, 0, -10},
       {-1, 0, 0}},
      {"90 degrees, rotation 180 from an offset", Casing(80, 40, 110, 1, 10, 2, 20, 15, 180), 3, 4, 3, 4, 7,
       {3, -26, -7}, {0, -1, 0}},
      {"180 degrees, rotation 270", Casing(80, 40, 110, 2, 10, 5, 20, 15, 270), 0, 0, 0, 0, 5, {20, 0, 10},
       {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProceduralCasing casing = c.casing;
    // The offsets go in raw, with no sanitizing call before the frame is resolved, so the frame
    // itself has to clamp them: 100 must come back as 35.
    casing.lensOffsetX = c.offX;
    casing.lensOffsetY = c.offY;
    const ProceduralCasingFrame f = ResolveProceduralCasingFrame(casing);
    EXPECT_NEAR(f.lensCenterX, c.cx, 1e-12);
    EXPECT_NEAR(f.lensCenterY, c.cy, 1e-12);
    EXPECT_NEAR(f.mountLength, c.mount, 1e-12);
    ExpectVec(Vector(f.exitPoint[0], f.exitPoint[1], f.exitPoint[2]), c.exit.x, c.exit.y, c.exit.z);
    ExpectVec(Vector(f.exitDirection[0], f.exitDirection[1], f.exitDirection[2]), c.dir.x, c.dir.y, c.dir.z);
  }
}

class ProceduralCasingObjectsTest : public ::testing::Test {
protected:
  // Registrations are cleared before the lens generator is added, so nothing left by an earlier
  // test can get in the way. A failed ASSERT in SetUp makes the framework skip the test body, so
  // no test runs without the generator.
  void SetUp() override {
    hosttest::EchoConsole(false);
    hosttest::ClaimMainThread();
    hosttest::ResetRegistrations();
    ASSERT_TRUE(RegisterLensGenerator());
  }
  void TearDown() override { hosttest::ResetRegistrations(); }
};

TEST_F(ProceduralCasingObjectsTest, PlainBodyHasItsFrontFaceAtTheOrigin) {
  const ProceduralCasing c = Casing(80, 40, 110, 0, 10, 5, 20, 15, 0);
  ObjectPtr body(AllocProceduralBody(c, Vector(1, 2, 3)));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetType(), Ocube);
  ExpectVec(body->GetDataInstance()->GetVector(1100), 80, 40, 110);
  // A cube is centred on its position, so putting its front face at the given point moves it back
  // by half the depth: 3 + 110/2 = 58.
  ExpectVec(body->GetRelPos(), 1, 2, 58);
}

TEST_F(ProceduralCasingObjectsTest, CasingMeshSpansTheBodyBehindTheOrigin) {
  const ProceduralCasing c = Casing(80, 40, 110, 0, 10, 5, 20, 15, 0);
  ObjectPtr owner(AllocProceduralCasingMesh(c, Vector(5, 0, -10)));
  ASSERT_NE(owner, nullptr);
  auto* mesh = static_cast<PolygonObject*>(owner.get());
  ExpectVec(mesh->GetRelPos(), 5, 0, -10);
  ASSERT_GT(mesh->GetPointCount(), 0);
  ASSERT_GT(mesh->GetPolygonCount(), 0);
  const Vector* p = mesh->GetPointR();
  // The bounds start from the first point and not from zero, so a mesh lying wholly to one side of
  // the origin would still be measured properly. The point count asserted above makes p[0] valid.
  Vector lo = p[0], hi = p[0];
  for (Int32 i = 0; i < mesh->GetPointCount(); ++i) {
    lo = Vector(std::min(lo.x, p[i].x), std::min(lo.y, p[i].y), std::min(lo.z, p[i].z));
    hi = Vector(std::max(hi.x, p[i].x), std::max(hi.y, p[i].y), std::max(hi.z, p[i].z));
  }
  // The points stay in the mesh's own axes, with the front face at z = 0; the (5, 0, -10) passed
  // in shows up in the object's position alone.
  ExpectVec(lo, -40, -20, 0, 1e-6);
  ExpectVec(hi, 40, 20, 110, 1e-6);
  EXPECT_NE(mesh->GetTag(Tuvw), nullptr) << "the casing texture needs its UVs";
}

TEST_F(ProceduralCasingObjectsTest, LensCarriesItsParametersAndLeavesAtTheExitPoint) {
  struct Case {
    Int32 type;
    double rot;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {1, 90}, {1, 225}, {2, 0}, {2, 135}, {2, 300}};
  // All three components differ from zero and from each other, so a dropped or swapped term in the
  // placement shows up.
  const Vector origin(3, -4, 7);
  for (const Case& k : cases) {
    SCOPED_TRACE("type " + std::to_string(k.type) + ", rotation " + std::to_string(k.rot));
    ProceduralCasing c = Casing(80, 40, 110, k.type, 12, 6, 25, 18, k.rot);
    c.lensOffsetX = 9;
    c.lensOffsetY = -3;
    // The frame is taken from the clamped record, the same one handed to the lens, so both
    // describe the same barrel. The offsets 9 and -3 lie within the limits of 34 and 14 for a
    // diameter of 12 and stay unchanged.
    SanitizeProceduralCasing(c);
    const ProceduralCasingFrame f = ResolveProceduralCasingFrame(c);
    ObjectPtr lens(AllocProceduralLens(c, f, origin));
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->GetType(), 1068748);
    EXPECT_EQ(lens->GetName(), String("Lens"));
    const BaseContainer* bc = lens->GetDataInstance();
    EXPECT_EQ(bc->GetInt32(1000), k.type);
    EXPECT_EQ(bc->GetFloat(1001), 12);
    // The generator receives the mount length and not L1: for type 1 that is 6 + 12/2 = 12, for
    // the other types 6.
    EXPECT_EQ(bc->GetFloat(1002), f.mountLength);
    EXPECT_EQ(bc->GetFloat(1003), 25);
    EXPECT_EQ(bc->GetFloat(1004), 18);
    EXPECT_EQ(bc->GetInt32(1005), 24) << "segments keep the generator's default";
    ExpectVec(lens->GetRelPos(), origin.x + 9, origin.y - 3, origin.z);

    // Where the generator's own barrel ends, in its axes, carried into the casing's.
    const double l1 = f.mountLength, l2 = c.lensL2, l3 = c.lensL3, d = c.lensDiameter;
    // Indexed by lens type. With the values above, type 1 ends at (12 + 25, 0, 12) and type 2 at
    // (25, 0, 6 - 18 = -12).
    const Vector local[] = {{0, 0, l1}, {d + l2, 0, l1}, {l2, 0, l1 - l3}};
    const Vector localDir[] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}};
    const Matrix& ml = lens->GetMl();
    ExpectVec(ml * local[k.type], origin.x + f.exitPoint[0], origin.y + f.exitPoint[1], origin.z + f.exitPoint[2]);
    // A direction must turn with the object but not move with it, hence TransformVector here and
    // the full matrix product for the point.
    ExpectVec(ml.TransformVector(localDir[k.type]), f.exitDirection[0], f.exitDirection[1], f.exitDirection[2]);
  }
}

} // namespace
