// The planning run's lit area of a surface: the cells that an edge of light crosses are
// refined along both of the surface's axes, so that a picture whose edges cross cells part
// way is measured to its size, not to whole cells.
#include "lux_fixture.h"
#include "lux_test_meshes.h"

#include "ground/plugin_ids.h"
#include "lux/lux_survey.h"
#include "test_meshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>

namespace luxtest {
namespace {

class LuxSurveyTest : public LuxTest {
protected:
  // LitWall's projector with its wall taken away, for a test's own surfaces.
  BaseObject* LitWallsProjectorAlone() {
    BaseObject* projector = LitWall();
    wall->Remove();
    BaseObject* gone = wall;
    BaseObject::Free(gone);
    wall = nullptr;
    return projector;
  }
  // The survey with the built meshes placed first in the document, as `name` and, after it,
  // "<name> part"; they are taken out again after it.
  std::vector<LuxSurfaceFigures> SurveyBuilt(const std::vector<luxmeshtest::Built>& objects, const std::string& name) {
    std::vector<BaseObject*> made;
    for (const luxmeshtest::Built& b : objects) {
      if (b.polygons.empty()) continue;
      BaseObject* surface = luxmeshtest::Mesh(b).release();
      surface->SetName(String((made.empty() ? name : name + " part").c_str()));
      doc->InsertObject(surface, nullptr, made.empty() ? doc->GetFirstObject() : made.back());
      made.push_back(surface);
    }
    Evaluate();
    std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
    for (BaseObject* op : made) {
      op->Remove();
      BaseObject::Free(op);
    }
    return figures;
  }
  // A 1,000 lm projector throwing a 4:3 picture from a 10 cm lens, with no image circle.
  void ThrowingFourByThree() {
    ThrowingCustom([](BaseContainer& bc) {
      bc.SetFloat(PROJ_LUMENS, 1000);
      bc.SetInt32(PROJ_RES_X, 1600);
      bc.SetInt32(PROJ_RES_Y, 1200);
      bc.SetBool(PROJ_IMAGE_CIRCLE, false);
      bc.SetFloat(PROJ_LENS_DIAMETER, 10);
    });
    doc->SetActiveObject(nullptr);
  }
  // A 40 x 300 x 40 cm column centred 340 cm before the lens, held by a group "Column"
  // after the wall; the group is answered.
  BaseObject* AddColumn() {
    BaseObject* group = BaseObject::Alloc(Onull);
    group->SetName(String("Column"));
    doc->InsertObject(group, nullptr, wall);
    AddBox(doc.get(), "Column mesh", Vector(0, 0, 340), Vector(40, 300, 40), group);
    return group;
  }
};

// A 4:3 picture 305 cm wide thrown 610 cm (ratio 2) onto a 10 x 10 m wall at its throw
// distance, where the picture has exactly its set size, sampled in 10 cm cells: its sides at
// x = -152.5 and 152.5 cross their columns a quarter of a cell in, its bottom and top at
// y = -114.375 and 114.375 cross their rows 7/16 of a cell in, so that no cell centre tells
// how much of an edge cell is lit. Both fractions are whole sixteenths of a cell, which the
// refinement resolves exactly: 3.05 m x 2.2875 m = 6.976875 m2. Counted by cell centres
// alone, the sides would lose 2 x 0.025 m x 2.2875 m and the bottom and top
// 2 x 0.04375 m x 3.05 m; each corner cell, whose centre and neighbours across its sides
// are all dark, holds 2.5 cm x 4.375 cm of the picture.
TEST_F(LuxSurveyTest, LitAreaFollowsPictureEdgesThatCrossCellsPartWay) {
  ThrowingCustom([](BaseContainer& bc) {
    bc.SetFloat(PROJ_IMAGE_WIDTH, 305);
    bc.SetFloat(PROJ_REMEMBERED_WIDTH, 305);
    bc.SetFloat(PROJ_THROW_DISTANCE, 610);
    bc.SetFloat(PROJ_LUMENS, 1000);
    bc.SetInt32(PROJ_RES_X, 1600);
    bc.SetInt32(PROJ_RES_Y, 1200);
    bc.SetBool(PROJ_IMAGE_CIRCLE, false);
  });
  doc->SetActiveObject(nullptr);
  wall = AddQuad(doc.get(), "Wall", Vector(-500, -500, 610), Vector(-500, 500, 610), Vector(500, 500, 610),
                 Vector(500, -500, 610));
  Evaluate();
  // The picture's corners as the model lights them: just inside each edge, and just outside.
  for (const double sx : {-1.0, 1.0})
    for (const double sy : {-1.0, 1.0}) {
      EXPECT_GT(ModelLux(doc.get(), Vector(sx * 152.4, sy * 114.3, 610)).totalLux, 0.0) << sx << " " << sy;
      EXPECT_EQ(ModelLux(doc.get(), Vector(sx * 152.6, 0, 610)).totalLux, 0.0) << sx;
      EXPECT_EQ(ModelLux(doc.get(), Vector(0, sy * 114.45, 610)).totalLux, 0.0) << sy;
    }

  const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
  ASSERT_EQ(figures.size(), 1u);
  const LuxSurfaceFigures& f = figures[0];
  EXPECT_EQ(f.name, "Wall");
  EXPECT_NEAR(f.area, 100.0, 1e-9);
  EXPECT_NEAR(f.litArea, 6.976875, 1e-6);
  EXPECT_EQ(f.overlapArea, 0.0);
}

// The light a face receives from LitWall's projector (at the origin, 1000 lm, a 3 m x
// 1.6875 m picture at 6 m along +Z): the whole picture on a face square to the axis gives
// 1000 / (3 x 1.6875) = 197.53 lx. A 10 cm patch centred on the axis at 6 m, turned by an
// angle about the vertical through its centre, meets the axis's ray at that angle and
// receives 197.53 x cos(angle). A 20 x 10 m wall turned the same way, 50 cm behind the
// patch, takes the rest of the picture, keystoned: the two receive the projector's 1000
// lm whatever their angle (to the sampling's 0.5 %: the picture's edges, and the patch's
// shadow, cross their cells at no whole sixteenth). Turned past square, the patch shows
// the lens its back and the wall, turned with it, stands before it: the wall, lit on the
// side the lens lies on, receives the whole picture and the patch none.
TEST_F(LuxSurveyTest, LightFollowsTheAngleItMeetsEachFace) {
  struct Case {
    double degrees;
    double share;  // of the lux square to the axis at the patch's centre
  };
  const Case cases[] = {{0.0, 1.0}, {30.0, std::sqrt(3.0) / 2.0}, {60.0, 0.5}, {120.0, -0.5}, {180.0, -1.0}};
  const double squareLux = 1000.0 / (3.0 * 1.6875);
  LitWall();
  const auto drop = [](BaseObject* op) {
    op->Remove();
    BaseObject::Free(op);
  };
  drop(wall);
  wall = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    const double r = c.degrees * M_PI / 180.0;
    // Turned about the vertical through (0, 0, 600): x runs along cos, depth along -sin.
    const auto turned = [&](double x, double y, double behind = 0.0) {
      return Vector(x * std::cos(r) + behind * std::sin(r), y, 600.0 - x * std::sin(r) + behind * std::cos(r));
    };
    PolygonObject* shapes[] = {
        AddQuad(doc.get(), "Patch", turned(-5, -5), turned(-5, 5), turned(5, 5), turned(5, -5)),
        AddQuad(doc.get(), "Wall", turned(-1000, -500, 50), turned(-1000, 500, 50), turned(1000, 500, 50),
                turned(1000, -500, 50))};
    Evaluate();
    const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
    for (PolygonObject* shape : shapes) drop(shape);
    ASSERT_EQ(figures.size(), 2u);
    const LuxSurfaceFigures& patch = figures[0];
    const LuxSurfaceFigures& turnedWall = figures[1];
    EXPECT_NEAR(patch.area, 0.01, 1e-9);
    if (c.share > 0.0) {
      EXPECT_NEAR(patch.litArea, 0.01, 1e-9);
      EXPECT_NEAR(patch.meanLux, squareLux * c.share, 1e-3 * squareLux);
      // The patch keeps off the wall what it takes itself.
      EXPECT_NEAR(patch.meanLux * patch.litArea + turnedWall.meanLux * turnedWall.litArea, 1000.0, 5.0);
      EXPECT_LE(turnedWall.meanLux * turnedWall.litArea, 1005.0);
    } else {
      EXPECT_EQ(patch.litArea, 0.0);
      EXPECT_EQ(patch.meanLux, 0.0);
      EXPECT_NEAR(turnedWall.meanLux * turnedWall.litArea, 1000.0, 5.0);
      EXPECT_LE(turnedWall.meanLux * turnedWall.litArea, 1005.0);
    }
    EXPECT_LE(patch.litArea, patch.area + 1e-12);
    EXPECT_LE(turnedWall.litArea, turnedWall.area + 1e-12);
  }
}

// A 14 x 4 m wall 10 cm thick, 60 m from a lens whose picture is far larger than it: the
// light reaches all of its front face and none of the five faces behind it or beside it,
// which look away from the lens: its front stands before them. Wound inside out, it reads
// the same.
TEST_F(LuxSurveyTest, FacesTurnedAwayFromTheLensAreNotLit) {
  ThrowingCustom([](BaseContainer& bc) {
    bc.SetFloat(PROJ_IMAGE_WIDTH, 3000);
    bc.SetFloat(PROJ_REMEMBERED_WIDTH, 3000);
    bc.SetFloat(PROJ_THROW_DISTANCE, 6000);
    bc.SetFloat(PROJ_LUMENS, 15000);
    bc.SetInt32(PROJ_RES_X, 1920);
    bc.SetInt32(PROJ_RES_Y, 1080);
    bc.SetBool(PROJ_IMAGE_CIRCLE, false);
  });
  doc->SetActiveObject(nullptr);
  for (const bool insideOut : {false, true}) {
    SCOPED_TRACE(insideOut ? "inside out" : "outward");
    PolygonObject* box = AddBox(doc.get(), "Wall", Vector(0, 0, 6005), Vector(1400, 400, 10));
    if (insideOut)
      for (Int32 i = 0; i < box->GetPolygonCount(); ++i) {
        CPolygon& q = box->GetPolygonW()[i];
        q = CPolygon(q.d, q.c, q.b, q.a);
      }
    Evaluate();
    const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
    box->Remove();
    BaseObject* gone = box;
    BaseObject::Free(gone);
    ASSERT_EQ(figures.size(), 1u);
    const LuxSurfaceFigures& f = figures[0];
    EXPECT_NEAR(f.area, 2 * 56.0 + 2 * 1.4 + 2 * 0.4, 1e-9);
    EXPECT_NEAR(f.litArea, 56.0, 1e-9);
    // 15000 lm over a 30 m x 16.875 m picture, on the part of it the wall's front takes.
    EXPECT_NEAR(f.meanLux, 15000.0 / (30.0 * 16.875), 0.1);
    EXPECT_LE(f.meanLux * f.litArea, 15000.0);
  }
}

// A 40 x 300 x 40 cm column between LitWall's lens and the wall, held by a group object,
// in a 3 m x 2.25 m picture (4:3). Its front face, 320 cm from the lens, 40 cm wide, is
// what its shadow's sides are cast past, from the lens's centre as the picture's checks
// and the render cast them: 20 cm at 3.2 m is 37.5 cm at 6 m each side of the axis, over
// the picture's whole height, as the column is taller than the beam there. 0.75 m x 2.25
// m = 1.6875 m2 of the wall lie in the column's shadow: the wall's lit area is that much
// less than without the column. (The picture's top and bottom cross their cells at whole
// sixteenths; the shadow's sides are right to half of one, 0.3125 cm.) The column's lit
// face is 40 cm wide and as high as the beam, which grows from the whole 10 cm lens, at
// 3.2 m: (2.25 - 0.10) x 3.2 / 6 + 0.10 = 1.2467 m.
TEST_F(LuxSurveyTest, ShadowAreaIsWhatTheLitAreaLoses) {
  ThrowingFourByThree();
  wall = AddQuad(doc.get(), "Wall", Vector(-500, -500, 600), Vector(-500, 500, 600), Vector(500, 500, 600),
                 Vector(500, -500, 600));
  Evaluate();
  const std::vector<LuxSurfaceFigures> bare = LuxSurveySurfaces(doc.get());
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_NEAR(bare[0].litArea, 3.0 * 2.25, 1e-6);

  BaseObject* group = AddColumn();
  Evaluate();
  const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
  ASSERT_EQ(figures.size(), 2u);
  const LuxSurfaceFigures& lit = figures[0];
  ASSERT_EQ(lit.name, "Wall");
  EXPECT_EQ(lit.object, wall);
  const double byHand = 2.0 * 0.2 * 6.0 / 3.2 * 2.25;
  EXPECT_NEAR(bare[0].litArea - lit.litArea, byHand, 2.0 * 0.003125 * 2.25);
  // The column's own front face takes the light its shadow misses.
  EXPECT_EQ(figures[1].name, "Column");
  EXPECT_EQ(figures[1].object, group);
  // Its top and bottom edges cross their cells between sixteenths: each is right to half
  // of one, 0.3125 cm.
  EXPECT_NEAR(figures[1].litArea, 0.4 * ((2.25 - 0.1) * 3.2 / 6.0 + 0.1), 0.4 * 2 * 0.003125);
}

// The same column's shadow (37.5 cm each side of the axis) on a 1.40 x 2.00 m panel
// inside the picture, from x = -41.5 to 98.5 cm: the shadow's left side runs 4 cm inside
// the panel's left side, less than half of its first column of cells, at no whole
// sixteenth of a cell, and every cell of that column has its centre in the shadow, as
// have its neighbours. The strip it leaves lit is the panel's: lit 4 + 61 cm across, 2 m
// high, 1.30 m2 of its 2.80 m2. Each side of the shadow is right to half a sixteenth of a
// cell (0.3125 cm) over the panel's height.
TEST_F(LuxSurveyTest, AShadowAlongAPolygonsSideLeavesItsLitStripLit) {
  ThrowingFourByThree();
  wall = AddQuad(doc.get(), "Panel", Vector(-41.5, -100, 600), Vector(-41.5, 100, 600), Vector(98.5, 100, 600),
                 Vector(98.5, -100, 600));
  AddColumn();
  Evaluate();
  const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
  ASSERT_EQ(figures.size(), 2u);
  const LuxSurfaceFigures& panel = figures[0];
  ASSERT_EQ(panel.name, "Panel");
  EXPECT_NEAR(panel.area, 1.4 * 2.0, 1e-9);
  const double tolerance = 2.0 * 0.003125 * 2.0;
  const double shadow = 0.2 * 6.0 / 3.2;
  EXPECT_NEAR(panel.litArea, (1.40 - 2.0 * shadow) * 2.0, tolerance);
}

// A surface and what the survey's figures say it receives (lm).
double Received(const LuxSurfaceFigures& f) { return f.meanLux * f.litArea; }

// A slit between two boards 3 m from the lens, x 0.625 to 1.875 cm, lets the picture through
// onto the wall at 6 m, x 1.25 to 3.75 cm, between the boards' shadows. The wall's cells
// from x = 0 to 10 cm have their centres in the right board's shadow and their corners at
// x = 0 in the left one's: shaded at every point read, by two objects, they are read finely,
// and the slit's light lands: 2.5 cm x 2.25 m, its sides on whole sixteenths of a cell,
// 0.025 / 3 of the 1,000 lm.
TEST_F(LuxSurveyTest, LightThroughASlitBetweenTwoShadowsReachesTheWall) {
  ThrowingFourByThree();
  wall = AddQuad(doc.get(), "Wall", Vector(-500, -500, 600), Vector(-500, 500, 600), Vector(500, 500, 600),
                 Vector(500, -500, 600));
  AddQuad(doc.get(), "Left Board", Vector(-200, -200, 300), Vector(-200, 200, 300), Vector(0.625, 200, 300),
          Vector(0.625, -200, 300));
  AddQuad(doc.get(), "Right Board", Vector(1.875, -200, 300), Vector(1.875, 200, 300), Vector(200, 200, 300),
          Vector(200, -200, 300));
  Evaluate();
  const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
  const auto found = std::find_if(figures.begin(), figures.end(), [](const LuxSurfaceFigures& f) { return f.name == "Wall"; });
  ASSERT_NE(found, figures.end());
  EXPECT_NEAR(found->litArea, 0.025 * 2.25, 1e-6);
  EXPECT_NEAR(Received(*found), 1000.0 * 0.025 / 3.0, 0.05);
}

// A slit 4.2 cm wide between two boards 3 m from the lens, x 3.17 to 7.37 cm at its middle,
// throws a strip of light 8.4 cm wide onto the wall at 6 m, narrower than a cell, its sides
// at no whole sixteenth of one: 0.084 x 2.25 m of the picture, 8.4 / 300 of the 1,000 lm,
// whether the slit stands upright or leans (the boards' edges slanted, the strip as wide
// along every row), however large the cells, and whether the wall is one quad, two objects
// meeting flush along the strip or a fan of slivers. Read at the small cells' centres, each
// side of the strip would be off by up to half a small cell the same way on every row.
TEST_F(LuxSurveyTest, ASlitNarrowerThanACellLetsThroughItsOwnWidthOfLight) {
  enum class Wall { kQuad, kSplit, kSlivered };
  struct Case {
    double cell;  // cm
    double lean;  // cm the slit's edges run across, bottom to top, over the boards' 4 m
    Wall wall;
  };
  const Case cases[] = {{10.0, 0.0, Wall::kQuad},     {7.0, 0.0, Wall::kQuad},    {3.3, 0.0, Wall::kQuad},
                        {10.0, 0.0, Wall::kSplit},    {10.0, 0.0, Wall::kSlivered}, {10.0, 13.0, Wall::kQuad},
                        {10.0, 120.0, Wall::kQuad},   {10.0, -70.0, Wall::kSlivered}};
  const double left = 3.17, right = 7.37;
  ThrowingFourByThree();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << c.cell << " lean " << c.lean << " wall " << int(c.wall));
    std::vector<BaseObject*> added;
    const Vector a(-500, -500, 600), b(-500, 500, 600), d(500, 500, 600), e(500, -500, 600);
    if (c.wall == Wall::kQuad) {
      added.push_back(AddQuad(doc.get(), "Wall", a, b, d, e));
    } else if (c.wall == Wall::kSplit) {
      added.push_back(AddQuad(doc.get(), "Wall", a, b, Vector(10, 500, 600), Vector(10, -500, 600)));
      added.push_back(AddQuad(doc.get(), "Wall right", Vector(10, -500, 600), Vector(10, 500, 600), d, e));
    } else {
      const luxmeshtest::Built quad{{a, b, d, e}, {CPolygon(0, 1, 2, 3)}};
      BaseObject* slivers = luxmeshtest::Mesh(luxmeshtest::Slivered(quad, 40)).release();
      slivers->SetName(String("Wall"));
      doc->InsertObject(slivers, nullptr, nullptr);
      added.push_back(slivers);
    }
    const double s = 0.5 * c.lean;
    added.push_back(AddQuad(doc.get(), "Left Board", Vector(-200, -200, 300), Vector(-200, 200, 300),
                            Vector(left + s, 200, 300), Vector(left - s, -200, 300)));
    added.push_back(AddQuad(doc.get(), "Right Board", Vector(right - s, -200, 300), Vector(right + s, 200, 300),
                            Vector(200, 200, 300), Vector(200, -200, 300)));
    Evaluate();
    const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get(), c.cell);
    const auto found =
        std::find_if(figures.begin(), figures.end(), [](const LuxSurfaceFigures& f) { return f.name == "Wall"; });
    ASSERT_NE(found, figures.end());
    const double width = 2.0 * (right - left);
    EXPECT_NEAR(found->litArea, width * 0.01 * 2.25, 1e-3 * width * 0.01 * 2.25);
    EXPECT_NEAR(Received(*found), 1000.0 * width / 300.0, 3e-3 * 1000.0 * width / 300.0);
    for (BaseObject* op : added) {
      op->Remove();
      BaseObject::Free(op);
    }
  }
}

