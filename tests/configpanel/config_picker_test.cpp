// The series and model pickers' model (order, groups, shortened series names) and the
// datasheet card's texts, on the development catalogue.
#include "configpanel/config_panel_areas.h"
#include "configpanel/config_picker.h"

#include "comma_locale.h"

#include <ProjectorDatabase.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace cinema;

// The development catalogue is loaded once for the suite and shared through a static pointer until
// the last fixture test is done. PickerData::LoadFrom turns a brand of it into sorted items and
// groups, which Rows and Models reduce to plain lists for comparison; SpecCardCells turns one
// model into the card's labels and values. The tests of label shortening and of single texts need
// no catalogue and stand outside the fixture.
class CataloguePicker : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    db = new kestrune::ProjectorDatabase(std::filesystem::path(BW_DEV_DB_DIR) / "projectors.db");
    ASSERT_TRUE(db->Load());
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  static std::vector<std::string> Rows(const PickerData& p) {
    std::vector<std::string> out;
    for (const auto& g : p.groups) out.push_back(g.shortName + "/" + std::to_string(g.itemIndices.size()));
    return out;
  }
  static std::vector<Int32> Models(PickerData& p) {
    std::vector<Int32> out;
    // Visible gives positions in items for the selected group, not model ids, so each one is
    // looked up.
    for (Int32 i : p.Visible()) out.push_back(p.items[size_t(i)].id);
    return out;
  }
  static kestrune::ProjectorDatabase* db;
};
kestrune::ProjectorDatabase* CataloguePicker::db = nullptr;

TEST_F(CataloguePicker, BrandsGroupTheirModelsBySeriesBrightestFirst) {
  struct Case {
    int brand;
    int model;
    std::vector<std::string> rows;  // short name / models
    // An index into rows, where 0 is "All". Model 16 is found in its own row, 1.
    Int32 selectedGroup;
    // Rows of single models and "All" do not count: brand 4 has three rows but one series.
    Int32 seriesCount;
  } cases[] = {
      // A model without series comes before the series; ANSI stands in for a missing ISO rating.
      {4, 0, {"All/4", "KX-HD Compact/1", "KX/3"}, 0, 1},
      {4, 16, {"All/4", "KX-HD Compact/1", "KX/3"}, 1, 1},
      // Common leading bytes are cut from series names.
      {2, 6, {"All/4", "Pro/2", "Install/2"}, 2, 2},
      {9, 0, {}, 0, 0},
      {0, 5, {}, 0, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.brand);
    PickerData p;
    p.LoadFrom(db, c.brand, c.model);
    EXPECT_EQ(Rows(p), c.rows);
    EXPECT_EQ(p.selectedGroup, c.selectedGroup);
    EXPECT_EQ(p.SeriesCount(), c.seriesCount);
    EXPECT_EQ(p.hasAllGroup, !c.rows.empty());
    // The model asked for is kept even where nothing could be listed, as with brand 0 and model 5.
    EXPECT_EQ(p.selectedModelId, c.model);
  }

  PickerData kaspen;
  kaspen.LoadFrom(db, 4, 0);
  // Model 16 comes last under "All" and disappears once group 2 is selected, since it has a row of
  // its own.
  EXPECT_EQ(Models(kaspen), (std::vector<Int32>{15, 14, 13, 16}));
  kaspen.selectedGroup = 2;
  EXPECT_EQ(Models(kaspen), (std::vector<Int32>{15, 14, 13}));
  // The last item is model 16, which has no ISO rating, so 3300 is its ANSI value.
  EXPECT_EQ(kaspen.items.back().lumens, 3300.0);
  // No catalogue: nothing to pick, "All" included.
  PickerData none;
  none.LoadFrom(nullptr, 4, 15);
  EXPECT_TRUE(none.groups.empty());
  EXPECT_TRUE(none.Visible().empty());
}

TEST(PickerLabels, SeriesNamesLoseWhatTheyAllShare) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> shown;
  } cases[] = {
      {{"Alpha 200 series", "Alpha 400 series"}, {"2", "4"}},
      {{"ZX 10", "ZX-20"}, {"1", "2"}},
      {{"Alpha", "Alpha Plus"}, {"Alpha", "Alpha Plus"}},
      {{"Lone"}, {"Lone"}},
      // Names that differ inside one accented character are cut between whole characters.
      {{"X\xC3\xA9", "X\xC3\xA8"}, {"\xC3\xA9", "\xC3\xA8"}},
      {{"Pro \xE2\x80\x94 A", "Pro \xE2\x80\x93 A"}, {"\xE2\x80\x94", "\xE2\x80\x93"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.front());
    PickerData p;
    // These two groups are not marked as series. They must keep their names and must not take part
    // in finding the shared text; otherwise nothing would be common to all.
    p.groups.push_back({"All", "All", false, 0, {}});
    p.groups.push_back({"Solo", "Solo", false, 0, {}});
    for (const auto& n : c.names) p.groups.push_back({n, n, true, 0, {}});
    p.ShortenLabels();
    std::vector<std::string> shown;
    for (size_t i = 2; i < p.groups.size(); ++i) shown.push_back(p.groups[i].shortName);
    // "Alpha 200 series" and "Alpha 400 series" share "Alpha " in front and "00 series" behind,
    // which leaves 2 and 4. With "Alpha" and "Alpha Plus" the cut would leave nothing of the
    // first, so both stay whole.
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(p.groups[0].shortName, "All");
    EXPECT_EQ(p.groups[1].shortName, "Solo");
  }
}

