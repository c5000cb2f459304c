// The flat faces of a mesh: polygons that join side by side and lie within 5 cm of one
// plane are one face, as a designer sees an uneven wall, and so is a wall uneven by up to
// 10 cm while it does not bend; the edge and back of a board, two walls at a corner, two
// panels apart, a fold and a pleat stay faces of their own.
#include "lux/lux_mesh_faces.h"

#include "lux_test_meshes.h"
#include "test_meshes.h"
#include "venue_scenes.h"

#include <cinema/cinema.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace cinema;

using luxmeshtest::Built;
using luxmeshtest::Mesh;
using luxmeshtest::ObjectPtr;
using luxmeshtest::Slivered;

// How far a grid point stands off the plane z = 0: up to 2.5 cm either way, so that
// neighbouring points lie up to 5 cm apart and a 5 cm quad tilts up to 45 degrees.
double Bump(int i, int j) { return 2.5 * std::sin(i * 12.9898 + j * 78.233) * (((i * 7 + j * 3) % 5) / 4.0); }

// A wall in the plane z = 0 (its front towards -z), w x h cm from (0, 0), of cols x rows
// quads sharing their corners, each corner bumped by bump; then what `more` adds.
Built Grid(double w, double h, int cols, int rows, const std::function<double(int, int)>& bump) {
  Built b;
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i <= cols; ++i) b.points.emplace_back(w * i / cols, h * j / rows, bump(i, j));
  const auto at = [&](int i, int j) { return Int32(j * (cols + 1) + i); };
  // Wound so that the normal by the winding points to -z.
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) b.polygons.emplace_back(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
  return b;
}
// The wall made a board `depth` cm thick: a flat back of as many quads at z = depth, and
// four edges of a quad along each side of a front quad.
void Board(Built& b, int cols, int rows, double depth) {
  const Int32 base = Int32(b.points.size());
  for (Int32 k = 0; k < base; ++k) b.points.emplace_back(b.points[size_t(k)].x, b.points[size_t(k)].y, depth);
  const auto at = [&](int i, int j) { return Int32(j * (cols + 1) + i); };
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i)  // the back, facing +z
      b.polygons.emplace_back(base + at(i, j), base + at(i + 1, j), base + at(i + 1, j + 1), base + at(i, j + 1));
  for (int i = 0; i < cols; ++i) {
    b.polygons.emplace_back(at(i, 0), at(i + 1, 0), base + at(i + 1, 0), base + at(i, 0));  // bottom, facing -y
    b.polygons.emplace_back(at(i + 1, rows), at(i, rows), base + at(i, rows), base + at(i + 1, rows));
  }
  for (int j = 0; j < rows; ++j) {
    b.polygons.emplace_back(at(0, j + 1), at(0, j), base + at(0, j), base + at(0, j + 1));  // left, facing -x
    b.polygons.emplace_back(at(cols, j), at(cols, j + 1), base + at(cols, j + 1), base + at(cols, j));
  }
}

// A venue's mesh by name, and the mesh as the faces read it, scaled about the origin.
struct Drawn {
  const char* name;
  bwvenue::Mesh drawn;
};
Built BuiltOf(const bwvenue::Mesh& mesh, double scale = 1.0) {
  Built b;
  for (const bwref::V3& p : mesh.points) b.points.emplace_back(p.x * scale, p.y * scale, p.z * scale);
  for (const bwref::Quad& q : mesh.polygons) b.polygons.emplace_back(q[0], q[1], q[2], q[3]);
  return b;
}

