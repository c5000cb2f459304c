/*
 * Draws shapes, images and text in software into an RGB bitmap with a separate alpha channel. Init
 * makes the bitmap and opens the clip rectangle to its full size; it has to come first, because
 * drawing without a bitmap does nothing. Shapes come down to Span for horizontal runs and Plot for
 * single pixels, which overwrite with the current colour, while text and the blits that do not
 * copy go through Blend, which mixes by coverage. Span and Blend write straight into the pixel
 * rows, so they depend on the clip rectangle staying inside the map. Text uses the font chosen by
 * SetFont, or a shared default, and takes its glyph coverage from a cache.
 */
#include <cinema/clipmap.h>

#include "bitmap_access.h"
#include "fonts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <maxon/string.h>

namespace cinema {

// A chosen face with the faces to try, in order, for characters it lacks. The face may be null
// when no default face was found, so the text methods test it before using its metrics.
struct ClipMapFont {
  std::shared_ptr<const hostfont::Face> face;
  std::vector<std::shared_ptr<const hostfont::Face>> fallbacks;
};

namespace {

// Longest side, in pixels, of a glyph box that Rasterised will fill. A larger glyph is treated as
// empty: it draws nothing, but TextAt still advances the pen past it.
constexpr Int32 kMaxGlyphBox = 4096;

// The face that draws c: the chosen one, else the first fallback that has it. Only glyphs
// the face's check found drawable are taken.
const hostfont::Face* FaceFor(const ClipMapFont& font, char32_t c, int& glyph) {
  // Glyph index 0 means the face has no such character, so it serves as the "not found" value here
  // and for the caller.
  if (font.face && (glyph = font.face->GlyphOf(c)) != 0) return font.face.get();
  for (const auto& f : font.fallbacks)
    if ((glyph = f->GlyphOf(c)) != 0) return f.get();
  glyph = 0;
  return nullptr;
}

// Pixels per font unit, with the size taken as the height of the em square and not of ascent plus
// descent. In a face with 2048 units to the em, size 12 gives 12 / 2048, so an advance of 1024
// units becomes 6 pixels.
float ScaleOf(const hostfont::Face& face, Float size) {
  return stbtt_ScaleForMappingEmToPixels(&face.info, float(size));
}

std::shared_ptr<const ClipMapFont> MakeFont(std::shared_ptr<const hostfont::Face> face) {
  // One font per face: faces and the fallback list live as long as the font library, so
  // a font once made never changes and selecting it again costs a look-up.
  static std::mutex lock;
  // Keyed by the face's address. Each finished entry holds a shared pointer to its face, so that
  // address cannot be reused by another face while the entry exists. The map itself is never
  // deleted.
  static auto* made = new std::map<const hostfont::Face*, std::shared_ptr<const ClipMapFont>>();
  std::lock_guard guard(lock);
  // operator[] adds an empty entry for a new face, and the test below takes an empty entry as "not
  // made yet". The lock must be held until the return, as the reference points into the shared
  // map.
  std::shared_ptr<const ClipMapFont>& font = (*made)[face.get()];
  if (!font) {
    auto fresh = std::make_shared<ClipMapFont>();
    // The map key was taken from face.get() above, so the pointer can be moved from here.
    fresh->face = std::move(face);
    fresh->fallbacks = hostfont::FallbackFaces();
    font = std::move(fresh);
  }
  return font;
}

// Writes the four keys that SetFont and GetFontName read back, so a description from
// EnumerateFonts or GetDefaultFont can be handed to SetFont as it is.
template <typename FontFile>  // a face or a font list entry
void FillDescription(const FontFile& font, BaseContainer* d) {
  d->SetString(FONT_FAMILY, String(font.family));
  d->SetString(FONT_STYLE, String(font.style));
  d->SetString(FONT_DISPLAY, String(font.display));
  d->SetString(FONT_PATH, String(font.path));
}

} // namespace

// Gives null instead of throwing when the object itself cannot be allocated.
GeClipMap* GeClipMap::Alloc() { return new (std::nothrow) GeClipMap(); }

// Takes the pointer by reference and nulls it, so the caller is not left holding a deleted map. A
// null pointer is accepted.
void GeClipMap::Free(GeClipMap*& cm) {
  delete cm;
  cm = nullptr;
}

GeClipMap::~GeClipMap() { BaseBitmap::Free(_bmp); }

// Accepts 24 or 32 bits, but makes a 32-bit bitmap for both. The new bitmap is fully set up before
// the old one is freed, so a failed call leaves the map and its clip rectangle as they were.
IMAGERESULT GeClipMap::Init(Int32 w, Int32 h, Int32 bits) {
  if (bits != 32 && bits != 24) return IMAGERESULT::PARAM_ERROR;
  BaseBitmap* bmp = BaseBitmap::Alloc();
  if (!bmp) return IMAGERESULT::OUTOFMEMORY;
  const IMAGERESULT res = bmp->Init(w, h, 32);
  if (res != IMAGERESULT::OK) {
    BaseBitmap::Free(bmp);
    return res;
  }
  BaseBitmap::Free(_bmp);
  _bmp = bmp;
  // Must follow the assignment of _bmp, because the new clip limits are read from the new bitmap's
  // size.
  ResetClipRect();
  return IMAGERESULT::OK;
}

// Makes the map the size of the source and copies its colour and alpha. Storage is copied whole
// where the layouts match; otherwise each pixel goes through the bitmap's own accessors.
IMAGERESULT GeClipMap::Init(const BaseBitmap* src) {
  if (!src) return IMAGERESULT::PARAM_ERROR;
  const IMAGERESULT res = Init(src->GetBw(), src->GetBh(), 32);
  if (res != IMAGERESULT::OK) return res;
  BaseBitmap* alpha = _bmp->GetInternalChannel();
  // Equal byte counts show that the source rows have the same layout as the new ones. A source
  // without channels but with another storage size takes the pixel loop below.
  if (src->GetChannelCount() == 0 && BitmapAccess::Pixels(*src).size() == BitmapAccess::Pixels(*_bmp).size()) {
    // An RGB bitmap: its rows as they are, opaque.
    BitmapAccess::Pixels(*_bmp) = BitmapAccess::Pixels(*src);
    if (alpha) std::fill(BitmapAccess::Pixels(*alpha).begin(), BitmapAccess::Pixels(*alpha).end(), UChar(255));
    return IMAGERESULT::OK;
  }
  for (Int32 y = 0; y < src->GetBh(); ++y)
    for (Int32 x = 0; x < src->GetBw(); ++x) {
      UInt16 r, g, b, a;
      src->GetPixel(x, y, &r, &g, &b);
      src->GetAlphaPixel(src->GetInternalChannel(), x, y, &a);
      _bmp->SetPixel(x, y, r, g, b);
      _bmp->SetAlphaPixel(alpha, x, y, a);
    }
  return IMAGERESULT::OK;
}

Int32 GeClipMap::GetBw() const { return _bmp ? _bmp->GetBw() : 0; }
Int32 GeClipMap::GetBh() const { return _bmp ? _bmp->GetBh() : 0; }

// Clamping here lets Span and Blend cast the components to UChar without wrapping: 300 is kept as
// 255 and -5 as 0.
void GeClipMap::SetColor(Int32 r, Int32 g, Int32 b, Int32 a) {
  _r = std::clamp(r, 0, 255);
  _g = std::clamp(g, 0, 255);
  _b = std::clamp(b, 0, 255);
  _a = std::clamp(a, 0, 255);
}

// Overwrites colour and alpha without blending. The clip limits are inclusive on all four sides,
// and a point outside them is ignored.
void GeClipMap::SetPixelRGBA(Int32 x, Int32 y, Int32 r, Int32 g, Int32 b, Int32 a) {
  if (!_bmp || x < _cx1 || y < _cy1 || x > _cx2 || y > _cy2) return;
  _bmp->SetPixel(x, y, r, g, b);
  _bmp->SetAlphaPixel(_bmp->GetInternalChannel(), x, y, a);
}

// Reads anywhere in the map, regardless of the clip rectangle. Points outside the map, or a map
// without a bitmap, give four zeros, and any of the output pointers may be null.
void GeClipMap::GetPixelRGBA(Int32 x, Int32 y, Int32* r, Int32* g, Int32* b, Int32* a) const {
  UInt16 cr = 0, cg = 0, cb = 0, ca = 0;
  if (_bmp && x >= 0 && y >= 0 && x < GetBw() && y < GetBh()) {
    _bmp->GetPixel(x, y, &cr, &cg, &cb);
    _bmp->GetAlphaPixel(_bmp->GetInternalChannel(), x, y, &ca);
  }
  if (r) *r = cr;
  if (g) *g = cg;
  if (b) *b = cb;
  if (a) *a = ca;
}

void GeClipMap::SetClipRect(Int32 x1, Int32 y1, Int32 x2, Int32 y2) {
  // Kept inside the map; a crossed rectangle clips everything away.
  _cx1 = std::max(0, x1);
  // The limits are inclusive, so the largest allowed is size minus one. Without a bitmap the size
  // is 0 and the upper limits become -1, which leaves an empty rectangle.
  _cy1 = std::max(0, y1);
  _cx2 = std::min(GetBw() - 1, x2);
  _cy2 = std::min(GetBh() - 1, y2);
}

void GeClipMap::ResetClipRect() {
  _cx1 = 0;
  _cy1 = 0;
  _cx2 = GetBw() - 1;
  _cy2 = GetBh() - 1;
}

void GeClipMap::Plot(Int32 x, Int32 y) { SetPixelRGBA(x, y, _r, _g, _b, _a); }

// Fills the pixels x1 to x2 of one row, both ends included, with the current colour and alpha. The
// caller must pass x1 <= x2, since a crossed pair is taken as empty and not swapped.
void GeClipMap::Span(Int32 y, Int32 x1, Int32 x2) {
  if (!_bmp || y < _cy1 || y > _cy2) return;
  x1 = std::max(x1, _cx1);
  x2 = std::min(x2, _cx2);
  if (x1 > x2) return;
  // Straight into the rows: spans are what every fill is made of.
  const size_t w = size_t(_bmp->GetBw());
  // Three bytes a pixel, rows packed without padding. The clipping above is the only bounds check
  // before these raw writes.
  UChar* rgb = BitmapAccess::Pixels(*_bmp).data() + (size_t(y) * w + size_t(x1)) * 3;
  const size_t bytes = size_t(x2 - x1 + 1) * 3;
  rgb[0] = UChar(_r);
  rgb[1] = UChar(_g);
  rgb[2] = UChar(_b);
  // The first pixel copied onto the rest of the run, doubling each time.
  for (size_t done = 3; done < bytes;) {
    // For 5 pixels, 15 bytes, the copies are 3, 6 and 3 bytes after the first pixel, so done goes
    // 3, 6, 12, 15. Source and target never overlap because n is at most done.
    const size_t n = std::min(done, bytes - done);
    std::memcpy(rgb + done, rgb, n);
    done += n;
  }
  if (BaseBitmap* alpha = _bmp->GetInternalChannel())
    std::fill_n(BitmapAccess::Pixels(*alpha).data() + size_t(y) * w + size_t(x1), size_t(x2 - x1 + 1), UChar(_a));
}

namespace {
// std::lround for a value from 0 to a few thousand, without the library call that every
// blended glyph pixel made three or four times: the fraction below the whole part is
// exact, and a half rounds up as lround rounds it away from zero.
Int32 RoundHalfUp(Float v) {
  // The cast drops the fraction, which is the same as rounding down only because v is not
  // negative. So 127.5 gives 128 and 127.4 gives 127.
  const Int32 whole = Int32(v);
  return v - whole >= 0.5 ? whole + 1 : whole;
}
} // namespace

// Lays the current colour over one pixel, with coverage times _a as its opacity, and keeps the
// stored colour straight, not premultiplied. Half coverage of opaque white over opaque black gives
// oa = 1 and 127.5, stored as 128. Over a fully transparent pixel, da is 0 and the division by oa
// gives back the ink colour unmixed, with alpha 128.
void GeClipMap::Blend(Int32 x, Int32 y, Float coverage) {
  if (!_bmp || x < _cx1 || y < _cy1 || x > _cx2 || y > _cy2 || coverage <= 0) return;
  const Float sa = std::min(1.0, coverage) * _a / 255.0;
  // Straight on the pixel's bytes (the clip keeps it inside the map).
  const size_t i = size_t(y) * size_t(_bmp->GetBw()) + size_t(x);
  UChar* rgb = BitmapAccess::Pixels(*_bmp).data() + i * 3;
  BaseBitmap* alpha = _bmp->GetInternalChannel();
  UChar* ap = alpha ? BitmapAccess::Pixels(*alpha).data() + i : nullptr;
  // A bitmap without an alpha channel counts as opaque.
  const Float da = (ap ? *ap : 255) / 255.0;
  const Float oa = sa + da * (1 - sa);
  auto mix = [&](Int32 s, Int32 d) {
    // oa is 0 when both the ink and the pixel are fully transparent; the test avoids dividing by
    // zero and stores black.
    return oa <= 0 ? 0 : std::clamp(RoundHalfUp((s * sa + d * da * (1 - sa)) / oa), 0, 255);
  };
  rgb[0] = UChar(mix(_r, rgb[0]));
  rgb[1] = UChar(mix(_g, rgb[1]));
  rgb[2] = UChar(mix(_b, rgb[2]));
  if (ap) *ap = UChar(std::clamp(RoundHalfUp(oa * 255), 0, 255));
}

// Draws with both end points included. Slanted lines go through Plot pixel by pixel, so the parts
// outside the clip are stepped over but not drawn.
void GeClipMap::Line(Int32 x1, Int32 y1, Int32 x2, Int32 y2) {
  // A level or upright line sets the same pixels as the steps below, a run at a time.
  if (y1 == y2) {
    Span(y1, std::min(x1, x2), std::max(x1, x2));
    return;
  }
  if (x1 == x2) {
    // The rows are clipped before the loop, so a very long upright line costs only its visible
    // part; Span checks the column.
    for (Int32 y = std::max(std::min(y1, y2), _cy1), end = std::min(std::max(y1, y2), _cy2); y <= end; ++y)
      Span(y, x1, x1);
    return;
  }
  // Bresenham, both ends included.
  Int64 dx = std::abs(Int64(x2) - x1), dy = -std::abs(Int64(y2) - y1);
  // dy is held as a negative number, so err starts at dx - |dy|. From (0,0) to (4,2) this gives dx
  // = 4, dy = -2, err = 2 and the pixels (0,0), (1,1), (2,1), (3,2), (4,2). The 64-bit type keeps
  // differences of extreme coordinates from overflowing.
  const Int32 sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  Int64 err = dx + dy;
  Int64 guard = dx - dy + 2;  // steps never exceed the longer side
  for (;;) {
    Plot(x1, y1);
    if ((x1 == x2 && y1 == y2) || --guard < 0) break;
    const Int64 e2 = 2 * err;
    // Both tests use the e2 taken before either step, so one pass can move in x and in y, which
    // makes a diagonal step.
    if (e2 >= dy) { err += dy; x1 += sx; }
    if (e2 <= dx) { err += dx; y1 += sy; }
  }
}

// Draws a one-pixel outline, corners in any order. The two spans cover the corners, so the side
// loop runs only over the rows between them.
void GeClipMap::Rect(Int32 x1, Int32 y1, Int32 x2, Int32 y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  Span(y1, x1, x2);
  Span(y2, x1, x2);
  for (Int32 y = y1 + 1; y < y2; ++y) {
    Plot(x1, y);
    Plot(x2, y);
  }
}

void GeClipMap::FillRect(Int32 x1, Int32 y1, Int32 x2, Int32 y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Only visible rows are visited; Span clips the columns.
  for (Int32 y = std::max(y1, _cy1); y <= std::min(y2, _cy2); ++y) Span(y, x1, x2);
}

namespace {
// The ellipse inscribed in the box [x1, x2 + 1] x [y1, y2 + 1]; the corners are put in order.
struct Oval {
  // The radii are at least 0.5, because both corner pixels belong to the box, so Holds never
  // divides by zero. For x1 = 2 and x2 = 5, cx is 4 and rx is 2, covering x from 2 to 6.
  Float cx, cy, rx, ry;
  // The corners are taken by reference and swapped in the caller, whose loops then run from the
  // smaller to the larger. The Oval must therefore be built before those loops.
  Oval(Int32& x1, Int32& y1, Int32& x2, Int32& y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    cx = (x1 + x2 + 1) / 2.0;
    cy = (y1 + y2 + 1) / 2.0;
    rx = (x2 - x1 + 1) / 2.0;
    ry = (y2 - y1 + 1) / 2.0;
  }
  // Whether the pixel centre (x + 0.5, y + 0.5) lies inside.
  bool Holds(Int32 x, Int32 y) const {
    const Float dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
  }
  // Angle of the pixel centre in degrees, counter-clockwise from 3 o'clock (y grows downwards).
  Float Angle(Int32 x, Int32 y) const {
    // The y difference is negated because rows grow downwards: a pixel straight above the centre
    // gives 90. atan2 answers from -180 to 180, and the next line moves the negative half up to
    // 180 to 360.
    const Float a = std::atan2(-(y + 0.5 - cy), x + 0.5 - cx) * 180.0 / M_PI;
    return a < 0 ? a + 360 : a;
  }
};
// Whether angle a lies in the sweep, both ends included. A negative sweep is turned round, so 90
// to 0 covers the same pixels as 0 to 90, and a sweep of 360 or more takes everything.
bool InSweep(Float a, Float start, Float end) {
  Float sweep = end - start;
  if (std::abs(sweep) >= 360) return true;
  if (sweep < 0) {
    std::swap(start, end);
    sweep = -sweep;
  }
  // Measured from the start, so sweeps across 0 degrees work. For a = 10 in 350 to 380, a - start
  // is -340, which becomes 20 and lies within the sweep of 30.
  Float rel = std::fmod(a - start, 360.0);
  if (rel < 0) rel += 360;
  return rel <= sweep;
}
} // namespace

void GeClipMap::FillEllipse(Int32 x1, Int32 y1, Int32 x2, Int32 y2) { FillArc(x1, y1, x2, y2, 0, 360); }

void GeClipMap::Ellipse(Int32 x1, Int32 y1, Int32 x2, Int32 y2) { Arc(x1, y1, x2, y2, 0, 360); }

// Fills a pie slice: pixels whose centres lie in the ellipse and whose direction from its centre
// is in the sweep. The loops cover only the part of the box inside the clip.
void GeClipMap::FillArc(Int32 x1, Int32 y1, Int32 x2, Int32 y2, Float startDeg, Float endDeg) {
  const Oval oval(x1, y1, x2, y2);
  for (Int32 y = std::max(y1, _cy1); y <= std::min(y2, _cy2); ++y)
    for (Int32 x = std::max(x1, _cx1); x <= std::min(x2, _cx2); ++x)
      if (oval.Holds(x, y) && InSweep(oval.Angle(x, y), startDeg, endDeg)) Plot(x, y);
}

void GeClipMap::Arc(Int32 x1, Int32 y1, Int32 x2, Int32 y2, Float startDeg, Float endDeg) {
  const Oval oval(x1, y1, x2, y2);
  // The outline: pixels inside the ellipse with a 4-neighbour outside it.
  for (Int32 y = std::max(y1, _cy1); y <= std::min(y2, _cy2); ++y)
    for (Int32 x = std::max(x1, _cx1); x <= std::min(x2, _cx2); ++x) {
      if (!oval.Holds(x, y)) continue;
      // The neighbours are tested against the ellipse and not the clip, so cutting a shape at the
      // clip edge adds no outline there. The ends of a partial arc are not joined to the centre.
      const bool edge = !oval.Holds(x - 1, y) || !oval.Holds(x + 1, y) || !oval.Holds(x, y - 1) || !oval.Holds(x, y + 1);
      if (edge && InSweep(oval.Angle(x, y), startDeg, endDeg)) Plot(x, y);
    }
}

// Fills by the non-zero winding rule, one scan line through each row of pixel centres. The last
// point is joined to the first, and overlapping parts turning the same way stay filled.
void GeClipMap::FillPolygon(Int32 count, const Int32* xs, const Int32* ys) {
  if (count < 3 || !xs || !ys) return;
  Int32 minY = ys[0], maxY = ys[0];
  for (Int32 i = 1; i < count; ++i) {
    minY = std::min(minY, ys[i]);
    maxY = std::max(maxY, ys[i]);
  }
  std::vector<std::pair<Float, Int32>> crossings;
  for (Int32 y = std::max(minY, _cy1); y <= std::min(maxY, _cy2); ++y) {
    const Float sy = y + 0.5;
    crossings.clear();
    for (Int32 i = 0; i < count; ++i) {
      const Int32 j = (i + 1) % count;
      const Float ay = ys[i], by = ys[j];
      // The vertices have whole coordinates and sy ends in .5, so a scan line never passes through
      // a vertex. A level edge fails both tests, which also keeps by - ay from being zero below.
      if ((ay <= sy && by > sy) || (by <= sy && ay > sy)) {
        const Float t = (sy - ay) / (by - ay);
        crossings.push_back({xs[i] + t * (xs[j] - xs[i]), by > ay ? 1 : -1});
      }
    }
    // The winding count runs from left to right, so the crossings must be in order of x.
    std::sort(crossings.begin(), crossings.end());
    Int32 winding = 0;
    for (size_t k = 0; k + 1 < crossings.size(); ++k) {
      winding += crossings[k].second;
      if (winding == 0) continue;
      // Pixels whose centres lie between the two crossings.
      const Int32 xa = Int32(std::ceil(crossings[k].first - 0.5));
      // A centre exactly on the left crossing is in and one on the right crossing is out, so
      // shapes sharing an edge do not share pixels. Crossings at 2.0 and 5.0 give xa = 2 and xb =
      // 4, whose centres are 2.5 to 4.5.
      const Int32 xb = Int32(std::ceil(crossings[k + 1].first - 0.5)) - 1;
      if (xb >= xa) Span(y, xa, xb);
    }
  }
}

// Copies or blends a source rectangle, corners included and in any order, so that its smallest
// corner lands on (dx, dy). COPY replaces colour and alpha, COL blends the source's colours by its
// alpha, and any other mode blends the current colour with the source alpha as a mask.
void GeClipMap::Blit(Int32 dx, Int32 dy, const GeClipMap& src, Int32 sx1, Int32 sy1, Int32 sx2, Int32 sy2, GE_CM_BLIT mode) {
  if (!src._bmp || !_bmp) return;
  if (sx1 > sx2) std::swap(sx1, sx2);
  if (sy1 > sy2) std::swap(sy1, sy2);
  // Copy through a snapshot so that blitting a map onto itself reads unchanged pixels.
  const Int32 w = sx2 - sx1 + 1, h = sy2 - sy1 + 1;
  // Rectangles of more than 2^28 pixels are refused, for the row copies as well as for the
  // snapshot.
  if (w <= 0 || h <= 0 || Int64(w) * h > (Int64(1) << 28)) return;
  if (mode == GE_CM_BLIT::COPY && &src != this) {
    // Row copies of the part that lies inside both maps and the clip.
    const Int32 ox = std::max({sx1, 0, _cx1 - dx + sx1}), oy = std::max({sy1, 0, _cy1 - dy + sy1});
    // The clip limits are moved into source coordinates by undoing target = dx + source - sx1.
    // With dx = -5, sx1 = 0 and _cx1 = 0, copying starts at source column 5, which lands on target
    // column 0.
    const Int32 ex = std::min({sx2, src.GetBw() - 1, _cx2 - dx + sx1}), ey = std::min({sy2, src.GetBh() - 1, _cy2 - dy + sy1});
    if (ox > ex || oy > ey) return;
    const size_t sw = size_t(src.GetBw()), dw = size_t(GetBw()), n = size_t(ex - ox + 1);
    const BaseBitmap* sa = src._bmp->GetInternalChannel();
    BaseBitmap* da = _bmp->GetInternalChannel();
    for (Int32 y = oy; y <= ey; ++y) {
      const size_t from = size_t(y) * sw + size_t(ox);
      const size_t to = size_t(dy + y - sy1) * dw + size_t(dx + ox - sx1);
      std::memcpy(BitmapAccess::Pixels(*_bmp).data() + to * 3, BitmapAccess::Pixels(*src._bmp).data() + from * 3, n * 3);
      if (da) {
        if (sa)
          std::memcpy(BitmapAccess::Pixels(*da).data() + to, BitmapAccess::Pixels(*sa).data() + from, n);
        else
          std::fill_n(BitmapAccess::Pixels(*da).data() + to, n, UChar(255));
      }
    }
    return;
  }
  std::vector<std::array<Int32, 4>> px(size_t(w) * size_t(h));
  for (Int32 y = 0; y < h; ++y)
    for (Int32 x = 0; x < w; ++x) {
      auto& p = px[size_t(y) * w + x];
      src.GetPixelRGBA(sx1 + x, sy1 + y, &p[0], &p[1], &p[2], &p[3]);
    }
  for (Int32 y = 0; y < h; ++y)
    for (Int32 x = 0; x < w; ++x) {
      const Int32 sx = sx1 + x, sy = sy1 + y;
      // Source points outside the map read as zeros in the snapshot; skipping them leaves the
      // target untouched instead of writing transparent black.
      if (sx < 0 || sy < 0 || sx >= src.GetBw() || sy >= src.GetBh()) continue;
      const auto& p = px[size_t(y) * w + x];
      if (mode == GE_CM_BLIT::COPY) {
        SetPixelRGBA(dx + x, dy + y, p[0], p[1], p[2], p[3]);
      } else {
        // COL borrows the current colour to feed Blend, so it is saved and put back for every
        // pixel.
        const Int32 r = _r, g = _g, b = _b, a = _a;
        if (mode == GE_CM_BLIT::COL) SetColor(p[0], p[1], p[2], 255);
        Blend(dx + x, dy + y, p[3] / 255.0);
        SetColor(r, g, b, a);
      }
    }
}

// Chooses a font by file path first, then by family and style, where an empty style takes the
// family's first entry. It returns false when nothing matched, but the default face is selected
// all the same, so text can still be drawn.
Bool GeClipMap::SetFont(const BaseContainer* description, Float size) {
  // Written as a negated test so that NaN is also replaced by 12.
  if (!(size > 0) || size > 2000) size = 12;
  _fontSize = size;
  std::shared_ptr<const hostfont::Face> face;
  if (description) {
    const std::string path = description->GetString(FONT_PATH).GetUtf8();
    if (!path.empty()) face = hostfont::FaceByPath(path);
    if (!face) {
      const std::string family = description->GetString(FONT_FAMILY).GetUtf8();
      const std::string style = description->GetString(FONT_STYLE).GetUtf8();
      for (const auto& e : hostfont::InstalledFonts())
        if (e.family == family && (style.empty() || e.style == style)) {
          face = hostfont::FaceByPath(e.path);
          break;
        }
    }
  }
  const bool found = face != nullptr;
  if (!face) face = hostfont::DefaultFace();
  _font = MakeFont(face);
  return found;
}

namespace {
// Made once and shared by maps on which SetFont has not been called.
std::shared_ptr<const ClipMapFont> DefaultFont() {
  static const std::shared_ptr<const ClipMapFont> font = MakeFont(hostfont::DefaultFace());
  return font;
}
} // namespace

// Sums the advances with the same face choice and scale as TextAt, so measured and drawn widths
// agree. No kerning is applied, and a character that no face has adds nothing.
Float GeClipMap::GetTextWidthF(const String& text) const {
  const auto font = _font ? _font : DefaultFont();
  Float width = 0;
  for (char32_t c : maxon::DecodeUtf8(text.GetUtf8())) {
    int glyph = 0;
    const hostfont::Face* face = FaceFor(*font, c, glyph);
    if (!face) continue;
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&face->info, glyph, &advance, &lsb);
    width += advance * ScaleOf(*face, _fontSize);
  }
  return width;
}

