/*
 * Stores pictures as bytes, row after row without padding, with one or three components per pixel,
 * and loads, saves, copies and scales them. Transparency is a second, one-component bitmap of the
 * same size, owned by the colour bitmap and deleted with it. A file goes from its bytes through
 * format detection and decoding into the members, and saving takes the opposite way through an
 * encoder. A bitmap gets its size from Init or as the target of CopyTo, and ScaleIt needs a target
 * that already has one.
 */
#include <cinema/bitmap.h>

#include "codecs.h"
#include "../system/vfs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace cinema {

BaseBitmap* BaseBitmap::Alloc() { return new (std::nothrow) BaseBitmap(); }

void BaseBitmap::Free(BaseBitmap*& bmp) {
  delete bmp;
  bmp = nullptr;
}

BaseBitmap::~BaseBitmap() { delete _alpha; }

IMAGERESULT BaseBitmap::Init(Int32 x, Int32 y, Int32 depth, INITBITMAPFLAGS) {
  // Depth 8 gives one component, 24 gives three, and 32 gives three plus an alpha channel. Other
  // depths and sizes below 1 are refused before anything changes.
  if (x < 1 || y < 1 || !hostimg::SizeAcceptable(UInt64(x), UInt64(y)) || (depth != 24 && depth != 32 && depth != 8))
    return IMAGERESULT::PARAM_ERROR;
  // Allocated apart from the members, so running out of memory here leaves the old picture as it
  // was.
  std::vector<UChar> px;
  const Int32 comps = depth == 8 ? 1 : 3;
  try {
    px.assign(size_t(x) * size_t(y) * size_t(comps), 0);
  } catch (...) {
    return IMAGERESULT::OUTOFMEMORY;
  }
  delete _alpha;
  _alpha = nullptr;
  _w = x;
  _h = y;
  _components = comps;
  _px = std::move(px);
  // Must follow the new size and component count, because AddChannel builds the alpha from them.
  // Colour and alpha both start at 0.
  if (depth == 32 && !AddChannel(true, true)) return IMAGERESULT::OUTOFMEMORY;
  SetDirty();
  return IMAGERESULT::OK;
}

// The result tells how far loading came: the file could not be read, its format was not
// recognised, or its content did not decode. The members are replaced after the last step that can
// fail, so a failed load keeps the old picture.
IMAGERESULT BaseBitmap::Init(const Filename& name, Int32, Bool* isMovie) {
  if (isMovie) *isMovie = false;
  std::vector<char> bytes;
  if (!hostfs::ReadAll(name, bytes)) return IMAGERESULT::NOTEXISTING;
  if (hostimg::Detect(bytes) == hostimg::Format::UNKNOWN) return IMAGERESULT::WRONGTYPE;
  hostimg::Image img;
  std::string error;
  try {
    if (!hostimg::Decode(bytes, img, error)) return IMAGERESULT::FILESTRUCTURE;
  } catch (const std::bad_alloc&) {
    return IMAGERESULT::OUTOFMEMORY;
  }
  BaseBitmap* alpha = nullptr;
  if (!img.alpha.empty()) {
    alpha = new (std::nothrow) BaseBitmap();
    if (!alpha) return IMAGERESULT::OUTOFMEMORY;
    alpha->_w = img.width;
    alpha->_h = img.height;
    alpha->_components = 1;
    // The decoded planes are moved, not copied, so img must not be read for them afterwards.
    alpha->_px = std::move(img.alpha);
  }
  delete _alpha;
  _alpha = alpha;
  _w = img.width;
  _h = img.height;
  _components = 3;
  _px = std::move(img.rgb);
  SetDirty();
  return IMAGERESULT::OK;
}

// Needs three components, so an alpha channel cannot be saved by itself. The picture is encoded in
// memory first, and an encoder that fails leaves the file unwritten.
IMAGERESULT BaseBitmap::Save(const Filename& name, Int32 format, const BaseContainer* data, SAVEBIT savebits) const {
  if (_w < 1 || _h < 1 || _components != 3) return IMAGERESULT::PARAM_ERROR;
  hostimg::Image img;
  img.width = _w;
  img.height = _h;
  img.rgb = _px;
  // PNG and TIFF keep the internal alpha channel; JPEG has none.
  const bool keepAlpha = _alpha && (format != FILTER_JPG) && (format == FILTER_PNG || format == FILTER_TIF || (savebits & SAVEBIT::ALPHA));
  if (keepAlpha) img.alpha = _alpha->_px;
  std::vector<char> bytes;
  std::string error;
  bool ok = false;
  switch (format) {
    case FILTER_PNG: ok = hostimg::EncodePng(img, bytes, error); break;
    case FILTER_JPG: ok = hostimg::EncodeJpeg(img, data ? data->GetInt32(JPGSAVER_QUALITY, 80) : 80, bytes, error); break;
    case FILTER_TIF: ok = hostimg::EncodeTiff(img, bytes, error); break;
    default: return IMAGERESULT::WRONGTYPE;
  }
  if (!ok) return IMAGERESULT::FILEERROR;
  return hostfs::WriteAll(name, bytes) ? IMAGERESULT::OK : IMAGERESULT::FILEERROR;
}

