#include "ProceduralCasingTexture.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

namespace kestrune {
namespace {

// Pixel lookups in face centimetres, through the same atlas as the mesh.
struct Probe {
  const ProceduralCasingImage& image;
  ProceduralCasingAtlasCm atlas;
  double sx, sy, sp;

  Probe(const ProceduralCasingImage& img, const ProceduralProjectorBody& body)
      : image(img), atlas(LayoutProceduralCasingCm(body)) {
    sx = image.width / atlas.width;
    sy = image.height / atlas.height;
    sp = std::min(sx, sy);
  }
  // Face 0 front, 1 back, 2 right, 3 left, 4 top, 5 bottom.
  int At(int face, double x, double y) const {
    const int px = static_cast<int>(std::floor(atlas.faces[face][0] * sx + x * sp));
    const int py = static_cast<int>(std::floor(atlas.faces[face][1] * sy + y * sp));
    return AtPixel(px, py);
  }
  // The darkest pixel within one pixel of a face position.
  int Darkest(int face, double x, double y) const {
    const int px = static_cast<int>(std::floor(atlas.faces[face][0] * sx + x * sp));
    const int py = static_cast<int>(std::floor(atlas.faces[face][1] * sy + y * sp));
    int darkest = 255;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) darkest = std::min(darkest, AtPixel(px + dx, py + dy));
    }
    return darkest;
  }
  int AtPixel(int px, int py) const { return image.pixels[static_cast<std::size_t>(py) * image.width + px]; }
  // Dark pixels in a rectangle of face centimetres.
  int DarkIn(int face, double x0, double y0, double x1, double y1) const {
    int dark = 0;
    for (double y = y0; y < y1; y += 1.0 / sp) {
      for (double x = x0; x < x1; x += 1.0 / sp) dark += At(face, x, y) < 128;
    }
    return dark;
  }
  // Runs of ink (anything clearly darker than white) met along a row at
  // face height y from x0 to x1, or along a column at x from y0 to y1.
  int InkRunsAcross(int face, double y, double x0, double x1) const {
    const int py = static_cast<int>(std::floor(atlas.faces[face][1] * sy + y * sp));
    const int first = static_cast<int>(std::floor(atlas.faces[face][0] * sx + x0 * sp));
    const int last = static_cast<int>(std::floor(atlas.faces[face][0] * sx + x1 * sp));
    return InkRuns(first, last, [&](int i) { return AtPixel(i, py); });
  }
  int InkRunsDown(int face, double x, double y0, double y1) const {
    const int px = static_cast<int>(std::floor(atlas.faces[face][0] * sx + x * sp));
    const int first = static_cast<int>(std::floor(atlas.faces[face][1] * sy + y0 * sp));
    const int last = static_cast<int>(std::floor(atlas.faces[face][1] * sy + y1 * sp));
    return InkRuns(first, last, [&](int i) { return AtPixel(px, i); });
  }
  template <typename Pixel>
  static int InkRuns(int first, int last, Pixel pixel) {
    int runs = 0;
    bool inInk = false;
    for (int i = first; i <= last; ++i) {
      const bool ink = pixel(i) < 192;
      runs += ink && !inInk;
      inInk = ink;
    }
    return runs;
  }
  // Width of the dark run that starts at the face's left edge, mid-height.
  int LeftOutlineWidth(int face) const {
    const int py = static_cast<int>((atlas.faces[face][1] + atlas.faces[face][3]) / 2.0 * sy);
    int px = static_cast<int>(std::floor(atlas.faces[face][0] * sx));
    while (AtPixel(px, py) >= 128) ++px;
    int run = 0;
    while (AtPixel(px + run, py) < 128) ++run;
    return run;
  }
};

void SavePng(const ProceduralCasingImage& image, const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(BW_TEST_OUTPUT_DIR) / name;
  std::filesystem::create_directories(path.parent_path());
  ASSERT_NE(stbi_write_png(path.c_str(), image.width, image.height, 1, image.pixels.data(), image.width), 0);
}