// Rounds up to whole pixels, less a tiny allowance for summing error: 24.0000004 stays 24, while
// 24.1 becomes 25.
Int32 GeClipMap::GetTextWidth(const String& text) const { return Int32(std::ceil(GetTextWidthF(text) - 1e-6)); }

// Taken from the chosen face alone, so text drawn with fallback faces still shares one baseline.
Int32 GeClipMap::GetTextAscent() const {
  const auto font = _font ? _font : DefaultFont();
  if (!font->face) return 0;
  return Int32(std::lround(font->face->ascent * ScaleOf(*font->face, _fontSize)));
}

Int32 GeClipMap::GetTextHeight() const {
  const auto font = _font ? _font : DefaultFont();
  if (!font->face) return 0;
  // Rounded up, so that a partly covered last row counts as a whole one.
  return Int32(std::ceil((font->face->ascent - font->face->descent) * ScaleOf(*font->face, _fontSize)));
}

namespace {
// Rasterised glyphs by face, glyph, scale and sub-pixel shift. Faces live as long as the
// font library, so their addresses stay valid; each thread keeps its own cache.
struct GlyphKey {
  const hostfont::Face* face;
  int glyph;
  float scale, shift;
  bool operator==(const GlyphKey&) const = default;
};
struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const {
    size_t h = std::hash<const void*>()(k.face);
    h = h * 31 + std::hash<int>()(k.glyph);
    h = h * 31 + std::hash<float>()(k.scale);
    return h * 31 + std::hash<float>()(k.shift);
  }
};
struct GlyphBitmap {
  int x0 = 0, y0 = 0, w = 0, h = 0;
  std::vector<unsigned char> coverage;
};
// Gives the coverage of one glyph, one byte a pixel, rasterising it on first use. The reference is
// good only until this thread's next call, which may clear the cache.
const GlyphBitmap& Rasterised(const hostfont::Face& face, int glyph, float scale, float shift) {
  thread_local std::unordered_map<GlyphKey, GlyphBitmap, GlyphKeyHash> cache;
  const GlyphKey key{&face, glyph, scale, shift};
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  // The whole cache is dropped when it reaches 8192 glyphs, so no order of use has to be kept.
  if (cache.size() >= 8192) cache.clear();
  GlyphBitmap g;
  int x1, y1;
  stbtt_GetGlyphBitmapBoxSubpixel(&face.info, glyph, scale, scale, shift, 0, &g.x0, &g.y0, &x1, &y1);
  g.w = x1 - g.x0;
  g.h = y1 - g.y0;
  if (g.w > 0 && g.h > 0 && g.w <= kMaxGlyphBox && g.h <= kMaxGlyphBox) {
    g.coverage.assign(size_t(g.w) * size_t(g.h), 0);
    stbtt_MakeGlyphBitmapSubpixel(&face.info, g.coverage.data(), g.w, g.h, g.w, scale, scale, shift, 0, glyph);
  } else {
    // Glyphs without an outline, such as a space, and oversized ones are stored as empty, so later
    // calls find them in the cache too.
    g.w = g.h = 0;
  }
  return cache.emplace(key, std::move(g)).first->second;
}
} // namespace

