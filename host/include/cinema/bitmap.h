// BaseBitmap: 8-bit RGB pixels with an optional alpha channel; PNG, JPEG and TIFF files.
#pragma once

#include <cinema/basecontainer.h>
#include <cinema/filename.h>

#include <vector>

namespace cinema {

enum class IMAGERESULT : Int32 { OK = 1, NOTEXISTING = 2, WRONGTYPE = 3, OUTOFMEMORY = 4, FILEERROR = 5, FILESTRUCTURE = 6, PARAM_ERROR = 7 };
enum class INITBITMAPFLAGS : Int32 { NONE = 0 };
enum class SAVEBIT : Int32 { NONE = 0, ALPHA = 1 };
constexpr Bool operator&(SAVEBIT a, SAVEBIT b) { return (Int32(a) & Int32(b)) != 0; }

// Image formats.
enum : Int32 { FILTER_TIF = 1100, FILTER_JPG = 1104, FILTER_PNG = 1023671 };
// Save settings: JPEG quality 0..100.
enum : Int32 { JPGSAVER_QUALITY = 10021 };

class BWHOST_API BaseBitmap {
public:
  static BaseBitmap* Alloc();
  static void Free(BaseBitmap*& bmp);
  ~BaseBitmap();

  // 24 bits: RGB; 32 bits: RGB with an internal alpha channel. Pixels start black,
  // alpha 0. Refuses sizes below 1 or beyond 32768 per side.
  IMAGERESULT Init(Int32 x, Int32 y, Int32 depth = 24, INITBITMAPFLAGS flags = INITBITMAPFLAGS::NONE);
  // Loads a PNG, JPEG or TIFF file, recognised from its bytes. A file's alpha becomes the
  // internal alpha channel. On failure the bitmap is left as it was.
  IMAGERESULT Init(const Filename& name, Int32 frame = -1, Bool* isMovie = nullptr);
  IMAGERESULT Save(const Filename& name, Int32 format, const BaseContainer* data, SAVEBIT savebits) const;

  Int32 GetBw() const { return _w; }
  Int32 GetBh() const { return _h; }
  // Bits per pixel: 24, or 32 with alpha.
  Int32 GetBt() const { return _alpha ? 32 : 24; }

  // Components as 16-bit values of 0..255, as the host's pixel read gives them. Outside the bitmap: 0.
  void GetPixel(Int32 x, Int32 y, UInt16* r, UInt16* g, UInt16* b) const;
  void SetPixel(Int32 x, Int32 y, Int32 r, Int32 g, Int32 b);
  // A row of cnt pixels as 8-bit RGB (3 bytes per pixel).
  Bool GetPixelCnt(Int32 x, Int32 y, Int32 cnt, UChar* buffer) const;
  Bool SetPixelCnt(Int32 x, Int32 y, Int32 cnt, const UChar* buffer);
  void Clear(Int32 r, Int32 g, Int32 b);

  // The alpha channel: a bitmap of one 8-bit component, owned by this bitmap.
  BaseBitmap* AddChannel(Bool internal, Bool straight);
  BaseBitmap* GetInternalChannel() const { return _alpha; }
  Int32 GetChannelCount() const { return _alpha ? 1 : 0; }
  void SetAlphaPixel(BaseBitmap* channel, Int32 x, Int32 y, Int32 value);
  // 255 when there is no such channel.
  void GetAlphaPixel(BaseBitmap* channel, Int32 x, Int32 y, UInt16* value) const;

  BaseBitmap* GetClone() const;
  Bool CopyTo(BaseBitmap* dst) const;
  // Resamples into dst: a box filter over each target pixel's footprint (nearest when growing).
  void ScaleIt(BaseBitmap* dst, Int32 intensity, Bool sample, Bool nprop) const;
  void SetDirty() { ++_dirty; }
  UInt32 GetDirty() const { return _dirty; }

private:
  friend struct BitmapAccess;
  BaseBitmap() = default;
  Bool Inside(Int32 x, Int32 y) const { return x >= 0 && y >= 0 && x < _w && y < _h; }
  Int32 _w = 0, _h = 0;
  Int32 _components = 3;
  std::vector<UChar> _px;  // RGB rows, and the alpha channel's single component
  BaseBitmap* _alpha = nullptr;
  UInt32 _dirty = 0;
};

} // namespace cinema