// A frame of four bars 4.7 cm wide 3 m from the lens, its fronts four quads in one plane:
// the top and bottom bars run the frame's whole width, x -40.3 to 45.1 cm, the side bars
// up and down to the middle of their width, so that each corner is 4.7 x 2.35 cm of two
// bars' fronts over one another. The lens sees 4.7 cm x (2 x 85.4 + 2 x 55.2) cm of front,
// 0.132164 m2, each corner once, at the 1,000 lm over the 1.55 x 1.175 m the beam grows to
// from the 10 cm lens at 3 m: whether the bars are one mesh, two objects meeting at the corners (a top and a side
// bar in each) or a fan of slivers each, and however large the cells, though a cell holds
// a bar's width and more.
TEST_F(LuxSurveyTest, AFramesBarsTakeTheLightOfTheFrontTheLensSeesOnce) {
  enum class Made { kOneMesh, kTwoObjects, kSlivered };
  struct Case {
    Made made;
    double cell;  // cm
  };
  const Case cases[] = {{Made::kOneMesh, 10.0},    {Made::kOneMesh, 6.3},    {Made::kTwoObjects, 10.0},
                        {Made::kTwoObjects, 6.3},  {Made::kSlivered, 10.0},  {Made::kSlivered, 6.3}};
  const double left = -40.3, right = 45.1, bottom = -30.7, top = 33.9, bar = 4.7;
  const auto rect = [](double x0, double y0, double x1, double y1) {
    return std::array<Vector, 4>{Vector(x0, y0, 300), Vector(x0, y1, 300), Vector(x1, y1, 300), Vector(x1, y0, 300)};
  };
  const std::array<Vector, 4> bars[4] = {rect(left, top - bar, right, top), rect(left, bottom, right, bottom + bar),
                                         rect(left, bottom + bar / 2, left + bar, top - bar / 2),
                                         rect(right - bar, bottom + bar / 2, right, top - bar / 2)};
  const auto mesh = [&](const char* name, std::initializer_list<int> which) {
    luxmeshtest::Built b;
    for (const int k : which) {
      const Int32 at = Int32(b.points.size());
      b.points.insert(b.points.end(), bars[k].begin(), bars[k].end());
      b.polygons.emplace_back(at, at + 1, at + 2, at + 3);
    }
    BaseObject* op = luxmeshtest::Mesh(b).release();
    op->SetName(String(name));
    return std::make_pair(op, b);
  };
  ThrowingFourByThree();
  const double front = bar * (2.0 * (right - left) + 2.0 * (top - bottom - 2.0 * bar)) * 1e-4;
  const double lux = 1000.0 / (1.55 * 1.175);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "made " << int(c.made) << " cell " << c.cell);
    std::vector<BaseObject*> added;
    if (c.made == Made::kTwoObjects) {
      added.push_back(mesh("Frame", {0, 2}).first);
      added.push_back(mesh("Frame part", {1, 3}).first);
    } else if (c.made == Made::kOneMesh) {
      added.push_back(mesh("Frame", {0, 1, 2, 3}).first);
    } else {
      auto [op, built] = mesh("Frame", {0, 1, 2, 3});
      BaseObject::Free(op);
      op = luxmeshtest::Mesh(luxmeshtest::Slivered(built, 8)).release();
      op->SetName(String("Frame"));
      added.push_back(op);
    }
    for (BaseObject* op : added) {
      BaseObject* last = nullptr;
      for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) last = o;
      doc->InsertObject(op, nullptr, last);
    }
    Evaluate();
    const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get(), c.cell);
    double lit = 0.0, received = 0.0;
    for (const LuxSurfaceFigures& f : figures)
      if (f.name.rfind("Frame", 0) == 0) lit += f.litArea, received += Received(f);
    EXPECT_NEAR(lit, front, 2e-3 * front);
    EXPECT_NEAR(received, lux * front, 3e-3 * lux * front);
    for (BaseObject* op : added) {
      op->Remove();
      BaseObject::Free(op);
    }
  }
}

