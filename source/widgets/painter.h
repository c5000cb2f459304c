// The drawing primitives the drawn windows share, on a host user area: fills, lines,
// outlines, cards, text set left or right and fitted to a width, polylines and icons.
// Coordinates are the area's pixels; a rectangle's corners are both inside it unless a
// function says w by h. Each primitive makes the host calls its windows made before, so
// their drawing logs and pixels stay. Main thread only, inside the area's drawing.
#pragma once

#include "widgets/text_fit.h"

#include <cinema/cinema.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace cinema::widgets {

// Where a text or a control's content sits along its width.
enum class Align { Left, Right, Centre };

class Painter {
public:
  explicit Painter(GeUserArea& area) : area_(area) {}
  GeUserArea& Area() const { return area_; }

  // Fonts and text measures.
  void Font(Int32 id) const { area_.DrawSetFont(id); }
  Int32 FontHeight() const { return area_.DrawGetFontHeight(); }
  Int32 TextWidth(const std::string& text) const { return area_.DrawGetTextWidth(String(text.c_str())); }
  // Text that fits width in the current font (see FitText).
  std::string Fit(const std::string& text, int width, const FitOptions& options = {}) const;

  // The rectangle (x1, y1)-(x2, y2) filled, as given (the host orders crossed corners).
  void Fill(int x1, int y1, int x2, int y2, const Vector& colour) const;
  // The same, or nothing when the corners cross.
  void FillOrdered(int x1, int y1, int x2, int y2, const Vector& colour) const;
  // Lines of one pixel, nothing when the ends cross.
  void HLine(int x1, int x2, int y, const Vector& colour) const;
  void VLine(int x, int y1, int y2, const Vector& colour) const;
  void Line(int x1, int y1, int x2, int y2) const { area_.DrawLine(x1, y1, x2, y2); }
  // The lines through the points in the current pen.
  void Polyline(std::initializer_list<std::pair<int, int>> points) const;
  // A one-pixel frame of the w by h box at (x, y), corners included.
  void Frame(int x, int y, int w, int h, const Vector& colour) const;
  // The w by h box at (x, y) without its four corner pixels; whole when under 3 a side.
  void Card(int x, int y, int w, int h, const Vector& colour) const;
  // A vertical ramp over rows y..y + h - 1 from top to bottom colour.
  void Gradient(int x, int y, int w, int h, const Vector& top, const Vector& bottom) const;

  // Text with its top-left at (x, y) over a background colour (or COLOR_TRANS); answers
  // its right edge. TextRight sets its right edge at x and answers its left edge.
  int Text(int x, int y, const std::string& text, const Vector& colour, const Vector& background) const;
  int Text(int x, int y, const std::string& text, const Vector& colour, Int32 background) const;
  int TextRight(int x, int y, const std::string& text, const Vector& colour, const Vector& background) const;
  int TextRight(int x, int y, const std::string& text, const Vector& colour, Int32 background) const;
  // Text in the colours set last.
  void Put(int x, int y, const std::string& text) const { area_.DrawText(String(text.c_str()), x, y); }
  void PutRight(int right, int y, const std::string& text) const;

  // An icon: the whole bitmap into the w by h box at (x, y), scaled and blended by its alpha.
  void Icon(const BaseBitmap* icon, int x, int y, int w, int h) const;

private:
  GeUserArea& area_;
};

} // namespace cinema::widgets
