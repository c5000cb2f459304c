/*
 * Builds a window's colours from the host theme, with fixed fallbacks for what the host does not
 * give. ThemePalette queries the host and leaves the choice to MakePalette, which needs no host
 * call.
 */
#include "widgets/palette.h"

namespace cinema::widgets {

Palette MakePalette(ThemeReading reading, bool haveBackground, const Vector& background, bool haveText,
                    const Vector& text) {
  Palette p;
  if (reading == ThemeReading::Whole) {
    // One missing colour discards both, so a theme colour is never paired with a fallback.
    if (!(haveBackground && haveText)) haveBackground = haveText = false;
    reading = ThemeReading::Plain;
  }
  if (reading == ThemeReading::Plain) {
    p.background = haveBackground ? background : Vector(0.086, 0.094, 0.149);
    p.text = haveText ? text : Vector(0.914, 0.914, 0.929);
    p.dark = p.background.x + p.background.y + p.background.z < 1.5;
    return p;
  }
  p.background = haveBackground ? background : Vector(0.145, 0.145, 0.145);
  p.text = haveText ? text * 0.5 : Vector(0.447, 0.447, 0.451);
  p.dark = p.background.x + p.background.y + p.background.z < 1.5;
  // Halving and then adding 0.5 keeps text light on a dark background: 0.8 becomes 0.4, then 0.9.
  // On a light one it stays at 0.4.
  if (p.dark) p.text = p.text + Vector(0.5, 0.5, 0.5);
  return p;
}

Palette ThemePalette(ThemeReading reading) {
  Int32 r = 0, g = 0, b = 0;
  const bool haveBackground = GetColorRGB(THEME_BACKGROUND, r, g, b);
  const Vector background(r / 255.0, g / 255.0, b / 255.0);
  r = g = b = 0;
  const bool haveText = GetColorRGB(THEME_TEXT, r, g, b);
  return MakePalette(reading, haveBackground, background, haveText, Vector(r / 255.0, g / 255.0, b / 255.0));
}

Vector ThemeColour(Int32 id, const Vector& fallback) {
  Int32 r = 0, g = 0, b = 0;
  if (!GetColorRGB(id, r, g, b)) return fallback;
  return Vector(r / 255.0, g / 255.0, b / 255.0);
}

} // namespace cinema::widgets
