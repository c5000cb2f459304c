// The planning run's lit area of a surface: the cells that an edge of light crosses are
// refined along both of the surface's axes, so that a picture whose edges cross cells part
// way is measured to its size, not to whole cells.
#include "lux_fixture.h"

#include "lux/lux_survey.h"

namespace luxtest {
namespace {

class LuxSurveyTest : public LuxTest {};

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

} // namespace
} // namespace luxtest
