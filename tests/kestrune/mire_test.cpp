/*
 * Tests the test card at two levels: EvalBase, which answers the colour at one point without the
 * border, and RenderRGBA8, which fills a buffer with four bytes per pixel. The MireCard tests
 * switch on single features over a blank card and probe points whose colour can be worked out by
 * hand. The MireRender tests cover the border, the size limits and the byte output. The last one
 * ties both levels together by rebuilding each pixel from EvalBase plus a border formula.
 */
#include "Mire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace mire = kestrune::mire;
using mire::Params;
using mire::Rgb;

namespace {

// Clears the nine switches and leaves the other parameters at their defaults, which the tests rely
// on for colours, grid step and mark sizes. The default size puts the centre at (960, 600).
Params Blank(double w = 1920, double h = 1200) {
  Params p;
  p.width = w;
  p.height = h;
  p.showBorder = p.showCross = p.showMidMarks = p.showGrid = false;
  p.showEdgeTicks = p.showDiagonals = p.showCornerMarks = p.showRings = false;
  return p;
}

void ExpectRgb(const Rgb& got, const Rgb& want, const std::string& where) {
  EXPECT_NEAR(got.r, want.r, 1e-12) << where;
  EXPECT_NEAR(got.g, want.g, 1e-12) << where;
  EXPECT_NEAR(got.b, want.b, 1e-12) << where;
}

// Clamps to [0, 1] and rounds to the nearest byte: 0.25 gives 63.75 + 0.5, cut to 64. The v > 0
// test also sends NaN to 0, before the cast to int could see it.
uint8_t Byte(double v) { return v > 0 ? static_cast<uint8_t>(static_cast<int>(std::min(v, 1.0) * 255 + 0.5)) : 0; }

const Rgb kBackground{0.25, 0.25, 0.25};
const Rgb kRed{1, 0, 0};
const Rgb kGreen{0, 1, 0};
const Rgb kBlue{0, 0, 1};
const Rgb kWhite{1, 1, 1};
const Rgb kMagenta{1, 0, 1};

}  // namespace

TEST(MireCard, EverySwitchOffGivesBackground) {
  const Params p = Blank(7, 5);
  // The last point lies far outside the 7 by 5 card: EvalBase must answer there too.
  for (const auto& [x, y] : {std::pair{0.5, 0.5}, {3.5, 2.5}, {6.5, 4.5}, {960.0, 600.0}}) {
    ExpectRgb(mire::EvalBase(p, x, y, 1), kBackground, "eval");
  }
  std::vector<uint8_t> out;
  ASSERT_TRUE(mire::RenderRGBA8(p, out, 1));
  ASSERT_EQ(out.size(), 7u * 5u * 4u);
  for (size_t i = 0; i < out.size(); i += 4) {
    EXPECT_EQ(out[i], 64);
    EXPECT_EQ(out[i + 1], 64);
    EXPECT_EQ(out[i + 2], 64);
    EXPECT_EQ(out[i + 3], 255);
  }
}

// Grid lines snap onto pixels: odd widths centre on a pixel, even widths on a
// boundary. The 1920 card's centre is x = 960, so its lines lie at 960 + 100k.
TEST(MireCard, GridLinesSnapToPixels) {
  struct Case {
    double lineWidth;
    double x;
    double coverage;
  };
  const Case cases[] = {
      {1, 1060.5, 1}, {1, 1059.5, 0}, {1, 1061.5, 0},                    // on the pixel centre 1060.5
      {1, 160.5, 1},  {1, 1060.0, 0.5},                                   // half a pixel off: the line's edge
      {2, 1059.5, 1}, {2, 1060.5, 1}, {2, 1058.5, 0}, {2, 1061.5, 0},    // on the boundary 1060
      {3, 1059.5, 1}, {3, 1061.5, 1}, {3, 1062.5, 0},
  };
  for (const Case& c : cases) {
    Params p = Blank();
    p.showGrid = true;
    p.lineWidth = c.lineWidth;
    // y = 650.3 lies far from every horizontal line.
    const Rgb got = mire::EvalBase(p, c.x, 650.3, 1);
    // White blended over the 0.25 background by coverage: half coverage gives 0.625.
    const Rgb want{0.25 + 0.75 * c.coverage, 0.25 + 0.75 * c.coverage, 0.25 + 0.75 * c.coverage};
    ExpectRgb(got, want, "lineWidth " + std::to_string(c.lineWidth) + " x " + std::to_string(c.x));
  }
}