// Outside the picture the result is 0 for each colour, and a one-component bitmap gives its value
// three times. In a colour bitmap 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3) * 3 = 69.
void BaseBitmap::GetPixel(Int32 x, Int32 y, UInt16* r, UInt16* g, UInt16* b) const {
  UInt16 cr = 0, cg = 0, cb = 0;
  if (Inside(x, y)) {
    const size_t i = (size_t(y) * _w + x) * size_t(_components);
    cr = _px[i];
    cg = _components == 3 ? _px[i + 1] : _px[i];
    cb = _components == 3 ? _px[i + 2] : _px[i];
  }
  if (r) *r = cr;
  if (g) *g = cg;
  if (b) *b = cb;
}

// A one-component bitmap takes r and ignores g and b. Values beyond 0 to 255 are limited, and
// points outside are ignored.
void BaseBitmap::SetPixel(Int32 x, Int32 y, Int32 r, Int32 g, Int32 b) {
  if (!Inside(x, y)) return;
  const size_t i = (size_t(y) * _w + x) * size_t(_components);
  auto clamp = [](Int32 v) { return UChar(std::clamp(v, 0, 255)); };
  _px[i] = clamp(r);
  if (_components == 3) {
    _px[i + 1] = clamp(g);
    _px[i + 2] = clamp(b);
  }
}

Bool BaseBitmap::GetPixelCnt(Int32 x, Int32 y, Int32 cnt, UChar* buffer) const {
  // The run must stay within one row: at width 10, x 8 allows a cnt of up to 2. The buffer holds
  // three bytes per pixel, so cnt * 3 in all.
  if (!buffer || cnt < 0 || _components != 3 || !Inside(x, y) || x + cnt > _w) return false;
  std::memcpy(buffer, &_px[(size_t(y) * _w + x) * 3], size_t(cnt) * 3);
  return true;
}

Bool BaseBitmap::SetPixelCnt(Int32 x, Int32 y, Int32 cnt, const UChar* buffer) {
  if (!buffer || cnt < 0 || _components != 3 || !Inside(x, y) || x + cnt > _w) return false;
  std::memcpy(&_px[(size_t(y) * _w + x) * 3], buffer, size_t(cnt) * 3);
  return true;
}

// Changes the colours alone; the alpha channel keeps its values.
void BaseBitmap::Clear(Int32 r, Int32 g, Int32 b) {
  for (Int32 y = 0; y < _h; ++y)
    for (Int32 x = 0; x < _w; ++x) SetPixel(x, y, r, g, b);
}

// Returns the existing channel or makes one filled with 0. The bitmap keeps ownership, so callers
// must not free it. One-component bitmaps get null, which keeps an alpha channel from having its
// own.
BaseBitmap* BaseBitmap::AddChannel(Bool, Bool) {
  if (_alpha) return _alpha;
  if (_w < 1 || _h < 1 || _components != 3) return nullptr;
  auto* a = new (std::nothrow) BaseBitmap();
  if (!a) return nullptr;
  if (a->Init(_w, _h, 8) != IMAGERESULT::OK) {
    delete a;
    return nullptr;
  }
  _alpha = a;
  return _alpha;
}

void BaseBitmap::SetAlphaPixel(BaseBitmap* channel, Int32 x, Int32 y, Int32 value) {
  // Just this bitmap's own channel is accepted. It has the same size, so testing the point against
  // this bitmap covers both.
  if (!channel || channel != _alpha || !Inside(x, y)) return;
  channel->_px[size_t(y) * _w + x] = UChar(std::clamp(value, 0, 255));
}

void BaseBitmap::GetAlphaPixel(BaseBitmap* channel, Int32 x, Int32 y, UInt16* value) const {
  if (!value) return;
  *value = 255;
  // A channel of another bitmap, a null one or a point outside leaves the 255 set above, which is
  // fully opaque.
  if (channel && channel == _alpha && Inside(x, y)) *value = channel->_px[size_t(y) * _w + x];
}

// The caller owns the copy and frees it. Null means that memory ran out.
BaseBitmap* BaseBitmap::GetClone() const {
  auto* c = Alloc();
  if (!c) return nullptr;
  if (!CopyTo(c)) {
    delete c;
    return nullptr;
  }
  return c;
}

Bool BaseBitmap::CopyTo(BaseBitmap* dst) const {
  if (!dst || dst == this) return false;
  try {
    // The target's old channel goes even when the source has none, so the two match afterwards.
    delete dst->_alpha;
    dst->_alpha = nullptr;
    dst->_w = _w;
    dst->_h = _h;
    dst->_components = _components;
    dst->_px = _px;
    if (_alpha) {
      dst->_alpha = new BaseBitmap();
      // Goes one level deep, as an alpha channel has no channel of its own.
      _alpha->CopyTo(dst->_alpha);
    }
  } catch (...) {
    return false;
  }
  dst->SetDirty();
  return true;
}