// One face shaped as a C 3 m from the lens, its quads joined side by side: bars 4.7 cm
// wide along its top and bottom, x -40.3 to 45.1 cm, and down its left side a strip 2.35 cm
// wide, narrower than half a cell, the cells beside it all in the C's opening. Its sides
// cross cells at no whole sixteenth of one, and it is lit to its outline: 4.7 x 85.4 x 2 +
// 2.35 x 55.2 cm2, at the lux of the beam grown from the 10 cm lens to 1.55 x 1.175 m.
TEST_F(LuxSurveyTest, AFacesArmNarrowerThanACellIsLitToItsOutline) {
  const double left = -40.3, right = 45.1, bottom = -30.7, top = 33.9, bar = 4.7, arm = 2.35;
  const double xs[3] = {left, left + arm, right}, ys[4] = {bottom, bottom + bar, top - bar, top};
  luxmeshtest::Built c;
  for (const double y : ys)
    for (const double x : xs) c.points.emplace_back(x, y, 300.0);
  const auto at = [](int col, int row) { return Int32(row * 3 + col); };
  c.polygons = {CPolygon(at(0, 0), at(0, 1), at(1, 1), at(1, 0)), CPolygon(at(1, 0), at(1, 1), at(2, 1), at(2, 0)),
                CPolygon(at(0, 1), at(0, 2), at(1, 2), at(1, 1)), CPolygon(at(0, 2), at(0, 3), at(1, 3), at(1, 2)),
                CPolygon(at(1, 2), at(1, 3), at(2, 3), at(2, 2))};
  ThrowingFourByThree();
  BaseObject* op = luxmeshtest::Mesh(c).release();
  op->SetName(String("C"));
  BaseObject* last = nullptr;
  for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) last = o;
  doc->InsertObject(op, nullptr, last);
  Evaluate();
  const double area = (2.0 * bar * (right - left) + arm * (top - bottom - 2.0 * bar)) * 1e-4;
  const double lux = 1000.0 / (1.55 * 1.175);
  for (const double cell : {10.0, 6.3}) {
    SCOPED_TRACE(cell);
    const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get(), cell);
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_NEAR(figures[0].area, area, 1e-9);
    EXPECT_NEAR(figures[0].litArea, area, 2e-3 * area);
    EXPECT_NEAR(Received(figures[0]), lux * area, 3e-3 * lux * area);
  }
}

// The quads of a cylinder round the vertical through the origin, radius r (cm), from
// angle a0 to a1 (degrees from +Z towards +X) in n quads, from y = -h/2 to h/2, facing in.
PolygonObject* AddCylinder(BaseDocument* doc, const char* name, double r, double a0, double a1, int n, double h) {
  PolygonObject* op = PolygonObject::Alloc(2 * (n + 1), n);
  Vector* p = op->GetPointW();
  for (int k = 0; k <= n; ++k) {
    const double a = (a0 + (a1 - a0) * k / n) * M_PI / 180.0;
    p[2 * k] = Vector(r * std::sin(a), -0.5 * h, r * std::cos(a));
    p[2 * k + 1] = Vector(r * std::sin(a), 0.5 * h, r * std::cos(a));
  }
  for (int k = 0; k < n; ++k) op->GetPolygonW()[k] = CPolygon(2 * k, 2 * k + 1, 2 * k + 3, 2 * k + 2);
  op->SetName(String(name));
  BaseObject* last = nullptr;
  for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) last = o;
  doc->InsertObject(op, nullptr, last);
  return op;
}

