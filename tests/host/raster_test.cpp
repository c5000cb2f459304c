// The views' rasteriser through the draw calls: shared edges, blending, depth offsets,
// texture clamping and filtering, and what one draw leaves for the next.
#include <cinema/cinema.h>

#include "host_testing.h"
#include "host_testing_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace cinema;
using hosttest::DisplayItem;
using hosttest::Pixel;

constexpr Int32 kPainter = 1090301;
const Pixel kBackground{61, 61, 66, 255};  // the views' background, as bytes

std::function<void(BaseDraw*)> g_paint;

struct Painter : ObjectData {
  static NodeData* Alloc() { return new Painter(); }
  DRAWRESULT Draw(BaseObject*, DRAWPASS pass, BaseDraw* bd, BaseDrawHelp*) override {
    if (pass == DRAWPASS::OBJECT && g_paint) g_paint(bd);
    return DRAWRESULT::OK;
  }
};

std::string OutputPath(const std::string& name) {
  std::filesystem::create_directories(BW_TEST_OUTPUT_DIR);
  return std::string(BW_TEST_OUTPUT_DIR) + "/" + name;
}

bool Same(const Pixel& a, const Pixel& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
std::string Show(const Pixel& p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

// A bitmap of w x h RGBA texels given row by row.
BaseBitmap* MakeTexture(Int32 w, Int32 h, const std::vector<std::array<Int32, 4>>& texels) {
  BaseBitmap* bmp = BaseBitmap::Alloc();
  if (!bmp || bmp->Init(w, h, 32) != IMAGERESULT::OK) return bmp;
  for (Int32 y = 0; y < h; ++y)
    for (Int32 x = 0; x < w; ++x) {
      const auto& t = texels[size_t(y * w + x)];
      bmp->SetPixel(x, y, t[0], t[1], t[2]);
      bmp->SetAlphaPixel(bmp->GetInternalChannel(), x, y, t[3]);
    }
  return bmp;
}

class Raster : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ResetRegistrations();
    hosttest::ClaimMainThread();
    ASSERT_TRUE(RegisterObjectPlugin(kPainter, String("Painter"), 0, Painter::Alloc, String("painter"), nullptr, 0));
    doc = BaseDocument::Alloc();
    doc->InsertObject(BaseObject::Alloc(kPainter), nullptr, nullptr);
    bd = doc->GetActiveBaseDraw();
    hosttest::SetViewSize(bd, 160, 120);
    // Looking along +Z from the origin: 160 pixels per unit at depth 1.
    hosttest::LookAt(bd, Vector(0, 0, 0), Vector(0, 0, 1));
  }
  void TearDown() override {
    g_paint = nullptr;
    BaseDocument::Free(doc);
    hosttest::PumpMainThread();
  }
  void Draw(std::function<void(BaseDraw*)> paint) {
    g_paint = std::move(paint);
    ASSERT_TRUE(hosttest::DrawView(bd));
  }
  // A tinted textured face over a coloured wall, partly behind a nearer card.
  void DrawFaceOverWallAndCard(BaseBitmap* tex, const Vector (&face)[4], const Vector (&uv)[4], Int32 transparency,
                               bool depthTest) {
    Draw([&](BaseDraw* v) {
      const Vector wall[4] = {{-3, 2, 6}, {0.5, 2, 6}, {0.5, -2, 6}, {-3, -2, 6}};
      const Vector teal[4] = {{0.1, 0.6, 0.7}, {0.1, 0.6, 0.7}, {0.9, 0.2, 0.1}, {0.1, 0.6, 0.7}};
      v->DrawPolygon(wall, teal, 4);
      const Vector card[4] = {{0.2, 0.1, 3}, {0.6, 0.1, 3}, {0.6, -0.6, 3}, {0.2, -0.6, 3}};
      v->DrawPolygon(card, nullptr, 4);
      v->SetTransparency(transparency);
      v->SetDepthTest(depthTest);
      const Vector tint[4] = {{1, 0.7, 0.3}, {1, 0.7, 0.3}, {1, 0.7, 0.3}, {1, 0.7, 0.3}};
      v->DrawTexture(tex, face, tint, nullptr, uv, 4, DRAW_ALPHA::NORMAL, DRAW_TEXTUREFLAGS::INTERPOLATION_LINEAR);
    });
  }
  // The whole view, pixels and depths row by row.
  struct Frame {
    std::vector<Pixel> pixels;
    std::vector<float> depths;
  };
  Frame Capture() const {
    Frame f;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) {
        f.pixels.push_back(hosttest::ViewPixel(bd, x, y));
        f.depths.push_back(hosttest::ViewDepth(bd, x, y));
      }
    return f;
  }
  // How many pixels differ between two frames in colour or depth (infinite depths alike);
  // the first few are reported, led by `what`.
  static int Differing(const Frame& a, const Frame& b, const std::string& what) {
    int differing = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
      const Pixel pa = a.pixels[i], pb = b.pixels[i];
      const float da = a.depths[i], db = b.depths[i];
      if ((!Same(pa, pb) || !(da == db || (std::isinf(da) && std::isinf(db)))) && ++differing < 4)
        ADD_FAILURE() << what << ": " << Show(pa) << " against " << Show(pb) << " at " << i % 160 << ", " << i / 160;
    }
    return differing;
  }
  BaseDocument* doc = nullptr;
  BaseDraw* bd = nullptr;
};

