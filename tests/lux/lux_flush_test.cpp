// Meshes meeting flush: the halves of a face cut in two, and what lies beside, on or
// against another mesh without meeting it flush.
#include "lux/lux_flush.h"
#include "lux_test_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace cinema;
using luxmeshtest::Mesh;
using luxmeshtest::ObjectPtr;

// A 1 x 1 m sheet in the plane z = 0 from x0 to x0 + 100, facing -z (or +z, wound the
// other way), its far side lifted out of the plane by `turn` degrees about its near side.
ObjectPtr Sheet(double x0, bool wound = true, double turn = 0.0) {
  // The turn swings only the far corners, about the near side, so the edge at x0 stays where a
  // neighbour ending there can share it. At 0.01 degrees the far side rises 100 * sin(a), about
  // 0.017 cm; at 10 degrees, about 17.4 cm.
  const double a = turn * M_PI / 180.0;
  const Vector near0(x0, 0, 0), near1(x0, 100, 0), far0(x0 + 100 * std::cos(a), 0, 100 * std::sin(a)),
      far1(x0 + 100 * std::cos(a), 100, 100 * std::sin(a));
  // Both windings use the same four points, so flipping one changes the order of the corners and
  // nothing about where the edges lie.
  return Mesh({near0, far0, far1, near1}, {wound ? CPolygon(0, 3, 2, 1) : CPolygon(0, 1, 2, 3)});
}

TEST(LuxFlush, MeshesMeetFlushOnlyAsTheHalvesOfOneFace) {
  struct Row {
    const char* what;
    // The lambdas capture nothing and so convert to this plain function pointer; a row's meshes
    // are built only when the loop reaches it.
    std::vector<ObjectPtr> (*meshes)();
    // For each mesh, in order, the index of the first mesh of the group it belongs to: {0, 1, 1}
    // means the first stands alone and the other two meet.
    std::vector<UInt32> firsts;
  };
  const Row rows[] = {
      {"the halves of a sheet",
       [] {
         std::vector<ObjectPtr> m;
         m.push_back(Sheet(0));
         m.push_back(Sheet(100));
         return m;
       },
       {0, 0}},
      {"a half wound the other way",
       [] {
         std::vector<ObjectPtr> m;
         m.push_back(Sheet(0));
         // Wound alike, two halves run along their shared edge at x = 100 in opposite directions;
         // flipped, this one runs along it the same way as its neighbour.
         m.push_back(Sheet(100, false));
         return m;
       },
       {0, 1}},
      {"a copy on the same points",
       [] {
         std::vector<ObjectPtr> m;
         m.push_back(Sheet(0));
         m.push_back(Sheet(0));
         return m;
       },
       {0, 1}},
      {"a sheet of two quads and its copy",
       [] {
         std::vector<ObjectPtr> m;
         for (int k = 0; k < 2; ++k)
           m.push_back(Mesh({{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {0, 100, 0}, {100, 100, 0}, {200, 100, 0}},
                            {CPolygon(0, 3, 4, 1), CPolygon(1, 4, 5, 2)}));
         return m;
       },
       {0, 1}},
      {"the halves of a quad bent out of its plane, cut across two opposite sides",
       [] {
         std::vector<ObjectPtr> m;
         // The cut runs through the middles of two straight sides: (100, 100, 1.5) is halfway from
         // (0, 100, 0) to (200, 100, 3).
         m.push_back(Mesh({{0, 0, 0}, {100, 0, 0}, {100, 100, 1.5}, {0, 100, 0}}, {CPolygon(0, 1, 2, 3)}));
         m.push_back(Mesh({{100, 0, 0}, {200, 0, 0}, {200, 100, 3}, {100, 100, 1.5}}, {CPolygon(0, 1, 2, 3)}));
         return m;
       },
       {0, 0}},
      {"two bent quads of a scan side by side",
       [] {
         std::vector<ObjectPtr> m;
         m.push_back(Mesh({{0, 0, 0}, {100, 0, 0}, {100, 100, 1.5}, {0, 100, 0}}, {CPolygon(0, 1, 2, 3)}));
         // The shared edge is the same as in the row above, but the far corner at z = 1 puts a
         // kink in the lower side at (100, 0, 0), so the two are no longer one quad cut in two.
         m.push_back(Mesh({{100, 0, 0}, {200, 0, 1}, {200, 100, 3}, {100, 100, 1.5}}, {CPolygon(0, 1, 2, 3)}));
         return m;
       },
       {0, 1}},
      {"a bent half wound the other way",
       [] {
         std::vector<ObjectPtr> m;
         m.push_back(Mesh({{0, 0, 0}, {100, 0, 0}, {100, 100, 1.5}, {0, 100, 0}}, {CPolygon(0, 1, 2, 3)}));
         m.push_back(Mesh({{100, 0, 0}, {200, 0, 0}, {200, 100, 3}, {100, 100, 1.5}}, {CPolygon(3, 2, 1, 0)}));
         return m;
       },
       {0, 1}},
      {"a half turned a hundredth of a degree",
       [] {
         std::vector<ObjectPtr> m;
         m.push_back(Sheet(0));
         m.push_back(Sheet(100, true, 0.01));
         return m;
       },
       {0, 1}},
      {"a half turned 10 degrees",
       [] {
         std::vector<ObjectPtr> m;
         m.push_back(Sheet(0));
         m.push_back(Sheet(100, true, 10.0));
         return m;
       },
       {0, 1}},
      {"three in a row, the middle one last",
       [] {
         std::vector<ObjectPtr> m;
         // The first two are 100 cm apart and touch only through the third, so groups already
         // begun have to be joined when a later mesh links them.
         m.push_back(Sheet(0));
         m.push_back(Sheet(200));
         m.push_back(Sheet(100));
         return m;
       },
       {0, 0, 0}},
      {"a sheet apart from the others",
       [] {
         std::vector<ObjectPtr> m;
         m.push_back(Sheet(300));
         m.push_back(Sheet(0));
         m.push_back(Sheet(100));
         return m;
       },
       {0, 1, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The placed entries hold raw pointers into these meshes, so this vector must outlive the call
    // below.
    const std::vector<ObjectPtr> meshes = row.meshes();
    std::vector<LuxPlacedMesh> placed;
    for (const ObjectPtr& m : meshes) placed.push_back({static_cast<const PolygonObject*>(m.get()), Matrix()});
    EXPECT_EQ(LuxFlushFirsts(placed), row.firsts);
  }
}

// Meshes are met where they stand: a half placed by its matrix beside the other.
TEST(LuxFlush, MeshesAreMetWhereTheyStand) {
  const ObjectPtr a = Sheet(0), b = Sheet(0);
  // Both sheets have the same points of their own; the offset alone moves the second to x = 100 to
  // 200, edge to edge with the first.
  const Matrix moved(Vector(100, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));
  // The same shift along x but 50 cm back in z: parallel sheets with no edge in common.
  const Matrix far(Vector(100, 0, 50), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));
  const std::vector<LuxPlacedMesh> beside = {{static_cast<const PolygonObject*>(a.get()), Matrix()},
                                             {static_cast<const PolygonObject*>(b.get()), moved}};
  const std::vector<LuxPlacedMesh> behind = {{static_cast<const PolygonObject*>(a.get()), Matrix()},
                                             {static_cast<const PolygonObject*>(b.get()), far}};
  EXPECT_EQ(LuxFlushFirsts(beside), (std::vector<UInt32>{0, 0}));
  EXPECT_EQ(LuxFlushFirsts(behind), (std::vector<UInt32>{0, 1}));
}

}  // namespace
