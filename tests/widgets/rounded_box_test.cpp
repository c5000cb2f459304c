// The rounded box: the corner insets row by row, the radius a small box can take, and a
// filled and an outlined box drawn into a user area with chosen pixels checked.
#include "widgets/rounded_box.h"

#include "host_testing_gui.h"
#include "pixel_colour.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace cinema;
using namespace cinema::widgets;
using bwtest::Hex;

TEST(RoundedBox, InsetsFollowTheCornerRowByRow) {
  struct Case {
    int row, h, r, inset;
  };
  const Case cases[] = {
      {0, 10, 4, 2}, {1, 10, 4, 1}, {2, 10, 4, 0}, {3, 10, 4, 0},  // top corner
      {5, 10, 4, 0},                                               // straight side
      {9, 10, 4, 2}, {8, 10, 4, 1},                                // bottom corner, mirrored
      {0, 4, 2, 1},                                                // a small corner
      {0, 10, 0, 0}, {0, 1, 1, 0},                                 // radius 0 or 1: square
  };
  for (const Case& c : cases)
    EXPECT_EQ(RoundedInset(c.row, c.h, c.r), c.inset) << c.row << " of " << c.h << " r " << c.r;
  // Every box is symmetric top to bottom.
  for (int h = 1; h < 30; ++h)
    for (int r = 0; 2 * r <= h; ++r)
      for (int i = 0; i < h; ++i) EXPECT_EQ(RoundedInset(i, h, r), RoundedInset(h - 1 - i, h, r));
}

TEST(RoundedBox, RadiusIsLimitedByTheHeightThenTheWidth) {
  EXPECT_EQ(FittedRadius(40, 20, 5), 5);
  EXPECT_EQ(FittedRadius(40, 6, 5), 3);
  EXPECT_EQ(FittedRadius(4, 20, 5), 2);
  EXPECT_EQ(FittedRadius(40, 20, -2), 0);
}

class Canvas : public GeUserArea {
public:
  void Draw(Int32, Int32, Int32, Int32) override {
    if (paint) paint(Painter(*this));
  }
  std::function<void(const Painter&)> paint;
};

TEST(RoundedBox, DrawsAFaceAndAnOutlineWithRoundCorners) {
  hosttest::ResetTheme();
  Canvas area;
  hosttest::PlaceUserArea(area, 0, 0, 60, 30);
  const Vector back(0.1, 0.1, 0.1), face(0.8, 0.2, 0.2), edge(1, 1, 1);
  area.paint = [&](const Painter& p) {
    p.Fill(0, 0, 59, 29, back);
    FillRounded(p, {.x = 5, .y = 5, .w = 20, .h = 10, .radius = 4}, face);
    OutlineRounded(p, {.x = 30, .y = 5, .w = 20, .h = 10, .radius = 4}, edge);
  };
  hosttest::DrawUserArea(area);
  hosttest::SaveUserArea(area, std::string(BW_TEST_OUTPUT_DIR) + "/widgets_rounded_box.png");
  const auto pixel = [&](int x, int y) { return hosttest::UserAreaPixel(area, x, y); };
  // The face: its first row set in by 2, its middle row whole, its corner pixel left out.
  EXPECT_EQ(pixel(5, 5), Hex(back));
  EXPECT_EQ(pixel(7, 5), Hex(face));
  EXPECT_EQ(pixel(5, 9), Hex(face));
  EXPECT_EQ(pixel(24, 9), Hex(face));
  EXPECT_EQ(pixel(22, 14), Hex(face));
  EXPECT_EQ(pixel(24, 14), Hex(back));
  // The outline: the top run, the sides, and nothing inside.
  EXPECT_EQ(pixel(32, 5), Hex(edge));
  EXPECT_EQ(pixel(47, 5), Hex(edge));
  EXPECT_EQ(pixel(30, 5), Hex(back));
  EXPECT_EQ(pixel(30, 9), Hex(edge));
  EXPECT_EQ(pixel(49, 9), Hex(edge));
  EXPECT_EQ(pixel(40, 9), Hex(back));
  EXPECT_EQ(pixel(40, 14), Hex(edge));
}

}  // namespace
