// The Test Pattern shader's texts and pictures: layers built from the parameters, over
// process-wide caches of rasterised texts and decoded pictures shared by every shader,
// render thread and bake.
#include "shader/testpattern_shader.h"

#include "ground/host_ptr.h"
#include "ground/plugin_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace cinema {
namespace {

namespace fs = std::filesystem;

// Builds the layers of a test card from its parameters: BuildTextLayers fills eight text slots and
// BuildImageLayers three picture slots. Both get their rasters from two process-wide caches
// through SharedTextRaster and SharedImageRaster, which look a key up, build the raster on a miss
// and insert it. A layer holds a shared pointer, so its raster survives eviction from the cache.
// Position, colour and opacity live in the layer, while a raster may serve several layers at once
// and must not be changed once inserted.
constexpr size_t kTextBudget = size_t(192) << 20;
// The shift by 20 turns MiB into bytes, here 96 MiB. The budget limits what the cache itself
// holds; rasters evicted while a layer still uses them no longer count.
constexpr size_t kImageBudget = size_t(96) << 20;

std::string ToUtf8(const String& s) { return s.GetUtf8(); }

Float Clamp01(Float v) { return std::clamp(v, 0.0, 1.0); }

// A local static is built on first use, and the language makes that safe when several threads
// arrive together.
MireRasterCache<MireTextRaster>& TextCache() {
  static MireRasterCache<MireTextRaster> cache(kTextBudget);
  return cache;
}
MireRasterCache<const MireImageRaster>& ImageCache() {
  static MireRasterCache<const MireImageRaster> cache(kImageBudget);
  return cache;
}

// Finds the inclusive box of non-zero coverage, taken from the outline when there is one and from
// the fill otherwise. Ink in columns 3 to 7 gives inkX0 = 3 and inkX1 = 7. Without ink the box
// stays inverted (inkX1 = -1), which BuildTextLayer tests to drop the text.
void InkBox(MireTextRaster& r) {
  const auto& g = r.glyphs;
  const auto& cov = g.outline.empty() ? g.coverage : g.outline;
  r.inkX0 = g.width;
  r.inkY0 = g.height;
  r.inkX1 = -1;
  r.inkY1 = -1;
  // A buffer shorter than width x height keeps the box empty, so the loop cannot read past its
  // end.
  if (cov.size() < size_t(g.width) * size_t(g.height)) return;
  for (Int32 y = 0; y < g.height; ++y) {
    const uint8_t* row = cov.data() + size_t(y) * size_t(g.width);
    for (Int32 x = 0; x < g.width; ++x) {
      if (!row[x]) continue;
      r.inkX0 = std::min(r.inkX0, x);
      r.inkX1 = std::max(r.inkX1, x);
      r.inkY0 = std::min(r.inkY0, y);
      r.inkY1 = std::max(r.inkY1, y);
    }
  }
}

// The picture file as stored, or found next to the document (also in its "tex" folder).
Bool ResolvePicture(const Filename& stored, const BaseDocument* doc, Filename& out) {
  if (stored.IsEmpty()) return false;
  if (GeFExist(stored)) {
    out = stored;
    return true;
  }
  // Without a document, or with one that has no path yet, only the stored name itself can match.
  if (!doc) return false;
  const Filename base = doc->GetDocumentPath();
  if (base.IsEmpty()) return false;
  const Filename tex("tex");
  const Filename last = stored.GetFile();
  // The first existing candidate wins. For "pics/logo.png" these are, from the document's folder,
  // pics/logo.png, tex/pics/logo.png, logo.png and tex/logo.png, so a picture moved beside the
  // document is still found.
  for (const Filename& candidate : {base + stored, base + tex + stored, base + last, base + tex + last}) {
    if (GeFExist(candidate)) {
      out = candidate;
      return true;
    }
  }
  return false;
}

} // namespace

// The file is read once per process, on the first call, and the result is kept, an empty one
// included. Callers get either the whole file or an empty vector.
const std::vector<uint8_t>& MireFontBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out;
    fs::path folder;
    const fs::path& root = GetPluginRootPath();
    // With an error code, exists() reports a failure as false instead of throwing.
    std::error_code ec;
    // Without an installed folder, the plug-in folder the build lays out.
    if (!root.empty() && fs::exists(root / "res" / "fonts", ec)) folder = root / "res" / "fonts";
    else folder = fs::path(BW_DEV_CATALOG_ROOT) / "plugin" / "beamwright" / "res" / "fonts";
    // Opening at the end makes tellg() return the file's size; a failed tellg() gives -1, which
    // the range test below refuses.
    std::ifstream in(folder / "DejaVuSans.ttf", std::ios::binary | std::ios::ate);
    if (!in) return out;
    const std::streamoff size = in.tellg();
    // A font file is a few MiB; anything far larger is not one.
    if (size <= 0 || size > (std::streamoff(64) << 20)) return out;
    out.resize(size_t(size));
    in.seekg(0);
    // A short read empties the vector, so a partial font never reaches the rasteriser.
    if (!in.read(reinterpret_cast<char*>(out.data()), size)) out.clear();
    return out;
  }();
  return bytes;
}

