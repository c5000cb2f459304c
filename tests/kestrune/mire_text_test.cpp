#include "MireText.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace mire = kestrune::mire;
using mire::TextField;
using mire::TextRaster;

namespace {

const std::vector<uint8_t>& Font() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream in(BW_DEJAVU_SANS, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

TextRaster Rasterize(const TextField& f, int w, int h) {
  return mire::RasterizeField(f, w, h, Font().data(), static_cast<int>(Font().size()));
}

TextField Field(const std::string& text) {
  TextField f;
  f.text = text;
  return f;
}

struct InkBox {
  int x0 = std::numeric_limits<int>::max(), y0 = std::numeric_limits<int>::max(), x1 = -1, y1 = -1;
};

// The ink box in canvas pixels.
InkBox Ink(const TextRaster& r) {
  InkBox box;
  for (int j = 0; j < r.height; ++j) {
    for (int i = 0; i < r.width; ++i) {
      if (r.coverage[static_cast<size_t>(j) * r.width + i] == 0) continue;
      box.x0 = std::min(box.x0, r.x + i);
      box.x1 = std::max(box.x1, r.x + i);
      box.y0 = std::min(box.y0, r.y + j);
      box.y1 = std::max(box.y1, r.y + j);
    }
  }
  return box;
}

void ExpectNotOk(const TextRaster& r, const std::string& what) {
  EXPECT_FALSE(r.ok) << what;
  EXPECT_TRUE(r.coverage.empty()) << what;
  EXPECT_TRUE(r.outline.empty()) << what;
  EXPECT_EQ(r.width, 0) << what;
  EXPECT_EQ(r.height, 0) << what;
}

void WritePng(const std::string& name, const std::vector<uint8_t>& rgba, int w, int h) {
  const std::string path = std::string(BW_TEST_OUTPUT_DIR) + "/" + name;
  EXPECT_NE(stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4), 0) << path;
}

}  // namespace

TEST(MireText, FieldsThatDrawNothing) {
  const auto& font = Font();
  const int len = static_cast<int>(font.size());
  ExpectNotOk(mire::RasterizeField(Field(""), 640, 480, font.data(), len), "empty text");
  ExpectNotOk(mire::RasterizeField(Field("A"), 0, 480, font.data(), len), "zero width");
  ExpectNotOk(mire::RasterizeField(Field("A"), 640, -1, font.data(), len), "negative height");
  ExpectNotOk(mire::RasterizeField(Field("A"), 640, 480, nullptr, len), "no font");
  ExpectNotOk(mire::RasterizeField(Field("A"), 640, 480, font.data(), 0), "empty font");
  const std::vector<uint8_t> junk(4096, 0x5A);
  ExpectNotOk(mire::RasterizeField(Field("A"), 640, 480, junk.data(), 4096), "unreadable font");
  ExpectNotOk(Rasterize(Field("    "), 640, 480), "spaces only");
  ExpectNotOk(Rasterize(Field("\xC3"), 640, 480), "a lone lead byte");
  ExpectNotOk(Rasterize(Field("A"), mire::kMaxCardSide + 1, 480), "canvas above the card bound");

  TextField f = Field("A");
  f.opacity = 0;
  ExpectNotOk(Rasterize(f, 640, 480), "opacity 0");
  for (double TextField::*member : {&TextField::size, &TextField::inkHeight, &TextField::outlinePx,
                                    &TextField::anchorX, &TextField::opacity}) {
    f = Field("A");
    f.*member = std::numeric_limits<double>::quiet_NaN();
    ExpectNotOk(Rasterize(f, 640, 480), "NaN");
  }
}

// Truncated sequences end the text; a broken one loses only its lead byte.
TEST(MireText, Utf8Decoding) {
  const TextRaster a = Rasterize(Field("A"), 640, 480);
  ASSERT_TRUE(a.ok);
  for (const char* text : {"A\xC3", "\xC3" "A", "\x80" "A", "A\xE2\x82", "A\xF0\x9F\x98"}) {
    const TextRaster r = Rasterize(Field(text), 640, 480);
    ASSERT_TRUE(r.ok) << text;
    EXPECT_EQ(r.coverage, a.coverage) << text;
  }
  // "é" and "e" differ; "é" as two bytes draws one glyph, not two.
  const TextRaster e = Rasterize(Field("e"), 640, 480);
  const TextRaster eAcute = Rasterize(Field("\xC3\xA9"), 640, 480);
  ASSERT_TRUE(eAcute.ok);
  EXPECT_EQ(eAcute.width, e.width);
  EXPECT_NE(eAcute.coverage, e.coverage);
}

