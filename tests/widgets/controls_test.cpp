// The shared controls drawn into a user area's framebuffer: chosen pixels of a button, both
// field styles, a scrollbar, an icon from an owned bitmap and a tip; the picture is saved.
#include "widgets/bitmaps.h"
#include "widgets/controls.h"
#include "widgets/palette.h"

#include "host_testing_gui.h"
#include "pixel_colour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using namespace cinema;
using namespace cinema::widgets;
using bwtest::Hex;

class Canvas : public GeUserArea {
public:
  void Draw(Int32, Int32, Int32, Int32) override {
    if (paint) paint(Painter(*this));
  }
  std::function<void(const Painter&)> paint;
};

const Vector kBack(40 / 255.0, 40 / 255.0, 40 / 255.0);
const Vector kRed(0.8, 0.2, 0.2), kWhite(1, 1, 1), kBlue(0.2, 0.4, 0.8), kGreen(0, 1, 0), kYellow(1, 1, 0);

class ControlsTest : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ResetTheme();
    hosttest::PlaceUserArea(area, 0, 0, 240, 150);
  }
  UInt32 Pixel(int x, int y) const { return hosttest::UserAreaPixel(area, x, y); }
  Canvas area;
};

TEST_F(ControlsTest, DrawsEachControlWhereItsOptionsSay) {
  std::vector<int> overlayStops, segmentStops;
  int fontHeight = 0;
  TipBox tip;
  int labelRight = 0, labelLeft = 0;
  const FieldOptions overlay{.x = 10, .y = 40, .w = 100, .h = 22, .text = "12.50", .caret = 2, .anchor = 5,
                             .inset = 5, .ink = kWhite, .selection = kBlue, .selectedInk = kYellow,
                             .style = FieldStyle::Overlay};
  const FieldOptions segments{.x = 120, .y = 40, .w = 100, .h = 22, .text = "0.85", .caret = 0, .anchor = 0,
                              .align = Align::Right, .ink = kWhite, .background = kBack, .selection = kBlue,
                              .style = FieldStyle::Segments};
  const ScrollbarOptions bar{.visible = 150, .content = 600, .offset = 450, .trackStart = 0, .trackLength = 150,
                             .across = 230, .colour = kWhite};
  BitmapPtr icon = NewBitmap(4, 4);
  ASSERT_TRUE(icon);
  icon->Clear(0, 255, 0);
  area.paint = [&](const Painter& p) {
    p.Fill(0, 0, 239, 149, kBack);
    Button(p, {.x = 10, .y = 10, .w = 60, .h = 20, .label = "Apply", .fill = kRed, .ink = kWhite, .outline = kWhite});
    overlayStops = FieldStops(p, overlay);
    DrawField(p, overlay, overlayStops);
    segmentStops = FieldStops(p, segments);
    DrawField(p, segments, segmentStops);
    fontHeight = p.FontHeight();
    DrawScrollbar(p, bar);
    p.Icon(icon.get(), 10, 90, 8, 8);
    labelRight = Label(p, {.x = 30, .y = 90, .text = "Left", .colour = kWhite, .background = kBack});
    labelLeft = Label(p, {.x = 200, .y = 90, .text = "Right", .colour = kWhite, .background = kBack,
                          .align = Align::Right});
    tip = Tip(p, {.anchorX = 120, .anchorTop = 90, .anchorBottom = 104, .viewW = 220, .viewH = 150,
                  .title = "Throw ratio", .fill = kBack, .border = kWhite, .accent = kRed, .ink = kWhite,
                  .inkSoft = kWhite});
  };
  hosttest::DrawUserArea(area);
  hosttest::SaveUserArea(area, std::string(BW_TEST_OUTPUT_DIR) + "/widgets_controls.png");

  // The button: frame, face, and the background just outside.
  EXPECT_EQ(Pixel(10, 10), Hex(kWhite));
  EXPECT_EQ(Pixel(69, 29), Hex(kWhite));
  EXPECT_EQ(Pixel(11, 11), Hex(kRed));
  EXPECT_EQ(Pixel(68, 28), Hex(kRed));
  EXPECT_EQ(Pixel(70, 30), Hex(kBack));

  // Overlay field: stops from the left inset, the selection band under ".50", no caret.
  ASSERT_EQ(overlayStops.size(), 6u);
  EXPECT_EQ(overlayStops[0], 15);
  ASSERT_GT(fontHeight, 0);
  const int ty = 40 + (22 - fontHeight) / 2;
  EXPECT_EQ(Pixel(overlayStops[5] - 1, ty + fontHeight - 1), Hex(kBlue));
  EXPECT_EQ(Pixel(overlayStops[2], ty + fontHeight - 1), Hex(kBlue));
  EXPECT_EQ(Pixel(overlayStops[2] - 1, ty + fontHeight - 1), Hex(kBack));
  EXPECT_EQ(Pixel(overlayStops[5], ty + fontHeight - 1), Hex(kBack));

  // Segments field: right-aligned 6 pixels in, the caret at the text's start over it.
  ASSERT_EQ(segmentStops.size(), 5u);
  EXPECT_EQ(segmentStops[4], 120 + 100 - 6);
  for (int y = ty; y < ty + fontHeight; ++y) EXPECT_EQ(Pixel(segmentStops[0], y), Hex(kWhite)) << y;
  EXPECT_EQ(Pixel(segmentStops[0], ty - 1), Hex(kBack));

  // The scrollbar at the end of its travel: thumb 37 long, from 150 - 37 + 2 to 4 short of the end.
  const Thumb thumb = ThumbOf(bar);
  ASSERT_TRUE(thumb.shown);
  EXPECT_EQ(thumb.start, 115);
  EXPECT_EQ(thumb.length, 33);
  EXPECT_EQ(Pixel(232, 115), Hex(kWhite));
  EXPECT_EQ(Pixel(232, 147), Hex(kWhite));
  EXPECT_EQ(Pixel(232, 148), Hex(kBack));
  EXPECT_EQ(Pixel(232, 114), Hex(kBack));
  EXPECT_EQ(Pixel(230, 115), Hex(kBack));  // a card's corner stays out
  EXPECT_EQ(Pixel(230, 116), Hex(kWhite));

  // The icon, scaled from its owned bitmap.
  EXPECT_EQ(Pixel(10, 90), Hex(kGreen));
  EXPECT_EQ(Pixel(17, 97), Hex(kGreen));
  EXPECT_EQ(Pixel(18, 97), Hex(kBack));

  // Labels answer their far edges.
  EXPECT_GT(labelRight, 30);
  EXPECT_LT(labelLeft, 200);

  // The tip: below its anchor, kept inside the view, a red band on top.
  EXPECT_EQ(tip.y0, 108);
  EXPECT_GE(tip.x0, 4);
  EXPECT_LE(tip.x1, 216);
  EXPECT_LE(tip.y1, 150);
  EXPECT_EQ(Pixel(tip.x0 + 1, tip.y0 + 1), Hex(kRed));
}

