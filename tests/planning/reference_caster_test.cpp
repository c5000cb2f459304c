// The reference caster the planning checks are compared with, on cases worked by hand: a
// flat wall met square, a wall at 45 degrees, two boxes meeting at a corner, a hole with
// a wall behind it, a wall narrower than the picture, a bar in the beam, a polygon met
// from behind, a machine hung upside down; the seeded venues drawn alike each time; and
// the named venues' figures as the setup sentences should give them.
#include "reference_caster.h"
#include "venue_scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

using namespace bwref;

// A picture 4.00 x 2.25 m at 10 m from a lens at the origin looking along +z.
Picture Square() { return Aimed({0, 0, 0}, 0, 0, 0, 1000, 400, 0.5625); }

bwvenue::Mesh Quad4(const std::string& name, V3 a, V3 b, V3 c, V3 d) { return {name, {a, b, c, d}, {{0, 1, 2, 3}}}; }

Scene Of(const std::vector<bwvenue::Mesh>& meshes) {
  Scene s;
  for (const bwvenue::Mesh& m : meshes) s.Add(m.name, m.points, m.polygons);
  return s;
}

TEST(ReferenceCaster, AFlatWallMetSquareTakesTheWholePictureAtItsThrow) {
  const Scene s = Of({bwvenue::Box("Wall", {3000, 3000, 10}, {0, 0, 1005})});
  const Account a = Cast(s, Square());
  ASSERT_EQ(a.objects.size(), 1u);
  EXPECT_DOUBLE_EQ(a.objects[0].share, 1.0);
  EXPECT_DOUBLE_EQ(a.nothing, 0.0);
  EXPECT_NEAR(a.objects[0].nearCm, 1000.0, 1e-6);
  EXPECT_NEAR(a.objects[0].farCm, 1000.0, 1e-6);
  EXPECT_EQ(a.objects[0].role, Role::Surface);
  for (int e = 0; e < 4; ++e) {
    SCOPED_TRACE(EdgeName(e));
    EXPECT_NEAR(a.edges[size_t(e)].deg, 0.0, 1e-6);
    EXPECT_EQ(a.edges[size_t(e)].runOffCm, 0.0);
    EXPECT_EQ(a.edges[size_t(e)].nothing, 0.0);
  }
}

// The wall z = 1000 + x: a ray at s across the picture (x = 200 s at z = 1000) meets it
// at 1000 / (1 - 0.2 s), from 833.33 cm at the left edge to 1250 cm at the right.
TEST(ReferenceCaster, AWallAt45DegreesIsMet45DegreesFromSquareAtEveryEdge) {
  const Scene s = Of({{"Wall", {{-1000, -1000, 0}, {1000, -1000, 2000}, {1000, 1000, 2000}, {-1000, 1000, 0}}, {{0, 1, 2, 3}}}});
  const Account a = Cast(s, Square());
  EXPECT_DOUBLE_EQ(a.objects[0].share, 1.0);
  EXPECT_NEAR(a.objects[0].nearCm, 1000.0 / 1.2, 1e-6);
  EXPECT_NEAR(a.objects[0].farCm, 1000.0 / 0.8, 1e-6);
  for (int e = 0; e < 4; ++e) EXPECT_NEAR(a.edges[size_t(e)].deg, 45.0, 1e-6) << EdgeName(e);
}