// Draws one line of text with (x, y) as its top left corner. The pen is kept as a fraction, so
// rounding errors do not add up along the line.
void GeClipMap::TextAt(Int32 x, Int32 y, const String& text) {
  if (!_bmp) return;
  const auto font = _font ? _font : DefaultFont();
  if (!font->face) return;
  const Float baseline = y + GetTextAscent();
  Float penX = x;
  for (char32_t c : maxon::DecodeUtf8(text.GetUtf8())) {
    int glyph = 0;
    const hostfont::Face* face = FaceFor(*font, c, glyph);
    if (!face) continue;  // no installed font has it: nothing drawn, no advance
    const float scale = ScaleOf(*face, _fontSize);
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&face->info, glyph, &advance, &lsb);
    // The fraction goes to the rasteriser and the whole part to the position: a pen at 10.25 draws
    // a glyph shifted by 0.25 from column 10.
    const float shiftX = float(penX - std::floor(penX));
    // A glyph wholly outside the clip draws nothing: a long line is not rasterised
    // beyond what shows of it.
    int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    stbtt_GetGlyphBitmapBoxSubpixel(&face->info, glyph, scale, scale, shiftX, 0, &bx0, &by0, &bx1, &by1);
    const Int32 left = Int32(std::floor(penX)) + bx0, top = Int32(std::lround(baseline)) + by0;
    // left plus the width is the first column past the glyph, hence <= against the inclusive lower
    // limit and > against the upper one. The pen must still advance, or the following characters
    // would move left.
    if (left + (bx1 - bx0) <= _cx1 || left > _cx2 || top + (by1 - by0) <= _cy1 || top > _cy2) {
      penX += advance * scale;
      continue;
    }
    const GlyphBitmap& g = Rasterised(*face, glyph, scale, shiftX);
    if (g.w > 0) {
      const Int32 ox = Int32(std::floor(penX)) + g.x0, oy = Int32(std::lround(baseline)) + g.y0;
      // Only the rows and columns inside the clip.
      const int gy0 = std::max(0, _cy1 - oy), gy1 = std::min(g.h, _cy2 - oy + 1);
      const int gx0 = std::max(0, _cx1 - ox), gx1 = std::min(g.w, _cx2 - ox + 1);
      for (int gy = gy0; gy < gy1; ++gy)
        for (int gx = gx0; gx < gx1; ++gx)
          if (const unsigned char cov = g.coverage[size_t(gy) * g.w + gx]) Blend(ox + gx, oy + gy, cov / 255.0);
    }
    penX += advance * scale;
  }
}