// Returns the raster for a field on a card of this size, or null when the font could not be read.
// A raster that failed (glyphs.ok false) is returned and cached too, so callers must test ok.
std::shared_ptr<MireTextRaster> SharedTextRaster(const kestrune::mire::TextField& field, Int32 width, Int32 height) {
  // Colours and opacities are left out of the key, so recolouring reuses the raster.
  char suffix[192];
  // The suffix has exactly eight bars and otherwise just numbers, so a text with bars of its own
  // cannot produce another field's key. Numbers equal to six significant digits share a raster.
  std::snprintf(suffix, sizeof suffix, "|%d|%d|%.6g|%.6g|%.6g|%.6g|%.6g|%.6g", int(width), int(height),
                field.size, field.anchorX, field.anchorY, field.outlinePx, field.inkHeight, field.outlineRel);
  std::string key = field.text + suffix;
  if (auto hit = TextCache().Find(key)) return hit;

  const auto& font = MireFontBytes();
  if (font.empty()) return nullptr;
  auto raster = std::make_shared<MireTextRaster>();
  raster->glyphs = kestrune::mire::RasterizeField(field, width, height, font.data(), int(font.size()));
  // The ink box is set before the insert, because other threads can get the raster from the cache
  // from then on.
  if (raster->glyphs.ok) InkBox(*raster);
  // The size is taken before the key is moved away in the next statement.
  const size_t bytes = key.size() + raster->glyphs.coverage.size() + raster->glyphs.outline.size();
  TextCache().Insert(std::move(key), raster, bytes);
  return raster;
}

// Decodes a picture, shrunk by a whole factor towards targetWidth, with its colours multiplied by
// their alpha. A file that cannot be decoded is cached as well, with empty pixels, so it is not
// tried again while that entry stays.
std::shared_ptr<const MireImageRaster> SharedImageRaster(const Filename& file, Int32 targetWidth) {
  Int32 t[6] = {0, 0, 0, 0, 0, 0};
  // The file's time is part of the key, so a picture saved anew is decoded anew; a time that
  // cannot be read counts as zeros.
  if (!GeGetFileTime(file, t[0], t[1], t[2], t[3], t[4], t[5])) std::fill(std::begin(t), std::end(t), 0);
  char suffix[96];
  std::snprintf(suffix, sizeof suffix, "|%d|%d-%d-%d-%d-%d-%d", int(targetWidth), int(t[0]), int(t[1]), int(t[2]),
                int(t[3]), int(t[4]), int(t[5]));
  std::string key = ToUtf8(file.GetString()) + suffix;
  if (auto hit = ImageCache().Find(key)) return hit;

  auto picture = std::make_shared<MireImageRaster>();
  HostPtr<BaseBitmap> bmp(BaseBitmap::Alloc());
  if (bmp && bmp->Init(file, -1) == IMAGERESULT::OK && bmp->GetBw() > 0 && bmp->GetBh() > 0) {
    const Int32 bw = bmp->GetBw();
    const Int32 bh = bmp->GetBh();
    // Rounding the factor down keeps the result at least as wide as the target, unless the picture
    // itself is narrower. A 4000 pixel picture for a target of 1500 gives s = 2 and 2000 pixels;
    // one of 1000 gives 0, raised to 1.
    Int32 s = targetWidth > 0 ? bw / targetWidth : 1;
    if (s < 2) s = 1;
    // Columns left over by the division are dropped: 4001 pixels at s = 2 give 2000. A side
    // shorter than s still gives one pixel.
    const Int32 w = std::max(bw / s, 1);
    const Int32 h = std::max(bh / s, 1);
    picture->width = w;
    picture->height = h;
    picture->rgba.assign(size_t(w) * size_t(h) * 4, 0);
    BaseBitmap* alpha = bmp->GetInternalChannel();
    std::vector<UChar> row(size_t(bw) * 3);
    // Sums for one output row at a time, four channels per pixel, so memory depends on the width
    // and not on the whole picture.
    std::vector<double> sums(size_t(w) * 4);
    const double n = double(s) * double(s);
    for (Int32 oy = 0; oy < h; ++oy) {
      std::fill(sums.begin(), sums.end(), 0.0);
      for (Int32 sy = oy * s; sy < oy * s + s && sy < bh; ++sy) {
        bmp->GetPixelCnt(0, sy, bw, row.data());
        for (Int32 ox = 0; ox < w; ++ox) {
          double* sum = &sums[size_t(ox) * 4];
          for (Int32 sx = ox * s; sx < ox * s + s && sx < bw; ++sx) {
            const UChar* px = &row[size_t(sx) * 3];
            if (alpha) {
              UInt16 a = 255;
              bmp->GetAlphaPixel(alpha, sx, sy, &a);
              // Weighting by alpha keeps the colour of transparent pixels out of the average. In a
              // 2 x 2 block with one opaque red pixel and three transparent ones, red and alpha
              // both sum to 255 and become 64.
              sum[0] += px[0] * double(a) / 255.0;
              sum[1] += px[1] * double(a) / 255.0;
              sum[2] += px[2] * double(a) / 255.0;
              sum[3] += a;
            } else {
              sum[0] += px[0];
              sum[1] += px[1];
              sum[2] += px[2];
              // A picture without an alpha channel counts as opaque.
              sum[3] += 255.0;
            }
          }
        }
      }
      uint8_t* out = &picture->rgba[size_t(oy) * size_t(w) * 4];
      // Adding 0.5 rounds to the nearest value; the limit catches a full 255, which would become
      // 255.5.
      for (size_t k = 0; k < sums.size(); ++k) out[k] = uint8_t(std::min(sums[k] / n + 0.5, 255.0));
    }
  }
  const size_t bytes = key.size() + picture->rgba.size();
  std::shared_ptr<const MireImageRaster> shared = picture;
  ImageCache().Insert(std::move(key), shared, bytes);
  return shared;
}