TEST(MireCard, CrossIsDrawnOverTheGrid) {
  Params p = Blank();
  p.showGrid = true;
  p.showCross = true;
  p.crossColor = kRed;
  // A grid line also runs through the centre, so red here shows that the cross wins over it.
  ExpectRgb(mire::EvalBase(p, 960.5, 650.3, 1), kRed, "vertical through the centre");
  ExpectRgb(mire::EvalBase(p, 1200.3, 600.5, 1), kRed, "horizontal through the centre");
  ExpectRgb(mire::EvalBase(p, 1060.5, 650.3, 1), kWhite, "another grid line");
}

TEST(MireCard, RingsCycleTheirColoursOutwards) {
  struct Case {
    int32_t ringSkip;
    double radius;
    Rgb want;
  };
  // Ring n has radius n * pitch, where the pitch is the grid step of 100 times the skip plus one.
  // Colours repeat red, green, blue: with skip 1 the fourth ring, at 800, is red again.
  const Case cases[] = {
      {1, 0, kBackground},    // no ring at the centre
      {1, 100, kBackground},  // pitch 200 with the default skip
      {1, 200, kRed},         {1, 400, kGreen}, {1, 600, kBlue}, {1, 800, kRed},
      {1, 1200, kBlue},       // the sixth ring still reaches past the corners (1132 from the centre)
      {1, 1400, kBackground}, // the seventh does not
      {0, 100, kRed},         {-3, 100, kRed}, {-3, 300, kBlue},  // negative skip behaves as 0
      {2, 300, kRed},         {2, 600, kGreen},
  };
  for (const Case& c : cases) {
    Params p = Blank();
    p.showRings = true;
    p.ringSkip = c.ringSkip;
    ExpectRgb(mire::EvalBase(p, 960 + c.radius, 600, 1), c.want,
              "skip " + std::to_string(c.ringSkip) + " r " + std::to_string(c.radius));
  }
}

TEST(MireCard, GridStepBelowOneDropsGridRingsAndTicksOnly) {
  Params p = Blank();
  p.showGrid = p.showRings = p.showEdgeTicks = true;
  p.showCross = p.showDiagonals = p.showMidMarks = p.showCornerMarks = true;
  p.gridStep = 0.5;
  ExpectRgb(mire::EvalBase(p, 1060.5, 650.3, 1), kBackground, "grid line");
  // This point is 200 from the centre, the first ring's radius at the default step, but 60 degrees
  // round, clear of the cross and the diagonals that are switched on here.
  ExpectRgb(mire::EvalBase(p, 1060, 600 + 200 * std::sin(std::numbers::pi / 3), 1), kBackground, "ring");
  ExpectRgb(mire::EvalBase(p, 60.5, 10, 1), kBackground, "edge tick");
  ExpectRgb(mire::EvalBase(p, 960.5, 650.3, 1), kMagenta, "cross");
  ExpectRgb(mire::EvalBase(p, 480, 300, 1), kBlue, "diagonal");
  // The cross runs through this point as well, so blue also shows that the mark is drawn over it.
  ExpectRgb(mire::EvalBase(p, 960.5, 40, 1), kBlue, "mid-edge mark");
}

