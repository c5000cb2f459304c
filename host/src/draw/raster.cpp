#include "raster.h"

#include <cinema/bitmap.h>

#include "image/bitmap_access.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace hostdraw {

namespace {

constexpr Float kUnit = 1.0 / 255.0;

// Byte values as fractions, looked up instead of computed per pixel: b * (1 / 255) for
// texels and b / 255 for what is under a blend (the two round differently).
struct ByteTables {
  Float texel[256];
  Float under[256];
  ByteTables() {
    for (int i = 0; i < 256; ++i) {
      texel[i] = i * kUnit;
      under[i] = i / 255.0;
    }
  }
};
const ByteTables& Bytes() {
  static const ByteTables t;
  return t;
}

inline __attribute__((always_inline)) std::uint8_t ToByte(Float v) {
  // Clamped to the byte range before the conversion, which is undefined for NaN and for
  // values out of range: the first test turns NaN into 0 (std::max would keep it).
  Float s = v * 255.0 + 0.5;
  s = s > 0.0 ? s : 0.0;
  s = s < 255.0 ? s : 255.0;
  return std::uint8_t(int(s));
}

// Shared edges belong to exactly one of the two triangles that traverse them (in opposite
// directions), so a translucent quad has no darker diagonal.
bool OwnsTie(Float dx, Float dy) { return dy > 0 || (dy == 0 && dx > 0); }

// "Over" into an RGBA pixel: colour straight, the result's colour premultiplied by its
// coverage when the buffer started transparent.
inline void BlendPixel(std::uint8_t* p, Float r, Float g, Float b, Float a, const Float* under) {
  if (a >= 1) {
    p[0] = ToByte(r);
    p[1] = ToByte(g);
    p[2] = ToByte(b);
    p[3] = 255;
    return;
  }
  if (a <= 0) return;
  const Float k = 1 - a;
  p[0] = ToByte(r * a + under[p[0]] * k);
  p[1] = ToByte(g * a + under[p[1]] * k);
  p[2] = ToByte(b * a + under[p[2]] * k);
  p[3] = ToByte(a + under[p[3]] * k);
}

struct Texel {
  Float r, g, b, a;
};

// floor() in doubles only, so that loops using it vectorise: adding and taking away
// 1.5 * 2^52 rounds to an integer. Exact for |f| < 2^51; texel coordinates are clamped first.
inline __attribute__((always_inline)) Float FloorOf(Float f) {
  constexpr Float kRound = 6755399441055744.0;
  const Float r = (f + kRound) - kRound;
  return r > f ? r - 1 : r;
}

// Where a sample falls in the texture: the texel (floored, in texels) and, for bilinear
// filtering, the fractions towards the next one. Pure arithmetic, done for many pixels
// at once; far coordinates are held just beyond the edge, where they clamp to it.
struct TexelSpot {
  Float x, y, tx, ty;
};

// Holds c within [-1, limit]; NaN (from a NaN texture coordinate) becomes -1.
inline __attribute__((always_inline)) Float Hold(Float c, Float limit) {
  c = c > -1.0 ? c : -1.0;
  return c < limit ? c : limit;
}

inline __attribute__((always_inline)) TexelSpot Locate(Float u, Float v, Float w, Float h, bool bilinear) {
  const Float fx = u * w - 0.5, fy = v * h - 0.5;
  TexelSpot s;
  if (bilinear) {
    const Float cx = Hold(fx, w), cy = Hold(fy, h);
    s.x = FloorOf(cx);
    s.y = FloorOf(cy);
    s.tx = cx - s.x;
    s.ty = cy - s.y;
  } else {
    s.x = FloorOf(Hold(fx + 0.5, w));
    s.y = FloorOf(Hold(fy + 0.5, h));
    s.tx = s.ty = 0;
  }
  return s;
}

// The samplers, chosen once per triangle. Coordinates clamp to the edge texels.
struct NearestSampler {
  static constexpr bool kBilinear = false;
  TextureView t;
  const Float* unit;
  const int* litBefore;  // see Raster::TextureFacts; null: no skipping
  Texel operator()(const TexelSpot& s) const {
    const int x = std::clamp(int(s.x), 0, t.w - 1), y = std::clamp(int(s.y), 0, t.h - 1);
    const size_t i = size_t(y) * size_t(t.w) + size_t(x);
    const std::uint8_t* c = t.rgb + i * 3;
    return {unit[c[0]], unit[c[1]], unit[c[2]], t.alpha ? unit[t.alpha[i]] : 1.0};
  }
};

// kGrey: every texel's three colour bytes are equal (the beams' fade ramps), so one colour
// sum stands for all three; it is the same arithmetic on the same bytes, so the same result.
template <bool kAlpha, bool kGrey = false>
struct BilinearSampler {
  static constexpr bool kBilinear = true;
  TextureView t;
  const Float* unit;
  const int* litBefore;
  Texel operator()(const TexelSpot& s) const {
    const int xf = int(s.x), yf = int(s.y);
    const int xa = std::clamp(xf, 0, t.w - 1), xb = std::clamp(xf + 1, 0, t.w - 1);
    const int ya = std::clamp(yf, 0, t.h - 1), yb = std::clamp(yf + 1, 0, t.h - 1);
    const size_t idx[4] = {size_t(ya) * size_t(t.w) + size_t(xa), size_t(ya) * size_t(t.w) + size_t(xb),
                           size_t(yb) * size_t(t.w) + size_t(xa), size_t(yb) * size_t(t.w) + size_t(xb)};
    // Four clear texels give a clear sample whatever the weights: the usual case in the
    // faded end of a beam.
    if (kAlpha && !(t.alpha[idx[0]] | t.alpha[idx[1]] | t.alpha[idx[2]] | t.alpha[idx[3]])) return {0, 0, 0, 0};
    const Float tx = s.tx, ty = s.ty;
    const Float wt[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
    // Colours weighted by alpha, so transparent texels do not bleed their colour.
    constexpr int kChannels = kGrey ? 1 : 3;
    Float acc[kChannels] = {}, weight = 0;
    for (int q = 0; q < 4; ++q) {
      const Float wa = kAlpha ? wt[q] * unit[t.alpha[idx[q]]] : wt[q];
      const std::uint8_t* c = t.rgb + idx[q] * 3;
      for (int ch = 0; ch < kChannels; ++ch) acc[ch] += c[ch] * wa;
      weight += wa;
    }
    Texel out{0, 0, 0, weight};
    if (weight > 1e-9) {
      out.r = acc[0] * kUnit / weight;
      out.g = kGrey ? out.r : acc[kGrey ? 0 : 1] * kUnit / weight;
      out.b = kGrey ? out.r : acc[kGrey ? 0 : 2] * kUnit / weight;
    }
    return out;
  }
};

// A grey texture with alpha whose texels are alike along each row (the beams' fade ramps):
// BilinearSampler<true, true> for any use, and for the flat fills a run that looks up rows
// only (see BlendRampRun). The per-row values are those of the row's texels.
struct RampSampler : BilinearSampler<true, true> {
  const Float* rowAlpha;  // unit[alpha] of each row
  const Float* rowGrey;   // the grey byte of each row
};

// Textures up to this many texels are checked for grey and alike texels; larger ones are
// not worth keeping a copy of their colours for.
constexpr size_t kMaxCheckedTexels = 4096;
// Textures up to this many texels have their clear rows found.
constexpr size_t kMaxRowTexels = size_t(1) << 16;

// Whether every texel of a small texture is grey (its three colour bytes equal).
bool GreyTexels(const TextureView& t) {
  const size_t n = size_t(t.w) * size_t(t.h);
  if (n > kMaxCheckedTexels) return false;
  for (size_t i = 0; i < n; ++i)
    if (t.rgb[i * 3] != t.rgb[i * 3 + 1] || t.rgb[i * 3] != t.rgb[i * 3 + 2]) return false;
  return true;
}

// A texture whose texels are all alike: with nearest filtering every sample is that texel,
// wherever it falls (the image plane's fill tile).
struct UniformSampler {
  Texel texel;
  Texel operator()(const TexelSpot&) const { return texel; }
};

bool UniformTexels(const TextureView& t) {
  const size_t n = size_t(t.w) * size_t(t.h);
  if (n > kMaxCheckedTexels) return false;
  for (size_t i = 1; i < n; ++i)
    if (std::memcmp(t.rgb + i * 3, t.rgb, 3) != 0 || (t.alpha && t.alpha[i] != t.alpha[0])) return false;
  return true;
}

// Whether every texel of a small texture with alpha is alike its row's first.
bool RowsAlike(const TextureView& t) {
  if (!t.alpha || size_t(t.w) * size_t(t.h) > kMaxCheckedTexels) return false;
  for (int y = 0; y < t.h; ++y) {
    const size_t first = size_t(y) * size_t(t.w);
    for (size_t i = first + 1; i < first + size_t(t.w); ++i)
      if (std::memcmp(t.rgb + i * 3, t.rgb + first * 3, 3) != 0 || t.alpha[i] != t.alpha[first]) return false;
  }
  return true;
}

Texel FirstTexel(const TextureView& t, const Float* unit) {
  return {unit[t.rgb[0]], unit[t.rgb[1]], unit[t.rgb[2]], t.alpha ? unit[t.alpha[0]] : 1.0};
}

struct NoSampler {};

// Samplers that need to know where each sample falls in the texture.
template <typename Sampler>
constexpr bool kLocates = !std::is_same_v<Sampler, NoSampler> && !std::is_same_v<Sampler, UniformSampler>;

// Whether every pixel of a run samples only clear texel rows, so that nothing of it would
// blend. Along a row of a triangle v is monotonic (a ratio of two linear functions whose
// denominator stays positive), so its values at the two ends, widened far beyond their
// rounding, bound every pixel's v; the rows those reach are then checked at once.
template <typename Sampler>
inline __attribute__((always_inline)) bool ClearRun(const Sampler& s, Float v0, Float v1, Float pw0, Float pw1) {
  if (!s.litBefore || !(pw0 > 0 && pw1 > 0) || !std::isfinite(v0) || !std::isfinite(v1)) return false;
  const Float lo = std::min(v0, v1), hi = std::max(v0, v1);
  const Float margin = 1e-9 * (1 + std::fabs(lo) + std::fabs(hi));
  const Float h = s.t.h;
  const Float shift = Sampler::kBilinear ? -0.5 : 0.0;  // nearest rounds, bilinear floors
  const int reach = Sampler::kBilinear ? 1 : 0;         // bilinear also reads the next row
  const int r0 = std::clamp(int(FloorOf(std::min(std::max((lo - margin) * h + shift, -1.0), h))), 0, s.t.h - 1);
  const int r1 = std::clamp(int(FloorOf(std::min(std::max((hi + margin) * h + shift, -1.0), h))) + reach, 0, s.t.h - 1);
  return s.litBefore[r1 + 1] == s.litBefore[r0];
}

template <typename Sampler>
constexpr bool kSkipsClearRuns =
    std::is_same_v<Sampler, NearestSampler> || std::is_same_v<Sampler, BilinearSampler<true>> ||
    std::is_same_v<Sampler, BilinearSampler<true, true>> || std::is_same_v<Sampler, RampSampler>;

constexpr int kChunk = 64;  // pixels whose arithmetic is done together

// A flat colour over a grey texture with alpha, filtered (the beams' faces): the sampler's and
// the blend's arithmetic over a run of pixels at once. The texels and the bytes under are
// gathered first, then every pixel is worked out in plain loops that vectorise, with the
// very operations, in the same order, of BilinearSampler and BlendPixel; then the bytes are
// stored. So the pixels are the same as one by one.
template <typename Sampler, bool kFlat>
constexpr bool kGreyFade = kFlat && std::is_same_v<Sampler, BilinearSampler<true, true>>;

struct Setup;
template <typename Sampler>
void BlendGreyFadeRun(const Setup& t, const Sampler& sample, int x0, int count, const Float* pws, const Float* inv,
                      const Float* nz, const Float* sx, const Float* sy, const Float* stx, const Float* sty,
                      bool depthTest, std::uint8_t* px4, float* depthRow);

// One triangle, resolved for its pixels: edges, perspective-weighted corner values and
// the rows it covers.
struct Setup {
  int x0, x1, y0, y1;
  Float ax[3], ay[3], dx[3], dy[3];
  bool tie[3];
  Float w[3], zw[3], rw[3], gw[3], bw[3], uw[3], vw[3];
  Vector flatColour;
  Float scale;  // the depth offset, as the float the depth buffer compares in
  Float opacity;
  bool depthWrite;
  const Float* under;
};

template <typename Sampler>
inline __attribute__((always_inline)) void BlendGreyFadeRun(const Setup& t, const Sampler& sample, int x0, int count,
                                                            const Float* pws, const Float* inv, const Float* nz,
                                                            const Float* sx, const Float* sy, const Float* stx,
                                                            const Float* sty, bool depthTest, std::uint8_t* px4,
                                                            float* depthRow) {
  const TextureView& tex = sample.t;
  const Float* unit = sample.unit;
  const Float* under = t.under;
  const Float scale = t.scale;
  // The pixels that pass the depth test and sample some alpha, and what they need.
  int at[kChunk];
  alignas(16) Float wa[4][kChunk], grey[4][kChunk], below[4][kChunk];
  int m = 0;
  for (int k = 0; k < count; ++k) {
    if (!(pws[k] > 0)) continue;
    if (depthTest && !(nz[k] * scale <= Float(depthRow[x0 + k]) * pws[k])) continue;
    const int xf = int(sx[k]), yf = int(sy[k]);
    const int xa = std::clamp(xf, 0, tex.w - 1), xb = std::clamp(xf + 1, 0, tex.w - 1);
    const int ya = std::clamp(yf, 0, tex.h - 1), yb = std::clamp(yf + 1, 0, tex.h - 1);
    const size_t idx[4] = {size_t(ya) * size_t(tex.w) + size_t(xa), size_t(ya) * size_t(tex.w) + size_t(xb),
                           size_t(yb) * size_t(tex.w) + size_t(xa), size_t(yb) * size_t(tex.w) + size_t(xb)};
    const std::uint8_t a[4] = {tex.alpha[idx[0]], tex.alpha[idx[1]], tex.alpha[idx[2]], tex.alpha[idx[3]]};
    if (!(a[0] | a[1] | a[2] | a[3])) continue;  // a clear sample blends nothing
    const Float tx = stx[k], ty = sty[k];
    const Float wt[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
    const std::uint8_t* p = px4 + size_t(k) * 4;
    for (int q = 0; q < 4; ++q) {
      wa[q][m] = wt[q] * unit[a[q]];
      grey[q][m] = tex.rgb[idx[q] * 3];
      below[q][m] = under[p[q]];
    }
    at[m++] = k;
  }
  alignas(16) Float outR[kChunk], outG[kChunk], outB[kChunk], outA[kChunk], alphas[kChunk];
  alignas(16) Float mixR[kChunk], mixG[kChunk], mixB[kChunk], weights[kChunk];
  const Float fr = t.flatColour.x, fg = t.flatColour.y, fb = t.flatColour.z, opacity = t.opacity;
  for (int j = 0; j < m; ++j) {
    const Float acc = ((((0.0 + grey[0][j] * wa[0][j]) + grey[1][j] * wa[1][j]) + grey[2][j] * wa[2][j]) +
                       grey[3][j] * wa[3][j]);
    const Float weight = (((0.0 + wa[0][j]) + wa[1][j]) + wa[2][j]) + wa[3][j];
    const Float ratio = acc * kUnit / weight;
    const Float s = ratio;  // see below for weights too small to divide by
    const Float r = fr * s, g = fg * s, b = fb * s, alpha = opacity * weight;
    const Float k = 1 - alpha;
    const Float mr = r * alpha + below[0][j] * k, mg = g * alpha + below[1][j] * k, mb = b * alpha + below[2][j] * k;
    const Float ma = alpha + below[3][j] * k;
    outR[j] = r;
    outG[j] = g;
    outB[j] = b;
    mixR[j] = mr;
    mixG[j] = mg;
    mixB[j] = mb;
    outA[j] = ma;
    alphas[j] = alpha;
    weights[j] = weight;
  }
  for (int j = 0; j < m; ++j) {
    if (alphas[j] <= 0) continue;
    const int k = at[j];
    std::uint8_t* p = px4 + size_t(k) * 4;
    if (!(weights[j] > 1e-9)) {
      // No colour, as the sampler gives for a vanishing weight.
      BlendPixel(p, fr * 0.0, fg * 0.0, fb * 0.0, alphas[j], under);
      if (t.depthWrite && alphas[j] >= 1) depthRow[x0 + k] = float(nz[k] * inv[k] * scale);
      continue;
    }
    const bool opaque = alphas[j] >= 1;
    p[0] = ToByte(opaque ? outR[j] : mixR[j]);
    p[1] = ToByte(opaque ? outG[j] : mixG[j]);
    p[2] = ToByte(opaque ? outB[j] : mixB[j]);
    p[3] = opaque ? 255 : ToByte(outA[j]);
    if (t.depthWrite && alphas[j] >= 1) depthRow[x0 + k] = float(nz[k] * inv[k] * scale);
  }
}

template <typename Sampler, bool kFlat>
constexpr bool kRampFade = kFlat && std::is_same_v<Sampler, RampSampler>;

// BlendGreyFadeRun for a texture alike along its rows: the four texels of a sample are two
// rows' values, looked up per row, and every pixel of the run is worked out, whether it is
// drawn or not, so that no loop but the lookups has a branch or a gather: each pixel's new
// bytes are chosen over the old ones at the end. The arithmetic is BlendGreyFadeRun's, in
// the same order, with the sampler's value for a vanishing weight; so the same pixels.
inline __attribute__((always_inline)) void BlendRampRun(const Setup& t, const RampSampler& sample, int x0, int count,
                                                        const Float* pws, const Float* inv, const Float* nz,
                                                        const Float* sy, const Float* stx, const Float* sty,
                                                        bool depthTest, std::uint8_t* px4, float* depthRow) {
  const int h = sample.t.h;
  const Float* rowAlpha = sample.rowAlpha;
  const Float* rowGrey = sample.rowGrey;
  const Float* under = t.under;
  const Float scale = t.scale;
  alignas(32) Float ua[kChunk], ub[kChunk], ga[kChunk], gb[kChunk], below[4][kChunk];
  alignas(32) std::uint32_t old[kChunk];
  for (int k = 0; k < count; ++k) {
    const int yf = int(sy[k]);
    const int ya = std::clamp(yf, 0, h - 1), yb = std::clamp(yf + 1, 0, h - 1);
    ua[k] = rowAlpha[ya];
    ub[k] = rowAlpha[yb];
    ga[k] = rowGrey[ya];
    gb[k] = rowGrey[yb];
    const std::uint8_t* p = px4 + size_t(k) * 4;
    below[0][k] = under[p[0]];
    below[1][k] = under[p[1]];
    below[2][k] = under[p[2]];
    below[3][k] = under[p[3]];
    std::memcpy(&old[k], p, 4);
  }
  // Conditions are combined with & and |, not && and ||: branches would keep the loop from
  // being worked out in vectors.
  alignas(32) std::uint32_t out[kChunk];
  alignas(32) std::int64_t opaqueDrawn[kChunk];
  const Float fr = t.flatColour.x, fg = t.flatColour.y, fb = t.flatColour.z, opacity = t.opacity;
  for (int k = 0; k < count; ++k) {
    const bool front = !depthTest || nz[k] * scale <= Float(depthRow[x0 + k]) * pws[k];
    const bool seen = (pws[k] > 0) & front;
    const Float tx = stx[k], ty = sty[k];
    const Float wa0 = ((1 - tx) * (1 - ty)) * ua[k], wa1 = (tx * (1 - ty)) * ua[k];
    const Float wa2 = ((1 - tx) * ty) * ub[k], wa3 = (tx * ty) * ub[k];
    const Float acc = ((((0.0 + ga[k] * wa0) + ga[k] * wa1) + gb[k] * wa2) + gb[k] * wa3);
    const Float weight = (((0.0 + wa0) + wa1) + wa2) + wa3;
    const Float ratio = acc * kUnit / weight;
    const Float s = weight > 1e-9 ? ratio : 0.0;
    const Float r = fr * s, g = fg * s, b = fb * s, alpha = opacity * weight;
    const Float q = 1 - alpha;
    const bool opaque = alpha >= 1;
    const std::uint8_t blended[4] = {ToByte(opaque ? r : r * alpha + below[0][k] * q),
                                     ToByte(opaque ? g : g * alpha + below[1][k] * q),
                                     ToByte(opaque ? b : b * alpha + below[2][k] * q),
                                     std::uint8_t(opaque ? 255 : ToByte(alpha + below[3][k] * q))};
    std::uint32_t bytes;
    std::memcpy(&bytes, blended, 4);
    // Drawn: in front, sampling some alpha (two clear rows blend nothing) and not clear.
    const bool drawn = seen & ((ua[k] != 0) | (ub[k] != 0)) & !(alpha <= 0);
    out[k] = drawn ? bytes : old[k];
    opaqueDrawn[k] = drawn & opaque;
  }
  for (int k = 0; k < count; ++k) std::memcpy(px4 + size_t(k) * 4, &out[k], 4);
  if (t.depthWrite)
    for (int k = 0; k < count; ++k)
      if (opaqueDrawn[k]) depthRow[x0 + k] = float(nz[k] * inv[k] * scale);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define BW_WIDE __attribute__((target("avx2"), always_inline)) inline
// Four table entries by four indices.
BW_WIDE __m256d WideLookup(const Float* table, __m128i index) {
  alignas(16) std::int32_t i[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
  return _mm256_setr_pd(table[i[0]], table[i[1]], table[i[2]], table[i[3]]);
}
// ToByte of four values, in the low byte of four 32-bit lanes.
BW_WIDE __m128i WideToByte(__m256d v) {
  const __m256d full = _mm256_set1_pd(255.0);
  const __m256d scaled = _mm256_add_pd(_mm256_mul_pd(v, full), _mm256_set1_pd(0.5));
  const __m256d held = _mm256_min_pd(full, _mm256_max_pd(_mm256_setzero_pd(), scaled));
  return _mm_and_si128(_mm256_cvttpd_epi32(held), _mm_set1_epi32(0xFF));
}
// A colour over what is under: itself where opaque, else blended by alpha.
BW_WIDE __m256d WideMixed(__m256d colour, __m256d below, __m256d alpha, __m256d q, __m256d opaque) {
  return _mm256_blendv_pd(_mm256_add_pd(_mm256_mul_pd(colour, alpha), _mm256_mul_pd(below, q)), colour, opaque);
}
#undef BW_WIDE

// BlendRampRun four pixels at a time in AVX2 vectors, the lookups and the arithmetic together
// (the compiler leaves the lookups one by one, and the arithmetic in arrays between loops).
// Every operation is BlendRampRun's, in its order, on doubles; the comparisons are the
// unordered or ordered ones that C++'s operators are, and the clamps take a NaN through as
// std::max and std::min do. The last pixels short of four are BlendRampRun's own.
__attribute__((target("avx2"))) void BlendRampRunWide(const Setup& t, const RampSampler& sample, int x0, int count,
                                                      const Float* pws, const Float* inv, const Float* nz,
                                                      const Float* sy, const Float* stx, const Float* sty,
                                                      bool depthTest, std::uint8_t* px4, float* depthRow) {
  const Float* rowAlpha = sample.rowAlpha;
  const Float* rowGrey = sample.rowGrey;
  const Float* under = t.under;
  const __m128i zero4 = _mm_setzero_si128(), lastRow = _mm_set1_epi32(sample.t.h - 1), one4 = _mm_set1_epi32(1);
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  const __m256d unit = _mm256_set1_pd(kUnit), tiny = _mm256_set1_pd(1e-9);
  const __m256d scale = _mm256_set1_pd(t.scale), opacity = _mm256_set1_pd(t.opacity);
  const __m256d fr = _mm256_set1_pd(t.flatColour.x), fg = _mm256_set1_pd(t.flatColour.y);
  const __m256d fb = _mm256_set1_pd(t.flatColour.z);
  // Lane j's 64-bit mask as lane j's 32 bits.
  const __m256i narrow = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const std::uint8_t* p = px4 + size_t(k) * 4;
    const __m128i yf = _mm256_cvttpd_epi32(_mm256_loadu_pd(sy + k));
    const __m128i ya = _mm_max_epi32(_mm_min_epi32(yf, lastRow), zero4);
    const __m128i yb = _mm_max_epi32(_mm_min_epi32(_mm_add_epi32(yf, one4), lastRow), zero4);
    const __m256d ua = WideLookup(rowAlpha, ya), ub = WideLookup(rowAlpha, yb);
    const __m256d ga = WideLookup(rowGrey, ya), gb = WideLookup(rowGrey, yb);
    __m256d below[4];
    for (int c = 0; c < 4; ++c)
      below[c] = _mm256_setr_pd(under[p[c]], under[p[4 + c]], under[p[8 + c]], under[p[12 + c]]);
    const __m256d pw = _mm256_loadu_pd(pws + k), z = _mm256_loadu_pd(nz + k);
    __m256d seen = _mm256_cmp_pd(pw, zero, _CMP_GT_OQ);
    if (depthTest) {
      const __m256d there = _mm256_cvtps_pd(_mm_loadu_ps(depthRow + x0 + k));
      seen = _mm256_and_pd(seen, _mm256_cmp_pd(_mm256_mul_pd(z, scale), _mm256_mul_pd(there, pw), _CMP_LE_OQ));
    }
    const __m256d tx = _mm256_loadu_pd(stx + k), ty = _mm256_loadu_pd(sty + k);
    const __m256d otx = _mm256_sub_pd(one, tx), oty = _mm256_sub_pd(one, ty);
    const __m256d wa0 = _mm256_mul_pd(_mm256_mul_pd(otx, oty), ua), wa1 = _mm256_mul_pd(_mm256_mul_pd(tx, oty), ua);
    const __m256d wa2 = _mm256_mul_pd(_mm256_mul_pd(otx, ty), ub), wa3 = _mm256_mul_pd(_mm256_mul_pd(tx, ty), ub);
    __m256d acc = _mm256_add_pd(zero, _mm256_mul_pd(ga, wa0));
    acc = _mm256_add_pd(acc, _mm256_mul_pd(ga, wa1));
    acc = _mm256_add_pd(acc, _mm256_mul_pd(gb, wa2));
    acc = _mm256_add_pd(acc, _mm256_mul_pd(gb, wa3));
    const __m256d weight = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_add_pd(zero, wa0), wa1), wa2), wa3);
    const __m256d ratio = _mm256_div_pd(_mm256_mul_pd(acc, unit), weight);
    const __m256d s = _mm256_blendv_pd(zero, ratio, _mm256_cmp_pd(weight, tiny, _CMP_GT_OQ));
    const __m256d r = _mm256_mul_pd(fr, s), g = _mm256_mul_pd(fg, s), b = _mm256_mul_pd(fb, s);
    const __m256d alpha = _mm256_mul_pd(opacity, weight), q = _mm256_sub_pd(one, alpha);
    const __m256d opaque = _mm256_cmp_pd(alpha, one, _CMP_GE_OQ);
    const __m128i opaque32 =
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(opaque), narrow));
    const __m128i r8 = WideToByte(WideMixed(r, below[0], alpha, q, opaque));
    const __m128i g8 = WideToByte(WideMixed(g, below[1], alpha, q, opaque));
    const __m128i b8 = WideToByte(WideMixed(b, below[2], alpha, q, opaque));
    const __m128i a8 =
        _mm_blendv_epi8(WideToByte(_mm256_add_pd(alpha, _mm256_mul_pd(below[3], q))), _mm_set1_epi32(255), opaque32);
    // Little-endian: the bytes of each lane are the pixel's r, g, b, a in memory.
    const __m128i bytes = _mm_or_si128(_mm_or_si128(r8, _mm_slli_epi32(g8, 8)),
                                       _mm_or_si128(_mm_slli_epi32(b8, 16), _mm_slli_epi32(a8, 24)));
    const __m256d lit = _mm256_or_pd(_mm256_cmp_pd(ua, zero, _CMP_NEQ_UQ), _mm256_cmp_pd(ub, zero, _CMP_NEQ_UQ));
    const __m256d drawn = _mm256_and_pd(_mm256_and_pd(seen, lit), _mm256_cmp_pd(alpha, zero, _CMP_NLE_UQ));
    const __m128i drawn32 = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(drawn), narrow));
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px4 + size_t(k) * 4), _mm_blendv_epi8(old, bytes, drawn32));
    if (t.depthWrite) {
      const __m256d opaqueDrawn = _mm256_and_pd(drawn, opaque);
      if (_mm256_movemask_pd(opaqueDrawn) != 0)
        _mm_maskstore_ps(depthRow + x0 + k,
                         _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(opaqueDrawn), narrow)),
                         _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_mul_pd(z, _mm256_loadu_pd(inv + k)), scale)));
    }
  }
  if (k < count)
    BlendRampRun(t, sample, x0 + k, count - k, pws + k, inv + k, nz + k, sy + k, stx + k, sty + k, depthTest,
                 px4 + size_t(k) * 4, depthRow);
}