TEST(MireText, StringWidthAddsAdvancesAndKerning) {
  stbtt_fontinfo info;
  ASSERT_TRUE(stbtt_InitFont(&info, Font().data(), 0));
  const double scale = 0.05;
  EXPECT_EQ(mire::StringWidth(info, {}, scale), 0);
  const double a = mire::StringWidth(info, {'A'}, scale);
  const double v = mire::StringWidth(info, {'V'}, scale);
  EXPECT_GT(a, 0);
  EXPECT_DOUBLE_EQ(mire::StringWidth(info, {'H', 'H'}, scale), 2 * mire::StringWidth(info, {'H'}, scale));
  // "AV" is a kerned pair in this font.
  EXPECT_LT(mire::StringWidth(info, {'A', 'V'}, scale), a + v);
}

// The pixel size: a fraction of the canvas width, or what makes the ink of
// the text span a fraction of the canvas height.
TEST(MireText, Sizing) {
  TextField f = Field("Hello");
  f.outlinePx = 0;
  struct Case {
    double size;
    int canvasW;
    int lineHeight;  // ceil(S) in pixels: the raster's height less its margin
  };
  // S = max(size x width, 4); single precision may put the line a hair above S.
  for (const Case& c : {Case{0.05, 1000, 50}, Case{0.1, 640, 64}, Case{0.001, 1000, 4}}) {
    f.size = c.size;
    const TextRaster r = Rasterize(f, c.canvasW, 1000);
    ASSERT_TRUE(r.ok);
    EXPECT_GE(r.height - 2, c.lineHeight) << c.size;
    EXPECT_LE(r.height - 2, c.lineHeight + 1) << c.size;
  }

  f = Field("Hello");
  f.outlinePx = 0;
  for (const double ink : {0.05, 0.1, 0.3}) {
    f.inkHeight = ink;
    const InkBox box = Ink(Rasterize(f, 1200, 1000));
    EXPECT_NEAR(box.y1 - box.y0 + 1, ink * 1000, 2) << ink;
  }
}

TEST(MireText, LongTextIsShrunkToFit) {
  TextField f = Field("A rather long line of text that cannot fit on this canvas");
  f.size = 0.2;
  f.outlinePx = 3;
  const TextRaster r = Rasterize(f, 400, 300);
  ASSERT_TRUE(r.ok);
  const InkBox box = Ink(r);
  EXPECT_GE(box.x0, 3);
  EXPECT_LE(box.x1, 400 - 3 - 1);

  // At the smallest size (4 pixels) a very long text still overflows: it starts
  // pad pixels from the left and is cut at the right.
  f.text = std::string(400, 'W');
  const TextRaster tiny = Rasterize(f, 200, 100);
  ASSERT_TRUE(tiny.ok);
  EXPECT_EQ(Ink(tiny).x0, 3);
  EXPECT_GT(tiny.width, 200);
}