TEST(MireCard, DiagonalsJoinOppositeCorners) {
  Params p = Blank(1600, 900);
  p.showDiagonals = true;
  p.diagonalColor = kGreen;
  for (const double t : {0.1, 0.37, 0.8}) {
    ExpectRgb(mire::EvalBase(p, 1600 * t, 900 * t, 1), kGreen, "falling diagonal");
    ExpectRgb(mire::EvalBase(p, 1600 * (1 - t), 900 * t, 1), kGreen, "rising diagonal");
  }
  // At x = 400 the diagonals pass through y = 225 and y = 675, so this point is well clear of
  // both.
  ExpectRgb(mire::EvalBase(p, 400, 300, 1), kBackground, "off both");
}

// Marks: untouched beyond aa + markOutline, the fill deep inside, half the
// fill over a full halo on the outline.
TEST(MireCard, TriangleMarksFillAndHalo) {
  Params p = Blank();
  p.showMidMarks = true;
  // Top mark: apex (960.5, 0), base y = 60 from 940.5 to 980.5.
  ExpectRgb(mire::EvalBase(p, 960.5, 40, 1), kBlue, "deep inside");
  // On the outline the fill covers half: blue mixed equally with the white halo gives (0.5, 0.5,
  // 1).
  ExpectRgb(mire::EvalBase(p, 960.5, 60, 1), Rgb{0.5, 0.5, 1}, "on the base");
  ExpectRgb(mire::EvalBase(p, 960.5, 60.5, 1), kWhite, "in the halo");
  ExpectRgb(mire::EvalBase(p, 960.5, 62.6, 1), kBackground, "beyond the halo");
  ExpectRgb(mire::EvalBase(p, 960.5, 1200 - 40, 1), kBlue, "bottom");
  ExpectRgb(mire::EvalBase(p, 40, 600.5, 1), kBlue, "left");
  ExpectRgb(mire::EvalBase(p, 1920 - 40, 600.5, 1), kBlue, "right");

  // Starts again from a blank card so that the mid-edge marks cannot colour the corner probes.
  p = Blank();
  p.showCornerMarks = true;
  // The corner mark runs 60 pixels from the corner towards the centre.
  const double len = std::hypot(960.0, 600.0);
  for (const auto& [kx, ky] : {std::pair{0.0, 0.0}, {1920.0, 0.0}, {0.0, 1200.0}, {1920.0, 1200.0}}) {
    // (ux, uy) is the unit vector from the corner to the centre, so the factors 45 and 63 are
    // distances in pixels along the mark's axis.
    const double ux = (960 - kx) / len;
    const double uy = (600 - ky) / len;
    ExpectRgb(mire::EvalBase(p, kx + 45 * ux, ky + 45 * uy, 1), kBlue, "corner");
    ExpectRgb(mire::EvalBase(p, kx + 63 * ux, ky + 63 * uy, 1), kBackground, "past the corner mark");
  }
}

TEST(MireCard, EdgeTicksSitOnGridLinesAwayFromTheCorners) {
  Params p = Blank(200, 100);
  p.showEdgeTicks = true;
  p.tickFillColor = kRed;
  // Grid lines at x = 0, 100 and 200 and y = 50: only x = 100 and y = 50 get ticks.
  ExpectRgb(mire::EvalBase(p, 100.5, 10, 1), kRed, "top tick");
  ExpectRgb(mire::EvalBase(p, 100.5, 90, 1), kRed, "bottom tick");
  ExpectRgb(mire::EvalBase(p, 10, 50.5, 1), kRed, "left tick");
  ExpectRgb(mire::EvalBase(p, 190, 50.5, 1), kRed, "right tick");
  ExpectRgb(mire::EvalBase(p, 1.5, 3, 1), kBackground, "no tick on the left edge line");
  ExpectRgb(mire::EvalBase(p, 198.5, 3, 1), kBackground, "no tick on the right edge line");
  // The tick is half the tick size deep: 30 pixels.
  ExpectRgb(mire::EvalBase(p, 100.5, 33, 1), kBackground, "below the top tick");

  // Lines exactly 0.5 from the edges (x = 0.5 and 200.5 on a 201 card) get none.
  p.width = 201;
  ExpectRgb(mire::EvalBase(p, 100.5, 10, 1), kRed, "tick on the middle line");
  ExpectRgb(mire::EvalBase(p, 0.5, 10, 1), kBackground, "no tick half a pixel from the left edge");
  ExpectRgb(mire::EvalBase(p, 200.5, 10, 1), kBackground, "no tick half a pixel from the right edge");
}

