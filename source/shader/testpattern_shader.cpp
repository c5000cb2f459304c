// "Test Pattern": the test card as a material shader, its parameters, sampling, the
// viewport preview and the bake into gobo bitmaps.
#include "shader/testpattern_shader.h"

#include "ground/plugin_registrations.h"
#include "ground/command_icons.h"

#include <cinema/material_channels.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <new>
#include <set>
#include <unordered_map>

namespace cinema {
namespace {

using kestrune::mire::Params;
using kestrune::mire::Rgb;

constexpr Int32 kDefaultWidth = 1920;
constexpr Int32 kDefaultHeight = 1080;

// One row of the defaults table: a container id and the value stored under it. GeData lets
// numbers, colours, strings and filenames share a single list.
struct Default {
  Int32 id;
  GeData value;
};

// What Init writes: the card, then its texts and pictures.
const std::vector<Default>& Defaults() {
  // Built on the first call and kept for the process; the language makes the initialisation of a
  // local static thread-safe. LoadParams and GetGLImageSize carry their own fallbacks for ids a
  // container lacks, so a default changed here has to be changed there too, or a new card and one
  // with missing ids will draw differently.
  static const std::vector<Default> table = [] {
    std::vector<Default> d = {
        {TP_WIDTH, Int32(kDefaultWidth)}, {TP_HEIGHT, Int32(kDefaultHeight)}, {TP_ELEMENT_SCALE, Int32(1)},
        {TP_LINE_WIDTH, 1.0},
        {TP_GRID_STEP, Int32(100)}, {TP_RING_SKIP, Int32(1)}, {TP_TICK_SIZE, Int32(60)}, {TP_MARK_OUTLINE, 1.0},
        {TP_SHOW_BORDER, true}, {TP_SHOW_CROSS, true}, {TP_SHOW_MID_MARKS, true}, {TP_SHOW_GRID, true},
        {TP_SHOW_EDGE_TICKS, true}, {TP_SHOW_DIAGONALS, true}, {TP_SHOW_CORNER_MARKS, true},
        {TP_SHOW_RINGS, true},
        {TP_BACKGROUND_COLOR, Vector(0.25, 0.25, 0.25)}, {TP_BORDER_COLOR, Vector(1, 0, 1)},
        {TP_CROSS_COLOR, Vector(1, 0, 1)}, {TP_GRID_COLOR, Vector(1, 1, 1)},
        {TP_MARK_FILL_COLOR, Vector(0, 0, 1)}, {TP_MARK_OUTLINE_COLOR, Vector(1, 1, 1)},
        {TP_TICK_COLOR, Vector(1, 0, 1)}, {TP_DIAGONAL_COLOR, Vector(0, 0, 1)},
        {TP_RING_COLOR_1, Vector(1, 0, 0)}, {TP_RING_COLOR_2, Vector(0, 1, 0)}, {TP_RING_COLOR_3, Vector(0, 0, 1)},
        {TP_GREYSCALE, false}, {TP_INVERT, false},
        {TP_ASPECT_WIDTH, Int32(0)}, {TP_ASPECT_HEIGHT, Int32(0)}, {TP_TEXT_COLOR, Vector(1, 1, 1)},
        {TP_TEXT_OUTLINE_COLOR, Vector(0, 0, 0)}, {TP_TEXT_OPACITY, 1.0},
        {TP_TEXT_OUTLINE_WIDTH, 2.0}, {TP_CARD_TEXT_STYLE, true}, {TP_NAME_SCALE, 1.0},
        {TP_LABEL_SHOW, true}, {TP_LABEL_TEXT, String()}, {TP_LABEL_X, 0.5}, {TP_LABEL_Y, 0.5},
        {TP_LABEL_SIZE, 0.08}, {TP_LABEL_OPACITY, 0.5},
        {TP_NAME_SHOW, true}, {TP_NAME_TEXT, String("Projector 01")}, {TP_NAME_X, 0.5}, {TP_NAME_Y, 0.5},
        {TP_NAME_HEIGHT, 0.7}, {TP_NAME_OPACITY, 1.0},
        {TP_INFO_SHOW, true}, {TP_INFO_TEXT, String()}, {TP_INFO_X, 0.5}, {TP_INFO_Y, 0.96}, {TP_INFO_SIZE, 0.035},
        {TP_INFO_OPACITY, 0.6},
        {TP_RESOLUTION_SHOW, true}, {TP_RESOLUTION_X, 0.04}, {TP_RESOLUTION_Y, 0.96}, {TP_RESOLUTION_SIZE, 0.05},
        {TP_ASPECT_SHOW, true}, {TP_ASPECT_X, 0.96}, {TP_ASPECT_Y, 0.95}, {TP_ASPECT_SIZE, 0.05},
    };
    // The run ids lie ten apart, so the third free text (k = 2) starts at 1220 and its y goes to
    // 1223. The ids have to stay consecutive runs for this arithmetic to hold.
    for (Int32 k = 0; k < 3; ++k) {
      const Int32 id = TP_FREE_TEXT_1 + 10 * k;
      d.push_back({id + TP_RUN_SHOW, true});
      d.push_back({id + TP_RUN_CONTENT, String()});
      d.push_back({id + TP_RUN_X, 0.04});
      d.push_back({id + TP_RUN_Y, TestPatternCard::kFreeTextY[k]});
      d.push_back({id + TP_RUN_SIZE, 0.035});
      d.push_back({id + TP_RUN_OPACITY, 1.0});
    }
    const Float xs[3] = {0.04, 0.96, 0.96};
    const Float ys[3] = {0.06, 0.06, 0.82};
    for (Int32 i = 0; i < 3; ++i) {
      const Int32 id = TP_IMAGE_1 + 10 * i;
      d.push_back({id + TP_RUN_SHOW, true});
      d.push_back({id + TP_RUN_CONTENT, Filename()});
      d.push_back({id + TP_RUN_X, xs[i]});
      d.push_back({id + TP_RUN_Y, ys[i]});
      d.push_back({id + TP_RUN_SIZE, 0.12});
      d.push_back({id + TP_RUN_OPACITY, 1.0});
    }
    return d;
  }();
  return table;
}

Rgb ToRgb(const Vector& v) { return {v.x, v.y, v.z}; }
maxon::Vec3 ToVec(const Rgb& c) { return {c.r, c.g, c.b}; }
Float Frac(Float t) { return t - std::floor(t); }
maxon::Vec3 Lerp(const maxon::Vec3& a, const maxon::Vec3& b, Float t) { return a * (1 - t) + b * t; }

// Card sides are bounded: the card size arrives from presets and slide syncs, and every
// raster and preview is sized from it.
Int32 CardSide(Int32 v) { return std::clamp(v, 1, kestrune::mire::kMaxCardSide); }

// Rounds to nearest by adding 0.5 before the cast truncates: 0.5 becomes 128. The test c > 0 is
// false for NaN as well, so NaN gives 0 and does not reach the cast.
UChar ToByte(Float c) { return c > 0 ? UChar(std::min(c, 1.0) * 255.0 + 0.5) : UChar(0); }

// Fills a bw x bh x 3 buffer row by row on the host's parallel-for, or on this thread
// when it cannot run. The row function writes only its own row.
void FillRows(Int32 bh, const std::function<void(Int)>& row) {
  if (!maxon::ParallelFor::Dynamic(0, bh, row, 16))
    for (Int r = 0; r < bh; ++r) row(r);
}

// Runs on the calling thread once all rows are filled, so the workers touch just the plain buffer
// and not the bitmap. The buffer must hold bw * bh * 3 bytes.
void WriteRows(BaseBitmap* bitmap, const std::vector<UChar>& buffer, Int32 bw, Int32 bh) {
  for (Int32 y = 0; y < bh; ++y) bitmap->SetPixelCnt(0, y, bw, &buffer[size_t(y) * size_t(bw) * 3]);
  bitmap->SetDirty();
}

} // namespace

// ---- sRGB tables ----

Float SRGBToLinear(Float c) {
  static const std::vector<Float> table = [] {
    std::vector<Float> t(1024);
    for (size_t i = 0; i < t.size(); ++i) {
      const Float v = Float(i) / 1023.0;
      t[i] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return t;
  }();
  // Picks the nearest of 1024 entries: 0.5 maps to index 512. The negated comparison sends NaN to
  // index 0 along with negatives, and min holds values above 1 at the last entry, so the index
  // stays inside the table.
  const Int32 i = !(c >= 0) ? 0 : Int32(std::min(c, 1.0) * 1023.0 + 0.5);
  return table[size_t(i)];
}

UChar LinearToSRGBByte(Float c) {
  static const std::vector<UChar> table = [] {
    // 4096 entries are enough for the steep dark end of the curve: one step there is 12.92 / 4095
    // * 255, about 0.8 of a byte level, so neighbouring entries do not skip a level. A 1024-entry
    // table would step by about 3.2 levels.
    std::vector<UChar> t(4096);
    for (size_t i = 0; i < t.size(); ++i) {
      const Float v = std::min(Float(i) / 4095.0, 1.0);
      const Float e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
      t[i] = UChar(std::clamp(e, 0.0, 1.0) * 255.0 + 0.5);
    }
    return t;
  }();
  const Int32 i = !(c >= 0) ? 0 : Int32(std::min(c, 1.0) * 4095.0 + 0.5);
  return table[size_t(i)];
}

// ---- parameters ----

void TestPatternCard::LoadParams(const BaseContainer* data, const BaseDocument* doc, Bool linear) {
  const BaseContainer empty;
  const BaseContainer& bc = data ? *data : empty;
  const Int32 width = CardSide(bc.GetInt32(TP_WIDTH, kDefaultWidth));
  const Int32 height = CardSide(bc.GetInt32(TP_HEIGHT, kDefaultHeight));
  // The element scale multiplies lengths such as line width, grid step, tick size and mark
  // outline, after their lower limits are applied: a grid step of 100 at scale 2 is drawn at 200.
  // ringSkip is left unscaled.
  const Float s = Float(std::clamp(bc.GetInt32(TP_ELEMENT_SCALE, 1), 1, 4));
  params.width = width;
  params.height = height;
  params.lineWidth = std::max(bc.GetFloat(TP_LINE_WIDTH, 1.0), 0.25) * s;
  params.gridStep = Float(std::max(bc.GetInt32(TP_GRID_STEP, 100), 4)) * s;
  params.ringSkip = std::max(bc.GetInt32(TP_RING_SKIP, 1), 0);
  params.tickSize = Float(std::max(bc.GetInt32(TP_TICK_SIZE, 60), 4)) * s;
  params.markOutline = std::max(bc.GetFloat(TP_MARK_OUTLINE, 1.0), 0.0) * s;
  params.showBorder = bc.GetBool(TP_SHOW_BORDER, true);
  params.showCross = bc.GetBool(TP_SHOW_CROSS, true);
  params.showMidMarks = bc.GetBool(TP_SHOW_MID_MARKS, true);
  params.showGrid = bc.GetBool(TP_SHOW_GRID, true);
  params.showEdgeTicks = bc.GetBool(TP_SHOW_EDGE_TICKS, true);
  params.showDiagonals = bc.GetBool(TP_SHOW_DIAGONALS, true);
  params.showCornerMarks = bc.GetBool(TP_SHOW_CORNER_MARKS, true);
  params.showRings = bc.GetBool(TP_SHOW_RINGS, true);
  params.background = ToRgb(bc.GetVector(TP_BACKGROUND_COLOR, Vector(0.25, 0.25, 0.25)));
  params.borderColor = ToRgb(bc.GetVector(TP_BORDER_COLOR, Vector(1, 0, 1)));
  params.crossColor = ToRgb(bc.GetVector(TP_CROSS_COLOR, Vector(1, 0, 1)));
  params.gridColor = ToRgb(bc.GetVector(TP_GRID_COLOR, Vector(1, 1, 1)));
  params.markFillColor = ToRgb(bc.GetVector(TP_MARK_FILL_COLOR, Vector(0, 0, 1)));
  params.markOutlineColor = ToRgb(bc.GetVector(TP_MARK_OUTLINE_COLOR, Vector(1, 1, 1)));
  params.tickFillColor = ToRgb(bc.GetVector(TP_TICK_COLOR, Vector(1, 0, 1)));
  params.diagonalColor = ToRgb(bc.GetVector(TP_DIAGONAL_COLOR, Vector(0, 0, 1)));
  params.ringColors[0] = ToRgb(bc.GetVector(TP_RING_COLOR_1, Vector(1, 0, 0)));
  params.ringColors[1] = ToRgb(bc.GetVector(TP_RING_COLOR_2, Vector(0, 1, 0)));
  params.ringColors[2] = ToRgb(bc.GetVector(TP_RING_COLOR_3, Vector(0, 0, 1)));
  greyscale = bc.GetBool(TP_GREYSCALE, false);
  invert = bc.GetBool(TP_INVERT, false);
  BuildTextLayers(data, width, height);
  BuildImageLayers(data, doc, width, height);
  linearWorkflow = linear;
}

// ---- composing ----

Float TestPatternCard::SampleCov(const std::vector<uint8_t>& cov, Int32 w, Int32 h, Float x, Float y) {
  // Shifts to pixel centres, so the integer part names the upper-left of four neighbours and the
  // fraction gives their weights. For x = 3.0, xp is 2.5, and pixels 2 and 3 count half each.
  // Neighbours outside the raster read as 0, which fades the edge over one pixel.
  const Float xp = x - 0.5, yp = y - 0.5;
  const Float fi = std::floor(xp), fj = std::floor(yp);
  const Float fx = xp - fi, fy = yp - fj;
  // Has to come before the casts: converting a NaN or a huge double to an integer is undefined.
  // NaN fails both comparisons and returns 0 coverage.
  if (!(std::fabs(fi) < 1e9 && std::fabs(fj) < 1e9)) return 0;
  const Int64 i = Int64(fi), j = Int64(fj);
  auto at = [&](Int64 cx, Int64 cy) -> Float {
    if (cx < 0 || cy < 0 || cx >= w || cy >= h) return 0;
    const size_t k = size_t(cy) * size_t(w) + size_t(cx);
    return k < cov.size() ? cov[k] / 255.0 : 0.0;
  };
  return (1 - fy) * ((1 - fx) * at(i, j) + fx * at(i + 1, j)) + fy * ((1 - fx) * at(i, j + 1) + fx * at(i + 1, j + 1));
}

// Blends the pictures over c in index order, so a later one covers an earlier one. Each is sampled
// bilinearly, with its drawn size mapped onto its raster size.
void TestPatternCard::ComposeImages(maxon::Vec3& c, Float x, Float y) const {
  for (const ImageLayer& layer : imageLayers) {
    if (!layer.ok || !layer.raster) continue;
    const Float dx = x - layer.x, dy = y - layer.y;
    // Written so that a coordinate that is not a number skips the layer too.
    if (!(dx >= -1 && dx <= layer.width + 1 && dy >= -1 && dy <= layer.height + 1)) continue;
    const MireImageRaster& img = *layer.raster;
    const Int32 iw = img.width, ih = img.height;
    if (iw <= 0 || ih <= 0 || layer.width <= 0 || layer.height <= 0) continue;
    // Converts the card offset to raster pixels, with centres at +0.5. With a 400-pixel raster
    // drawn 200 wide, dx = 100 gives sx = 199.5, an even mix of columns 199 and 200.
    const Float sx = dx * iw / layer.width - 0.5, sy = dy * ih / layer.height - 0.5;
    const Float fi = std::floor(sx), fj = std::floor(sy);
    const Float fx = sx - fi, fy = sy - fj;
    const Int64 i = Int64(fi), j = Int64(fj);
    Float sum[4] = {0, 0, 0, 0};
    const Float wts[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    const Int64 xs[4] = {i, i + 1, i, i + 1};
    const Int64 ys[4] = {j, j, j + 1, j + 1};
    for (int k = 0; k < 4; ++k) {
      // Neighbours outside the picture add neither colour nor alpha. Because the colour is divided
      // by the summed alpha below, the rim fades out without turning dark.
      if (wts[k] <= 0 || xs[k] < 0 || ys[k] < 0 || xs[k] >= iw || ys[k] >= ih) continue;
      const uint8_t* px = &img.rgba[(size_t(ys[k]) * size_t(iw) + size_t(xs[k])) * 4];
      for (int ch = 0; ch < 4; ++ch) sum[ch] += wts[k] * px[ch];
    }
    if (!(sum[3] > 0)) continue;
    // Undoes the premultiplication and the byte scale together: a colour byte of 64 with alpha 128
    // gives 0.5. This must precede the sRGB conversion, since the curve is not linear and would
    // give a wrong colour for premultiplied values.
    maxon::Vec3 ic{sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3]};
    if (linearWorkflow) ic = {SRGBToLinear(ic.x), SRGBToLinear(ic.y), SRGBToLinear(ic.z)};
    const Float a = std::clamp(sum[3] * layer.opacity / 255.0, 0.0, 1.0);
    c = Lerp(c, ic, a);
  }
}

// Stacks the card from bottom to top: base pattern, the first five texts, pictures, free texts,
// then the border. Greyscale and inversion come last so that they act on the finished colour.
// Geometry comes from p, which lets previews pass a widened copy, while layers and flags come from
// the members. aa is a divisor and must be above 0.
maxon::Vec3 TestPatternCard::ComposePixel(const Params& p, Float x, Float y, Float aa) const {
  maxon::Vec3 c = ToVec(kestrune::mire::EvalBase(p, x, y, aa));
  auto text = [&](const TextLayer& layer) {
    if (!layer.ok || !layer.raster) return;
    const MireTextRaster& r = *layer.raster;
    const Float dx = x - layer.x, dy = y - layer.y;
    // A cheap reject before the bilinear reads. The upper margin is one larger than the lower
    // because inkX1 names a pixel that itself extends to inkX1 + 1, and interpolation reaches half
    // a pixel beyond that.
    if (dx < r.inkX0 - 1 || dx > r.inkX1 + 2 || dy < r.inkY0 - 1 || dy > r.inkY1 + 2) return;
    const Float cov = SampleCov(r.glyphs.coverage, layer.width, layer.height, dx, dy);
    // The outline goes beneath the glyph and is weighted by 1 - cov, so it shows where the glyph
    // leaves the point uncovered and does not tint the letter's solid inside.
    if (!r.glyphs.outline.empty() && cov < 1) {
      const Float a = std::clamp(
          SampleCov(r.glyphs.outline, layer.width, layer.height, dx, dy) * (1 - cov) * layer.outlineOpacity, 0.0, 1.0);
      c = Lerp(c, layer.outlineColor, a);
    }
    if (cov > 0) c = Lerp(c, layer.color, std::clamp(cov * layer.opacity, 0.0, 1.0));
  };
  for (int k = 0; k < 5; ++k) text(textLayers[k]);
  ComposeImages(c, x, y);
  for (int k = 5; k < 8; ++k) text(textLayers[k]);
  if (p.showBorder) {
    // e is the distance to the nearest card edge. With lineWidth 1 and aa 0.75, the border is
    // solid up to e = 0.625, half strength at 1 and gone at 1.375. Drawing it here keeps it above
    // texts and pictures that reach the rim.
    const Float e = std::min({x, p.width - x, y, p.height - y});
    const Float a = std::clamp((p.lineWidth - e) / aa + 0.5, 0.0, 1.0);
    c = Lerp(c, ToVec(p.borderColor), a);
  }
  if (greyscale) c = maxon::Vec3(0.2126 * c.x + 0.7152 * c.y + 0.0722 * c.z);
  if (invert) c = {1 - c.x, 1 - c.y, 1 - c.z};
  return c;
}

maxon::Vec3 TestPatternCard::ComposeFootprint(Float x, Float y, Float footprint) const {
  if (footprint <= 8) return ComposePixel(params, x, y, footprint);
  // Above 8 card pixels a single ramp is replaced by a grid of samples. A footprint of 20 gives n
  // = 3 and nine samples 6.67 apart; 40 is capped at n = 4 with a step of 10, each sample then
  // using a ramp of 8.
  const Int32 n = std::min(Int32(std::ceil(footprint / 8)), 4);
  const Float step = footprint / n;
  maxon::Vec3 sum;
  for (Int32 i = 0; i < n; ++i)
    for (Int32 j = 0; j < n; ++j)
      sum += ComposePixel(params, x - footprint / 2 + (i + 0.5) * step, y - footprint / 2 + (j + 0.5) * step,
                          std::min(step, 8.0));
  return sum / Float(n * n);
}

// ---- the shader ----

NodeData* TestPatternShader::Alloc() { return new (std::nothrow) TestPatternShader(); }

const BaseContainer& TestPatternShaderDefaults() {
  static const BaseContainer defaults = [] {
    BaseContainer bc;
    for (const Default& d : Defaults()) bc.SetData(d.id, d.value);
    return bc;
  }();
  return defaults;
}

Bool TestPatternShader::Init(GeListNode* node, Bool isCloneInit) {
  if (!node) return false;
  // A clone returns with its container untouched, so the defaults do not overwrite settings copied
  // from the source.
  if (isCloneInit) return true;
  auto* list = dynamic_cast<BaseList2D*>(node);
  BaseContainer* data = list ? list->GetDataInstance() : nullptr;
  if (!data) return false;
  if (data->GetCount() == 0) {
    // A new shader: one copy of the prepared defaults (each written alone searched the
    // entries before it).
    const Int32 id = data->GetId();
    *data = TestPatternShaderDefaults();
    // The assignment replaces the whole container, so the id read beforehand is put back.
    data->SetId(id);
    return true;
  }
  // A container that already has entries is updated id by id: the card's parameters are reset to
  // their defaults, while entries under other ids survive.
  for (const Default& d : Defaults()) data->SetData(d.id, d.value);
  return true;
}

INITRENDERRESULT TestPatternShader::InitRender(BaseShader* sh, const InitRenderStruct& irs) {
  const BaseContainer* data = sh ? sh->GetDataInstance() : nullptr;
  if (!data) return INITRENDERRESULT::UNKNOWNERROR;
  static std::atomic<UInt64> renders{0};
  // Gives each preparation a number of its own across all instances, starting at 1. LightPlaces
  // uses it as its key, so light lists from different renders or shaders do not mix. The counter
  // is atomic because instances may be prepared on different threads.
  render_ = ++renders;
  LoadParams(data, irs.doc, irs.linear_workflow);
  return INITRENDERRESULT::OK;
}

void TestPatternShader::FreeRender(BaseShader* sh) {
  (void)sh;
  ClearLayers();
}

Int32 TestPatternShader::GetRenderInfo(BaseShader* sh) {
  (void)sh;
  return 0;
}

// Wraps uv so the card repeats, converts it to card pixels and derives the ramp width from the
// sample's uv extent: on a 1920-wide card, d.x = 0.001 with d.y = 0 gives 1.92 pixels. The ramp is
// held between 0.75 and 8. InitRender must have loaded the params and layers first.
Vector TestPatternShader::Output(BaseShader* sh, ChannelData* cd) {
  (void)sh;
  if (!cd) return Vector();
  const Float W = params.width, H = params.height;
  const Float x = Frac(cd->p.x) * W, y = Frac(cd->p.y) * H;
  const Float f = std::max(W * cd->d.x, H * cd->d.y);
  Float aa = f < 0.75 ? 0.75 : std::min(f, 8.0);
  if (!cd->vd) {
    // A material preview: keep thin lines visible at small sizes.
    Params copy = params;
    copy.lineWidth = std::max(copy.lineWidth, 1.0);
    return ComposePixel(copy, x, y, std::max(aa, 2.5));
  }
  // With no uv extent the ramp would stay at its minimum and fine lines would alias, so the
  // footprint is worked out from the ray instead. It is used when larger than aa; if it cannot be
  // found, the plain sample below applies.
  if (cd->d.x == 0 && cd->d.y == 0) {
    Float footprint = 0;
    if (ShadowRayFootprintPx(cd, footprint) && footprint > aa) return ComposeFootprint(x, y, footprint);
  }
  return ComposePixel(params, x, y, aa);
}

namespace {

// The distinct places of a render's lights, in the order the search for a shadow ray's light
// meets them (the last light first). Lights at one place are one to that search: it keeps the
// first of equally near ones. Copies of one machine hung together put many lights at one
// point, and each of their shadow rays would otherwise look through all of them. Made once
// per render, shader and thread.
const std::vector<Vector>& LightPlaces(UInt64 render, const VolumeData& vd) {
  struct Places {
    const VolumeData* vd = nullptr;
    const RayLight* lights = nullptr;
    size_t count = 0;
    std::vector<Vector> at;
  };
  constexpr size_t kRendersKept = 1024;
  thread_local std::unordered_map<UInt64, Places> kept;
  auto found = kept.find(render);
  if (found == kept.end()) {
    // Caps the memory each thread holds by dropping everything at the limit. This also ends the
    // life of lists returned earlier on the same thread, so a caller must not hold the reference
    // across another call.
    if (kept.size() >= kRendersKept) kept.clear();
    found = kept.emplace(render, Places{}).first;
  }
  Places& p = found->second;
  // The list is reused while the volume data's address, the light array and the light count all
  // match. A difference in any of them rebuilds it.
  if (p.vd == &vd && p.lights == vd.lights.data() && p.count == vd.lights.size()) return p.at;
  p = Places{&vd, vd.lights.data(), vd.lights.size(), {}};
  // NaN would break the ordering std::set depends on, so coordinates that are not finite are
  // tested first and kept out of the set.
  std::set<std::array<Float, 3>> seen;
  for (auto l = vd.lights.rbegin(); l != vd.lights.rend(); ++l) {
    const Vector& at = l->m.off;
    // A place that is not a number is equal to none; it stays.
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z) || seen.insert({at.x, at.y, at.z}).second)
      p.at.push_back(at);
  }
  return p.at;
}

} // namespace