// The target must already have its size and the same number of components. Alpha is scaled when
// both bitmaps have it; otherwise the target's alpha is left alone.
void BaseBitmap::ScaleIt(BaseBitmap* dst, Int32, Bool, Bool) const {
  if (!dst || dst == this || _w < 1 || _h < 1 || dst->_w < 1 || dst->_h < 1 || dst->_components != _components) return;
  const Float sx = Float(_w) / dst->_w, sy = Float(_h) / dst->_h;
  const bool alpha = _alpha && dst->_alpha;
  const Int32 comps = _components;
  if (_w % dst->_w == 0 && _h % dst->_h == 0) {
    // Whole blocks of source pixels: the same box filter in integers, a row at a time.
    const Int32 kx = _w / dst->_w, ky = _h / dst->_h;
    const UInt32 count = UInt32(kx) * UInt32(ky);
    // Each target pixel has its sums side by side, with alpha in the slot after the colours, at
    // acc[comps].
    const Int32 planes = comps + (alpha ? 1 : 0);
    std::vector<UInt32> sums(size_t(dst->_w) * size_t(planes));
    for (Int32 y = 0; y < dst->_h; ++y) {
      std::fill(sums.begin(), sums.end(), 0u);
      for (Int32 yy = y * ky; yy < (y + 1) * ky; ++yy) {
        const UChar* row = &_px[size_t(yy) * _w * comps];
        const UChar* arow = alpha ? &_alpha->_px[size_t(yy) * _w] : nullptr;
        for (Int32 x = 0; x < dst->_w; ++x) {
          UInt32* acc = &sums[size_t(x) * planes];
          for (Int32 xx = x * kx; xx < (x + 1) * kx; ++xx) {
            for (Int32 c = 0; c < comps; ++c) acc[c] += row[size_t(xx) * comps + c];
            if (arow) acc[comps] += arow[xx];
          }
        }
      }
      for (Int32 x = 0; x < dst->_w; ++x) {
        // A 2 by 2 block with sum 10 averages 2.5 and gives (20 + 4) / 8 = 3. At equal sizes count
        // is 1 and each value comes back unchanged.
        const UInt32* acc = &sums[size_t(x) * planes];
        const size_t o = size_t(y) * dst->_w + x;
        // Halves away from zero, as the general path rounds.
        for (Int32 c = 0; c < comps; ++c) dst->_px[o * comps + c] = UChar((2 * acc[c] + count) / (2 * count));
        if (alpha) dst->_alpha->_px[o] = UChar((2 * acc[comps] + count) / (2 * count));
      }
    }
    dst->SetDirty();
    return;
  }
  for (Int32 y = 0; y < dst->_h; ++y) {
    for (Int32 x = 0; x < dst->_w; ++x) {
      // Box filter over the source footprint (at least one pixel, so growing samples nearest).
      const Float fx0 = x * sx, fx1 = std::max(fx0 + 1e-9, (x + 1) * sx);
      const Float fy0 = y * sy, fy1 = std::max(fy0 + 1e-9, (y + 1) * sy);
      // Shrinking 3 columns to 2, target column 1 covers 1.5 to 3.0: x0 is 1 and x1 is 2, with
      // weights 0.5 and 1. Taking 1 off the ceiling leaves out a pixel that the footprint merely
      // touches.
      const Int32 x0 = std::clamp(Int32(std::floor(fx0)), 0, _w - 1), x1 = std::clamp(Int32(std::ceil(fx1)) - 1, x0, _w - 1);
      const Int32 y0 = std::clamp(Int32(std::floor(fy0)), 0, _h - 1), y1 = std::clamp(Int32(std::ceil(fy1)) - 1, y0, _h - 1);
      // There are at most three colour components, so slot 3 is free for alpha.
      Float sum[4] = {0, 0, 0, 0};
      Float weight = 0;
      for (Int32 yy = y0; yy <= y1; ++yy) {
        const Float wy = std::min<Float>(yy + 1, fy1) - std::max<Float>(yy, fy0);
        for (Int32 xx = x0; xx <= x1; ++xx) {
          const Float w = std::max(0.0, (std::min<Float>(xx + 1, fx1) - std::max<Float>(xx, fx0)) * wy);
          const size_t i = size_t(yy) * _w + xx;
          for (Int32 c = 0; c < comps; ++c) sum[c] += w * _px[i * comps + c];
          if (alpha) sum[3] += w * _alpha->_px[i];
          weight += w;
        }
      }
      // Avoids dividing by 0; such a target pixel keeps its former value.
      if (weight <= 0) continue;
      const size_t o = size_t(y) * dst->_w + x;
      for (Int32 c = 0; c < comps; ++c) dst->_px[o * comps + c] = UChar(std::clamp(std::lround(sum[c] / weight), 0L, 255L));
      if (alpha) dst->_alpha->_px[o] = UChar(std::clamp(std::lround(sum[3] / weight), 0L, 255L));
    }
  }
  dst->SetDirty();
}

} // namespace cinema
