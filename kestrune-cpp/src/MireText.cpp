/*
 * Lays text fields over the finished card. RasterizeField decodes a field's text, picks a pixel
 * size that suits the canvas, draws the glyphs with stb_truetype into a coverage plane and has
 * BuildOutline widen that plane into a rim. The resulting TextRaster carries its own position,
 * colours and opacity, so CompositeField needs only it and the RGBA8 image. RenderRGBA8WithText
 * runs the chain: the card first, since the text is blended into its pixels, then the fields one
 * by one. A field that cannot be drawn comes back without ok and is passed over.
 */
#include "MireText.h"

#include "fontcheck/FontCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrune::mire {
namespace {

using fontcheck::CheckedFont;

// Largest font pixel size tried before fitting: far above any canvas, and
// small enough that the single-precision scale stays finite. Fitting then
// brings the text down to the canvas.
constexpr double kMaxPixelSize = 1 << 20;

// NaN fails the first comparison and becomes 0, so the integer conversions applied to a clamped
// value have a defined result.
inline double Clamp01(double v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

// UTF-8 without validation beyond the continuation bytes: a truncated
// sequence ends the text, a broken one loses its lead byte.
std::vector<int> DecodeUtf8(const std::string& s) {
  std::vector<int> out;
  out.reserve(s.size());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const uint32_t lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<int>(lead));
      ++i;
      continue;
    }
    // Start from the four-byte form and narrow it by the lead byte. For E2 82 AC the lead gives
    // extra = 2 and cp = 2; the two following bytes add six bits each, making 0x82 and then
    // 0x20AC.
    size_t extra = 3;
    uint32_t cp = lead & 0x07;
    if (lead < 0xE0) {
      extra = 1;
      cp = lead & 0x1F;
    } else if (lead < 0xF0) {
      extra = 2;
      cp = lead & 0x0F;
    }
    // The sequence's last byte sits at i + extra, so this test must come before the loop that
    // reads it.
    if (i + extra >= n) break;
    bool whole = true;
    for (size_t k = 1; k <= extra; ++k) {
      const uint32_t c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) {
        whole = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!whole) {
      // Step over the lead byte alone: the byte that broke the sequence may itself begin a good
      // character.
      ++i;
      continue;
    }
    out.push_back(static_cast<int>(cp));
    i += extra + 1;
  }
  return out;
}

// One row or column of the distance transform: the lower envelope of the
// parabolas rooted at the finite samples of f. v and z are scratch of n and
// n + 1 entries.
void DistanceTransform1D(const float* f, int n, float* d, int* v, float* z) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  int k = -1;
  for (int q = 0; q < n; ++q) {
    // Infinite samples root no parabola; letting one in would put infinity minus infinity, a NaN,
    // into the crossing below.
    if (f[q] == kInf) continue;
    const float fq = f[q] + static_cast<float>(q) * static_cast<float>(q);
    if (k < 0) {
      k = 0;
      v[0] = q;
      z[0] = -kInf;
      z[1] = kInf;
      continue;
    }
    float s = 0;
    for (;;) {
      const int r = v[k];
      const float fr = f[r] + static_cast<float>(r) * static_cast<float>(r);
      // Where the parabolas rooted at r and q cross. With f = 0 at r = 0 and q = 4 this is 16 / 8
      // = 2, halfway. Roots are taken in rising order, so q > r and the divisor is positive.
      s = (fq - fr) / static_cast<float>(2 * q - 2 * r);
      // If the new parabola already wins at or before the point where the last one starts, the
      // last one is lowest nowhere: drop it and cross with the one before.
      if (s <= z[k] && k > 0) {
        --k;
        continue;
      }
      break;
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = kInf;
  }
  // No finite sample at all: v and z were never filled, so the second sweep must not run.
  if (k < 0) {
    std::fill(d, d + n, kInf);
    return;
  }
  // Parabola j is lowest between z[j] and z[j + 1]. As q only grows, j never has to go back, and
  // the infinite last bound stops the search.
  int j = 0;
  for (int q = 0; q < n; ++q) {
    while (z[j + 1] < static_cast<float>(q)) ++j;
    const float dq = static_cast<float>(q - v[j]);
    d[q] = dq * dq + f[v[j]];
  }
}

