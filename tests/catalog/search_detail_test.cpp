/*
 * Checks the detail side of the search window: the specification cards, the lens table and the
 * state of the add-to-scene button. The card tests turn the cards into plain lines, so that order,
 * labels, units and missing values are compared together. The page tests follow one DetailState
 * through its cycle: SelectProjector fills it with the lens, lens lines and accessories, and
 * PushDetail turns it into a page and remembers which projector was shown. That memory decides
 * whether the next page keeps its scroll position, so the order of the calls matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "search_catalogues.h"
#include "catalog/search_detail.h"

namespace cinema {
namespace {

using cinema::testing::DevDb;
using cinema::testing::TinyDb;
using Lines = std::vector<std::string>;
using Edit = std::function<void(kestrune::ProjectorRecord&)>;

// "label: value unit", or "label: N.C" for a missing fixed card.
Lines Render(const std::vector<SpecCell>& cards) {
  Lines lines;
  for (const SpecCell& card : cards) {
    // Checked for every card that passes through here: a card is flagged missing exactly when its
    // value is empty. The failure is not fatal, so the remaining lines are still built.
    EXPECT_EQ(card.missing, card.value.empty()) << card.label;
    // A missing card loses its unit as well, giving "Weight: N.C" and not "Weight: N.C kg".
    lines.push_back(card.label + ": " + (card.missing ? "N.C" : card.value) +
                    (card.unit.empty() || card.missing ? "" : " " + card.unit));
  }
  return lines;
}

// The rendered card with that label, or "absent".
std::string Card(const std::vector<SpecCell>& cards, const std::string& label) {
  for (const std::string& line : Render(cards)) {
    // The ": " is part of the comparison, so "Lumens" does not match "Lumens ANSI: 0 lm". For
    // "Lumens" the first 8 characters are compared and cut off, leaving "12 500 ISO". If several
    // cards share a label, the first one is returned.
    if (line.compare(0, label.size() + 2, label + ": ") == 0) return line.substr(label.size() + 2);
  }
  // Kept apart from "N.C": a fixed card without a value stays and reads "N.C", whereas an optional
  // card without one is left out.
  return "absent";
}

// Ref is left unset here, so a case that clears the label and uses an unknown brand ends at the
// last fallback, "Projector".
kestrune::ProjectorRecord Record(const Edit& edit) {
  kestrune::ProjectorRecord p;
  p.IdProjector = 2;
  p.IdBrand = 1;
  p.Label = "T2";
  if (edit) edit(p);
  return p;
}

TEST(DetailCards, WholeColumnOfCatalogueProjectors) {
  // Label, type and note, in that order. The type becomes the card's label, or "Accessory" when it
  // is empty, and a note follows the name after a middle dot.
  const std::vector<AccLine> accessories = {{"Ceiling mount", "Bracket", "Shadow"}, {"Hood", "", ""}};
  // The whole list is compared, so an extra, lost or moved card fails too. Projector 1 has no
  // strike power, and therefore no "Power on strike" card between "Power eco" and "Max
  // inclination".
  EXPECT_EQ(Render(BuildSpecCards(DevDb(), *DevDb().GetProjectorById(1), accessories)),
            (Lines{
                "Model: Aurelon - Lumora L12",
                "Lumens: 12 000 ISO",
                "Resolution: 1920 × 1200",
                "Chip: DLP · 0.67\"",
                "Source: Laser",
                "Contrast: 20 000:1",
                "Weight: 28.5 kg",
                "Power: 1 050 W",
                "Refresh: 60 Hz",
                "Max stack: 2",
                "Lumens ANSI: 12 500 lm",
                "Lumens eco ISO: 8 400 lm",
                "Lumens eco ANSI: 8 750 lm",
                "Image ratio: 16 : 10",
                "Dimensions: 53 × 20 × 55 cm",
                "Power eco: 720 W",
                "Max inclination: V 360° / H 360°",
                "Stacking frame: 21 cm",
                "Lens mount: Interchangeable",
                "Chassis: Black",
                "Series: Lumora",
                "Bracket: Ceiling mount · Shadow",
                "Accessory: Hood",
            }));
  // Fixed cards stay with "N.C"; optional ones without a value go.
  EXPECT_EQ(Render(BuildSpecCards(DevDb(), *DevDb().GetProjectorById(16), {})),
            (Lines{
                "Model: Kaspen - KX-HD Compact",
                "Lumens: N.C",
                "Resolution: 1920 × 1080",
                "Chip: N.C",
                "Source: N.C",
                "Contrast: N.C",
                "Weight: N.C",
                "Power: N.C",
                "Refresh: N.C",
                "Max stack: N.C",
                "Lumens ANSI: 3 300 lm",
                "Image ratio: 16 : 9",
                "Dimensions: 32 × 9 × 26 cm",
            }));
}

// Fills every optional field, so that each card appears once and its place among the others is
// fixed.
TEST(DetailCards, EveryCardInItsPlace) {
  const kestrune::ProjectorRecord p = Record([](auto& r) {
    r.LumensNormalISO = 12500;
    r.MatrixH = 3840;
    r.MatrixV = 2160;
    r.IdChipTechnology = "1";
    // The diagonal joins the chip technology on one card, "DLP · 0.67\"", while ChipSizeL below
    // gets a card of its own, "Chip width".
    r.ChipSizeD = 0.67;
    r.IdLampType = "1";
    r.ContrastRatio = 10000;
    r.Weight = 23.5;
    r.PowerNormal220 = 450;
    r.RefreshRate = 60;
    r.StackMaxWNF = 3;
    r.LumensNormalANSI = 12000;
    r.LumensEcoISO = 9000;
    r.LumensEcoANSI = 8500;
    r.ImageRatioH = 16;
    r.ImageRatioV = 9;
    r.ChipSizeL = 0.76;
    r.HasQuadPixelDrive = true;
    // Sizes are stored in metres and shown in whole centimetres: 0.5, 0.4 and 0.2 become "50 × 40
    // × 20 cm". The stacking height below is converted the same way, 0.3 to 30 cm.
    r.Width = 0.5;
    r.Height = 0.4;
    r.Depth = 0.2;
    r.PowerEco220 = 300;
    r.PowerStrike220 = 3200;
    r.VInclination = 30;
    r.HInclination = 15;
    r.StackHeightWNF = 0.3;
    r.IdLensMounting = 1;
    r.IdChassisColor = 1;
    r.IdSerie = 1;
  });
  const std::vector<AccLine> accessories = {{"Ceiling mount", "Bracket", "Shadow"}, {"Hood", "", ""}};
  EXPECT_EQ(Render(BuildSpecCards(TinyDb(), p, accessories)),
            (Lines{
                "Model: Acme - T2",
                "Lumens: 12 500 ISO",
                "Resolution: 3840 × 2160",
                "Chip: DLP · 0.67\"",
                "Source: Laser",
                "Contrast: 10 000:1",
                "Weight: 23.5 kg",
                "Power: 450 W",
                "Refresh: 60 Hz",
                "Max stack: 3",
                "Lumens ANSI: 12 000 lm",
                "Lumens eco ISO: 9 000 lm",
                "Lumens eco ANSI: 8 500 lm",
                "Image ratio: 16 : 9",
                "Chip width: 0.76\"",
                "Quad Pixel Drive: Yes",
                "Dimensions: 50 × 40 × 20 cm",
                "Power eco: 300 W",
                "Power on strike: 3 200 W",
                "Max inclination: V 30° / H 15°",
                "Stacking frame: 30 cm",
                "Lens mount: Bayonet",
                "Chassis: Black",
                "Series: Stage",
                "Bracket: Ceiling mount · Shadow",
                "Accessory: Hood",
            }));
}

// Zero and missing are told apart per field: zero lumens show "0 ISO" and zero eco power "0 W",
// but a refresh rate, stack count or stacking height of zero counts as missing. The cards thus
// differ from the attribute texts, where zero lumens are empty.
TEST(DetailCards, ValuesOfRecordsBuiltHere) {
  const struct {
    Edit edit;
    const char* label;
    const char* shown;
  } cases[] = {
      {[](auto& p) { p.LumensNormalISO = -1; }, "Lumens", "N.C"},
      {[](auto& p) { p.LumensNormalISO = 0; }, "Lumens", "0 ISO"},
      {[](auto& p) { p.LumensNormalISO = 12500; }, "Lumens", "12 500 ISO"},
      {[](auto& p) { p.LumensNormalANSI = -1; }, "Lumens ANSI", "absent"},
      {[](auto& p) { p.LumensNormalANSI = 0; }, "Lumens ANSI", "0 lm"},
      {[](auto& p) { p.RefreshRate = 0; }, "Refresh", "N.C"},
      {[](auto& p) { p.Weight = 0; }, "Weight", "0.0 kg"},
      {[](auto& p) { p.ContrastRatio = 10000; }, "Contrast", "10 000:1"},
      {[](auto& p) { p.ContrastRatio = 0; }, "Contrast", "0:1"},
      {[](auto& p) { p.MatrixH = 3840; p.MatrixV = 2160; }, "Resolution", "3840 × 2160"},
      {[](auto& p) { p.MatrixH = 3840; }, "Resolution", "N.C"},
      {[](auto& p) { p.IdChipTechnology = "1"; p.ChipSizeD = 0.67; }, "Chip", "DLP · 0.67\""},
      {[](auto& p) { p.ChipSizeD = 0.67; }, "Chip", "0.67\""},
      {[](auto& p) { p.IdChipTechnology = "1"; }, "Chip", "DLP"},
      {[](auto& p) { p.IdChipTechnology = "3a"; }, "Chip", "N.C"},
      {[](auto& p) { p.IdChipTechnology = "99999999999"; }, "Chip", "N.C"},
      {[](auto& p) { p.IdLampType = "1"; }, "Source", "Laser"},
      {[](auto& p) { p.StackMaxWNF = 0; }, "Max stack", "N.C"},
      {[](auto& p) { p.VInclination = -1; p.HInclination = 15; }, "Max inclination", "V N.C / H 15°"},
      {[](auto& p) { p.VInclination = -1; p.HInclination = -1; }, "Max inclination", "absent"},
      {[](auto& p) { p.Width = 0.58; p.Height = 0.23; p.Depth = 0; }, "Dimensions", "58 × 23 × 0 cm"},
      {nullptr, "Dimensions", "absent"},
      {[](auto& p) { p.Label = ""; p.IdBrand = 9; }, "Model", "Projector"},
      {[](auto& p) { p.Label = ""; p.Ref = "AC-T2"; p.IdBrand = 4; }, "Model", "AC-T2"},
      {nullptr, "Model", "Acme - T2"},
      {[](auto& p) { p.HasQuadPixelDrive = true; }, "Quad Pixel Drive", "Yes"},
      {nullptr, "Quad Pixel Drive", "absent"},
      {[](auto& p) { p.ImageRatioH = 16; p.ImageRatioV = 0; }, "Image ratio", "absent"},
      {[](auto& p) { p.ChipSizeL = 0.76; }, "Chip width", "0.76\""},
      {[](auto& p) { p.StackHeightWNF = 0.3; }, "Stacking frame", "30 cm"},
      {[](auto& p) { p.StackHeightWNF = 0; }, "Stacking frame", "absent"},
      {[](auto& p) { p.PowerEco220 = 0; }, "Power eco", "0 W"},
      {[](auto& p) { p.PowerStrike220 = 3200; }, "Power on strike", "3 200 W"},
      {[](auto& p) { p.IdSerie = 2; }, "Series", "Orphan"},
      {[](auto& p) { p.IdLensMounting = 1; }, "Lens mount", "Bayonet"},
  };
  for (const auto& c : cases) {
    const std::vector<SpecCell> cards = BuildSpecCards(TinyDb(), Record(c.edit), {});
    EXPECT_EQ(Card(cards, c.label), c.shown) << c.label;
    // Fatal, because the next line indexes the tenth card.
    ASSERT_GE(cards.size(), 10u);
    EXPECT_EQ(cards[9].label, "Max stack");  // the ten fixed cards come first
  }
}

// One state object is carried through the whole test, and each step depends on what the previous
// one left in it.
TEST(DetailPage, SelectingPushingAndScrolling) {
  DetailState state;
  EXPECT_TRUE(SelectProjector(TinyDb(), state, 1, {}));
  // Lens 3 is the relation marked as default for projector 1, so it wins although two other lenses
  // are linked.
  EXPECT_EQ(state.selectedLens, 3);
  EXPECT_EQ(state.lensLines.size(), 3u);
  // Accessory 3 counts twice, once through the projector and once through its link with lens 3,
  // and accessory 7 has no row and is dropped: 1, 3 and 3 again make three.
  ASSERT_EQ(state.accLines.size(), 3u);  // the lens's accessories: loaded with the settled lens
  EXPECT_EQ(state.accLines[1].note, "Shadow");

  DetailPage page = PushDetail(TinyDb(), state);
  EXPECT_FALSE(page.keepScroll);
  EXPECT_EQ(state.shownProjector, 1);
  const Lines cards = Render(page.cards);
  ASSERT_GE(cards.size(), 3u);
  // Hood has type 9, which has no row in the catalogue, so its card is labelled "-"; the label
  // "Accessory" is used only when the type text is empty.
  EXPECT_EQ(Lines(cards.end() - 3, cards.end()),
            (Lines{"-: Hood", "Bracket: Ceiling mount · Shadow", "Bracket: Ceiling mount"}));
  // Lens 1 has the range 0 to 0 and does not pull the axis down to zero. Lens 2 (1.2 to 2.0) and
  // lens 3 (1.2 to 1.8) together give 1.2 to 2.0.
  EXPECT_EQ(page.lensTable.domainMin, 1.2);
  EXPECT_EQ(page.lensTable.domainMax, 2.0);
  EXPECT_EQ(page.lensTable.rangeText, "1.20 – 2.00");
  ASSERT_EQ(page.lensTable.lines.size(), 3u);
  EXPECT_TRUE(page.lensTable.lines[1].selected);
  EXPECT_FALSE(page.lensTable.lines[0].selected || page.lensTable.lines[2].selected);
  EXPECT_FALSE(state.lensLines[1].selected);  // the window's own lines are left unmarked

  // A lens click: the same projector keeps its scroll; the highlight moves.
  state.selectedLens = 2;
  // Accessory notes depend on the pair of projector and lens, so a change of lens needs this
  // reload before the push. With lens 2 the hood's conflict is of type 2, shown as "Collides",
  // where lens 3 gave it no note.
  state.accLines = LoadAccessories(TinyDb(), 1, 2, {});
  page = PushDetail(TinyDb(), state);
  EXPECT_TRUE(page.keepScroll);
  EXPECT_TRUE(page.lensTable.lines[2].selected);
  EXPECT_EQ(Card(page.cards, "-"), "Hood · Collides");

  // Selecting the selected projector changes nothing, not even the lens.
  EXPECT_FALSE(SelectProjector(TinyDb(), state, 1, {}));
  EXPECT_EQ(state.selectedLens, 2);

  // Another projector starts from its default lens and scrolls to the top.
  EXPECT_TRUE(SelectProjector(TinyDb(), state, 3, {}));
  EXPECT_EQ(state.selectedLens, 4);
  page = PushDetail(TinyDb(), state);
  EXPECT_FALSE(page.keepScroll);
  // A fixed lens has equal limits, 0.38 and 0.38, which would make an axis of no width; the upper
  // end is moved to 0.43.
  EXPECT_EQ(page.lensTable.rangeText, "0.38 – 0.43");

  // Nothing the catalogue holds: an empty page, the axis 0 to 1 and "-".
  EXPECT_TRUE(SelectProjector(TinyDb(), state, 999, {}));
  EXPECT_EQ(state.selectedLens, 0);
  EXPECT_TRUE(state.lensLines.empty() && state.accLines.empty());
  page = PushDetail(TinyDb(), state);
  EXPECT_FALSE(page.keepScroll);
  EXPECT_TRUE(page.cards.empty());
  EXPECT_TRUE(page.lensTable.lines.empty());
  EXPECT_EQ(page.lensTable.domainMin, 0);
  EXPECT_EQ(page.lensTable.domainMax, 1);
  EXPECT_EQ(page.lensTable.rangeText, "-");
  page = PushDetail(TinyDb(), state);
  // The page remembers the id it was pushed for even when the catalogue lacks it, so a second push
  // counts as the same projector.
  EXPECT_TRUE(page.keepScroll);
}

TEST(DetailPage, LensTableAxis) {
  const struct {
    int32_t projector;
    // Search words that narrow the lens lines. "zoomy" is the model name of lens 2 and leaves one
    // of projector 1's three lines.
    std::vector<std::string> words;
    size_t lines;
    double min;
    double max;
    const char* text;
  } cases[] = {
      {1, {}, 3, 1.2, 2.0, "1.20 – 2.00"},
      {1, {"zoomy"}, 1, 1.2, 2.0, "1.20 – 2.00"},  // narrowed lines, the axis of every lens
      {6, {}, 1, 1.5, 1.65, "1.50 – 1.65"},        // one fixed lens, widened
      {5, {}, 1, 0, 1, "-"},                       // lines, but no published maximum
      {2, {}, 0, 0, 1, "-"},
  };
  for (const auto& c : cases) {
    // A new state for each case, since selecting a projector that is already selected returns
    // early and would not apply other words.
    DetailState state;
    SelectProjector(TinyDb(), state, c.projector, c.words);
    const DetailPage page = PushDetail(TinyDb(), state);
    // Projector 6 also has a default relation to lens 99, which has no row. It adds no line, and
    // its range of 0.2 to 9 does not stretch the axis.
    EXPECT_EQ(page.lensTable.lines.size(), c.lines) << c.projector;
    // A tolerance is used because a widened limit such as 1.65 is computed and need not equal the
    // literal to the last bit.
    EXPECT_NEAR(page.lensTable.domainMin, c.min, 1e-12) << c.projector;
    EXPECT_NEAR(page.lensTable.domainMax, c.max, 1e-12) << c.projector;
    EXPECT_EQ(page.lensTable.rangeText, c.text) << c.projector;
  }
}

TEST(DetailPage, AddToSceneFollowsTheSelection) {
  const struct {
    int32_t selected;
    bool changed;
    bool enabled;
  } steps[] = {
      {0, false, false},    // disabled when the window opens; nothing to redraw
      {999, false, false},  // a projector the catalogue does not hold
      {1, true, true},
      {3, false, true},
      {-2, true, false},
  };
  // Stands for the button's last known state and is passed on from step to step. RefreshAddToScene
  // updates it and returns whether it flipped: going from projector 1 to 3 leaves it true and
  // reports no change, while -2 turns it off and reports one.
  bool enabled = false;
  for (const auto& s : steps) {
    EXPECT_EQ(RefreshAddToScene(TinyDb(), s.selected, enabled), s.changed) << s.selected;
    EXPECT_EQ(enabled, s.enabled) << s.selected;
    EXPECT_EQ(AddToSceneEnabled(TinyDb(), s.selected), s.enabled) << s.selected;
  }
}

}  // namespace
}  // namespace cinema
