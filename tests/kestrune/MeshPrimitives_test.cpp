/*
 * Checks the mesh builders' vertex order, face indices and the side each face turns to. Normal and
 * Centroid carry the orientation checks: for a convex shape around the origin, a positive dot
 * product of the two means that a face turns outwards, a negative one inwards. Cube and cylinder
 * turn inwards, the open box outwards, and a cone depends on its axis letter. The probe tables are
 * tested by properties of the whole surface instead of by listed faces.
 */
#include "MeshPrimitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <utility>

namespace kestrune {
namespace {

using Face = std::vector<std::int32_t>;

// Uses the first three corners only, so it also works for a triangle stored as a quad with its
// last index repeated. The result is not normalised: its length is twice the area of that corner
// triangle.
Vector3D Normal(const Mesh& mesh, const Face& f) {
  const Vector3D& a = mesh.vertices[f[0]];
  const Vector3D& b = mesh.vertices[f[1]];
  const Vector3D& c = mesh.vertices[f[2]];
  return (b - a).Cross(c - b);
}

Vector3D Centroid(const Mesh& mesh, const Face& f) {
  Vector3D sum;
  for (std::int32_t i : f) sum += mesh.vertices[i];
  return sum * (1.0 / static_cast<double>(f.size()));
}

void ExpectVertex(const Vector3D& got, const Vector3D& expected) {
  EXPECT_NEAR(got.x, expected.x, 1e-12);
  EXPECT_NEAR(got.y, expected.y, 1e-12);
  EXPECT_NEAR(got.z, expected.z, 1e-12);
}

// Corners lie at half the sizes, so 2, 4, 6 gives 1, 2, 3 either side of the origin. Face {0, 1,
// 2, 3} at z = -3 has the normal (2, 0, 0) x (0, 4, 0) = (0, 0, 8), and the dot product with its
// centroid (0, 0, -3) is -24: inwards.
TEST(MeshPrimitives, CubeVerticesFacesAndInwardNormals) {
  const Mesh cube = CreateCube(2.0, 4.0, 6.0);
  const std::vector<Vector3D> vertices = {{-1, -2, -3}, {1, -2, -3}, {1, 2, -3}, {-1, 2, -3},
                                          {-1, -2, 3},  {1, -2, 3},  {1, 2, 3},  {-1, 2, 3}};
  ASSERT_EQ(cube.vertices.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) ExpectVertex(cube.vertices[i], vertices[i]);
  const std::vector<Face> faces = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7}, {1, 5, 6, 2}, {4, 5, 1, 0}, {3, 2, 6, 7}};
  EXPECT_EQ(cube.faces, faces);
  for (const Face& f : cube.faces) EXPECT_LT(Normal(cube, f).Dot(Centroid(cube, f)), 0.0);
}

// The first size runs along Y and the second along Z; the plane stands at x = 7 around the centre
// (1, -1). So Y spans 1 - 2 = -1 to 1 + 2 = 3, and Z spans -2 to 0.
TEST(MeshPrimitives, RectanglePlaneFacesPlusX) {
  const Mesh plane = CreateRectanglePlane(4.0, 2.0, 7.0, 1.0, -1.0);
  ASSERT_EQ(plane.vertices.size(), 4u);
  ExpectVertex(plane.vertices[0], {7, -1, -2});
  ExpectVertex(plane.vertices[1], {7, 3, -2});
  ExpectVertex(plane.vertices[2], {7, 3, 0});
  ExpectVertex(plane.vertices[3], {7, -1, 0});
  EXPECT_EQ(plane.faces, (std::vector<Face>{{0, 1, 2, 3}}));
  EXPECT_GT(Normal(plane, plane.faces[0]).x, 0.0);
}

// Every face of an open box turns away from the beam's inside: the box's
// axis runs from the origin to the centre of the far opening.
void ExpectOutwardOpenBox(const Mesh& box, double length, double offsetY, double offsetZ) {
  for (std::size_t i = 0; i < box.faces.size(); ++i) {
    SCOPED_TRACE(i);
    const Face& f = box.faces[i];
    const Vector3D n = Normal(box, f);
    const Vector3D c = Centroid(box, f);
    // The axis climbs to the offsets over the length and is held level outside it, so a collar
    // face centred behind x = 0 is measured from the X axis. With length 10 and offset 3, a side
    // centred at x = 5 is measured from y = 1.5.
    const double t = length > 0.0 ? std::clamp(c.x / length, 0.0, 1.0) : 0.0;
    const Vector3D axis(c.x, offsetY * t, offsetZ * t);
    const bool front = std::abs(n.y) < 1e-12 && std::abs(n.z) < 1e-12 && c.x > 0.0;
    if (front) {
      EXPECT_GT(n.x, 0.0) << "collar front and far plane face +X";
    } else if (std::abs(n.y) < 1e-12 && std::abs(n.z) < 1e-12) {
      EXPECT_LT(n.x, 0.0) << "the back faces -X";
    } else {
      EXPECT_GT(n.Dot(c - axis), 0.0) << "a side faces away from the axis";
    }
  }
}