// A 1,000 lm picture 3 m x 2.25 m at 6 m from a 10 cm lens: the beam grows from the whole
// lens, w = 2.9 d / 6 + 0.1 m wide and 2.15 d / 6 + 0.1 m high at depth d, its light even
// across it. What stands before the wall takes the light that reaches it, and the wall
// the light that passes it, its shadows cast from the lens's centre as the picture's
// checks and the render cast them; none is counted twice, and what the shadow of a thing
// close to the lens takes beyond the light that thing receives is lost:
// - two 4 m tall panels side by side at 3 m (w = 1.55 m), from x = -1.00 to -0.10 m and
//   from 0.10 to 0.60 m: the first takes the picture from its left edge (-0.5 of its
//   width) to -0.10 / 1.55 = -0.0645, 435.48 lm; the second 0.50 / 1.55 = 0.3226 of it,
//   322.58 lm; the wall the gap between their shadows (40 cm) and the strip right of the
//   second's (30 cm) of its 3 m, 233.33 lm; 8.6 lm are lost;
// - the 40 cm column, its front face at 3.2 m (w = 1.6467 m): 0.4 / 1.6467 of the picture,
//   242.91 lm, over all its height; the wall all but its 75 cm shadow, 750 lm;
// - a screen of 40 quads round the lens, radius 6 m, -60 to 60 degrees, 4 m tall: it takes
//   the whole picture, 1,000 lm; the wall it touches at its middle, nothing, though the
//   screen lies within 1.2 cm (0.2 % of the way) of it over 72 cm of the picture's width.
TEST_F(LuxSurveyTest, LightIsCountedOnceOnASurfaceAndOnWhatStandsBeforeIt) {
  struct Case {
    const char* name;
    std::function<std::vector<BaseObject*>(BaseDocument*)> build;
    std::vector<std::pair<std::string, double>> received;  // lm, by hand
  };
  const auto quad = [](BaseDocument* d, const char* name, double x0, double x1, double z) -> BaseObject* {
    return AddQuad(d, name, Vector(x0, -200, z), Vector(x0, 200, z), Vector(x1, 200, z), Vector(x1, -200, z));
  };
  const Case cases[] = {
      {"two panels at one depth",
       [&](BaseDocument* d) {
         return std::vector<BaseObject*>{quad(d, "Panel A", -100, -10, 300), quad(d, "Panel B", 10, 60, 300)};
       },
       {{"Wall", 1000.0 * 0.7 / 3.0},
        {"Panel A", 1000.0 * (0.5 - 0.1 / 1.55)},
        {"Panel B", 1000.0 * 0.5 / 1.55}}},
      {"a column",
       [&](BaseDocument*) { return std::vector<BaseObject*>{AddColumn()}; },
       {{"Wall", 1000.0 * 0.75}, {"Column", 1000.0 * 0.4 / (2.9 * 3.2 / 6.0 + 0.1)}}},
      {"a curved screen touching the wall",
       [&](BaseDocument* d) { return std::vector<BaseObject*>{AddCylinder(d, "Screen", 600, -60, 60, 40, 400)}; },
       {{"Wall", 0.0}, {"Screen", 1000.0}}},
  };
  ThrowingFourByThree();
  wall = AddQuad(doc.get(), "Wall", Vector(-500, -500, 600), Vector(-500, 500, 600), Vector(500, 500, 600),
                 Vector(500, -500, 600));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BaseObject*> added = c.build(doc.get());
    Evaluate();
    const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
    for (BaseObject* op : added) {
      op->Remove();
      BaseObject::Free(op);
    }
    double total = 0.0;
    for (const LuxSurfaceFigures& f : figures) total += Received(f);
    EXPECT_LE(total, 1000.0 + 1e-6);
    EXPECT_GE(total, 990.0);
    ASSERT_EQ(figures.size(), c.received.size());
    for (const auto& expected : c.received) {
      const std::string& name = expected.first;
      const double lumens = expected.second;
      const auto f = std::find_if(figures.begin(), figures.end(), [&](const auto& g) { return g.name == name; });
      ASSERT_NE(f, figures.end()) << name;
      // Each shadow's side crosses its cells between sixteenths: right to half of one,
      // 0.3125 cm over the picture's 2.25 m at 148 lx, 1 lm.
      EXPECT_NEAR(Received(*f), lumens, 2.5) << name;
    }
  }
}

// LitWall's picture (1,000 lm, 3 m x 1.6875 m at 6 m, 197.53 lx) on polygons that list
// their corners towards the lens, and the other way round, as a rear screen lit from
// behind or a scan whose normals came out turned: a face is lit on the side its lens lies
// on, whichever way it winds. The wall alone so receives the whole 1,000 lm over the
// picture's 5.0625 m2. A 50 cm square panel at 3 m, wound as the wall is, inside the beam there, which
// grows from the whole 16 cm lens ((3 - 0.16) / 2 + 0.16 = 1.58 m x (1.6875 - 0.16) / 2
// + 0.16 = 0.92375 m, 685.15 lx): it receives 0.25 m2 of it, 171.29 lm, and shades 1 m2
// of the wall, 197.53 lm, which keeps 802.47 lm.
TEST_F(LuxSurveyTest, TheOrderAPolygonListsItsCornersInNeverKeepsTheLightOff) {
  struct Case {
    const char* name;
    bool panel, towards;  // the panel before the wall; both wound towards the lens, or away
    double wall, shaded;  // lm, m2 lit by hand
  };
  const double lux = 1000.0 / (3.0 * 1.6875), near = 1000.0 / (1.58 * 0.92375);
  const Case cases[] = {{"the wall, wound away", false, false, 1000.0, 3.0 * 1.6875},
                        {"the wall, wound towards the lens", false, true, 1000.0, 3.0 * 1.6875},
                        {"a panel before it, wound away", true, false, 1000.0 - lux, 3.0 * 1.6875 - 1.0},
                        {"a panel before it, wound towards the lens", true, true, 1000.0 - lux, 3.0 * 1.6875 - 1.0}};
  LitWallsProjectorAlone();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A square of that half side at that depth, its corners listed as the row winds it.
    const auto square = [&](const char* name, double half, double z) {
      Vector corner[4] = {Vector(-half, -half, z), Vector(half, -half, z), Vector(half, half, z), Vector(-half, half, z)};
      if (c.towards) std::reverse(std::begin(corner), std::end(corner));
      return AddQuad(doc.get(), name, corner[0], corner[1], corner[2], corner[3]);
    };
    BaseObject* added[] = {square("Wall", 500, 600), c.panel ? square("Panel", 25, 300) : nullptr};
    Evaluate();
    const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
    for (BaseObject* op : added)
      if (op) {
        op->Remove();
        BaseObject::Free(op);
      }
    ASSERT_EQ(figures.size(), c.panel ? 2u : 1u);
    EXPECT_EQ(figures[0].name, "Wall");
    EXPECT_NEAR(figures[0].litArea, c.shaded, 0.002);
    EXPECT_NEAR(Received(figures[0]), c.wall, 1.0);
    if (c.panel) {
      EXPECT_EQ(figures[1].name, "Panel");
      EXPECT_NEAR(figures[1].litArea, 0.25, 1e-6);
      EXPECT_NEAR(Received(figures[1]), 0.25 * near, 0.5);
    }
  }
}

// A banner drawn on the wall, in its very plane: a ray meets both at once and neither
// stands before the other. The light lands once, on the one first in the document, as
// every ray test breaks the tie: the wall takes the picture's 1,000 lm, the banner none.
TEST_F(LuxSurveyTest, SurfacesThatLieOnOneAnotherTakeTheLightOnce) {
  LitWall();
  AddQuad(doc.get(), "Banner", Vector(-400, -300, 600), Vector(-400, 300, 600), Vector(400, 300, 600),
          Vector(400, -300, 600));
  Evaluate();
  const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_EQ(figures[0].name, "Wall");
  EXPECT_NEAR(figures[0].litArea, 3.0 * 1.6875, 1e-6);
  EXPECT_NEAR(Received(figures[0]), 1000.0, 1.0);
  EXPECT_EQ(figures[1].litArea, 0.0);
  EXPECT_EQ(Received(figures[1]), 0.0);
}

// A wall far wider than its picture, 100 km and 20,000 km, the picture of LitWall's
// projector (3 m x 1.6875 m, 197.53 lx) wholly on it: it is lit as a wall of 10 m is.
TEST_F(LuxSurveyTest, AWallFarWiderThanItsPictureIsLitWhereThePictureLands) {
  LitWallsProjectorAlone();
  for (const double width : {1e7, 2e9}) {
    SCOPED_TRACE(width);
    BaseObject* wide = AddQuad(doc.get(), "Wall", Vector(-width / 2, -500, 600), Vector(-width / 2, 500, 600),
                               Vector(width / 2, 500, 600), Vector(width / 2, -500, 600));
    Evaluate();
    const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
    wide->Remove();
    BaseObject::Free(wide);
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_NEAR(figures[0].area, width * 1000.0 * 1e-4, width * 1e-9);
    EXPECT_NEAR(figures[0].litArea, 3.0 * 1.6875, 1e-6);
    EXPECT_NEAR(figures[0].meanLux, 1000.0 / (3.0 * 1.6875), 0.01);
    EXPECT_NEAR(Received(figures[0]), 1000.0, 0.1);
  }
}

