// The planning run's lit area of a surface: the cells that an edge of light crosses are
// refined along both of the surface's axes, so that a picture whose edges cross cells part
// way is measured to its size, not to whole cells.
#include "lux_fixture.h"

#include "ground/plugin_ids.h"
#include "lux/lux_survey.h"

#include <cmath>

namespace luxtest {
namespace {

class LuxSurveyTest : public LuxTest {
protected:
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
// receives 197.53 x cos(angle); turned right round it faces away from the lens and gets
// nothing. A 20 x 10 m wall turned the same way, 50 cm behind the patch, takes the rest of
// the picture, keystoned: the two receive the projector's 1000 lm whatever their angle (to
// the sampling's 0.5 %: the picture's edges, and the patch's shadow, cross their cells at
// no whole sixteenth).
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
      EXPECT_EQ(turnedWall.litArea, 0.0);
    }
    EXPECT_LE(patch.litArea, patch.area + 1e-12);
    EXPECT_LE(turnedWall.litArea, turnedWall.area + 1e-12);
  }
}

// A 14 x 4 m wall 10 cm thick, 60 m from a lens whose picture is far larger than it: the
// light reaches all of its front face and none of the five faces that look away. Its back
// face lies so close behind the front that the occlusion test, which never lets the last
// 0.2 % of a ray's way block it (12 cm here), cannot tell it is hidden: only the way the
// face is turned can.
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
  AddBox(doc.get(), "Wall", Vector(0, 0, 6005), Vector(1400, 400, 10));
  Evaluate();
  const std::vector<LuxSurfaceFigures> figures = LuxSurveySurfaces(doc.get());
  ASSERT_EQ(figures.size(), 1u);
  const LuxSurfaceFigures& f = figures[0];
  EXPECT_NEAR(f.area, 2 * 56.0 + 2 * 1.4 + 2 * 0.4, 1e-9);
  EXPECT_NEAR(f.litArea, 56.0, 1e-9);
  // 15000 lm over a 30 m x 16.875 m picture, on the part of it the wall's front takes.
  EXPECT_NEAR(f.meanLux, 15000.0 / (30.0 * 16.875), 0.1);
  EXPECT_LE(f.meanLux * f.litArea, 15000.0);
}

// A 40 x 300 x 40 cm column between LitWall's lens and the wall, held by a group object,
// in a 3 m x 2.25 m picture (4:3). Its front face, 320 cm from the lens, 40 cm wide, is
// what its shadow's sides are cast past from the lens: 20 x 600 / 320 = 37.5 cm each side
// of the axis on the wall, over the picture's whole height, as the column is taller than
// the beam there. 0.75 m x 2.25 m = 1.6875 m2 of the wall lie in the column's shadow: the
// wall's lit area is that much less than without the column. (The shadow's sides and the
// picture's top and bottom cross their cells at whole sixteenths, so the sampling gives
// them exactly.) The column's lit face is 40 cm wide and as high as the beam at 3.2 m:
// (2.25 - 0.10) x 3.2 / 6 + 0.10 = 1.2467 m, the beam growing from the 10 cm lens.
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
  EXPECT_NEAR(bare[0].litArea - lit.litArea, byHand, 1e-6);
  // The column's own front face takes the light its shadow misses.
  EXPECT_EQ(figures[1].name, "Column");
  EXPECT_EQ(figures[1].object, group);
  // Its top and bottom edges cross their cells between sixteenths: each is right to half
  // of one, 0.3125 cm.
  EXPECT_NEAR(figures[1].litArea, 0.4 * ((2.25 - 0.1) * 3.2 / 6.0 + 0.1), 0.4 * 2 * 0.003125);
}

// The same column's shadow (37.5 cm each side of the axis) on a 1.40 x 2.00 m panel inside
// the picture, from x = -41.5 to 98.5 cm: the shadow's left side runs 4 cm inside the
// panel's left side, 0.4 of its first column of cells, at no whole sixteenth of a cell,
// and every cell of that column has its centre in the shadow, as have its neighbours. The
// strip it leaves lit is the panel's: lit 4 + 61 cm across, 2 m high, 1.30 m2 of its 2.80
// m2. Each side of the shadow is right to half a sixteenth of a cell (0.3125 cm) over the
// panel's height.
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
  EXPECT_NEAR(panel.litArea, (0.04 + 0.61) * 2.0, tolerance);
}

// What stops the light, as the surfaces' lit areas say it. The column's faces all in a
// slide's selection ("diapo", as a beam box's slide is): the light passes them and the
// wall keeps its whole 3 m x 2.25 m lit. A Sonde standing where the column stood: its
// body is solid, and the wall loses the 15 cm body's shadow, cast 600 / 340 times its
// size (at most (0.15 x sqrt 3 x 1.77)^2 = 0.21 m2); the Sonde is no surface of its own.
TEST_F(LuxSurveyTest, ASlidesLightPassesAndASondesBodyStopsIt) {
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
  const double lost = 3.0 * 2.25 - figures[0].litArea;
  EXPECT_GT(lost, 0.02) << "the Sonde's body let the light through";
  EXPECT_LT(lost, 0.21);
}

} // namespace
} // namespace luxtest
