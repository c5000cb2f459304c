#include "gadgets/am_gadget_area.h"

#include "optics/projector_optics.h"

#include <charconv>
#include <cmath>

namespace cinema::gadgets {

Vector ThemeColour(Int32 id, const Vector& fallback) {
  Int32 r = 0, g = 0, b = 0;
  if (!GetColorRGB(id, r, g, b)) return fallback;
  return Vector(r / 255.0, g / 255.0, b / 255.0);
}

std::string Format(const char* format, double v) { return FormatText(format, v); }

bool ParseTypedNumber(const std::string& text, double& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes no leading '+', and neither does the field.
  double v = 0.0;
  const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::fixed);
  if (ec != std::errc() || end == first || !std::isfinite(v)) return false;
  value = v;
  return true;
}

Palette GadgetArea::ReadPalette() {
  Palette p;
  p.background = ThemeColour(THEME_BACKGROUND, Vector(0.086, 0.094, 0.149));
  p.text = ThemeColour(THEME_TEXT, Vector(0.914, 0.914, 0.929));
  background = p.background;
  text = p.text;
  p.wash05 = Mix(0.05);
  p.wash09 = Mix(0.09);
  p.wash15 = Mix(0.15);
  p.text60 = Mix(0.6);
  p.text95 = Mix(0.95);
  p.text38 = Mix(0.38);
  return p;
}

void GadgetArea::Fill(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const Vector& colour) {
  DrawSetPen(colour);
  DrawRectangle(x1, y1, x2, y2);
}

void GadgetArea::StrokeRect(Int32 x, Int32 y, Int32 w, Int32 h, const Vector& colour) {
  DrawSetPen(colour);
  if (w > 0) {
    DrawRectangle(x, y, x + w - 1, y);
    DrawRectangle(x, y + h - 1, x + w - 1, y + h - 1);
  }
  if (h > 0) {
    DrawRectangle(x, y, x, y + h - 1);
    DrawRectangle(x + w - 1, y, x + w - 1, y + h - 1);
  }
}

void GadgetArea::TextRight(const std::string& s, Int32 right, Int32 top) {
  const String t(s.c_str());
  DrawText(t, right - DrawGetTextWidth(t), top);
}

std::string GadgetArea::Fit(const std::string& s, Int32 width) const {
  if (width < 1) return {};
  if (TextWidth(s) <= width) return s;
  std::string cut = s;
  while (!cut.empty()) {
    // One whole UTF-8 character: its continuation bytes, then its lead byte.
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
    if (!cut.empty()) cut.pop_back();
    if (TextWidth(cut + "...") <= width) break;
  }
  return cut + "...";
}

} // namespace cinema::gadgets
