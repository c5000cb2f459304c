// The one palette of the drawn windows: the host theme's background B and text T, and
// the mixes of the two every window draws with. Two readings of the theme exist and each
// window keeps the one it was drawn with: Plain takes the theme's colours as they are;
// Lifted halves the text and lifts it on a dark background, which keeps list text soft;
// Whole is Plain when the theme gives both colours and the dark fallback of both when it
// misses either, so that a half-defined theme never pairs a light background with
// fallback text.
#pragma once

#include <cinema/cinema.h>

namespace cinema::widgets {

enum class ThemeReading { Plain, Lifted, Whole };

struct Palette {
  Vector background;  // B
  Vector text;        // T
  bool dark = true;   // B's channels sum below 1.5

  // t T + (1 - t) B.
  Vector Mix(double t) const { return text * t + background * (1.0 - t); }
  // p percent of T over B, the weights taken as p/100 and (100 - p)/100.
  Vector Percent(int p) const { return text * (p / 100.0) + background * ((100 - p) / 100.0); }
  // B darkened for a raised panel, and deeper for a band.
  Vector Panel() const { return background * (dark ? 0.8 : 0.91); }
  Vector Band() const { return background * (dark ? 0.6 : 0.83); }
};

// The palette from the theme's background and text (0..1 each); have false takes the
// reading's fixed fallback for that colour.
Palette MakePalette(ThemeReading reading, bool haveBackground, const Vector& background, bool haveText,
                    const Vector& text);
// The palette from the host's current theme (it may change between drawings).
Palette ThemePalette(ThemeReading reading);
// A theme colour, or fallback when the theme does not define it.
Vector ThemeColour(Int32 id, const Vector& fallback);
// The accents the windows share beside the theme: the blue of marks, frames and selections
// from its lightest tint (100) to its deepest shade (700), the lists' lighter blue mark
// (400); the violet of the manager's solo and the search window's beam with its lighter
// tint; the green of what is fine; and the indigo of the attribute gadgets and the
// configuration panel with its lighter tint.
inline constexpr Vector kAccent{0.184, 0.498, 0.847};
inline constexpr Vector kAccent100{0.863, 0.918, 0.984};
inline constexpr Vector kAccent400{0.341, 0.647, 0.918};
inline constexpr Vector kAccent600{0.149, 0.408, 0.69};
inline constexpr Vector kAccent700{0.110, 0.247, 0.420};
inline constexpr Vector kAccent2{0.694, 0.247, 0.784};
inline constexpr Vector kAccent2Light{0.788, 0.392, 0.867};
inline constexpr Vector kOk{0.498, 0.749, 0.416};
inline constexpr Vector kIndigo{0.329, 0.353, 0.6};
inline constexpr Vector kIndigoLift{0.498, 0.525, 0.784};

// The fill of a selected row of a list: B darkened and tinted blue.
inline Vector ListSelection(const Palette& p) { return p.background * 0.8 + Vector(0.0368, 0.0996, 0.1694); }

// wa a + wb b: a mix of two colours of which neither need be the palette's.
inline Vector Blend(const Vector& a, double wa, const Vector& b, double wb) { return a * wa + b * wb; }

} // namespace cinema::widgets