// Estimates the footprint by geometry: it finds the light the ray heads for, moves the ray's
// origin aside by one rendered pixel, and measures how far the line to the light shifts on the
// card. Any step that does not hold returns false and leaves footprint untouched. Many tests are
// written negated so that NaN fails them too.
Bool TestPatternShader::ShadowRayFootprintPx(ChannelData* cd, Float& footprint) const {
  using maxon::Cross;
  using maxon::Dot;
  const VolumeData* vd = cd ? cd->vd : nullptr;
  if (!vd || !vd->ray) return false;
  const Vector P = vd->p, O = vd->ray->p;
  const Float dist = (P - O).GetLength();
  if (!(dist > 1e-6)) return false;
  const Vector dir = (P - O) / dist;

  const RayObject* obj = vd->op;
  if (!obj || vd->polygon < 0 || vd->polygon >= obj->GetPolygonCount()) return false;
  const RayPolygon& poly = obj->vadr[size_t(vd->polygon)];
  const Int32 pc = Int32(obj->padr.size());
  if (poly.a < 0 || poly.b < 0 || poly.d < 0 || poly.a >= pc || poly.b >= pc || poly.d >= pc) return false;
  const Vector A = obj->padr[size_t(poly.a)], B = obj->padr[size_t(poly.b)], D = obj->padr[size_t(poly.d)];
  const Vector eB = B - A, eD = D - A;
  const Float lb = Dot(eB, eB), ld = Dot(eD, eD);
  if (!(lb > 1e-12) || !(ld > 1e-12)) return false;
  // The final conversion assumes that u runs along A to B and v runs backwards along A to D, once
  // across the polygon. These two tests confirm it at P; other mappings are turned down, as their
  // shift in card pixels would be wrong.
  if (std::fabs(Dot(P - A, eB) / lb - Frac(cd->p.x)) > 0.002) return false;
  if (std::fabs(1 - Dot(P - A, eD) / ld - Frac(cd->p.y)) > 0.002) return false;
  const Vector n = Cross(eB, eD).GetNormalized();

  const Vector* light = nullptr;
  Float best = 0;
  for (const Vector& at : LightPlaces(render_, *vd)) {
    const Vector toL = at - P;
    const Float t = Dot(dir, toL);
    if (!(t > 0)) continue;
    const Float off = (toL - dir * t).GetLength();
    // Accepts a light lying beyond P and close to the ray's line: at t = 100 it may be about 2
    // units off. The strict comparison below keeps the first of equally near places, which is why
    // the order from LightPlaces matters.
    if (off > 0.02 * t + 1e-4) continue;
    if (!light || off < best) {
      light = &at;
      best = off;
    }
  }
  if (!light) return false;
  const Vector L = *light;

  const RayCamera* cam = vd->GetRayCamera();
  if (!cam || !(std::fabs(cam->zoom) > 1e-12)) return false;
  const Float depth = (~cam->m * O).z;  // a singular camera gives 0 and fails below
  // s is the scene size of one rendered pixel at the ray's origin. In perspective it grows with
  // depth: depth 500 and zoom 1000 give 0.5. Other projections have the same size at every depth.
  const Float s = cam->projection == CAMERAPROJECTION::PERSPECTIVE ? depth / cam->zoom : 1.0 / cam->zoom;
  if (!(std::fabs(s) > 0) || !(std::fabs(s) < 1e12)) return false;

  // Switches axis when the ray is nearly vertical, because the cross product of near-parallel
  // vectors is too short to normalise reliably.
  const Vector up = std::fabs(dir.y) >= 0.9 ? Vector(1, 0, 0) : Vector(0, 1, 0);
  const Vector t1 = Cross(dir, up).GetNormalized();
  const Vector t2 = Cross(dir, t1);
  const Float W = params.width, H = params.height;
  Float largest = 0;
  for (const Vector& tk : {t1, t2}) {
    const Vector Q = O + tk * std::fabs(s);
    const Float denom = Dot(n, Q - L);
    if (!(std::fabs(denom) >= 1e-12)) return false;
    // Finds where the line from L to the shifted origin Q meets the card's plane. With the light
    // 100 from the card, O 400 from the light and s = 0.4, facing straight on, lambda is 0.25 and
    // the shift is 0.1. On an edge 20 long and 1920 pixels wide that is 9.6 card pixels.
    const Float lambda = Dot(n, P - L) / denom;
    const Vector delta = L + (Q - L) * lambda - P;
    largest = std::max({largest, std::fabs(Dot(delta, eB) / lb) * W, std::fabs(Dot(delta, eD) / ld) * H});
  }
  // The upper bound also keeps the integer conversion in ComposeFootprint within range.
  if (!(largest > 0 && largest < 1000000)) return false;
  footprint = largest;
  return true;
}

