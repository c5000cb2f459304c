// The Frame: its defaults, the cage it builds through the host's evaluation, the arms that
// merge when the box is too small for them, and nothing at all from bad sizes.
#include "frame/frame.h"

#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"

#include "host_testing.h"
#include "host_testing_gui.h"

#include <gtest/gtest.h>

#include "companion_generator_fixture.h"

#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace {

using namespace cinema;

class FrameTest : public bwtest::CompanionGeneratorTest {
protected:
  void SetUp() override {
    Start(RegisterFrame, ID_FRAME);
    if (HasFatalFailure()) return;
    frame = object;
  }
  void Set(Float w, Float h, Float d, Float t) {
    BaseContainer* bc = frame->GetDataInstance();
    bc->SetFloat(2000, w);
    bc->SetFloat(2001, h);
    bc->SetFloat(2002, d);
    bc->SetFloat(2003, t);
    frame->SetDirty(DIRTYFLAGS::DATA);
  }
  BaseObject* frame = nullptr;
};

TEST_F(FrameTest, RegistersHiddenAndInitWritesItsDefaults) {
  bwtest::ExpectHiddenObjectRegistration(ID_FRAME, "Frame", "frame");

  const BaseContainer* bc = frame->GetDataInstance();
  EXPECT_EQ(bc->GetFloat(2000), 200.0);
  EXPECT_EQ(bc->GetFloat(2001), 200.0);
  EXPECT_EQ(bc->GetFloat(2002), 200.0);
  EXPECT_EQ(bc->GetFloat(2003), 9.0);

  Description desc;
  ASSERT_TRUE(desc.LoadDescription(ID_FRAME));
  for (Int32 id = 2000; id <= 2003; ++id) EXPECT_NE(desc.Find(id), nullptr) << id;
}

TEST_F(FrameTest, DefaultsBuildTheCageWithItsPhongTag) {
  PolygonObject* mesh = Evaluate();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetPointCount(), 336);
  EXPECT_EQ(mesh->GetPolygonCount(), 352);

  const Vector* p = mesh->GetPointR();
  // Corner 0 is the (+x, +y, +z) corner: template point 0 is its x arm's end at
  // Ex = 100 - 3.5 x 9, point 20 a bevel near the outer corner; corner 7 mirrors it.
  EXPECT_EQ(p[0], Vector(68.5, 100 - 0.892 * 9, 100));
  EXPECT_EQ(p[20], Vector(100 - 0.892 * 9, 100 - 9, 100 - 9));
  EXPECT_EQ(p[7 * 42 + 20], Vector(-(100 - 0.892 * 9), -(100 - 9), -(100 - 9)));
  for (Int32 i = 0; i < 336; ++i) {
    EXPECT_LE(std::abs(p[i].x), 100.0);
    EXPECT_LE(std::abs(p[i].y), 100.0);
    EXPECT_LE(std::abs(p[i].z), 100.0);
  }

  // Two triangles per corner; the first x bar joins corner 0's loop to corner 1's.
  Int32 triangles = 0;
  for (Int32 i = 0; i < 352; ++i) triangles += mesh->GetPolygonR()[i].IsTriangle() ? 1 : 0;
  EXPECT_EQ(triangles, 16);
  EXPECT_EQ(mesh->GetPolygonR()[0], CPolygon(32, 37, 27, 24));
  EXPECT_EQ(mesh->GetPolygonR()[42 - 24], CPolygon(20, 21, 22, 22));
  EXPECT_EQ(mesh->GetPolygonR()[32 + 0], CPolygon(42 + 24, 42 + 27, 42 + 37, 42 + 32));
  EXPECT_EQ(mesh->GetPolygonR()[256], CPolygon(2, 5, 42 + 5, 42 + 2));

  BaseTag* phong = mesh->GetTag(Tphong);
  ASSERT_NE(phong, nullptr);
  EXPECT_TRUE(phong->GetDataInstance()->GetBool(1001));
  EXPECT_EQ(phong->GetDataInstance()->GetFloat(1002), 0.6981317007977318);
  EXPECT_TRUE(phong->GetDataInstance()->GetBool(1003));
}