TEST_F(ControlsTest, TipGoesAboveWhenBelowHasNoRoom) {
  TipBox tip;
  area.paint = [&](const Painter& p) {
    tip = Tip(p, {.anchorX = 230, .anchorTop = 100, .anchorBottom = 140, .viewW = 240, .viewH = 150,
                  .title = "Lens", .text = "The lens of the projector", .fill = kBack, .border = kWhite,
                  .accent = kRed, .ink = kWhite, .inkSoft = kWhite});
  };
  hosttest::DrawUserArea(area);
  EXPECT_EQ(tip.y1, 100 - 4);
  EXPECT_EQ(tip.x1, 240 - 4);
}

TEST_F(ControlsTest, ScrollbarShowsNoThumbWhenContentFitsOrTrackIsShort) {
  struct Case {
    ScrollbarOptions bar;
    bool shown;
    int start, length;
  } const cases[] = {
      {{.visible = 100, .content = 100, .trackLength = 100}, false, 0, 0},
      {{.visible = 0, .content = 100, .trackLength = 100}, false, 0, 0},
      {{.visible = 100, .content = 400, .trackLength = 12}, false, 0, 0},
      {{.visible = 100, .content = 400, .trackStart = 22, .trackLength = 78}, true, 24, 22},
      // Horizontal bars of the search window have no shortest track.
      {{.vertical = false, .visible = 10, .content = 400, .trackLength = 10, .minTrack = 0}, true, 2, 22},
      {{.visible = 200, .content = 400, .offset = 200, .trackLength = 200}, true, 102, 96},
      // A track shorter than the least thumb (26): the thumb at the end of its travel of 1
      // still starts inside the track, not over the caption above it.
      {{.visible = 200, .content = 1000, .offset = 800, .trackStart = 180, .trackLength = 20}, true, 183, 22},
      {{.visible = 200, .content = 1000, .offset = 800, .trackStart = 174, .trackLength = 26}, true, 177, 22},
      {{.visible = 200, .content = 1000, .offset = 0, .trackStart = 180, .trackLength = 20}, true, 182, 22},
  };
  for (const Case& c : cases) {
    const Thumb t = ThumbOf(c.bar);
    EXPECT_EQ(t.shown, c.shown) << c.bar.trackStart << " " << c.bar.trackLength;
    if (!c.shown) continue;
    EXPECT_EQ(t.start, c.start) << c.bar.trackStart << " " << c.bar.trackLength;
    EXPECT_EQ(t.length, c.length) << c.bar.trackStart << " " << c.bar.trackLength;
  }
}

