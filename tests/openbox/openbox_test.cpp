// The OpenBox: its defaults, the open box and the collar it builds through the host's
// evaluation, the slide face's selection and UVs, and nothing at all from bad sizes.
#include "openbox/openbox.h"

#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"

#include "MeshPrimitives.h"
#include "host_testing.h"
#include "host_testing_gui.h"

#include <gtest/gtest.h>

#include "companion_generator_fixture.h"

#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace {

using namespace cinema;

// The library's frame as the host sees it.
Vector ToHost(const Vector& p) { return Vector(-p.y, p.z, -p.x); }

// Each test starts from a freshly started generator, and `box` merely aliases the base fixture's
// `object`. Tests write parameters straight into the live container through `Data()`, then call
// `Evaluate()` to get the mesh the host builds from them.
class OpenBoxTest : public bwtest::CompanionGeneratorTest {
protected:
  void SetUp() override {
    Start(RegisterOpenBox, ID_OPENBOX);
    // A fatal assertion inside `Start` returns from `Start` alone, so `SetUp` has to ask for the
    // failure itself before it uses `object`.
    if (HasFatalFailure()) return;
    box = object;
  }
  BaseContainer* Data() { return box->GetDataInstance(); }
  // Writes the four corner parameters only. The collar scale at 2014 is left as it was, so a test
  // that wants a scale sets it separately.
  void Corners(const Vector& c1, const Vector& c2, const Vector& c3, const Vector& c4) {
    Data()->SetVector(2010, c1);
    Data()->SetVector(2011, c2);
    Data()->SetVector(2012, c3);
    Data()->SetVector(2013, c4);
  }
  PolygonObject* Evaluate() {
    // The values were written directly into the container, so the object is flagged as changed
    // before the run instead of counting on an earlier result being dropped.
    box->SetDirty(DIRTYFLAGS::DATA);
    // The qualified name matters: this method hides the base one, and a plain `Evaluate()` would
    // call itself without end.
    return CompanionGeneratorTest::Evaluate();
  }
  BaseObject* box = nullptr;
};

// Expects the same points and polygons in the same order, not just the same shape. The counts are
// fatal assertions because the loops index both meshes by the same `i`. A fatal failure leaves
// this helper but not the test that called it.
void ExpectSameMesh(const PolygonObject* mesh, const kestrune::Mesh& expected) {
  ASSERT_EQ(mesh->GetPointCount(), Int32(expected.vertices.size()));
  ASSERT_EQ(mesh->GetPolygonCount(), Int32(expected.faces.size()));
  for (Int32 i = 0; i < mesh->GetPointCount(); ++i) {
    const auto& v = expected.vertices[size_t(i)];
    const Vector want = ToHost(Vector(v.x, v.y, v.z));
    // `ToHost` only swaps and negates coordinates, which adds no rounding, so exact equality is
    // the right comparison.
    EXPECT_EQ(mesh->GetPointR()[i], want) << "point " << i;
  }
  for (Int32 i = 0; i < mesh->GetPolygonCount(); ++i) {
    const auto& f = expected.faces[size_t(i)];
    // The library's faces carry three or four indices, and each count needs its own `CPolygon`
    // constructor.
    const CPolygon want = f.size() == 3 ? CPolygon(f[0], f[1], f[2]) : CPolygon(f[0], f[1], f[2], f[3]);
    EXPECT_EQ(mesh->GetPolygonR()[i], want) << "polygon " << i;
  }
}

