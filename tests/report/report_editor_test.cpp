// The editor's widgets, text fields, in-place editing, mouse and actions,
// driven through its own input operations as its window drives it.
#include <gtest/gtest.h>

#include <cinema/dialogs.h>

#include "host_testing_gui.h"

#include "report_editor_fixture.h"

namespace cinema {
namespace {

using report::EditorAction;
using testing::Colour8;
using testing::EditorFixture;
using testing::Rgb;
using HitKind = RbEditor::HitKind;
using FieldRef = RbEditor::FieldRef;

// Fixture for tests that drive the editor's parts directly. Edit opens a field without painting,
// Type sends keys to it, and Widgets opens a canvas for drawing single controls by hand. Tests
// that need real sheet positions go through Paint, Click or ActionCenter instead.
class Editor : public EditorFixture {
protected:
  // Begins an edit of a field as a click on it does.
  void Edit(FieldRef ref, bool multiline) {
    // The hit is built by hand, so the field need not be on screen or even on the sheet. Its 300
    // by 40 rectangle is arbitrary; the kind, the reference and the multiline flag are what a test
    // chooses.
    RbEditor::Hit hit;
    hit.extra.kind = HitKind::Field;
    hit.extra.field = ref;
    hit.extra.multiline = multiline;
    hit.x0 = 10;
    hit.y0 = 10;
    hit.x1 = 10 + 300;
    hit.y1 = 10 + 40;
    editor.Fields().BeginEdit(hit);
    // A fatal assertion in a helper returns from the helper only, so the test that called it still
    // runs on.
    ASSERT_EQ(editor.Fields().editing, ref);
  }
  // Sends one key per byte, each with that byte as its text. Use it for ASCII only: a two-byte
  // character would arrive as two broken halves.
  void Type(std::string const& s) {
    for (char c : s) editor.Key(static_cast<unsigned char>(c), 0, std::string(1, c));
  }
  // Starts drawing widgets by hand on a fresh canvas.
  void Widgets(int w = 400, int h = 300) {
    ASSERT_TRUE(canvas.Begin(w, h));
    // The black ground is what the tests compare with Colour8{} to show that nothing was drawn at
    // a pixel.
    canvas.Fill(0, 0, w, h, {0, 0, 0});
    editor.Ui().canvas = &canvas;
    editor.Ui().uiScale = 1.0;
    editor.Ui().viewWidth = w;
    editor.Ui().viewHeight = h;
    // Hits from an earlier paint would shift the indexes and counts that the tests check. The
    // palette, the pointer and the hover index are not reset here.
    editor.Ui().hits.Clear();
  }
  // Looks the section up on each call, because adding or removing sections can move the elements
  // of the vector and leave an older reference dangling.
  RbSection& First() { return report.sections[0]; }
};

// ---------------- widgets ----------------

TEST_F(Editor, WrapKeepsEveryByteAndNeverSplitsACharacter) {
  Widgets();
  using L = std::vector<std::pair<std::size_t, std::size_t>>;
  // Reduces each wrapped line to its byte range, begin included and end excluded, so that dropped
  // bytes show up as gaps between ranges.
  auto lines = [&](std::string const& t, double w) {
    L out;
    for (auto const& l : editor.Ui().Wrap(t, w, RbFace::Ui, 13)) out.emplace_back(l.begin, l.end);
    return out;
  };
  // Empty text still gives one empty line.
  EXPECT_EQ(lines("", 100), (L{{0, 0}}));
  // The newline at byte 1 belongs to neither line: the first ends before it, and the empty second
  // one starts after it at 2.
  EXPECT_EQ(lines("a\n", 100), (L{{0, 1}, {2, 2}}));
  EXPECT_EQ(lines("\n\n", 100), (L{{0, 0}, {1, 1}, {2, 2}}));
  // One word wider than the width breaks at character starts, each fragment non-empty.
  const std::string word = "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
  // Ten characters of two bytes each, 20 bytes in all, wrapped to a width of 20 that cannot hold
  // them on one line.
  const L parts = lines(word, 20);
  ASSERT_GT(parts.size(), 1u);
  std::size_t at = 0;
  for (auto [b, e] : parts) {
    // Each fragment starts where the last one ended, so a break inside a word drops no byte,
    // unlike a break at a space.
    EXPECT_EQ(b, at);
    EXPECT_GT(e, b);
    EXPECT_EQ((e - b) % 2, 0u);  // whole two-byte characters
    at = e;
  }
  EXPECT_EQ(at, word.size());
  // Runs of spaces stay; only the breaking one is dropped.
  const std::string spaced = "aaaa    bbbb";
  // The width fits the four letters and two of the four spaces exactly. The first line is bytes 0
  // to 6, the space at byte 6 is dropped, and the second line starts at byte 7 with the last
  // space.
  const double w = canvas.TextWidth("aaaa  ", RbFace::Ui, 13);
  const L two = lines(spaced, w);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(spaced.substr(two[0].first, two[0].second - two[0].first), "aaaa  ");
  EXPECT_EQ(spaced.substr(two[1].first, two[1].second - two[1].first), " bbbb");
  canvas.End();
}

// Buttons are drawn at once from the pointer position of that moment, so the pointer is moved
// before the call it is meant for. The pixels are read after all seven are drawn.
TEST_F(Editor, ButtonsShowHoverActiveDisabledAndFadedStates) {
  Widgets();
  const report::EditorColours& p = editor.Ui().palette;
  // Inside the first button only, which covers 10 to 50 across and 10 to 30 down; the next two are
  // drawn with the pointer still up here.
  editor.Ui().mouseX = 15;
  editor.Ui().mouseY = 15;
  editor.Ui().Button({.x = 10,
                      .y = 10,
                      .w = 40,
                      .h = 20,
                      .label = "A",
                      .size = 13,
                      .active = true,
                      .action = EditorAction::Demo});  // hovered, active
  editor.Ui().Button({.x = 10,
                      .y = 40,
                      .w = 40,
                      .h = 20,
                      .label = "B",
                      .size = 13,
                      .action = EditorAction::Demo,
                      .faded = true});  // not hovered, on paper
  editor.Ui().Button({.x = 10,
                      .y = 70,
                      .w = 40,
                      .h = 20,
                      .label = "C",
                      .size = 13,
                      .active = true,
                      .action = EditorAction::Demo});  // active, not hovered
  editor.Ui().mouseY = 105;
  editor.Ui().Button({.x = 10,
                      .y = 100,
                      .w = 40,
                      .h = 20,
                      .label = "D",
                      .size = 13,
                      .disabled = true,
                      .action = EditorAction::Demo});  // disabled: never hovered
  editor.Ui().mouseY = 135;
  editor.Ui().Button({.x = 10,
                      .y = 130,
                      .w = 40,
                      .h = 20,
                      .label = "E",
                      .size = 13,
                      .action = EditorAction::Demo,
                      .faded = true});  // hovered on paper
  editor.Ui().mouseY = 0;
  // A strip of paper from x 100 to 200 for the two buttons at x 110 to stand on; the rest of the
  // canvas stays black.
  canvas.Fill(100, 0, 100, 300, kPaper);
  editor.Ui().Button({.x = 110,
                      .y = 10,
                      .w = 40,
                      .h = 20,
                      .label = "W",
                      .size = 13,
                      .action = EditorAction::Demo,
                      .onPaper = true});  // in full on paper
  editor.Ui().Button({.x = 110,
                      .y = 40,
                      .w = 40,
                      .h = 20,
                      .label = "W",
                      .size = 13,
                      .disabled = true,
                      .action = EditorAction::Demo,
                      .onPaper = true});  // disabled on paper
  canvas.End();
  // Shown in full on the paper, the label reads at 4.5:1 whatever the theme.
  EXPECT_EQ(Pixel(110, 15), Rgb(kPaperButtonLine));
  // Disabled, the outline falls back from the button line colour to the rule colour.
  EXPECT_EQ(Pixel(110, 45), Rgb(kPaperRule));
  // Glyph edges are blended with the paper, so the darkest pixel is the one nearest to the true
  // text colour. The search stays 2 pixels inside the button to keep the outline out.
  Colour8 darkest{255, 255, 255};
  for (int x = 112; x < 148; ++x)
    for (int y = 12; y < 28; ++y)
      if (Pixel(x, y).g < darkest.g) darkest = Pixel(x, y);
  EXPECT_TRUE(testing::Near(darkest, Rgb(kPaperButtonText), 3)) << darkest;
  EXPECT_GE(testing::ContrastRatio(darkest, Rgb(kPaper)), 4.5);
  // Active and hovered together give the selection fill; the button at y 70, active without the
  // pointer, gets the accent well instead.
  EXPECT_EQ(Pixel(12, 12), Rgb(p.selection));
  EXPECT_EQ(Pixel(12, 42), (Colour8{}));  // an inactive face is not drawn
  // The faded outline is a quarter of the border colour plus a fixed light grey. It does not
  // depend on what lies beneath: a blend with this black canvas would leave the quarter alone.
  EXPECT_EQ(Pixel(10, 45), Rgb(p.border * 0.25 + maxon::Vec3(0.71475, 0.71475, 0.71475)));
  EXPECT_EQ(Pixel(12, 72), Rgb(p.accentWell));
  EXPECT_EQ(Pixel(10, 75), Rgb(p.accent));
  // The pointer was over this button when it was drawn, yet no hover fill appears because it is
  // disabled.
  EXPECT_EQ(Pixel(12, 102), (Colour8{}));
  EXPECT_EQ(Pixel(12, 132), Rgb(p.hover));
  EXPECT_EQ(Pixel(10, 135), Rgb(p.border));
  // One hit for each of the seven buttons, the disabled ones included; index 3 is the fourth one
  // drawn.
  EXPECT_EQ(editor.Ui().hits.Size(), 7u);
  EXPECT_TRUE(editor.Ui().hits[3].extra.disabled);
}

TEST_F(Editor, FittedTextsEndOnAWholeWordAndAnEllipsis) {
  Widgets();
  const std::string camera = "Camera: from P2 \u00b7 Front Centre";
  auto width = [&](std::string const& t) { return canvas.TextWidth(t, RbFace::Ui, 13); };
  // The ellipsis is measured by itself because it has to fit in the room along with the text that
  // is kept.
  const double dots = width("\u2026");
  struct Case {
    std::string text;
    double width;
    std::string fitted;
  };
  // The widths are measured from prefixes, so the cases hold for any font metrics. With room for
  // "Camera: from P2 · Fr", the cut word goes first and then the middle dot left hanging, which
  // leaves "Camera: from P2…". With room for "Camera: fr" the colon goes in the same way.
  const Case cases[] = {
      {camera, width(camera), camera},
      {camera, width("Camera: from P2 \u00b7 Front") + dots + 1, "Camera: from P2 \u00b7 Front\u2026"},
      // No middle dot or colon is left before the ellipsis.
      {camera, width("Camera: from P2 \u00b7 Fr") + dots, "Camera: from P2\u2026"},
      {camera, width("Camera: fr") + dots, "Camera\u2026"},
      // One word longer than the room is cut between characters.
      {"Projectionsurface", width("Projec") + dots + 0.5, "Projec\u2026"},
      {"\u00e9\u00e9\u00e9\u00e9", width("\u00e9\u00e9") + dots + 0.5, "\u00e9\u00e9\u2026"},
      {"Wide", 1, "\u2026"},
  };
  for (Case const& c : cases) {
    const std::string fitted = editor.Ui().FitText(c.text, c.width, RbFace::Ui, 13);
    EXPECT_EQ(fitted, c.fitted) << c.text << " in " << c.width;
    // The ellipsis is three bytes in UTF-8. A result of that size is the ellipsis alone, which is
    // returned even when it is wider than the room, as for "Wide" in a width of 1.
    if (fitted.size() > 3) {
      EXPECT_LE(width(fitted), c.width + 1e-9) << c.text;
    }
  }
  canvas.End();
}

TEST_F(Editor, MeasuringRecordsNothing) {
  Widgets();
  // While this flag is set, the controls run their layout but leave no hits, so a height can be
  // found before anything is drawn.
  editor.Ui().measuring = true;
  editor.Ui().Button({.x = 0, .y = 0, .w = 10, .h = 10, .label = "x", .size = 10, .action = EditorAction::Demo});
  editor.Ui().Select({.x = 0, .y = 0, .w = 50, .label = "x", .action = EditorAction::Quality});
  // The height still comes back while measuring. InspectorBodyContents counts on the same 18.85
  // for each check box it adds.
  EXPECT_DOUBLE_EQ(editor.Ui().Check({.x = 0,
                                      .y = 0,
                                      .label = "x",
                                      .checked = true,
                                      .action = EditorAction::Pattern,
                                      .block = First().blocks[0].id}),
                   18.85);
  editor.Ui().HoverRegion(0, 0, 5, 5);
  editor.Ui().Tip("tip");
  editor.Ui().measuring = false;
  EXPECT_TRUE(editor.Ui().hits.Empty());
  canvas.End();
}

// At a scale of 2 the captions and the labelled field return the height they take, which a caller
// adds to its y to place what follows.
TEST_F(Editor, CaptionsAndLabelledFieldsHaveFixedHeights) {
  Widgets(400, 200);
  editor.Ui().uiScale = 2.0;
  EXPECT_DOUBLE_EQ(editor.Ui().SectCap(0, 0, 300, "Options"), 53);
  EXPECT_DOUBLE_EQ(editor.Ui().CapLine(0, 60, "Layout", editor.Ui().palette.textMuted), 29);
  EXPECT_EQ(Pixel(5, 5), Rgb(editor.Ui().palette.well));
  editor.Ui().PaperStyle(20, RbFace::Ui, kPaperInk);  // an interface field ignores a pending paper style
  // The 83 is made of 35 for the label and its gap and 48 for the input, so the input's hit starts
  // at 100 + 35 = 135.
  EXPECT_DOUBLE_EQ(editor.Fields().LabeledInput(0, 100, 300, "Venue", {2, 0, 0}), 83);
  ASSERT_EQ(editor.Ui().hits.Size(), 1u);
  EXPECT_DOUBLE_EQ(editor.Ui().hits[0].y0, 135);
  EXPECT_DOUBLE_EQ(editor.Ui().hits[0].Height(), 48);
  // The input has the interface's well colour, not the white of a paper field, although a paper
  // style was pending.
  EXPECT_EQ(Pixel(10, 140), Rgb(editor.Ui().palette.well));
  // The pending style is used up even by a field that ignores it, so it cannot leak into the next
  // paper field.
  EXPECT_FALSE(editor.Ui().paper.active);
  canvas.End();
}

TEST_F(Editor, ScrollbarOnlyWhenTheContentOverflows) {
  Widgets();
  // The content is only half a pixel longer than the view, which does not count as overflow:
  // neither a bar nor a hit is made.
  editor.Ui().PaintScrollbar(400, 0, 100, 100.5, 0, HitKind::SheetScroll);
  EXPECT_TRUE(editor.Ui().hits.Empty());
  editor.Ui().PaintScrollbar(400, 0, 100, 400, 0, HitKind::SheetScroll);
  ASSERT_EQ(editor.Ui().hits.Size(), 1u);
  // The hit is the 12 wide strip that ends at the given right edge, 400 - 12 = 388.
  EXPECT_EQ(editor.Ui().hits[0].x0, 388);
  // Thumb: max(100^2/400, 26) = 26 long, drawn 4 shorter from y 2.
  EXPECT_EQ(Pixel(393, 3), Rgb(editor.Ui().palette.textFaint));
  // 26 less 4 leaves 22 rows, from 2 to 23, so row 24 must show the canvas again.
  EXPECT_EQ(Pixel(393, 23), Rgb(editor.Ui().palette.textFaint));
  EXPECT_EQ(Pixel(393, 24), (Colour8{}));
  canvas.End();
}

TEST_F(Editor, TipsStayInsideTheView) {
  Widgets(400, 300);
  editor.Ui().AddHit(HitKind::Button, 380, 280, 15, 15);
  // Tip names no hit and so belongs to the one just added; call it directly after its AddHit.
  // PaintTip then draws the tip of the hit at hoverIndex.
  editor.Ui().Tip("Delete section");
  editor.Ui().hoverIndex = 0;
  editor.Ui().PaintTip();
  canvas.End();
  // Opened above the hit (no room below) and pushed left to 4 from the right edge.
  EXPECT_EQ(Pixel(394, 270), Rgb(editor.Ui().palette.panel));
  // The border is column 395, which leaves columns 396 to 399 of the 400 wide canvas empty.
  EXPECT_EQ(Pixel(395, 270), Rgb(editor.Ui().palette.border));
  EXPECT_EQ(Pixel(396, 270), (Colour8{}));
  // Its top strip in accent.
  int top = -1;
  for (int y = 0; y < 280 && top < 0; ++y)
    if (Pixel(390, y) == Rgb(editor.Ui().palette.accent)) top = y;
  // The strip stands close above the hit at y 280, not at the top of the view.
  EXPECT_GT(top, 200);
  // A stale hover index draws nothing.
  Widgets(400, 300);
  editor.Ui().hoverIndex = 5;
  editor.Ui().PaintTip();
  canvas.End();
  EXPECT_EQ(Pixel(390, 270), (Colour8{}));
}

TEST_F(Editor, LightThemeFromTheHostColours) {
  const report::EditorColours dark = report::DarkColours();
  // This background sums to 1.2, below the 1.5 where a theme starts to count as light. The window
  // is then the fixed dark colour, not the host's 0.4 grey.
  EXPECT_EQ(Rgb(report::Colours(widgets::MakePalette(widgets::ThemeReading::Whole, true, {0.4, 0.4, 0.4}, true, {1, 1, 1})).window), Rgb(dark.window));
  const maxon::Vec3 bg{0.5, 0.5, 0.5};  // sums to exactly 1.5: light
  const report::EditorColours light = report::Colours(widgets::MakePalette(widgets::ThemeReading::Whole, true, bg, true, {0, 0, 0}));
  EXPECT_EQ(Rgb(light.window), Rgb(bg));
  EXPECT_EQ(Rgb(light.accent), Rgb(dark.accent));
  // Accent text needs a dark tone on a light ground, so two roles take over darker entries of the
  // dark table here: accentText takes accentDark and accentLight takes accentDeep.
  EXPECT_EQ(Rgb(light.accentText), Rgb(dark.accentDark));
  EXPECT_EQ(Rgb(light.accentLight), Rgb(dark.accentDeep));
  EXPECT_EQ(Rgb(light.barTop), Rgb(bg * 0.94 + maxon::Vec3(0.06, 0.06, 0.06)));
}

// Every role of the editor's colours, to the bit: the fixed dark table on a dark theme
// (and on a theme missing a colour), the mixes of background and text on a light one.
TEST(EditorColours, RolesFromTheWidgetPalette) {
  using V = maxon::Vec3;
  auto rgb = [](int r, int g, int b) { return V(r / 255.0, g / 255.0, b / 255.0); };
  // A weight of 0 gives a and 1 gives b. The form of the sum matters because the results are
  // compared to the bit.
  auto mix = [](V const& a, V const& b, double t) { return a * (1.0 - t) + b * t; };
  using Role = V report::EditorColours::*;
  using C = report::EditorColours;
  const V accent = rgb(47, 127, 216);
  const V bg = rgb(230, 230, 230), ink = rgb(20, 20, 20);
  // Each role is a pointer to a member, so one loop can read the same colour from several
  // palettes. A new role needs a row with both its dark and its light value.
  struct Case {
    const char* name;
    Role role;
    V dark, light;
  } const cases[] = {
      {"window", &C::window, rgb(43, 43, 43), bg},
      {"well", &C::well, rgb(35, 35, 35), bg * 0.91},
      {"panel", &C::panel, rgb(51, 51, 51), mix(bg, ink, 0.05)},
      {"hover", &C::hover, rgb(61, 61, 61), mix(bg, ink, 0.11)},
      {"border", &C::border, rgb(70, 70, 70), mix(bg, ink, 0.13)},
      {"text", &C::text, rgb(242, 242, 242), mix(bg, ink, 0.96)},
      {"textSoft", &C::textSoft, rgb(208, 208, 208), mix(bg, ink, 0.88)},
      {"textMuted", &C::textMuted, rgb(166, 166, 166), mix(bg, ink, 0.75)},
      {"textFaint", &C::textFaint, rgb(110, 110, 110), mix(bg, ink, 0.42)},
      {"accent", &C::accent, accent, accent},
      {"accentText", &C::accentText, rgb(220, 234, 251), rgb(28, 63, 107)},
      {"accentLight", &C::accentLight, rgb(142, 194, 240), rgb(38, 104, 176)},
      {"accentMid", &C::accentMid, rgb(87, 165, 234), rgb(87, 165, 234)},
      {"accentDeep", &C::accentDeep, rgb(38, 104, 176), rgb(38, 104, 176)},
      {"accentDark", &C::accentDark, rgb(28, 63, 107), rgb(28, 63, 107)},
      {"selection", &C::selection, rgb(44, 60, 78), mix(bg, accent, 0.2)},
      {"accentWell", &C::accentWell, rgb(43, 51, 60), mix(bg, accent, 0.1)},
      {"barTop", &C::barTop, rgb(53, 53, 53), bg * 0.94 + V(0.06, 0.06, 0.06)},
      {"barBottom", &C::barBottom, rgb(35, 35, 35), bg * 0.94},
  };
  // Exact comparison of doubles. A formula that is equal on paper but rounds differently, such as
  // a + (b - a) * t in place of the mix above, can fail here.
  auto same = [](V const& a, V const& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  using widgets::MakePalette;
  using widgets::ThemeReading;
  const C light = report::Colours(MakePalette(ThemeReading::Whole, true, bg, true, ink));
  // The same two colours swapped. The expected values are still the fixed table, so the window is
  // 43 and not the host's 20: a dark theme's own colours are not used.
  const C dark = report::Colours(MakePalette(ThemeReading::Whole, true, ink, true, bg));
  // The background is light, but the text colour is marked as missing; the dark table is then used
  // whole instead of mixing with a made-up ink.
  const C halfLight = report::Colours(MakePalette(ThemeReading::Whole, true, bg, false, V()));
  for (Case const& c : cases) {
    EXPECT_TRUE(same(light.*c.role, c.light)) << c.name;
    EXPECT_TRUE(same(dark.*c.role, c.dark)) << c.name;
    EXPECT_TRUE(same(halfLight.*c.role, c.dark)) << c.name;
    EXPECT_TRUE(same(report::DarkColours().*c.role, c.dark)) << c.name;
  }
}

TEST_F(Editor, PaletteFollowsTheHostTheme) {
  // The host theme is shared state outside the fixture, so it has to be put back at the end of the
  // test.
  hosttest::SetThemeColor(THEME_BACKGROUND, 230, 230, 230);
  hosttest::SetThemeColor(THEME_TEXT, 20, 20, 20);
  // The palette is a stored copy; changing the host theme does not touch it until it is assigned
  // again.
  editor.Ui().palette = report::ThemeColours();
  EXPECT_EQ(Rgb(editor.Ui().palette.window), (Colour8{230, 230, 230}));
  Paint();
  Save("editor_light.png");
  EXPECT_EQ(Pixel(5, 600), Rgb(editor.Ui().palette.well));
  // The text colour is still set, yet one missing colour is enough to fall back to the dark table.
  hosttest::ClearThemeColor(THEME_BACKGROUND);
  EXPECT_EQ(Rgb(report::ThemeColours().window), Rgb(report::DarkColours().window));
  hosttest::ResetTheme();
}

// ---------------- text fields ----------------

TEST_F(Editor, ResolveFindsEveryField) {
  RbBlock& hero = First().blocks[1];
  hero.caption = "cap";
  // A reference is the field number, the section id and the block id. Report fields such as the
  // title need only the number, a section title also the section, a caption the block.
  EXPECT_EQ(editor.Fields().Resolve({1, 0, 0}), &report.meta.title);
  EXPECT_EQ(editor.Fields().Resolve({5, 0, 0}), &report.meta.version);
  EXPECT_EQ(editor.Fields().Resolve({7, First().id, 0}), &First().title);
  // A caption is found in any section, whatever the reference's section.
  EXPECT_EQ(editor.Fields().Resolve({9, 999, hero.id}), &hero.caption);
  // A block id that is not in the report gives null, so callers must check before they write
  // through the pointer.
  EXPECT_EQ(editor.Fields().Resolve({8, 0, 12345}), nullptr);
  // Field number 0 is the reference of no edit at all.
  EXPECT_EQ(editor.Fields().Resolve({0, 0, 0}), nullptr);
  RbEditor unbound;
  EXPECT_EQ(unbound.Fields().Resolve({1, 0, 0}), nullptr);
}

TEST_F(Editor, TextAreaHeightsFollowTheStyle) {
  Widgets(800, 400);
  report.meta.summary = "one line";
  editor.Ui().PaperStyle(10, RbFace::Ui, kPaperInk);
  // The line pitch is 1.55 times the font size, rounded: 15.5 becomes 16. One line then takes 2 +
  // 16 = 18 and three lines take 2 + 48 = 50.
  const double L = std::round(1.55 * 10);
  EXPECT_DOUBLE_EQ(editor.Fields().Textarea(0, 0, 700, {6, 0, 0}, nullptr), 2 + L);
  report.meta.summary = "a\nb\nc";
  // Each Textarea uses up the style, so it is set again before the next call.
  editor.Ui().PaperStyle(10, RbFace::Ui, kPaperInk);
  EXPECT_DOUBLE_EQ(editor.Fields().Textarea(0, 0, 700, {6, 0, 0}, nullptr), 2 + 3 * L);
  // The style applies to one field only.
  EXPECT_DOUBLE_EQ(editor.Fields().Textarea(0, 0, 700, {6, 0, 0}, nullptr), 64);
  canvas.End();
}

TEST_F(Editor, EmptyFieldsShowTheirPlaceholderUntilEdited) {
  report.meta.title.clear();
  Widgets(800, 200);
  editor.Ui().PaperStyle(24, RbFace::UiSemibold, kPaperInk);
  editor.Fields().Textarea(10, 10, 500, {1, 0, 0}, "Project title");
  canvas.End();
  bool placeholder = false;
  // Looks for one pixel in the exact placeholder colour; blended glyph edges do not match, so a
  // hit means that text was drawn.
  for (int x = 10; x < 200; ++x)
    for (int y = 10; y < 45; ++y) placeholder = placeholder || Pixel(x, y) == Rgb(kPaperRule);
  EXPECT_TRUE(placeholder);
  Edit({1, 0, 0}, true);
  // A fresh black canvas, so that no placeholder pixel of the first drawing is left to be found.
  Widgets(800, 200);
  editor.Ui().PaperStyle(24, RbFace::UiSemibold, kPaperInk);
  editor.Fields().Textarea(10, 10, 500, {1, 0, 0}, "Project title");
  canvas.End();
  placeholder = false;
  for (int x = 10; x < 200; ++x)
    for (int y = 12; y < 45; ++y) placeholder = placeholder || Pixel(x, y) == Rgb(kPaperRule);
  // The text is still empty here; it is the edit that hides the placeholder.
  EXPECT_FALSE(placeholder);
  // The caret at the text start, in the field's ink: it reads on the white of
  // an edited paper field in either theme.
  EXPECT_EQ(Pixel(editor.Fields().editTextX, editor.Fields().editTextY + 10), Rgb(kPaperInk));
  EXPECT_GE(testing::ContrastRatio(Pixel(editor.Fields().editTextX, editor.Fields().editTextY + 10), Rgb({1, 1, 1})),
            4.5);
}

TEST_F(Editor, SingleLineFieldScrollsToKeepTheCaretInView) {
  // Eighty wide letters are far longer than the 200 wide field, so the text has to scroll.
  First().title = std::string(80, 'W');
  Edit({7, First().id, 0}, false);
  Widgets(800, 100);
  editor.Fields().Input(10, 10, 200, {7, First().id, 0}, nullptr, true);
  canvas.End();
  // The field's width less 16 of padding is the room the text is seen in.
  const double inner = 200 - 16;
  const double full = canvas.TextWidth(First().title, RbFace::UiSemibold, 13);
  // The caret starts at the end of the text. The scroll brings that end to the right edge of the
  // room, with 2 more so that the caret itself is not cut off.
  EXPECT_NEAR(editor.Fields().editScrollX, full - inner + 2, 1e-6);
  editor.Key(kKeyHome, 0, "");
  // The field is drawn again before the scroll is read, since drawing is what fits the scroll to
  // the caret.
  Widgets(800, 100);
  editor.Fields().Input(10, 10, 200, {7, First().id, 0}, nullptr, true);
  canvas.End();
  EXPECT_EQ(editor.Fields().editScrollX, 0.0);
}

// ---------------- in-place editing ----------------

TEST_F(Editor, TypingBackspaceAndEscapeOnTheTitle) {
  Paint();
  const std::string title = report.meta.title;
  Edit({1, 0, 0}, true);
  EXPECT_EQ(host.focus, 1);
  editor.Key(kKeyEnd, 0, "");
  Type("!?");
  EXPECT_EQ(report.meta.title, title + "!?");
  EXPECT_TRUE(editor.Key(kKeyBackspace, 0, ""));
  EXPECT_EQ(report.meta.title, title + "!");
  // Typing has already reported changes; clearing leaves only what Escape itself reports.
  host.reports.clear();
  EXPECT_TRUE(editor.Key(kKeyEscape, 0, ""));
  EXPECT_EQ(report.meta.title, title);
  EXPECT_EQ(editor.Fields().editing.field, 0);
  // Restoring the text is a change too and is reported once. The value -1 stands for a change to
  // the report's texts or structure, while a positive number is the id of a block.
  EXPECT_EQ(host.reports, std::vector<int>{-1});
  // Escape without a change reports nothing; Tab never restores.
  Edit({1, 0, 0}, true);
  host.reports.clear();
  editor.Key(kKeyEscape, 0, "");
  EXPECT_TRUE(host.reports.empty());
  Edit({1, 0, 0}, true);
  Type("x");
  editor.Key(kKeyTab, 0, "");
  EXPECT_EQ(report.meta.title, title + "x");
  EXPECT_EQ(editor.Fields().editing.field, 0);
}

TEST_F(Editor, EnterBreaksTextAreasAndEndsSingleLines) {
  Paint();
  Edit({6, 0, 0}, true);
  editor.Key(kKeyEnd, 0, "");
  editor.Key(kKeyEnter, 0, "");
  Type("x");
  const std::string& summary = report.meta.summary;
  ASSERT_NE(summary.find('\n'), std::string::npos);
  EXPECT_NE(summary.front(), '\n');
  // Ctrl+A selects the whole text, so the first letter typed next replaces it all.
  editor.Key('A', kQualCtrl, "");
  Type("New summary");
  EXPECT_EQ(summary, "New summary");
  const std::string title = First().title;
  // The same key in a field that is not multiline ends the edit and adds nothing to the text.
  Edit({7, First().id, 0}, false);
  EXPECT_TRUE(editor.Key(kKeyEnter, 0, ""));
  EXPECT_EQ(editor.Fields().editing.field, 0);
  EXPECT_EQ(First().title, title);
  // Ctrl+Enter ends a text area's edit too.
  Edit({6, 0, 0}, true);
  editor.Key(kKeyEnter, kQualCtrl, "");
  EXPECT_EQ(editor.Fields().editing.field, 0);
}

// Everything inserted passes one filter. A carriage return and newline pair becomes one newline in
// a text area and one space in a single line; tabs, DEL and other control bytes are dropped, and
// bytes of valid UTF-8 characters stay.
TEST_F(Editor, InsertFiltersControlBytes) {
  struct Case {
    bool multiline;
    std::string in;
    std::string out;
  } cases[] = {
      {true, "a\r\nb", "a\nb"}, {false, "a\r\nb", "a b"}, {true, "a\tb", "ab"},
      {false, "a\x7f" "b", "ab"}, {true, "\x01\x02", ""},  {false, "caf\xc3\xa9", "caf\u00e9"},
  };
  for (auto const& k : cases) {
    report.meta.place.clear();
    Edit({2, 0, 0}, k.multiline);
    editor.Fields().editMultiline = k.multiline;
    editor.Fields().Insert(k.in);
    EXPECT_EQ(report.meta.place, k.out) << k.in;
    // Ends the edit before the next case clears the text, so no caret is left beyond the end of
    // it.
    editor.CommitEdit();
  }
  // Invalid UTF-8 never enters the report as it is.
  report.meta.place.clear();
  Edit({2, 0, 0}, false);
  // The literal is split because a hex escape takes in every hex digit after it, and b is one.
  editor.Fields().Insert(
      "a\xff"
      "b");
  // Converting to a String and back returns the same bytes only if they were valid UTF-8.
  EXPECT_EQ(String(report.meta.place).GetUtf8(), report.meta.place);
}

TEST_F(Editor, CaretStepsOverWholeCharactersAndSelections) {
  Paint();
  report.meta.place = "a\u00e9b";  // a, two bytes, b
  Edit({2, 0, 0}, false);
  editor.Fields().editMultiline = false;
  // Offsets count bytes: a is byte 0, the accented letter is bytes 1 and 2, and b is byte 3. Left
  // from 3 must therefore land on 1, because 2 is inside a character.
  editor.Fields().caret = editor.Fields().anchor = 3;
  editor.Key(kKeyLeft, 0, "");
  EXPECT_EQ(editor.Fields().caret, 1u);
  editor.Key(kKeyRight, 0, "");
  EXPECT_EQ(editor.Fields().caret, 3u);
  // Backspace removes both bytes of the character before the caret.
  editor.Key(kKeyBackspace, 0, "");
  EXPECT_EQ(report.meta.place, "ab");
  // A selection collapses to its start with Left; Shift+Left moves the caret only.
  report.meta.place = "abcdef";
  // The text was replaced under the running edit, so both ends of the selection are set to offsets
  // that are valid in the new text.
  editor.Fields().anchor = 1;
  editor.Fields().caret = 4;
  editor.Key(kKeyLeft, 0, "");
  EXPECT_EQ(editor.Fields().caret, 1u);
  EXPECT_EQ(editor.Fields().anchor, 1u);
  editor.Fields().anchor = 1;
  editor.Fields().caret = 4;
  editor.Key(kKeyLeft, kQualShift, "");
  EXPECT_EQ(editor.Fields().caret, 3u);
  EXPECT_EQ(editor.Fields().anchor, 1u);
  // With only one line, Up goes to the start of the text and Down to its end.
  editor.Key(kKeyUp, 0, "");
  EXPECT_EQ(editor.Fields().caret, 0u);
  editor.Key(kKeyDown, 0, "");
  EXPECT_EQ(editor.Fields().caret, 6u);
  // The caret is already at the end, so there is nothing to delete.
  editor.Key(kKeyDelete, 0, "");
  EXPECT_EQ(report.meta.place, "abcdef");
}

TEST_F(Editor, ClipboardAndKeysThatChangeNothing) {
  Paint();
  report.meta.client = "one two";
  Edit({3, 0, 0}, false);
  editor.Fields().anchor = 0;
  editor.Fields().caret = 3;
  host.reports.clear();
  // Shortcuts work with the letter in either case: copy is sent in lower case here and cut in
  // upper case below.
  EXPECT_TRUE(editor.Key('c', kQualCtrl, ""));
  // Copying changes no text and so reports nothing.
  EXPECT_TRUE(host.reports.empty());
  String clip;
  ASSERT_TRUE(GetStringFromClipboard(clip));
  EXPECT_EQ(clip.GetUtf8(), "one");
  EXPECT_TRUE(editor.Key('X', kQualCtrl, ""));
  EXPECT_EQ(report.meta.client, " two");
  editor.Key(kKeyEnd, 0, "");
  EXPECT_TRUE(editor.Key('v', kQualCtrl, ""));
  EXPECT_EQ(report.meta.client, " twoone");
  // One report for the cut and one for the paste; moving the caret with End adds none.
  EXPECT_EQ(host.reports, (std::vector<int>{-1, -1}));
  // A shortcut that the editor does not know is returned as not handled.
  EXPECT_FALSE(editor.Key('q', kQualCtrl, ""));
  // A caret key counts as handled even when the caret cannot move, but it reports no change.
  EXPECT_TRUE(editor.Key(kKeyRight, 0, ""));  // at the end already
  EXPECT_EQ(host.reports.size(), 2u);
  EXPECT_FALSE(editor.Key(0x41, 0, ""));  // no text typed
  editor.CommitEdit();
  // Without an open edit, typed text is not taken at all.
  EXPECT_FALSE(editor.Key('a', 0, "a"));
  const bool phase = editor.Fields().caretOn;
  // Blink says whether there is a caret to redraw; without an edit it returns false and leaves the
  // phase alone.
  EXPECT_FALSE(editor.Blink());
  EXPECT_EQ(editor.Fields().caretOn, phase);
}

TEST_F(Editor, UpAndDownMoveBetweenWrappedLines) {
  Paint();
  report.meta.summary = "first line\nsecond line\nthird";
  Edit({6, 0, 0}, true);
  // The field was not painted during this edit, so its width is set by hand, wide enough to keep
  // each paragraph on one line. The lines are bytes 0 to 10, 11 to 22 and 23 to 28.
  editor.Fields().editWidth = 1000;
  editor.Fields().caret = editor.Fields().anchor = 2;
  // Up on the first line has no line to go to and moves to the start of the text; Down on the last
  // line likewise moves to the end.
  editor.Key(kKeyUp, 0, "");
  EXPECT_EQ(editor.Fields().caret, 0u);
  editor.Fields().caret = editor.Fields().anchor = 13;  // "se|cond"
  editor.Key(kKeyDown, 0, "");
  EXPECT_EQ(editor.Fields().caret, 25u);  // "th|ird"
  editor.Key(kKeyDown, 0, "");
  EXPECT_EQ(editor.Fields().caret, report.meta.summary.size());
  editor.Fields().caret = 14;
  // Home and End work on the caret's line, here bytes 11 to 22, and not on the whole text.
  editor.Key(kKeyHome, 0, "");
  EXPECT_EQ(editor.Fields().caret, 11u);
  editor.Key(kKeyEnd, 0, "");
  EXPECT_EQ(editor.Fields().caret, 22u);
}

TEST_F(Editor, UpAndDownBeforeTheFirstPaintMoveBetweenParagraphs) {
  // Nothing has been painted, so there is no canvas to measure with.
  report.meta.summary = "first line\nsecond line\nthird";
  Edit({6, 0, 0}, true);
  ASSERT_EQ(editor.Ui().canvas, nullptr);
  editor.Fields().caret = editor.Fields().anchor = 2;
  // With no canvas the caret's x is unknown, so Down goes to the start of the next paragraph: from
  // 2 to 11, not to 13.
  editor.Key(kKeyDown, 0, "");
  EXPECT_EQ(editor.Fields().caret, 11u);
  // Shift moves only the caret and leaves the anchor at 11; the plain Down after it moves on and
  // the last paragraph sends it to the end.
  editor.Key(kKeyDown, kQualShift, "");
  EXPECT_EQ(editor.Fields().caret, 23u);
  EXPECT_EQ(editor.Fields().anchor, 11u);
  editor.Key(kKeyDown, 0, "");
  EXPECT_EQ(editor.Fields().caret, report.meta.summary.size());
  // From the end in the last paragraph, Up goes to the start of the one before it, at 11.
  editor.Key(kKeyUp, 0, "");
  EXPECT_EQ(editor.Fields().caret, 11u);
  editor.Fields().caret = editor.Fields().anchor = 3;
  editor.Key(kKeyUp, 0, "");
  EXPECT_EQ(editor.Fields().caret, 0u);
}

TEST_F(Editor, LongTextsAreMeasuredOnceACharacterAndTheWidthCacheStaysBounded) {
  // A click in a long one-line field, and keys and clicks in a long paragraph
  // without spaces: the font measures each character about once per action,
  // not once per prefix, and what the canvas keeps stays bounded.
  struct Case {
    const char* action;
    int field;
    bool multiline;
    std::string text;
  };
  std::string accented;
  // Every third character takes two bytes, so 3000 characters make 4000 bytes. Widths per
  // character and offsets per byte then differ.
  for (int i = 0; i < 3000; ++i) accented += i % 3 ? "m" : "\u00e9";
  const Case cases[] = {{"field_section_title", 7, false, std::string(8000, 'm')},
                        {"field_summary", 6, true, std::string(30000, 'x')},
                        {"field_summary", 6, true, accented}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.action);
    if (c.field == 7)
      First().title = c.text;
    else
      report.meta.summary = c.text;
    ASSERT_TRUE(Click(c.action));
    ASSERT_EQ(editor.Fields().editing.field, c.field);
    // Painting the open edit sets editTextX and editTextY, from which the clicks below are placed.
    Repaint();
    const std::size_t n = c.text.size();
    for (int step = 0; step < 3; ++step) {
      // The canvas keeps a running count of the bytes it has measured, so the cost of one action
      // is the difference between two readings.
      const std::size_t before = canvas.MeasuredBytes();
      editor.MouseDown(editor.Fields().editTextX + 40 + 60 * step, editor.Fields().editTextY + 5, false);
      editor.MouseUp();
      // Measuring each prefix on its own would cost about n * n / 2 bytes: 32 million for the 8000
      // letters, against the 16000 allowed here.
      EXPECT_LE(canvas.MeasuredBytes() - before, 2 * n);
      // The click must fall inside the text; one at either end could pass the limit above without
      // finding a place among the characters.
      EXPECT_GT(editor.Fields().caret, 0u);
      EXPECT_LT(editor.Fields().caret, n);
      const std::size_t beforeKey = canvas.MeasuredBytes();
      editor.Key('a', 0, "a");
      if (c.multiline) editor.Key(kKeyDown, 0, "");
      Repaint();
      // The typed letter makes the text one byte longer than n, which the wider limit covers along
      // with the caret move and the repaint.
      EXPECT_LE(canvas.MeasuredBytes() - beforeKey, 4 * n);
    }
    // Two mebibytes for all widths kept, checked after every text so that growth from case to case
    // is caught.
    EXPECT_LE(canvas.WidthCacheBytes(), std::size_t(2) << 20);
    editor.CommitEdit();
  }
}

TEST_F(Editor, ClicksPlaceTheCaretAndSelectWords) {
  Paint();
  double x, y;
  ASSERT_TRUE(editor.ActionCenter("field_section_title", 0, x, y));
  // This first press opens the edit. Presses in the same field after it place the caret and do not
  // start the edit over.
  editor.MouseDown(x, y, false);
  ASSERT_EQ(editor.Fields().editing.field, 7);
  const std::string& title = First().title;
  // A click at the text start puts the caret at 0; at the far right, at the end.
  editor.MouseDown(editor.Fields().editTextX - 3, y, false);
  EXPECT_EQ(editor.Fields().caret, 0u);
  editor.MouseDown(editor.Fields().editTextX + 250, y, false);
  EXPECT_EQ(editor.Fields().caret, title.size());
  // Dragging extends from the anchor.
  editor.MouseDown(editor.Fields().editTextX, y, false);
  EXPECT_TRUE(editor.MouseDrag(editor.Fields().editTextX + 30, y));
  EXPECT_EQ(editor.Fields().anchor, 0u);
  EXPECT_GT(editor.Fields().caret, 0u);
  editor.MouseUp();
  // A double click selects the word under the pointer.
  editor.MouseDown(editor.Fields().editTextX + 2, y, true);
  EXPECT_EQ(editor.Fields().anchor, 0u);
  // The first word ends at the first space, or at the end of the title if it has none.
  EXPECT_EQ(editor.Fields().caret, title.find(' ') == std::string::npos ? title.size() : title.find(' '));
  // A click elsewhere commits.
  editor.MouseDown(1, 600, false);
  EXPECT_EQ(editor.Fields().editing.field, 0);
}

TEST_F(Editor, ClicksInPaperFieldsMeasureWithTheFieldsOwnFont) {
  // The title is drawn at 24 in the semibold face: a click just after its sixth
  // character puts the caret there, on the first or the second wrapped line.
  ASSERT_TRUE(Click("field_title"));
  Repaint();
  const std::string& title = report.meta.title;
  // The width of the first six characters is where the caret stands at offset 6. The click 1 to
  // the right of it is still nearer to 6 than to 7.
  const double x6 = canvas.TextWidth(title.substr(0, 6), RbFace::UiSemibold, 24);
  editor.MouseDown(editor.Fields().editTextX + x6 + 1, editor.Fields().editTextY + 10, false);
  EXPECT_EQ(editor.Fields().caret, 6u);
  // 1.55 * 24 = 37.2, rounded to 37. A click one pitch lower is on the second wrapped line.
  const double pitch = std::round(1.55 * 24);
  // Wrapping again with the width, face and size of the drawn field gives the same breaks, so
  // lines[1].begin is the offset to expect.
  const auto lines = editor.Ui().Wrap(title, editor.Fields().editWidth, RbFace::UiSemibold, 24);
  ASSERT_GE(lines.size(), 2u);
  editor.MouseDown(editor.Fields().editTextX + 1, editor.Fields().editTextY + pitch + 10, false);
  EXPECT_EQ(editor.Fields().caret, lines[1].begin);
  // Down from the first line keeps the caret's x on the second.
  editor.Fields().caret = editor.Fields().anchor = 0;
  editor.Key(kKeyDown, 0, "");
  EXPECT_EQ(editor.Fields().caret, lines[1].begin);
}

TEST_F(Editor, NarrowViewsKeepThePaperNearTheLeftEdge) {
  // The 560 wide paper stays centred as part of an 800 wide area while that fits. At 700 the left
  // edge would be (700 - 800) / 2 = -50, so the margin of 24 is used instead.
  Paint(700, 600);
  EXPECT_EQ(Pixel(24 + 5, 44 + 30), Rgb(kPaper));
  EXPECT_EQ(Pixel(24 - 3, 44 + 30), Rgb(editor.Ui().palette.well));
}

// ---------------- actions ----------------

TEST_F(Editor, CommandsReachTheHost) {
  struct Case {
    const char* name;
    int command;
  } cases[] = {{"demo", 0}, {"reload", 1}, {"render_all", 2}, {"export", 3}};
  for (auto const& k : cases) {
    // Reset before each click, so a button that sends nothing cannot pass on the command of the
    // case before.
    host.lastCommand = -1;
    ASSERT_TRUE(Click(k.name)) << k.name;
    EXPECT_EQ(host.lastCommand, k.command) << k.name;
  }
}

TEST_F(Editor, SectionsAreAddedMovedBrokenAndRemoved) {
  const std::size_t n = report.sections.size();
  ASSERT_TRUE(Click("add_section_end"));
  ASSERT_EQ(report.sections.size(), n + 1);
  // Valid only until the next section is added, which can move the vector's elements; the checks
  // on it all come before that.
  RbSection const& added = report.sections.back();
  EXPECT_EQ(added.title, "New section");
  ASSERT_EQ(added.blocks.size(), 1u);
  EXPECT_EQ(added.blocks[0].type, RbBlockType::Text);
  // Ids come from one running sequence: the new section takes one and its first block the next.
  EXPECT_EQ(added.blocks[0].id, added.id + 1);
  EXPECT_FALSE(added.newPage);
  ASSERT_TRUE(Click("add_page_top"));
  EXPECT_TRUE(report.sections.front().newPage);
  // Removing reports each block's id, then -1.
  const int block = report.sections.front().blocks[0].id;
  host.reports.clear();
  ASSERT_TRUE(Click("sec_remove", 0));
  EXPECT_EQ(host.reports, (std::vector<int>{block, -1}));
  // Copies of the titles, since moving a section changes what stands at each index.
  const std::string a = report.sections[0].title, b = report.sections[1].title;
  ASSERT_TRUE(Click("sec_down", 0));
  EXPECT_EQ(report.sections[0].title, b);
  ASSERT_TRUE(Click("sec_up", 1));
  EXPECT_EQ(report.sections[0].title, a);
  host.reports.clear();
  // The first section cannot move up; the click lands, but nothing changes and nothing is
  // reported.
  ASSERT_TRUE(Click("sec_up", 0));
  EXPECT_TRUE(host.reports.empty());
  ASSERT_TRUE(Click("sec_break", 0));
  EXPECT_TRUE(report.sections[0].newPage);
  Paint();
  Save("editor_page_break.png");
  ASSERT_TRUE(Click("sec_break", 0));
  EXPECT_FALSE(report.sections[0].newPage);
}

TEST_F(Editor, HeaderIsRemovedAndBroughtBack) {
  // The edit is left open on purpose: removing the header has to commit it first, so the typed
  // question mark survives in the title.
  Edit({1, 0, 0}, true);
  Type("?");
  ASSERT_TRUE(Click("header_remove"));
  EXPECT_FALSE(report.showHeader);
  EXPECT_EQ(editor.Fields().editing.field, 0);
  EXPECT_EQ(report.meta.title.back(), '?');
  Paint();
  double x, y;
  EXPECT_FALSE(editor.ActionCenter("field_title", 0, x, y));
  ASSERT_TRUE(Click("header_add"));
  EXPECT_TRUE(report.showHeader);
}

TEST_F(Editor, BlocksArePickedAddedMovedAndRemoved) {
  double x, y;
  Paint();
  EXPECT_FALSE(editor.ActionCenter("layout", 0, x, y));
  ASSERT_TRUE(Click("blk_select", 1));
  EXPECT_EQ(editor.selectedBlock, First().blocks[1].id);
  // A second click on the selected block clears the selection, and 0 means that no block is
  // selected.
  ASSERT_TRUE(Click("blk_select", 1));
  EXPECT_EQ(editor.selectedBlock, 0);
  const std::size_t m = First().blocks.size();
  // The first insert button of the section puts the block before all others, and the new block is
  // selected at once.
  ASSERT_TRUE(Click("add_allvps", 0));
  ASSERT_EQ(First().blocks.size(), m + 1);
  EXPECT_EQ(First().blocks[0].type, RbBlockType::AllVps);
  EXPECT_EQ(editor.selectedBlock, First().blocks[0].id);
  const int removed = First().blocks[0].id;
  host.reports.clear();
  ASSERT_TRUE(Click("blk_remove", 0));
  EXPECT_EQ(First().blocks.size(), m);
  // Removing a block reports its id alone, while removing a section reports the ids of its blocks
  // and then -1.
  EXPECT_EQ(host.reports, std::vector<int>{removed});
  const int first = First().blocks[0].id;
  ASSERT_TRUE(Click("blk_down", 0));
  EXPECT_EQ(First().blocks[1].id, first);
  ASSERT_TRUE(Click("blk_up", 1));
  EXPECT_EQ(First().blocks[0].id, first);
}

TEST_F(Editor, InspectorOptionsChangeTheBlock) {
  RbBlock& hero = First().blocks[1];
  editor.selectedBlock = hero.id;
  // A layout already set reports nothing; another one reports the block.
  host.reports.clear();
  // The layout buttons are addressed by the value of the layout, not by their place in the row.
  const int current = static_cast<int>(hero.layout);
  ASSERT_TRUE(Click("layout", current));
  EXPECT_TRUE(host.reports.empty());
  ASSERT_TRUE(Click("layout", 0));
  EXPECT_EQ(hero.layout, RbLayout::Single);
  EXPECT_EQ(host.reports, std::vector<int>{hero.id});
  // Single leaves only one frame; the layout is set back so that there is a frame 1 for the checks
  // below.
  ASSERT_TRUE(Click("layout", 2));
  // The per-frame check boxes toggle frame 1's flags.
  ASSERT_TRUE(RbFrameCamera(hero, scene, 1).rfind("proj:", 0) == 0);
  const bool p = RbFramePattern(hero, scene, 1), s = RbFrameSolo(hero, scene, 1);
  ASSERT_TRUE(Click("pattern", 0));
  EXPECT_NE(RbFramePattern(hero, scene, 1), p);
  ASSERT_TRUE(Click("solo", 0));
  EXPECT_NE(RbFrameSolo(hero, scene, 1), s);
  // Menus: the current entry is marked; a pick sets; a close or the current entry changes nothing.
  host.popupAnswer = 900001;
  ASSERT_TRUE(Click("ratio"));
  EXPECT_EQ(hero.ratio, RbRatio::Ratio16x9);
  // The menu was filled before the pick took effect, so the mark is on the old ratio; the next
  // opening shows it on 16:9.
  EXPECT_EQ(host.menu.GetString(900000).GetUtf8(), "From projector&c&");
  host.reports.clear();
  ASSERT_TRUE(Click("ratio"));
  EXPECT_EQ(host.menu.GetString(900001).GetUtf8(), "16:9&c&");
  EXPECT_TRUE(host.reports.empty());
  // An answer of 0 is a menu closed without a pick.
  host.popupAnswer = 0;
  ASSERT_TRUE(Click("quality"));
  EXPECT_EQ(hero.quality, RbQuality::Viewport);
  host.popupAnswer = 900001;
  ASSERT_TRUE(Click("quality"));
  EXPECT_EQ(hero.quality, RbQuality::Realistic);
  host.popupAnswer = 900000 + 50;  // past the entries
  ASSERT_TRUE(Click("quality"));
  EXPECT_EQ(hero.quality, RbQuality::Realistic);
  // Render button.
  host.lastCommand = -1;
  ASSERT_TRUE(Click("render_block"));
  EXPECT_EQ(host.lastCommand, 4);
}

TEST_F(Editor, CameraPickExtendsTheKeysAndRefusesAStaleFrame) {
  RbBlock& hero = First().blocks[1];
  // Only one key for several frames. Picking a camera for frame 2 has to fill the list up to the
  // frame count first, and frame 1 gets "top" in the process.
  hero.cameras = {"top"};
  editor.selectedBlock = hero.id;
  host.popupAnswer = 900001;  // the second choice of the snapshot
  ASSERT_TRUE(Click("camera", 2));
  ASSERT_EQ(hero.cameras.size(), static_cast<std::size_t>(RbBlockFrameCount(hero, scene)));
  EXPECT_EQ(hero.cameras[1], "top");
  EXPECT_EQ(hero.cameras[2], scene.cameras[1].key);
  // A camera select recorded for a frame that no longer exists changes nothing.
  RbEditor::Hit stale;
  stale.extra.kind = HitKind::Select;
  stale.action = EditorAction::Camera;
  stale.extra.block = hero.id;
  // Far beyond the block's frames. The popup answer is still a valid entry, so the index itself
  // has to be refused.
  stale.extra.index = 7;
  const auto before = hero.cameras;
  editor.Popup(stale);
  EXPECT_EQ(hero.cameras.size(), before.size());
}

TEST_F(Editor, TableAndAllVpsOptions) {
  RbSection& s = First();
  RbBlock table = RbMakeBlock(report, RbBlockType::Table, scene);
  table.source = RbTableSource::Placement;
  RbBlock vps = RbMakeBlock(report, RbBlockType::AllVps, scene);
  // The section gets copies with the same ids. Selection goes by id, and the checks read s.blocks
  // because the local blocks no longer change.
  s.blocks.insert(s.blocks.begin(), {table, vps});
  editor.selectedBlock = table.id;
  ASSERT_TRUE(Click("expandstacks"));
  EXPECT_FALSE(s.blocks[0].expandStacks);
  ASSERT_TRUE(Click("flagrange"));
  EXPECT_FALSE(s.blocks[0].flagRange);
  // The fifth entry. Unlike a layout, which reports the block's id, a new table source reports -1.
  host.popupAnswer = 900004;
  host.reports.clear();
  ASSERT_TRUE(Click("source"));
  EXPECT_EQ(s.blocks[0].source, RbTableSource::Rigs);
  EXPECT_EQ(host.reports, std::vector<int>{-1});
  editor.selectedBlock = vps.id;
  ASSERT_TRUE(Click("allpattern"));
  EXPECT_FALSE(s.blocks[1].allPattern);
  ASSERT_TRUE(Click("allsolo"));
  EXPECT_TRUE(s.blocks[1].allSolo);
  // The third entry, which stands for three columns.
  host.popupAnswer = 900002;
  ASSERT_TRUE(Click("vpcols"));
  EXPECT_EQ(s.blocks[1].vpColumns, 3);
}

TEST_F(Editor, InspectorBodyContents) {
  Widgets(800, 800);
  RbBlock block = RbMakeBlock(report, RbBlockType::RenderFrames, scene);
  block.layout = RbLayout::SideBySide;
  // One projector frame and one "top" frame: only the first gets a pattern and a solo box. With a
  // projector in the second frame too, there are four boxes.
  block.cameras = {scene.projectors[0].key, "top"};
  editor.Ui().measuring = true;
  const double plain = editor.InspectorPanel().Body(0, 0, 180, First(), block);
  editor.Ui().measuring = false;
  block.cameras[1] = scene.projectors[1].key;
  editor.Ui().measuring = true;
  const double measured = editor.InspectorPanel().Body(0, 0, 180, First(), block);
  editor.Ui().measuring = false;
  editor.Ui().hits.Clear();
  const double drawn = editor.InspectorPanel().Body(0, 0, 180, First(), block);
  // The measured height has to equal the drawn one, or a panel sized by the first pass would not
  // fit what the second puts in it.
  EXPECT_DOUBLE_EQ(measured, drawn);
  // The second projector adds two boxes of 18.85, each with a gap of 4: 45.7 in all.
  EXPECT_NEAR(drawn - plain, 2 * 4 + 2 * 18.85, 1e-9);
  int checks = 0;
  for (auto const& h : editor.Ui().hits) checks += h.extra.kind == HitKind::Check ? 1 : 0;
  EXPECT_EQ(checks, 4);
  // Render state: nothing, queued, rendered.
  auto button = [&]() -> RbEditor::Hit const* {
    for (auto const& h : editor.Ui().hits)
      if (h.action == EditorAction::RenderBlock) return &h;
    return nullptr;
  };
  ASSERT_NE(button(), nullptr);
  EXPECT_FALSE(button()->extra.disabled);
  // The button's state is taken from the cache at drawing time, so the body is drawn again after
  // each change to the cache.
  cache.Queue(block, scene);
  editor.Ui().hits.Clear();
  editor.InspectorPanel().Body(0, 0, 180, First(), block);
  EXPECT_TRUE(button()->extra.disabled);
  BaseBitmap* pic = BaseBitmap::Alloc();
  pic->Init(4, 4, 24);
  // The cache takes over the bitmap through the HostPtr, so the test does not free it.
  cache.Store(block.id, 0, HostPtr<BaseBitmap>(pic), 0);
  // Frame 1 ends without a picture. Storing null still takes it out of the queue, so the button is
  // enabled again.
  cache.Store(block.id, 1, nullptr, 0);
  EXPECT_FALSE(cache.RenderedAt(block.id).empty());
  editor.Ui().hits.Clear();
  editor.InspectorPanel().Body(0, 0, 180, First(), block);
  EXPECT_FALSE(button()->extra.disabled);
  canvas.End();
}

TEST_F(Editor, HitsResolveToTheLastOneAndCentresAvoidCoveredParts) {
  Widgets();
  editor.Ui().AddHit(HitKind::Button, 0, 0, 100, 20).action = EditorAction::Demo;
  editor.Ui().AddHit(HitKind::Button, 0, 0, 50, 20).action = EditorAction::ExportPdf;
  // Where hits overlap, the one added last wins, which matches the order of drawing.
  EXPECT_EQ(editor.Ui().HitAt(10, 10), 1);
  EXPECT_EQ(editor.Ui().HitAt(70, 10), 0);
  double x, y;
  ASSERT_TRUE(editor.ActionCenter("demo", 0, x, y));
  // The plain centre of the button is 50 and its left half is covered, so the point returned must
  // lie in the part that is still free.
  EXPECT_GE(x, 50);
  editor.Ui().AddHit(HitKind::Button, 0, 0, 200, 40).action = EditorAction::Reload;
  EXPECT_FALSE(editor.ActionCenter("demo", 0, x, y));
  EXPECT_FALSE(editor.ActionCenter("no_such_action", 0, x, y));
  // The hit's clip narrows it.
  editor.Ui().hits.Clear();
  // The clip is applied as the hit is added, so resetting it afterwards does not widen the hit
  // again. Here only x 0 to 30 of the 100 remain.
  editor.Ui().hitClip = {0, 0, 30, 1e9};
  editor.Ui().AddHit(HitKind::Button, 0, 0, 100, 20).action = EditorAction::Demo;
  editor.Ui().hitClip = {};
  EXPECT_EQ(editor.Ui().HitAt(40, 10), -1);
  // Hover: a region gives (0, 0, 0, 0); nothing gives (0, 0, 0, -1).
  editor.Ui().hits.Clear();
  editor.Ui().HoverRegion(0, 0, 10, 10);
  // Hover returns whether the hovered item changed and not whether there is one: moving within the
  // region gives false, leaving it gives true.
  EXPECT_TRUE(editor.Hover(5, 5));
  EXPECT_EQ(editor.Ui().hoverKey[3], 0);
  EXPECT_FALSE(editor.Hover(6, 6));
  EXPECT_TRUE(editor.Hover(50, 50));
  EXPECT_EQ(editor.Ui().hoverKey[3], -1);
  canvas.End();
}

TEST_F(Editor, DisabledButtonsStillEndAnEdit) {
  Widgets();
  Edit({1, 0, 0}, true);
  RbEditor::Hit& h = editor.Ui().AddHit(HitKind::Button, 0, 0, 50, 20);
  h.action = EditorAction::Demo;
  h.extra.disabled = true;
  host.lastCommand = -1;
  // The press commits the open edit before the disabled state is looked at, but the command is not
  // sent.
  editor.MouseDown(10, 10, false);
  EXPECT_EQ(editor.Fields().editing.field, 0);
  EXPECT_EQ(host.lastCommand, -1);
  canvas.End();
}

TEST_F(Editor, WheelAndScrollbarThumb) {
  Paint();
  // Index 0 of contentHeight and scroll belongs to the sheet and index 1 to the pages.
  const double range = editor.contentHeight[0] - editor.areaHeight;
  ASSERT_GT(range, 0);
  // Already at the top, so nothing moves and false is returned.
  EXPECT_FALSE(editor.Wheel(0, 0, 1));
  EXPECT_TRUE(editor.Wheel(0, 0, -1));
  EXPECT_EQ(editor.scroll[0], 48);
  // Far more steps than the content needs; the scroll stops exactly at the end of its range.
  for (int i = 0; i < 1000; ++i) editor.Wheel(0, 0, -1);
  EXPECT_EQ(editor.scroll[0], range);
  editor.scroll[0] = 0;
  Paint();
  // A press away from the thumb centres it on the pointer; the drag keeps that grab.
  const double yPress = editor.areaTop + editor.areaHeight * 0.75;
  // The view is 1332 wide and the bar's strip is the last 12 of it, so x 1330 hits the bar.
  ASSERT_TRUE(editor.MouseDown(1330, yPress, false));
  EXPECT_EQ(editor.drag, report::EditorDrag::SheetThumb);
  const double after = editor.scroll[0];
  EXPECT_GT(after, 0);
  // The pointer has not moved since the press. If the grab were not kept, the thumb would jump
  // here.
  EXPECT_FALSE(editor.MouseDrag(1330, yPress));
  EXPECT_TRUE(editor.MouseDrag(1330, yPress - 50));
  EXPECT_LT(editor.scroll[0], after);
  editor.MouseUp();
  EXPECT_EQ(editor.drag, report::EditorDrag::None);
  // The pages view scrolls on its own: the sheet keeps its place.
  const double sheetScroll = editor.scroll[0];
  editor.mode = report::EditorMode::Pages;
  Paint();
  EXPECT_TRUE(editor.Wheel(0, 0, -1));
  EXPECT_EQ(editor.scroll[1], 48);
  EXPECT_EQ(editor.scroll[0], sheetScroll);
}

TEST_F(Editor, SwitchingToPagesCommitsTheEditAndDropsTheSelection) {
  editor.selectedBlock = First().blocks[1].id;
  Edit({1, 0, 0}, true);
  Type("!");
  // The switch commits the typed text and does not restore the old one, so the exclamation mark
  // stays in the title.
  ASSERT_TRUE(Click("mode_pages"));
  EXPECT_EQ(editor.mode, report::EditorMode::Pages);
  EXPECT_EQ(editor.selectedBlock, 0);
  EXPECT_EQ(editor.Fields().editing.field, 0);
  EXPECT_EQ(report.meta.title.back(), '!');
  ASSERT_TRUE(Click("mode_edit"));
  EXPECT_EQ(editor.mode, report::EditorMode::Sheet);
}

TEST_F(Editor, UnboundEditorPaintsOnlyItsBackground) {
  RbEditor empty;
  ASSERT_TRUE(canvas.Begin(200, 100));
  empty.Paint(canvas, 200, 100, 1.0);
  canvas.End();
  EXPECT_TRUE(empty.Ui().hits.Empty());
  // An editor that has not been given a theme starts with the dark palette.
  EXPECT_EQ(Pixel(100, 50), Rgb(report::DarkColours().window));
  RbEditor::Hit hit;
  hit.action = EditorAction::AddSection;
  empty.Act(hit);  // nothing bound: nothing happens
}

}  // namespace
}  // namespace cinema