// A wall turned 60 degrees about the vertical through (0, 0, 600), from s = -586 to 374 cm
// along it and 6 m high, of 10 cm columns of quads; its points between s = 190 and 240 cm
// stand `raised` cm towards the lens, with ramps of 10 cm each side, so that its bumps
// tilt it nowhere. The first side of each quad runs along -s: the face's cells run from s
// = 374 cm, and its tiles of 16 cells meet at s = 214 cm.
PolygonObject* AddTurnedWall(BaseDocument* doc, double raised) {
  const double r = 60.0 * M_PI / 180.0;
  const auto lift = [&](double s) { return std::clamp(std::min(s - 180.0, 250.0 - s) / 10.0, 0.0, 1.0) * raised; };
  const int cols = 96, rows = 6;
  PolygonObject* op = PolygonObject::Alloc((cols + 1) * (rows + 1), cols * rows);
  Vector* p = op->GetPointW();
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i <= cols; ++i) {
      const double s = -586.0 + 10.0 * i, n = -lift(s);
      p[j * (cols + 1) + i] =
          Vector(s * std::cos(r) + n * std::sin(r), -300.0 + 100.0 * j, 600.0 - s * std::sin(r) + n * std::cos(r));
    }
  const auto at = [&](int i, int j) { return Int32(j * (cols + 1) + i); };
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i)
      op->GetPolygonW()[j * cols + i] = CPolygon(at(i + 1, j), at(i, j), at(i, j + 1), at(i + 1, j + 1));
  op->SetName(String("Wall"));
  doc->InsertObject(op, nullptr, nullptr);
  return op;
}

// LitWall's beam (a 3 m picture at 6 m from a 16 cm lens: half as wide as 142 z / 600 + 8
// cm at depth z) meets the turned wall 60 degrees from square. Its right side meets the
// wall n cm behind the wall's plane at s = (150 - n (0.23667 cos 60 - sin 60)) / (cos 60 +
// 0.23667 sin 60) = 212.78 - 1.0606 n, just short of the tiles' border at 214 cm: raised
// 4 cm towards the lens, the wall is lit 4.24 cm farther, beyond the border, over the
// beam's height there, 2 (0.12729 z + 8) = 120.8 cm at z = 411.8: 512 cm2 more than the
// flat wall, less 0.5 cm of height over the 27 cm of the raised strip that is lit, where
// the raised wall stands 2 cm nearer the lens. A tile is read for the beams that reach it
// as the mesh stands, lifted off the plane, not as the plane does: the strip past the
// border stays lit.
TEST_F(LuxSurveyTest, AnUnevenWallMetAslantLosesNoLitStripAtATilesBorder) {
  LitWallsProjectorAlone();
  double lit[2] = {};
  for (const int raised : {0, 4}) {
    BaseObject* turned = AddTurnedWall(doc.get(), raised);
    Evaluate();
    const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
    turned->Remove();
    BaseObject::Free(turned);
    ASSERT_EQ(figures.size(), 1u);
    lit[raised ? 1 : 0] = figures[0].litArea;
  }
  const double r = 60.0 * M_PI / 180.0, k = 142.0 / 600.0;
  const double further = 4.0 * (std::sin(r) - k * std::cos(r)) / (std::cos(r) + k * std::sin(r));
  EXPECT_NEAR(further, 4.2424, 1e-3);
  const double z = 600.0 - 215.0 * std::sin(r) - 2.0 * std::cos(r);
  const double byHand = (further * 2.0 * (0.12729 * z + 8.0) - 27.0 * 0.5) * 1e-4;
  EXPECT_NEAR(lit[1] - lit[0], byHand, 0.004);
}

// LitWall's wall, width x height cm about the axis at z = 600, as a mesh of cols x rows
// quads (each split in two triangles where asked) whose points stand up to `uneven` cm off
// its plane, either way: at random, or, `regular`, in a fine pattern of five steps, point
// (i, j) at ((7 i + 13 j) mod 5 - 2) x `uneven`, so that every quad is the flank of a bump.
struct UnevenWall {
  int cols, rows;
  double uneven;
  bool triangles = false, regular = false;
  double width = 1000.0, height = 1000.0;
  double shift = 0.0;  // the picture's, sideways, in its widths
};
PolygonObject* AddUnevenWall(BaseDocument* doc, const UnevenWall& w) {
  const auto off = [&](int i, int j) {
    if (w.regular) return w.uneven * ((7 * i + 13 * j) % 5 - 2);
    const double h = std::sin(i * 12.9898 + j * 78.233) * 43758.5453;
    return w.uneven * (2.0 * (h - std::floor(h)) - 1.0);
  };
  const int cols = w.cols, rows = w.rows, quads = cols * rows;
  PolygonObject* op = PolygonObject::Alloc((cols + 1) * (rows + 1), w.triangles ? 2 * quads : quads);
  Vector* p = op->GetPointW();
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i <= cols; ++i)
      p[j * (cols + 1) + i] =
          Vector(w.width * (double(i) / cols - 0.5), w.height * (double(j) / rows - 0.5), 600.0 + off(i, j));
  const auto at = [&](int i, int j) { return Int32(j * (cols + 1) + i); };
  CPolygon* f = op->GetPolygonW();
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) {
      const Int32 a = at(i, j), b = at(i, j + 1), c = at(i + 1, j + 1), d = at(i + 1, j);
      if (w.triangles) {
        *f++ = CPolygon(a, b, c);
        *f++ = CPolygon(a, c, d);
      } else {
        *f++ = CPolygon(a, b, c, d);
      }
    }
  op->SetName(String("Wall"));
  doc->InsertObject(op, nullptr, nullptr);
  return op;
}

// LitWall's picture (3 m x 1.6875 m, 1,000 lm, 197.53 lx) on its wall scanned: 1,000,000
// triangles, points 1 x 2 cm apart, each up to 3 cm off the plane, so that many of them
// tilt past 75 degrees; and finely rough in the regular pattern 6 cm deep, in quads of
// 2.8 x 2 cm (a 14 x 4 m wall in 100,000 quads) and, on a 4 x 2.4 m wall, of 0.89 x 0.63
// cm (that wall in 1,000,000), every quad tilted 25 to 60 and 55 to 80 degrees. The 2.8 x
// 2 cm pattern again with the picture shifted half its width sideways, so that its rays
// meet the wall 0 to 28 degrees from square, all one way: there a flank's tilt weighs on
// its light, and the 10 cm cells, 3.57 quads by 5, fall on like flanks in step with the
// pattern. It reads as the flat wall does: its faces' area the wall's (to 2 %: a few
// flanks that stand all but square to it stay faces of their own); its lit area the
// picture's, to its edges' shifts over the bumps (the edges' rays meet the wall 14 degrees
// from square: a quarter of a bump's height along the edge, either way); its average lux
// 197.53 to 1 %; every reading within the 1 / d2 a bump takes from the lens's 6 m, (600 /
// 597)2 for 3 cm; and the 1,000 lm that land on it received to 0.05 %. A cell takes the
// light its mesh catches at the tilt of the mesh along its sides, which it shares with
// the cells beside: over the cells that no edge of the picture crosses, the tilts add up
// to the flat wall's, to the last digits. Only the cells along the picture's 9.4 m of
// edges, 10 cm deep, read their lit part at the tilt of the whole cell, which strays from
// that part's by a bump's flank either way from cell to cell: 0.03 % lost here, where
// points sampled at their own flanks lost 14 % (the flat wall loses none).
TEST_F(LuxSurveyTest, AnUnevenWallReadsAsTheFlatWall) {
  const UnevenWall cases[] = {{1, 1, 0.0},
                              {1000, 500, 3.0, true},
                              {357, 500, 1.5, false, true},
                              {451, 379, 1.5, false, true, 400.0, 240.0},
                              {357, 500, 1.5, false, true, 1000.0, 1000.0, 0.5}};
  BaseObject* projector = LitWallsProjectorAlone();
  const double flat = 1000.0 / (3.0 * 1.6875);
  for (const UnevenWall& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cols << " x " << c.rows << " within " << c.uneven << " cm"
                                    << (c.regular ? " in a pattern" : "") << (c.shift != 0.0 ? ", shifted" : ""));
    projector->GetDataInstance()->SetFloat(PROJ_SHIFT_X, c.shift);
    BaseObject* uneven = AddUnevenWall(doc.get(), c);
    Evaluate();
    const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
    uneven->Remove();
    BaseObject::Free(uneven);
    ASSERT_EQ(figures.size(), 1u);
    const LuxSurfaceFigures& f = figures[0];
    const double deepest = c.regular ? 2.0 * c.uneven : c.uneven;
    const double swing = std::pow(600.0 / (600.0 - deepest), 2.0);
    const double area = c.width * c.height * 1e-4;
    EXPECT_NEAR(f.area, area, 0.02 * area);
    EXPECT_NEAR(f.litArea, 3.0 * 1.6875, 0.01 * 3.0 * 1.6875);
    EXPECT_NEAR(f.meanLux, flat, 0.01 * flat);
    EXPECT_GE(f.minLux, flat / swing - 0.5);
    EXPECT_LE(f.maxLux, flat * swing + 0.5);
    EXPECT_LE(Received(f), 1000.0 + 1e-6);
    EXPECT_GE(Received(f), 999.5);
  }
}