TEST_F(OpenBoxTest, RegistersHiddenAndInitWritesItsDefaults) {
  bwtest::ExpectHiddenObjectRegistration(ID_OPENBOX, "OpenBox", "oopenbox");

  const BaseContainer* bc = Data();
  for (Int32 id : {2000, 2001, 2002}) EXPECT_EQ(bc->GetFloat(id), 100.0) << id;
  // The fallback of -1 tells a stored 0 from a missing entry, which would otherwise read as 0 as
  // well.
  EXPECT_EQ(bc->GetFloat(2003, -1.0), 0.0);
  EXPECT_EQ(bc->GetFloat(2004, -1.0), 0.0);
  // The fallback is false, so true can only come from a stored value.
  EXPECT_TRUE(bc->GetBool(2005, false));
  // The corners and the collar scale stay unwritten.
  for (Int32 id = 2010; id <= 2014; ++id) EXPECT_EQ(bc->GetDataPointer(id), nullptr) << id;

  Description desc;
  ASSERT_TRUE(desc.LoadDescription(ID_OPENBOX));
  // The list includes the corners and the collar scale: they hold no data after init, yet the
  // description must still offer them.
  for (Int32 id : {2000, 2001, 2002, 2003, 2004, 2005, 2010, 2011, 2012, 2013, 2014})
    EXPECT_NE(desc.Find(id), nullptr) << id;

  // 7 differs from the default of 100, so a clone that merely ran init again would not pass.
  Data()->SetFloat(2000, 7.0);
  BaseObject* copy = static_cast<BaseObject*>(box->GetClone(COPYFLAGS::NONE));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetDataInstance()->GetFloat(2000), 7.0);
  // The clone belongs to the caller and was not inserted anywhere, so it is freed here.
  BaseObject::Free(copy);
}

TEST_F(OpenBoxTest, DefaultsBuildTheLibraryOpenBoxWithTheSlideSelectedAndMapped) {
  PolygonObject* mesh = Evaluate();
  ASSERT_NE(mesh, nullptr);
  ExpectSameMesh(mesh, kestrune::CreateOpenBox(100, 100, 100, 0, 0, true, true));
  // The beam runs along the host's -z: the slide face lies at z = -100.
  const Int32 last = mesh->GetPolygonCount() - 1;
  // The slide face is the last polygon; the selection and UV checks below both rest on that
  // position.
  const CPolygon slide = mesh->GetPolygonR()[last];
  for (Int32 idx : {slide.a, slide.b, slide.c, slide.d}) EXPECT_EQ(mesh->GetPointR()[idx].z, -100.0);

  // A missing tag and a tag of the wrong type both give null here, so the one assertion below
  // covers both.
  auto* selection = dynamic_cast<SelectionTag*>(mesh->GetTag(Tpolygonselection));
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->GetName().GetUtf8(), "diapo");
  ASSERT_EQ(selection->GetBaseSelect()->GetCount(), 1);
  EXPECT_TRUE(selection->GetBaseSelect()->IsSelected(last));

  auto* uvw = dynamic_cast<UVWTag*>(mesh->GetTag(Tuvw));
  ASSERT_NE(uvw, nullptr);
  ASSERT_EQ(uvw->GetDataCount(), mesh->GetPolygonCount());
  for (Int32 i = 0; i < last; ++i) {
    // The UVW tag has an entry for each polygon, the walls included, and theirs stay at zero so
    // that the image lands on the slide alone.
    const UVWStruct s = uvw->GetSlow(i);
    EXPECT_TRUE(s.a == Vector() && s.b == Vector() && s.c == Vector() && s.d == Vector()) << i;
  }
  const UVWStruct s = uvw->GetSlow(last);
  EXPECT_EQ(s.a, Vector(0, 1, 0));
  EXPECT_EQ(s.b, Vector(1, 1, 0));
  EXPECT_EQ(s.c, Vector(1, 0, 0));
  EXPECT_EQ(s.d, Vector(0, 0, 0));
  // The image's top-left corner (-W/2 across, +H/2 up) carries (0, 0).
  EXPECT_EQ(mesh->GetPointR()[slide.d], ToHost(Vector(100, -50, 50)));
}