// An opaque flat colour over a run, four pixels at a time: the same four bytes where the
// pixel passes, its depth written as the loop of FillTriangle writes it (the same operations
// in the same order on doubles, then the same rounding to float).
__attribute__((target("avx2"))) void FillOpaqueRunWide(std::uint32_t opaque, int count, const Float* pws,
                                                       const Float* nz, Float depthScale, bool depthTest,
                                                       bool depthWrite, std::uint8_t* px4, float* depthRow) {
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0), scale = _mm256_set1_pd(depthScale);
  const __m256i narrow = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  const __m128i word = _mm_set1_epi32(std::int32_t(opaque));
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m256d pw = _mm256_loadu_pd(pws + k), z = _mm256_loadu_pd(nz + k);
    __m256d seen = _mm256_cmp_pd(pw, zero, _CMP_GT_OQ);
    if (depthTest) {
      const __m256d there = _mm256_cvtps_pd(_mm_loadu_ps(depthRow + k));
      seen = _mm256_and_pd(seen, _mm256_cmp_pd(_mm256_mul_pd(z, scale), _mm256_mul_pd(there, pw), _CMP_LE_OQ));
    }
    if (_mm256_movemask_pd(seen) == 0) continue;
    const __m128i seen32 = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(seen), narrow));
    _mm_maskstore_epi32(reinterpret_cast<int*>(px4 + size_t(k) * 4), seen32, word);
    if (depthWrite)
      _mm_maskstore_ps(depthRow + k, seen32,
                       _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_mul_pd(z, _mm256_div_pd(one, pw)), scale)));
  }
  for (; k < count; ++k) {
    if (!(pws[k] > 0)) continue;
    if (depthTest && !(nz[k] * depthScale <= Float(depthRow[k]) * pws[k])) continue;
    std::memcpy(px4 + size_t(k) * 4, &opaque, 4);
    if (depthWrite) depthRow[k] = float(nz[k] * (1.0 / pws[k]) * depthScale);
  }
}
#endif

