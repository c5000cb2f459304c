// The palette from the host's theme: both readings, their fallbacks, and the mixes the
// windows draw with, to the bit.
#include "widgets/palette.h"

#include "host_testing_gui.h"

#include <gtest/gtest.h>

namespace {

using namespace cinema;
using widgets::MakePalette;
using widgets::Palette;
using widgets::ThemeReading;

// Exact equality with no tolerance, so an expected colour has to be built with arithmetic that
// rounds as the palette's does; a result one bit off fails.
bool Same(const Vector& a, const Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

TEST(Palette, ReadingsAndFallbacks) {
  const Vector grey(0.2, 0.2, 0.2), light(0.8, 0.8, 0.8), ink(0.9, 0.8, 0.7);
  struct Case {
    ThemeReading reading;
    // When haveB or haveT is false, the table still passes a colour in b or t, and the expected
    // values show that it is ignored.
    bool haveB;
    Vector b;
    bool haveT;
    Vector t;
    Vector background, text;
    // Follows the background finally chosen, not the one passed in: a Whole reading given light
    // but no text expects true, because both colours fall back to the dark pair.
    bool dark;
  } const cases[] = {
      {ThemeReading::Plain, true, grey, true, ink, grey, ink, true},
      {ThemeReading::Plain, false, grey, false, ink, Vector(0.086, 0.094, 0.149), Vector(0.914, 0.914, 0.929), true},
      {ThemeReading::Plain, true, light, true, ink, light, ink, false},
      // Lifted: the text halved, then lifted by a half on a dark background.
      {ThemeReading::Lifted, true, grey, true, ink, grey, ink * 0.5 + Vector(0.5, 0.5, 0.5), true},
      {ThemeReading::Lifted, true, light, true, ink, light, ink * 0.5, false},
      {ThemeReading::Lifted, false, grey, false, ink, Vector(0.145, 0.145, 0.145),
       Vector(0.447, 0.447, 0.451) + Vector(0.5, 0.5, 0.5), true},
      // Whole: the theme's colours when it gives both, else the dark fallback of both.
      {ThemeReading::Whole, true, light, true, ink, light, ink, false},
      {ThemeReading::Whole, true, grey, true, ink, grey, ink, true},
      {ThemeReading::Whole, true, light, false, ink, Vector(0.086, 0.094, 0.149), Vector(0.914, 0.914, 0.929), true},
      {ThemeReading::Whole, false, light, true, ink, Vector(0.086, 0.094, 0.149), Vector(0.914, 0.914, 0.929), true},
  };
  for (const Case& c : cases) {
    const Palette p = MakePalette(c.reading, c.haveB, c.b, c.haveT, c.t);
    EXPECT_TRUE(Same(p.background, c.background));
    EXPECT_TRUE(Same(p.text, c.text));
    EXPECT_EQ(p.dark, c.dark);
    // The factor depends on dark: a 0.2 grey gives a panel of 0.16, a 0.8 light one 0.728.
    EXPECT_TRUE(Same(p.Panel(), c.background * (c.dark ? 0.8 : 0.91)));
    EXPECT_TRUE(Same(p.Band(), c.background * (c.dark ? 0.6 : 0.83)));
  }
}

TEST(Palette, MixesEqualTheWrittenWeights) {
  // Expected mixes start from the palette's own colours, so the halving and lifting of the text
  // cannot affect the check of the weights.
  const Palette p = MakePalette(ThemeReading::Lifted, true, Vector(0.157, 0.161, 0.169), true, Vector(0.8, 0.81, 0.83));
  const Vector& b = p.background;
  const Vector& t = p.text;
  // Windows wrote these weights as literals; the palette must give the same doubles.
  struct Case {
    int percent;
    // Both weights are literals because 1.0 - 0.96 is not the same double as 0.04, and Same would
    // see the difference.
    double wt, wb;
  } const cases[] = {{5, 0.05, 0.95},  {11, 0.11, 0.89}, {13, 0.13, 0.87}, {42, 0.42, 0.58},
                     {75, 0.75, 0.25}, {88, 0.88, 0.12}, {96, 0.96, 0.04}, {62, 0.62, 0.38}};
  for (const Case& c : cases) {
    EXPECT_TRUE(Same(p.Percent(c.percent), t * c.wt + b * c.wb)) << c.percent;
    EXPECT_TRUE(Same(p.Percent(c.percent), widgets::Blend(b, c.wb, t, c.wt))) << c.percent;
  }
  // Mix takes the text's share as a fraction; here the background's weight is the computed
  // remainder, not the literal 0.62 used in the table.
  EXPECT_TRUE(Same(p.Mix(0.38), t * 0.38 + b * (1.0 - 0.38)));
}

TEST(Palette, FollowsTheHostTheme) {
  hosttest::ResetTheme();
  hosttest::SetThemeColor(THEME_BACKGROUND, 51, 51, 51);
  hosttest::SetThemeColor(THEME_TEXT, 204, 204, 204);
  const Palette plain = widgets::ThemePalette(ThemeReading::Plain);
  // The .0 keeps the division in floating point; 51 / 255 in integers would be 0 instead of 0.2.
  EXPECT_TRUE(Same(plain.background, Vector(51 / 255.0, 51 / 255.0, 51 / 255.0)));
  EXPECT_TRUE(Same(plain.text, Vector(204 / 255.0, 204 / 255.0, 204 / 255.0)));
  // Only the text is cleared: the 0.2 background stays and counts as dark, so the fallback text is
  // still lifted by a half.
  hosttest::ClearThemeColor(THEME_TEXT);
  const Palette lifted = widgets::ThemePalette(ThemeReading::Lifted);
  EXPECT_TRUE(Same(lifted.text, Vector(0.447, 0.447, 0.451) + Vector(0.5, 0.5, 0.5)));
  EXPECT_TRUE(Same(widgets::ThemeColour(THEME_TEXT, Vector(1, 0, 0)), Vector(1, 0, 0)));
  // The theme outlives this test, so the colours set here are dropped before another test reads
  // them.
  hosttest::ResetTheme();
}

} // namespace