Bool TestPatternShader::GetGLImageSize(BaseShader* sh, BaseDocument* doc, Int32 requested, Bool flag, Int32& w,
                                       Int32& h) {
  (void)doc;
  // A size code of 1 to 14 means a longest side of 2 to that power, so 10 asks for 1024; other
  // codes get 4096.
  Float c = requested >= 1 && requested <= 14 ? std::ldexp(1.0, requested) : 4096.0;
  const BaseContainer* data = sh ? sh->GetDataInstance() : nullptr;
  const Int32 W = data ? CardSide(data->GetInt32(TP_WIDTH, kDefaultWidth)) : kDefaultWidth;
  const Int32 H = data ? CardSide(data->GetInt32(TP_HEIGHT, kDefaultHeight)) : kDefaultHeight;
  const Float e = std::max(W, H);

  // The owning material's preview setting, looked for at most eight owners up.
  const BaseContainer* material = nullptr;
  BaseList2D* node = sh ? sh->GetMain() : nullptr;
  for (int seen = 0; node && seen < 8; ++seen) {
    if (node->IsInstanceOf(Mbase)) {
      material = node->GetDataInstance();
      break;
    }
    auto* shader = dynamic_cast<BaseShader*>(node);
    node = shader ? shader->GetMain() : nullptr;
  }
  const Int32 m = material ? material->GetInt32(MAT_PREVIEW_SIZE, 0) : 0;
  // A material setting of 6 to 14 replaces the requested size with its own power of two.
  const Bool fixedEdge = material && m >= 6 && m <= 14;
  if (fixedEdge) c = std::ldexp(1.0, m);
  // A material's preview setting 1 asks for the full card as the flag does.
  const Bool full = flag || (material && !fixedEdge && m == 1);
  // The card's own size is returned if the limit reaches its longer side. Otherwise the card is
  // scaled to the limit in proportion: 1920 x 1080 at 1024 becomes 1024 x 576. Without the full
  // request this can also enlarge it, as 4096 gives 4096 x 2304.
  if (full && c >= e) {
    w = W;
    h = H;
    return true;
  }
  w = std::max(Int32(std::lround(W * c / e)), 1);
  h = std::max(Int32(std::lround(H * c / e)), 1);
  return true;
}