TEST_F(ControlsTest, NearestStopPrefersTheFirstOfEqualsAndStaysInTheText) {
  const std::vector<int> stops{10, 16, 22, 28};
  struct Case {
    int x, size, expected;
  } const cases[] = {{0, 3, 0}, {13, 3, 0}, {14, 3, 1}, {19, 3, 1}, {40, 3, 3}, {40, 2, 2}};
  for (const Case& c : cases) EXPECT_EQ(NearestStop(stops, c.x, c.size), c.expected) << c.x;
  EXPECT_EQ(NearestStop({}, 5, 4), 4);
}

// The thumb's length and travel, worked by hand: the visible share of the track, never
// below the least length, and the rest of the track, never below 1 even where the least
// thumb is longer than the track.
TEST(SharedDecisions, ThumbSpanInPixelsAndFractions) {
  struct Whole {
    int visible, track, content;
    int length, travel;
  } const whole[] = {
      {100, 100, 1000, 26, 74},            // 10 is below the least length
      {300, 280, 301, 279, 1},             // 84000 / 301 = 279.07
      {50, 40, 100000, 26, 14},            // a share that rounds to 0
      {400, 380, 900, 168, 212},           // 152000 / 900 = 168.9
      {30000, 30000, 90000, 10000, 20000},
      {60000, 60000, 180000, 20000, 40000},  // 3.6e9 overflows 32 bits before the division
      {200, 27, 1000, 26, 1},              // the least thumb one pixel short of the track
      {200, 26, 1000, 26, 1},              // as long as the track: travel 0 raised to 1
      {200, 20, 1000, 26, 1},              // longer than the track: -6 raised to 1
  };
  for (const Whole& c : whole) {
    const ThumbSpan<int> span = ThumbAlong(c.visible, c.track, c.content, 26);
    EXPECT_EQ(span.length, c.length) << c.visible << " " << c.track << " " << c.content;
    EXPECT_EQ(span.travel, c.travel) << c.visible << " " << c.track << " " << c.content;
  }
  // Fractions of a pixel as a scaled window draws: least length 32.5.
  struct Part {
    double visible, content;
    double length, travel;
  } const part[] = {
      {125.0, 1250.0, 32.5, 92.5},   // 12.5 is below the least length
      {400.0, 1000.0, 160.0, 240.0},
      {400.0, 500.0, 320.0, 80.0},
      {32.75, 1000.0, 32.5, 1.0},    // travel 0.25 raised to 1
      {32.5, 1000.0, 32.5, 1.0},     // travel 0
      {20.0, 1000.0, 32.5, 1.0},     // travel -12.5
  };
  for (const Part& c : part) {
    const ThumbSpan<double> span = ThumbAlong(c.visible, c.visible, c.content, 32.5);
    EXPECT_DOUBLE_EQ(span.length, c.length) << c.visible << " " << c.content;
    EXPECT_DOUBLE_EQ(span.travel, c.travel) << c.visible << " " << c.content;
  }
}