TEST(ProceduralCasingTexture, ImageSizeFollowsTheAtlas) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    ProceduralProjectorBody body;
    int maxSize;
    int width, height;
  };
  const Case cases[] = {
      {{0.3, 0.1, 0.2, 0, 0}, 2048, 2048, 1489},  // 66 x 48 cm
      {{0.1, 0.05, 0.1, 0, 0}, 2048, 1040, 1120},  // 26 x 28 cm, capped at 40 px/cm
      {{0.3, 0.1, 0.2, 0, 0}, 16, 16, 12},
      {{0.1, 0.3, 0.1, 0, 0}, 16, 5, 16},  // 26 x 78 cm
      {{0.3, 0.1, 0.2, 0, 0}, 15, 0, 0},
      {{0.3, 0.1, 0.2, 0, 0}, -4, 0, 0},
      {{0.0, 0.1, 0.2, 0, 0}, 2048, 0, 0},
      {{0.3, -0.1, 0.2, 0, 0}, 2048, 0, 0},
      {{0.3, 0.1, inf, 0, 0}, 2048, 0, 0},
      {{nan, 0.1, 0.2, 0, 0}, 2048, 0, 0},
      {{1e307, 0.1, 0.2, 0, 0}, 2048, 0, 0},  // centimetres overflow a double
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.body.width << " x " << c.body.height << " x " << c.body.depth << " @ "
                                      << c.maxSize);
    const ProceduralCasingImage image = RenderProceduralCasingTexture(c.body, 0.05, c.maxSize, true);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(c.width) * c.height);
  }
}

TEST(ProceduralCasingTexture, OutlinesEveryFaceOfTheAtlas) {
  const ProceduralProjectorBody body{0.3, 0.1, 0.2, 0.02, -0.01};
  const ProceduralCasingImage image = RenderProceduralCasingTexture(body, 0.06, 2048, true);
  SavePng(image, "procedural_casing_texture.png");
  const Probe probe(image, body);
  for (int face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    const double* r = probe.atlas.faces[face];
    const int midY = static_cast<int>((r[1] + r[3]) / 2.0 * probe.sy);
    const int midX = static_cast<int>((r[0] + r[2]) / 2.0 * probe.sx);
    // The 3-pixel outline sits just inside the face, the margin stays white.
    EXPECT_EQ(probe.LeftOutlineWidth(face), 3);
    EXPECT_EQ(probe.AtPixel(static_cast<int>(std::ceil(r[0] * probe.sx)) + 1, midY), 0);
    EXPECT_EQ(probe.AtPixel(static_cast<int>(std::floor(r[2] * probe.sx)) - 2, midY), 0);
    EXPECT_EQ(probe.AtPixel(static_cast<int>(std::ceil(r[0] * probe.sx)) - 3, midY), 255);
    EXPECT_EQ(probe.AtPixel(static_cast<int>(std::floor(r[2] * probe.sx)) + 2, midY), 255);
    EXPECT_EQ(probe.AtPixel(midX, static_cast<int>(std::ceil(r[1] * probe.sy)) + 1), 0);
    EXPECT_EQ(probe.AtPixel(midX, static_cast<int>(std::floor(r[1] * probe.sy)) - 2), 255);
  }
  // Nothing is painted between the faces: the 2 cm gaps and margins.
  const int gapX = static_cast<int>((probe.atlas.faces[0][2] + 1.0) * probe.sx);
  for (int y = 0; y < image.height; ++y) ASSERT_EQ(probe.AtPixel(gapX, y), 255) << y;
  // Grey levels: anti-aliased edges leave values between black and white.
  int grey = 0;
  for (std::uint8_t v : image.pixels) grey += v > 0 && v < 255;
  EXPECT_GT(grey, 1000);
}

TEST(ProceduralCasingTexture, WritesTheMirroredLabelOnTheNamePlate) {
  const ProceduralProjectorBody body{0.3, 0.1, 0.2, 0.0, 0.0};
  const ProceduralCasingImage labelled = RenderProceduralCasingTexture(body, 0.06, 2048, true);
  const ProceduralCasingImage plain = RenderProceduralCasingTexture(body, 0.06, 2048, false);
  const Probe with(labelled, body);
  const Probe without(plain, body);
  // Top face 30 x 20 cm: plate 15 cm wide, glyph unit g = 0.84 * 15 / 7.57.
  const double g = 0.84 * 15.0 / 7.57;
  const double plateTop = 10.0 - 1.125 * g;
  EXPECT_LT(with.Darkest(4, 15.0, plateTop), 128) << "the plate is drawn with the label";
  EXPECT_LT(without.Darkest(4, 15.0, plateTop), 128) << "and without it";
  EXPECT_GT(with.DarkIn(4, 8.0, 10.0 - 0.8 * g, 22.0, 10.0 + 0.8 * g), 1000);
  EXPECT_EQ(without.DarkIn(4, 8.0, 10.0 - 0.8 * g, 22.0, 10.0 + 0.8 * g), 0) << "the plate stays empty";
  // The label starts at the right: the capital T's bar at the glyph top.
  const double barY = 10.0 - (1.35 - 0.675) * g;
  const double barX = 15.0 - (-7.57 / 2.0 + 0.35) * g;
  EXPECT_LT(with.Darkest(4, barX, barY), 64);
  EXPECT_EQ(with.At(4, 30.0 - barX, barY), 255) << "no capital bar at the mirrored place";
  // Only the top face changes.
  for (int face : {0, 1, 2, 3, 5}) EXPECT_EQ(with.DarkIn(face, 0, 0, 5, 5), without.DarkIn(face, 0, 0, 5, 5));
}