// LitWall's wall as 1 m quads, each with one corner pulled `pull` cm out of its plane
// towards the lens (away, less than 0), the rows `rise` cm up. Sealed (corner < 0), the
// quads share their points and those of odd column and row are pulled: every quad has one
// corner pulled, in each of its four places across the wall. Torn, each quad has points of
// its own and its corner `corner` is pulled: light passes between a pulled side and the
// neighbour's side that stays in the wall. Answered with each quad's corners.
PolygonObject* AddPulledWall(BaseDocument* doc, double pull, int corner, double rise,
                             std::vector<std::array<Vector, 4>>& quads) {
  constexpr int n = 10;
  const bool sealed = corner < 0;
  PolygonObject* op = sealed ? PolygonObject::Alloc((n + 1) * (n + 1), n * n) : PolygonObject::Alloc(4 * n * n, n * n);
  Vector* p = op->GetPointW();
  CPolygon* f = op->GetPolygonW();
  const auto at = [&](int i, int j) { return Vector(100.0 * i - 500.0, 100.0 * j - 500.0 + rise, 600.0); };
  const auto pulled = [&](int i, int j) { return at(i, j) - Vector(0, 0, i % 2 == 1 && j % 2 == 1 ? pull : 0.0); };
  quads.clear();
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const Int32 k = Int32(j * n + i);
      const int ci[4] = {i, i, i + 1, i + 1}, cj[4] = {j, j + 1, j + 1, j};
      std::array<Vector, 4> q;
      Int32 ids[4];
      for (int c = 0; c < 4; ++c) {
        q[size_t(c)] = sealed ? pulled(ci[c], cj[c]) : at(ci[c], cj[c]) - Vector(0, 0, c == corner ? pull : 0.0);
        ids[c] = sealed ? Int32(cj[c] * (n + 1) + ci[c]) : 4 * k + c;
        p[ids[c]] = q[size_t(c)];
      }
      f[k] = CPolygon(ids[0], ids[1], ids[2], ids[3]);
      quads.push_back(q);
    }
  op->SetName(String("Wall"));
  doc->InsertObject(op, nullptr, nullptr);
  return op;
}

// The share of LitWall's picture (3 x 1.6875 m at 6 m, its light even over it) whose rays
// from the lens miss every quad, each met as the two triangles across its second
// diagonal, as the render meets it: traced over a grid of 1,200 x 675 rays.
double PassingShare(const std::vector<std::array<Vector, 4>>& quads) {
  constexpr int kCols = 1200, kRows = 675;
  long passing = 0;
  for (int b = 0; b < kRows; ++b)
    for (int a = 0; a < kCols; ++a) {
      const Vector d((a + 0.5) / kCols * 300.0 - 150.0, (b + 0.5) / kRows * 168.75 - 84.375, 600.0);
      passing += std::none_of(quads.begin(), quads.end(),
                              [&](const std::array<Vector, 4>& q) { return bwtest::RayMeetsQuad(Vector(), d, q); });
    }
  return double(passing) / (double(kCols) * kRows);
}

// A wall of quads pulled out of their plane receives all of LitWall's 1,000 lm that the
// render's rays find it with, whichever way the corners are pulled and whichever corner of
// a quad: sealed, all of it, to 0.1 %; torn, all but what passes between its quads (1.9 %
// of the picture pulled towards the lens, 1.0 % away), to 0.15 % (the slits' sides cross
// cells that take the light at the slope of the whole cell). The picture's bottom edge
// (y = -84.375 cm) passes 6.25 cm under a row of pulled points: pulled towards the lens,
// the mesh there stands in the beam over a strip a few cm wide along the border of the
// quads below, whose cells' centres stay dark.
TEST_F(LuxSurveyTest, AWallOfQuadsPulledOutOfTheirPlaneReceivesTheLightItsRaysFind) {
  struct Case {
    const char* name;
    double pull;
    int corner;
  };
  const Case cases[] = {{"sealed, towards the lens", 30.0, -1},    {"sealed, away from it", -30.0, -1},
                        {"torn at the third corner, towards", 30.0, 2}, {"torn at the third corner, away", -30.0, 2},
                        {"torn at the second corner, towards", 30.0, 1}, {"torn at the second corner, away", -30.0, 1}};
  LitWallsProjectorAlone();
  const double rise = 121.875;  // the fourth row of points at y = -78.125
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::array<Vector, 4>> quads;
    BaseObject* pulled = AddPulledWall(doc.get(), c.pull, c.corner, rise, quads);
    Evaluate();
    const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
    pulled->Remove();
    BaseObject::Free(pulled);
    ASSERT_EQ(figures.size(), 1u);
    const double passing = PassingShare(quads);
    const bool sealed = c.corner < 0;
    EXPECT_NEAR(passing, sealed ? 0.0 : c.pull > 0.0 ? 0.0193 : 0.0103, 0.0005);
    EXPECT_NEAR(Received(figures[0]), 1000.0 * (1.0 - passing), sealed ? 1.0 : 1.5);
    EXPECT_LE(Received(figures[0]), 1000.0 + 1e-6);
  }
}

// What stops the light, as the surfaces' lit areas say it. The column's faces all in a
// slide's selection ("diapo", as a beam box's slide is): the light passes them and the
// wall keeps its whole 3 m x 2.25 m lit. A Sonde standing where the column stood, its
// 15 cm body shown: a light meter measures the light and stops none of it, so the wall
// keeps its whole picture lit again; the Sonde is no surface of its own.
TEST_F(LuxSurveyTest, ASlidesLightAndALightMetersBodyLetTheLightPass) {
  ThrowingFourByThree();
  wall = AddQuad(doc.get(), "Wall", Vector(-500, -500, 600), Vector(-500, 500, 600), Vector(500, 500, 600),
                 Vector(500, -500, 600));
  BaseObject* group = AddColumn();
  auto* column = static_cast<PolygonObject*>(group->GetDown());
  ASSERT_NE(column, nullptr);
  auto* slide = SelectionTag::Alloc(Tpolygonselection);
  slide->SetName(String("diapo"));
  for (Int32 i = 0; i < column->GetPolygonCount(); ++i) slide->GetWritableBaseSelect()->Select(i);
  column->InsertTag(slide);
  Evaluate();
  std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
  ASSERT_GE(figures.size(), 1u);
  ASSERT_EQ(figures[0].name, "Wall");
  EXPECT_NEAR(figures[0].litArea, 3.0 * 2.25, 1e-6) << "the slide stopped the light";

  group->Remove();
  BaseObject::Free(group);
  BaseObject* sonde = BaseObject::Alloc(ID_SONDE);
  ASSERT_NE(sonde, nullptr);
  doc->InsertObject(sonde, nullptr, wall);
  sonde->SetRelPos(Vector(0, 0, 340));
  Evaluate();
  ASSERT_NE(sonde->GetCache(), nullptr);
  figures = LuxSurveySurfaces(doc.get());
  ASSERT_EQ(figures.size(), 1u);
  ASSERT_EQ(figures[0].name, "Wall");
  EXPECT_NEAR(figures[0].litArea, 3.0 * 2.25, 1e-6) << "the Sonde's body shaded the wall";
}

// The lowest and highest lux are read where a lux meter can be laid: a 4 x 4 cm facet
// standing 88 degrees off the lit wall near the picture's middle (a scan's spike), which
// the light meets nearly edge-on, lights the wall's area and takes its light, but the wall
// reads as the wall, its least lux that of the picture's corners. So does a face of any
// size met within a fraction of a degree of edge-on (the end of a thin bar, whose cells
// the picture meets along its plane): the face 1 cm off the lens's own plane at 5.8 m is
// met 0.1 degrees off edge-on, as small as the facet or ten times as large as a cell. One
// met a degree off edge-on (10 cm off that plane) is a reading, its lowest the wall's. A
// surface that is only such a facet or face still reads its own lux.
TEST_F(LuxSurveyTest, TheLowestLuxIsReadWhereALuxMeterCanBeLaid) {
  struct Case {
    const char* what;
    bool wall;
    Vector at, along, across;     // the facet or face: at + along * s + across * t, s and t from 0 to 1
    double leastShare, mostShare;  // of the lux square to the axis at the picture's middle
  };
  const double tilt = 88.0 * M_PI / 180.0, side = 4.0;
  const Vector spike(side * std::cos(tilt), 0, -side * std::sin(tilt));
  const Case cases[] = {
      {"a spike on the wall", true, Vector(10, 10, 600), Vector(0, side, 0), spike, 0.85, 1.01},
      {"a spike alone", false, Vector(10, 10, 600), Vector(0, side, 0), spike, 0.01, 0.1},
      {"a 2 x 4 cm end met 0.1 degrees off edge-on, on the wall", true, Vector(1, 10, 600), Vector(0, 4, 0),
       Vector(0, 0, -2), 0.85, 1.01},
      {"a 40 x 20 cm end met 0.1 degrees off edge-on, on the wall", true, Vector(1, 10, 600), Vector(0, 40, 0),
       Vector(0, 0, -20), 0.85, 1.01},
      {"a 40 x 20 cm end met 0.1 degrees off edge-on, alone", false, Vector(1, 10, 600), Vector(0, 40, 0),
       Vector(0, 0, -20), 0.001, 0.003},
      {"a 40 x 20 cm side met a degree off edge-on, on the wall", true, Vector(10, 10, 600), Vector(0, 40, 0),
       Vector(0, 0, -20), 0.012, 0.025},
  };
  const double squareLux = 1000.0 / (3.0 * 1.6875);
  LitWallsProjectorAlone();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Vector> points = {c.at, c.at + c.along, c.at + c.along + c.across, c.at + c.across};
    std::vector<CPolygon> polygons = {CPolygon(0, 1, 2, 3)};
    if (c.wall) {
      for (const Vector& p : {Vector(-500, -500, 600), Vector(-500, 500, 600), Vector(500, 500, 600),
                              Vector(500, -500, 600)})
        points.push_back(p);
      polygons.emplace_back(4, 5, 6, 7);
    }
    luxmeshtest::ObjectPtr mesh = luxmeshtest::Mesh(points, polygons);
    BaseObject* surface = mesh.release();
    surface->SetName(String("Wall"));
    doc->InsertObject(surface, nullptr, doc->GetFirstObject());
    Evaluate();
    const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
    surface->Remove();
    BaseObject::Free(surface);
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_GT(figures[0].litArea, 0.0);
    EXPECT_GE(figures[0].minLux, c.leastShare * squareLux);
    EXPECT_LE(figures[0].minLux, c.mostShare * squareLux);
  }
}