// A wall rough within 6 cm, or scanned noisy everywhere with a recess 20 cm deep, its
// facets facing every way or all leaning one way, is met square at every edge: each
// edge's angle reads the wall, not its facets, which the rays meet the more often the
// more they face the lens.
TEST(ReferenceCaster, ARoughOrScannedWallMetSquareIsSquareAtEveryEdge) {
  struct Row {
    const char* what;
    int cols, rows;
    double noise;
    std::vector<bwvenue::Recess> recesses;
    double withinDeg;  // a regular pattern beats with the patch's rays
  };
  const Row rows[] = {
      {"rough in 1 cm quads", 1400, 400, 3, {}, 2},
      {"finely rough in 1 cm quads, its facets leaning one way", 1400, 400, 0, {}, 5},
      {"rough in 5 cm quads", 280, 80, 3, {}, 2},
      {"scanned in 5 cm quads, a window recessed", 280, 80, 4, {{-60, 60, 130, 270}}, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The wall's face at z = 1600, the lens 8.32 m before it as the demo's Front Centre;
    // no noise: finely rough in a regular pattern.
    const Scene s = Of({r.noise > 0.0 ? bwvenue::ScannedWall("Wall", r.cols, r.rows, r.noise, 9, r.recesses, 20)
                                      : bwvenue::FinelyRoughWall("Wall", r.cols, r.rows)});
    const Account a = Cast(s, Aimed({0, 240, 768}, 0, 0, 0, 832, 520, 0.5625));
    for (int e = 0; e < 4; ++e) EXPECT_LT(a.edges[size_t(e)].deg, r.withinDeg) << EdgeName(e);
  }
}


// at x = 100 up to z = 1000: rays with x / z up to 0.1 (s up to 0.5) meet the front, the
// rest the side, from z = 1000 down to 500 at the right edge.
TEST(ReferenceCaster, TwoBoxesAtACornerShareThePictureByWhereEachIsMet) {
  const Scene s = Of({bwvenue::Box("Front", {2000, 400, 10}, {-900, 0, 1005}),
                      bwvenue::Box("Right", {10, 400, 2000}, {105, 0, 0})});
  const Account a = Cast(s, Square());
  EXPECT_DOUBLE_EQ(a.objects[0].share, 0.75);
  EXPECT_DOUBLE_EQ(a.objects[1].share, 0.25);
  EXPECT_NEAR(a.objects[0].nearCm, 1000.0, 1e-6);
  EXPECT_NEAR(a.objects[1].nearCm, 500.0, 1e-6);
  // Both reach the seam between them, found between two cells.
  EXPECT_NEAR(a.objects[1].farCm, 1000.0, 1e-3);
  EXPECT_EQ(a.objects[0].role, Role::Surface);
  EXPECT_EQ(a.objects[1].role, Role::Surface);
  // The side wall lies along the axis: square to the picture's own plane.
  EXPECT_NEAR(a.edges[kLeft].deg, 0.0, 1e-6);
  EXPECT_NEAR(a.edges[kRight].deg, 90.0, 1e-6);
  EXPECT_NEAR(a.edges[kTop].deg, 0.0, 1e-6);
  for (int e = 0; e < 4; ++e) EXPECT_EQ(a.edges[size_t(e)].runOffCm, 0.0) << EdgeName(e);
}

// The same corner with the picture planned 3 m short of the front box: the front lies
// beyond where it is planned, but it meets the side box with no gap, and the picture lands
// on both as on one surface.
TEST(ReferenceCaster, AWallThatMeetsTheSurfaceAtACornerIsPartOfIt) {
  const Scene s = Of({bwvenue::Box("Front", {2000, 400, 10}, {-900, 0, 1005}),
                      bwvenue::Box("Right", {10, 400, 2000}, {105, 0, 0})});
  const Account a = Cast(s, Aimed({0, 0, 0}, 0, 0, 0, 700, 280, 0.5625));
  EXPECT_EQ(a.objects[0].role, Role::Surface);
  EXPECT_EQ(a.objects[1].role, Role::Surface);
  // Apart by 1 m, the front box lies beyond.
  const Scene apart = Of({bwvenue::Box("Front", {2000, 400, 10}, {-900, 0, 1105}),
                          bwvenue::Box("Right", {10, 400, 2000}, {105, 0, 0})});
  EXPECT_EQ(Cast(apart, Aimed({0, 0, 0}, 0, 0, 0, 700, 280, 0.5625)).objects[0].role, Role::Beyond);
}

// A wall whose top falls to the right (y = 100 - 0.3 x) under the picture's top right
// corner: the light leaves through the top edge, by 112.5 - 100 + 0.3 x there, and none
// through the right edge, though the right edge's topmost rays meet nothing.
TEST(ReferenceCaster, LightLeavingByACornerRunsOffTheEdgeItLeavesThrough) {
  const Scene s = Of({Quad4("Wall", {-1000, -500, 1000}, {1000, -500, 1000}, {1000, -200, 1000}, {-1000, 400, 1000})});
  const Account a = Cast(s, Square());
  EXPECT_GT(a.edges[kRight].nothing, 0.0);
  EXPECT_EQ(a.edges[kRight].runOffCm, 0.0);
  EXPECT_NEAR(a.edges[kTop].runOffCm, 112.5 - 100.0 + 0.3 * 200.0, 2.5);
  EXPECT_EQ(a.edges[kLeft].runOffCm, 0.0);
}

// A hole 1 x 1 m in the middle of a wall, a wall 5 m behind it: of the 4.00 x 2.25 m
// picture, 1 / 9 goes through to land beyond.
TEST(ReferenceCaster, LightThroughAHoleLandsBeyondWithItsShareAndDistance) {
  const bwvenue::Mesh wall = bwvenue::Sheet(
      "Wall", 40, 40, [](double u, double v) { return V3{-1000 + 2000 * u, -1000 + 2000 * v, 1000}; },
      [](int i, int j) { return !(i >= 19 && i <= 20 && j >= 19 && j <= 20); });
  const Scene s = Of({wall, bwvenue::Box("Back", {3000, 3000, 10}, {0, 0, 1505})});
  const Account a = Cast(s, Square());
  EXPECT_NEAR(a.objects[0].share, 8.0 / 9.0, 1e-9);
  EXPECT_NEAR(a.objects[1].share, 1.0 / 9.0, 1e-9);
  EXPECT_NEAR(a.objects[1].nearCm, 1500.0, 1e-6);
  EXPECT_NEAR(a.objects[1].farCm, 1500.0, 1e-6);
  EXPECT_EQ(a.objects[0].role, Role::Surface);
  EXPECT_EQ(a.objects[1].role, Role::Beyond);
  for (int e = 0; e < 4; ++e) {
    EXPECT_EQ(a.edges[size_t(e)].runOffCm, 0.0) << EdgeName(e);
    EXPECT_NEAR(a.edges[size_t(e)].deg, 0.0, 1e-6) << EdgeName(e);
  }
}

// A wall 3 m wide under a 4 m picture: 0.50 m past it on either side, in its plane.
TEST(ReferenceCaster, APictureWiderThanItsWallRunsOffByWhatLiesPastIt) {
  const Scene s = Of({Quad4("Wall", {-150, -500, 1000}, {150, -500, 1000}, {150, 500, 1000}, {-150, 500, 1000})});
  const Account a = Cast(s, Square());
  EXPECT_NEAR(a.objects[0].share, 0.75, 1e-9);
  EXPECT_NEAR(a.nothing, 0.25, 1e-9);
  for (int e : {kLeft, kRight}) {
    EXPECT_NEAR(a.edges[size_t(e)].runOffCm, 50.0, 1e-4) << EdgeName(e);
    EXPECT_TRUE(a.edges[size_t(e)].inPlane);
    EXPECT_DOUBLE_EQ(a.edges[size_t(e)].nothing, 1.0);
  }
  EXPECT_EQ(a.edges[kTop].runOffCm, 0.0);
  EXPECT_EQ(a.edges[kBottom].runOffCm, 0.0);
  // The same wall turned 80 degrees about its vertical middle: the edges' rays beyond its
  // sides never meet its plane in front of the lens on one side; that edge is measured
  // across the picture.
  const double c = std::cos(80.0 * M_PI / 180.0), n = std::sin(80.0 * M_PI / 180.0);
  const Scene turned = Of({Quad4("Wall", {-150 * c, -500, 1000 - 150 * n}, {150 * c, -500, 1000 + 150 * n},
                                 {150 * c, 500, 1000 + 150 * n}, {-150 * c, 500, 1000 - 150 * n})});
  const Account t = Cast(turned, Square());
  EXPECT_GT(t.edges[kLeft].runOffCm, 0.0);
  EXPECT_GT(t.edges[kRight].runOffCm, 0.0);
  EXPECT_FALSE(t.edges[kRight].inPlane && t.edges[kLeft].inPlane);
}

// A wall along the beam at x = -100 from z = 400 to 1500, met at a graze: the ray at s
// across the picture meets it at z = -500 / s, its far end at s = -1/3, some 56 cm past
// the nearest cell's centre there. Its far distance is that end's, however coarse the
// cells.
TEST(ReferenceCaster, AWallMetAtAGrazeReachesAsFarAsItsEnd) {
  const Scene s = Of({Quad4("Wall", {-100, -500, 400}, {-100, -500, 1500}, {-100, 500, 1500}, {-100, 500, 400})});
  const Account a = Cast(s, Square());
  EXPECT_NEAR(a.objects[0].nearCm, 500.0, 0.5);
  EXPECT_NEAR(a.objects[0].farCm, 1500.0, 0.5);
}

// A wall ending 1 cm above the picture's bottom edge (cells 2.5 cm high), a back wall
// behind: the strip under its foot, 1 / 225 of the picture, lands beyond though no
// cell's centre lies on it.
TEST(ReferenceCaster, AStripAlongTheOutlineThinnerThanACellLandsWhereItLands) {
  const Scene s = Of({Quad4("Wall", {-1000, -111.5, 1000}, {1000, -111.5, 1000}, {1000, 500, 1000}, {-1000, 500, 1000}),
                      bwvenue::Box("Back", {3000, 3000, 10}, {0, 0, 1505})});
  const Account a = Cast(s, Square());
  EXPECT_NEAR(a.objects[1].share, 1.0 / 225.0, 1e-4);
  EXPECT_NEAR(a.objects[0].share + a.objects[1].share, 1.0, 1e-9);
  EXPECT_NEAR(a.objects[1].nearCm, 1500.0, 1e-6);
  EXPECT_NEAR(a.objects[1].farCm, 1500.0, 1e-6);
  EXPECT_EQ(a.objects[1].role, Role::Beyond);
}

// A wedge 2 m wide pointing at the lens, each face 45 degrees from square, under a 4 m
// picture, a backdrop far behind: the side edges' middles pass it onto the backdrop, and
// are met as the faces the picture leaves there.
TEST(ReferenceCaster, AnEdgePastANarrowSurfaceIsMetAsTheFaceThePictureLeaves) {
  const Scene s = Of({Quad4("Left", {-100, -500, 1100}, {0, -500, 1000}, {0, 500, 1000}, {-100, 500, 1100}),
                      Quad4("Right", {0, -500, 1000}, {100, -500, 1100}, {100, 500, 1100}, {0, 500, 1000}),
                      bwvenue::Box("Backdrop", {6000, 3000, 10}, {0, 0, 3005})});
  const Account a = Cast(s, Square());
  EXPECT_EQ(a.objects[2].role, Role::Beyond);
  EXPECT_EQ(a.edges[kLeft].object, 0);
  EXPECT_EQ(a.edges[kRight].object, 1);
  for (int e : {kLeft, kRight}) EXPECT_NEAR(a.edges[size_t(e)].deg, 45.0, 0.5) << EdgeName(e);
}

// A bar 10 cm high across the beam half way: 20 cm of the picture's 225 cm in its shadow.
TEST(ReferenceCaster, ABarHalfWayStandsInTheBeamAndTheEdgesSeeThroughIt) {
  const Scene s = Of({bwvenue::Box("Wall", {3000, 3000, 10}, {0, 0, 1005}), bwvenue::Box("Bar", {3000, 10, 4}, {0, 0, 500})});
  const Account a = Cast(s, Square());
  EXPECT_NEAR(a.objects[1].share, 20.0 / 225.0, 1.0 / a.rows);
  EXPECT_NEAR(a.objects[0].share + a.objects[1].share, 1.0, 1e-12);
  EXPECT_EQ(a.objects[1].role, Role::InBeam);
  EXPECT_NEAR(a.objects[1].nearCm, 498.0, 1e-6);
  for (int e = 0; e < 4; ++e) {
    EXPECT_EQ(a.edges[size_t(e)].met, std::vector<int>{0}) << EdgeName(e);
    EXPECT_NEAR(a.edges[size_t(e)].deg, 0.0, 1e-6) << EdgeName(e);
  }
}

// The order a polygon lists its corners in never decides whether light reaches it.
TEST(ReferenceCaster, APolygonMetFromBehindIsMetAsFromTheFront) {
  const bwvenue::Mesh facing = Quad4("Screen", {-300, -200, 1000}, {-300, 200, 1000}, {300, 200, 1000}, {300, -200, 1000});
  const Account a = Cast(Of({facing}), Square());
  const Account b = Cast(Of({bwvenue::Flipped(facing)}), Square());
  EXPECT_DOUBLE_EQ(a.objects[0].share, 1.0);
  EXPECT_DOUBLE_EQ(b.objects[0].share, 1.0);
  EXPECT_NEAR(b.edges[kLeft].deg, 0.0, 1e-6);
}

// Hung upside down and shifted down in its own terms, the picture passes the wall's top
// in the room: its own bottom edge is the room's top.
TEST(ReferenceCaster, AMachineHungUpsideDownNamesItsEdgesAsTheRoomSeesThem) {
  const Scene s = Of({Quad4("Wall", {-700, -100, 1000}, {700, -100, 1000}, {700, 100, 1000}, {-700, 100, 1000})});
  const Picture pic = Aimed({0, 0, 0}, 0, 0, 180, 1000, 400, 0.5625, 0.0, -0.2);
  EXPECT_NEAR(pic.At(0, 0).y, 80.0, 1e-9);  // its centre 0.2 x 4 m up the room
  const Account a = Cast(s, pic);
  // Its own bottom edge, at y 80 + 112.5, lies 92.5 cm past the wall's top.
  EXPECT_NEAR(a.edges[kBottom].runOffCm, 92.5, 1e-3);
  EXPECT_EQ(a.edges[kTop].runOffCm, 0.0);
  EXPECT_EQ(RoomEdge(a, kBottom), kTop);
  EXPECT_EQ(RoomEdge(a, kLeft), kRight);
}

// The room names a picture's edges by where it sees them at any roll: its top is the edge
// pointing up the most, where one points more than 30 degrees above level. Rows: the
// machine's pitch and bank, and the room's names of the picture's left, right, top and
// bottom edges.
TEST(ReferenceCaster, TheRoomNamesEdgesByWhereItSeesThemAtAnyRoll) {
  struct Row {
    double pitch, bank;
    std::array<int, 4> names;
  };
  const Row rows[] = {
      {0, 0, {kLeft, kRight, kTop, kBottom}},
      {0, 180, {kRight, kLeft, kBottom, kTop}},
      // On its side: the right edge points up at +90, the left at -90 (270).
      {0, 90, {kBottom, kTop, kLeft, kRight}},
      {0, -90, {kTop, kBottom, kRight, kLeft}},
      {0, 270, {kTop, kBottom, kRight, kLeft}},
      // Nearest of the four: 150 degrees is upside down, 120 on its side, 40 upright.
      {0, 150, {kRight, kLeft, kBottom, kTop}},
      {0, 120, {kBottom, kTop, kLeft, kRight}},
      {0, 40, {kLeft, kRight, kTop, kBottom}},
      // Turned half round and pitched down 59 degrees, its up 31 degrees below level, it
      // hangs upside down; pitched 61, its up 29 degrees below, it keeps its own edges.
      {-59, 180, {kRight, kLeft, kBottom, kTop}},
      {-61, 180, {kLeft, kRight, kTop, kBottom}},
      // Cast steeply down at a floor or up at a dome, no edge points 30 degrees up: its own.
      {-70, 180, {kLeft, kRight, kTop, kBottom}},
      {-70, 90, {kLeft, kRight, kTop, kBottom}},
      {75, 90, {kLeft, kRight, kTop, kBottom}},
      {-90, 90, {kLeft, kRight, kTop, kBottom}},
      {-40, 90, {kBottom, kTop, kLeft, kRight}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("pitch " + std::to_string(r.pitch) + ", bank " + std::to_string(r.bank));
    EXPECT_EQ(RoomNames(Aimed({0, 0, 0}, 30, r.pitch, r.bank, 1000, 400, 0.5625)), r.names);
  }
}

// The seeded venues: the same seed draws the same venue; every kind is drawn.
TEST(VenueScenes, EachSeedDrawsOneVenueAndEveryKindIsDrawn) {
  const std::vector<bwvenue::Venue> once = bwvenue::SeededVenues(4), again = bwvenue::SeededVenues(4);
  ASSERT_EQ(once.size(), again.size());
  ASSERT_GE(once.size(), 40u);
  for (size_t i = 0; i < once.size(); ++i) {
    SCOPED_TRACE(once[i].name);
    ASSERT_EQ(once[i].meshes.size(), again[i].meshes.size());
    for (size_t m = 0; m < once[i].meshes.size(); ++m) {
      ASSERT_EQ(once[i].meshes[m].points.size(), again[i].meshes[m].points.size());
      for (size_t p = 0; p < once[i].meshes[m].points.size(); ++p)
        EXPECT_EQ(Length(once[i].meshes[m].points[p] - again[i].meshes[m].points[p]), 0.0);
    }
    ASSERT_FALSE(once[i].machines.empty());
    EXPECT_GT(once[i].machines[0].throwCm, 0.0);
    EXPECT_GT(once[i].machines[0].widthCm, 0.0);
  }
  // Two seeds of one kind differ.
  EXPECT_NE(once[0].meshes.back().points[0].x, once[bwvenue::kSeededKinds].meshes.back().points[0].x);
  // A seed draws its venue in the order its draws are written, whichever compiler built it:
  // the third concave screen's machines head 10.0952 degrees inwards (drawn inside one call,
  // one build read 11.5664).
  const auto screen = std::find_if(once.begin(), once.end(), [](const bwvenue::Venue& v) { return v.name == "concave screen #3"; });
  ASSERT_NE(screen, once.end());
  ASSERT_EQ(screen->machines.size(), 2u);
  EXPECT_NEAR(screen->machines[0].heading, -10.095217481458498, 1e-12);
}

}  // namespace

namespace {

// The named venues as the reference finds them: the lens where each venue puts it, the
// demo's 16:9 picture. These are the figures the setup sentences should give there.
struct ObjectRow {
  const char* venue;
  const char* machine;
  const char* object;  // empty: the part that meets nothing
  double percent, nearCm, farCm;
};
struct EdgeRow {
  const char* venue;
  const char* machine;
  int roomEdge;
  double deg;  // NaN: its middle lands on no surface
  double runOffCm;
};

const bwvenue::Venue& Named(const std::string& name) {
  static const std::vector<bwvenue::Venue> venues = bwvenue::NamedVenues();
  for (const bwvenue::Venue& v : venues)
    if (v.name == name) return v;
  throw std::runtime_error("no venue " + name);
}

Account CastNamed(const std::string& venue, const std::string& machine, Scene& scene) {
  const bwvenue::Venue& v = Named(venue);
  scene = bwvenue::SceneOf(v);
  for (const bwvenue::Machine& m : v.machines)
    if (m.name == machine)
      return Cast(scene, Aimed(m.position, m.heading, m.pitch, m.bank, m.throwCm, m.widthCm, 0.5625, m.shiftX, m.shiftY));
  throw std::runtime_error("no machine " + machine);
}

TEST(VenueScenes, TheNamedVenuesTrueFigures) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  const ObjectRow objects[] = {
      // 88 % on the flats at the throw, the rest on the back wall 1 m behind them.
      {"five flats", "Front Centre", "Flat 1", 17.2, 997.5, 997.5},
      {"five flats", "Front Centre", "Flat 3", 17.8, 997.5, 997.5},
      {"five flats", "Front Centre", "Flat 5", 17.2, 997.5, 997.5},
      {"five flats", "Front Centre", "Back Wall", 11.1, 1100.0, 1100.0},
      {"narrow back wall", "Front Centre", "Back Wall", 5.0, 1100.0, 1100.0},
      {"narrow back wall", "Front Centre", "Floor", 3.1, 1182.2, 1322.8},
      {"flats alone", "Front Centre", "", 5.6, 0, 0},
      // Through the door to the corridor 2 m behind the wall.
      {"door", "Front Centre", "Side Wall", 73.6, 456.0, 456.0},
      {"door", "Front Centre", "Corridor", 26.4, 656.0, 656.0},
      // Both walls of the corner, meeting at their seam 7.43 m along the axis.
      {"corner of two boxes", "Front Centre", "Front", 51.9, 668.4, 743.3},
      {"corner of two boxes", "Front Centre", "Right", 48.1, 402.5, 743.3},
      {"convex column", "Front Left", "Column", 100.0, 450.0, 530.0},
      {"concave screen", "Front Left", "Screen", 97.3, 933.5, 1056.1},
      {"rear screen", "Front Centre", "RP Screen", 100.0, 800.0, 800.0},
      {"upside down", "Front Centre", "Front Wall", 68.9, 827.0, 827.0},
      // Half on each sheet; raised, 26.7 % passes the wall's top (0.78 of the picture's
      // 2.925 m), and 4.875 of its 5.20 m lie left of the seam.
      {"wall of two sheets", "Front Centre", "Wall left", 50.0, 827.0, 827.0},
      {"wall of two sheets", "Front Centre", "Wall right", 50.0, 827.0, 827.0},
      {"wall of two sheets", "Front Left", "Wall left", 100.0 * 487.5 / 520.0 * (1.0 - 78.0 / 292.5), 827.0, 827.0},
      {"wall of two sheets", "Front Left", "", 100.0 * 78.0 / 292.5, 0, 0},
      // Each takes the picture where it is met first, either side of where they cross:
      // 2.21 of the picture's 5.20 m left of the crossing on the sheet, which meets the left
      // edge's ray 5.79 m along.
      {"sheet through a wall", "Front Centre", "Sheet", 42.5, 579.2, 827.0},
      {"sheet through a wall", "Front Centre", "Front Wall", 57.5, 827.0, 827.0},
      {"sheets in an X", "Front Centre", "Sheet A", 43.75, 715.8, 827.0},
      {"sheets in an X", "Front Centre", "Sheet B", 56.25, 684.1, 827.0},
  };
  for (const ObjectRow& r : objects) {
    SCOPED_TRACE(std::string(r.venue) + " / " + r.object);
    Scene scene;
    const Account a = CastNamed(r.venue, r.machine, scene);
    if (!*r.object) {
      EXPECT_NEAR(100.0 * a.nothing, r.percent, 0.05);
      continue;
    }
    const int id = scene.Find(r.object);
    ASSERT_GE(id, 0);
    const ObjectFigures& f = a.objects[size_t(id)];
    EXPECT_NEAR(100.0 * f.share, r.percent, 0.05);
    EXPECT_NEAR(f.nearCm, r.nearCm, 0.1);
    EXPECT_NEAR(f.farCm, r.farCm, 0.1);
  }
  const EdgeRow edges[] = {
      // The flats' strips past their tops and bottoms land on the back wall.
      {"five flats", "Front Centre", kTop, 0.0, 18.75},
      {"five flats", "Front Centre", kLeft, 0.0, 0.0},
      // Without the back wall, the left edge lies on Flat 1: it runs off nowhere there.
      {"flats alone", "Front Centre", kLeft, 0.0, 0.0},
      {"flats alone", "Front Centre", kRight, 0.0, 0.0},
      {"door", "Front Centre", kBottom, kNone, 0.0},
      {"corner of two boxes", "Front Centre", kLeft, 19.0, 0.0},
      {"corner of two boxes", "Front Centre", kRight, 71.0, 0.0},
      // Square to the column along the top; steep at the sides (62 degrees at the very
      // edge, 55.5 over the patch about it).
      {"convex column", "Front Left", kTop, 0.0, 0.0},
      {"convex column", "Front Left", kLeft, 55.5, 0.0},
      // The right edge's rays meet the screen; only a strip along the top goes past.
      {"concave screen", "Front Left", kRight, 0.5, 0.0},
      {"concave screen", "Front Left", kLeft, 26.1, 0.0},
      {"concave screen", "Front Left", kTop, 13.8, 14.4},
      // Hung upside down and shifted, the picture passes the wall's top as the room sees it:
      // that edge is met as the wall is where the picture leaves it, square.
      {"upside down", "Front Centre", kTop, 0.0, 90.3},
      {"upside down", "Front Centre", kBottom, 0.0, 0.0},
      {"wall of two sheets", "Front Left", kTop, 0.0, 78.0},
      {"sheet through a wall", "Front Centre", kLeft, 60.0, 0.0},
      {"sheet through a wall", "Front Centre", kRight, 0.0, 0.0},
      {"sheets in an X", "Front Centre", kLeft, 30.0, 0.0},
      {"sheets in an X", "Front Centre", kRight, 30.0, 0.0},
  };
  for (const EdgeRow& r : edges) {
    SCOPED_TRACE(std::string(r.venue) + " / " + r.machine + " / " + EdgeName(r.roomEdge));
    Scene scene;
    const Account a = CastNamed(r.venue, r.machine, scene);
    int e = 0;
    while (RoomEdge(a, e) != r.roomEdge) ++e;
    const EdgeFigures& f = a.edges[size_t(e)];
    if (std::isnan(r.deg))
      EXPECT_TRUE(std::isnan(f.deg)) << f.deg;
    else
      EXPECT_NEAR(f.deg, r.deg, 0.1);
    EXPECT_NEAR(f.runOffCm, r.runOffCm, 0.2);
  }
}

}  // namespace
