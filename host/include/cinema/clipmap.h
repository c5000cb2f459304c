// GeClipMap: 2D drawing on an RGBA bitmap, and text in the installed fonts.
//
// Pixel rules: rectangles include both corners; an ellipse covers the pixels whose
// centres lie inside the ellipse inscribed in the box [x1, x2 + 1] x [y1, y2 + 1];
// a polygon covers the pixels whose centres lie inside it (non-zero winding);
// lines are one pixel wide and include both ends. Everything stays inside the clip
// rectangle. Fills replace pixels; text blends its coverage over what is there.
#pragma once

#include <cinema/basecontainer.h>
#include <cinema/bitmap.h>

#include <memory>

namespace cinema {

enum class GE_CM_FONTNAME : Int32 { FAMILY = 0, STYLE = 1, DISPLAY = 2, PATH = 3 };
// Keys of a font description container.
enum : Int32 { FONT_FAMILY = 1, FONT_STYLE = 2, FONT_DISPLAY = 3, FONT_PATH = 4, FONT_INDEX = 5 };
enum : Int32 { GE_FONT_DEFAULT_SYSTEM = 0, GE_FONT_DEFAULT_MONOSPACED = 1 };
enum class GE_CM_BLIT : Int32 { COPY = 0, COL = 1, FG = 2 };

struct ClipMapFont;

class BWHOST_API GeClipMap {
public:
  static GeClipMap* Alloc();
  static void Free(GeClipMap*& cm);
  ~GeClipMap();

  // A fresh map of w x h (transparent black). On failure the map keeps what it had.
  IMAGERESULT Init(Int32 w, Int32 h, Int32 bits = 32);
  // A map holding a copy of bmp (opaque when bmp has no alpha).
  IMAGERESULT Init(const BaseBitmap* bmp);
  void BeginDraw() {}
  void EndDraw() {}
  Int32 GetBw() const;
  Int32 GetBh() const;
  // The map's pixels as a bitmap, owned by the map.
  BaseBitmap* GetBitmap() const { return _bmp; }

  void SetColor(Int32 r, Int32 g, Int32 b, Int32 a = 255);
  void SetPixelRGBA(Int32 x, Int32 y, Int32 r, Int32 g, Int32 b, Int32 a = 255);
  void GetPixelRGBA(Int32 x, Int32 y, Int32* r, Int32* g, Int32* b, Int32* a) const;

  void SetClipRect(Int32 x1, Int32 y1, Int32 x2, Int32 y2);
  void ResetClipRect();

  void Line(Int32 x1, Int32 y1, Int32 x2, Int32 y2);
  void Rect(Int32 x1, Int32 y1, Int32 x2, Int32 y2);
  void FillRect(Int32 x1, Int32 y1, Int32 x2, Int32 y2);
  void Ellipse(Int32 x1, Int32 y1, Int32 x2, Int32 y2);
  void FillEllipse(Int32 x1, Int32 y1, Int32 x2, Int32 y2);
  // The part of the ellipse of the box from startDeg to endDeg, counter-clockwise from 3 o'clock.
  void Arc(Int32 x1, Int32 y1, Int32 x2, Int32 y2, Float startDeg, Float endDeg);
  void FillArc(Int32 x1, Int32 y1, Int32 x2, Int32 y2, Float startDeg, Float endDeg);
  void FillPolygon(Int32 count, const Int32* x, const Int32* y);
  // Copies the source rectangle (inclusive corners) of src to (dx, dy).
  void Blit(Int32 dx, Int32 dy, const GeClipMap& src, Int32 sx1, Int32 sy1, Int32 sx2, Int32 sy2,
            GE_CM_BLIT mode = GE_CM_BLIT::COPY);

  // Selects a font from its description (see EnumerateFonts) at a pixel size (the em
  // height, fractional sizes allowed). An unusable description selects the default font.
  Bool SetFont(const BaseContainer* description, Float size);
  Float GetFontSize() const { return _fontSize; }
  // Text with the top of its line at (x, y).
  void TextAt(Int32 x, Int32 y, const String& text);
  Int32 GetTextWidth(const String& text) const;
  Float GetTextWidthF(const String& text) const;
  Int32 GetTextHeight() const;
  Int32 GetTextAscent() const;

  // The installed fonts: one sub-container per family (its FONT_FAMILY set), each
  // holding one description per style.
  static Bool EnumerateFonts(BaseContainer* dst, Int32 sortMode = 0);
  static Bool GetFontName(const BaseContainer* description, GE_CM_FONTNAME kind, String* name);
  static Bool GetDefaultFont(Int32 type, BaseContainer* description);

private:
  GeClipMap() = default;
  void Plot(Int32 x, Int32 y);
  void Span(Int32 y, Int32 x1, Int32 x2);
  void Blend(Int32 x, Int32 y, Float coverage);
  BaseBitmap* _bmp = nullptr;
  Int32 _r = 0, _g = 0, _b = 0, _a = 255;
  Int32 _cx1 = 0, _cy1 = 0, _cx2 = -1, _cy2 = -1;
  std::shared_ptr<const ClipMapFont> _font;
  Float _fontSize = 12.0;
};

} // namespace cinema