// The pixel loop, compiled once for each combination of sampler, flat colour and depth
// test so that none of them is decided per pixel.
template <typename Sampler, bool kFlat, bool kDepthTest, bool kWide>
inline __attribute__((always_inline)) void FillTriangle(const Setup& setup, const Sampler& sampler, std::uint8_t* rgba,
                                                        float* depth, int width) {
  constexpr bool kTextured = !std::is_same_v<Sampler, NoSampler>;
  // Copies, not references: the pixel stores may alias anything the compiler cannot see through.
  const Setup t = setup;
  const Sampler sample = sampler;
  Float texW = 0, texH = 0;
  if constexpr (kLocates<Sampler>) {
    texW = sample.t.w;
    texH = sample.t.h;
  }
  const Float dy0 = t.dy[0], dy1 = t.dy[1], dy2 = t.dy[2];
  const bool tie0 = t.tie[0], tie1 = t.tie[1], tie2 = t.tie[2];
  const Float w0 = t.w[0], w1 = t.w[1], w2 = t.w[2];
  const Float zw0 = t.zw[0], zw1 = t.zw[1], zw2 = t.zw[2];
  const Float rw0 = t.rw[0], rw1 = t.rw[1], rw2 = t.rw[2];
  const Float gw0 = t.gw[0], gw1 = t.gw[1], gw2 = t.gw[2];
  const Float bw0 = t.bw[0], bw1 = t.bw[1], bw2 = t.bw[2];
  const Float uw0 = t.uw[0], uw1 = t.uw[1], uw2 = t.uw[2];
  const Float vw0 = t.vw[0], vw1 = t.vw[1], vw2 = t.vw[2];
  const Float scale = t.scale, opacity = t.opacity;
  const bool depthWrite = t.depthWrite;
  // A flat colour, untextured or on a uniform texture, is one colour and alpha for the whole
  // triangle: opaque, it writes the same four bytes everywhere; translucent, each byte
  // blends to a value that depends only on the byte under it, looked up once computed.
  constexpr bool kConstant = kFlat && !kLocates<Sampler>;
  bool opaqueWord = false, blendTable = false;
  std::uint32_t opaque = 0;
  std::uint8_t table[4][256];
  if constexpr (kConstant) {
    Float r = t.flatColour.x, g = t.flatColour.y, b = t.flatColour.z, alpha = opacity;
    if constexpr (kTextured) {
      const Texel s = sample(TexelSpot{});
      r *= s.r;
      g *= s.g;
      b *= s.b;
      alpha *= s.a;
    }
    if (alpha <= 0) return;
    if (alpha >= 1) {
      const std::uint8_t bytes[4] = {ToByte(r), ToByte(g), ToByte(b), 255};
      std::memcpy(&opaque, bytes, 4);
      opaqueWord = true;
    } else if (Float(t.x1 - t.x0 + 1) * Float(t.y1 - t.y0 + 1) >= 1024) {  // worth its 1024 blends
      const Float k = 1 - alpha;
      for (int i = 0; i < 256; ++i) {
        table[0][i] = ToByte(r * alpha + t.under[i] * k);
        table[1][i] = ToByte(g * alpha + t.under[i] * k);
        table[2][i] = ToByte(b * alpha + t.under[i] * k);
        table[3][i] = ToByte(alpha + t.under[i] * k);
      }
      blendTable = true;
    }
  }
  auto inside = [&](Float l0, Float l1, Float l2) {
    return (l0 > 0 || (l0 == 0 && tie0)) && (l1 > 0 || (l1 == 0 && tie1)) && (l2 > 0 || (l2 == 0 && tie2));
  };
  for (int y = t.y0; y <= t.y1; ++y) {
    const Float py = y + 0.5;
    // The row's span: where every edge function is non-negative (one pixel of margin; the
    // exact test below decides the pixels at the ends).
    Float lo = t.x0, hi = t.x1 + 1;
    Float c[3];
    bool empty = false;
    for (int i = 0; i < 3; ++i) {
      c[i] = t.dx[i] * (py - t.ay[i]) + t.dy[i] * t.ax[i];  // E_i = c_i - dy_i px
      if (t.dy[i] > 0) hi = std::min(hi, c[i] / t.dy[i] + 1);
      else if (t.dy[i] < 0) lo = std::max(lo, c[i] / t.dy[i] - 1);
      else if (c[i] < 0 || (c[i] == 0 && !t.tie[i])) empty = true;
    }
    if (empty || !(lo <= hi)) continue;
    int xs = std::max(t.x0, int(std::floor(lo - 0.5))), xe = std::min(t.x1, int(std::ceil(hi - 0.5)));
    const Float c0 = c[0], c1 = c[1], c2 = c[2];
    // Each edge function is monotonic along the row, also as rounded, so the pixels inside
    // form one run: find its ends, then fill it without testing the edges again.
    while (xs <= xe && !inside(c0 - dy0 * (xs + 0.5), c1 - dy1 * (xs + 0.5), c2 - dy2 * (xs + 0.5))) ++xs;
    while (xe > xs && !inside(c0 - dy0 * (xe + 0.5), c1 - dy1 * (xe + 0.5), c2 - dy2 * (xe + 0.5))) --xe;
    float* depthRow = depth + size_t(y) * size_t(width);
    std::uint8_t* rowPixels = rgba + size_t(y) * size_t(width) * 4;
    // The run in chunks: first the arithmetic of every pixel in plain loops the compiler
    // turns into vector code (each lane does the same operations as one pixel would),
    // then the texture lookups and blends of the pixels that passed.
    for (int next = xs; next <= xe;) {
      int x0 = next, count = std::min(kChunk, xe - next + 1);
      next += count;
      if constexpr (kSkipsClearRuns<Sampler>) {
        // Whether the pixels [from, from + n) sample only clear rows.
        auto clear = [&](int from, int n) {
          Float v[2], pwEnd[2];
          for (int e = 0; e < 2; ++e) {
            const Float px = (e ? from + n - 1 : from) + 0.5;
            const Float l0 = c0 - dy0 * px, l1 = c1 - dy1 * px, l2 = c2 - dy2 * px;
            pwEnd[e] = l0 * w0 + l1 * w1 + l2 * w2;
            v[e] = (l0 * vw0 + l1 * vw1 + l2 * vw2) * (1.0 / pwEnd[e]);
          }
          return ClearRun(sample, v[0], v[1], pwEnd[0], pwEnd[1]);
        };
        if (clear(x0, count)) continue;
        // A run that reaches into the clear rows (a beam fading out) is narrowed to its lit part
        // a few pixels at a time; those left out blend nothing, as the whole runs skipped. The
        // fade ramps' run works its clear pixels out for about what the tests cost: not narrowed.
        constexpr int kPart = 16;
        while (!kRampFade<Sampler, kFlat> && count > kPart && clear(x0, kPart)) {
          x0 += kPart;
          count -= kPart;
        }
        while (!kRampFade<Sampler, kFlat> && count > kPart && clear(x0 + count - kPart, kPart)) count -= kPart;
      }
      alignas(16) Float pws[kChunk], inv[kChunk], nz[kChunk], cr[kChunk], cg[kChunk], cb[kChunk];
      alignas(16) Float su[kChunk], sv[kChunk], sx[kChunk], sy[kChunk], stx[kChunk], sty[kChunk];
      for (int k = 0; k < count; ++k) {
        const Float px = (x0 + k) + 0.5;
        const Float l0 = c0 - dy0 * px, l1 = c1 - dy1 * px, l2 = c2 - dy2 * px;
        const Float pw = l0 * w0 + l1 * w1 + l2 * w2;
        pws[k] = pw;
        nz[k] = l0 * zw0 + l1 * zw1 + l2 * zw2;
        // A constant fill needs 1 / pw only where it writes depth: no division per pixel.
        if constexpr (!kConstant) {
          const Float q = 1.0 / pw;
          inv[k] = q;
          if constexpr (!kFlat) {
            cr[k] = (l0 * rw0 + l1 * rw1 + l2 * rw2) * q;
            cg[k] = (l0 * gw0 + l1 * gw1 + l2 * gw2) * q;
            cb[k] = (l0 * bw0 + l1 * bw1 + l2 * bw2) * q;
          }
          if constexpr (kLocates<Sampler>) {
            su[k] = (l0 * uw0 + l1 * uw1 + l2 * uw2) * q;
            sv[k] = (l0 * vw0 + l1 * vw1 + l2 * vw2) * q;
          }
        }
      }
      // Where the samples fall, in a loop of its own: within the one above it does not vectorise.
      if constexpr (kLocates<Sampler>)
        for (int k = 0; k < count; ++k) {
          const TexelSpot spot = Locate(su[k], sv[k], texW, texH, Sampler::kBilinear);
          sx[k] = spot.x;
          sy[k] = spot.y;
          stx[k] = spot.tx;
          sty[k] = spot.ty;
        }
      std::uint8_t* px4 = rowPixels + size_t(x0) * 4;
      if constexpr (kRampFade<Sampler, kFlat>) {
#if defined(__x86_64__) && defined(__GNUC__)
        if constexpr (kWide) {
          BlendRampRunWide(t, sample, x0, count, pws, inv, nz, sy, stx, sty, kDepthTest, px4, depthRow);
          continue;
        }
#endif
        BlendRampRun(t, sample, x0, count, pws, inv, nz, sy, stx, sty, kDepthTest, px4, depthRow);
        continue;
      }
      if constexpr (kGreyFade<Sampler, kFlat>) {
        BlendGreyFadeRun(t, sample, x0, count, pws, inv, nz, sx, sy, stx, sty, kDepthTest, px4, depthRow);
        continue;
      }
      if (opaqueWord) {
#if defined(__x86_64__) && defined(__GNUC__)
        if constexpr (kWide) {
          FillOpaqueRunWide(opaque, count, pws, nz, scale, kDepthTest, depthWrite, px4, depthRow + x0);
          continue;
        }
#endif
        // Opaque flat colour: the same four bytes for every pixel that passes.
        for (int k = 0; k < count; ++k, px4 += 4) {
          if (!(pws[k] > 0)) continue;
          if (kDepthTest && !(nz[k] * scale <= Float(depthRow[x0 + k]) * pws[k])) continue;
          std::memcpy(px4, &opaque, 4);
          if (depthWrite) depthRow[x0 + k] = float(nz[k] * (1.0 / pws[k]) * scale);
        }
        continue;
      }
      if (blendTable) {
        // Which pixels pass, in a loop without branches; then the lookups, where neighbours
        // over the same four bytes (a clear overlay, a plain background) take the last result.
        alignas(32) std::int64_t passes[kChunk];
        for (int k = 0; k < count; ++k)
          passes[k] = (pws[k] > 0) & (!kDepthTest || nz[k] * scale <= Float(depthRow[x0 + k]) * pws[k]);
        std::uint8_t lastUnder[4] = {}, lastOver[4] = {table[0][0], table[1][0], table[2][0], table[3][0]};
        // The whole run passing over four like bytes (a backdrop on the clear overlay): one
        // result for every pixel.
        std::uint32_t firstWord, differ = 0;
        std::int64_t passing = 1;
        std::memcpy(&firstWord, px4, 4);
        for (int k = 0; k < count; ++k) {
          std::uint32_t word;
          std::memcpy(&word, px4 + size_t(k) * 4, 4);
          differ |= word ^ firstWord;
          passing &= passes[k];
        }
        if (!differ && passing) {
          std::memcpy(lastUnder, px4, 4);
          for (int ch = 0; ch < 4; ++ch) lastOver[ch] = table[ch][lastUnder[ch]];
          for (int k = 0; k < count; ++k) std::memcpy(px4 + size_t(k) * 4, lastOver, 4);
          continue;
        }
        for (int k = 0; k < count; ++k, px4 += 4) {
          if (!passes[k]) continue;
          if (std::memcmp(px4, lastUnder, 4) != 0) {
            std::memcpy(lastUnder, px4, 4);
            for (int ch = 0; ch < 4; ++ch) lastOver[ch] = table[ch][lastUnder[ch]];
          }
          std::memcpy(px4, lastOver, 4);
        }
        continue;
      }
      for (int k = 0; k < count; ++k, px4 += 4) {
        // The depth test without a division: z = n / pw, and pw > 0.
        if (!(pws[k] > 0)) continue;
        if (kDepthTest && !(nz[k] * scale <= Float(depthRow[x0 + k]) * pws[k])) continue;
        Float r, g, b;
        if constexpr (kFlat) {
          r = t.flatColour.x;
          g = t.flatColour.y;
          b = t.flatColour.z;
        } else {
          r = cr[k];
          g = cg[k];
          b = cb[k];
        }
        Float alpha = opacity;
        if constexpr (kTextured) {
          TexelSpot spot{};
          if constexpr (kLocates<Sampler>) spot = {sx[k], sy[k], stx[k], sty[k]};
          const Texel s = sample(spot);
          r *= s.r;
          g *= s.g;
          b *= s.b;
          alpha *= s.a;
        }
        if (alpha <= 0) continue;
        BlendPixel(px4, r, g, b, alpha, t.under);
        if (depthWrite && alpha >= 1) {
          if constexpr (kConstant) depthRow[x0 + k] = float(nz[k] * (1.0 / pws[k]) * scale);
          else depthRow[x0 + k] = float(nz[k] * inv[k] * scale);
        }
      }
    }
  }
}