TEST_F(Raster, TwoTranslucentTrianglesOfAQuadCoverEachPixelExactlyOnce) {
  // Pixels whose centres lie exactly on the shared diagonal, and a diagonal between them;
  // in screen space and in perspective (where the corners land at fractional pixels).
  struct Row {
    const char* name;
    bool screen;
    Vector q[4];
    int x0, y0, x1, y1;  // pixels well inside the quad
  };
  const Row rows[] = {
      {"screen, aligned", true, {{20, 20, 0}, {100, 20, 0}, {100, 100, 0}, {20, 100, 0}}, 21, 21, 98, 98},
      {"screen, fractional", true, {{20.3, 20.7, 0}, {100.2, 22.1, 0}, {98.9, 99.6, 0}, {21.4, 97.8, 0}}, 24, 25, 96, 95},
      {"perspective", false, {{-5, 5, 10}, {5, 5, 10}, {5, -4, 12}, {-5, -4, 12}}, 20, 0, 139, 110},
  };
  for (const Row& row : rows) {
    Draw([&](BaseDraw* v) {
      if (row.screen) v->SetMatrixScreen();
      v->SetTransparency(-128);
      const Vector white[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
      const Vector a[3] = {row.q[0], row.q[1], row.q[2]}, b[3] = {row.q[0], row.q[2], row.q[3]};
      v->DrawPolygon(a, white, 3);
      v->DrawPolygon(b, white, 3);
    });
    hosttest::SaveViewPng(bd, OutputPath(std::string("raster_shared_edge_") + (row.screen ? "screen" : "3d") + ".png"));
    const Pixel first = hosttest::ViewPixel(bd, row.x0, row.y0);
    EXPECT_GT(first.r, kBackground.r + 40) << row.name;
    int odd = 0;
    for (int y = row.y0; y <= row.y1; ++y)
      for (int x = row.x0; x <= row.x1; ++x) {
        const Pixel p = hosttest::ViewPixel(bd, x, y);
        if (!Same(p, first) && ++odd < 4) ADD_FAILURE() << row.name << ": " << Show(p) << " at " << x << ", " << y;
      }
    EXPECT_EQ(odd, 0) << row.name;
  }
}

TEST_F(Raster, TranslucentFillsBlendOverWhatIsThere) {
  // White over the background at several transparencies: in 3D and in screen space, plain
  // or through a uniform half-clear texture, over a large area and a small one.
  BaseBitmap* tile = MakeTexture(4, 4, std::vector<std::array<Int32, 4>>(16, {255, 255, 255, 128}));
  for (bool screen : {false, true})
    for (bool textured : {false, true})
      for (Float half : {40.0, 6.0})  // half the side in pixels
        for (Int32 transparency : {0, -64, -128, -200, -255}) {
          Draw([&](BaseDraw* v) {
            v->SetTransparency(transparency);
            Vector q[4] = {{-1, 1, 4}, {1, 1, 4}, {1, -1, 4}, {-1, -1, 4}};  // 40 pixels a unit at depth 4
            for (Vector& p : q) p = screen ? Vector(80 + p.x * half, 60 - p.y * half, 0) : Vector(p.x * half / 40, p.y * half / 40, 4);
            if (screen) v->SetMatrixScreen();
            const Vector uv[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
            if (textured) v->DrawTexture(tile, q, nullptr, nullptr, uv, 4, DRAW_ALPHA::NORMAL, DRAW_TEXTUREFLAGS::NONE);
            else v->DrawPolygon(q, nullptr, 4);
          });
          const double a = (255 + transparency) / 255.0 * (textured ? 128 / 255.0 : 1.0);
          const std::string what = std::string(screen ? "screen" : "3d") + (textured ? " textured " : " plain ") +
                                   std::to_string(half) + " " + std::to_string(transparency);
          for (const auto& [x, y] : std::vector<std::pair<int, int>>{{80, 60}, {76, 56}}) {
            const Pixel p = hosttest::ViewPixel(bd, x, y);
            EXPECT_NEAR(p.r, 255 * a + kBackground.r * (1 - a), 1.0) << what;
            EXPECT_NEAR(p.b, 255 * a + kBackground.b * (1 - a), 1.0) << what;
            EXPECT_EQ(p.a, 255) << what;
            // Only opaque fills hide what lies behind them.
            EXPECT_EQ(std::isinf(hosttest::ViewDepth(bd, x, y)), screen || a < 1) << what;
          }
        }
  BaseBitmap::Free(tile);
}

TEST_F(Raster, DepthOffsetDecidesBetweenCoplanarFills) {
  struct Row {
    Int32 offset;  // of the second, blue quad; positive pulls it forward
    bool depthTest;
    bool blueWins;
  };
  const Row rows[] = {{-100, true, false}, {-1, true, false}, {1, true, true}, {100, true, true}, {-100, false, true}};
  for (const Row& row : rows) {
    Draw([&](BaseDraw* v) {
      const Vector q[4] = {{-1, 1, 4}, {1, 1, 4}, {1, -1, 4}, {-1, -1, 4}};
      const Vector red[4] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
      const Vector blue[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
      v->DrawPolygon(q, red, 4);
      v->SetLineDepthOffset(row.offset);
      v->SetDepthTest(row.depthTest);
      v->DrawPolygon(q, blue, 4);
    });
    const std::string what = "offset " + std::to_string(row.offset) + (row.depthTest ? "" : " no depth test");
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{80, 60}, {50, 35}, {115, 85}}) {
      const Pixel p = hosttest::ViewPixel(bd, x, y);
      EXPECT_EQ(p.b, row.blueWins ? 255 : 0) << what;
      EXPECT_EQ(p.r, row.blueWins ? 0 : 255) << what;
    }
  }
}

TEST_F(Raster, APositiveDepthOffsetDrawsACellLiftedOffAMeshOverIt) {
  // An oblique wall of the scene (the host's own drawing) and a red cell on it, lifted by
  // the smallest lift a heat-map cell gets, or not at all, toward or away from the viewer.
  PolygonObject* wall = PolygonObject::Alloc(4, 1);
  ASSERT_NE(wall, nullptr);
  const Vector corners[4] = {{-5, -4, 16}, {5, -4, 24}, {5, 4, 24}, {-5, 4, 16}};
  for (int i = 0; i < 4; ++i) wall->GetPointW()[i] = corners[i];
  wall->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  doc->InsertObject(wall, nullptr, nullptr);
  const Vector towardViewer = Vector(0.8, 0, -1).GetNormalized();
  struct Row {
    Float lift;  // along towardViewer, scene units
    Int32 offset;
    bool cellWins;
  };
  const Row rows[] = {{0.02, 6, true}, {0.0, 6, true}, {0.0, -6, false}, {-0.02, 0, false}};
  for (const Row& row : rows) {
    Draw([&](BaseDraw* v) {
      v->SetMatrixWorld();
      v->SetLineDepthOffset(row.offset);
      Vector q[4];
      for (int i = 0; i < 4; ++i) q[i] = corners[i] + towardViewer * row.lift;
      const Vector red[4] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
      v->DrawPolygon(q, red, 4);
      v->SetLineDepthOffset(0);
    });
    const std::string what = "lift " + std::to_string(row.lift) + ", offset " + std::to_string(row.offset);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{50, 60}, {80, 60}, {110, 60}, {80, 40}, {60, 80}}) {
      const Pixel p = hosttest::ViewPixel(bd, x, y);
      EXPECT_EQ(p.r == 255 && p.g == 0 && p.b == 0, row.cellWins) << what << " at " << x << ", " << y << ": " << Show(p);
    }
    if (&row == rows) hosttest::SaveViewPng(bd, OutputPath("raster_lifted_cell.png"));
  }
}