TEST(MireCard, SdTriSignedDistanceEitherWinding) {
  const mire::Tri ccw{0, 0, 10, 0, 0, 10};
  const mire::Tri cw{0, 0, 0, 10, 10, 0};
  struct Case {
    double x, y, d;
  };
  // Negative inside, zero on the outline, positive outside. (2, 5) is 2 from the nearest side,
  // (20, 0) is nearest to the corner (10, 0), and (10, 10) to the middle of the long side, (5, 5).
  // Both windings must agree on the sign.
  const Case cases[] = {
      {1, 1, -1}, {2, 5, -2}, {5, 0, 0}, {5, 5, 0}, {0, 0, 0}, {20, 0, 10}, {-3, -4, 5}, {10, 10, std::sqrt(50.0)},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(mire::SdTri(ccw, c.x, c.y), c.d, 1e-12) << c.x << "," << c.y;
    EXPECT_NEAR(mire::SdTri(cw, c.x, c.y), c.d, 1e-12) << c.x << "," << c.y;
  }
}

// Border: full for e < lineWidth - aa/2, nothing from lineWidth + aa/2.
TEST(MireRender, BorderBand) {
  struct Case {
    double lineWidth, aa;
    int column;
    uint8_t red, green;
  };
  // With lineWidth 1 and aa 2, column 0 has e = 0.5 and coverage (1 - 0.5) / 2 + 0.5 = 0.75. Red
  // is then 0.25 + 0.75 * 0.75 = 0.8125, or byte 207, and green 0.0625, or byte 16.
  const Case cases[] = {
      {1, 1, 0, 255, 0}, {1, 1, 1, 64, 64},           // e = 0.5 full, e = 1.5 none
      {1, 2, 0, 207, 16}, {1, 2, 1, 112, 48},         // coverage 0.75 and 0.25
      {3, 1, 2, 255, 0}, {3, 1, 3, 64, 64},
  };
  for (const Case& c : cases) {
    Params p = Blank(10, 10);
    p.showBorder = true;
    p.lineWidth = c.lineWidth;
    std::vector<uint8_t> out;
    ASSERT_TRUE(mire::RenderRGBA8(p, out, c.aa));
    // Row 5 is 4.5 pixels from the nearest horizontal edge, farther than the tested columns are
    // from the left one, so the left edge alone sets e.
    const size_t at = (5 * 10 + c.column) * 4;
    EXPECT_EQ(out[at], c.red) << c.lineWidth << " " << c.aa << " " << c.column;
    EXPECT_EQ(out[at + 1], c.green) << c.lineWidth << " " << c.aa << " " << c.column;
    EXPECT_EQ(out[at + 3], 255);
  }
}

TEST(MireRender, SizesAndRefusals) {
  std::vector<uint8_t> out;
  Params p;
  p.width = 2;
  p.height = 1;
  ASSERT_TRUE(mire::RenderRGBA8(p, out, 1));
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(out[3], 255);
  EXPECT_EQ(out[7], 255);

  // A side that truncates to zero pixels, such as 0.7, is a valid empty card: success with an
  // empty buffer, not an error.
  for (const auto& [w, h] : {std::pair{0.0, 100.0}, {100.0, 0.0}, {0.7, 5.0}}) {
    p.width = w;
    p.height = h;
    // Old contents in the buffer make sure that the call clears it.
    out.assign(10, 1);
    EXPECT_TRUE(mire::RenderRGBA8(p, out, 1));
    EXPECT_TRUE(out.empty());
  }

  std::string error;
  p.width = 1e9;
  p.height = 1e9;
  out.assign(10, 1);
  EXPECT_FALSE(mire::RenderRGBA8(p, out, 1, &error));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(error, "card size out of range (0 to 16384 pixels per side)");
  // Covers negative sides, one pixel past the limit, NaN and infinity. NaN fails any comparison,
  // so a check that only looks for too small or too large would let it through.
  for (const auto& [w, h] : {std::pair{-1.0, 10.0}, {10.0, -5.0}, {16385.0, 1.0}, {1.0, 20000.0},
                             {std::nan(""), 10.0}, {10.0, std::numeric_limits<double>::infinity()}}) {
    p.width = w;
    p.height = h;
    EXPECT_FALSE(mire::RenderRGBA8(p, out, 1)) << w << "x" << h;
  }
}