Bool TestPatternShader::InitGLImage(BaseShader* sh, BaseDocument* doc, BaseThread* thread, BaseBitmap* bitmap,
                                    Bool, Int32, Bool linear) {
  const BaseContainer* data = sh ? sh->GetDataInstance() : nullptr;
  if (!data || !bitmap) return false;
  // A card of its own: render threads may be sampling this shader's members meanwhile.
  auto card = std::make_unique<TestPatternCard>();
  card->LoadParams(data, doc, linear);
  const Int32 bw = bitmap->GetBw(), bh = bitmap->GetBh();
  if (bw <= 0 || bh <= 0) return false;
  Params p = card->params;
  p.lineWidth = std::max(p.lineWidth, 1.0);
  const Float W = p.width, H = p.height;
  // The ramp follows how many card pixels fall on one preview pixel, with a floor of 2.5 that
  // softens thin lines so they do not break up at small sizes.
  const Float aa = std::clamp(std::max(H / bh, W / bw), 2.5, 8.0);
  std::vector<UChar> buffer(size_t(bw) * size_t(bh) * 3, 0);
  // Every sixteenth row asks the thread whether to stop. Once one sees a break, rows not yet
  // started return at once, and the method returns false before the bitmap is written.
  std::atomic<bool> cancel{false};
  FillRows(bh, [&](Int row) {
    if (cancel.load(std::memory_order_relaxed)) return;
    if (row % 16 == 0 && thread && thread->TestBreak()) {
      cancel.store(true);
      return;
    }
    UChar* out = &buffer[size_t(row) * size_t(bw) * 3];
    for (Int32 i = 0; i < bw; ++i) {
      const maxon::Vec3 c = card->ComposePixel(p, (i + 0.5) / bw * W, (Float(row) + 0.5) / bh * H, aa);
      // Linear colours are encoded to sRGB here; otherwise the values are just rounded to bytes.
      out[3 * i + 0] = linear ? LinearToSRGBByte(c.x) : ToByte(c.x);
      out[3 * i + 1] = linear ? LinearToSRGBByte(c.y) : ToByte(c.y);
      out[3 * i + 2] = linear ? LinearToSRGBByte(c.z) : ToByte(c.z);
    }
  });
  if (cancel.load()) return false;
  WriteRows(bitmap, buffer, bw, bh);
  return true;
}