// The pixel loops twice over: as built for any x86-64, and for processors with AVX2, whose
// vectors hold four doubles instead of two. Only the width of the vectors differs: the same
// operations in the same order (AVX2 brings no fused multiply-add, so none is contracted),
// so the same pixels.
template <typename Sampler, bool kFlat, bool kDepthTest>
void FillTriangleBase(const Setup& t, const Sampler& sample, std::uint8_t* rgba, float* depth, int width) {
  FillTriangle<Sampler, kFlat, kDepthTest, false>(t, sample, rgba, depth, width);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <typename Sampler, bool kFlat, bool kDepthTest>
__attribute__((target("avx2"))) void FillTriangleWide(const Setup& t, const Sampler& sample, std::uint8_t* rgba,
                                                      float* depth, int width) {
  FillTriangle<Sampler, kFlat, kDepthTest, true>(t, sample, rgba, depth, width);
}

#endif

template <typename Sampler, bool kFlat, bool kDepthTest>
void FillTriangleOn(const Setup& t, const Sampler& sample, std::uint8_t* rgba, float* depth, int width) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (WideVectors()) {
    FillTriangleWide<Sampler, kFlat, kDepthTest>(t, sample, rgba, depth, width);
    return;
  }
#endif
  FillTriangleBase<Sampler, kFlat, kDepthTest>(t, sample, rgba, depth, width);
}