// The renderer hoists and skips work by rows and columns; every pixel must
// still be exactly EvalBase plus the border.
TEST(MireRender, MatchesEvalBaseEverywhere) {
  std::vector<Params> cards;
  cards.push_back(Params{});
  Params p;
  p.width = 641;
  p.height = 359;
  p.lineWidth = 2;
  p.gridStep = 37;
  p.ringSkip = 0;
  p.tickSize = 90;
  cards.push_back(p);
  // Fractional sizes: the buffer is 333 by 250 pixels, while distances to the edge use the full
  // 333.7 by 250.2. The grid step and tick size carry over from the card before.
  p.width = 333.7;
  p.height = 250.2;
  p.lineWidth = 3.6;
  p.ringSkip = -2;
  p.markOutline = 0;
  cards.push_back(p);
  p = Params{};
  p.width = 300;
  p.height = 40;  // bands from both edges overlap
  p.gridStep = 2;
  p.markOutline = 4;
  cards.push_back(p);
  p = Params{};
  p.width = 40;
  p.height = 300;
  p.lineWidth = 12;
  cards.push_back(p);
  p = Params{};
  p.width = 200;
  p.height = 150;
  // A negative line width leaves the border with zero coverage at each aa used below.
  p.lineWidth = -1.2;
  p.gridStep = 9;
  cards.push_back(p);

  for (const double aa : {0.75, 1.0, 3.0}) {
    for (const Params& card : cards) {
      std::vector<uint8_t> out;
      ASSERT_TRUE(mire::RenderRGBA8(card, out, aa));
      const int W = static_cast<int>(card.width);
      const int H = static_cast<int>(card.height);
      // Stops after five mismatches per card and aa, so that a broken renderer does not flood the
      // log.
      int mismatches = 0;
      for (int j = 0; j < H && mismatches < 5; ++j) {
        for (int i = 0; i < W && mismatches < 5; ++i) {
          const double x = i + 0.5;
          const double y = j + 0.5;
          Rgb c = mire::EvalBase(card, x, y, aa);
          if (card.showBorder) {
            // Measured against the card's real width, not W: on the 333.7 card the last column, x
            // = 332.5, has e = 1.2 and not 0.5.
            const double e = std::min(std::min(x, card.width - x), std::min(y, card.height - y));
            const double a = std::clamp((card.lineWidth - e) / aa + 0.5, 0.0, 1.0);
            // The border is blended in doubles over the base colour and rounded to a byte once, at
            // the comparison; rounding earlier could shift a value by one.
            c.r += (card.borderColor.r - c.r) * a;
            c.g += (card.borderColor.g - c.g) * a;
            c.b += (card.borderColor.b - c.b) * a;
          }
          const uint8_t* px = out.data() + (static_cast<size_t>(j) * W + i) * 4;
          if (px[0] != Byte(c.r) || px[1] != Byte(c.g) || px[2] != Byte(c.b) || px[3] != 255) {
            ADD_FAILURE() << card.width << "x" << card.height << " aa " << aa << " pixel " << i << "," << j;
            ++mismatches;
          }
        }
      }
    }
  }
}
