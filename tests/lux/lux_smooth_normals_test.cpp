// The smooth normal of a faceted surface does not depend on how it is cut into polygons:
// a round of quads and the same round as thin triangles with their own points along the
// quads' sides give one normal at each point; a box's corner stays sharp.
#include "lux/lux_smooth_normals.h"

#include "lux_test_meshes.h"

#include "ground/plain_math.h"

#include <cinema/cinema.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace cinema;

using luxmeshtest::Built;
using luxmeshtest::Mesh;
using luxmeshtest::ObjectPtr;

// A round of `facets` quads of radius 100 cm, 200 cm high, its last side on points of its
// own where the first side's lie (as a sheet closed round writes it).
constexpr int kFacets = 24;
Built Round() {
  Built b;
  for (int j = 0; j <= 1; ++j)
    for (int i = 0; i <= kFacets; ++i) {
      const double a = 2.0 * kPi * i / kFacets;
      b.points.emplace_back(100.0 * std::sin(a), 200.0 * j, -100.0 * std::cos(a));
    }
  for (Int32 i = 0; i < kFacets; ++i) b.polygons.emplace_back(i, i + 1, i + kFacets + 2, i + kFacets + 1);
  return b;
}

// Each quad as a fan of 2 x 8 thin triangles from its first corner over its second and
// third sides: quad q's are polygons 16 q to 16 q + 15, the fourth holding the middle of
// its second side.
constexpr int kParts = 8;
Built Slivered(const Built& in) { return luxmeshtest::Slivered(in, kParts); }

TEST(LuxSmoothNormals, ARoundCutIntoSliversHasTheNormalsOfItsQuads) {
  const Built quads = Round();
  const ObjectPtr a = Mesh(quads), b = Mesh(Slivered(quads));
  LuxSmoothNormals onQuads, onSlivers;
  for (Int32 q = 0; q < kFacets; ++q) {
    const CPolygon& p = quads.polygons[size_t(q)];
    const Vector first = quads.points[size_t(p.a)], second = quads.points[size_t(p.b)];
    const Vector middle = (second + quads.points[size_t(p.c)]) * 0.5;
    // A corner on the seam, a corner, and a point of a side another quad's triangles end on.
    const struct {
      Vector at;
      Int32 sliver;
    } cases[] = {{first, 16 * q}, {second, 16 * q}, {middle, 16 * q + 3}};
    for (const auto& c : cases) {
      const Vector out(c.at.x, 0.0, c.at.z);
      const std::optional<Vector> x = onQuads.At(a.get(), q, c.at, out);
      const std::optional<Vector> y = onSlivers.At(b.get(), c.sliver, c.at, out);
      ASSERT_TRUE(x && y) << "quad " << q;
      // On the round's sides between facets the smooth surface faces straight out.
      EXPECT_LT(DegreesBetween(*x, out.GetNormalized()), 0.01) << "quad " << q << " at " << c.at.x << ", " << c.at.y;
      EXPECT_LT(DegreesBetween(*x, *y), 0.01) << "quad " << q << " at " << c.at.x << ", " << c.at.y << ", " << c.at.z;
    }
  }
}

TEST(LuxSmoothNormals, ABoxCornerStaysSharp) {
  Built box;
  for (int i = 0; i < 8; ++i) box.points.emplace_back(i & 1 ? 50 : -50, i & 2 ? 50 : -50, i & 4 ? 50 : -50);
  box.polygons = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
  const Vector outward[] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
  for (const bool slivered : {false, true}) {
    const Built mesh = slivered ? Slivered(box) : box;
    const ObjectPtr op = Mesh(mesh);
    LuxSmoothNormals smooth;
    for (Int32 face = 0; face < 6; ++face) {
      const Int32 polygon = slivered ? 16 * face : face;
      const Vector corner = mesh.points[size_t(mesh.polygons[size_t(polygon)].a)];
      const std::optional<Vector> n = smooth.At(op.get(), polygon, corner, outward[face]);
      ASSERT_TRUE(n);
      EXPECT_LT(DegreesBetween(*n, outward[face]), 1e-6) << "face " << face << (slivered ? ", slivered" : "");
    }
  }
}

}  // namespace