TEST_F(Raster, TexturesClampAtTheirEdgesAndFilterAsAsked) {
  // Red | blue, both opaque; the quad's u runs from -1 to 2, so a third of it lies beyond
  // each edge of the texture.
  BaseBitmap* tex = MakeTexture(2, 1, {{255, 0, 0, 255}, {0, 0, 255, 255}});
  struct Row {
    DRAW_TEXTUREFLAGS flags;
    int x;
    Pixel expected;
  };
  const Row rows[] = {
      {DRAW_TEXTUREFLAGS::NONE, 12, {255, 0, 0, 255}},    // u = -0.9: the left texel, not wrapped to the right
      {DRAW_TEXTUREFLAGS::NONE, 148, {0, 0, 255, 255}},   // u = 1.9: the right texel
      {DRAW_TEXTUREFLAGS::NONE, 75, {255, 0, 0, 255}},    // u = 0.4: nearest is the left texel
      {DRAW_TEXTUREFLAGS::INTERPOLATION_LINEAR, 12, {255, 0, 0, 255}},
      {DRAW_TEXTUREFLAGS::INTERPOLATION_LINEAR, 148, {0, 0, 255, 255}},
      {DRAW_TEXTUREFLAGS::INTERPOLATION_LINEAR, 80, {128, 0, 128, 255}},  // u = 0.5: half of each
  };
  for (const Row& row : rows) {
    Draw([&](BaseDraw* v) {
      v->SetMatrixScreen();
      // Half a pixel over, so that u = 0.5 falls on the centre of pixel 80.
      const Vector q[4] = {{0.5, 20, 0}, {160.5, 20, 0}, {160.5, 100, 0}, {0.5, 100, 0}};
      const Vector white[4] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
      const Vector uv[4] = {{-1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {-1, 1, 0}};
      v->DrawTexture(tex, q, white, nullptr, uv, 4, DRAW_ALPHA::NORMAL, row.flags);
    });
    const Pixel p = hosttest::ViewPixel(bd, row.x, 60);
    const std::string what = std::to_string(Int32(row.flags)) + " at " + std::to_string(row.x) + ": " + Show(p);
    EXPECT_NEAR(p.r, row.expected.r, 2) << what;
    EXPECT_EQ(p.g, row.expected.g) << what;
    EXPECT_NEAR(p.b, row.expected.b, 2) << what;
  }
  hosttest::SaveViewPng(bd, OutputPath("raster_texture_clamp.png"));
  // Coordinates that are not numbers fall on the first texel instead of anywhere.
  const Float nan = std::numeric_limits<Float>::quiet_NaN();
  for (DRAW_TEXTUREFLAGS flags : {DRAW_TEXTUREFLAGS::NONE, DRAW_TEXTUREFLAGS::INTERPOLATION_LINEAR}) {
    Draw([&](BaseDraw* v) {
      v->SetMatrixScreen();
      const Vector q[4] = {{0, 20, 0}, {160, 20, 0}, {160, 100, 0}, {0, 100, 0}};
      const Vector uv[4] = {{nan, 0, 0}, {nan, 0, 0}, {nan, 1, 0}, {nan, 1, 0}};
      v->DrawTexture(tex, q, nullptr, nullptr, uv, 4, DRAW_ALPHA::NORMAL, flags);
    });
    EXPECT_TRUE(Same(hosttest::ViewPixel(bd, 100, 60), Pixel{255, 0, 0, 255})) << Show(hosttest::ViewPixel(bd, 100, 60));
  }
  BaseBitmap::Free(tex);
}

TEST_F(Raster, ColoursThatAreNoNumbersDrawAsZero) {
  // A colour channel that is no number draws as 0, opaque or blended, filled or stroked.
  const Float nan = std::numeric_limits<Float>::quiet_NaN();
  for (Int32 transparency : {0, -128}) {
    Draw([&](BaseDraw* v) {
      v->SetMatrixScreen();
      v->SetTransparency(transparency);
      const Vector q[4] = {{20, 20, 0}, {100, 20, 0}, {100, 100, 0}, {20, 100, 0}};
      const Vector colours[4] = {{nan, 1, 1}, {nan, 1, 1}, {nan, 1, 1}, {nan, 1, 1}};
      v->DrawPolygon(q, colours, 4);
      v->SetPen(Vector(1, nan, 1));
      v->DrawLine2D(Vector(110, 10, 0), Vector(110, 110, 0));
    });
    const Pixel fill = hosttest::ViewPixel(bd, 60, 60), line = hosttest::ViewPixel(bd, 110, 60);
    const std::string what = std::to_string(transparency) + ": " + Show(fill) + " " + Show(line);
    const int keptR = transparency == 0 ? 0 : kBackground.r / 2;  // half of what lay below
    EXPECT_NEAR(fill.r, keptR, 1) << what;
    EXPECT_GT(fill.g, 150) << what;
    EXPECT_GT(line.r, 150) << what;
    EXPECT_NEAR(line.g, transparency == 0 ? 0 : kBackground.g / 2, 1) << what;
  }
}

TEST_F(Raster, BilinearFilteringDoesNotBleedTheColourOfClearTexels) {
  // Opaque red beside clear green: between them the sample fades out, and stays red.
  BaseBitmap* tex = MakeTexture(2, 1, {{255, 0, 0, 255}, {0, 255, 0, 0}});
  Draw([&](BaseDraw* v) {
    const Vector q[4] = {{-0.5, 0.3, 2}, {0.5, 0.3, 2}, {0.5, -0.3, 2}, {-0.5, -0.3, 2}};
    const Vector white[4] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    const Vector uv[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    v->DrawTexture(tex, q, white, nullptr, uv, 4, DRAW_ALPHA::NORMAL, DRAW_TEXTUREFLAGS::INTERPOLATION_LINEAR);
  });
  hosttest::SaveViewPng(bd, OutputPath("raster_texture_alpha.png"));
  // The quad spans pixels 40..120; its middle (u = 0.5) is half covered red.
  const Pixel left = hosttest::ViewPixel(bd, 45, 60), middle = hosttest::ViewPixel(bd, 80, 60),
              right = hosttest::ViewPixel(bd, 115, 60);
  EXPECT_EQ(left.r, 255);
  EXPECT_NEAR(middle.r, 0.5 * 255 + 0.5 * kBackground.r, 4);
  EXPECT_LE(middle.g, kBackground.g) << Show(middle);
  EXPECT_EQ(right.g, kBackground.g) << Show(right);
  EXPECT_EQ(right.r, kBackground.r) << Show(right);
  BaseBitmap::Free(tex);
}

TEST_F(Raster, OnlyTheLitRowsOfAMostlyClearTextureShowAndFollowItsChanges) {
  // 2 x 16 texels, white, clear but for one row; drawn 8 pixels per texel row. Runs of
  // pixels that sample only clear rows may be skipped, but never one that reaches the lit
  // row, and a changed texture is seen at once.
  BaseBitmap* tex = MakeTexture(2, 16, std::vector<std::array<Int32, 4>>(32, {255, 255, 255, 0}));
  auto light = [&](Int32 row) {
    for (Int32 y = 0; y < 16; ++y)
      for (Int32 x = 0; x < 2; ++x) tex->SetAlphaPixel(tex->GetInternalChannel(), x, y, y == row ? 255 : 0);
  };
  struct Row {
    Int32 litRow;
    DRAW_TEXTUREFLAGS flags;
    int firstLit, lastLit;  // pixel rows that show white
  };
  const Row rows[] = {
      {5, DRAW_TEXTUREFLAGS::NONE, 40, 47},
      {10, DRAW_TEXTUREFLAGS::NONE, 80, 87},
      {5, DRAW_TEXTUREFLAGS::INTERPOLATION_LINEAR, 36, 51},  // half a texel of fade each side
      {0, DRAW_TEXTUREFLAGS::INTERPOLATION_LINEAR, 0, 11},   // the edge row held at the top
  };
  for (const Row& row : rows) {
    light(row.litRow);
    Draw([&](BaseDraw* v) {
      v->SetMatrixScreen();
      const Vector q[4] = {{0, 0, 0}, {160, 0, 0}, {160, 128, 0}, {0, 128, 0}};
      const Vector uv[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
      v->DrawTexture(tex, q, nullptr, nullptr, uv, 4, DRAW_ALPHA::NORMAL, row.flags);
    });
    const std::string what = "row " + std::to_string(row.litRow) + " flags " + std::to_string(Int32(row.flags));
    for (int y = 0; y < 120; ++y) {
      const Pixel p = hosttest::ViewPixel(bd, 100, y);
      if (y >= row.firstLit && y <= row.lastLit) EXPECT_GT(p.r, kBackground.r) << what << " y " << y;
      else EXPECT_EQ(p.r, kBackground.r) << what << " y " << y;
    }
  }
  hosttest::SaveViewPng(bd, OutputPath("raster_lit_row.png"));
  BaseBitmap::Free(tex);
}

TEST_F(Raster, WhatIsLearntOfATextureFollowsItsTexelsChangedInPlace) {
  // The fills take a faster path for textures whose texels are all alike, all grey, or
  // partly clear rows, and keep what they learnt of each texture between draw calls. A
  // texture changed in place (same bitmap, same storage) must be seen at once, also when
  // another texture was drawn in between. 2 x 2 texels over the frame: texel (1, 1) is the
  // lower right quarter.
  struct Row {
    const char* name;
    DRAW_TEXTUREFLAGS flags;
    std::array<Int32, 4> before, after;  // texel (1, 1); the others stay as before
    Pixel expectBefore, expectAfter;     // at (120, 90)
  };
  const auto linear = DRAW_TEXTUREFLAGS::INTERPOLATION_LINEAR, nearest = DRAW_TEXTUREFLAGS::NONE;
  const Row rows[] = {
      {"alike, then one texel differs", nearest, {255, 0, 0, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}},
      {"grey, then coloured", linear, {200, 200, 200, 255}, {255, 0, 0, 255}, {200, 200, 200, 255}, {255, 0, 0, 255}},
      {"clear, then lit", nearest, {255, 255, 255, 0}, {255, 255, 255, 255}, kBackground, {255, 255, 255, 255}},
      {"lit, then clear", linear, {0, 0, 255, 255}, {0, 0, 255, 0}, {0, 0, 255, 255}, kBackground},
  };
  BaseBitmap* other = MakeTexture(2, 2, std::vector<std::array<Int32, 4>>(4, {0, 0, 255, 255}));
  std::vector<BaseBitmap*> textures;  // freed at the end: each row's texture stands apart
  for (const Row& row : rows) {
    BaseBitmap* tex = textures.emplace_back(MakeTexture(2, 2, std::vector<std::array<Int32, 4>>(4, row.before)));
    auto draw = [&](bool withOther) {
      Draw([&](BaseDraw* v) {
        v->SetMatrixScreen();
        const Vector uv[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        if (withOther) {
          const Vector corner[4] = {{0, 110, 0}, {10, 110, 0}, {10, 120, 0}, {0, 120, 0}};
          v->DrawTexture(other, corner, nullptr, nullptr, uv, 4, DRAW_ALPHA::NORMAL, row.flags);
        }
        // Two texels wide over the frame: with filtering, (120, 90) lies well within the
        // lower right texel's clamped quarter.
        const Vector q[4] = {{0, 0, 0}, {160, 0, 0}, {160, 120, 0}, {0, 120, 0}};
        v->DrawTexture(tex, q, nullptr, nullptr, uv, 4, DRAW_ALPHA::NORMAL, row.flags);
      });
    };
    draw(false);
    EXPECT_TRUE(Same(hosttest::ViewPixel(bd, 150, 115), row.expectBefore))
        << row.name << ": " << Show(hosttest::ViewPixel(bd, 150, 115));
    tex->SetPixel(1, 1, row.after[0], row.after[1], row.after[2]);
    tex->SetAlphaPixel(tex->GetInternalChannel(), 1, 1, row.after[3]);
    for (bool withOther : {false, true}) {
      draw(withOther);
      const Pixel p = hosttest::ViewPixel(bd, 150, 115);
      EXPECT_TRUE(Same(p, row.expectAfter)) << row.name << (withOther ? ", another texture between" : "") << ": " << Show(p);
      // The texels left as they were still show as before.
      EXPECT_TRUE(Same(hosttest::ViewPixel(bd, 10, 10), row.expectBefore)) << row.name;
    }
    hosttest::SaveViewPng(bd, OutputPath(std::string("raster_texture_changed_") + std::to_string(&row - rows) + ".png"));
  }
  for (BaseBitmap* tex : textures) BaseBitmap::Free(tex);
  BaseBitmap::Free(other);
}

TEST_F(Raster, AGreyFadedFaceShowsWhatTheGeneralFilterShows) {
  // A tinted face through a grey texture that fades in, holds opaque and fades out, over a
  // coloured wall and partly behind a nearer card. Grey textures are filtered on a path of
  // their own; the same texture with one clear texel that is not grey (it weighs nothing)
  // takes the general one. Both must leave the same pixels and depths.
  std::vector<std::array<Int32, 4>> texels;
  for (Int32 y = 0; y < 16; ++y)
    for (Int32 x = 0; x < 4; ++x) {
      const Int32 alpha = y < 3 ? 0 : y < 7 ? (y - 2) * 50 : y < 11 ? 255 : y < 15 ? (15 - y) * 60 : 0;
      const Int32 grey = 120 + 30 * x + 4 * y;
      texels.push_back({grey, grey, grey, alpha});
    }
  BaseBitmap* grey = MakeTexture(4, 16, texels);
  texels[0] = {255, 0, 0, 0};
  BaseBitmap* general = MakeTexture(4, 16, texels);
  struct Row {
    Int32 transparency;
    bool depthTest;
  };
  const Row rows[] = {{0, true}, {-90, true}, {0, false}, {-200, false}};
  for (const Row& row : rows) {
    // Slanted in depth, so that the coordinates are perspective-weighted.
    const Vector face[4] = {{-1.2, 0.6, 3.5}, {1.0, 0.6, 4.5}, {1.0, -0.6, 4.5}, {-1.2, -0.6, 3.5}};
    const Vector uv[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    Frame frames[2];
    for (int pass = 0; pass < 2; ++pass) {
      DrawFaceOverWallAndCard(pass == 0 ? grey : general, face, uv, row.transparency, row.depthTest);
      if (pass == 0 && row.transparency == 0 && row.depthTest) hosttest::SaveViewPng(bd, OutputPath("raster_grey_fade.png"));
      frames[pass] = Capture();
    }
    const std::string what = "transparency " + std::to_string(row.transparency) + (row.depthTest ? "" : " no depth test");
    int tinted = 0;
    for (const Pixel& a : frames[0].pixels)
      if (a.r > a.g && a.g > a.b) ++tinted;
    EXPECT_EQ(Differing(frames[0], frames[1], what), 0) << what;
    EXPECT_GT(tinted, 300) << what;  // the face is there, tinted
  }
  // Where the texture is opaque and the face is not made translucent, it hides what is
  // behind it: its depth is written, nearer than the wall's.
  Draw([&](BaseDraw* v) {
    const Vector face[4] = {{-1.2, 0.6, 4}, {1.0, 0.6, 4}, {1.0, -0.6, 4}, {-1.2, -0.6, 4}};
    const Vector uv[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    v->DrawTexture(grey, face, nullptr, nullptr, uv, 4, DRAW_ALPHA::NORMAL, DRAW_TEXTUREFLAGS::INTERPOLATION_LINEAR);
  });
  // v runs along x: the texture's opaque rows (v 0.47..0.66) lie near pixel 80 + (0.57 * 2.2 - 1.2) * 40.
  EXPECT_NEAR(hosttest::ViewDepth(bd, 82, 60), 4.0, 1e-3);
  EXPECT_EQ(hosttest::ViewPixel(bd, 82, 60).a, 255);
  EXPECT_TRUE(std::isinf(hosttest::ViewDepth(bd, 35, 60)));  // v near 0: clear
  BaseBitmap::Free(grey);
  BaseBitmap::Free(general);
}

TEST_F(Raster, AFadeRampAlikeAlongItsRowsShowsWhatTheOtherFiltersShow) {
  // The beams' fade ramps: every texel of a row alike, grey, with alpha that fades in, holds
  // opaque and fades out. They are filtered by rows; the same texture with one clear texel
  // that differs from its row (grey, then not grey) takes the grey path and the general one.
  // All three must leave the same pixels and depths, also where the face is opaque.
  std::vector<std::array<Int32, 4>> texels;
  for (Int32 y = 0; y < 32; ++y)
    for (Int32 x = 0; x < 4; ++x) {
      const Int32 alpha = y < 4 ? 0 : y < 12 ? (y - 3) * 28 : y < 18 ? 255 : y < 30 ? (30 - y) * 21 : 0;
      const Int32 grey = 255 - 3 * y;
      texels.push_back({grey, grey, grey, alpha});
    }
  std::vector<BaseBitmap*> textures;
  textures.push_back(MakeTexture(4, 32, texels));
  texels[1] = {77, 77, 77, 0};
  textures.push_back(MakeTexture(4, 32, texels));
  texels[1] = {255, 0, 0, 0};
  textures.push_back(MakeTexture(4, 32, texels));
  struct Row {
    Int32 transparency;
    bool depthTest;
  };
  const Row rows[] = {{0, true}, {-90, true}, {0, false}, {-200, false}};
  for (const Row& row : rows) {
    // A beam's face: an apex and a far edge, slanted in depth, the ramp running from the
    // apex (v 0) to the edge (v 1), drawn as a quad with the apex twice.
    const Vector face[4] = {{-1.4, 0.1, 3.2}, {-1.4, 0.1, 3.2}, {1.1, -0.8, 4.6}, {1.1, 0.9, 4.4}};
    const Vector uv[4] = {{0.5, 0, 0}, {0.5, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    Frame frames[3];
    for (int pass = 0; pass < 3; ++pass) {
      DrawFaceOverWallAndCard(textures[size_t(pass)], face, uv, row.transparency, row.depthTest);
      if (pass == 0 && row.transparency == 0 && row.depthTest) hosttest::SaveViewPng(bd, OutputPath("raster_fade_ramp.png"));
      frames[pass] = Capture();
    }
    const std::string what = "transparency " + std::to_string(row.transparency) + (row.depthTest ? "" : " no depth test");
    int tinted = 0, opaque = 0;
    for (size_t i = 0; i < frames[0].pixels.size(); ++i) {
      const Pixel a = frames[0].pixels[i];
      if (a.r > a.g && a.g > a.b) ++tinted;
      if (frames[0].depths[i] < 4.7f && frames[0].depths[i] > 3.1f) ++opaque;
    }
    for (int pass = 1; pass < 3; ++pass) {
      const std::string passed = what + ", pass " + std::to_string(pass);
      EXPECT_EQ(Differing(frames[0], frames[pass], passed), 0) << passed;
    }
    EXPECT_GT(tinted, 300) << what;  // the face is there, tinted
    // Its opaque rows write their depth where it is not made translucent.
    if (row.transparency == 0) {
      EXPECT_GT(opaque, 50) << what;
    }
  }
  for (BaseBitmap* tex : textures) BaseBitmap::Free(tex);
}

TEST_F(Raster, TheVectorLoopsDrawWhatThePlainLoopsDraw) {
  // The pixel loops have an AVX2 form beside the plain one; on a processor with AVX2 both
  // must leave the same pixels and depths: opaque flat faces crossing in depth, a fade ramp
  // (opaque in its middle rows, so it writes depth) over them and a face drawn behind it
  // after, edges, with and without the depth test and translucency.
  std::vector<std::array<Int32, 4>> texels;
  for (Int32 y = 0; y < 64; ++y)
    for (Int32 x = 0; x < 4; ++x) texels.push_back({255, 255, 255, y < 8 ? y * 30 : y < 24 ? 255 : 255 - (y - 24) * 6});
  BaseBitmap* ramp = MakeTexture(4, 64, texels);
  struct Row {
    Int32 transparency;
    bool depthTest;
  };
  const Row rows[] = {{0, true}, {-70, true}, {0, false}, {-30, false}};
  for (const Row& row : rows) {
    auto paint = [&](BaseDraw* v) {
      v->SetDepthTest(row.depthTest);
      const Vector wall[4] = {{-3, 2, 6}, {3, 2, 5}, {3, -2, 5}, {-3, -2, 6}};
      v->SetPen(Vector(0.3, 0.5, 0.6));
      v->DrawPolygon(wall, nullptr, 4);
      // Slanted the other way through the wall: the depth test decides pixel by pixel.
      const Vector slab[4] = {{-2, 1, 4.6}, {1.5, 1, 6.4}, {1.5, -1.3, 6.4}, {-2, -1.3, 4.6}};
      v->SetPen(Vector(0.8, 0.2, 0.3));
      v->DrawPolygon(slab, nullptr, 4);
      v->SetTransparency(row.transparency);
      const Vector face[4] = {{-1.4, 0.1, 3.2}, {-1.4, 0.1, 3.2}, {1.1, -0.8, 4.6}, {1.1, 0.9, 4.4}};
      const Vector tint[4] = {{1, 0.8, 0.4}, {1, 0.8, 0.4}, {1, 0.8, 0.4}, {1, 0.8, 0.4}};
      const Vector uv[4] = {{0.5, 0, 0}, {0.5, 0, 0}, {1, 1, 0}, {0, 1, 0}};
      v->DrawTexture(ramp, face, tint, nullptr, uv, 4, DRAW_ALPHA::NORMAL, DRAW_TEXTUREFLAGS::INTERPOLATION_LINEAR);
      v->SetTransparency(0);
      const Vector behind[4] = {{-0.5, 0.6, 4.9}, {0.9, 0.6, 4.9}, {0.9, -0.6, 4.9}, {-0.5, -0.6, 4.9}};
      v->SetPen(Vector(0.2, 0.9, 0.2));
      v->DrawPolygon(behind, nullptr, 4);
      v->SetPen(Vector(1, 0.85, 0.3));
      for (int i = 0; i < 4; ++i) v->DrawLine(face[i], wall[i]);
    };
    Frame frames[2];
    for (int pass = 0; pass < 2; ++pass) {
      hosttest::AllowWideVectors(pass == 0);
      Draw(paint);
      frames[pass] = Capture();
    }
    hosttest::AllowWideVectors(true);
    const std::string what = "transparency " + std::to_string(row.transparency) + (row.depthTest ? "" : " no depth test");
    EXPECT_EQ(Differing(frames[0], frames[1], what), 0) << what;
    int red = 0, green = 0;
    for (const Pixel& p : frames[0].pixels) {
      red += p.r > 150 && p.g < 100;
      green += p.g > 150 && p.r < 100;
    }
    EXPECT_GT(red, 300) << what;  // the slab shows
    if (row.depthTest) {
      EXPECT_LT(green, 3000) << what;  // the face behind the ramp is partly hidden
    }
  }
  BaseBitmap::Free(ramp);
}

TEST_F(Raster, LonePixelsOfTheOverlayShowWhereverTheyFall) {
  // Screen-space dots one pixel wide at every place within a group of four, on a row that is
  // otherwise clear, with a wide bar further down so that the overlay spans the frame.
  const int xs[] = {3, 20, 41, 62, 83, 104, 125, 155, 156, 158, 159};
  Draw([&](BaseDraw* v) {
    v->SetMatrixScreen();
    v->SetPen(Vector(1, 0, 0));
    for (int x : xs) {
      const Vector dot[4] = {{Float(x), 30, 0}, {Float(x + 1), 30, 0}, {Float(x + 1), 31, 0}, {Float(x), 31, 0}};
      v->DrawPolygon(dot, nullptr, 4);
    }
    const Vector bar[4] = {{0, 90, 0}, {160, 90, 0}, {160, 92, 0}, {0, 92, 0}};
    v->DrawPolygon(bar, nullptr, 4);
  });
  hosttest::SaveViewPng(bd, OutputPath("raster_overlay_dots.png"));
  for (int x = 0; x < 160; ++x) {
    const bool dot = std::find(std::begin(xs), std::end(xs), x) != std::end(xs);
    EXPECT_TRUE(Same(hosttest::ViewPixel(bd, x, 30), dot ? Pixel{255, 0, 0, 255} : kBackground))
        << Show(hosttest::ViewPixel(bd, x, 30)) << " at " << x;
  }
  EXPECT_TRUE(Same(hosttest::ViewPixel(bd, 157, 91), Pixel{255, 0, 0, 255}));
}

TEST_F(Raster, OverlayDotsShowWhereTheyFallAndLeaveNothingForTheNextDraw) {
  // The overlay is cleared and composed only in the parts drawn into. One dot per draw,
  // at the corners and edges of the frame and on either side of places where such parts
  // may meet; each draw must show its dot alone, nothing of the one before.
  const std::pair<int, int> dots[] = {{0, 0},   {31, 7},  {32, 8},  {31, 8},  {63, 15}, {64, 16},
                                      {159, 0}, {0, 119}, {159, 119}, {95, 55}, {96, 56}, {80, 60}};
  std::pair<int, int> before{-1, -1};
  for (const auto& dotAt : dots) {
    const int x = dotAt.first, y = dotAt.second;
    Draw([&](BaseDraw* v) {
      v->SetMatrixScreen();
      const Vector dot[4] = {{Float(x), Float(y), 0}, {Float(x + 1), Float(y), 0}, {Float(x + 1), Float(y + 1), 0},
                             {Float(x), Float(y + 1), 0}};
      const Vector red[4] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
      v->DrawPolygon(dot, red, 4);
    });
    const std::string at = std::to_string(x) + ", " + std::to_string(y);
    EXPECT_TRUE(Same(hosttest::ViewPixel(bd, x, y), Pixel{255, 0, 0, 255})) << Show(hosttest::ViewPixel(bd, x, y)) << " at " << at;
    for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
      if (x + dx >= 0 && x + dx < 160 && y + dy >= 0 && y + dy < 120) {
        EXPECT_TRUE(Same(hosttest::ViewPixel(bd, x + dx, y + dy), kBackground)) << "beside " << at;
      }
    }
    if (before.first >= 0) {
      EXPECT_TRUE(Same(hosttest::ViewPixel(bd, before.first, before.second), kBackground))
          << "the dot before, at " << before.first << ", " << before.second << ", left behind at " << at;
    }
    before = {x, y};
  }
}

TEST_F(Raster, ADrawStartsFromAnEmptyViewAndAFreshDisplayList) {
  BaseBitmap* tex = MakeTexture(1, 1, {{0, 255, 0, 255}});
  // A busy first draw: screen-space quad, text, a textured quad and a translucent face.
  Draw([&](BaseDraw* v) {
    const Vector q[4] = {{-1, 1, 4}, {1, 1, 4}, {1, -1, 4}, {-1, -1, 4}};
    const Vector uv[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    v->DrawTexture(tex, q, nullptr, nullptr, uv, 4, DRAW_ALPHA::NORMAL, DRAW_TEXTUREFLAGS::NONE);
    v->SetMatrixScreen();
    const Vector s[4] = {{130, 5, 0}, {155, 5, 0}, {155, 30, 0}, {130, 30, 0}};
    v->DrawPolygon(s, nullptr, 4);
    v->SetPen(Vector(1, 0, 0));
    v->DrawHUDText(5, 100, String("stale"));
  });
  ASSERT_EQ(hosttest::DisplayList(bd).size(), 3u);
  EXPECT_TRUE(Same(hosttest::ViewPixel(bd, 140, 20), Pixel{255, 255, 255, 255}));
  // The next draw has a line in the scene and one across the whole frame in screen space:
  // nothing of the first draw is left, in the pixels or the list.
  Draw([&](BaseDraw* v) {
    v->SetPen(Vector(1, 1, 0));
    v->DrawLine(Vector(-1, -0.5, 4), Vector(1, -0.5, 4));
    v->DrawLine2D(Vector(0, 0, 0), Vector(159, 119, 0));
  });
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{60, 60}, {140, 20}, {8, 106}, {20, 104}})
    EXPECT_TRUE(Same(hosttest::ViewPixel(bd, x, y), kBackground))
        << Show(hosttest::ViewPixel(bd, x, y)) << " at " << x << ", " << y;
  EXPECT_TRUE(std::isinf(hosttest::ViewDepth(bd, 60, 60)));
  const auto& list = hosttest::DisplayList(bd);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[1].screenSpace);
  const DisplayItem& line = list[0];
  EXPECT_EQ(line.kind, DisplayItem::LINE);
  EXPECT_FALSE(line.screenSpace);
  EXPECT_EQ(line.colour, Vector(1, 1, 0));
  EXPECT_EQ(line.world.size(), 2u);
  EXPECT_EQ(line.screen.size(), 2u);
  EXPECT_TRUE(line.colours.empty());
  EXPECT_TRUE(line.text.empty());
  EXPECT_EQ(line.bitmap, nullptr);
  EXPECT_EQ(line.alpha, DRAW_ALPHA::NONE);
  EXPECT_EQ(hosttest::ViewPixel(bd, 80, 80).g, 255);  // y = -0.5 at depth 4 -> row 80
  BaseBitmap::Free(tex);
}

} // namespace