Bool TestPatternShader::BakeRegion(BaseShader* sh, BaseBitmap* bitmap, Float uMin, Float vMin, Float uMax,
                                   Float vMax) {
  const BaseContainer* data = sh ? sh->GetDataInstance() : nullptr;
  if (!data || !bitmap) return false;
  const Int32 bw = bitmap->GetBw(), bh = bitmap->GetBh();
  if (bw <= 0 || bh <= 0) return false;
  // The bake always works linear and encodes to sRGB; it loads a card of its own so that
  // a render sampling this shader keeps its own settings.
  auto card = std::make_unique<TestPatternCard>();
  card->LoadParams(data, sh->GetDocument(), true);
  const Params& p = card->params;
  // A reversed rectangle gives a negative step and a mirrored bake, hence the absolute values in
  // the ramp below.
  const Float du = (uMax - uMin) / bw, dv = (vMax - vMin) / bh;
  const Float aa = std::clamp(std::max(std::fabs(dv) * p.height, std::fabs(du) * p.width), 0.75, 8.0);
  std::vector<UChar> buffer(size_t(bw) * size_t(bh) * 3, 0);
  FillRows(bh, [&](Int row) {
    const Float v = vMin + (Float(row) + 0.5) * dv;
    if (v < 0 || v > 1) return;
    UChar* out = &buffer[size_t(row) * size_t(bw) * 3];
    for (Int32 i = 0; i < bw; ++i) {
      const Float u = uMin + (i + 0.5) * du;
      // The test uses the pixel centre. Baking u from -0.5 to 0.5 into 100 pixels leaves the first
      // 50 black, and pixel 50 samples u = 0.005.
      if (u < 0 || u > 1) continue;
      const maxon::Vec3 c = card->ComposePixel(p, u * p.width, v * p.height, aa);
      out[3 * i + 0] = LinearToSRGBByte(c.x);
      out[3 * i + 1] = LinearToSRGBByte(c.y);
      out[3 * i + 2] = LinearToSRGBByte(c.z);
    }
  });
  WriteRows(bitmap, buffer, bw, bh);
  return true;
}

Bool TestPatternBakeRegion(BaseShader* shader, BaseBitmap* bitmap, Float uMin, Float vMin, Float uMax, Float vMax) {
  // The type test must come before GetNodeData, which hands back the node's data as the class
  // asked for; another shader's data would be misread.
  if (!shader || shader->GetType() != ID_TESTPATTERN_SHADER) return false;
  auto* data = shader->GetNodeData<TestPatternShader>();
  return data && data->BakeRegion(shader, bitmap, uMin, vMin, uMax, vMax);
}

Bool RegisterTestPatternShader() {
  maxon::ApplicationOutput("TarselEngine: Test Pattern shader build 2026-09-17 (issue #68 numbered card)");
  if (!RegisterShaderPlugin(ID_TESTPATTERN_SHADER, String("Test Pattern"), 0, TestPatternShader::Alloc,
                            String("Xtestpattern"), 0))
    return false;
  // The icon is optional: without one the shader stays registered and the function still returns
  // true.
  if (const BwIconPtr icon{BwMakeCommandIcon(BwIcon::TEST_PATTERN)})
    RegisterIcon(ID_TESTPATTERN_SHADER, icon.get(), 0, 0, -1, -1, 3);
  return true;
}

} // namespace cinema
