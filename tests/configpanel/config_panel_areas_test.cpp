// The configuration panel's header band, datasheet card and eyes, drawn on their own.
#include "host_testing.h"
#include "host_testing_gui.h"
#include "configpanel/config_panel_areas.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace cinema;

// Each test fills the public fields of an area of its own, places it at a fixed size, draws it and
// reads back what the host recorded. Texts turns the drawing log into DrawnText records in drawing
// order, and Has looks for an exact string among them. The eye is judged by one pixel instead.
// Where an area is drawn a second time, its log is cleared first, so that the later checks see
// only the second drawing.
struct DrawnText {
  int x, y, font;
  std::string text;
};

// The texts the area drew, from its drawing log ("text x y font fg bg content").
std::vector<DrawnText> Texts(const GeUserArea& area) {
  std::vector<DrawnText> out;
  for (const std::string& line : hosttest::DrawLog(area)) {
    // A search that may start only at position 0 is a prefix test, so drawing steps of other kinds
    // are passed over.
    if (line.rfind("text ", 0) != 0) continue;
    std::istringstream in(line.substr(5));
    DrawnText t{};
    std::string fg, bg;
    in >> t.x >> t.y >> t.font >> fg >> bg;
    std::getline(in, t.text);
    // Reading bg stops right behind the colour, so the rest of the line still begins with the
    // separating space. Just that one goes; further leading spaces belong to the drawn text.
    if (!t.text.empty() && t.text[0] == ' ') t.text.erase(0, 1);
    out.push_back(t);
  }
  return out;
}

bool Has(const std::vector<DrawnText>& texts, const std::string& s) {
  for (const auto& t : texts)
    if (t.text == s) return true;
  return false;
}

class PanelAreas : public ::testing::Test {
protected:
  void SetUp() override { hosttest::ClaimMainThread(); }
};

TEST_F(PanelAreas, HeaderNamesTheProjectorAndCountsTheSelection) {
  struct Case {
    const char* name;
    bool bound;
    const char* projector;
    const char* tag;
    int selected;
    std::vector<std::string> pills;
    bool shortened;
  } cases[] = {
      {"unbound", false, "", "", 0, {}, false},
      {"one projector, no count", true, "Hall left", "Database", 1, {"Database"}, false},
      {"three selected and a long name", true, "Projector in the far left gallery of the great hall", "Custom", 3,
       {"Custom", "3 selected"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigHeaderArea header;
    header.hasProjector = c.bound;
    header.name = String(c.projector);
    header.modeTag = String(c.tag);
    header.selectionCount = c.selected;
    hosttest::PlaceUserArea(header, 0, 0, 380, 40);
    hosttest::DrawUserArea(header);
    const auto texts = Texts(header);
    if (!c.bound) {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0].text, "No projector selected");
      EXPECT_EQ(texts[0].x, 34);
      continue;
    }
    for (const auto& pill : c.pills) EXPECT_TRUE(Has(texts, pill)) << pill;
    // The pills and the name must be the only texts. With one projector selected that makes 1 + 1
    // = 2, so a needless count pill would fail here.
    EXPECT_EQ(texts.size(), c.pills.size() + 1);
    // Taking the last text as the name relies on the header drawing its pills first.
    const DrawnText& name = texts.back();
    EXPECT_EQ(name.x, 34);
    EXPECT_EQ(name.font, FONT_LIST_BOLD);
    if (c.shortened) {
      ASSERT_GT(name.text.size(), 3u);
      EXPECT_EQ(name.text.substr(name.text.size() - 3), "...");
      EXPECT_EQ(std::string(c.projector).rfind(name.text.substr(0, name.text.size() - 3), 0), 0u);
      // It ends before the leftmost pill.
      header.DrawSetFont(FONT_LIST_BOLD);
      int leftmost = 380;
      for (const auto& t : texts)
        if (&t != &name) leftmost = std::min(leftmost, t.x);
      // The name starts at 34, so its right edge is 34 plus its width, measured in the bold font
      // it was drawn with. It has to end more than 7 pixels before the text of the leftmost pill.
      EXPECT_LT(34 + header.DrawGetTextWidth(String(name.text)), leftmost - 7);
    } else {
      EXPECT_EQ(name.text, c.projector);
    }
  }
}

TEST_F(PanelAreas, FittingKeepsWholeCharactersAndGivesNothingBelowOnePixel) {
  ConfigHeaderArea area;
  hosttest::PlaceUserArea(area, 0, 0, 100, 40);
  area.DrawSetFont(FONT_UI);
  // Each C3 A9 pair is one accented letter in UTF-8, so a cut right after a C3 byte would leave
  // half a character.
  const String text("Caf\xC3\xA9 \xC3\xA9t\xC3\xA9");
  EXPECT_TRUE(area.Fit(text, 0).IsEmpty());
  EXPECT_EQ(area.Fit(text, 1000).GetUtf8(), text.GetUtf8());
  // The widths run in steps of 3 and stay below the full width, so the text has to be shortened in
  // each round. Even at width 1 at least three bytes must come back.
  for (int width = 1; width < area.DrawGetTextWidth(text); width += 3) {
    const std::string fitted = area.Fit(text, width).GetUtf8();
    ASSERT_GE(fitted.size(), 3u);
    const std::string kept = fitted.substr(0, fitted.size() - 3);
    EXPECT_EQ(text.GetUtf8().rfind(kept, 0), 0u);
    EXPECT_FALSE(!kept.empty() && (static_cast<unsigned char>(kept.back()) == 0xC3)) << "cut inside a character";
  }
}