inline uint8_t BlendByte(uint8_t old, double target, double a) {
  // Mixes in 0 to 1 and rounds to the nearest byte: old 0, target 1 and a = 0.25 give 63.75,
  // stored as 64.
  return static_cast<uint8_t>(static_cast<int>(Clamp01(old / 255.0 * (1 - a) + target * a) * 255 + 0.5));
}

}  // namespace

double StringWidth(const stbtt_fontinfo& font, const std::vector<int>& codePoints, double scale) {
  if (codePoints.empty()) return 0;
  // Without either kerning table the pair lookups are skipped. RasterizeField makes the same test
  // and adds the same advances, so its pen travels the width measured here; change both together.
  const bool kerning = font.kern != 0 || font.gpos != 0;
  double width = 0;
  int previous = -1;
  for (const int cp : codePoints) {
    const int glyph = stbtt_FindGlyphIndex(&font, cp);
    int advance = 0;
    int bearing = 0;
    stbtt_GetGlyphHMetrics(&font, glyph, &advance, &bearing);
    width += advance * scale;
    if (kerning && previous >= 0) width += stbtt_GetGlyphKernAdvance(&font, previous, glyph) * scale;
    previous = glyph;
  }
  return width;
}

void BuildOutline(const std::vector<uint8_t>& coverage, int w, int h, double radius, int x0, int y0, int x1, int y1,
                  std::vector<uint8_t>& outline) {
  outline.clear();
  if (w <= 0 || h <= 0) return;
  const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
  // Sizes that do not describe the coverage get no outline rather than an
  // allocation they name.
  if (coverage.size() < pixels) return;
  // Pixels outside the window keep this 0, so the caller's window must hold the ink and its whole
  // rim.
  outline.assign(pixels, 0);
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, w - 1);
  y1 = std::min(y1, h - 1);
  if (x0 > x1 || y0 > y1) return;
  const int rw = x1 - x0 + 1;
  const int rh = y1 - y0 + 1;

  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Squared distance to the nearest seed (coverage of 128 or more), exact:
  // one pass down every column, then one along every row.
  std::vector<float> dist(static_cast<size_t>(rw) * rh);
  // Both passes share the scratch buffers, which must therefore fit the longer side; z needs one
  // entry more for the closing bound.
  const int longest = std::max(rw, rh);
  std::vector<float> line(longest);
  std::vector<float> result(longest);
  std::vector<int> v(longest);
  std::vector<float> z(static_cast<size_t>(longest) + 1);
  for (int c = 0; c < rw; ++c) {
    for (int r = 0; r < rh; ++r) {
      line[r] = coverage[static_cast<size_t>(y0 + r) * w + (x0 + c)] >= 128 ? 0.0f : kInf;
    }
    DistanceTransform1D(line.data(), rh, result.data(), v.data(), z.data());
    for (int r = 0; r < rh; ++r) dist[static_cast<size_t>(r) * rw + c] = result[r];
  }
  for (int r = 0; r < rh; ++r) {
    float* row = dist.data() + static_cast<size_t>(r) * rw;
    // The row's input is the squared vertical distance, to which the transform adds the horizontal
    // square: a seed 4 rows and 3 columns away gives 16, then 9 + 16 = 25. The result goes to a
    // separate buffer because the transform still reads earlier inputs while it writes.
    DistanceTransform1D(row, rw, result.data(), v.data(), z.data());
    std::copy(result.begin(), result.begin() + rw, row);
  }

  // The extra half pixel centres the one-pixel ramp on the radius. With radius 2, a distance of 1
  // gives 255, a distance of 2 gives 0.5 or 128, and 2.5 or more gives 0.
  const double rim = radius + 0.5;
  for (int r = 0; r < rh; ++r) {
    for (int c = 0; c < rw; ++c) {
      const size_t at = static_cast<size_t>(y0 + r) * w + (x0 + c);
      const float d2 = dist[static_cast<size_t>(r) * rw + c];
      int value = 0;
      if (d2 == 0) {
        value = 255;
      } else if (rim * rim > d2) {
        value = static_cast<int>(std::lround(Clamp01(rim - std::sqrt(static_cast<double>(d2))) * 255));
      }
      // Never below the glyph's own coverage, so faint edge pixels under the 128 threshold survive
      // even where the rim has faded out.
      outline[at] = static_cast<uint8_t>(std::max<int>(value, coverage[at]));
    }
  }
}