MireCacheStats TextRasterCacheStats() { return TextCache().Stats(); }
MireCacheStats ImageRasterCacheStats() { return ImageCache().Stats(); }

// Both caches stop evicting for as long as this object lives. Each cache counts its keeps, so
// these objects may overlap.
MireRasterKeep::MireRasterKeep() {
  TextCache().Keep();
  ImageCache().Keep();
}

// When the last keep ends, each cache evicts at once, oldest use first, until it fits its budget
// or one raster is left.
MireRasterKeep::~MireRasterKeep() {
  TextCache().Release();
  ImageCache().Release();
}

String TestPatternCard::BuildResString(Int32 width, Int32 height) {
  return String(std::to_string(width) + " x " + std::to_string(height));
}

// The given ratio is used when both its sides are above 0; otherwise the card's size is reduced by
// its greatest common divisor. For 1920 x 1080 the loop runs through 840, 240 and 120 to 0, so g =
// 120 and the text is 16:9.
String TestPatternCard::BuildRatioString(Int32 ratioW, Int32 ratioH, Int32 width, Int32 height) {
  if (ratioW > 0 && ratioH > 0) return String(std::to_string(ratioW) + ":" + std::to_string(ratioH));
  int64_t a = std::llabs(int64_t(width));
  int64_t b = std::llabs(int64_t(height));
  while (b != 0) {
    const int64_t r = a % b;
    a = b;
    b = r;
  }
  // A size of 0 x 0 has the divisor 0; using 1 keeps the divisions below defined.
  const int64_t g = a < 2 ? 1 : a;
  return String(std::to_string(width / g) + ":" + std::to_string(height / g));
}

