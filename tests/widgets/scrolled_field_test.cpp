// The scrolling field: where its caret can stand, how it scrolls to keep the caret in
// view, and its selection and caret drawn into a user area (the picture is saved).
#include "widgets/scrolled_field.h"

#include "host_testing_gui.h"
#include "pixel_colour.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace cinema;
using namespace cinema::widgets;
using bwtest::Hex;

const Vector kGround(40 / 255.0, 40 / 255.0, 40 / 255.0);
const Vector kInk(1, 1, 1), kBand(0.2, 0.4, 0.8), kMarked(1, 1, 0);

// A user area that draws one field over a dark ground and keeps what the drawing answered.
class FieldArea : public GeUserArea {
public:
  void Draw(Int32, Int32, Int32, Int32) override {
    const Painter p(*this);
    p.Fill(0, 0, 199, 59, kGround);
    drawn = DrawScrolledField(p, options);
  }
  ScrolledFieldOptions options;
  ScrolledField drawn;
};

TEST(ScrolledField, CharacterEndsFallBetweenWholeCharacters) {
  const struct {
    std::string text;
    std::vector<size_t> ends;
  } cases[] = {{"", {0}},
               {"ab", {0, 1, 2}},
               {"a\xC3\xA9", {0, 1, 3}},
               {"\xE2\x80\x93x", {0, 3, 4}},
               {"\xF0\x9F\x8E\xA5", {0, 4}},
               {"\x80\x80y", {0, 2, 3}}};
  for (const auto& c : cases) EXPECT_EQ(CharacterEnds(c.text), c.ends) << c.text;
}

TEST(ScrolledField, NearestStopTakesTheFirstOfEqualsAndStaysInTheText) {
  const std::vector<CaretStop> stops{{0, 10}, {1, 16}, {3, 22}, {4, 28}};
  const struct {
    int x, textSize, offset;
  } cases[] = {{0, 4, 0}, {13, 4, 0}, {14, 4, 1}, {19, 4, 1}, {20, 4, 3}, {99, 4, 4}, {99, 2, 2}};
  for (const auto& c : cases) EXPECT_EQ(NearestCaretStop(stops, c.x, c.textSize), c.offset) << c.x;
  EXPECT_EQ(NearestCaretStop({}, 5, 3), 0);
}

class ScrolledFieldDrawing : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ResetTheme();
    hosttest::PlaceUserArea(area, 0, 0, 200, 60);
  }
  ScrolledField Draw(const ScrolledFieldOptions& o) {
    area.options = o;
    hosttest::DrawUserArea(area);
    return area.drawn;
  }
  UInt32 Pixel(int x, int y) const { return hosttest::UserAreaPixel(area, x, y); }
  FieldArea area;
};

TEST_F(ScrolledFieldDrawing, ScrollsToTheCaretAndMeasuresOnlyTheView) {
  const std::string text(300, 'm');
  const ScrolledFieldOptions base{.x = 10, .y = 10, .w = 80, .h = 20, .text = text, .caret = 300, .anchor = 300,
                                  .ink = kInk, .background = kGround, .selection = kBand, .selectedInk = kMarked};
  const ScrolledField end = Draw(base);
  const int view = 80 - 2 * 3;
  EXPECT_GT(end.scroll, 0);
  // The caret stands at the view's right edge; the stops reach one beyond the left edge.
  EXPECT_EQ(end.stops.back().offset, 300);
  EXPECT_EQ(end.stops.back().x, 10 + 3 + view);
  EXPECT_LE(end.stops.front().x, 10 + 3);
  EXPECT_LT(end.stops.size(), 100u);
  EXPECT_LE(end.measuredBytes, 3 * text.size());
  // Back at the start, the scroll follows the caret home.
  ScrolledFieldOptions home = base;
  home.caret = home.anchor = 0;
  home.scroll = end.scroll;
  const ScrolledField start = Draw(home);
  EXPECT_EQ(start.scroll, 0);
  EXPECT_EQ(start.stops.front().offset, 0);
  EXPECT_EQ(start.stops.front().x, 13);
}

TEST_F(ScrolledFieldDrawing, DrawsTheSelectionOnItsColoursAndTheCaretInsideTheBorder) {
  const ScrolledField f = Draw({.x = 10, .y = 10, .w = 160, .h = 24, .text = "Front Wall", .caret = 6,
                                .anchor = 10, .caretWidth = 2, .ink = kInk, .background = kGround,
                                .selection = kBand, .selectedInk = kMarked});
  hosttest::SaveUserArea(area, std::string(BW_TEST_OUTPUT_DIR) + "/widgets_scrolled_field.png");
  ASSERT_EQ(f.stops.size(), 11u);
  const int caretX = f.stops[6].x;
  // The caret: two pixels wide, from two pixels below the top to three above the bottom.
  EXPECT_EQ(Pixel(caretX, 12), Hex(kInk));
  EXPECT_EQ(Pixel(caretX + 1, 31), Hex(kInk));
  EXPECT_NE(Pixel(caretX, 11), Hex(kInk));
  EXPECT_NE(Pixel(caretX, 32), Hex(kInk));
  // The selected run "Wall" sits on the selection colour; nothing is drawn past the box.
  bool selectionShown = false;
  for (int x = f.stops[7].x; x < f.stops[10].x; ++x) selectionShown = selectionShown || Pixel(x, 22) == Hex(kBand);
  EXPECT_TRUE(selectionShown);
  for (int y = 0; y < 60; ++y) EXPECT_EQ(Pixel(175, y), Hex(kGround)) << y;
}

} // namespace
