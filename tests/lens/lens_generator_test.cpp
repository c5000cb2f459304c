// The Lens Generator: its defaults, the barrel it builds through the host's evaluation
// for every shape, the user-edit validation, and nothing at all from bad parameters.
#include "lens/lens_generator.h"

#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"

#include "host_testing.h"
#include "host_testing_am.h"
#include "host_testing_gui.h"

#include <gtest/gtest.h>

#include "companion_generator_fixture.h"

#include <cmath>
#include <limits>

namespace {

using namespace cinema;

// Positional initialisers in the tables below follow this field order: {1, 10, 20, 20, 15, 24, 4}
// is shape 1, D 10, L1 20, L2 20, L3 15, 24 segments and 4 bend steps. An empty {} is the straight
// barrel with the same numbers the generator writes as its defaults.
struct Params {
  Int32 shape = 0;
  Float d = 10, l1 = 20, l2 = 20, l3 = 15;
  Int32 segments = 24, steps = 1;
};

class LensGeneratorTest : public bwtest::CompanionGeneratorTest {
protected:
  void SetUp() override {
    Start(RegisterLensGenerator, ID_LENS_GENERATOR);
    // A fatal assertion inside Start returns only from Start, so without this check the next lines
    // would go on to use an object that may not exist.
    if (HasFatalFailure()) return;
    lens = object;
    lens->SetName(String("Lens"));
  }
  // Writes the seven values straight into the container, past the clamping that a user's edit goes
  // through, so a test can hand the generator values it has to refuse by itself.
  void Set(const Params& p) {
    BaseContainer* bc = lens->GetDataInstance();
    bc->SetInt32(1000, p.shape);
    bc->SetFloat(1001, p.d);
    bc->SetFloat(1002, p.l1);
    bc->SetFloat(1003, p.l2);
    bc->SetFloat(1004, p.l3);
    bc->SetInt32(1005, p.segments);
    bc->SetInt32(1006, p.steps);
    lens->SetDirty(DIRTYFLAGS::DATA);
  }
  BaseObject* lens = nullptr;
};

TEST_F(LensGeneratorTest, RegistersHiddenAndInitWritesItsDefaults) {
  bwtest::ExpectHiddenObjectRegistration(ID_LENS_GENERATOR, "Lens Generator", "lens_generator");

  const BaseContainer* bc = lens->GetDataInstance();
  // The fallback of -1 tells a stored shape 0 from an entry that was never written.
  EXPECT_EQ(bc->GetInt32(1000, -1), 0);
  EXPECT_EQ(bc->GetFloat(1001), 10.0);
  EXPECT_EQ(bc->GetFloat(1002), 20.0);
  EXPECT_EQ(bc->GetFloat(1003), 20.0);
  EXPECT_EQ(bc->GetFloat(1004), 15.0);
  EXPECT_EQ(bc->GetInt32(1005), 24);
  EXPECT_EQ(bc->GetInt32(1006), 1);

  // Every parameter has a row in the description.
  Description desc;
  ASSERT_TRUE(desc.LoadDescription(ID_LENS_GENERATOR));
  for (Int32 id = 1000; id <= 1006; ++id) EXPECT_NE(desc.Find(id), nullptr) << id;

  // A clone is initialised as one: the copy brings the values.
  lens->GetDataInstance()->SetFloat(1001, 7.0);
  // 7 differs from the default of 10, so a clone that had its defaults written over the copied
  // values would fail here.
  BaseObject* copy = static_cast<BaseObject*>(lens->GetClone(COPYFLAGS::NONE));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetDataInstance()->GetFloat(1001), 7.0);
  // The copy was never inserted into a document, so the test still owns it and has to free it.
  BaseObject::Free(copy);
}