// A fully anchored text keeps its outline inside the canvas.
TEST(MireText, AnchorsPlaceTheInkBox) {
  struct Case {
    double anchorX, anchorY, outlinePx;
    int pad;
  };
  const int W = 800, H = 600;
  for (const Case& c : {Case{0, 0, 2, 2}, Case{1, 1, 2, 2}, Case{2, 3, 2, 2}, Case{-1, -1, 0, 0}, Case{1, 0, 5.5, 6},
                        Case{0, 1, 100, 64}}) {
    TextField f = Field("Beamwright");
    f.size = 0.06;
    f.anchorX = c.anchorX;
    f.anchorY = c.anchorY;
    f.outlinePx = c.outlinePx;
    const TextRaster r = Rasterize(f, W, H);
    ASSERT_TRUE(r.ok);
    const InkBox box = Ink(r);
    const std::string what = std::to_string(c.anchorX) + "," + std::to_string(c.anchorY);
    if (c.anchorX <= 0) {
      EXPECT_EQ(box.x0, c.pad) << what;
    } else {
      EXPECT_EQ(box.x1, W - c.pad - 1) << what;
    }
    if (c.anchorY <= 0) {
      EXPECT_EQ(box.y0, c.pad) << what;
    } else {
      EXPECT_EQ(box.y1, H - c.pad - 1) << what;
    }
    EXPECT_EQ(r.outline.empty(), c.pad == 0) << what;
  }
  // Centred: the free space splits evenly.
  TextField f = Field("Beamwright");
  f.anchorX = f.anchorY = 0.5;
  const InkBox box = Ink(Rasterize(f, W, H));
  EXPECT_NEAR(box.x0 - 0, (W - 1) - box.x1, 1);
  EXPECT_NEAR(box.y0 - 0, (H - 1) - box.y1, 1);
}

TEST(MireText, RelativeOutlineIsCapped) {
  TextField f = Field("Mire");
  f.size = 0.1;
  f.outlineRel = 0.05;  // 0.05 x 100 px = 5 px
  TextRaster r = Rasterize(f, 1000, 1000);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Ink(r).x0, 5);
  f.outlineRel = 10;  // 1000 px, capped at 64
  r = Rasterize(f, 1000, 1000);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Ink(r).x0, 64);
}

// Small fixtures: one seed, radius 2.
TEST(MireOutline, DistanceRamp) {
  const int w = 9, h = 9;
  std::vector<uint8_t> coverage(w * h, 0);
  coverage[4 * w + 4] = 200;   // seed
  coverage[0 * w + 8] = 100;   // below the seed threshold, far away
  std::vector<uint8_t> outline;
  mire::BuildOutline(coverage, w, h, 2, 0, 0, 8, 8, outline);
  ASSERT_EQ(outline.size(), coverage.size());
  struct Case {
    int x, y;
    uint8_t want;
  };
  for (const Case& c : {Case{4, 4, 255}, Case{5, 4, 255}, Case{5, 5, 255}, Case{6, 4, 128}, Case{6, 5, 67},
                        Case{7, 4, 0}, Case{6, 6, 0}, Case{8, 0, 100}, Case{0, 0, 0}}) {
    EXPECT_EQ(outline[c.y * w + c.x], c.want) << c.x << "," << c.y;
  }

  // Outside the rectangle nothing is written, not even the coverage.
  mire::BuildOutline(coverage, w, h, 2, 3, 3, 5, 5, outline);
  EXPECT_EQ(outline[4 * w + 4], 255);
  EXPECT_EQ(outline[4 * w + 6], 0);
  EXPECT_EQ(outline[0 * w + 8], 0);
  // An empty rectangle, and a rectangle without a seed.
  mire::BuildOutline(coverage, w, h, 2, 6, 6, 2, 2, outline);
  EXPECT_EQ(outline, std::vector<uint8_t>(w * h, 0));
  mire::BuildOutline(coverage, w, h, 2, 0, 6, 8, 8, outline);
  EXPECT_EQ(outline, std::vector<uint8_t>(w * h, 0));
  // Sizes larger than the coverage allocate nothing.
  mire::BuildOutline(coverage, 100000, 100000, 2, 0, 0, 8, 8, outline);
  EXPECT_TRUE(outline.empty());
}