template <typename Sampler>
void FillWith(const Setup& t, const Sampler& sample, bool flat, bool depthTest, std::uint8_t* rgba, float* depth,
              int width) {
  if (flat) {
    if (depthTest) FillTriangleOn<Sampler, true, true>(t, sample, rgba, depth, width);
    else FillTriangleOn<Sampler, true, false>(t, sample, rgba, depth, width);
  } else {
    if (depthTest) FillTriangleOn<Sampler, false, true>(t, sample, rgba, depth, width);
    else FillTriangleOn<Sampler, false, false>(t, sample, rgba, depth, width);
  }
}

} // namespace

namespace {
std::atomic<bool> g_wideAllowed{true};
}

bool WideVectors() {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has && g_wideAllowed.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

void AllowWideVectors(bool allowed) { g_wideAllowed.store(allowed, std::memory_order_relaxed); }

void Raster::Resize(int w, int h) {
  _w = std::max(w, 0);
  _h = std::max(h, 0);
  _rgba.assign(size_t(_w) * size_t(_h) * 4, 0);
  _depth.assign(size_t(_w) * size_t(_h), std::numeric_limits<float>::infinity());
  _touched = PixelRect();
  _tilesAcross = (_w + kTileW - 1) / kTileW;
  _tiles.assign(size_t(_tilesAcross) * size_t((_h + kTileH - 1) / kTileH), 0);
}

void Raster::ClearTransparent() {
  const PixelRect r = _touched;
  _touched = PixelRect();
  if (r.Empty()) return;
  // Only the touched tiles, a run of neighbours at a time.
  for (int ty = r.y0 / kTileH; ty <= r.y1 / kTileH; ++ty) {
    std::uint8_t* tiles = &_tiles[size_t(ty) * size_t(_tilesAcross)];
    for (int tx = r.x0 / kTileW; tx <= r.x1 / kTileW;) {
      if (!tiles[tx]) {
        ++tx;
        continue;
      }
      const int first = tx;
      while (tx <= r.x1 / kTileW && tiles[tx]) tiles[tx++] = 0;
      const int x0 = first * kTileW, x1 = std::min(tx * kTileW, _w);
      const size_t n = size_t(x1 - x0);
      for (int y = ty * kTileH, yEnd = std::min((ty + 1) * kTileH, _h); y < yEnd; ++y) {
        const size_t i = size_t(y) * size_t(_w) + size_t(x0);
        std::memset(&_rgba[i * 4], 0, n * 4);
        std::fill_n(&_depth[i], n, std::numeric_limits<float>::infinity());
      }
    }
  }
}

void Raster::Clear(const Vector& bg) {
  const std::uint8_t px[4] = {ToByte(bg.x), ToByte(bg.y), ToByte(bg.z), 255};
  // One row pixel by pixel, then copies of it.
  const size_t row = size_t(_w) * 4;
  for (size_t i = 0; i < row; i += 4) std::memcpy(&_rgba[i], px, 4);
  for (size_t i = row; i < _rgba.size(); i += row) std::memcpy(&_rgba[i], _rgba.data(), row);
  std::fill(_depth.begin(), _depth.end(), std::numeric_limits<float>::infinity());
  _touched = PixelRect();
  if (_w > 0 && _h > 0) Touch(0, 0, _w - 1, _h - 1);
}

void Raster::TakePixels(std::vector<std::uint8_t>& out) {
  out.swap(_rgba);
  _rgba.resize(size_t(_w) * size_t(_h) * 4);
  if (_w > 0 && _h > 0) Touch(0, 0, _w - 1, _h - 1);
}

void Raster::Blend(int x, int y, Float r, Float g, Float b, Float a) {
  BlendPixel(&_rgba[(size_t(y) * size_t(_w) + size_t(x)) * 4], r, g, b, a, Bytes().under);
}

bool TextureView::Bind(const Texture& tex) {
  if (!tex.bmp || tex.bmp->GetBw() <= 0 || tex.bmp->GetBh() <= 0) return false;
  w = tex.bmp->GetBw();
  h = tex.bmp->GetBh();
  rgb = cinema::BitmapAccess::Pixels(*tex.bmp).data();
  const cinema::BaseBitmap* channel = tex.useAlpha ? tex.bmp->GetInternalChannel() : nullptr;
  alpha = channel && channel->GetBw() == w && channel->GetBh() == h ? cinema::BitmapAccess::Pixels(*channel).data() : nullptr;
  bilinear = tex.bilinear;
  return rgb != nullptr;
}

void TextureView::Sample(Float u, Float v, Float& r, Float& g, Float& b, Float& a) const {
  const Float* unit = Bytes().texel;
  const TexelSpot spot = Locate(u, v, w, h, bilinear);
  Texel s;
  if (!bilinear) s = NearestSampler{*this, unit, nullptr}(spot);
  else if (alpha) s = BilinearSampler<true>{*this, unit, nullptr}(spot);
  else s = BilinearSampler<false>{*this, unit, nullptr}(spot);
  r = s.r;
  g = s.g;
  b = s.b;
  a = s.a;
}

void SampleTexture(const Texture& tex, Float u, Float v, Float& r, Float& g, Float& b, Float& a) {
  TextureView view;
  if (!view.Bind(tex)) {
    r = g = b = a = 0;
    return;
  }
  view.Sample(u, v, r, g, b, a);
}

void Raster::Triangle(const RVertex& a0, const RVertex& b0, const RVertex& c0, const Texture* tex,
                      const RasterState& st) {
  const RVertex* v[3] = {&a0, &b0, &c0};
  Float area = (v[1]->x - v[0]->x) * (v[2]->y - v[0]->y) - (v[1]->y - v[0]->y) * (v[2]->x - v[0]->x);
  if (!(std::fabs(area) > 1e-12)) return;
  if (area < 0) std::swap(v[1], v[2]);
  const Float minX = std::min({v[0]->x, v[1]->x, v[2]->x}), maxX = std::max({v[0]->x, v[1]->x, v[2]->x});
  const Float minY = std::min({v[0]->y, v[1]->y, v[2]->y}), maxY = std::max({v[0]->y, v[1]->y, v[2]->y});
  if (!(std::isfinite(minX) && std::isfinite(maxX) && std::isfinite(minY) && std::isfinite(maxY))) return;
  // Bounds clamped as floats first: far vertices (near the camera plane) stay defined.
  const Float fx0 = std::max(0.0, std::floor(minX)), fx1 = std::min(Float(_w - 1), std::ceil(maxX));
  const Float fy0 = std::max(0.0, std::floor(minY)), fy1 = std::min(Float(_h - 1), std::ceil(maxY));
  if (!(fx0 <= fx1 && fy0 <= fy1)) return;
  if (st.opacity <= 0) return;  // nothing blends in, and no depth is written
  Touch(int(fx0), int(fy0), int(fx1), int(fy1));

  Setup t;
  t.x0 = int(fx0);
  t.x1 = int(fx1);
  t.y0 = int(fy0);
  t.y1 = int(fy1);
  // Edge i is opposite vertex i: E_i(px, py) = dx (py - ay) - dy (px - ax), positive inside.
  for (int i = 0; i < 3; ++i) {
    const RVertex& p = *v[(i + 1) % 3];
    const RVertex& q = *v[(i + 2) % 3];
    t.ax[i] = p.x;
    t.ay[i] = p.y;
    t.dx[i] = q.x - p.x;
    t.dy[i] = q.y - p.y;
    t.tie[i] = OwnsTie(t.dx[i], t.dy[i]);
  }
  // Per-vertex values pre-multiplied by w, for perspective-correct interpolation.
  for (int i = 0; i < 3; ++i) {
    t.w[i] = v[i]->w;
    t.zw[i] = v[i]->z * t.w[i];
    t.rw[i] = v[i]->colour.x * t.w[i];
    t.gw[i] = v[i]->colour.y * t.w[i];
    t.bw[i] = v[i]->colour.z * t.w[i];
    t.uw[i] = v[i]->u * t.w[i];
    t.vw[i] = v[i]->v * t.w[i];
  }
  t.scale = Float(float(st.depthScale));
  t.opacity = st.opacity;
  t.depthWrite = st.depthWrite;
  t.under = Bytes().under;
  // Flat colour (the host's shaded meshes, most fills): no colour interpolation.
  const bool flat = v[0]->colour == v[1]->colour && v[1]->colour == v[2]->colour;
  t.flatColour = v[0]->colour;

  std::uint8_t* rgba = _rgba.data();
  float* depth = _depth.data();
  TextureView tv;
  const Float* unit = Bytes().texel;
  if (!(tex && tv.Bind(*tex))) {
    FillWith(t, NoSampler{}, flat, st.depthTest, rgba, depth, _w);
    return;
  }
  const TextureFacts& facts = FactsOf(tv);
  const int* litBefore = facts.litBefore.empty() ? nullptr : facts.litBefore.data();
  if (!tv.bilinear && facts.uniform)
    FillWith(t, UniformSampler{FirstTexel(tv, unit)}, flat, st.depthTest, rgba, depth, _w);
  else if (!tv.bilinear) FillWith(t, NearestSampler{tv, unit, litBefore}, flat, st.depthTest, rgba, depth, _w);
  else if (tv.alpha && facts.grey && !facts.rowAlpha.empty())
    FillWith(t, RampSampler{{tv, unit, litBefore}, facts.rowAlpha.data(), facts.rowGrey.data()}, flat, st.depthTest,
             rgba, depth, _w);
  else if (tv.alpha && facts.grey)
    FillWith(t, BilinearSampler<true, true>{tv, unit, litBefore}, flat, st.depthTest, rgba, depth, _w);
  else if (tv.alpha) FillWith(t, BilinearSampler<true>{tv, unit, litBefore}, flat, st.depthTest, rgba, depth, _w);
  else FillWith(t, BilinearSampler<false>{tv, unit, nullptr}, flat, st.depthTest, rgba, depth, _w);
}

const Raster::TextureFacts& Raster::FactsOf(const TextureView& tex) {
  const size_t n = size_t(tex.w) * size_t(tex.h);
  if (n > kMaxRowTexels) return _noFacts;
  const size_t rgbBytes = n <= kMaxCheckedTexels ? n * 3 : 0, alphaBytes = tex.alpha ? n : 0;
  auto same = [&](const TextureFacts& f) {
    return f.rgbAt == tex.rgb && f.alphaAt == tex.alpha && f.w == tex.w && f.h == tex.h;
  };
  auto found = std::find_if(_facts.begin(), _facts.end(), same);
  if (found != _facts.end()) {
    // The last used first: a frame draws few textures, many triangles each.
    std::rotate(_facts.begin(), found, found + 1);
    TextureFacts& f = _facts.front();
    if (f.rgb.size() == rgbBytes && f.alpha.size() == alphaBytes && (rgbBytes == 0 || std::memcmp(f.rgb.data(), tex.rgb, rgbBytes) == 0) &&
        (alphaBytes == 0 || std::memcmp(f.alpha.data(), tex.alpha, alphaBytes) == 0))
      return f;
  } else {
    constexpr size_t kKept = 8;
    if (_facts.size() < kKept) _facts.emplace_back();
    std::rotate(_facts.begin(), _facts.end() - 1, _facts.end());
  }
  TextureFacts& f = _facts.front();
  f.rgbAt = tex.rgb;
  f.alphaAt = tex.alpha;
  f.w = tex.w;
  f.h = tex.h;
  f.rgb.assign(tex.rgb, tex.rgb + rgbBytes);
  f.alpha.assign(tex.alpha, tex.alpha + alphaBytes);
  f.grey = GreyTexels(tex);
  f.uniform = UniformTexels(tex);
  f.rowAlpha.clear();
  f.rowGrey.clear();
  if (tex.alpha && RowsAlike(tex)) {
    const Float* unit = Bytes().texel;
    for (int y = 0; y < tex.h; ++y) {
      const size_t first = size_t(y) * size_t(tex.w);
      f.rowAlpha.push_back(unit[tex.alpha[first]]);
      f.rowGrey.push_back(Float(tex.rgb[first * 3]));
    }
  }
  f.litBefore.clear();
  if (tex.alpha) {
    f.litBefore.assign(size_t(tex.h) + 1, 0);
    for (int y = 0; y < tex.h; ++y) {
      const std::uint8_t* row = tex.alpha + size_t(y) * size_t(tex.w);
      const bool lit = std::any_of(row, row + tex.w, [](std::uint8_t a) { return a != 0; });
      f.litBefore[size_t(y) + 1] = f.litBefore[size_t(y)] + (lit ? 1 : 0);
    }
  }
  return f;
}

void Raster::Line(const RVertex& a0, const RVertex& b0, const Vector& colour, const RasterState& st) {
  if (!(std::isfinite(a0.x) && std::isfinite(a0.y) && std::isfinite(b0.x) && std::isfinite(b0.y))) return;
  // Clip to the frame (one pixel of margin), keeping the parameter for depth.
  Float t0 = 0, t1 = 1;
  const Float ex = b0.x - a0.x, ey = b0.y - a0.y;
  const Float p[4] = {-ex, ex, -ey, ey};
  const Float q[4] = {a0.x + 1, Float(_w) + 1 - a0.x, a0.y + 1, Float(_h) + 1 - a0.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return;
      continue;
    }
    const Float r = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, r);
    else t1 = std::min(t1, r);
  }
  if (t0 > t1) return;
  auto at = [&](Float t) {
    RVertex v = a0;
    v.x = a0.x + ex * t;
    v.y = a0.y + ey * t;
    // Depth follows 1/z (w) linearly on screen.
    v.w = a0.w + (b0.w - a0.w) * t;
    v.z = v.w != 0 ? (a0.w * a0.z + (b0.w * b0.z - a0.w * a0.z) * t) / v.w : a0.z;
    return v;
  };
  const RVertex a = at(t0), b = at(t1);
  LineSteps(a, b, colour, st);
}