// A collar adds eight vertices and eight faces to the plain eight and five. A box too short for a
// tunnel behind the collar loses four of each: 16 - 4 = 12 and 13 - 4 = 9. A far plane adds four
// vertices of its own and one face.
TEST(MeshPrimitives, OpenBoxCountsAndLayout) {
  struct Case {
    double width, height, length, oy, oz;
    bool farPlane, collar;
    std::size_t vertices, faces;
  };
  const Case cases[] = {
      {1, 1, 10, 0, 0, false, false, 8, 5},   {1, 1, 10, 0, 0, true, false, 12, 6},
      {1, 1, 10, 0, 0, false, true, 16, 13},  {1, 1, 10, 0, 0, true, true, 20, 14},
      {2, 2, 1.5, 0, 0, false, true, 12, 9},  {2, 2, 2, 0.3, -0.2, true, true, 16, 10},
      {2, 2, 30, 3, 0, false, true, 16, 13},  {2, 1, 0, 0, 0, false, true, 12, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " " << c.height << " " << c.length << " " << c.oy << " " << c.oz
                                      << " far " << c.farPlane << " collar " << c.collar);
    const Mesh box = CreateOpenBox(c.width, c.height, c.length, c.oy, c.oz, c.farPlane, c.collar);
    EXPECT_EQ(box.vertices.size(), c.vertices);
    EXPECT_EQ(box.faces.size(), c.faces);
    if (c.length > 0.0) ExpectOutwardOpenBox(box, c.length, c.oy, c.oz);
    if (c.farPlane) {
      const auto n = static_cast<std::int32_t>(c.vertices - 4);
      EXPECT_EQ(box.faces.back(), (Face{n, n + 1, n + 2, n + 3}));
      ExpectVertex(box.vertices[n], {c.length, c.oy - c.width / 2, c.oz - c.height / 2});
      ExpectVertex(box.vertices[n + 2], {c.length, c.oy + c.width / 2, c.oz + c.height / 2});
    }
  }
}

TEST(MeshPrimitives, OpenBoxWithoutCollar) {
  const Mesh box = CreateOpenBox(2.0, 1.0, 5.0, 0.5, -0.25, true, false);
  // Vertices 0 to 3 are the back at x = -0.1, as large as the opening and centred on the X axis; 4
  // to 7 are the far opening, which alone is shifted. Its Y span is 0.5 - 1 = -0.5 to 0.5 + 1 =
  // 1.5.
  ExpectVertex(box.vertices[0], {-0.1, -1.0, -0.5});
  ExpectVertex(box.vertices[2], {-0.1, 1.0, 0.5});
  ExpectVertex(box.vertices[4], {5.0, -0.5, -0.75});
  ExpectVertex(box.vertices[6], {5.0, 1.5, 0.25});
  const std::vector<Face> faces = {{3, 2, 1, 0},  {0, 1, 5, 4},  {2, 3, 7, 6},
                                   {3, 0, 4, 7},  {1, 2, 6, 5},  {8, 9, 10, 11}};
  EXPECT_EQ(box.faces, faces);
}