// Against a brute-force nearest seed on seeded random bitmaps.
TEST(MireOutline, ExactDistanceTransform) {
  std::mt19937 rng(8);
  for (int round = 0; round < 20; ++round) {
    const int w = 5 + static_cast<int>(rng() % 40);
    const int h = 5 + static_cast<int>(rng() % 40);
    const double radius = (rng() % 80) / 10.0;
    std::vector<uint8_t> coverage(static_cast<size_t>(w) * h);
    for (auto& c : coverage) c = rng() % 23 == 0 ? static_cast<uint8_t>(rng() % 256) : 0;
    std::vector<uint8_t> outline;
    mire::BuildOutline(coverage, w, h, radius, 0, 0, w - 1, h - 1, outline);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        double best = std::numeric_limits<double>::infinity();
        for (int sy = 0; sy < h; ++sy) {
          for (int sx = 0; sx < w; ++sx) {
            if (coverage[sy * w + sx] >= 128) best = std::min(best, double((sx - x) * (sx - x) + (sy - y) * (sy - y)));
          }
        }
        int want = 0;
        if (best == 0) {
          want = 255;
        } else if ((radius + 0.5) * (radius + 0.5) > best) {
          want = static_cast<int>(std::lround(std::clamp(radius + 0.5 - std::sqrt(best), 0.0, 1.0) * 255));
        }
        want = std::max<int>(want, coverage[y * w + x]);
        ASSERT_EQ(outline[y * w + x], want) << "round " << round << " at " << x << "," << y;
      }
    }
  }
}

TEST(MireComposite, BlendsOutlineThenText) {
  TextRaster r;
  r.ok = true;
  r.width = 2;
  r.height = 1;
  r.coverage = {255, 0};
  r.outline = {255, 255};
  r.color = {1, 1, 1};
  r.outlineColor = {1, 0, 0};
  r.opacity = 0.5;
  r.x = 1;
  r.y = 0;
  std::vector<uint8_t> rgba = {0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 7};
  mire::CompositeField(r, rgba, 3, 1);
  // Pixel 1: half red, then half white over it.
  EXPECT_EQ(rgba, (std::vector<uint8_t>{0, 0, 0, 7, 192, 128, 128, 7, 128, 0, 0, 7}));

  // Without an outline only the text is blended; off-image pixels are dropped.
  r.outline.clear();
  r.opacity = 1;
  r.x = -1;
  rgba = {0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 7};
  mire::CompositeField(r, rgba, 3, 1);
  EXPECT_EQ(rgba, (std::vector<uint8_t>{0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 7}));
  r.coverage = {0, 255};
  mire::CompositeField(r, rgba, 3, 1);
  EXPECT_EQ(rgba, (std::vector<uint8_t>{255, 255, 255, 7, 0, 0, 0, 7, 0, 0, 0, 7}));

  // A buffer smaller than w x h x 4, or a raster not ok, changes nothing.
  std::vector<uint8_t> small(11, 0);
  r.x = 0;
  mire::CompositeField(r, small, 3, 1);
  EXPECT_EQ(small, std::vector<uint8_t>(11, 0));
  r.ok = false;
  rgba.assign(12, 0);
  mire::CompositeField(r, rgba, 3, 1);
  EXPECT_EQ(rgba, std::vector<uint8_t>(12, 0));
}

TEST(MireComposite, CardWithoutFontIsStillDrawn) {
  mire::Params p;
  p.width = 320;
  p.height = 180;
  std::vector<uint8_t> card;
  std::vector<uint8_t> withText;
  ASSERT_TRUE(mire::RenderRGBA8(p, card, 1));
  ASSERT_TRUE(mire::RenderRGBA8WithText(p, {Field("No font")}, nullptr, 0, withText, 1));
  EXPECT_EQ(card, withText);
  p.width = -3;
  EXPECT_FALSE(mire::RenderRGBA8WithText(p, {Field("x")}, Font().data(), static_cast<int>(Font().size()), withText, 1));
}