// Fills dst with one container per family, numbered from 0, each holding its name and its styles
// from id 1000 on. A new family starts whenever the name changes, so entries of one family must be
// adjacent in the font list to share a container.
Bool GeClipMap::EnumerateFonts(BaseContainer* dst, Int32) {
  if (!dst) return false;
  dst->FlushAll();
  const auto fonts = hostfont::InstalledFonts();
  Int32 familyIndex = -1;
  Int32 styleIndex = 0;
  std::string current;
  BaseContainer group;
  auto flush = [&] {
    if (familyIndex >= 0) dst->SetContainer(familyIndex, group);
  };
  for (const auto& e : fonts) {
    if (familyIndex < 0 || e.family != current) {
      // Stores the finished family under its own index, so it must run before the index is raised;
      // on the first pass the index is -1 and nothing is stored.
      flush();
      ++familyIndex;
      current = e.family;
      group = BaseContainer(familyIndex);
      styleIndex = 0;
      group.SetString(FONT_FAMILY, String(e.family));
    }
    BaseContainer d;
    FillDescription(e, &d);
    // Styles under ids past the family's own keys.
    group.SetContainer(1000 + styleIndex++, d);
  }
  // The loop stores a family only when the next one begins, so the last one is stored here.
  flush();
  return !fonts.empty();
}

// Reads one name from a description. The result is cleared first, so it is empty on failure, and a
// missing or empty entry also gives false.
Bool GeClipMap::GetFontName(const BaseContainer* description, GE_CM_FONTNAME kind, String* name) {
  if (!name) return false;
  *name = String();
  if (!description) return false;
  Int32 key = FONT_FAMILY;
  switch (kind) {
    case GE_CM_FONTNAME::FAMILY: key = FONT_FAMILY; break;
    case GE_CM_FONTNAME::STYLE: key = FONT_STYLE; break;
    case GE_CM_FONTNAME::DISPLAY: key = FONT_DISPLAY; break;
    case GE_CM_FONTNAME::PATH: key = FONT_PATH; break;
  }
  *name = description->GetString(key);
  return name->IsPopulated();
}

Bool GeClipMap::GetDefaultFont(Int32 type, BaseContainer* description) {
  if (!description) return false;
  auto face = hostfont::DefaultFace(type == GE_FONT_DEFAULT_MONOSPACED);
  if (!face) return false;
  // Emptied only once a face is known, so a failed call leaves the description unchanged.
  description->FlushAll();
  FillDescription(*face, description);
  return true;
}

} // namespace cinema