TEST(MeshPrimitives, OpenBoxCollarAndTunnel) {
  // cy = cz = 1, M = 1, D = 1, t = 0.1: the mouth at x = 1 has half sizes 0.05.
  const Mesh box = CreateOpenBox(1.0, 1.0, 10.0, 0.0, 0.0, false, true);
  ExpectVertex(box.vertices[0], {-0.5, -1.0, -1.0});
  ExpectVertex(box.vertices[4], {1.0, -1.0, -1.0});
  ExpectVertex(box.vertices[8], {1.0, -0.05, -0.05});
  ExpectVertex(box.vertices[10], {1.0, 0.05, 0.05});
  ExpectVertex(box.vertices[12], {10.0, -0.5, -0.5});
  // By group: the back, four outer collar sides, four front faces between the collar's edge (4 to
  // 7) and the mouth (8 to 11), then four tunnel sides out to the far opening (12 to 15).
  const std::vector<Face> faces = {
      {3, 2, 1, 0},   {0, 1, 5, 4},    {2, 3, 7, 6},    {3, 0, 4, 7},    {1, 2, 6, 5},
      {4, 5, 9, 8},   {5, 6, 10, 9},   {6, 7, 11, 10},  {7, 4, 8, 11},   {8, 9, 13, 12},
      {10, 11, 15, 14}, {11, 8, 12, 15}, {9, 10, 14, 13}};
  EXPECT_EQ(box.faces, faces);

  // Offsets (3, 0) on a 2 x 2 opening widen the collar: cy = 4.6, cz = 2.
  const Mesh skewed = CreateOpenBox(2.0, 2.0, 30.0, 3.0, 0.0, false, true);
  ExpectVertex(skewed.vertices[0], {-2.3, -4.6, -2.0});
  ExpectVertex(skewed.vertices[6], {4.6, 4.6, 2.0});
  // The mouth is the far opening shrunk towards the origin, which keeps the tunnel sides on
  // straight lines from there: the edge y = 3 - 1 = 2 at x = 30 becomes 2 * 4.6 / 30, about 0.307,
  // at x = 4.6.
  const double t = 4.6 / 30.0;
  ExpectVertex(skewed.vertices[8], {4.6, (3.0 - 1.0) * t, -t});
}

TEST(MeshPrimitives, CylinderLayoutAndSegmentFloor) {
  // Fewer than three segments count as three: two rings of three and two centres make 8 vertices;
  // three sides and two caps of three triangles make 9 faces.
  for (const std::int32_t segments : {-5, 0, 1, 2, 3}) {
    const Mesh c = CreateCylinder(1.0, 2.0, segments);
    EXPECT_EQ(c.vertices.size(), 8u) << segments;
    EXPECT_EQ(c.faces.size(), 9u) << segments;
  }
  const Mesh c = CreateCylinder(2.0, 4.0, 4);
  ExpectVertex(c.vertices[1], {0.0, -2.0, 2.0});
  ExpectVertex(c.vertices[4], {2.0, 2.0, 0.0});
  ExpectVertex(c.vertices[8], {0.0, -2.0, 0.0});
  ExpectVertex(c.vertices[9], {0.0, 2.0, 0.0});
  const std::vector<Face> faces = {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7},
                                   {8, 1, 0},    {8, 2, 1},    {8, 3, 2},    {8, 0, 3},
                                   {9, 4, 5},    {9, 5, 6},    {9, 6, 7},    {9, 7, 4}};
  EXPECT_EQ(c.faces, faces);
  for (const Face& f : c.faces) EXPECT_LT(Normal(c, f).Dot(Centroid(c, f)), 0.0) << "normals point inwards";
}

TEST(MeshPrimitives, ConeAxesAndOrientation) {
  for (const std::int32_t segments : {-1, 0, 2}) {
    const Mesh c = CreateCone(1.0, 1.0, segments, 'y');
    EXPECT_EQ(c.vertices.size(), 5u);
    EXPECT_EQ(c.faces.size(), 6u);
  }
  struct Case {
    char axis;
    Vector3D apex, firstBase, centre;
    double outward;  // sign of normal . centroid
  };
  // Of the letters tried, only lower-case x and z select their axis; the others, capitals and '\0'
  // included, give the Y cone. That one turns its faces inwards, unlike the X and Z cones, which
  // the sign records.
  const Case cases[] = {
      {'z', {0, 0, 1}, {2, 0, -1}, {0, 0, -1}, 1.0},  {'x', {1, 0, 0}, {-1, 2, 0}, {-1, 0, 0}, 1.0},
      {'y', {0, 1, 0}, {2, -1, 0}, {0, -1, 0}, -1.0}, {'Y', {0, 1, 0}, {2, -1, 0}, {0, -1, 0}, -1.0},
      {'X', {0, 1, 0}, {2, -1, 0}, {0, -1, 0}, -1.0}, {'Z', {0, 1, 0}, {2, -1, 0}, {0, -1, 0}, -1.0},
      {'\0', {0, 1, 0}, {2, -1, 0}, {0, -1, 0}, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axis);
    const Mesh cone = CreateCone(2.0, 2.0, 6, c.axis);
    ASSERT_EQ(cone.vertices.size(), 8u);
    ExpectVertex(cone.vertices[0], c.apex);
    ExpectVertex(cone.vertices[1], c.firstBase);
    ExpectVertex(cone.vertices[7], c.centre);
    // The apex is 0, the base ring 1 to 6 and the base centre 7; the sixth face of each group
    // wraps from 6 back to 1.
    EXPECT_EQ(cone.faces[0], (Face{0, 1, 2}));
    EXPECT_EQ(cone.faces[5], (Face{0, 6, 1}));
    EXPECT_EQ(cone.faces[6], (Face{7, 2, 1}));
    EXPECT_EQ(cone.faces[11], (Face{7, 1, 6}));
    for (const Face& f : cone.faces) EXPECT_GT(c.outward * Normal(cone, f).Dot(Centroid(cone, f)), 0.0);
  }
}