TEST_F(PanelAreas, CardCountsMissingValuesOrSaysThatNoModelIsChosen) {
  SpecCardArea card;
  hosttest::PlaceUserArea(card, 0, 0, 360, 158);
  hosttest::DrawUserArea(card);
  auto texts = Texts(card);
  EXPECT_TRUE(Has(texts, "SPECIFICATIONS"));
  EXPECT_TRUE(Has(texts, "No model selected"));

  card.hasModel = true;
  for (int i = 0; i < 12; ++i) card.cells.push_back({String("CELL " + std::to_string(i)), String(i < 5 ? "" : "42")});
  card.emptyCount = 5;
  hosttest::ClearDrawLog(card);
  hosttest::DrawUserArea(card);
  texts = Texts(card);
  EXPECT_TRUE(Has(texts, "5 N.C"));
  EXPECT_FALSE(Has(texts, "No model selected"));
  // The comparison is exact, so the "5 N.C" text is not counted along with the cells. Cells 0 to 4
  // were left empty, hence five.
  int missing = 0;
  for (const auto& t : texts)
    if (t.text == "N.C") ++missing;
  EXPECT_EQ(missing, 5);
  // Cell 7 sits in the second column of the third row.
  for (const auto& t : texts)
    if (t.text == "CELL 7") {
      // A width of 360 in three columns gives 120 each, and 7 = 2 * 3 + 1 means row 2, column 1
      // from zero. The label stands 10 right of and 5 below the cell's corner: x = 130, y = 20 +
      // 68 + 5 = 93.
      EXPECT_EQ(t.x, 120 + 10);
      EXPECT_EQ(t.y, 20 + 34 * 2 + 5);
    }
}

// A value too wide for its cell keeps its unit: a pair closes up around its slash, then
// takes the plain font; only a value that fits in neither is shortened.
TEST_F(PanelAreas, CardValuesKeepTheirUnitWhenTheCellIsNarrow) {
  SpecCardArea card;
  hosttest::PlaceUserArea(card, 0, 0, 400, 158);
  card.DrawSetFont(FONT_LIST_BOLD);
  const String spaced("20000 / 21000 lm");
  const String closed("20000/21000 lm");
  const int spacedBold = card.DrawGetTextWidth(spaced);
  const int closedBold = card.DrawGetTextWidth(closed);
  card.DrawSetFont(FONT_LIST);
  const int closedPlain = card.DrawGetTextWidth(closed);
  // The rows below are different cases only if each form is really narrower than the one before,
  // so the test stops if the font does not give that.
  ASSERT_LT(closedBold, spacedBold);
  ASSERT_LT(closedPlain, closedBold);
  struct Row {
    int room;
    std::string drawn;
  };
  const Row rows[] = {
      {spacedBold, "20000 / 21000 lm"},
      {spacedBold - 1, "20000/21000 lm"},
      {closedBold, "20000/21000 lm"},
      {closedBold - 1, "20000/21000 lm"},
      {closedPlain, "20000/21000 lm"},
  };
  for (const Row& r : rows) {
    // Fitting can end in the plain font, so each row starts from bold again.
    card.DrawSetFont(FONT_LIST_BOLD);
    EXPECT_EQ(card.FitCardValue(spaced, r.room).GetUtf8(), r.drawn) << r.room;
  }
  card.DrawSetFont(FONT_LIST_BOLD);
  const std::string cut = card.FitCardValue(spaced, closedPlain - 1).GetUtf8();
  EXPECT_EQ(cut.substr(cut.size() - 3), "...");

  // Drawn in a card of the panel's width: the lumens pair ends in its unit.
  card.hasModel = true;
  for (int i = 0; i < 12; ++i) card.cells.push_back({String("CELL " + std::to_string(i)), String("42")});
  card.cells[3].value = spaced;
  // Each of the three columns is 18 pixels wider than the closed pair in bold, and the pair is
  // expected closed up but with its unit.
  hosttest::PlaceUserArea(card, 0, 0, 3 * (closedBold + 18), 158);
  hosttest::ClearDrawLog(card);
  hosttest::DrawUserArea(card);
  EXPECT_TRUE(Has(Texts(card), "20000/21000 lm"));
}

TEST_F(PanelAreas, AnEyeWithoutItsPanelDrawsOpenAndTakesNoClick) {
  EyeArea eye;
  hosttest::PlaceUserArea(eye, 0, 0, 20, 16);
  hosttest::DrawUserArea(eye);
  const widgets::Palette palette = ConfigPanelPalette();
  const Vector bg = palette.background, text = palette.text;
  const Vector pupil = bg * 0.06 + text * 0.94;
  // The channels are rounded to 0..255 and packed as red, green, blue, the form in which the pixel
  // at the centre of the 20 x 16 area is compared.
  const UInt32 want = UInt32(std::lround(pupil.x * 255)) << 16 | UInt32(std::lround(pupil.y * 255)) << 8 |
                      UInt32(std::lround(pupil.z * 255));
  EXPECT_EQ(hosttest::UserAreaPixel(eye, 10, 8), want);
  EXPECT_FALSE(eye.InputEvent(hosttest::MouseEvent(INPUT_MOUSE_LEFT, 10, 8)));
}

} // namespace