TEST_F(OpenBoxTest, OpenBoxModeFollowsTheParametersAndIgnoresIncompleteCorners) {
  struct Case {
    const char* what;
    Float w, h, l, offY, offZ;
    Bool slide;
    Bool threeCorners;
  };
  const Case cases[] = {
      {"offset wide box", 160, 90, 300, 20, -10, true, false},
      {"no slide face", 100, 100, 100, 0, 0, false, false},
      {"three corners: still an open box", 100, 50, 200, 0, 0, true, true},
  };
  // The parameters carry over from one case to the next and the corners are not cleared again, so
  // the case that writes corners has to stay last.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Data()->SetFloat(2000, c.w);
    Data()->SetFloat(2001, c.h);
    Data()->SetFloat(2002, c.l);
    Data()->SetFloat(2003, c.offY);
    Data()->SetFloat(2004, c.offZ);
    Data()->SetBool(2005, c.slide);
    if (c.threeCorners) {
      // The fourth corner is the zero vector, which leaves the set incomplete. The scale of 3
      // written next must then have no effect, as the expected mesh is the plain open box.
      Corners(Vector(10, -5, -5), Vector(10, 5, -5), Vector(10, 5, 5), Vector());
      Data()->SetFloat(2014, 3.0);
    }
    PolygonObject* mesh = Evaluate();
    ASSERT_NE(mesh, nullptr);
    ExpectSameMesh(mesh, kestrune::CreateOpenBox(c.w, c.h, c.l, c.offY, c.offZ, c.slide, true));
    // The selection and the UVs exist exactly when the slide face does; without it neither tag may
    // be left on the mesh.
    EXPECT_EQ(mesh->GetTag(Tpolygonselection) != nullptr, c.slide);
    EXPECT_EQ(mesh->GetTag(Tuvw) != nullptr, c.slide);
  }
}

// Every polygon faces away from the origin (the host's frame is a rotation of the library's).
void ExpectFacingOut(const PolygonObject* mesh) {
  const Vector* p = mesh->GetPointR();
  for (Int32 i = 0; i < mesh->GetPolygonCount(); ++i) {
    const CPolygon& f = mesh->GetPolygonR()[i];
    // For a quad, the first three points are enough to give the direction of the normal.
    const Vector n = Cross(p[f.b] - p[f.a], p[f.c] - p[f.a]);
    // The sum of the three points is three times their centre. Only the sign of the product
    // counts, so there is no need to divide. The test suits shapes whose outer side looks away
    // from the origin, as the collar's does.
    EXPECT_GT(Dot(n, p[f.a] + p[f.b] + p[f.c]), 0.0) << "polygon " << i;
  }
}

TEST_F(OpenBoxTest, CollarJoinsTheNearCornersToTheScaledFarRectangle) {
  struct Case {
    const char* what;
    Bool writeScale;
    // `scale` is what gets typed and `used` is what the geometry must show after limiting to 0.001
    // through 1000.
    Float scale, used;
  };
  const Case cases[] = {
      {"no scale: 1", false, 0, 1},
      {"scale 2", true, 2, 2},
      {"scale 0 is used as 0.001", true, 0, 0.001},
      {"scale 5000 is used as 1000", true, 5000, 1000},
  };
  Data()->SetFloat(2000, 160);
  Data()->SetFloat(2001, 90);
  Data()->SetFloat(2002, 300);
  Data()->SetFloat(2003, 20);
  Data()->SetFloat(2004, -10);
  // A lens exit slightly ahead of the origin, its corners spread about the beam axis.
  Corners(Vector(0.05, -0.02, -0.01), Vector(0.05, 0.02, -0.01), Vector(0.05, 0.02, 0.01), Vector(0.05, -0.02, 0.01));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first case relies on 2014 never having been written, so it must run before the others: a
    // scale once stored stays in the container.
    if (c.writeScale) Data()->SetFloat(2014, c.scale);
    PolygonObject* mesh = Evaluate();
    ASSERT_NE(mesh, nullptr);
    // 4 far + 4 near points, then the slide's own four; 8 triangles, then the slide.
    ASSERT_EQ(mesh->GetPointCount(), 12);
    ASSERT_EQ(mesh->GetPolygonCount(), 9);
    const Float s = c.used;
    const Vector* p = mesh->GetPointR();
    // The scale multiplies the offsets along with the sizes, so the far rectangle grows about the
    // origin. At scale 2 the corner (300, -60, -55) becomes (600, -120, -110), which the host sees
    // as (120, -110, -600).
    EXPECT_EQ(p[0], ToHost(Vector(300 * s, (20 - 80) * s, (-10 - 45) * s)));
    EXPECT_EQ(p[2], ToHost(Vector(300 * s, (20 + 80) * s, (-10 + 45) * s)));
    // The near corners are taken as given: the scale does not touch them.
    EXPECT_EQ(p[4], ToHost(Vector(0.05, -0.02, -0.01)));
    EXPECT_EQ(p[7], ToHost(Vector(0.05, -0.02, 0.01)));
    // The slide has its own four points on the far plane. The tolerance grows with the scale
    // because the coordinates do: at 1000 they reach 300000.
    for (Int32 i = 8; i < 12; ++i) EXPECT_NEAR(p[i].z, -300 * s, 1e-9 * s);
    for (Int32 i = 0; i < 8; ++i) EXPECT_TRUE(mesh->GetPolygonR()[i].IsTriangle()) << i;
    EXPECT_FALSE(mesh->GetPolygonR()[8].IsTriangle());
    ExpectFacingOut(mesh);
    auto* selection = dynamic_cast<SelectionTag*>(mesh->GetTag(Tpolygonselection));
    ASSERT_NE(selection, nullptr);
    EXPECT_TRUE(selection->GetBaseSelect()->IsSelected(8));
    // The slide's corner at (-W/2, +H/2) keeps the image's (0, 0).
    const CPolygon slide = mesh->GetPolygonR()[8];
    const UVWStruct uv = static_cast<UVWTag*>(mesh->GetTag(Tuvw))->GetSlow(8);
    // At scale 1 this is (60, 35, -300) in the host's frame.
    const Vector topLeft = ToHost(Vector(300 * s, (20 - 80) * s, (-10 + 45) * s));
    // Pairs each point index with its UV so that the corner is found by position, whatever index
    // the slide's winding starts from.
    const std::pair<Int32, Vector> corners[] = {{slide.a, uv.a}, {slide.b, uv.b}, {slide.c, uv.c}, {slide.d, uv.d}};
    for (const auto& [idx, coord] : corners) {
      if (std::abs(p[idx].x - topLeft.x) < 1e-9 && std::abs(p[idx].y - topLeft.y) < 1e-9) {
        EXPECT_EQ(coord, Vector());
      }
    }
  }
}