TEST_F(LensGeneratorTest, DefaultsBuildAStraightBarrelWithItsGlass) {
  PolygonObject* mesh = Evaluate();
  ASSERT_NE(mesh, nullptr);
  // 8 rings of 24 points make 192, and the back centre and the apex make 194. The 7 bands between
  // the rings give 168 quads, and the two fans of 24 triangles bring the polygons to 216.
  ASSERT_EQ(mesh->GetPointCount(), 194);
  ASSERT_EQ(mesh->GetPolygonCount(), 216);

  const CPolygon* polys = mesh->GetPolygonR();
  Int32 triangles = 0;
  for (Int32 i = 0; i < 216; ++i) triangles += polys[i].IsTriangle() ? 1 : 0;
  EXPECT_EQ(triangles, 48);
  // The polygon order is fixed: the back fan is 0 to 23, the quads 24 to 191, the glass fan 192 to
  // 215. The selection below relies on the glass coming last.
  for (Int32 i = 0; i < 24; ++i) EXPECT_TRUE(polys[i].IsTriangle()) << "back cap " << i;
  for (Int32 i = 192; i < 216; ++i) EXPECT_TRUE(polys[i].IsTriangle()) << "glass top " << i;

  auto* glass = dynamic_cast<SelectionTag*>(mesh->GetTag(Tpolygonselection));
  ASSERT_NE(glass, nullptr);
  EXPECT_EQ(glass->GetName().GetUtf8(), "Glass");
  // The glass is the last band of quads, 168 to 191, with the fan that closes it, 192 to 215. A
  // count of 48 between those two ends leaves no gap.
  ASSERT_EQ(glass->GetBaseSelect()->GetCount(), 48);
  EXPECT_EQ(glass->GetBaseSelect()->GetIndices().front(), 168);
  EXPECT_EQ(glass->GetBaseSelect()->GetIndices().back(), 215);

  BaseTag* phong = mesh->GetTag(Tphong);
  ASSERT_NE(phong, nullptr);
  // These ids are the phong tag's own; that they equal the lens's ids for D and L1 means nothing.
  EXPECT_TRUE(phong->GetDataInstance()->GetBool(1001));
  EXPECT_DOUBLE_EQ(phong->GetDataInstance()->GetFloat(1002), 40.0 * 3.14159265358979323846 / 180.0);

  // The barrel runs from the origin to the rim's face at L1; the glass dome's top lies
  // 0.2 g behind it (g = 0.1 D = 1 here), the rim is 1.1 R wide.
  const Vector* pts = mesh->GetPointR();
  double minZ = 1e9, maxZ = -1e9, maxR = 0;
  for (Int32 i = 0; i < 194; ++i) {
    minZ = std::min(minZ, pts[i].z);
    maxZ = std::max(maxZ, pts[i].z);
    maxR = std::max(maxR, std::hypot(pts[i].x, pts[i].y));
  }
  EXPECT_NEAR(minZ, 0.0, 1e-12);
  EXPECT_NEAR(maxZ, 20.0, 1e-12);
  EXPECT_NEAR(maxR, 5.5, 1e-12);
  EXPECT_NEAR(pts[193].z, 19.8, 1e-12);
  EXPECT_NEAR(pts[24].z, 0.0, 1e-12);  // the back cap's centre follows the first ring
}