TextRaster RasterizeField(const TextField& f, int canvasW, int canvasH, const uint8_t* fontBytes, int fontLen) {
  // Nothing is written to the raster until the last early return is past, so a refused field never
  // carries half a result.
  TextRaster raster;
  if (f.text.empty() || canvasW <= 0 || canvasH <= 0 || fontLen <= 0 || fontBytes == nullptr || !(f.opacity > 0)) {
    return raster;
  }
  if (canvasW > kMaxCardSide || canvasH > kMaxCardSide) return raster;
  for (const double v : {f.size, f.inkHeight, f.outlineRel, f.anchorX, f.anchorY, f.outlinePx, f.opacity}) {
    if (!std::isfinite(v)) return raster;
  }
  CheckedFont font;
  if (!font.Open(fontBytes, fontLen)) return raster;
  const stbtt_fontinfo& info = font.Info();

  const std::vector<int> codePoints = DecodeUtf8(f.text);
  if (codePoints.empty()) return raster;
  std::vector<int> glyphs(codePoints.size());
  for (size_t k = 0; k < codePoints.size(); ++k) {
    // One refused glyph drops the whole field rather than leaving a gap in the text.
    if (!font.Glyph(codePoints[k], &glyphs[k])) return raster;
  }

  int ascent = 0;
  int descent = 0;
  int lineGap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
  const int lineUnits = ascent - descent;
  if (lineUnits <= 0) return raster;

  // Pixel size: from the ink of this very text, or from the canvas width.
  double S = 0;
  // S is the pixel height of the full line, ascent to descent; textUnits is the height the fitting
  // below measures, which is the ink alone when the size came from it.
  double textUnits = lineUnits;
  bool sized = false;
  if (f.inkHeight > 0) {
    int low = std::numeric_limits<int>::max();
    int high = std::numeric_limits<int>::min();
    for (const int glyph : glyphs) {
      int gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
      if (stbtt_GetGlyphBox(&info, glyph, &gx0, &gy0, &gx1, &gy1) && gy1 > gy0) {
        low = std::min(low, gy0);
        high = std::max(high, gy1);
      }
    }
    const double inkUnits = low <= high ? static_cast<double>(high) - low : 0;
    if (inkUnits > 0) {
      // Scales the line so that its ink gets the wanted share of the canvas height. With 1200 line
      // units, 700 ink units, inkHeight 0.1 and a canvas 1000 high, S is about 171.4 and the ink
      // 100 pixels.
      S = std::max(lineUnits * f.inkHeight * canvasH / inkUnits, 4.0);
      textUnits = inkUnits;
      sized = true;
    }
  }
  // Also the way out for text without ink, such as spaces, whatever inkHeight asks for.
  if (!sized) S = std::max(f.size * canvasW, 4.0);

  float scale = 0;
  double R = 0;
  const auto setSize = [&](double s) {
    S = std::min(s, kMaxPixelSize);
    scale = static_cast<float>(S) / static_cast<float>(lineUnits);
    // A positive outlineRel wins over outlinePx and shrinks with the text during fitting; a fixed
    // pixel radius does not. That is why R is derived anew with every size.
    R = f.outlineRel > 0 ? std::min(S * f.outlineRel, kMaxOutlineRadius)
                         : std::min(std::max(f.outlinePx, 0.0), kMaxOutlineRadius);
  };
  setSize(S);
  // Fit into the canvas, outline and a pixel of margin included: twice, as
  // kerning and rounding do not scale exactly.
  for (int pass = 0; pass < 2; ++pass) {
    const double width = StringWidth(info, codePoints, scale);
    const double height = textUnits * scale;
    // A thick outline can make the available space negative, and fit with it; the floor of 4
    // pixels then sets the size.
    const double availW = canvasW - 2 * R - 2;
    const double availH = canvasH - 2 * R - 2;
    double fit = 1;
    if (width > 0 && availW < width) fit = std::min(availW / width, 1.0);
    if (height > 0 && availH < height) fit = std::min(availH / height, fit);
    if (!(fit < 1)) break;
    setSize(std::max(S * fit, 4.0));
  }
  const int pad = static_cast<int>(std::ceil(R));

  const double textWidth = std::ceil(StringWidth(info, codePoints, scale));
  const double lineHeight = std::ceil(lineUnits * scale);
  // Leaves each side at least 1 pixel. Two negative sides would otherwise have a positive product
  // and could slip past the area limit.
  if (textWidth + 2 * pad < -1 || lineHeight + 2 * pad < -1) return raster;
  const double rasterW = textWidth + 2 * pad + 2;
  const double rasterH = lineHeight + 2 * pad + 2;
  // Compared as doubles, before the conversions to int, so an oversized raster is refused without
  // overflow; the negated form also refuses NaN.
  if (!(rasterW * rasterH <= static_cast<double>(kMaxTextRasterPixels))) return raster;
  const int W = static_cast<int>(rasterW);
  const int H = static_cast<int>(rasterH);
  std::vector<uint8_t> coverage(static_cast<size_t>(W) * H, 0);

  // Glyphs at sub-pixel pen positions, each kept where it inks most.
  double penX = pad + 1;
  const int baseline = static_cast<int>(std::floor(ascent * scale + pad + 1));
  const bool kerning = info.kern != 0 || info.gpos != 0;
  std::vector<uint8_t> scratch;
  for (size_t k = 0; k < glyphs.size(); ++k) {
    const int glyph = glyphs[k];
    const double ixd = std::floor(penX);
    const int ix = static_cast<int>(ixd);
    // The pen splits into a whole pixel, which places the bitmap, and a fraction, which the
    // rasteriser draws in: 10.25 becomes 10 and 0.25.
    const float fx = static_cast<float>(penX - ixd);
    int gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
    if (!stbtt_GetGlyphBox(&info, glyph, &gx0, &gy0, &gx1, &gy1)) gx0 = gy0 = gx1 = gy1 = 0;
    const int left = static_cast<int>(std::floor(gx0 * scale + fx));
    // Font units point up and rows point down, hence the negated gy1 for the top. The baseline is
    // a whole row, so only x needs a fraction.
    const int top = static_cast<int>(std::floor(-gy1 * scale));
    const int right = static_cast<int>(std::ceil(gx1 * scale + fx));
    const int bottom = static_cast<int>(std::ceil(-gy0 * scale));
    const int gw = right - left;
    const int gh = bottom - top;
    if (gw > 0 && gh > 0) {
      if (static_cast<int64_t>(gw) * gh > kMaxTextRasterPixels) return raster;
      scratch.assign(static_cast<size_t>(gw) * gh, 0);
      stbtt_MakeGlyphBitmapSubpixel(&info, scratch.data(), gw, gh, gw, scale, scale, fx, 0.0f, glyph);
      for (int row = 0; row < gh; ++row) {
        const int64_t ty = int64_t{baseline} + top + row;
        if (ty < 0 || ty >= H) continue;
        for (int col = 0; col < gw; ++col) {
          const int64_t tx = int64_t{ix} + left + col;
          if (tx < 0 || tx >= W) continue;
          uint8_t& dst = coverage[static_cast<size_t>(ty) * W + static_cast<size_t>(tx)];
          dst = std::max(dst, scratch[static_cast<size_t>(row) * gw + col]);
        }
      }
    }
    int advance = 0;
    int bearing = 0;
    stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
    penX += advance * static_cast<double>(scale);
    if (kerning && k + 1 < glyphs.size()) {
      penX += stbtt_GetGlyphKernAdvance(&info, glyph, glyphs[k + 1]) * static_cast<double>(scale);
    }
  }

  // An inverted box: the first inked pixel sets all four sides, and inkX1 still at -1 means that
  // nothing was inked.
  int inkX0 = W, inkY0 = H, inkX1 = -1, inkY1 = -1;
  for (int row = 0; row < H; ++row) {
    const uint8_t* line = coverage.data() + static_cast<size_t>(row) * W;
    for (int col = 0; col < W; ++col) {
      if (line[col] == 0) continue;
      inkX0 = std::min(inkX0, col);
      inkX1 = std::max(inkX1, col);
      inkY0 = std::min(inkY0, row);
      inkY1 = std::max(inkY1, row);
    }
  }
  if (inkX1 < 0) return raster;

  if (pad > 0) {
    // The rim fades out at R + 0.5 from a seed, and pad is R rounded up, so pad + 1 around the ink
    // holds all of it.
    BuildOutline(coverage, W, H, R, inkX0 - pad - 1, inkY0 - pad - 1, inkX1 + pad + 1, inkY1 + pad + 1,
                 raster.outline);
  }

  // The ink box lands pad pixels plus the anchored share of the free space
  // from the canvas's top-left, so an anchored text keeps its outline inside.
  const int inkW = inkX1 - inkX0 + 1;
  const int inkH = inkY1 - inkY0 + 1;
  const double freeW = std::max(static_cast<double>(canvasW) - inkW - 2 * pad, 0.0);
  const double freeH = std::max(static_cast<double>(canvasH) - inkH - 2 * pad, 0.0);
  // raster.x places the raster's corner, not the ink's, hence the minus inkX0. With a canvas 1000
  // wide, ink 300, pad 5 and anchor 0.5, freeW is 690 and the ink starts at 5 + 345 = 350, which
  // centres it.
  raster.x = static_cast<int32_t>(pad - inkX0 + std::lround(freeW * std::clamp(f.anchorX, 0.0, 1.0)));
  raster.y = static_cast<int32_t>(pad - inkY0 + std::lround(freeH * std::clamp(f.anchorY, 0.0, 1.0)));
  raster.color = f.color;
  raster.outlineColor = f.outlineColor;
  raster.opacity = std::clamp(f.opacity, 0.0, 1.0);
  raster.width = W;
  raster.height = H;
  raster.coverage = std::move(coverage);
  raster.ok = true;
  return raster;
}