// The probe tables: one closed, consistently outward surface of genus 0,
// mirror-symmetric about y = 0, with the stated counts and bounds.
struct SondeCase {
  bool fine;
  std::size_t vertices, faces, triangles;
  Vector3D min, max;
};

TEST(MeshPrimitives, SondeTablesAreOneClosedSymmetricSurface) {
  const SondeCase cases[] = {
      {true, 522, 520, 0, {-0.136806936, -0.253719264, -0.746264216}, {0.105044345, 0.253719264, 0.253735784}},
      {false, 257, 264, 18, {-0.136806942, -0.25154562, -0.745197825}, {0.102514152, 0.25154562, 0.25157457}},
  };
  for (const SondeCase& c : cases) {
    SCOPED_TRACE(c.fine ? "fine" : "coarse");
    const Mesh mesh = CreateSonde(1.0, c.fine);
    ASSERT_EQ(mesh.vertices.size(), c.vertices);
    ASSERT_EQ(mesh.faces.size(), c.faces);

    Vector3D lo(1e9, 1e9, 1e9), hi(-1e9, -1e9, -1e9);
    for (const Vector3D& v : mesh.vertices) {
      lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
      hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    EXPECT_NEAR(lo.x, c.min.x, 1e-9);
    EXPECT_NEAR(lo.y, c.min.y, 1e-9);
    EXPECT_NEAR(lo.z, c.min.z, 1e-9);
    EXPECT_NEAR(hi.x, c.max.x, 1e-9);
    EXPECT_NEAR(hi.y, c.max.y, 1e-9);
    EXPECT_NEAR(hi.z, c.max.z, 1e-9);

    // Directed edges: each once, each with its reverse, so the surface is
    // closed and consistently turned.
    std::map<std::pair<int, int>, int> directed;
    std::size_t triangles = 0;
    for (const Face& f : mesh.faces) {
      ASSERT_EQ(f.size(), 4u);
      for (std::int32_t i : f) ASSERT_TRUE(i >= 0 && i < static_cast<std::int32_t>(c.vertices));
      std::vector<std::int32_t> ring(f.begin(), f.end());
      if (f[2] == f[3]) {
        // A triangle is stored as a quad whose last two indices are equal. Left in, the repeated
        // corner would yield an edge from a vertex to itself.
        ring.pop_back();
        ++triangles;
      }
      EXPECT_EQ(std::set<std::int32_t>(ring.begin(), ring.end()).size(), ring.size()) << "no degenerate face";
      for (std::size_t i = 0; i < ring.size(); ++i) ++directed[{ring[i], ring[(i + 1) % ring.size()]}];
    }
    EXPECT_EQ(triangles, c.triangles);
    for (const auto& [edge, count] : directed) {
      EXPECT_EQ(count, 1);
      EXPECT_EQ(directed.count({edge.second, edge.first}), 1u);
    }
    // Both directions are present, so half the entries are the undirected edges. For the coarse
    // model, 246 quads and 18 triangles have (984 + 54) / 2 = 519 edges, and Euler's formula gives
    // 257 - 519 + 264 = 2.
    const std::size_t edges = directed.size() / 2;
    EXPECT_EQ(static_cast<long>(c.vertices) - static_cast<long>(edges) + static_cast<long>(c.faces), 2)
        << "no holes or handles";

    // One connected piece.
    std::vector<int> parent(c.vertices);
    std::iota(parent.begin(), parent.end(), 0);
    const auto find = [&](int v) {
      while (parent[v] != v) v = parent[v] = parent[parent[v]];
      return v;
    };
    for (const auto& [edge, count] : directed) parent[find(edge.first)] = find(edge.second);
    std::set<int> roots;
    for (std::size_t v = 0; v < c.vertices; ++v) roots.insert(find(static_cast<int>(v)));
    EXPECT_EQ(roots.size(), 1u);

    // Outwards: the enclosed volume is positive (divergence theorem over a
    // fan of each face), and every face has area.
    double volume = 0.0;
    for (const Face& f : mesh.faces) {
      const std::size_t n = f[2] == f[3] ? 3 : 4;
      // Each triangle of the fan adds the signed volume of a tetrahedron with the origin. The
      // origin may lie anywhere, since the parts outside cancel on a closed surface.
      for (std::size_t i = 1; i + 1 < n; ++i) {
        volume += mesh.vertices[f[0]].Dot(mesh.vertices[f[i]].Cross(mesh.vertices[f[i + 1]])) / 6.0;
      }
      EXPECT_GT(Normal(mesh, f).Length(), 1e-8);
    }
    EXPECT_GT(volume, 0.01);

    // Mirror symmetry about y = 0: every vertex has its mirror image, and
    // every face its mirrored (reversed) face.
    std::map<std::tuple<long, long, long>, std::int32_t> at;
    // Rounding to whole units of 1e-9 makes the coordinates usable as keys. It also maps -0.0 and
    // 0.0 to the same key, so a vertex on y = 0 finds itself as its mirror image.
    const auto quantise = [](const Vector3D& v) {
      return std::make_tuple(std::lround(v.x * 1e9), std::lround(v.y * 1e9), std::lround(v.z * 1e9));
    };
    for (std::size_t i = 0; i < c.vertices; ++i) at[quantise(mesh.vertices[i])] = static_cast<std::int32_t>(i);
    std::vector<std::int32_t> mirror(c.vertices);
    for (std::size_t i = 0; i < c.vertices; ++i) {
      const Vector3D& v = mesh.vertices[i];
      const auto it = at.find(quantise({v.x, -v.y, v.z}));
      ASSERT_NE(it, at.end()) << "vertex " << i << " has no mirror image";
      mirror[i] = it->second;
    }
    // A mirror reverses the turning of a face, so the edge a to b becomes mirror[b] to mirror[a].
    for (const auto& [edge, count] : directed) {
      EXPECT_EQ(directed.count({mirror[edge.second], mirror[edge.first]}), 1u);
    }

    // Neither large face folds over: the back looks to -X, the front to +X.
    for (const Face& f : mesh.faces) {
      // True only if the test holds at each corner, so a face straddling the edge of a region is
      // left out.
      const auto onPlane = [&](auto test) {
        return std::all_of(f.begin(), f.end(), [&](std::int32_t i) { return test(mesh.vertices[i].x); });
      };
      if (onPlane([&](double x) { return x == c.min.x; })) {
        EXPECT_LT(Normal(mesh, f).x, 0.0);
      }
      if (onPlane([](double x) { return x >= 0.004; })) {
        EXPECT_GT(Normal(mesh, f).x, 0.0);
      }
    }

    // The shape: a head disc in front of the origin's Y-Z plane and a body
    // below it no wider than 0.195.
    for (const Vector3D& v : mesh.vertices) {
      if (v.z < -0.26) {
        EXPECT_LE(std::abs(v.y), 0.195 + 1e-12);
      }
      if (v.x > 0.01) {
        EXPECT_LT(std::hypot(v.y, v.z), 0.1 + 1e-9) << "only the dome rises in front";
      }
    }
  }
}

TEST(MeshPrimitives, SondeIsScaledBySize) {
  const Mesh unit = CreateSonde(1.0, false);
  const Mesh probe = CreateSonde(15.0, false);
  ASSERT_EQ(probe.vertices.size(), 257u);
  EXPECT_EQ(probe.faces, unit.faces);
  double top = -1e9, bottom = 1e9;
  for (std::size_t i = 0; i < probe.vertices.size(); ++i) {
    ExpectVertex(probe.vertices[i], unit.vertices[i] * 15.0);
    top = std::max(top, probe.vertices[i].z);
    bottom = std::min(bottom, probe.vertices[i].z);
  }
  // The unit bounds times 15: -0.745197825 gives about -11.18 and 0.25157457 about 3.77.
  EXPECT_NEAR(bottom, -11.18, 0.01);
  EXPECT_NEAR(top, 3.77, 0.01);

  // In the fine table 0.253735784 + 0.746264216 is exactly 1, so size 2 gives height 2; the coarse
  // table is slightly shorter.
  double fineTop = -1e9, fineBottom = 1e9;
  for (const Vector3D& v : CreateSonde(2.0, true).vertices) {
    fineTop = std::max(fineTop, v.z);
    fineBottom = std::min(fineBottom, v.z);
  }
  EXPECT_NEAR(fineTop - fineBottom, 2.0, 1e-9) << "the fine model is exactly one unit tall";
}

}  // namespace
}  // namespace kestrune