TEST_F(LensGeneratorTest, EveryShapeBuildsAClosedTableOfRings) {
  // rings: every ring of the mesh, the first included, each joined to the one before;
  // points = rings x n + the back centre and the apex, polygons = (rings - 1) x n quads
  // + n back-cap and n glass triangles.
  struct Case {
    const char* what;
    Params p;
    // The counts expected once the inputs are limited: n is held between 3 and 1024, and bend
    // steps between 1 and 256.
    Int32 n, rings;
  };
  // A mitred bend adds one ring and an arc of s steps adds s + 1. Bent 90 is thus 1 + 1 + 7 = 9
  // rings mitred and 1 + 5 + 7 = 13 with 4 steps; bent 180 has two bends, 1 + 5 + 5 + 7 = 18.
  // Without the lip two rings drop out, 10 becoming 8.
  const Case cases[] = {
      {"straight", {}, 24, 8},
      {"bent 90, mitred", {1, 10, 20, 20, 15, 24, 1}, 24, 9},
      {"bent 90 with L1 = D/2", {1, 10, 5, 20, 15, 24, 1}, 24, 9},
      {"bent 90, arc of 4 steps", {1, 10, 20, 20, 15, 24, 4}, 24, 13},
      {"bent 180, mitred", {2, 10, 20, 20, 15, 24, 1}, 24, 10},
      {"bent 180, arcs of 4 steps", {2, 10, 20, 20, 15, 24, 4}, 24, 18},
      {"bent 180, no run after the fold: no lip", {2, 10, 20, 20, 5, 24, 1}, 24, 8},
      {"segments below 3", {0, 10, 20, 20, 15, 2, 1}, 3, 8},
      {"bend steps below 1", {1, 10, 20, 20, 15, 24, -5}, 24, 9},
      {"many segments, built as asked", {0, 10, 20, 20, 15, 300, 1}, 300, 8},
      {"many bend steps, built as asked", {1, 10, 20, 20, 15, 8, 100}, 8, 1 + 101 + 7},
      {"segments past the cap", {0, 10, 20, 20, 15, 1000000, 1}, 1024, 8},
      {"bend steps past the cap", {1, 10, 20, 20, 15, 8, 1000000}, 8, 1 + 257 + 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(c.p);
    PolygonObject* mesh = Evaluate();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetPointCount(), c.rings * c.n + 2);
    // (rings - 1) x n quads and 2 x n triangles add up to (rings + 1) x n: 9 x 24 = 216 for the
    // straight barrel.
    EXPECT_EQ(mesh->GetPolygonCount(), (c.rings + 1) * c.n);
    const CPolygon* polys = mesh->GetPolygonR();
    for (Int32 i = 0; i < mesh->GetPolygonCount(); ++i) {
      for (Int32 idx : {polys[i].a, polys[i].b, polys[i].c, polys[i].d}) {
        ASSERT_GE(idx, 0);
        ASSERT_LT(idx, mesh->GetPointCount());
      }
    }
    auto* glass = dynamic_cast<SelectionTag*>(mesh->GetTag(Tpolygonselection));
    ASSERT_NE(glass, nullptr);
    EXPECT_EQ(glass->GetBaseSelect()->GetCount(), 2 * c.n);
    for (Int32 i = 0; i < mesh->GetPointCount(); ++i) ASSERT_TRUE(std::isfinite(mesh->GetPointR()[i].x));
  }
}