TEST_F(OpenBoxTest, DegenerateCollarFallsBackToFourSideQuads) {
  struct Case {
    const char* what;
    // In the second case the fourth corner has x = -5 while the others have x = 1, so the four do
    // not share one forward side.
    Vector c1, c2, c3, c4;
  };
  const Case cases[] = {
      {"corners summing to nothing", Vector(1, 0, 0), Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, -1, 0)},
      {"a corner behind the others' direction", Vector(1, -1, -1), Vector(1, 1, -1), Vector(1, 1, 1),
       Vector(-5, -1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Corners(c.c1, c.c2, c.c3, c.c4);
    Data()->SetBool(2005, false);
    PolygonObject* mesh = Evaluate();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetPointCount(), 8);
    ASSERT_EQ(mesh->GetPolygonCount(), 4);
    // Points 0 to 3 are the far rectangle and 4 to 7 the near corners. Each quad joins a far edge
    // to the near edge of the same number, for example 0-1 with 4-5. Sets are compared, so neither
    // the starting point nor the winding is checked here.
    const std::set<Int32> want[] = {{4, 5, 1, 0}, {5, 6, 2, 1}, {6, 7, 3, 2}, {7, 4, 0, 3}};
    for (Int32 i = 0; i < 4; ++i) {
      const CPolygon& f = mesh->GetPolygonR()[i];
      EXPECT_EQ((std::set<Int32>{f.a, f.b, f.c, f.d}), want[i]) << i;
      EXPECT_FALSE(f.IsTriangle());
    }
    EXPECT_EQ(mesh->GetTag(Tpolygonselection), nullptr);
    EXPECT_EQ(mesh->GetTag(Tuvw), nullptr);
  }
}