void TestPatternCard::BuildTextLayer(TextLayer& layer, const String& text, Float size, Float anchorX, Float anchorY,
                                     Float outlinePx, const maxon::Vec3& color, const maxon::Vec3& outlineColor,
                                     Float opacity, Int32 width, Int32 height, Float inkHeight, Float outlineRel,
                                     Float outlineOpacity) {
  // The layer is reset first, so a text that is empty, invisible or fails to rasterise leaves an
  // empty slot and not the previous content.
  layer = TextLayer();
  if (text.IsEmpty() || !(opacity > 0)) return;
  kestrune::mire::TextField field;
  field.text = ToUtf8(text);
  field.size = size;
  field.inkHeight = std::max(inkHeight, 0.0);
  field.outlineRel = std::max(outlineRel, 0.0);
  field.anchorX = anchorX;
  field.anchorY = anchorY;
  field.outlinePx = std::max(outlinePx, 0.0);
  auto raster = SharedTextRaster(field, width, height);
  // A text with nothing to draw, such as blanks only, has an inverted ink box and gets no layer.
  if (!raster || !raster->glyphs.ok || raster->inkX1 < raster->inkX0) return;
  layer.ok = true;
  layer.x = raster->glyphs.x;
  layer.y = raster->glyphs.y;
  layer.width = raster->glyphs.width;
  layer.height = raster->glyphs.height;
  // The raster is moved only after its position and size were copied; the local pointer is null
  // from here on.
  layer.raster = std::move(raster);
  layer.color = color;
  layer.outlineColor = outlineColor;
  layer.opacity = std::min(opacity, 1.0);
  // A negative outline opacity means that the outline follows the fill's.
  layer.outlineOpacity = std::min(outlineOpacity < 0 ? opacity : outlineOpacity, 1.0);
}

void TestPatternCard::BuildTextLayers(const BaseContainer* data, Int32 width, Int32 height) {
  // Without data an empty container stands in, so each read below gives its default.
  const BaseContainer empty;
  const BaseContainer& bc = data ? *data : empty;
  const Bool cardStyle = bc.GetBool(TP_CARD_TEXT_STYLE, true);
  maxon::Vec3 color{0, 0, 0}, outline{1, 1, 1};
  // The card style is a black fill at 0.65 with a white outline at 0.45; the colour parameters are
  // read only outside it. A text opacity of 0.5 brings these to 0.325 and 0.225.
  Float fillOpacity = 0.65, outlineOpacity = 0.45;
  if (!cardStyle) {
    color = bc.GetVector(TP_TEXT_COLOR, Vector(1, 1, 1));
    outline = bc.GetVector(TP_TEXT_OUTLINE_COLOR, Vector(0, 0, 0));
    fillOpacity = outlineOpacity = 1;
  }
  const Float global = bc.GetFloat(TP_TEXT_OPACITY, 1.0);
  fillOpacity *= global;
  outlineOpacity *= global;
  // In the texts the element scale widens the outline and nothing else: a width of 2 at scale 3
  // gives 6 pixels.
  const Float scale = Float(std::clamp(bc.GetInt32(TP_ELEMENT_SCALE, 1), 1, 4));
  const Float outlinePx = bc.GetFloat(TP_TEXT_OUTLINE_WIDTH, 2.0) * scale;
  // The label and the name always grow their outline with the font; the other texts only
  // in the card style.
  const Float growingOutline = outlinePx > 0 ? 0.03 : 0.0;
  const Float outlineRel = cardStyle ? growingOutline : 0.0;
  // A hidden text becomes an empty string, which still goes through BuildTextLayer and so clears
  // its slot.
  auto shown = [&](Int32 show, const String& text) { return bc.GetBool(show, true) ? text : String(); };
  // One text of the card; `share` is its own opacity, applied to both fill and outline.
  auto place = [&](TextLayer& layer, const String& text, Float size, Float x, Float y, Float inkHeight, Float rel,
                   Float share) {
    BuildTextLayer(layer, text, size, x, y, outlinePx, color, outline, fillOpacity * share, width, height, inkHeight,
                   rel, outlineOpacity * share);
  };

  place(textLayers[0], shown(TP_LABEL_SHOW, bc.GetString(TP_LABEL_TEXT)), bc.GetFloat(TP_LABEL_SIZE, 0.08),
        bc.GetFloat(TP_LABEL_X, 0.5), bc.GetFloat(TP_LABEL_Y, 0.5), 0, growingOutline,
        Clamp01(bc.GetFloat(TP_LABEL_OPACITY, 0.5)));
  // The name is the one text given an ink height; the others pass 0. Its scale is held within 0.25
  // to 4 and the product stops at 1: scale 2 with height 0.7 would be 1.4 and becomes 1.
  const Float nameHeight =
      std::min(1.0, std::clamp(bc.GetFloat(TP_NAME_SCALE, 1.0), 0.25, 4.0) * bc.GetFloat(TP_NAME_HEIGHT, 0.7));
  place(textLayers[1], shown(TP_NAME_SHOW, bc.GetString(TP_NAME_TEXT)), 0.05, bc.GetFloat(TP_NAME_X, 0.5),
        bc.GetFloat(TP_NAME_Y, 0.5), nameHeight, growingOutline, Clamp01(bc.GetFloat(TP_NAME_OPACITY, 1.0)));
  place(textLayers[2], shown(TP_INFO_SHOW, bc.GetString(TP_INFO_TEXT)), bc.GetFloat(TP_INFO_SIZE, 0.035),
        bc.GetFloat(TP_INFO_X, 0.5), bc.GetFloat(TP_INFO_Y, 0.96), 0, outlineRel,
        Clamp01(bc.GetFloat(TP_INFO_OPACITY, 0.6)));
  place(textLayers[3], shown(TP_RESOLUTION_SHOW, BuildResString(width, height)),
        bc.GetFloat(TP_RESOLUTION_SIZE, 0.05), bc.GetFloat(TP_RESOLUTION_X, 0.04),
        bc.GetFloat(TP_RESOLUTION_Y, 0.96), 0, outlineRel, 1.0);
  const String ratio =
      BuildRatioString(bc.GetInt32(TP_ASPECT_WIDTH, 0), bc.GetInt32(TP_ASPECT_HEIGHT, 0), width, height);
  place(textLayers[4], shown(TP_ASPECT_SHOW, ratio), bc.GetFloat(TP_ASPECT_SIZE, 0.05), bc.GetFloat(TP_ASPECT_X, 0.96),
        bc.GetFloat(TP_ASPECT_Y, 0.95), 0, outlineRel, 1.0);
  for (Int32 k = 0; k < 3; ++k) {
    // The free texts use blocks of parameters 10 ids apart, with the TP_RUN_ values as offsets
    // inside a block; the pictures are laid out the same way.
    const Int32 id = TP_FREE_TEXT_1 + 10 * k;
    place(textLayers[5 + k], shown(id + TP_RUN_SHOW, bc.GetString(id + TP_RUN_CONTENT)),
          bc.GetFloat(id + TP_RUN_SIZE, 0.035), bc.GetFloat(id + TP_RUN_X, 0.04),
          bc.GetFloat(id + TP_RUN_Y, kFreeTextY[k]), 0, outlineRel, Clamp01(bc.GetFloat(id + TP_RUN_OPACITY, 1.0)));
  }
}