// Whole cards with four texts, for a person to look at; chosen pixels checked.
TEST(MireComposite, CardsWithText) {
  struct Card {
    const char* name;
    int w, h;
  };
  for (const Card& c : {Card{"mire_16x9.png", 1920, 1080}, Card{"mire_16x10.png", 1920, 1200},
                        Card{"mire_4x3.png", 1024, 768}, Card{"mire_tiny.png", 48, 27},
                        Card{"mire_large.png", 3840, 2160}}) {
    mire::Params p;
    p.width = c.w;
    p.height = c.h;
    std::vector<TextField> fields(4);
    fields[0].text = "BEAMWRIGHT TEST CARD";
    fields[0].anchorX = 0.5;
    fields[0].anchorY = 0.3;
    fields[0].size = 0.035;
    fields[1].text = "Projector One";
    fields[1].inkHeight = 0.06;
    fields[1].anchorX = 0.5;
    fields[1].anchorY = 0.5;
    fields[1].outlineRel = 0.06;
    fields[1].color = {1, 0.85, 0.2};
    fields[2].text = std::to_string(c.w) + " x " + std::to_string(c.h);
    fields[2].anchorX = 0.5;
    fields[2].anchorY = 0.7;
    fields[2].size = 0.03;
    // Placed as the Test Pattern shader places its ratio text by default, off the corner
    // mark and the edge ticks.
    fields[3].text = "16:9 \xC3\xA9t\xC3\xA9";
    fields[3].anchorX = 0.96;
    fields[3].anchorY = 0.95;
    fields[3].size = 0.025;
    fields[3].opacity = 0.7;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(mire::RenderRGBA8WithText(p, fields, Font().data(), static_cast<int>(Font().size()), rgba, 1));
    ASSERT_EQ(rgba.size(), static_cast<size_t>(c.w) * c.h * 4);
    WritePng(c.name, rgba, c.w, c.h);

    // The name's ink is centred: its raster drew yellow at the canvas centre row.
    const TextRaster name = mire::RasterizeField(fields[1], c.w, c.h, Font().data(), static_cast<int>(Font().size()));
    ASSERT_TRUE(name.ok) << c.name;
    const InkBox box = Ink(name);
    EXPECT_NEAR((box.x0 + box.x1) / 2.0, (c.w - 1) / 2.0, 1.5) << c.name;
    EXPECT_NEAR((box.y0 + box.y1) / 2.0, (c.h - 1) / 2.0, 1.5) << c.name;
    if (c.w >= 1024) {
      int yellow = 0;
      const int row = (box.y0 + box.y1) / 2;
      for (int x = box.x0; x <= box.x1; ++x) {
        const uint8_t* px = rgba.data() + (static_cast<size_t>(row) * c.w + x) * 4;
        yellow += px[0] == 255 && px[1] == 217 && px[2] == 51;
      }
      EXPECT_GT(yellow, 10) << c.name;
    }
    // On a full-size card no text, outline included, reaches a corner mark, the ticks
    // along the edges or the border. (The marks keep their pixel size while the placement
    // is a share of the card, so on the 1024-pixel card the corner text meets the mark.)
    if (c.w >= 1920) {
      const double band = p.markOutline + p.tickSize / 2 + 1;
      for (const TextField& f : fields) {
        const TextRaster r = mire::RasterizeField(f, c.w, c.h, Font().data(), static_cast<int>(Font().size()));
        ASSERT_TRUE(r.ok) << c.name << " " << f.text;
        for (int j = 0; j < r.height; ++j)
          for (int i = 0; i < r.width; ++i) {
            const size_t at = static_cast<size_t>(j) * r.width + i;
            if (r.coverage[at] == 0 && (r.outline.empty() || r.outline[at] == 0)) continue;
            const double x = r.x + i + 0.5, y = r.y + j + 0.5;
            ASSERT_TRUE(x > band && x < c.w - band && y > band && y < c.h - band)
                << c.name << " " << f.text << " at " << x << ", " << y;
            for (const double kx : {0.0, double(c.w)})
              for (const double ky : {0.0, double(c.h)}) {
                const double ux = (kx - c.w / 2.0), uy = (ky - c.h / 2.0), ul = std::hypot(ux, uy);
                const double bx = kx - p.tickSize * ux / ul, by = ky - p.tickSize * uy / ul;
                const double nx = -uy / ul * p.tickSize / 3, ny = ux / ul * p.tickSize / 3;
                const mire::Tri corner{kx, ky, bx + nx, by + ny, bx - nx, by - ny};
                ASSERT_GT(mire::SdTri(corner, x, y), p.markOutline + 1)
                    << c.name << " " << f.text << " on the corner mark at " << x << ", " << y;
              }
          }
      }
    }
    // Alpha is never touched.
    for (size_t i = 3; i < rgba.size(); i += 4 * 997) ASSERT_EQ(rgba[i], 255);
  }
}