// The steps of a clipped line, twice over as the fills' pixel loops: the same operations,
// in vectors of four doubles where the processor has AVX2.
struct Raster::LineStepper {
  static inline __attribute__((always_inline)) void Run(Raster& r, const RVertex& a, const RVertex& b,
                                                         const Vector& colour, const RasterState& st) {
    const Float dx = b.x - a.x, dy = b.y - a.y;
    const Float len = std::max(std::fabs(dx), std::fabs(dy));
    const int steps = std::max(1, int(std::ceil(len)));
    const int w = r._w, h = r._h;
    std::uint8_t* const rgba = r._rgba.data();
    float* const depth = r._depth.data();
    const Float aw = a.w, bw = b.w, az = a.z, bz = b.z, scale = st.depthScale;
    const Float width = w, height = h;
    const Float* under = Bytes().under;
    int lastX = std::numeric_limits<int>::min(), lastY = lastX;
    // An opaque line writes the same four bytes wherever it passes.
    const bool opaque = st.opacity >= 1;
    const std::uint8_t solid[4] = {ToByte(colour.x), ToByte(colour.y), ToByte(colour.z), 255};
    // As the fills: the arithmetic of a run of steps first, in loops that vectorise, then the
    // pixels one by one.
    constexpr int kRun = 64;
    for (int i0 = 0; i0 <= steps; i0 += kRun) {
      const int count = std::min(kRun, steps - i0 + 1);
      alignas(16) Float fx[kRun], fy[kRun], pws[kRun], zs[kRun];
      for (int k = 0; k < count; ++k) {
        const Float t = Float(i0 + k) / steps;
        // The clipped ends lie within a pixel of the frame; the clamp only keeps the floor exact.
        fx[k] = FloorOf(std::min(std::max(a.x + dx * t, -2.0), width + 2));
        fy[k] = FloorOf(std::min(std::max(a.y + dy * t, -2.0), height + 2));
        const Float pw = (1 - t) * aw + t * bw;
        pws[k] = pw;
        zs[k] = ((1 - t) * aw * az + t * bw * bz) / pw;
      }
      for (int k = 0; k < count; ++k) {
        const int x = int(fx[k]), y = int(fy[k]);
        if (x == lastX && y == lastY) continue;
        lastX = x;
        lastY = y;
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        if (!(pws[k] != 0)) continue;
        const size_t di = size_t(y) * size_t(w) + size_t(x);
        const float dz = float(zs[k] * scale);
        if (st.depthTest && !(dz <= depth[di])) continue;
        r.TouchPixel(x, y);
        if (opaque) std::memcpy(&rgba[di * 4], solid, 4);
        else BlendPixel(&rgba[di * 4], colour.x, colour.y, colour.z, st.opacity, under);
        if (st.depthWrite && st.opacity >= 1) depth[di] = std::min(depth[di], dz);
      }
    }
  }

#if defined(__x86_64__) && defined(__GNUC__)
  __attribute__((target("avx2"))) static void Wide(Raster& r, const RVertex& a, const RVertex& b, const Vector& colour,
                                                   const RasterState& st) {
    Run(r, a, b, colour, st);
  }
#endif
  static void Base(Raster& r, const RVertex& a, const RVertex& b, const Vector& colour, const RasterState& st) {
    Run(r, a, b, colour, st);
  }
};