void CompositeField(const TextRaster& r, std::vector<uint8_t>& rgba, int w, int h) {
  if (w <= 0 || h <= 0 || !r.ok || r.width <= 0 || r.height <= 0) return;
  if (rgba.size() / 4 < static_cast<size_t>(w) * static_cast<size_t>(h)) return;
  const size_t pixels = static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
  if (r.coverage.size() < pixels || (!r.outline.empty() && r.outline.size() < pixels)) return;

  // Only the part of the raster that lands inside the image.
  const int64_t i0 = std::max<int64_t>(0, -int64_t{r.x});
  // A raster at x = -3 starts from its column 3, and one that overruns the right edge stops there.
  // In 64 bits neither the negation nor the difference can overflow.
  const int64_t i1 = std::min<int64_t>(r.width, int64_t{w} - r.x);
  const int64_t j0 = std::max<int64_t>(0, -int64_t{r.y});
  const int64_t j1 = std::min<int64_t>(r.height, int64_t{h} - r.y);
  if (i0 >= i1 || j0 >= j1) return;

  const double text[3] = {Clamp01(r.color.r), Clamp01(r.color.g), Clamp01(r.color.b)};
  const double rim[3] = {Clamp01(r.outlineColor.r), Clamp01(r.outlineColor.g), Clamp01(r.outlineColor.b)};
  const bool withOutline = !r.outline.empty();
  for (int64_t j = j0; j < j1; ++j) {
    const size_t src = static_cast<size_t>(j) * r.width;
    uint8_t* px = rgba.data() + ((static_cast<size_t>(r.y + j) * w) + static_cast<size_t>(r.x + i0)) * 4;
    for (int64_t i = i0; i < i1; ++i, px += 4) {
      // The rim goes down first because it also fills the area under the glyph; the text colour
      // then covers it.
      if (withOutline) {
        const double a = r.outline[src + i] / 255.0 * r.opacity;
        if (a > 0) {
          const double m = std::min(a, 1.0);
          // Three channels only: the alpha byte stays as the card's renderer left it.
          for (int ch = 0; ch < 3; ++ch) px[ch] = BlendByte(px[ch], rim[ch], m);
        }
      }
      const double a = r.coverage[src + i] / 255.0 * r.opacity;
      if (a > 0) {
        const double m = std::min(a, 1.0);
        for (int ch = 0; ch < 3; ++ch) px[ch] = BlendByte(px[ch], text[ch], m);
      }
    }
  }
}

bool RenderRGBA8WithText(const Params& p, const std::vector<TextField>& fields, const uint8_t* fontBytes, int fontLen,
                         std::vector<uint8_t>& out, double aa, std::string* error) {
  if (!RenderRGBA8(p, out, aa, error)) return false;
  // The same truncation as in RenderRGBA8, so the row length used for compositing matches the
  // buffer it filled.
  const int W = static_cast<int>(p.width);
  const int H = static_cast<int>(p.height);
  for (const TextField& field : fields) {
    // Later fields cover earlier ones. A field that yields no raster changes nothing and does not
    // turn the result into a failure.
    CompositeField(RasterizeField(field, W, H, fontBytes, fontLen), out, W, H);
  }
  return true;
}

}  // namespace kestrune::mire