// A ridge of two facets 40 and 20 cm deep folded 7 degrees, as near a faceted ball's rim
// as the lens sees it: each facet turns too little from the other to be a face of its own,
// so one mesh makes them one face, its plane met a degree off edge-on. The lens meets the
// near facet 3.3 degrees from edge-on and the far one from behind. A meter laid where the
// light lands lies on the near facet: the ridge's least and most lux are those of its
// mirror image across the lens's axis standing alone, however the ridge's polygons are
// listed or cut, and where its facets are two objects.
TEST_F(LuxSurveyTest, ACurvesFacetsReadTheLuxWhereTheLightLandsHoweverTheyAreCut) {
  LitWallsProjectorAlone();
  const double deg = M_PI / 180.0, foldAt = std::atan(20.0 / 600.0);
  const auto along = [&](double facing, double depth) {
    const double a = foldAt - facing * deg;
    return Vector(depth * std::sin(a), 0, depth * std::cos(a));
  };
  const Vector fold(20, 0, 600), near = fold - along(3.33, 40), far = fold + along(-3.67, 20), up(0, 40, 0);
  const auto mirrored = [](Vector v) { return Vector(-v.x, v.y, v.z); };
  // Each object's polygons, by their corners: quads, or triangles repeating none.
  using Polygons = std::vector<std::vector<Vector>>;
  const std::vector<Vector> nearQuad{near, near + up, fold + up, fold}, farQuad{fold, fold + up, far + up, far},
      alone{mirrored(fold), mirrored(fold + up), mirrored(near + up), mirrored(near)};
  const auto halves = [](const std::vector<Vector>& q) {
    return Polygons{{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
  };
  const auto survey = [&](const std::vector<Polygons>& objects) {
    std::vector<luxmeshtest::Built> built;
    for (const Polygons& polygons : objects) {
      luxmeshtest::Built& b = built.emplace_back();
      for (const std::vector<Vector>& q : polygons) {
        const Int32 at = Int32(b.points.size());
        b.points.insert(b.points.end(), q.begin(), q.end());
        b.polygons.push_back(q.size() == 3 ? CPolygon(at, at + 1, at + 2) : CPolygon(at, at + 1, at + 2, at + 3));
      }
    }
    const std::vector<LuxSurfaceFigures> figures = SurveyBuilt(built, "Ridge");
    // The objects' least and most, as one surface reads them.
    LuxSurfaceFigures all;
    for (const LuxSurfaceFigures& f : figures) {
      if (!(f.litArea > 0.0)) continue;
      all.minLux = all.litArea > 0.0 ? std::min(all.minLux, f.minLux) : f.minLux;
      all.maxLux = all.litArea > 0.0 ? std::max(all.maxLux, f.maxLux) : f.maxLux;
      all.litArea += f.litArea;
    }
    return all;
  };
  const LuxSurfaceFigures facet = survey({{alone}});
  ASSERT_GT(facet.litArea, 0.0);
  Polygons cut = halves(nearQuad);
  for (const std::vector<Vector>& t : halves(farQuad)) cut.push_back(t);
  cut.push_back(alone);
  struct Case {
    const char* what;
    std::vector<Polygons> objects;
  };
  const Case cases[] = {
      {"one mesh", {{nearQuad, farQuad, alone}}},
      {"one mesh, the far facet first", {{farQuad, nearQuad, alone}}},
      {"one mesh of triangles", {cut}},
      {"two objects", {{nearQuad, alone}, {farQuad}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LuxSurfaceFigures got = survey(c.objects);
    EXPECT_GT(got.litArea, facet.litArea);
    EXPECT_NEAR(got.minLux, facet.minLux, 0.01 * facet.minLux);
    EXPECT_NEAR(got.maxLux, facet.maxLux, 0.01 * facet.maxLux);
  }
}

// A face scanned with noise is lit as the face: LitWall's lens at the origin meets each
// face below nearly edge-on, a 200 x 100 cm face of 10 cm quads whose inner points stand
// `bump` cm off its plane, out and in by turns, against a flat one. Beneath a 40 cm high
// front at z = 500 (the underside of a box, the lens above its plane) the bumps that stand
// out below the front's edge catch no light, as the face there gets none; beside a 50 cm
// return at z = 500 (a riser under a tread's edge, the lens before its plane) the dips
// that sink behind the return are lit, as the face there is. A face a millimetre off the
// lens's own plane, met so edge-on that it takes under half a lux, stays unlit however its
// bumps lean. One 15 cm off it, met 1.5 degrees from edge-on beside a return, lies on the
// plane its outline holds however far its bumps lean: a meter laid on it reads its lux.
// Each reads the flat face's lit area and lowest lux.
TEST_F(LuxSurveyTest, AScansBumpsAreLitAsTheFaceTheyLieOn) {
  struct Case {
    const char* what;
    Vector origin, along, across, off;  // the face: origin + along * u + across * v, bumps along off
    std::vector<Vector> other;          // a quad of the same mesh, if any
  };
  const Case cases[] = {
      {"the underside behind the front", Vector(-100, -20, 500), Vector(1, 0, 0), Vector(0, 0, 1), Vector(0, -1, 0),
       {Vector(-100, -20, 500), Vector(-100, 20, 500), Vector(100, 20, 500), Vector(100, -20, 500)}},
      {"the riser beside the return", Vector(50, -50, 500), Vector(0, 1, 0), Vector(0, 0, 1), Vector(1, 0, 0),
       {Vector(50, -50, 500), Vector(50, 50, 500), Vector(100, 50, 500), Vector(100, -50, 500)}},
      {"the side in the lens's own plane", Vector(0.1, -50, 500), Vector(0, 1, 0), Vector(0, 0, 1), Vector(1, 0, 0),
       {}},
      {"the side met 1.5 degrees off edge-on beside the return", Vector(15, -50, 500), Vector(0, 1, 0),
       Vector(0, 0, 1), Vector(1, 0, 0),
       {Vector(15, -50, 500), Vector(15, 50, 500), Vector(65, 50, 500), Vector(65, -50, 500)}},
  };
  LitWallsProjectorAlone();
  const auto survey = [&](const Case& c, double bump) {
    constexpr int kAlong = 20, kAcross = 10;
    luxmeshtest::Built b;
    for (int j = 0; j <= kAcross; ++j)
      for (int i = 0; i <= kAlong; ++i) {
        const bool inner = i > 0 && j > 0 && i < kAlong && j < kAcross;
        b.points.push_back(c.origin + c.along * (10.0 * i) + c.across * (10.0 * j) +
                           c.off * (inner ? ((i + j) % 2 ? bump : -bump) : 0.0));
      }
    for (int j = 0; j < kAcross; ++j)
      for (int i = 0; i < kAlong; ++i) {
        const Int32 a = j * (kAlong + 1) + i;
        b.polygons.emplace_back(a, a + 1, a + kAlong + 2, a + kAlong + 1);
      }
    if (!c.other.empty()) {
      const Int32 first = Int32(b.points.size());
      b.points.insert(b.points.end(), c.other.begin(), c.other.end());
      b.polygons.emplace_back(first, first + 1, first + 2, first + 3);
    }
    BaseObject* surface = luxmeshtest::Mesh(b).release();
    surface->SetName(String("Box"));
    doc->InsertObject(surface, nullptr, doc->GetFirstObject());
    Evaluate();
    const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
    surface->Remove();
    BaseObject::Free(surface);
    EXPECT_EQ(figures.size(), 1u);
    return figures.empty() ? LuxSurfaceFigures{} : figures[0];
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LuxSurfaceFigures flat = survey(c, 0.0), scanned = survey(c, 2.0);
    EXPECT_EQ(flat.litArea > 0.0, !c.other.empty());
    EXPECT_NEAR(scanned.litArea, flat.litArea, 0.02 * flat.litArea);
    EXPECT_NEAR(scanned.minLux, flat.minLux, 0.05 * flat.minLux);
  }
}

// A scanned wall 4 x 4 m in 4 cm quads, with a pilaster from its foot to its top
// standing 12 cm out of it, every point but the outline's moved up to 0.6 cm across the
// part it lies on: the wall and the pilaster's front along z, its reveals along x.
// LitWall's lens stands 3 cm off the plane of the reveal facing it, which it meets 0.3
// degrees from edge-on, nearer than the noise tilts the plane fitted to the reveal's 12
// cm: which way it tilts, and so the lux read on it, is the noise's and the cut's. The
// reveal gives no meter's reading, and the wall's least lux is that of its fronts, within
// a tenth of the picture's 197.53 lx and the same to 1 %: as drawn, in two objects meeting
// along the reveal's quads and as triangles.
TEST_F(LuxSurveyTest, AScannedRevealMetNearlyEdgeOnGivesNoReadingHoweverItIsCut) {
  LitWallsProjectorAlone();
  constexpr double kStep = 4.0, kNoise = 0.6, kOut = 12.0, kX0 = 3.0, kX1 = 60.0, kHalfX = 200.0, kHalfY = 200.0;
  // The profile across the wall, x and z, and which ways each point moves (1: x, 4: z).
  struct At {
    double x, z;
    int moves;
  };
  std::vector<At> profile;
  for (double x = -kHalfX; x < kX0; x += kStep) profile.push_back({x, 600.0, 4});
  for (double z = 600.0; z > 600.0 - kOut; z -= kStep) profile.push_back({kX0, z, z == 600.0 ? 5 : 1});
  for (double x = kX0; x < kX1; x += kStep) profile.push_back({x, 600.0 - kOut, x == kX0 ? 5 : 4});
  for (double z = 600.0 - kOut; z < 600.0; z += kStep) profile.push_back({kX1, z, z == 600.0 - kOut ? 5 : 1});
  for (double x = kX1; x <= kHalfX; x += kStep) profile.push_back({x, 600.0, x == kX1 ? 5 : 4});
  const Int32 cols = Int32(profile.size()), rows = Int32(std::lround(2.0 * kHalfY / kStep)) + 1;
  std::vector<Vector> points;
  std::uint32_t seed = 7;
  const auto noise = [&] {
    seed = seed * 1664525u + 1013904223u;
    return kNoise * (2.0 * double(seed >> 8) / double(1u << 24) - 1.0);
  };
  for (Int32 j = 0; j < rows; ++j)
    for (Int32 k = 0; k < cols; ++k) {
      const At& a = profile[size_t(k)];
      Vector p(a.x, -kHalfY + kStep * j, a.z);
      const double dx = noise(), dz = noise();
      if (j > 0 && j + 1 < rows && k > 0 && k + 1 < cols) p += Vector(a.moves & 1 ? dx : 0.0, 0, a.moves & 4 ? dz : 0.0);
      points.push_back(p);
    }
  struct Cut {
    const char* what;
    bool triangles, split;
  };
  const auto survey = [&](const Cut& c) {
    std::vector<luxmeshtest::Built> objects(2);
    for (luxmeshtest::Built& b : objects) b.points = points;
    for (Int32 j = 0; j + 1 < rows; ++j)
      for (Int32 k = 0; k + 1 < cols; ++k) {
        const Int32 a = j * cols + k, b = a + 1, d = a + cols, e = d + 1;
        const Vector mid = (points[size_t(a)] + points[size_t(b)] + points[size_t(d)] + points[size_t(e)]) * 0.25;
        luxmeshtest::Built& to = objects[c.split && mid.x > kX0 ? 1 : 0];
        if (c.triangles) {
          to.polygons.emplace_back(a, b, e);
          to.polygons.emplace_back(a, e, d);
        } else {
          to.polygons.emplace_back(a, b, e, d);
        }
      }
    const std::vector<LuxSurfaceFigures> figures = SurveyBuilt(objects, "Wall");
    double least = HUGE_VAL;
    for (const LuxSurfaceFigures& f : figures)
      if (f.litArea > 0.0) least = std::min(least, f.minLux);
    return least;
  };
  const double squareLux = 1000.0 / (3.0 * 1.6875);
  const Cut cuts[] = {{"as drawn", false, false}, {"two objects", false, true}, {"triangles", true, false}};
  const double drawn = survey(cuts[0]);
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.what);
    const double least = survey(c);
    EXPECT_GE(least, 0.9 * squareLux);
    EXPECT_NEAR(least, drawn, 0.01 * drawn);
  }
}

// A column of 43 flat facets, radius 140 cm, centred 8 m before LitWall's lens, its facets
// turned half a facet from the axis: the picture runs past it either side, and by its
// outline the facets are met at a graze. Two facets beside each other make one face of a
// curve there, one of them seen from the front, the other from behind. The lit area is the
// part of each facet facing the lens that the beam reaches (cut along the beam's sides), the
// same whether the column is one object or two halves meeting at a facet's middle, and
// scaled by 10 (its own lens staying the size it is): to the 0.3 % a face of two facets
// reads in its plane.
TEST_F(LuxSurveyTest, AColumnsFacetsAreLitAsFarAsTheLensSeesThemHoweverTheColumnIsCut) {
  constexpr int kFacets = 43;
  const auto drop = [&](const std::vector<BaseObject*>& ops) {
    for (BaseObject* op : ops) {
      op->Remove();
      BaseObject::Free(op);
    }
  };
  struct Case {
    const char* what;
    double scale;
    double cut;  // where (in facets, from the first's side) the halves meet; -1: one object
  };
  const Case cases[] = {{"one object", 1.0, -1.0},
                        {"two objects meeting at a facet's side", 1.0, 0.0},
                        {"two objects meeting at the front facet's middle", 1.0, kFacets - 0.5},
                        {"two objects, scaled by 10", 10.0, 0.0}};
  double drawn = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double r = 140.0 * c.scale, cz = 800.0 * c.scale, h = 150.0 * c.scale;
    BaseObject* projector = ThrowingCustom([&](BaseContainer& bc) {
      bc.SetFloat(PROJ_LUMENS, 1000);
      bc.SetInt32(PROJ_RES_X, 1920);
      bc.SetInt32(PROJ_RES_Y, 1080);
      bc.SetBool(PROJ_IMAGE_CIRCLE, false);
      bc.SetFloat(PROJ_IMAGE_WIDTH, 300 * c.scale);
      bc.SetFloat(PROJ_REMEMBERED_WIDTH, 300 * c.scale);
      bc.SetFloat(PROJ_THROW_DISTANCE, 600 * c.scale);
    });
    doc->SetActiveObject(nullptr);
    // The point at facet k's side (fractions between), height y.
    const auto at = [&](double k, double y) {
      const double a = 2.0 * M_PI * (k + 0.5) / kFacets;
      return Vector(r * std::sin(a), y, cz - r * std::cos(a));
    };
    // The halves meet at `cut` and half the column round from it; a facet across either is cut there.
    std::vector<luxmeshtest::Built> halves(c.cut < 0.0 ? 1 : 2);
    const auto half = [&](double k) { return c.cut < 0.0 || std::fmod(k - c.cut + 2.0 * kFacets, kFacets) < 0.5 * kFacets ? 0 : 1; };
    const auto add = [&](double k0, double k1) {
      luxmeshtest::Built& b = halves[size_t(half(0.5 * (k0 + k1)))];
      const Int32 i = Int32(b.points.size());
      b.points.insert(b.points.end(), {at(k0, -h), at(k0, h), at(k1, h), at(k1, -h)});
      b.polygons.push_back(CPolygon(i, i + 1, i + 2, i + 3));
    };
    for (int k = 0; k < kFacets; ++k) {
      double from = k;
      for (const double cut : {c.cut, c.cut + 0.5 * kFacets}) {
        const double x = std::fmod(cut + kFacets, kFacets);
        if (c.cut >= 0.0 && x > from && x < k + 1) add(from, x), from = x;
      }
      add(from, k + 1);
    }
    std::vector<BaseObject*> made{projector};
    for (const luxmeshtest::Built& b : halves) {
      BaseObject* op = luxmeshtest::Mesh(b).release();
      op->SetName(String(made.size() == 1 ? "Column" : "Column half"));
      doc->InsertObject(op, nullptr, made.back());
      made.push_back(op);
    }
    Evaluate();
    // Each facet facing the lens, cut along the beam's sides.
    LuxSceneSources lights;
    LuxCollectSources(doc->GetFirstObject(), lights);
    ASSERT_EQ(lights.sources.size(), 1u);
    const kestrune::PreparedBeam beam(lights.sources[0]);
    const kestrune::BeamSides sides(beam);
    double truth = 0.0;
    for (int k = 0; k < kFacets; ++k) {
      std::vector<Vector> poly{at(k, -h), at(k, h), at(k + 1, h), at(k + 1, -h)};
      if (!(maxon::Dot(LuxVectorArea(poly.data(), 4), -poly[0]) > 0.0)) continue;
      for (int side = 0; side < kestrune::BeamSides::kCount; ++side) {
        std::vector<Vector> kept;
        for (size_t n = 0; n < poly.size(); ++n) {
          const Vector a = poly[n], b = poly[(n + 1) % poly.size()];
          double ga[kestrune::BeamSides::kCount], gb[kestrune::BeamSides::kCount];
          sides.Beyond(Metres(a), ga);
          sides.Beyond(Metres(b), gb);
          if (ga[side] <= 0.0) kept.push_back(a);
          if ((ga[side] <= 0.0) != (gb[side] <= 0.0)) kept.push_back(a + (b - a) * (ga[side] / (ga[side] - gb[side])));
        }
        poly = kept;
      }
      if (poly.size() >= 3) truth += LuxVectorArea(poly.data(), int(poly.size())).GetLength() * 1e-4;
    }
    const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
    drop(made);
    double lit = 0.0;
    for (const LuxSurfaceFigures& f : figures) lit += f.litArea;
    EXPECT_NEAR(lit, truth, 0.004 * truth);
    if (c.scale != 1.0) continue;
    if (c.cut < 0.0) {
      drawn = lit;
    } else {
      EXPECT_NEAR(lit, drawn, 0.001 * drawn);
    }
  }
}

} // namespace
} // namespace luxtest