void Raster::LineSteps(const RVertex& a, const RVertex& b, const Vector& colour, const RasterState& st) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (WideVectors()) {
    LineStepper::Wide(*this, a, b, colour, st);
    return;
  }
#endif
  LineStepper::Base(*this, a, b, colour, st);
}

void Raster::Coverage(int x, int y, int w, int h, const std::uint8_t* mask, const Vector& colour, Float opacity) {
  const int i0 = std::max(0, -x), i1 = std::min(w, _w - x), j0 = std::max(0, -y), j1 = std::min(h, _h - y);
  if (i0 >= i1 || j0 >= j1) return;
  Touch(x + i0, y + j0, x + i1 - 1, y + j1 - 1);
  for (int j = j0; j < j1; ++j)
    for (int i = i0; i < i1; ++i) {
      const std::uint8_t m = mask[size_t(j) * size_t(w) + size_t(i)];
      if (m) Blend(x + i, y + j, colour.x, colour.y, colour.z, opacity * m / 255.0);
    }
}

void Raster::FillRect(int x0, int y0, int x1, int y1, const Vector& colour, Float opacity) {
  x0 = std::max(0, x0);
  y0 = std::max(0, y0);
  x1 = std::min(_w - 1, x1);
  y1 = std::min(_h - 1, y1);
  if (x0 > x1 || y0 > y1) return;
  Touch(x0, y0, x1, y1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) Blend(x, y, colour.x, colour.y, colour.z, opacity);
}

} // namespace hostdraw