TEST(SharedDecisions, TipPlacedBelowElseAboveAndInsideTheSides) {
  struct Case {
    double anchorX, top, bottom, w, h;
    double x, y;
  } const cases[] = {
      {100, 20, 40, 60, 30, 70, 46},      // below, centred
      {100, 150, 180, 60, 30, 70, 114},   // no room below: above
      {5, 20, 40, 60, 30, 4, 46},         // kept off the left side
      {195, 20, 40, 60, 30, 136, 46},     // and off the right
      {100.5, 20.25, 40.75, 33.5, 12.5, 83.75, 46.75},
  };
  for (const Case& c : cases) {
    const TipSpot<double> at = PlaceTip<double>({.anchorX = c.anchorX, .anchorTop = c.top, .anchorBottom = c.bottom,
                                                 .w = c.w, .h = c.h, .viewW = 200, .viewH = 200, .gapY = 6, .gapX = 4});
    EXPECT_EQ(at.x, c.x) << c.anchorX;
    EXPECT_EQ(at.y, c.y) << c.anchorX;
  }
  // Whole pixels halve the width as integers do.
  const TipSpot<int> whole = PlaceTip<int>({.anchorX = 100, .anchorTop = 20, .anchorBottom = 40, .w = 61, .h = 30,
                                            .viewW = 200, .viewH = 200, .gapY = 4, .gapX = 4});
  EXPECT_EQ(whole.x, 70);
  EXPECT_EQ(whole.y, 44);
}

TEST(SharedDecisions, NearestOfTakesTheFirstOfEqualsOverAnyStops) {
  // Offsets that step by whole characters of two bytes, distances from fractional widths.
  const double at[] = {0.0, 7.5, 15.0, 22.5, 30.0, 37.5, 45.0};
  auto nearest = [&](double x) {
    return NearestOf(
        size_t(0), size_t(6), [](size_t p) { return p + 2; }, [&](size_t p) { return std::abs(x - at[p]); });
  };
  EXPECT_EQ(nearest(-3.0), 0u);
  EXPECT_EQ(nearest(7.5), 0u);   // halfway between 0 and 15: the first
  EXPECT_EQ(nearest(7.6), 2u);
  EXPECT_EQ(nearest(40.0), 6u);
  EXPECT_EQ(nearest(400.0), 6u);
  EXPECT_EQ(NearestOf(
                3, 3, [](int i) { return i + 1; }, [](int) { return 0; }),
            3);  // a single stop
}

TEST(OwnedBitmaps, RefusedSizesGiveNull) {
  EXPECT_FALSE(NewBitmap(0, 4));
  EXPECT_FALSE(NewClipMap(-1, 4));
  BitmapPtr alpha = NewBitmap(3, 2, true);
  ASSERT_TRUE(alpha);
  EXPECT_EQ(alpha->GetBt(), 32);
  ClipMapPtr map = NewClipMap(5, 5);
  ASSERT_TRUE(map);
  map->SetColor(255, 0, 0);
  map->FillRect(1, 1, 3, 3);
  Int32 r = 0, g = 0, b = 0, a = 0;
  map->GetPixelRGBA(2, 2, &r, &g, &b, &a);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
}

} // namespace