TEST(SpecCardTexts, AbsentValuesGiveEmptyTextsAndPairsSayWhichSideIsMissing) {
  struct Case {
    String got;
    const char* want;
  } cases[] = {
      {SpecNumber(0.0, "%.1f kg"), "0.0 kg"},
      {SpecNumber(-1.0, "%.1f kg"), ""},
      {SpecNumber(28.5, "%.1f kg"), "28.5 kg"},
      {SpecInt(0, ":1"), ""},
      {SpecInt(2000, ":1"), "2000:1"},
      {SpecInt(-1, ""), ""},
      {SpecPair(12000, 12500, " lm"), "12000 / 12500 lm"},
      {SpecPair(12000, -1, " lm"), "12000 / N.C"},
      {SpecPair(-1, 3300, " lm"), "N.C / 3300"},
      {SpecPair(-1, -1, " lm"), ""},
  };
  // A weight of 0.0 is printed, but an integer of 0 counts as absent. A pair with one missing side
  // says N.C there and drops its unit, and with both missing it is empty.
  for (const Case& c : cases) EXPECT_EQ(c.got.GetUtf8(), c.want);
}

TEST_F(CataloguePicker, SpecCardKeepsItsDecimalPointUnderADecimalCommaLocale) {
  // It stays in scope for the whole test, so the texts are made while the locale would write 28,5.
  bwtest::DecimalCommaLocale comma;
  ASSERT_TRUE(comma.active()) << "no decimal-comma locale could be set";
  EXPECT_EQ(SpecNumber(28.5, "%.1f kg").GetUtf8(), "28.5 kg");
  const auto cells = SpecCardCells(db, 1);
  ASSERT_TRUE(cells);
  ASSERT_EQ(cells->size(), 12u);
  // 1920 / 1200 is 1.6, printed with two decimals. This cell and the weight are the ones with a
  // decimal point.
  EXPECT_EQ((*cells)[1].value.GetUtf8(), "1.60:1");
  EXPECT_EQ((*cells)[6].value.GetUtf8(), "28.5 kg");
}

TEST_F(CataloguePicker, SpecCardCellsReadTheModel) {
  const auto cells = SpecCardCells(db, 1);
  ASSERT_TRUE(cells);
  ASSERT_EQ(cells->size(), 12u);
  const std::pair<const char*, const char*> want[] = {
      {"RESOLUTION", "1920 x 1200"}, {"RATIO", "1.60:1"},          {"CHIP", "DLP"},
      {"LUMENS (ISO / ANSI)", "12000 / 12500 lm"},                 {"ECO (ISO / ANSI)", "8400 / 8750 lm"},
      {"CONTRAST", "20000:1"},       {"WEIGHT", "28.5 kg"},        {"POWER", "1050 W"},
      {"REFRESH", "60 Hz"},          {"MAX STACK", "2"},           {"TILT", "360 deg"},
      {"SIZE (CM)", "53 x 20 x 55"},
  };
  // Cells are compared by position, so their order is part of what is checked.
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ((*cells)[i].label.GetUtf8(), want[i].first);
    EXPECT_EQ((*cells)[i].value.GetUtf8(), want[i].second) << want[i].first;
  }

  // A model with most of its datasheet missing.
  const auto sparse = SpecCardCells(db, 16);
  ASSERT_TRUE(sparse);
  std::vector<std::string> missing;
  for (const auto& c : *sparse)
    if (c.value.IsEmpty()) missing.push_back(c.label.GetUtf8());
  EXPECT_EQ(missing, (std::vector<std::string>{"CHIP", "ECO (ISO / ANSI)", "CONTRAST", "WEIGHT", "POWER", "REFRESH",
                                                "MAX STACK", "TILT"}));
  // One side of the pair is known, so the cell is not empty and is absent from the list above.
  EXPECT_EQ((*sparse)[3].value.GetUtf8(), "N.C / 3300");

  // Model 0, an unknown model and a missing catalogue give no set of cells at all, which differs
  // from a set whose values are empty.
  EXPECT_FALSE(SpecCardCells(db, 0));
  EXPECT_FALSE(SpecCardCells(db, 999));
  EXPECT_FALSE(SpecCardCells(nullptr, 1));
}

} // namespace
