/*
 * Turns the shared primitives into calls on the host's user area. Most shapes set the pen
 * themselves, while Polyline draws in whatever pen is current. Text measuring and fitting use the
 * font set last, so the caller selects the font first. Functions that take a width and height
 * subtract one to reach the inclusive far corner.
 */
#include "widgets/painter.h"

#include <cinema/bitmap.h>

namespace cinema::widgets {

std::string Painter::Fit(const std::string& text, int width, const FitOptions& options) const {
  return FitText(text, width, [this](const std::string& s) { return int(TextWidth(s)); }, options);
}

void Painter::Fill(int x1, int y1, int x2, int y2, const Vector& colour) const {
  area_.DrawSetPen(colour);
  area_.DrawRectangle(x1, y1, x2, y2);
}

void Painter::FillOrdered(int x1, int y1, int x2, int y2, const Vector& colour) const {
  // An empty span such as x1 10, x2 9 must stop here: Fill would pass it on and the host would
  // order the corners and paint pixels.
  if (x2 < x1 || y2 < y1) return;
  Fill(x1, y1, x2, y2, colour);
}

void Painter::HLine(int x1, int x2, int y, const Vector& colour) const {
  if (x2 < x1) return;
  area_.DrawSetPen(colour);
  area_.DrawLine(x1, y, x2, y);
}

void Painter::VLine(int x, int y1, int y2, const Vector& colour) const {
  if (y2 < y1) return;
  area_.DrawSetPen(colour);
  area_.DrawLine(x, y1, x, y2);
}

void Painter::Polyline(std::initializer_list<std::pair<int, int>> points) const {
  const std::pair<int, int>* previous = nullptr;
  for (const auto& p : points) {
    // The first point only starts the path, so a closed outline has to repeat it at the end.
    if (previous) area_.DrawLine(previous->first, previous->second, p.first, p.second);
    previous = &p;
  }
}

void Painter::Frame(int x, int y, int w, int h, const Vector& colour) const {
  area_.DrawSetPen(colour);
  if (w > 0) {
    // The edges lie inside the box: with x 10 and w 5 the right one is at 14.
    area_.DrawRectangle(x, y, x + w - 1, y);
    area_.DrawRectangle(x, y + h - 1, x + w - 1, y + h - 1);
  }
  if (h > 0) {
    area_.DrawRectangle(x, y, x, y + h - 1);
    area_.DrawRectangle(x + w - 1, y, x + w - 1, y + h - 1);
  }
}

void Painter::Card(int x, int y, int w, int h, const Vector& colour) const {
  if (w <= 0 || h <= 0) return;
  area_.DrawSetPen(colour);
  // Two overlapping rectangles leave the corners out: a 5 by 4 box at (0, 0) fills columns 1 to 3
  // in full height, then rows 1 to 2 in full width. Under 3 a side the inset corners would cross.
  if (w >= 3 && h >= 3) {
    area_.DrawRectangle(x + 1, y, x + w - 2, y + h - 1);
    area_.DrawRectangle(x, y + 1, x + w - 1, y + h - 2);
  } else {
    area_.DrawRectangle(x, y, x + w - 1, y + h - 1);
  }
}

void Painter::Gradient(int x, int y, int w, int h, const Vector& top, const Vector& bottom) const {
  if (h <= 0 || w < 1) return;
  for (int i = 0; i < h; ++i) {
    // A single row takes the top colour and avoids dividing by zero; five rows step t through 0,
    // 0.25, 0.5, 0.75 and 1.
    const double t = h == 1 ? 0.0 : double(i) / double(h - 1);
    HLine(x, x + w - 1, y + i, top * (1.0 - t) + bottom * t);
  }
}

int Painter::Text(int x, int y, const std::string& text, const Vector& colour, const Vector& background) const {
  area_.DrawSetTextCol(colour, background);
  Put(x, y, text);
  return x + TextWidth(text);
}

int Painter::Text(int x, int y, const std::string& text, const Vector& colour, Int32 background) const {
  area_.DrawSetTextCol(colour, background);
  Put(x, y, text);
  return x + TextWidth(text);
}

int Painter::TextRight(int x, int y, const std::string& text, const Vector& colour, const Vector& background) const {
  const int left = x - TextWidth(text);
  area_.DrawSetTextCol(colour, background);
  Put(left, y, text);
  return left;
}

int Painter::TextRight(int x, int y, const std::string& text, const Vector& colour, Int32 background) const {
  const int left = x - TextWidth(text);
  area_.DrawSetTextCol(colour, background);
  Put(left, y, text);
  return left;
}

void Painter::PutRight(int right, int y, const std::string& text) const {
  const String t(text.c_str());
  area_.DrawText(t, right - area_.DrawGetTextWidth(t), y);
}

void Painter::Icon(const BaseBitmap* icon, int x, int y, int w, int h) const {
  if (!icon || w <= 0 || h <= 0) return;
  area_.DrawBitmap(icon, x, y, w, h, 0, 0, icon->GetBw(), icon->GetBh(), BMP_SCALE | BMP_ALLOWALPHA);
}

} // namespace cinema::widgets
