#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search_catalogues.h"
#include "catalog/search_lists.h"

namespace cinema {
namespace {

using cinema::testing::DevDb;
using cinema::testing::TinyDb;
using Ids = std::vector<int32_t>;
using Words = std::vector<std::string>;

Ids LensIds(const std::vector<LensLine>& lines) {
  Ids ids;
  for (const LensLine& line : lines) ids.push_back(line.lensId);
  return ids;
}

std::vector<std::string> AccTexts(const std::vector<AccLine>& lines) {
  std::vector<std::string> texts;
  for (const AccLine& line : lines) texts.push_back(line.kind + "|" + line.name + "|" + line.note);
  return texts;
}

TEST(WordsNaming, KeepsOrderAndRepeats) {
  const Words words{"zoom", "x", "zoom", "wide"};
  EXPECT_EQ(WordsNaming(words, [](const std::string& w) { return w != "x"; }),
            (Words{"zoom", "zoom", "wide"}));
  EXPECT_TRUE(WordsNaming(Words{}, [](const std::string&) { return true; }).empty());
}

TEST(LoadLenses, LinesOfOneProjector) {
  int32_t selected = 0;
  const std::vector<LensLine> lines = LoadLenses(TinyDb(), 1, {}, selected);
  ASSERT_EQ(LensIds(lines), (Ids{1, 3, 2}));  // priority, then minimum, then maximum
  EXPECT_EQ(selected, 3);                     // the default relation's lens
  EXPECT_EQ(lines[0].name, "Lens");           // neither label nor reference
  EXPECT_EQ(lines[0].ratioText, "0.00 - 0.00");
  EXPECT_EQ(lines[0].lossW, -1);
  EXPECT_FALSE(lines[0].isDefault);
  EXPECT_EQ(lines[1].name, "Zoom Three");
  EXPECT_TRUE(lines[1].isDefault);
  EXPECT_EQ(lines[2].ratioText, "1.20 - 2.00");
  EXPECT_EQ(lines[2].ratioMin, 1.2);
  EXPECT_EQ(lines[2].ratioMax, 2.0);
  EXPECT_EQ(lines[2].lossW, 0);
  EXPECT_EQ(lines[2].lossT, 3.5);
  for (const LensLine& line : lines) EXPECT_FALSE(line.selected);

  // Catalogue order: priority -3 first, then the two of priority 2 by minimum.
  selected = 0;
  EXPECT_EQ(LensIds(LoadLenses(DevDb(), 15, {}, selected)), (Ids{28, 24, 29, 25}));
  EXPECT_EQ(selected, 24);
  // A relation to a lens the catalogue lacks lists nothing.
  selected = 0;
  EXPECT_EQ(LensIds(LoadLenses(DevDb(), 7, {}, selected)), (Ids{20, 30, 10}));
}

TEST(LoadLenses, QueryWordsNarrowTheList) {
  const struct {
    Words words;
    int32_t selectedBefore;
    Ids lenses;
    int32_t selectedAfter;
  } cases[] = {
      {{}, 0, {1, 3, 2}, 3},
      {{"zoom"}, 0, {3, 2}, 3},
      {{"lens"}, 0, {1}, 1},            // the shown name of an unnamed lens
      {{"barrel"}, 0, {1}, 1},          // model name
      {{"z-2"}, 0, {2}, 2},             // reference
      {{"zoomy"}, 0, {2}, 2},           // default lens narrowed away: the first line
      {{"zoom", "three"}, 0, {3}, 3},
      {{"two", "three"}, 0, {1, 3, 2}, 3},  // no lens carries both: the narrowing gives way
      {{"nothing"}, 0, {1, 3, 2}, 3},   // names no lens, so it does not narrow
      {{}, 2, {1, 3, 2}, 2},            // a listed selection stays
      {{"three"}, 2, {3}, 3},
      {{"three"}, 99, {3}, 3},
  };
  for (const auto& c : cases) {
    int32_t selected = c.selectedBefore;
    EXPECT_EQ(LensIds(LoadLenses(TinyDb(), 1, c.words, selected)), c.lenses)
        << ::testing::PrintToString(c.words);
    EXPECT_EQ(selected, c.selectedAfter) << ::testing::PrintToString(c.words);
  }
  int32_t selected = 5;
  EXPECT_TRUE(LoadLenses(TinyDb(), 2, {"zoom"}, selected).empty());
  EXPECT_EQ(selected, 0);
  selected = 5;
  EXPECT_TRUE(LoadLenses(TinyDb(), 999, {}, selected).empty());
  EXPECT_EQ(selected, 0);
}

TEST(LoadAccessories, NotesDuplicatesAndNarrowing) {
  using Texts = std::vector<std::string>;
  const kestrune::ProjectorDatabase* tiny = &TinyDb();
  const kestrune::ProjectorDatabase* dev = &DevDb();
  const struct {
    const kestrune::ProjectorDatabase* db;
    int32_t projector;
    int32_t lens;
    Words words;
    Texts rows;
  } cases[] = {
      // An accessory the catalogue lacks (7) adds no row; an unknown type reads "-".
      {tiny, 1, 0, {}, {"-|Hood|", "Bracket|Ceiling mount|"}},
      // Linked to the projector and to the pair: listed twice, the pair's without a note.
      {tiny, 1, 3, {}, {"-|Hood|", "Bracket|Ceiling mount|Shadow", "Bracket|Ceiling mount|"}},
      {tiny, 1, 2, {}, {"-|Hood|Collides", "Bracket|Ceiling mount|"}},  // conflict type 7: no note
      {tiny, 1, -4, {}, {"-|Hood|", "Bracket|Ceiling mount|"}},
      {tiny, 1, 3, {"hood"}, {"-|Hood|"}},
      {tiny, 1, 3, {"hood_mesh"}, {"-|Hood|"}},
      {tiny, 1, 3, {"cm-3"}, {"Bracket|Ceiling mount|Shadow", "Bracket|Ceiling mount|"}},
      {tiny, 1, 3, {"hood", "cm"}, {"-|Hood|", "Bracket|Ceiling mount|Shadow", "Bracket|Ceiling mount|"}},
      {tiny, 1, 0, {"ghost", "zoom"}, {"-|Hood|", "Bracket|Ceiling mount|"}},
      {tiny, 6, 5, {}, {"Bracket|Accessory|"}},
      {tiny, 2, 0, {}, {}},
      {tiny, 0, 3, {}, {}},
      {tiny, -1, 0, {}, {}},
      {dev, 7, 10, {}, {"Frame|VX rigging frame|Shadow", "Mount|VX lens support|", "Mount|VX lens support|"}},
      {dev, 2, 6, {}, {"Frame|Lumora stacking frame|Collides", "Frame|Lumora half frame|"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AccTexts(LoadAccessories(*c.db, c.projector, c.lens, c.words)), c.rows)
        << "projector " << c.projector << " lens " << c.lens << " " << ::testing::PrintToString(c.words);
  }
}

TEST(ThrowDomain, SpanOverEveryLensWithAPublishedMaximum) {
  const struct {
    const kestrune::ProjectorDatabase* db;
    int32_t projector;
    double min;
    double max;
  } cases[] = {
      {&TinyDb(), 3, 0.38, 0.43},  // one ratio: widened by 0.05 (more than a tenth)
      {&TinyDb(), 6, 1.5, 1.65},   // widened by a tenth; the lens the catalogue lacks does not count
      {&TinyDb(), 4, 1.2, 2.0},    // no minimum: the maximum is the low end
      {&TinyDb(), 1, 1.2, 2.0},    // the lens without a range does not count
      {&TinyDb(), 5, 0, 0},        // a minimum without a maximum does not count
      {&TinyDb(), 2, 0, 0},
      {&TinyDb(), 999, 0, 0},
      {&DevDb(), 1, 0.38, 2.92},
      {&DevDb(), 2, 0.65, 5.5},
  };
  for (const auto& c : cases) {
    double min = -7;
    double max = -7;
    ThrowDomain(*c.db, c.projector, min, max);
    EXPECT_NEAR(min, c.min, 1e-12) << c.projector;
    EXPECT_NEAR(max, c.max, 1e-12) << c.projector;
  }
}

}  // namespace
}  // namespace cinema