void TestPatternCard::BuildImageLayers(const BaseContainer* data, const BaseDocument* doc, Int32 width,
                                       Int32 height) {
  const BaseContainer empty;
  const BaseContainer& bc = data ? *data : empty;
  for (Int32 i = 0; i < 3; ++i) {
    ImageLayer& layer = imageLayers[i];
    // Reset before the checks, so each continue below leaves this slot empty.
    layer = ImageLayer();
    const Int32 id = TP_IMAGE_1 + 10 * i;
    const Float opacity = Clamp01(bc.GetFloat(id + TP_RUN_OPACITY, 1.0));
    if (!bc.GetBool(id + TP_RUN_SHOW, true) || !(opacity > 0)) continue;
    Filename file;
    if (!ResolvePicture(bc.GetFilename(id + TP_RUN_CONTENT), doc, file)) continue;
    // The size is a share of the card's width: 0.12 of 1920 is 230.4 pixels, and the raster is
    // requested for 231.
    const Float t = Clamp01(bc.GetFloat(id + TP_RUN_SIZE, 0.12)) * Float(width);
    if (t < 1) continue;
    auto picture = SharedImageRaster(file, Int32(std::ceil(t)));
    if (!picture || picture->width <= 0 || picture->height <= 0) continue;
    const Float h = Float(picture->height) * t / Float(picture->width);
    Float drawnW = t, drawnH = h;
    // A picture taller than the card is fitted to its height in the same shape. On 1920 x 1080 at
    // size 0.5, a 1000 x 2000 picture would be 960 x 1920 and is drawn 540 x 1080.
    if (Float(height) < h) {
      drawnH = Float(height);
      drawnW = Float(height) / h * t;
    }
    layer.ok = true;
    layer.width = drawnW;
    layer.height = drawnH;
    // The position is a share of the space left over, so 0 and 1 touch opposite edges and the
    // picture stays on the card. A width of 540 at 0.5 starts at 690 on 1920.
    layer.x = Clamp01(bc.GetFloat(id + TP_RUN_X, 0.0)) * (Float(width) - drawnW);
    layer.y = Clamp01(bc.GetFloat(id + TP_RUN_Y, 0.0)) * (Float(height) - drawnH);
    layer.raster = std::move(picture);
    layer.opacity = opacity;
  }
}

// Gives up the layers' hold on their rasters; the caches keep theirs until eviction.
void TestPatternCard::ClearLayers() {
  for (auto& l : textLayers) l = TextLayer();
  for (auto& l : imageLayers) l = ImageLayer();
}

} // namespace cinema