// Calls the triangulation directly, without the host. The points go in as one list, far ring
// first, so an index below 4 is far and 4 or above is near.
TEST(OpenBoxCollar, StitchesEachFarAndNearEdgeOnceOrAppendsNothing) {
  const std::vector<Vector> far = {Vector(100, -50, -30), Vector(100, 50, -30), Vector(100, 50, 30),
                                   Vector(100, -50, 30)};
  struct Case {
    const char* what;
    std::vector<Vector> near;
    Bool ok;
  };
  const Case cases[] = {
      {"square exit", {Vector(1, -1, -1), Vector(1, 1, -1), Vector(1, 1, 1), Vector(1, -1, 1)}, true},
      {"exit turned by 45 degrees, listed out of order",
       {Vector(1, 0, 1.4), Vector(1, 0, -1.4), Vector(1, 1.4, 0), Vector(1, -1.4, 0)},
       true},
      {"a corner at the origin", {Vector(), Vector(1, 1, -1), Vector(1, 1, 1), Vector(1, -1, 1)}, false},
      {"corners summing to nothing", {Vector(1, 0, 0), Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, -1, 0)}, false},
      {"a corner behind", {Vector(1, -1, -1), Vector(1, 1, -1), Vector(1, 1, 1), Vector(-5, -1, 1)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Vector> points = far;
    points.insert(points.end(), c.near.begin(), c.near.end());
    // The placeholder face shows that triangles are appended behind what is already there, and
    // that a refusal leaves the list untouched.
    std::vector<std::vector<Int32>> faces = {{9, 9, 9}};
    ASSERT_EQ(OpenBox::TriangulateCollar(points, faces), c.ok);
    if (!c.ok) {
      EXPECT_EQ(faces.size(), 1u);
      continue;
    }
    // The placeholder plus eight triangles, one for each of the four far and four near edges.
    ASSERT_EQ(faces.size(), 9u);
    // A closed band: the four far edges and the four near edges each belong to one triangle.
    std::multiset<std::pair<Int32, Int32>> rims;
    for (size_t i = 1; i < faces.size(); ++i) {
      const auto& f = faces[i];
      ASSERT_EQ(f.size(), 3u);
      EXPECT_LT(f[0], 4) << "a triangle starts at a far point";
      EXPECT_GE(f[1], 4) << "and goes on to a near point";
      // The third point decides which rim the triangle lies on. For {1, 5, 2} the rim edge is 1-2
      // on the far side; for {1, 5, 6} it is 5-6 on the near side.
      const Int32 other = f[2] < 4 ? f[0] : f[1];
      // Ordering the pair makes an edge equal to itself walked the other way, so a repeat is
      // recognised.
      rims.insert({std::min(other, f[2]), std::max(other, f[2])});
    }
    EXPECT_EQ(rims.size(), 8u);
    const std::set<std::pair<Int32, Int32>> distinct(rims.begin(), rims.end());
    // Eight triangles always give eight entries above; the set drops repeats, so this is what
    // shows that no edge was used twice.
    EXPECT_EQ(distinct.size(), 8u);
    for (const auto& [a, b] : rims) EXPECT_EQ(a < 4, b < 4) << "a rim edge stays on its side";
  }
}

TEST_F(OpenBoxTest, BadSizesBuildNothing) {
  // NaN compares false with everything, so a plain "not above zero" check written as `w <= 0`
  // would let it through. That is why it gets cases of its own.
  constexpr Float kNaN = std::numeric_limits<Float>::quiet_NaN();
  constexpr Float kInf = std::numeric_limits<Float>::infinity();
  struct Case {
    const char* what;
    Int32 id;
    Float value;
  };
  const Case cases[] = {
      {"zero width", 2000, 0},     {"negative height", 2001, -1}, {"zero length", 2002, 0},
      {"NaN width", 2000, kNaN},   {"infinite length", 2002, kInf}, {"NaN offset", 2003, kNaN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old value is put back at the end of the case, so it must really be stored; a missing
    // entry would be read as 0 and restored as a bad size.
    ASSERT_TRUE(Data()->GetDataPointer(c.id) != nullptr);
    const Float keep = Data()->GetFloat(c.id);
    Data()->SetFloat(c.id, c.value);
    EXPECT_EQ(Evaluate(), nullptr);
    Data()->SetFloat(c.id, keep);
    // With the value restored the box builds again, which ties the empty result to that one value
    // and shows that a refusal does not stick.
    EXPECT_NE(Evaluate(), nullptr);
  }
}

} // namespace
