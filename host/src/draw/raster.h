// The views' rasteriser: triangles (colour per corner, optionally textured), lines and
// text into an RGBA buffer with a depth buffer. Coordinates are screen pixels with the
// pixel centre at +0.5; depth is the camera depth (smaller is nearer).
#pragma once

#include <cinema/types.h>

#include "detail/testing_api.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace cinema { class BaseBitmap; }

namespace hostdraw {

using cinema::Float;

// Whether the pixel loops run in their AVX2 form: where the processor has it, unless a test
// asked for the plain form, which must give the same pixels.
bool WideVectors();
BWHOST_TESTING_API void AllowWideVectors(bool allowed);

using cinema::Vector;

struct RVertex {
  Float x = 0, y = 0;
  Float z = 0;      // camera depth (for the depth test)
  Float w = 1;      // 1/z for perspective-correct interpolation, 1 otherwise
  Vector colour;
  Float u = 0, v = 0;
};

struct Texture {
  const cinema::BaseBitmap* bmp = nullptr;
  bool useAlpha = false;
  bool bilinear = false;
};

// A texture's pixels bound for sampling (the bitmap must outlive the view).
struct TextureView {
  int w = 0, h = 0;
  const std::uint8_t* rgb = nullptr;
  const std::uint8_t* alpha = nullptr;
  bool bilinear = false;
  bool Bind(const Texture& tex);
  void Sample(Float u, Float v, Float& r, Float& g, Float& b, Float& a) const;
};

struct RasterState {
  Float opacity = 1;      // 0..1, blended over what is there
  bool depthTest = true;
  bool depthWrite = true;
  Float depthScale = 1;   // the depth offset: compared depth = z * depthScale
};

// Pixels that may differ from transparent black at infinite depth, inclusive; empty when
// x0 > x1.
struct PixelRect {
  int x0 = std::numeric_limits<int>::max(), y0 = std::numeric_limits<int>::max();
  int x1 = std::numeric_limits<int>::min(), y1 = std::numeric_limits<int>::min();
  bool Empty() const { return x0 > x1 || y0 > y1; }
};

class Raster {
public:
  void Resize(int w, int h);
  void Clear(const Vector& background);
  // Transparent black, depth cleared; touches only what was drawn since the last clear.
  void ClearTransparent();
  const PixelRect& Touched() const { return _touched; }
  // Within Touched(), what was drawn is kept by tiles of kTileW x kTileH pixels: pixels of a
  // tile never marked are transparent black at infinite depth since the last clear.
  static constexpr int kTileW = 32, kTileH = 8;
  bool TileTouched(int tx, int ty) const { return _tiles[size_t(ty) * size_t(_tilesAcross) + size_t(tx)] != 0; }
  int Width() const { return _w; }
  int Height() const { return _h; }
  // RGBA, row by row from the top.
  const std::vector<std::uint8_t>& Pixels() const { return _rgba; }
  const std::vector<float>& Depth() const { return _depth; }
  // Hands the pixels over into out without copying; the raster keeps out's old storage,
  // of undefined content, until the next Clear.
  void TakePixels(std::vector<std::uint8_t>& out);

  void Triangle(const RVertex& a, const RVertex& b, const RVertex& c, const Texture* tex, const RasterState& st);
  void Line(const RVertex& a, const RVertex& b, const Vector& colour, const RasterState& st);
  // Blends a coverage mask (0..255, w x h) in colour at (x, y).
  void Coverage(int x, int y, int w, int h, const std::uint8_t* mask, const Vector& colour, Float opacity);
  void FillRect(int x0, int y0, int x1, int y1, const Vector& colour, Float opacity);

private:
  void Blend(int x, int y, Float r, Float g, Float b, Float a);
  struct LineStepper;
  void LineSteps(const RVertex& a, const RVertex& b, const Vector& colour, const RasterState& st);
  // Every drawing call marks what it may write before writing it: the overlay is cleared
  // and composed only within the marked pixels.
  void Touch(int x0, int y0, int x1, int y1) {
    _touched.x0 = std::min(_touched.x0, x0);
    _touched.y0 = std::min(_touched.y0, y0);
    _touched.x1 = std::max(_touched.x1, x1);
    _touched.y1 = std::max(_touched.y1, y1);
    for (int ty = y0 / kTileH; ty <= y1 / kTileH; ++ty)
      std::fill_n(&_tiles[size_t(ty) * size_t(_tilesAcross) + size_t(x0 / kTileW)], x1 / kTileW - x0 / kTileW + 1, 1);
  }
  void TouchPixel(int x, int y) {
    _touched.x0 = std::min(_touched.x0, x);
    _touched.y0 = std::min(_touched.y0, y);
    _touched.x1 = std::max(_touched.x1, x);
    _touched.y1 = std::max(_touched.y1, y);
    _tiles[size_t(y / kTileH) * size_t(_tilesAcross) + size_t(x / kTileW)] = 1;
  }
  // What the fills learn from a small texture's texels, kept while its texels stay the same
  // (compared with a copy, so that a bitmap changed in place is seen at once): whether all
  // its texels are grey, whether they are all alike, and which rows are wholly clear (runs
  // of pixels that sample only those rows are skipped).
  struct TextureFacts {
    const std::uint8_t* rgbAt = nullptr;    // where the texels were, to find the entry again
    const std::uint8_t* alphaAt = nullptr;
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb, alpha;  // copies (rgb only when small enough to check)
    bool grey = false, uniform = false;
    std::vector<int> litBefore;  // rows with some alpha above each row (h + 1); empty: unknown
    // For a small texture with alpha whose texels are alike along each row: each row's alpha
    // (0..1) and colour byte; empty otherwise.
    std::vector<Float> rowAlpha, rowGrey;
  };
  const TextureFacts& FactsOf(const TextureView& tex);

  int _w = 0, _h = 0;
  PixelRect _touched;
  int _tilesAcross = 0;
  std::vector<std::uint8_t> _tiles;  // 1: touched
  std::vector<TextureFacts> _facts;  // a few textures, the last used first
  TextureFacts _noFacts;
  std::vector<std::uint8_t> _rgba;
  std::vector<float> _depth;
};

// A bitmap pixel lookup with optional bilinear filtering; out: RGB 0..1 and alpha 0..1.
void SampleTexture(const Texture& tex, Float u, Float v, Float& r, Float& g, Float& b, Float& a);

} // namespace hostdraw