TEST(LuxMeshFacesTest, PolygonsWithinFiveCentimetresOfOnePlaneAreOneFace) {
  const auto flat = [](int, int) { return 0.0; };
  struct Case {
    std::string name;
    Built mesh;
    size_t faces;        // how many faces the mesh has
    size_t frontPolygons;  // how many polygons the face of polygon 0 holds
    double frontArea;      // cm2, as its plane sees it
  };
  std::vector<Case> cases;
  // 60 x 20 quads of 5 cm, each corner up to 2.5 cm off: one face of 300 x 100 cm.
  cases.push_back({"uneven wall", Grid(300, 100, 60, 20, Bump), 1, 1200, 30000.0});
  // A flat wall of 5 cm quads whose first quad, where the face starts to grow, is a steep
  // bump: its far corner 4.5 cm off, so that its own plane tilts 32 degrees and leaves the
  // wall by 5 cm a few quads away. The plane fitted again as the face grows follows the
  // wall: one face of every quad.
  cases.push_back({"first quad a steep bump",
                   Grid(300, 100, 60, 20, [](int i, int j) { return i == 1 && j == 1 ? 4.5 : 0.0; }), 1, 1200,
                   30000.0});
  // The same made a board 10 cm thick: the front, the back and four edges, each edge's
  // quads in one plane square to the front.
  {
    Built b = Grid(300, 100, 60, 20, Bump);
    Board(b, 60, 20, 10.0);
    cases.push_back({"uneven board", b, 6, 1200, 30000.0});
  }
  // A flat board 2 cm thick: its edges lie within 5 cm of the front's plane but stand
  // square to it, its back faces away: 1 + 1 + 4 x 1 faces.
  {
    Built b = Grid(300, 100, 1, 1, flat);
    Board(b, 1, 1, 2.0);
    cases.push_back({"thin board", b, 6, 1, 30000.0});
  }
  // Finely rough: each corner 0 to 6 cm towards the front in a regular pattern, point (i, j)
  // at ((7 i + 13 j) mod 5) x 1.5 cm, so that every quad is a bump's flank tilted 25 to 60
  // degrees in quads of 2.8 x 2 cm (a 14 x 4 m wall in 100,000 of them), 55 to 80 degrees
  // in quads of 0.89 x 0.63 cm (that wall in 1,000,000, whole). All lie within 3 cm of the
  // wall's middle plane: one face, however far the quad it starts from tilts, and however
  // far it grows before its plane is fitted again.
  const auto fine = [](int i, int j) { return -1.5 * ((7 * i + 13 * j) % 5); };
  cases.push_back({"finely rough, quads of 2.8 cm", Grid(280, 100, 100, 50, fine), 1, 5000, 28000.0});
  cases.push_back({"finely rough, quads of 0.89 cm", Grid(1400, 400, 1581, 632, fine), 1, 1581 * 632, 560000.0});
  // Two walls at a corner sharing their edge: the second turned 90 degrees into +z.
  {
    Built b = Grid(300, 100, 3, 1, flat);
    const Int32 base = Int32(b.points.size());
    b.points.emplace_back(300, 0, 100);
    b.points.emplace_back(300, 100, 100);
    b.polygons.emplace_back(3, 7, base + 1, base);
    cases.push_back({"corner", b, 2, 3, 30000.0});
  }
  // Two flat halves of 2 m creased by 3 degrees: the far end stands 200 sin 3 = 10.5 cm
  // off the first half's plane, more than any plane between could hold within 5 cm.
  {
    const double t = std::tan(3.0 * M_PI / 180.0);
    Built b = Grid(400, 100, 2, 1, [&](int i, int) { return i == 2 ? 200.0 * t : 0.0; });
    cases.push_back({"creased 3 degrees", b, 2, 1, 20000.0});
  }
  // Two walls meeting at a corner of 150 degrees: the second's far end stands 200 sin 30
  // = 100 cm off the first's plane.
  {
    const double t = std::tan(30.0 * M_PI / 180.0);
    Built b = Grid(400, 100, 2, 1, [&](int i, int) { return i == 2 ? 200.0 * t : 0.0; });
    cases.push_back({"corner of 150 degrees", b, 2, 1, 20000.0});
  }
  // Creased by 1 degree: its ends lie 200 sin 1 / 2 = 1.75 cm either side of the plane
  // through both halves: one face, the 400 cm x 100 cm seen along that plane's normal.
  {
    const double t = std::tan(1.0 * M_PI / 180.0);
    Built b = Grid(400, 100, 2, 1, [&](int i, int) { return i == 2 ? 200.0 * t : 0.0; });
    cases.push_back({"creased 1 degree", b, 1, 2, 40000.0});
  }
  // A 1 m panel and a 4 cm strip along its side, bent towards the front by 74 and 76
  // degrees: the strip's far side stands 3.85 and 3.88 cm off the panel's plane, within
  // 5 cm, so only the way it faces decides. Short of 75 degrees it is a bump of the panel,
  // which then shows the two areas' sum along their summed normal:
  // |10000 + 400 e^(i 74 deg)| cm2; past it, the edge of a board.
  for (const double degrees : {74.0, 76.0}) {
    const double r = degrees * M_PI / 180.0;
    Built b = Grid(100, 100, 1, 1, flat);
    b.points.emplace_back(100 + 4 * std::cos(r), 0, -4 * std::sin(r));
    b.points.emplace_back(100 + 4 * std::cos(r), 100, -4 * std::sin(r));
    b.polygons.emplace_back(1, 3, 5, 4);
    const bool bump = degrees < 75.0;
    cases.push_back({"a strip bent " + std::to_string(int(degrees)) + " degrees", b, bump ? 1u : 2u, bump ? 2u : 1u,
                     bump ? std::sqrt(1e8 + 400.0 * 400.0 + 2.0 * 10000.0 * 400.0 * std::cos(r)) : 10000.0});
  }
  // Each quad of a wall a fan of thin triangles from its first corner, the points along its
  // two far sides its own: those sides meet the neighbours' whole sides in T-junctions.
  for (const bool uneven : {false, true}) {
    const Built b = Slivered(uneven ? Grid(300, 100, 60, 20, Bump) : Grid(300, 200, 3, 2, flat), 4);
    cases.push_back({uneven ? "uneven wall in slivers" : "flat wall in slivers", b, 1, b.polygons.size(),
                     uneven ? 30000.0 : 60000.0});
  }
  // Quads that do not share points but meet side to side.
  {
    Built b;
    for (int i = 0; i < 3; ++i) {
      const Int32 base = Int32(b.points.size());
      for (const Vector& p : {Vector(100 * i, 0, 0), Vector(100 * i, 100, 0), Vector(100 * i + 100, 100, 0), Vector(100 * i + 100, 0, 0)})
        b.points.push_back(p);
      b.polygons.emplace_back(base, base + 1, base + 2, base + 3);
    }
    cases.push_back({"apart in the mesh, joined in place", b, 1, 3, 30000.0});
  }
  // A soup: the triangles of 60 x 20 quads of 5 cm, each with points of its own, every
  // third wound the other way, each up to 2 cm before or behind the plane.
  {
    const Built grid = Grid(300, 100, 60, 20, flat);
    Built b;
    for (const CPolygon& q : grid.polygons)
      for (const std::array<Int32, 3>& t : {std::array<Int32, 3>{q.a, q.b, q.c}, std::array<Int32, 3>{q.a, q.c, q.d}}) {
        const Int32 base = Int32(b.points.size()), k = Int32(b.polygons.size());
        const double depth = 2.0 * std::sin(k * 12.9898);
        for (const Int32 p : t) b.points.push_back(grid.points[size_t(p)] + Vector(0, 0, depth));
        b.polygons.push_back(k % 3 == 1 ? CPolygon(base + 2, base + 1, base) : CPolygon(base, base + 1, base + 2));
      }
    cases.push_back({"a soup wound either way", b, 1, 2400, 30000.0});
  }
  // Two panels of one mesh in one plane, 1 cm apart: they do not join.
  {
    Built b = Grid(100, 100, 1, 1, flat);
    const Int32 base = Int32(b.points.size());
    for (const Vector& p : {Vector(101, 0, 0), Vector(101, 100, 0), Vector(201, 100, 0), Vector(201, 0, 0)})
      b.points.push_back(p);
    b.polygons.emplace_back(base, base + 1, base + 2, base + 3);
    cases.push_back({"two panels apart", b, 2, 1, 10000.0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjectPtr op = Mesh(c.mesh.points, c.mesh.polygons);
    const LuxMeshFaces faces(op.get());
    EXPECT_EQ(faces.Faces().size(), c.faces);
    const LuxMeshFace* front = faces.FaceOf(0);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->polygons.size(), c.frontPolygons);
    EXPECT_NEAR(front->area, c.frontArea, c.frontArea * 2e-4);
    // Every polygon in exactly one face.
    size_t held = 0;
    for (const LuxMeshFace& f : faces.Faces()) held += f.polygons.size();
    EXPECT_EQ(held, c.mesh.polygons.size());
    for (Int32 i = 0; i < Int32(c.mesh.polygons.size()); ++i) ASSERT_NE(faces.FaceOf(i), nullptr) << i;
  }
}

// A curved surface of flat quads is the same faces however its quads are cut: each quad as
// two triangles, or as fans of slivers with points of their own along two of its sides.
// A cylinder's arc of quads 20 cm wide (a few of them lie within 5 cm of one plane), the
// same two quads high, a band of a ball in trapezoids, and a cove of a few long facets (a
// wall, a quarter round and a ceiling of one mesh, its outline off any one plane): the
// faces, their polygons by the quads they cut, and their areas as their planes see them
// are those of the quads.
TEST(LuxMeshFacesTest, ACurvedSurfaceIsTheSameFacesHoweverItsQuadsAreCut) {
  // A sheet of cols x rows quads, point (i, j) at `at`, each quad's corners (i, j),
  // (i, j + 1), (i + 1, j + 1), (i + 1, j).
  const auto sheet = [](int cols, int rows, const std::function<Vector(int, int)>& at) {
    Built b;
    for (int j = 0; j <= rows; ++j)
      for (int i = 0; i <= cols; ++i) b.points.push_back(at(i, j));
    const auto id = [&](int i, int j) { return Int32(j * (cols + 1) + i); };
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < cols; ++i) b.polygons.emplace_back(id(i, j), id(i, j + 1), id(i + 1, j + 1), id(i + 1, j));
    return b;
  };
  const auto arc = [](int i, int j, int rows) {
    const double a = (-45.0 + 90.0 * i / 96.0) * M_PI / 180.0;
    return Vector(300.0 * std::sin(a), 200.0 * j / rows, 300.0 * std::cos(a));
  };
  struct Case {
    const char* name;
    Built quads;
  };
  // In quads of about 5 cm, which a face of a few of them takes in as a bump's flanks.
  const Case cases[] = {
      {"a cylinder's arc", sheet(96, 40, [&](int i, int j) { return arc(i, j, 40); })},
      {"a cylinder's arc twice as many quads high", sheet(96, 80, [&](int i, int j) { return arc(i, j, 80); })},
      {"a band of a ball", sheet(96, 40, [](int i, int j) {
         const double a = (-60.0 + 120.0 * i / 96.0) * M_PI / 180.0, b = (-30.0 + 60.0 * j / 40.0) * M_PI / 180.0;
         return Vector(200.0 * std::cos(b) * std::sin(a), 200.0 * std::sin(b), 200.0 * std::cos(b) * std::cos(a));
       })},
      {"a cove: a wall, a quarter round of 20 facets and a ceiling, 14 m long", sheet(1, 22, [](int i, int j) {
         const double x = -700.0 + 1400.0 * i;
         if (j == 0) return Vector(x, 0.0, 1600.0);
         if (j == 22) return Vector(x, 600.0, 0.0);
         const double a = 0.5 * M_PI * (j - 1) / 20.0;
         return Vector(x, 350.0 + 250.0 * std::sin(a), 1350.0 + 250.0 * std::cos(a));
       })},
  };
  // Each quad as the two triangles across its first corner, and as four slivers a side.
  const auto triangles = [](const Built& in) {
    Built b{in.points, {}};
    for (const CPolygon& q : in.polygons) {
      b.polygons.emplace_back(q.a, q.b, q.c, q.c);
      b.polygons.emplace_back(q.a, q.c, q.d, q.d);
    }
    return b;
  };
  struct Cut {
    const char* name;
    std::function<Built(const Built&)> cut;
    size_t perQuad;  // polygons each quad becomes, in the quads' order
  };
  const Cut cuts[] = {{"as two triangles", triangles, 2}, {"in slivers", [](const Built& b) { return Slivered(b, 4); }, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjectPtr whole = Mesh(c.quads);
    const LuxMeshFaces quads(whole.get());
    ASSERT_GT(quads.Faces().size(), 1u);
    ASSERT_LT(quads.Faces().size(), c.quads.polygons.size());
    for (const Cut& cut : cuts) {
      SCOPED_TRACE(cut.name);
      const ObjectPtr op = Mesh(cut.cut(c.quads));
      const LuxMeshFaces faces(op.get());
      ASSERT_EQ(faces.Faces().size(), quads.Faces().size());
      for (size_t f = 0; f < faces.Faces().size(); ++f) {
        const LuxMeshFace& face = faces.Faces()[f];
        const LuxMeshFace& was = quads.Faces()[f];
        EXPECT_NEAR(face.area, was.area, was.area * 1e-9) << "face " << f;
        EXPECT_NEAR(maxon::Dot(face.normal, was.normal), 1.0, 1e-9) << "face " << f;
        EXPECT_EQ(face.polygons.size(), was.polygons.size() * cut.perQuad) << "face " << f;
        for (const Int32 q : was.polygons)
          EXPECT_EQ(faces.FaceOf(q * Int32(cut.perQuad)), &face) << "quad " << q;
      }
    }
  }
}

// A drawn curve's facets, each wider than a bump's flank, make the faces they make ten
// times as large, where they lie far outside the band: a column 70 cm across whose 9 cm
// facets lie within 5 cm of their neighbours' planes is a face a facet. Lit as one face in
// its plane, a few facets took light where they do not stand.
TEST(LuxMeshFacesTest, ADrawnCurveIsTheSameFacesAtAnySize) {
  const Drawn cases[] = {
      {"a column of 24 facets", bwvenue::Round("Column", 35.0, 0.0, 0.0, 0.0, 360.0, 24, 300.0)},
      {"a slim column of 16 facets wound the other way",
       bwvenue::Flipped(bwvenue::Round("Column", 20.0, 0.0, 0.0, 0.0, 360.0, 16, 500.0))},
      {"a half column of 16 facets", bwvenue::Round("Column", 50.0, 0.0, 0.0, -90.0, 90.0, 16, 400.0)},
  };
  const auto scaled = [](const bwvenue::Mesh& mesh, double scale) { return Mesh(BuiltOf(mesh, scale)); };
  for (const Drawn& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjectPtr drawnMesh = scaled(c.drawn, 1.0), largeMesh = scaled(c.drawn, 10.0);
    const LuxMeshFaces drawn(drawnMesh.get()), large(largeMesh.get());
    ASSERT_EQ(drawn.Faces().size(), large.Faces().size());
    const Int32 count = Int32(c.drawn.polygons.size());
    for (Int32 q = 0; q < count; ++q) {
      ASSERT_EQ(drawn.FaceOf(q) == nullptr, large.FaceOf(q) == nullptr) << "polygon " << q;
      if (!drawn.FaceOf(q)) continue;
      EXPECT_EQ(drawn.FaceOf(q)->polygons, large.FaceOf(q)->polygons) << "polygon " << q;
    }
  }
  // The column's facets turn 15 degrees apart: each is a face of its own.
  const ObjectPtr column = scaled(cases[0].drawn, 1.0);
  EXPECT_EQ(LuxMeshFaces(column.get()).Faces().size(), cases[0].drawn.polygons.size());
}

// A scanned wall 14 x 4 m, its outline kept and its inner points moved up to a few cm
// along its normal, is the same faces at half, once and ten times its size: its relief
// grows with it, and ten times as large leaves the 5 cm band. Read facet by facet there,
// its faces measured its slopes where the drawn wall's measure its plane. So is one with a
// recess, which keeps it from being one scanned polygon: its wall, the recess's back and
// its reveals.
TEST(LuxMeshFacesTest, AScannedWallIsTheSameFacesAtAnySize) {
  struct Case {
    const char* name;
    int cols, rows;
    double noiseCm;
    std::vector<bwvenue::Recess> recesses = {};
    double deepCm = 0.0;
  };
  const Case cases[] = {
      {"10 cm cells, 4 cm off", 140, 40, 4.0},
      {"4 cm cells, 3 cm off", 350, 100, 3.0},
      {"5 cm cells, 1.7 cm off", 280, 80, 1.7},
      {"10 cm cells, 3 cm off, a recess 20 cm deep", 140, 40, 3.0, {{-200, -60, 120, 220}}, 20.0},
      {"5 cm cells, 2 cm off, two recesses 12 cm deep", 280, 80, 2.0, {{100, 180, 50, 150}, {-400, -250, 200, 320}},
       12.0},
  };
  for (const Case& c : cases) {
    const bwvenue::Mesh wall = bwvenue::ScannedWall("Front Wall", c.cols, c.rows, c.noiseCm, 7, c.recesses, c.deepCm);
    const ObjectPtr drawnMesh = Mesh(BuiltOf(wall));
    const LuxMeshFaces drawn(drawnMesh.get());
    if (c.recesses.empty()) {
      ASSERT_EQ(drawn.Faces().size(), 1u) << c.name;
    }
    // The wall itself, round the recess, is one face.
    const LuxMeshFace* front = drawn.FaceOf(0);
    ASSERT_TRUE(front) << c.name;
    EXPECT_GT(front->area, 0.9 * 1400.0 * 400.0) << c.name;
    for (const double scale : {0.5, 10.0}) {
      // Half as large, the recess's relief lies within the 5 cm band.
      if (scale < 1.0 && !c.recesses.empty()) continue;
      SCOPED_TRACE(std::string(c.name) + ", scaled by " + std::to_string(scale));
      const ObjectPtr scaledMesh = Mesh(BuiltOf(wall, scale));
      const LuxMeshFaces scaled(scaledMesh.get());
      ASSERT_EQ(scaled.Faces().size(), drawn.Faces().size());
      for (Int32 q = 0; q < Int32(wall.polygons.size()); ++q) {
        const LuxMeshFace* was = drawn.FaceOf(q);
        const LuxMeshFace* is = scaled.FaceOf(q);
        ASSERT_EQ(was == nullptr, is == nullptr) << "polygon " << q;
        if (!was || was->polygons.front() != q) continue;
        EXPECT_EQ(is->polygons, was->polygons) << "polygon " << q;
        EXPECT_NEAR(maxon::Dot(is->normal, was->normal), 1.0, 1e-9) << "polygon " << q;
        EXPECT_NEAR(is->area, was->area * scale * scale, was->area * scale * scale * 1e-9) << "polygon " << q;
      }
    }
  }
}

// A scanned wall with pilasters from its foot to its top, which take its outline off its
// plane, is the same wall at ten times its size: each face of a square metre or more (a
// stretch of wall, a pilaster's front) is of the same polygons, its plane turned alike and
// its area grown with it. Its 5 cm band held, ten times as large it broke into its facets.
TEST(LuxMeshFacesTest, AScannedWallWithPilastersIsTheSameWallAtAnySize) {
  struct Case {
    const char* name;
    int cols, rows;
    double noiseCm;
    std::vector<bwvenue::Recess> pilasters;
    double outCm;
  };
  const Case cases[] = {
      {"5 cm cells, 3 cm off, a pilaster 15 cm out", 280, 80, 3.0, {{-150, -50, 0, 400}}, 15.0},
      {"4 cm cells, 2 cm off, two pilasters 8 cm out", 350, 100, 2.0, {{-450, -380, 0, 400}, {200, 320, 0, 400}}, 8.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bwvenue::Mesh wall = bwvenue::ScannedWall("Front Wall", c.cols, c.rows, c.noiseCm, 7, c.pilasters, -c.outCm);
    const ObjectPtr drawnMesh = Mesh(BuiltOf(wall)), largeMesh = Mesh(BuiltOf(wall, 10.0));
    const LuxMeshFaces drawn(drawnMesh.get()), large(largeMesh.get());
    size_t wide = 0;
    for (const LuxMeshFace& was : drawn.Faces()) {
      if (was.area < 100.0 * 100.0) continue;
      ++wide;
      const LuxMeshFace* is = large.FaceOf(was.polygons.front());
      ASSERT_TRUE(is) << "polygon " << was.polygons.front();
      EXPECT_EQ(is->polygons, was.polygons) << "polygon " << was.polygons.front();
      EXPECT_NEAR(maxon::Dot(is->normal, was.normal), 1.0, 1e-9) << "polygon " << was.polygons.front();
      EXPECT_NEAR(is->area, was.area * 100.0, was.area * 100.0 * 1e-9) << "polygon " << was.polygons.front();
    }
    // The wall either side of each pilaster and each pilaster's front.
    EXPECT_EQ(wide, 2 * c.pilasters.size() + 1);
  }
}

// The uneven wall seen as one face: square to z (its bumps' tilts add up to nothing
// across it), bounded by its outline only, and each point of its plane lifted onto the
// quad under it.
TEST(LuxMeshFacesTest, AnUnevenWallIsMeasuredAsTheWallItStandsFor) {
  const Built b = Grid(300, 100, 60, 20, Bump);
  const ObjectPtr op = Mesh(b.points, b.polygons);
  const LuxMeshFaces faces(op.get());
  ASSERT_EQ(faces.Faces().size(), 1u);
  const LuxMeshFace& face = faces.Faces()[0];
  // The sum of the quads' areas along their normals is the flat outline's: (0, 0, -30000).
  EXPECT_NEAR(face.normal.z, -1.0, 1e-4);
  // The outline: 2 x (60 + 20) sides, none inside.
  EXPECT_EQ(face.sides.size(), 160u);
  // 10 cm right of the right edge, 20 cm above the top: the nearest side facing each way.
  const Vector past(310, 120, face.origin.z);
  EXPECT_NEAR(face.Beyond(past, Vector(1, 0, 0)), 10.0, 2.5);
  EXPECT_NEAR(face.Beyond(past, Vector(0, 1, 0)), 20.0, 2.5);
  EXPECT_FALSE(face.Contains(past));
  EXPECT_TRUE(face.Contains(Vector(150, 50, face.origin.z)));
  // (151, 53) lies in the quad from (150, 50) to (155, 55), split as a ray meets it across
  // (150, 55)-(155, 50): in its triangle through (150, 50), (150, 55) and (155, 50),
  // weighted 0.2, 0.6 and 0.2 (151 = 150 + 5 x 0.2, 53 = 50 + 5 x 0.6).
  Vector on;
  ASSERT_TRUE(face.Lift(Vector(151, 53, face.origin.z), on));
  EXPECT_NEAR(on.z, 0.2 * Bump(30, 10) + 0.6 * Bump(30, 11) + 0.2 * Bump(31, 10), 0.01);
  EXPECT_NEAR(on.x, 151.0, 0.01);
  EXPECT_FALSE(face.Lift(Vector(-1, 50, 0), on));
}

// A point on a side two polygons share lies in one of them, whichever way each is wound:
// 4 x 4 squares of 5 cm, each cut into two triangles along its diagonal, wound one way,
// all turned, every other triangle turned, and the two of every other square turned. The
// points a quarter of the way along every side inside the face are held by it.
TEST(LuxMeshFacesTest, APointOnASideTwoPolygonsShareIsHeldHoweverEachIsWound) {
  constexpr int kSquares = 4;
  const std::pair<const char*, std::function<bool(int, int, int)>> windings[] = {
      {"one way", [](int, int, int) { return false; }},
      {"all turned", [](int, int, int) { return true; }},
      {"every other triangle turned", [](int, int, int t) { return t == 1; }},
      {"every other square turned", [](int i, int j, int) { return (i + j) % 2 == 1; }},
  };
  for (const auto& [name, turned] : windings) {
    SCOPED_TRACE(name);
    Built b;
    for (int j = 0; j <= kSquares; ++j)
      for (int i = 0; i <= kSquares; ++i) b.points.emplace_back(5.0 * i, 5.0 * j, 0.0);
    const auto at = [](int i, int j) { return Int32(j * (kSquares + 1) + i); };
    for (int j = 0; j < kSquares; ++j)
      for (int i = 0; i < kSquares; ++i) {
        const Int32 t[2][3] = {{at(i, j), at(i, j + 1), at(i + 1, j + 1)}, {at(i, j), at(i + 1, j + 1), at(i + 1, j)}};
        for (int k = 0; k < 2; ++k)
          b.polygons.push_back(turned(i, j, k) ? CPolygon(t[k][2], t[k][1], t[k][0]) : CPolygon(t[k][0], t[k][1], t[k][2]));
      }
    const ObjectPtr mesh = Mesh(b);
    const LuxMeshFaces faces(mesh.get());
    ASSERT_EQ(faces.Faces().size(), 1u);
    const LuxMeshFace& face = faces.Faces()[0];
    EXPECT_NEAR(face.area, 25.0 * kSquares * kSquares, 1e-9);
    int missed = 0;
    for (int j = 0; j < kSquares; ++j)
      for (int i = 0; i < kSquares; ++i)
        for (const double f : {0.25, 0.5, 0.75}) {
          const double x = 5.0 * i, y = 5.0 * j;
          std::vector<Vector> points{Vector(x + 5.0 * f, y + 5.0 * f, 0.0)};  // on the diagonal
          if (i > 0) points.emplace_back(x, y + 5.0 * f, 0.0);                 // on the side to the left
          if (j > 0) points.emplace_back(x + 5.0 * f, y, 0.0);                 // below
          for (const Vector& q : points) {
            Vector on;
            if (!face.Contains(q) || !face.Lift(q, on) || on.z != 0.0) {
              ++missed;
              ADD_FAILURE() << "(" << q.x << ", " << q.y << ") is not on the face";
            }
          }
        }
    EXPECT_EQ(missed, 0);
  }
}

// A wall uneven past the 5 cm band is still one face while it does not bend; a fold
// within the wider band and a pleat of flat strips stay faces of their own.
TEST(LuxMeshFacesTest, AnUnevenSurfaceIsOneFaceWhileItDoesNotBend) {
  // Each corner up to `bump` cm off the plane either way, a fixed pseudo-random pattern:
  // neighbouring corners lie up to twice that apart, so the 5 cm band breaks the wall.
  const auto uneven = [](double bump) {
    return [bump](int i, int j) { return bump * std::sin(i * 12.9898 + j * 78.233 + std::sin(i * 3.1 + j)); };
  };
  // A crease at x = 2 m of 3 degrees: the far end 200 tan 3 = 10.5 cm off, the ends 5.2
  // cm either side of the plane through both halves, the bumps' 4 cm added: within 12 cm;
  // of 2 degrees, 7 cm off, the ends 3.5 cm either side; of half a degree, 1.75 cm off.
  const auto creased = [&](double degrees) {
    const double crease = std::tan(degrees * M_PI / 180.0);
    return [=](int i, int j) { return uneven(4.0)(i, j) + (i > 8 ? (i - 8) * 25.0 * crease : 0.0); };
  };
  // Twelve flat strips 20 cm wide turned 25 degrees from the panel one way and the other:
  // their ridges stand 20 sin 25 = 8.5 cm before their folds, within 12 cm of the plane
  // half way, the two halves' planes lie square to the same normal, and no strip turns
  // 60 degrees from another.
  Built pleats;
  {
    const double r = 25.0 * M_PI / 180.0;
    // Each strip two quads high.
    for (int k = 0; k <= 12; ++k) {
      for (const double y : {0.0, 50.0, 100.0})
        pleats.points.emplace_back(20.0 * std::cos(r) * k, y, k % 2 ? -20.0 * std::sin(r) : 0.0);
      if (k == 0) continue;
      for (const Int32 j : {0, 1}) pleats.polygons.emplace_back(3 * k - 3 + j, 3 * k - 2 + j, 3 * k + 1 + j, 3 * k + j);
    }
  }
  struct Case {
    const char* name;
    Built mesh;
    size_t faces;  // 0: more than one
    size_t sides;  // of the one face: its outline's, 2 x (cols + rows)
  };
  const Case cases[] = {
      // The demo's front wall, 14 x 4 m in quads of 50 cm, uneven by 6 and by 10 cm: the
      // wall, its outline seen square to z.
      {"uneven by 6 cm", Grid(1400, 400, 28, 8, uneven(6.0)), 1, 72},
      {"uneven by 10 cm", Grid(1400, 400, 28, 8, uneven(10.0)), 1, 72},
      // 4 x 1 m in quads of 25 cm uneven by 4 cm: one face; creased at its middle, two
      // halves whose planes turn from each other by more than the 1 degree an uneven
      // surface may turn (3 and 2 degrees), or by less (half a degree).
      {"uneven by 4 cm", Grid(400, 100, 16, 4, uneven(4.0)), 1, 40},
      {"uneven by 4 cm, creased 3 degrees", Grid(400, 100, 16, 4, creased(3.0)), 0, 0},
      {"uneven by 4 cm, creased 2 degrees", Grid(400, 100, 16, 4, creased(2.0)), 0, 0},
      {"uneven by 4 cm, creased half a degree", Grid(400, 100, 16, 4, creased(0.5)), 1, 40},
      {"pleated", pleats, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjectPtr op = Mesh(c.mesh.points, c.mesh.polygons);
    const LuxMeshFaces faces(op.get());
    const Int32 last = Int32(c.mesh.polygons.size()) - 1;
    ASSERT_NE(faces.FaceOf(0), nullptr);
    if (c.faces == 0) {
      EXPECT_GT(faces.Faces().size(), 1u);
      EXPECT_NE(faces.FaceOf(0), faces.FaceOf(last));
      continue;
    }
    EXPECT_EQ(faces.Faces().size(), c.faces);
    if (c.faces > 1 || faces.Faces().size() != 1) continue;
    const LuxMeshFace& face = faces.Faces()[0];
    EXPECT_EQ(face.polygons.size(), c.mesh.polygons.size());
    EXPECT_NEAR(face.normal.z, -1.0, 1e-3);
    // Seen along its normal, the outline's area: its corners are those of the flat wall
    // but for their z.
    const double w = c.mesh.points.back().x, h = c.mesh.points.back().y;
    EXPECT_NEAR(face.area, w * h, w * h * 2e-4);
    // Only the outline bounds it.
    EXPECT_EQ(face.sides.size(), c.sides);
  }
}

// A scan of a drawn mesh, each polygon a grid of faces 10 cm apart whose inner points move
// up to 2 cm along its normal, its outline kept, is the drawn mesh's faces: the cells of
// one drawn polygon lie in one face, those of two polygons in one face where the drawn
// polygons are, each face facing as the drawn one does. A column's facets 15 degrees
// apart, whose cells lie within the noise of the next facet's plane, stay apart as drawn,
// and so do a roof's hips and ridge and a slim column's facets.
TEST(LuxMeshFacesTest, AScannedMeshIsTheFacesOfTheMeshDrawn) {
  const Drawn cases[] = {
      {"a column of 24 facets", bwvenue::Round("Column", 113.0, 0.0, 0.0, 0.0, 360.0, 24, 400.0)},
      {"a slim column of 22 facets", bwvenue::Round("Column", 40.0, 0.0, 0.0, 0.0, 360.0, 22, 500.0)},
      {"a hip roof", bwvenue::HipRoof("Roof", 900.0, 600.0, 30.0, 0.0, 0.0, 300.0)},
  };
  for (const Drawn& c : cases)
    for (const std::uint32_t seed : {1u, 2u}) {
      SCOPED_TRACE(std::string(c.name) + ", noise " + std::to_string(seed));
      const ObjectPtr drawnMesh = Mesh(BuiltOf(c.drawn));
      const LuxMeshFaces drawn(drawnMesh.get());
      const bwvenue::Mesh scan = bwvenue::Noised(c.drawn, 10.0, 2.0, seed);
      const ObjectPtr scanMesh = Mesh(BuiltOf(scan));
      const LuxMeshFaces scanned(scanMesh.get());
      // Each drawn polygon's cells, in its order.
      std::vector<Int32> first{0};
      for (const bwref::Quad& q : c.drawn.polygons) {
        const bwvenue::Mesh one = bwvenue::Noised(bwvenue::Mesh{"", c.drawn.points, {q}}, 10.0, 2.0, seed);
        first.push_back(first.back() + Int32(one.polygons.size()));
      }
      ASSERT_EQ(size_t(first.back()), scan.polygons.size());
      ASSERT_EQ(scanned.Faces().size(), drawn.Faces().size());
      std::vector<const LuxMeshFace*> faceOf;
      for (size_t q = 0; q < c.drawn.polygons.size(); ++q) {
        const LuxMeshFace* face = scanned.FaceOf(first[q]);
        ASSERT_NE(face, nullptr) << "polygon " << q;
        for (Int32 k = first[q]; k < first[q + 1]; ++k)
          ASSERT_EQ(scanned.FaceOf(k), face) << "polygon " << q << ", cell " << k - first[q];
        faceOf.push_back(face);
      }
      for (size_t q = 0; q < faceOf.size(); ++q) {
        const LuxMeshFace* was = drawn.FaceOf(Int32(q));
        ASSERT_NE(was, nullptr);
        for (size_t r = 0; r < q; ++r)
          EXPECT_EQ(faceOf[q] == faceOf[r], was == drawn.FaceOf(Int32(r))) << "polygons " << r << " and " << q;
        EXPECT_NEAR(maxon::Dot(faceOf[q]->normal, was->normal), 1.0, 1e-9) << "polygon " << q;
        EXPECT_NEAR(faceOf[q]->area, was->area, was->area * 1e-9) << "polygon " << q;
      }
    }
}

// A slab 400 x 200 cm, 10 cm deep: its front (z = -5, facing -z) in 8 x 4 quads whose inner
// points stand off the plane by `front`, its back and its four ends one quad each, met at
// the front's corners only, as an import builds a bumpy wall. Where the front's edge
// stands back, its left end stands before it, and light from a lens before the slab finds
// the end's inner side between the bumps. The front, lit as the flat wall it stands for,
// hides that end as the flat wall would; a front that is flat or bends (a curve, 4 cm
// deep) hides nothing the ray tests do not meet. Only what lies beyond the plane, more
// than `near` from the point, hides it; the front never hides itself.
TEST(LuxMeshFacesTest, AnUnevenFaceHidesWhatLiesBehindTheFlatFaceItStandsFor) {
  const auto slab = [](const std::function<double(int, int)>& front) {
    std::vector<Vector> points;
    std::vector<CPolygon> quads;
    const auto at = [](int i, int j) { return Int32(j * 9 + i); };
    for (int j = 0; j <= 4; ++j)
      for (int i = 0; i <= 8; ++i) {
        const bool corner = (i == 0 || i == 8) && (j == 0 || j == 4);
        points.emplace_back(50.0 * i, 50.0 * j, -5.0 + (corner ? 0.0 : front(i, j)));
      }
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 8; ++i) quads.emplace_back(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
    const Int32 b = Int32(points.size());
    for (const double x : {0.0, 400.0})
      for (const double y : {0.0, 200.0}) points.emplace_back(x, y, 5.0);
    // b: (0, 0), b + 1: (0, 200), b + 2: (400, 0), b + 3: (400, 200), all at z = 5.
    const Int32 c00 = at(0, 0), c01 = at(0, 4), c10 = at(8, 0), c11 = at(8, 4);
    quads.emplace_back(b, b + 2, b + 3, b + 1);
    quads.emplace_back(c00, c01, b + 1, b);
    quads.emplace_back(c10, b + 2, b + 3, c11);
    quads.emplace_back(c00, b, b + 2, c10);
    quads.emplace_back(c01, c11, b + 3, b + 1);
    return Mesh(points, quads);
  };
  // The front's left edge stands 4 cm back at y = 100, and the end's inner side before it.
  const auto bumpy = [](int i, int j) { return i == 0 && j == 2 ? 4.0 : 4.0 * std::sin(i * 12.9898 + j * 78.233); };
  const auto curved = [](int i, int) { return 4.0 * std::sin(M_PI * i / 8.0); };
  const auto flat = [](int, int) { return 0.0; };
  const Vector lens(200, 100, -800), end(0, 100, -2), before(100, 100, -12), near(0, 100, -5 + 1e-4);
  struct Case {
    const char* name;
    std::function<double(int, int)> front;
    Vector point;
    bool hidden;
  };
  const Case cases[] = {{"the end behind a bumpy front", bumpy, end, true},
                        {"a point before the front", bumpy, before, false},
                        {"a point on the plane", bumpy, near, false},
                        {"the end behind a flat front", flat, end, false},
                        {"the end behind a curved front", curved, end, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjectPtr mesh = slab(c.front);
    const LuxMeshFaces faces(mesh.get());
    const LuxMeshFace* front = faces.FaceOf(0);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->polygons.size(), 32u);
    const LuxMeshFace* by = faces.UnevenBefore(lens, c.point, 0.002, faces.FaceOf(33));
    EXPECT_EQ(by, c.hidden ? front : nullptr);
    EXPECT_EQ(faces.UnevenBefore(lens, c.point, 0.002, front), nullptr);
  }
}

// Light that passes between the triangles of a soup (each with points of its own, up to
// 2 mm before or behind its plane) crosses the plane the soup's face stands for, on the
// face: met there, the nearest face it crosses, from a lens before or behind, square or
// slanting past the faces it misses; not between the faces, not nearer than asked, not
// along a plane, and never on flat meshes, whose polygons close them themselves. Sixteen
// panels of soup, 50 cm square, 10 cm apart, each in a plane of its own: panel (i, j) at
// x 60 i, y 60 j, z 20 i + 100 j.
TEST(LuxMeshFacesTest, LightBetweenASoupsTrianglesMeetsThePlaneItStandsFor) {
  constexpr int kTriangles = 50;  // per panel
  const auto panels = [](bool soup) {
    Built b;
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        const Built grid = Grid(50, 50, 5, 5, [](int, int) { return 0.0; });
        const Vector at(60.0 * i, 60.0 * j, 20.0 * i + 100.0 * j);
        for (const CPolygon& q : grid.polygons)
          for (const std::array<Int32, 3>& t :
               {std::array<Int32, 3>{q.a, q.b, q.c}, std::array<Int32, 3>{q.a, q.c, q.d}}) {
            const Int32 base = Int32(b.points.size());
            const double depth = soup ? 0.2 * std::sin(double(b.polygons.size()) * 12.9898) : 0.0;
            for (const Int32 p : t) b.points.push_back(at + grid.points[size_t(p)] + Vector(0, 0, depth));
            b.polygons.emplace_back(base, base + 1, base + 2);
          }
      }
    return b;
  };
  struct Case {
    const char* name;
    bool soup;
    Vector from, to;
    double before;
    int panel;  // the panel met (4 j + i); -1: none
  };
  const Case cases[] = {
      {"square through a panel", true, {85, 85, -800}, {85, 85, 500}, HUGE_VAL, 5},
      {"slanting past three panels", true, {-300, 25, -500}, {205, 25, 60}, HUGE_VAL, 3},
      {"from behind", true, {85, 85, 900}, {85, 85, 0}, HUGE_VAL, 5},
      {"between panels", true, {55, 85, -800}, {55, 85, 500}, HUGE_VAL, -1},
      {"nearer than asked", true, {85, 85, -800}, {85, 85, 500}, 900.0, -1},
      {"along a panel's plane", true, {-100, 85, 120}, {400, 85, 120}, HUGE_VAL, -1},
      {"flat panels", false, {85, 85, -800}, {85, 85, 500}, HUGE_VAL, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjectPtr mesh = Mesh(panels(c.soup));
    const LuxMeshFaces faces(mesh.get());
    ASSERT_EQ(faces.Faces().size(), 16u);
    EXPECT_EQ(faces.AnyUneven(), c.soup);
    const Vector way = (c.to - c.from).GetNormalized();
    double at = -1.0;
    const LuxMeshFace* face = faces.UnevenAlong(c.from, way, c.before, at);
    EXPECT_EQ(face, c.panel < 0 ? nullptr : faces.FaceOf(c.panel * kTriangles));
    if (!face) continue;
    // On the face's plane, within the soup's depth of the panel's.
    const Vector q = c.from + way * at;
    EXPECT_NEAR(maxon::Dot(q - face->origin, face->normal), 0.0, 1e-6);
    EXPECT_NEAR(q.z, 20.0 * (c.panel % 4) + 100.0 * (c.panel / 4), 0.2);
    EXPECT_TRUE(face->Contains(q));
  }
}

// A triangle whose third corner (F, F) reaches 10^5 to 10^17 cm off, its near side 14 m
// across at y = 400, in the plane z = 1600 and in one turned 45 degrees about y: a ray from
// a lens before it meets it on its plane to a millionth of a centimetre, whichever corner
// it lists first, and misses it a thousandth of a centimetre past any side; its area is
// half its base times its height; and its face holds and lifts the same points so. Met
// from the far corner, the ray landed centimetres off the plane from 10^15 on.
TEST(LuxMeshFacesTest, ATriangleReachingFarAwayIsMetOnItsPlane) {
  struct Plane {
    const char* name;
    double slope;  // z = 1600 + slope x
  };
  const Vector lens(30.0, 240.0, 1000.0);
  for (const Plane& plane : {Plane{"the wall's", 0.0}, Plane{"turned 45 degrees", 1.0}}) {
    const auto on = [&](double x, double y) { return Vector(x, y, 1600.0 + plane.slope * x); };
    for (const double reach : {1e5, 1e9, 1e13, 1e15, 1e17}) {
      SCOPED_TRACE(std::string(plane.name) + " plane, reaching " + std::to_string(reach));
      const Vector corners[3] = {on(-reach, -reach), on(700.0, 400.0), on(-700.0, 400.0)};
      // Where the slanted sides cross y = 399; points a thousandth of a centimetre inside
      // and outside each side.
      const double right = 700.0 - (700.0 + reach) / (400.0 + reach);
      const double left = -700.0 - (reach - 700.0) / (400.0 + reach);
      struct Aim {
        Vector at;
        bool met;
      };
      const Aim aims[] = {{on(0.0, 0.0), true},           {on(0.0, 399.999), true},
                          {on(0.0, 400.001), false},      {on(right - 0.001, 399.0), true},
                          {on(right + 0.001, 399.0), false}, {on(left + 0.001, 399.0), true},
                          {on(left - 0.001, 399.0), false}};
      for (int first = 0; first < 3; ++first) {
        const Vector& a = corners[first];
        const Vector& b = corners[(first + 1) % 3];
        const Vector& c = corners[(first + 2) % 3];
        for (const Aim& aim : aims) {
          const Vector d = (aim.at - lens).GetNormalized();
          const std::optional<double> t = LuxMeetTriangle(lens, d, a, b, c);
          ASSERT_EQ(t.has_value(), aim.met) << aim.at.x << ", " << aim.at.y << " from corner " << first;
          if (!t) continue;
          const Vector hit = lens + d * *t;
          EXPECT_NEAR(hit.z - plane.slope * hit.x, 1600.0, 1e-6);
          EXPECT_NEAR((hit - aim.at).GetLength(), 0.0, 1e-6);
        }
      }
      const double area = 700.0 * (400.0 + reach) * std::sqrt(1.0 + plane.slope * plane.slope);
      EXPECT_NEAR(LuxVectorArea(corners, 3).GetLength(), area, area * 1e-12);
      const ObjectPtr mesh = Mesh({corners, corners + 3}, {CPolygon(0, 1, 2, 2)});
      const LuxMeshFaces faces(mesh.get());
      ASSERT_EQ(faces.Faces().size(), 1u);
      const LuxMeshFace& face = faces.Faces()[0];
      EXPECT_NEAR(face.area, area, area * 1e-12);
      for (const Aim& aim : aims) {
        Vector lifted;
        ASSERT_EQ(face.Lift(aim.at, lifted), aim.met) << aim.at.x << ", " << aim.at.y;
        if (aim.met) {
          EXPECT_NEAR((lifted - aim.at).GetLength(), 0.0, 1e-6);
        }
      }
      // A point a centimetre across the long side by the near corner lies as far beyond
      // it as it stands square to the side.
      const Vector across = on(right + 1.0, 399.0);
      const Vector along = corners[0] - corners[1];
      const double beyond = maxon::Cross(across - on(right, 399.0), along).GetLength() / along.GetLength();
      EXPECT_NEAR(face.Beyond(across, Vector(1.0, -1.0, 0.0).GetNormalized()), beyond, 1e-6);
      // A point laid from the origin onto the face near its pictures lies on its plane.
      const Vector anchor = face.Anchor(face.U(aims[0].at), face.V(aims[0].at));
      EXPECT_NEAR(anchor.z - plane.slope * anchor.x, 1600.0, 1e-6);
    }
  }
}

// A fan of sixteen triangles from one corner (F, F) reaching 10^9 to 10^17 cm off to the
// points 87.5 cm apart along y = 400 on the plane z = 1600: one face, filed in a grid of
// four cells each way, three of its sides between triangles running along the grid's
// lines near its near corners. A point a thousandth of a centimetre either side of each
// side there lies on the face, and lifts onto it where it lies; one as far past the face's
// outer sides does not. Placed in the face's axes from its origin, such a point may fall
// in the cell beside the one its triangle was filed in by its own corners' places.
TEST(LuxMeshFacesTest, AFanReachingFarAwayHoldsThePointsBesideItsInnerSides) {
  constexpr int kTriangles = 16;
  constexpr double kApart = 1400.0 / kTriangles;
  for (const double reach : {1e9, 1e13, 1e15, 1e16, 1e17}) {
    SCOPED_TRACE(reach);
    std::vector<Vector> points{Vector(-reach, -reach, 1600.0)};
    std::vector<CPolygon> fan;
    for (int k = 0; k <= kTriangles; ++k) points.emplace_back(700.0 - kApart * k, 400.0, 1600.0);
    for (Int32 k = 1; k <= kTriangles; ++k) fan.emplace_back(0, k, k + 1, k + 1);
    const ObjectPtr mesh = Mesh(points, fan);
    const LuxMeshFaces faces(mesh.get());
    ASSERT_EQ(faces.Faces().size(), 1u);
    const LuxMeshFace& face = faces.Faces()[0];
    // Where the side from the far corner to (x, 400) crosses y = 400 - d.
    const auto side = [&](double x, double d) { return x - d * (x + reach) / (400.0 + reach); };
    for (const double d : {0.5, 1.0, 3.0, 10.0, 30.0, 100.0, 300.0}) {
      for (int k = 0; k <= kTriangles; ++k) {
        const double x = side(700.0 - kApart * k, d);
        for (const double beside : {-0.001, 0.001}) {
          const Vector q(x + beside, 400.0 - d, 1600.0);
          const bool on = (k > 0 || beside < 0.0) && (k < kTriangles || beside > 0.0);
          Vector lifted;
          EXPECT_EQ(face.Lift(q, lifted), on) << "side " << k << ", " << d << " cm down, " << beside;
          if (on) {
            EXPECT_NEAR((lifted - q).GetLength(), 0.0, 1e-6);
          }
        }
      }
    }
  }
}
}  // namespace

namespace {

// A quad whose third corner stands 30 cm out of the plane of the others, and one whose
// corners cross (its sides from the first to the second and from the third to the fourth
// meet): each is the two triangles the ray tests split it into, across its second
// diagonal. On a grid over it, a point of the face's plane lies on the face exactly where
// a ray along the face's normal meets those triangles, lifts to where that ray meets
// them, and the normal there is the triangle's own (either way round: a quad crossing
// itself winds its halves opposite ways): the lux survey, the picture survey
// and the ray tests read one surface, and its angles as its triangles have them. Read by
// its outline, the crossed quad left out the triangles' overlap past its waist, which the
// rays met: light stopped there and counted nowhere.
TEST(LuxMeshFacesTest, AQuadOutOfItsPlaneOrCrossingItselfIsReadAsTheRayTestsSplitIt) {
  struct Case {
    const char* name;
    Vector corners[4];
  };
  const Case cases[] = {
      {"a corner pulled out", {Vector(0, 0, 0), Vector(100, 0, 0), Vector(100, 100, -30), Vector(0, 100, 0)}},
      {"crossing itself", {Vector(0, 0, 0), Vector(100, 100, 0), Vector(0, 100, 0), Vector(60, 0, 0)}},
      {"crossing itself, reaching far off",
       {Vector(-1e16, -1e16, 0), Vector(700, 400, 0), Vector(-700, 400, 0), Vector(1e16, -1e16, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjectPtr mesh = Mesh({c.corners, c.corners + 4}, {CPolygon(0, 1, 2, 3)});
    const LuxMeshFaces faces(mesh.get());
    ASSERT_EQ(faces.Faces().size(), 1u);
    const LuxMeshFace& face = faces.Faces()[0];
    // The grid over the quad's near part: for the far one, the part about the pictures.
    const bool far = c.corners[0].x < -1e6;
    const double lo = far ? -800.0 : -10.0, hi = far ? 800.0 : 110.0, step = far ? 16.0 : 1.25;
    int met = 0;
    for (double x = lo + 0.37 * step; x < hi; x += step)
      for (double y = (far ? -300.0 : lo) + 0.71 * step; y < (far ? 500.0 : hi); y += step) {
        const Vector q = face.Anchor(face.U(Vector(x, y, 0)), face.V(Vector(x, y, 0)));
        const Vector d = -face.normal;
        const Vector from = q - d * 1000.0;
        const std::optional<double> t = LuxMeetPolygon(from, d, c.corners, 4);
        Vector lifted;
        ASSERT_EQ(face.Lift(q, lifted), t.has_value()) << x << ", " << y;
        if (!t) continue;
        ++met;
        const Vector hit = from + d * *t;
        EXPECT_NEAR((lifted - hit).GetLength(), 0.0, 1e-6) << x << ", " << y;
        // The triangle the ray met: the one whose own test meets it there.
        const int(*triangles)[3] = kLuxQuadTriangles;
        std::optional<Vector> own;
        for (int k = 0; k < 2 && !own; ++k) {
          const Vector &a = c.corners[triangles[k][0]], &b = c.corners[triangles[k][1]], &e = c.corners[triangles[k][2]];
          if (const std::optional<double> at = LuxMeetTriangle(from, d, a, b, e); at && std::abs(*at - *t) < 1e-6)
            own = LuxTriangleCross(a, b, e).GetNormalized();
        }
        ASSERT_TRUE(own.has_value());
        EXPECT_NEAR(std::abs(maxon::Dot(LuxPolygonNormalAt(c.corners, 4, hit), *own)), 1.0, 1e-9) << x << ", " << y;
      }
    EXPECT_GT(met, 100);
  }
}

// The grid of a mesh's face polygons lists, in the cells a ray passes through, every
// polygon within whose outline, seen along a way, the ray passes between the polygon's
// nearest and farthest corners that way: what a walk over all of them finds. Rays and
// ways from a fixed seed over a torn wall of 800 quads 35 x 20 cm, each with its third
// corner pulled 30 cm, some rays passing its ends.
TEST(LuxMeshFacesTest, APolygonGridListsEveryPolygonARayPassesWithin) {
  Built b;
  for (const std::array<Vector, 4>& q : bwtest::PulledQuadCorners(40, 20, 30.0, 2)) {
    const Int32 k = Int32(b.points.size());
    b.points.insert(b.points.end(), q.begin(), q.end());
    b.polygons.emplace_back(k, k + 1, k + 2, k + 3);
  }
  ObjectPtr mesh = Mesh(b.points, b.polygons);
  const LuxMeshFaces faces(mesh.get());
  const LuxFacePolygonGrid grid(faces);
  std::mt19937 draw(17);
  std::uniform_real_distribution<double> any(-1.0, 1.0);
  int met = 0;
  for (int r = 0; r < 2000; ++r) {
    const Vector o(800.0 * any(draw), 300.0 * any(draw), -1000.0 + 200.0 * any(draw));
    const Vector to(770.0 * any(draw), 220.0 * any(draw), -5.0);
    const Vector d = (to - o) / (to - o).GetLength();
    Vector n(0.4 * any(draw), 0.4 * any(draw), -1.0);
    n = n / n.GetLength();
    const Vector a = maxon::Cross(n, Vector(0, 1, 0)) / maxon::Cross(n, Vector(0, 1, 0)).GetLength();
    const Vector c = maxon::Cross(n, a);
    const auto within = [&](const LuxMeshFace& f, size_t k) {
      const std::span<const Vector> polygon = f.corners[k];
      double lo = HUGE_VAL, hi = -HUGE_VAL;
      for (const Vector& p : polygon) lo = std::min(lo, maxon::Dot(n, p)), hi = std::max(hi, maxon::Dot(n, p));
      for (const double at : {lo, 0.5 * (lo + hi), hi}) {
        const double t = (at - maxon::Dot(n, o)) / maxon::Dot(n, d);
        if (!(t > 0.0)) continue;
        const Vector q = o + d * t;
        bool in = false;
        for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
          const double iu = maxon::Dot(polygon[i] - q, a), iv = maxon::Dot(polygon[i] - q, c);
          const double ju = maxon::Dot(polygon[j] - q, a), jv = maxon::Dot(polygon[j] - q, c);
          if ((iv > 0.0) != (jv > 0.0) && ((iu * jv - ju * iv > 0.0) == (jv > iv))) in = !in;
        }
        if (in) return true;
      }
      return false;
    };
    bool all = false;
    for (const LuxMeshFace& f : faces.Faces())
      for (size_t k = 0; k < f.corners.size() && !all; ++k) all = within(f, k);
    EXPECT_EQ(grid.AnyAlong(o, d, within), all) << "ray " << r;
    met += all;
  }
  EXPECT_GT(met, 1000);
  EXPECT_LT(met, 2000);
}

// A scanned wall is the same faces however its polygons are listed: each wound the other
// way (from its last corner, or from its first, keeping the diagonal a quad out of its
// plane is cut along), or from its second corner, wound as drawn. Grown through its
// polygons' neighbours in the order of their corners, a face was fitted again at other
// times, and the same wall made 9 faces or 49.
TEST(LuxMeshFacesTest, AScannedWallIsTheSameFacesHoweverItsPolygonsAreListed) {
  struct Case {
    const char* name;
    bwvenue::Mesh wall;
  };
  const Case cases[] = {
      {"5 cm cells, 3 cm off, a recess 20 cm deep",
       bwvenue::ScannedWall("Front Wall", 280, 80, 3.0, 7, {{-200, -60, 120, 220}}, 20.0)},
      {"the corpus's scanned wall of seed 25", bwvenue::Seeded(7, 25).meshes.back()},
      {"the corpus's scanned wall of seed 23", bwvenue::Seeded(7, 23).meshes.back()},
  };
  const auto listed = [](bwvenue::Mesh m, int way) {
    for (bwvenue::Quad& q : m.polygons) {
      const bool tri = q[3] == q[2];
      if (way == 0) q = tri ? bwvenue::Quad{q[2], q[1], q[0], q[0]} : bwvenue::Quad{q[3], q[2], q[1], q[0]};
      if (way == 1) q = tri ? bwvenue::Quad{q[0], q[2], q[1], q[1]} : bwvenue::Quad{q[0], q[3], q[2], q[1]};
      if (way == 2) q = tri ? bwvenue::Quad{q[1], q[2], q[0], q[0]} : bwvenue::Quad{q[1], q[2], q[3], q[0]};
    }
    return m;
  };
  const char* ways[] = {"wound the other way", "wound the other way from its first corner",
                        "listed from its second corner"};
  for (const Case& c : cases) {
    const ObjectPtr drawnMesh = Mesh(BuiltOf(c.wall));
    const LuxMeshFaces drawn(drawnMesh.get());
    for (int way = 0; way < 3; ++way) {
      SCOPED_TRACE(std::string(c.name) + ", " + ways[way]);
      const ObjectPtr otherMesh = Mesh(BuiltOf(listed(c.wall, way)));
      const LuxMeshFaces other(otherMesh.get());
      ASSERT_EQ(other.Faces().size(), drawn.Faces().size());
      for (Int32 q = 0; q < Int32(c.wall.polygons.size()); ++q) {
        const LuxMeshFace* was = drawn.FaceOf(q);
        const LuxMeshFace* is = other.FaceOf(q);
        ASSERT_EQ(was == nullptr, is == nullptr) << "polygon " << q;
        if (!was || was->polygons.front() != q) continue;
        ASSERT_EQ(is->polygons, was->polygons) << "polygon " << q;
        EXPECT_NEAR(std::abs(maxon::Dot(is->normal, was->normal)), 1.0, 1e-9) << "polygon " << q;
        EXPECT_NEAR(is->area, was->area, was->area * 1e-9) << "polygon " << q;
      }
    }
  }
}

}  // namespace
