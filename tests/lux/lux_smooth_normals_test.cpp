// The smooth normal of a faceted surface does not depend on how it is cut into polygons:
// a round or a ball of quads and the same as thin triangles with their own points along
// the quads' sides, or as triangles across the other diagonal, give one normal at each
// point; a box's corner stays sharp.
#include "lux/lux_smooth_normals.h"

#include "lux/lux_mesh_faces.h"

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
  const LuxMeshFaces facesA(a.get()), facesB(b.get());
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
      const std::optional<Vector> x = onQuads.At(facesA, q, c.at, out);
      const std::optional<Vector> y = onSlivers.At(facesB, c.sliver, c.at, out);
      ASSERT_TRUE(x && y) << "quad " << q;
      // On the round's sides between facets the smooth surface faces straight out.
      EXPECT_LT(DegreesBetween(*x, out.GetNormalized()), 0.01) << "quad " << q << " at " << c.at.x << ", " << c.at.y;
      EXPECT_LT(DegreesBetween(*x, *y), 0.01) << "quad " << q << " at " << c.at.x << ", " << c.at.y << ", " << c.at.z;
    }
  }
}

// A coarse ball: `rings` bands of `around` quads between its poles, each pole a point of
// its own per quad (as a sphere primitive writes it).
Built Ball(int rings, int around) {
  Built b;
  for (int j = 0; j <= rings; ++j)
    for (int i = 0; i < around; ++i) {
      const double polar = kPi * j / rings, a = 2.0 * kPi * i / around;
      b.points.emplace_back(150.0 * std::sin(polar) * std::sin(a), 150.0 * std::cos(polar),
                            150.0 * std::sin(polar) * std::cos(a));
    }
  for (Int32 j = 0; j < rings; ++j)
    for (Int32 i = 0; i < around; ++i) {
      const Int32 n = Int32(around), i1 = (i + 1) % n;
      b.polygons.emplace_back(j * n + i, j * n + i1, (j + 1) * n + i1, (j + 1) * n + i);
    }
  return b;
}

// Each quad as two triangles across its other diagonal, from its second corner: quad q's
// are polygons 2 q and 2 q + 1.
Built Halved(const Built& in) {
  Built b{in.points, {}};
  for (const CPolygon& q : in.polygons) {
    b.polygons.emplace_back(q.b, q.c, q.d, q.d);
    b.polygons.emplace_back(q.b, q.d, q.a, q.a);
  }
  return b;
}

// A coarse ball, cut into slivers or halved across the other diagonal, has the normals of
// its quads inside them too, not only at their corners and sides: a ball's edge is met at
// the angle its quads give, however an export cut them.
TEST(LuxSmoothNormals, ABallCutIntoTrianglesHasTheNormalsOfItsQuadsWithin) {
  const Built quads = Ball(4, 7);
  const ObjectPtr a = Mesh(quads);
  const LuxMeshFaces facesA(a.get());
  LuxSmoothNormals onQuads;
  for (const bool slivered : {true, false}) {
    const Built cut = slivered ? Slivered(quads) : Halved(quads);
    const int per = slivered ? 2 * kParts : 2;
    const ObjectPtr b = Mesh(cut);
    const LuxMeshFaces facesB(b.get());
    LuxSmoothNormals onCut;
    for (Int32 q = 0; q < Int32(quads.polygons.size()); ++q) {
      const CPolygon& p = quads.polygons[size_t(q)];
      const Vector c[4] = {quads.points[size_t(p.a)], quads.points[size_t(p.b)], quads.points[size_t(p.c)],
                           quads.points[size_t(p.d)]};
      for (const double s : {0.2, 0.5, 0.8})
        for (const double t : {0.2, 0.5, 0.8}) {
          const Vector at = (c[0] * (1 - s) + c[1] * s) * (1 - t) + (c[3] * (1 - s) + c[2] * s) * t;
          const std::optional<Vector> x = onQuads.At(facesA, q, at, at);
          // The triangle holding the point, seen from the ball's middle.
          std::optional<Vector> y;
          for (Int32 k = per * q; k < per * (q + 1) && !y; ++k) {
            const CPolygon& tp = cut.polygons[size_t(k)];
            const Vector t0 = cut.points[size_t(tp.a)], t1 = cut.points[size_t(tp.b)], t2 = cut.points[size_t(tp.c)];
            const Vector n = maxon::Cross(t1 - t0, t2 - t0);
            if (!(n.GetLength() > 1e-9)) continue;
            const auto side = [&](const Vector& u, const Vector& v) {
              return maxon::Dot(maxon::Cross(u - at, v - at), n);
            };
            if (side(t0, t1) >= -1e-6 && side(t1, t2) >= -1e-6 && side(t2, t0) >= -1e-6)
              y = onCut.At(facesB, k, at, at);
          }
          ASSERT_TRUE(x && y) << "quad " << q;
          EXPECT_LT(DegreesBetween(*x, *y), 0.01)
              << (slivered ? "slivers" : "halves") << ", quad " << q << " at " << s << ", " << t;
        }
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
    const LuxMeshFaces faces(op.get());
    LuxSmoothNormals smooth;
    for (Int32 face = 0; face < 6; ++face) {
      const Int32 polygon = slivered ? 16 * face : face;
      const Vector corner = mesh.points[size_t(mesh.polygons[size_t(polygon)].a)];
      const std::optional<Vector> n = smooth.At(faces, polygon, corner, outward[face]);
      ASSERT_TRUE(n);
      EXPECT_LT(DegreesBetween(*n, outward[face]), 1e-6) << "face " << face << (slivered ? ", slivered" : "");
    }
  }
}

}  // namespace
