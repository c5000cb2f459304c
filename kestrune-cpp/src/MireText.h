#pragma once

#include "Mire.h"

#include <stb/stb_truetype.h>

#include <cstdint>
#include <string>
#include <vector>

// Texts drawn over the test card: rasterised from a TrueType font given as
// bytes, with an optional outline, then blended into an RGBA8 card. Every
// function is reentrant: font state lives on the caller's stack for one call.
namespace kestrune::mire {

// Largest outline radius in pixels, whether set in pixels or relative to the
// text size.
inline constexpr double kMaxOutlineRadius = 64;
// Largest text raster (and glyph bitmap) in pixels; a larger one is refused.
inline constexpr int64_t kMaxTextRasterPixels = int64_t{1} << 26;

struct TextField {
  std::string text;        // UTF-8
  double size = 0.05;      // font pixel size as a fraction of the canvas width
  double inkHeight = 0;    // when positive: the text's ink spans this fraction of the canvas height
  double outlineRel = 0;   // when positive: outline radius as a fraction of the pixel size
  double anchorX = 0;      // 0 flush left, 1 flush right
  double anchorY = 0;      // 0 flush top, 1 flush bottom
  double outlinePx = 2;    // outline radius in pixels when outlineRel is not positive
  double opacity = 1;
  Rgb color{1, 1, 1};
  Rgb outlineColor{0, 0, 0};
};

struct TextRaster {
  bool ok = false;  // holds ink and is placed
  int32_t x = 0;    // canvas position of the top-left pixel; may be negative
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> coverage;  // width x height, top row first
  std::vector<uint8_t> outline;   // same layout, or empty without an outline
  Rgb color{1, 1, 1};
  Rgb outlineColor{0, 0, 0};
  double opacity = 1;
};

// The field's raster placed on a canvas of the given size; not ok for an empty
// text or canvas, a missing, damaged or unusable font, no ink, a number that is
// not finite, a canvas side above kMaxCardSide or a raster above
// kMaxTextRasterPixels.
TextRaster RasterizeField(const TextField& f, int canvasW, int canvasH, const uint8_t* fontBytes, int fontLen);

// Pen advance of the code points at the given scale, kerning included.
double StringWidth(const stbtt_fontinfo& font, const std::vector<int>& codePoints, double scale);

// Outline coverage of a w x h coverage bitmap within the inclusive rectangle
// (x0, y0) to (x1, y1): the text dilated by `radius` with a one-pixel
// anti-aliased rim, never below the coverage itself. Left empty when the
// coverage holds fewer than w x h bytes.
void BuildOutline(const std::vector<uint8_t>& coverage, int w, int h, double radius, int x0, int y0, int x1, int y1,
                  std::vector<uint8_t>& outline);

// Blends the raster (outline first, then text) into a w x h RGBA8 image;
// alpha is left alone.
void CompositeField(const TextRaster& r, std::vector<uint8_t>& rgba, int w, int h);

// The card by RenderRGBA8, then each field in list order. Fields that cannot
// be drawn are left out; false only when the card itself is refused.
bool RenderRGBA8WithText(const Params& p, const std::vector<TextField>& fields, const uint8_t* fontBytes, int fontLen,
                         std::vector<uint8_t>& out, double aa, std::string* error = nullptr);

}  // namespace kestrune::mire