TEST_F(FrameTest, ArmsTooLongForTheBoxMergeAndTheCageStaysClosed) {
  struct Case {
    const char* what;
    Float w, h, d, t;
    Int32 points, polygons;
  };
  // Each merged axis saves 4 x 8 points and its 4 bars of 8 quads.
  const Case cases[] = {
      {"defaults", 200, 200, 200, 9, 336, 352},
      {"narrow: x arms meet", 50, 200, 200, 9, 304, 320},
      {"arm ends exactly at the middle merge too", 63, 200, 200, 9, 304, 320},
      {"flat: x and y arms meet", 50, 60, 200, 9, 272, 288},
      {"small cube: every arm meets", 40, 40, 40, 9, 240, 256},
      {"thickness 80 out of range: 25, and the z arms meet", 400, 300, 100, 80, 304, 320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(c.w, c.h, c.d, c.t);
    PolygonObject* mesh = Evaluate();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetPointCount(), c.points);
    ASSERT_EQ(mesh->GetPolygonCount(), c.polygons);

    // No two points coincide: merged arm ends share one point.
    const Vector* p = mesh->GetPointR();
    for (Int32 i = 0; i < c.points; ++i) {
      for (Int32 j = i + 1; j < c.points; ++j) ASSERT_GT((p[i] - p[j]).GetLength(), 1e-9) << i << " " << j;
    }
    // A closed, consistently wound surface: every directed edge once, matched by its reverse.
    std::map<std::pair<Int32, Int32>, Int32> edges;
    for (Int32 i = 0; i < c.polygons; ++i) {
      const CPolygon& f = mesh->GetPolygonR()[i];
      const Int32 n = f.IsTriangle() ? 3 : 4;
      const Int32 v[4] = {f.a, f.b, f.c, f.d};
      for (Int32 k = 0; k < n; ++k) ++edges[{v[k], v[(k + 1) % n]}];
    }
    for (const auto& [e, count] : edges) {
      ASSERT_EQ(count, 1) << e.first << "->" << e.second;
      ASSERT_EQ(edges.count({e.second, e.first}), 1u) << e.first << "->" << e.second;
    }
  }
}

TEST_F(FrameTest, ThicknessOutsideItsRangeIsAQuarterOfTheSmallestSide) {
  constexpr Float kNaN = std::numeric_limits<Float>::quiet_NaN();
  Set(120, 80, 100, 20);
  std::vector<Vector> quarter;
  {
    PolygonObject* mesh = Evaluate();
    ASSERT_NE(mesh, nullptr);
    quarter.assign(mesh->GetPointR(), mesh->GetPointR() + mesh->GetPointCount());
  }
  for (Float t : {0.0, -3.0, 40.0, 1000.0, kNaN}) {
    SCOPED_TRACE(t);
    Set(120, 80, 100, t);
    PolygonObject* mesh = Evaluate();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(size_t(mesh->GetPointCount()), quarter.size());
    for (size_t i = 0; i < quarter.size(); ++i) ASSERT_EQ(mesh->GetPointR()[i], quarter[i]) << i;
  }
}

TEST_F(FrameTest, BadSizesBuildNothing) {
  constexpr Float kNaN = std::numeric_limits<Float>::quiet_NaN();
  constexpr Float kInf = std::numeric_limits<Float>::infinity();
  struct Case {
    const char* what;
    Float w, h, d;
  };
  const Case cases[] = {
      {"zero width", 0, 200, 200},   {"negative height", 200, -1, 200}, {"zero depth", 200, 200, 0},
      {"NaN width", kNaN, 200, 200}, {"infinite depth", 200, 200, kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(c.w, c.h, c.d, 9);
    EXPECT_EQ(Evaluate(), nullptr);
  }
}

} // namespace