TEST(ProceduralCasingTexture, DrawsTheLensWhereTheMountIs) {
  const ProceduralProjectorBody body{0.3, 0.1, 0.2, 0.05, 0.01};
  const ProceduralCasingImage lens = RenderProceduralCasingTexture(body, 0.04, 2048, false);
  const Probe probe(lens, body);
  // Lens centre on the front: (15 + 5, 5 - 1) cm; outer ring radius 1.12 R + 0.3.
  const double cx = 20.0;
  const double cy = 4.0;
  const double ring = 1.12 * 2.0 + 0.3 - 0.5 / probe.sp;
  EXPECT_EQ(probe.At(0, cx, cy), 255);
  for (const auto& [dx, dy] : {std::pair{1.0, 0.0}, {-1.0, 0.0}, {0.0, 1.0}, {0.0, -1.0}}) {
    EXPECT_LT(probe.Darkest(0, cx + dx * ring, cy + dy * ring), 64) << dx << " " << dy;
  }
  // No usable diameter: the same image as no lens at all.
  const ProceduralCasingImage none = RenderProceduralCasingTexture(body, 0.0, 2048, false);
  EXPECT_NE(none.pixels, lens.pixels);
  for (const double diameter : {-0.04, std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(RenderProceduralCasingTexture(body, diameter, 2048, false).pixels, none.pixels) << diameter;
  }
  // A lens larger than the front still draws without harm.
  const ProceduralCasingImage huge = RenderProceduralCasingTexture(body, 5.0, 256, true);
  EXPECT_EQ(huge.width, 256);
}

// Lines across a face counted in strokes met, inside the face's panel;
// each slot, ring, port or panel side is met twice.
TEST(ProceduralCasingTexture, PaintsFaceDetailsByTheirRules) {
  struct Case {
    const char* what;
    ProceduralProjectorBody body;
    double lensDiameter;
    int face;
    bool across;  // a row at `at`, else a column at `at`
    double at, from, to;
    int runs;
  };
  const Case cases[] = {
      // No lens: one grille of 6 columns (26.6 / 4.5 rounded) by 7 rows
      // (slot unit 1 cm), its first row from y = 2.025 to 2.575.
      {"grille columns", {0.3, 0.1, 0.2, 0, 0}, 0.0, 0, true, 2.3, 1.0, 29.0, 12},
      {"grille rows", {0.3, 0.1, 0.2, 0, 0}, 0.0, 0, false, 3.9, 1.0, 9.0, 14},
      // Lens of radius 2 cm: two columns of slots on each side, the panel's
      // sides and both rings across the lens centre.
      {"lens panel and rings", {0.3, 0.1, 0.2, 0, 0}, 0.04, 0, true, 5.0, 1.0, 29.0, 14},
      // A 2 cm high front leaves no room for the panel nor a slot: the two
      // rings alone.
      {"rings without a panel", {0.3, 0.02, 0.2, 0, 0}, 0.01, 0, true, 1.0, 1.0, 29.0, 4},
      {"no room for a grille", {0.3, 0.02, 0.2, 0, 0}, 0.0, 0, true, 1.0, 1.0, 29.0, 0},
      // The connector side (20 by 10 cm), above the rings of its square: the
      // panel, the square, floor(9.67 / 3.2) = 3 ports and the seam.
      {"connector ports", {0.3, 0.1, 0.2, 0, 0}, 0.0, 3, true, 3.0, 1.0, 19.0, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProceduralCasingImage image = RenderProceduralCasingTexture(c.body, c.lensDiameter, 2048, false);
    const Probe probe(image, c.body);
    EXPECT_EQ(c.across ? probe.InkRunsAcross(c.face, c.at, c.from, c.to)
                       : probe.InkRunsDown(c.face, c.at, c.from, c.to),
              c.runs);
  }
}

TEST(ProceduralCasingTexture, LinesGrowWithImagesPast2048Pixels) {
  const ProceduralProjectorBody body{2.0, 1.0, 2.0, 0.0, 0.0};
  const ProceduralCasingImage large = RenderProceduralCasingTexture(body, 0.3, 8192, true);
  ASSERT_EQ(large.width, 8152);
  ASSERT_EQ(large.height, 8192);
  const ProceduralCasingImage normal = RenderProceduralCasingTexture(body, 0.3, 2048, true);
  EXPECT_EQ(Probe(large, body).LeftOutlineWidth(0), 12) << "line scale 4";
  EXPECT_EQ(Probe(normal, body).LeftOutlineWidth(0), 3);
}

}  // namespace
}  // namespace kestrune