TEST_F(LensGeneratorTest, ExitsWhereEachShapeSaysAndTheFoldedGlassSitsJustBehindTheRim) {
  struct Case {
    const char* what;
    Params p;
    // The dome's top lies 0.2 g short of C against the exit direction. Bent 90 has C = (30, 0, 20)
    // and g = 1, so x = 29.8. The folded shape leaves along -z from z = 20 - 5 = 15 with g =
    // 0.001, so its top is at 15.0002.
    Vector apex;  // the glass dome's top
  };
  // Straight: C = (0, 0, L1), g = min(0.4 L1, 0.1 D). Bent 90: C = (D + L2, 0, L1) along +x.
  // Bent 180 mitred with L3 = R: no run, g = 0.001, along -z from (L2, 0, L1 - L3).
  const Case cases[] = {
      {"straight", {}, Vector(0, 0, 19.8)},
      {"bent 90", {1, 10, 20, 20, 15, 24, 1}, Vector(29.8, 0, 20)},
      {"bent 180 with L3 = R", {2, 10, 20, 20, 5, 24, 1}, Vector(20, 0, 15.0002)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(c.p);
    PolygonObject* mesh = Evaluate();
    ASSERT_NE(mesh, nullptr);
    // The apex is the last point however many rings the shape has.
    const Vector apex = mesh->GetPointR()[mesh->GetPointCount() - 1];
    EXPECT_NEAR(apex.x, c.apex.x, 1e-9);
    EXPECT_NEAR(apex.y, c.apex.y, 1e-9);
    EXPECT_NEAR(apex.z, c.apex.z, 1e-9);
  }
  // With L1 = D/2 the mitre's inner side touches the back plane.
  Set({1, 10, 5, 20, 15, 24, 1});
  PolygonObject* mesh = Evaluate();
  ASSERT_NE(mesh, nullptr);
  double minZ = 1e9;
  for (Int32 i = 24; i < 48; ++i) minZ = std::min(minZ, mesh->GetPointR()[i].z);
  EXPECT_NEAR(minZ, 0.0, 1e-12);
}

TEST_F(LensGeneratorTest, BadParametersBuildNothing) {
  // Ordered comparisons with a NaN are false, so a test such as d <= 0 would not catch it; it
  // needs a case of its own.
  const Float nan = std::numeric_limits<Float>::quiet_NaN();
  struct Case {
    const char* what;
    Params p;
  };
  // Several cases sit right at a limit: an L1 of 4.99 fails where 5 = D/2 builds, while for bent
  // 180 an L2 equal to D is already refused.
  const Case cases[] = {
      {"no diameter", {0, 0, 20, 20, 15, 24, 1}},
      {"negative diameter", {0, -1, 20, 20, 15, 24, 1}},
      {"unknown shape", {3, 10, 20, 20, 15, 24, 1}},
      {"negative shape", {-1, 10, 20, 20, 15, 24, 1}},
      {"straight without length", {0, 10, 0, 20, 15, 24, 1}},
      {"bent 90 with its axis below D/2", {1, 10, 4.99, 20, 15, 24, 1}},
      {"bent 90 without sideways run", {1, 10, 20, 0, 15, 24, 1}},
      {"bent 180 with L2 = D", {2, 10, 20, 10, 15, 24, 1}},
      {"bent 180 without return run", {2, 10, 20, 20, 0, 24, 1}},
      {"bent 180 without height", {2, 10, 0, 20, 15, 24, 1}},
      {"diameter not a number", {0, nan, 20, 20, 15, 24, 1}},
      {"infinite length", {0, 10, std::numeric_limits<Float>::infinity(), 20, 15, 24, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set({});
    // A good barrel is built before each bad one, so the null that follows comes from the bad
    // value, and the generator is seen to recover from the case before.
    ASSERT_NE(Evaluate(), nullptr);
    Set(c.p);
    EXPECT_EQ(Evaluate(), nullptr);
  }
  std::vector<Vector> points;
  std::vector<Face> faces;
  Int32 glassStart = -1;
  // Called directly, the builder reports failure by its return value and leaves the point and face
  // lists empty.
  EXPECT_FALSE(LensGenerator::BuildMesh(5, 10, 20, 20, 15, 24, 1, points, faces, glassStart));
  EXPECT_TRUE(points.empty());
  EXPECT_TRUE(faces.empty());
}

TEST_F(LensGeneratorTest, UserEditsKeepBentShapesBuildable) {
  struct Case {
    const char* what;
    Params before;
    Int32 id;
    GeData value;
    // L1 and L2 as they should stand after the edit. Bent 180 lifts L2 to D + 1, whichever of the
    // two was edited: 10 becomes 11, and a D of 25 makes it 26. Bent 90 lifts L1 to D/2, so 2
    // becomes 5.
    Float l1, l2;
  };
  const Case cases[] = {
      {"bent 180, L2 down to D", {2, 10, 20, 20, 15, 24, 1}, 1003, GeData(10.0), 20, 11},
      {"bent 180, D up past L2", {2, 10, 20, 20, 15, 24, 1}, 1001, GeData(25.0), 20, 26},
      {"bent 90, L1 below D/2", {1, 10, 20, 20, 15, 24, 1}, 1002, GeData(2.0), 5, 20},
      {"straight: nothing clamped", {0, 10, 20, 20, 15, 24, 1}, 1003, GeData(1.0), 20, 1},
      {"bent 90, L2 is not its rule", {1, 10, 20, 20, 15, 24, 1}, 1003, GeData(5.0), 20, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(c.before);
    // The edit goes through the attribute manager, as a user's does, because writing the container
    // with Set would skip the clamping under test.
    hosttest::AttributeManager am(doc);
    am.SetSelection({lens});
    ASSERT_TRUE(am.Edit(c.id, c.value));
    EXPECT_EQ(lens->GetDataInstance()->GetFloat(1002), c.l1);
    EXPECT_EQ(lens->GetDataInstance()->GetFloat(1003), c.l2);
  }
  // Set by a program, without the validate message, the same values build nothing.
  Set({2, 10, 20, 10, 15, 24, 1});
  EXPECT_EQ(lens->GetDataInstance()->GetFloat(1003), 10.0);
  EXPECT_EQ(Evaluate(), nullptr);
}

TEST(LensGeometryTest, RingsShareOnePhaseAroundAxesInTheXzPlane) {
  struct Case {
    const char* what;
    Vector axis;
    std::vector<Vector> ring;  // radius 2, 4 points, about the origin
  };
  // The first point lies along axis x y and the second along axis x first point: +z gives -x then
  // -y, +x gives +z then -y. Rings in the xz plane so keep matching points in line round a bend,
  // and the quads between them don't twist. For +y that product is zero, so z replaces y and the
  // ring starts at +x. The +x axis has length 3 yet the radius stays 2: the axis gives only a
  // direction.
  const Case cases[] = {
      {"+z", Vector(0, 0, 1), {{-2, 0, 0}, {0, -2, 0}, {2, 0, 0}, {0, 2, 0}}},
      {"+x", Vector(3, 0, 0), {{0, 0, 2}, {0, -2, 0}, {0, 0, -2}, {0, 2, 0}}},
      {"+y falls back to the z cross", Vector(0, 1, 0), {{2, 0, 0}, {0, 0, -2}, {-2, 0, 0}, {0, 0, 2}}},
      {"zero axis collapses", Vector(), {{}, {}, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto ring = LensGenerator::ComputeRing(Vector(), c.axis, 2.0, 4);
    ASSERT_EQ(ring.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(ring[k].x, c.ring[k].x, 1e-12) << k;
      EXPECT_NEAR(ring[k].y, c.ring[k].y, 1e-12) << k;
      EXPECT_NEAR(ring[k].z, c.ring[k].z, 1e-12) << k;
    }
  }
}

TEST(LensGeometryTest, ArcRingsFollowTheBendInTheDirectionOfTravel) {
  const double pi = 3.14159265358979323846;
  // The bend is centred on (1, 0, 1) with radius 1 and the tube's radius is 0.5. Ring centres lie
  // at the bend's centre + (cos t, 0, sin t) for t = 180, 135 and 90 degrees; 2 steps make 3
  // rings, both ends included.
  const auto rings = LensGenerator::BuildArcRings(Vector(1, 0, 1), 1.0, 0.5, 4, pi, pi / 2, 2);
  ASSERT_EQ(rings.size(), 3u);
  const Vector centres[] = {{0, 0, 1}, {1 - std::sqrt(0.5), 0, 1 + std::sqrt(0.5)}, {1, 0, 2}};
  for (size_t i = 0; i < 3; ++i) {
    Vector c;
    // Opposite points of a ring cancel out, so the mean of its four points is its centre.
    for (const Vector& p : rings[i]) c += p * 0.25;
    EXPECT_NEAR(c.x, centres[i].x, 1e-12) << i;
    EXPECT_NEAR(c.z, centres[i].z, 1e-12) << i;
  }
  // Heading +z at the start: the first ring is the plain ring about +z.
  const auto start = LensGenerator::ComputeRing(Vector(0, 0, 1), Vector(0, 0, 1), 0.5, 4);
  // The angle falls from pi to pi/2, so travel at the start is +z. Taking the direction of a
  // growing angle would give -z and a ring that starts on the other side.
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR((rings[0][k] - start[k]).GetLength(), 0.0, 1e-12) << k;
  EXPECT_TRUE(LensGenerator::BuildArcRings(Vector(), 1, 1, 4, 0, 1, 0).empty());
}

} // namespace
