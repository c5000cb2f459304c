#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "catalog/search_attributes.h"
#include "search_catalogues.h"
#include "catalog/search_results.h"

namespace cinema {
namespace {

using cinema::testing::DevDb;
using cinema::testing::TinyDb;
using Lines = std::vector<std::string>;
using Ids = std::vector<int32_t>;
using Records = std::vector<const kestrune::ProjectorRecord*>;

Records AllOf(const kestrune::ProjectorDatabase& db) {
  Records records;
  for (const kestrune::ProjectorRecord& p : db.GetProjectors()) records.push_back(&p);
  return records;
}

// The list as a reader sees it: groups with their counts, indented by level,
// and leaves as "#id".
Lines Outline(const std::vector<ListRow>& rows) {
  Lines lines;
  for (const ListRow& row : rows) {
    if (row.isGroup) {
      lines.push_back(std::string(static_cast<size_t>(row.level) * 2, ' ') + row.label + " (" +
                      std::to_string(row.count) + ")" + (row.collapsed ? " +" : ""));
    } else {
      lines.push_back("#" + std::to_string(row.projectorId));
    }
  }
  return lines;
}

Ids LeafIds(const std::vector<ListRow>& rows) {
  Ids ids;
  for (const ListRow& row : rows) {
    if (!row.isGroup) ids.push_back(row.projectorId);
  }
  return ids;
}

// Small projectors of the small catalogue, kept at stable addresses.
class Made {
 public:
  const kestrune::ProjectorRecord* Add(int32_t id, const std::string& name, int32_t brand,
                                       double lumens) {
    kestrune::ProjectorRecord& p = records_.emplace_back();
    p.IdProjector = 100 + id;
    p.Label = name;
    p.IdBrand = brand;
    p.LumensNormalISO = lumens;
    return &p;
  }

 private:
  std::deque<kestrune::ProjectorRecord> records_;
};

TEST(ResultList, NewWindowGroupsByBrandThenResolution) {
  ResultListState state;
  const Records results = AllOf(DevDb());
  const ResultList list = BuildResultList(DevDb(), results, state);
  const Lines expected = {
      "Aurelon (4)",  "  4096 × 2160 (1)", "#4",  "  3840 × 2160 (1)", "#2",
      "  1920 × 1200 (1)", "#1", "  1920 × 1080 (1)", "#3",
      "Kaspen (4)",   "  4096 × 2160 (1)", "#15", "  1920 × 1200 (1)", "#14",
      "  1920 × 1080 (2)", "#13", "#16",  // no Lumens figure: last
      "Norhaven (4)", "  4096 × 2160 (1)", "#12", "  3840 × 2160 (1)", "#11",
      "  1920 × 1200 (1)", "#10", "  1920 × 1080 (1)", "#9",
      "Veltrix (4)",  "  4096 × 2160 (1)", "#8",  "  3840 × 2160 (1)", "#7",
      "  1920 × 1200 (2)", "#6", "#5",
  };
  EXPECT_EQ(Outline(list.rows), expected);
  EXPECT_EQ(list.firstProjectorId, 4);
  EXPECT_EQ(list.nameSample, "KX-HD Compact");
  EXPECT_EQ(list.indent, 28);
  EXPECT_EQ(list.groupBarLabels, (Lines{"Brand", "Resolution"}));
  ASSERT_EQ(list.columns.size(), 2u);
  EXPECT_EQ(list.columns[0].label, "Lumens");
  EXPECT_TRUE(list.columns[0].numeric);
  // The first of the longest, in the query's order (by reference, KX-510's empty one first).
  EXPECT_EQ(list.columns[0].sample, "31 000 ISO");
  EXPECT_EQ(list.columns[1].sample, "1920 × 1080");

  // Paths name each group by its enclosing path, the unit separator and its label.
  ASSERT_EQ(state.groupPaths.size(), 18u);
  EXPECT_EQ(state.groupPaths[0], "\x1F" "Aurelon");
  EXPECT_EQ(state.groupPaths[1], "\x1F" "Aurelon" "\x1F" "4096 × 2160");
  EXPECT_EQ(list.rows[2].pathIndex, 0);  // leaves carry no path
  EXPECT_EQ(list.rows[3].pathIndex, 2);
  EXPECT_EQ(list.rows[3].level, 1);

  const ListRow& leaf16 = list.rows[16];
  ASSERT_EQ(leaf16.projectorId, 16);
  EXPECT_EQ(leaf16.name, "KX-HD Compact");
  EXPECT_EQ(leaf16.cells, (Lines{"", "1920 × 1080"}));
  EXPECT_EQ(leaf16.indent, 28);
  // The query's order is left alone; the leaves were sorted in a copy.
  EXPECT_EQ(results, AllOf(DevDb()));
}

TEST(ResultList, WithoutGroupingOnlyLeaves) {
  ResultListState state;
  state.groupLevels.clear();
  state.sortAttr = 0;
  state.sortAscending = true;
  const ResultList list = BuildResultList(DevDb(), AllOf(DevDb()), state);
  // Case-blind, byte by byte: "KX-4K" before "KX-510", "VX-15K" before "VX-6000W".
  EXPECT_EQ(LeafIds(list.rows), (Ids{9, 10, 4, 15, 13, 14, 16, 1, 2, 3, 11, 12, 7, 5, 6, 8}));
  EXPECT_EQ(list.rows.size(), 16u);
  EXPECT_EQ(list.indent, 0);
  for (const ListRow& row : list.rows) EXPECT_EQ(row.indent, 0);
  EXPECT_TRUE(state.groupPaths.empty());
}

TEST(ResultList, ProjectorOrderMissingLastTiesByName) {
  Made made;
  // "A" and "b" share a figure; 0 counts as a figure in the order; -1 is missing.
  const Records results = {made.Add(1, "b", 1, 5000), made.Add(2, "A", 1, 5000),
                           made.Add(3, "c", 1, 0), made.Add(4, "d", 1, -1),
                           made.Add(5, "e", 1, 7000)};
  const struct {
    int32_t sortAttr;
    bool ascending;
    Ids leaves;
  } cases[] = {
      {3, false, {105, 102, 101, 103, 104}},
      {3, true, {103, 102, 101, 105, 104}},
      {0, true, {102, 101, 103, 104, 105}},
      {0, false, {105, 104, 103, 101, 102}},
      {6, false, {102, 101, 103, 104, 105}},  // nobody has a resolution: by name
  };
  for (const auto& c : cases) {
    ResultListState state;
    state.groupLevels.clear();
    state.sortAttr = c.sortAttr;
    state.sortAscending = c.ascending;
    EXPECT_EQ(LeafIds(BuildResultList(TinyDb(), results, state).rows), c.leaves)
        << c.sortAttr << (c.ascending ? " ascending" : " descending");
  }

  // Grouped by Lumens: by display text from the highest down, the empty texts
  // (0 and missing) under "(N.C)" at the end.
  ResultListState state;
  state.groupLevels = {3};
  EXPECT_EQ(Outline(BuildResultList(TinyDb(), results, state).rows),
            (Lines{"7 000 ISO (1)", "#105", "5 000 ISO (2)", "#102", "#101", "(N.C) (2)", "#103", "#104"}));
}

TEST(ResultList, BrandGroupsAndBrandOrder) {
  Made made;
  // Brands: 1 "Acme", 2 "acme", 3 "Borel", 9 none.
  const Records results = {made.Add(1, "p1", 3, 1), made.Add(2, "p2", 2, 1), made.Add(3, "p3", 1, 1),
                           made.Add(4, "p4", 9, 1), made.Add(5, "p5", 1, 1)};
  ResultListState state;
  state.groupLevels = {1};
  // Case-blind order; two labels equal but for case stay two groups, in the
  // order they first appeared.
  EXPECT_EQ(Outline(BuildResultList(TinyDb(), results, state).rows),
            (Lines{"acme (1)", "#102", "Acme (2)", "#103", "#105", "Borel (1)", "#101", "(N.C) (1)", "#104"}));

  state.groupLevels.clear();
  state.sortAttr = 1;
  state.sortAscending = false;
  EXPECT_EQ(LeafIds(BuildResultList(TinyDb(), results, state).rows), (Ids{101, 102, 103, 105, 104}));
  state.sortAscending = true;
  EXPECT_EQ(LeafIds(BuildResultList(TinyDb(), results, state).rows), (Ids{104, 102, 103, 105, 101}));
}

TEST(ResultList, BandsComeInRisingOrder) {
  Made made;
  const Records results = {made.Add(1, "a", 1, 25000), made.Add(2, "b", 1, 3000), made.Add(3, "c", 1, 0),
                           made.Add(4, "d", 1, 7000), made.Add(5, "e", 1, 12000)};
  ResultListState state;
  state.groupLevels = {25};
  EXPECT_EQ(Outline(BuildResultList(TinyDb(), results, state).rows),
            (Lines{"Under 5000 lm (1)", "#102", "5000 - 10000 lm (1)", "#104", "10000 - 20000 lm (1)", "#105",
                   "20000 lm and up (1)", "#101", "Brightness N.C (1)", "#103"}));
}

TEST(ResultList, CollapsedGroupKeepsRowAndCount) {
  ResultListState state;
  state.groupLevels = {1};
  state.collapsedGroups = {"\x1F" "Aurelon", "\x1F" "Gone"};
  ResultList list = BuildResultList(DevDb(), AllOf(DevDb()), state);
  ASSERT_FALSE(list.rows.empty());
  EXPECT_EQ(Outline(list.rows)[0], "Aurelon (4) +");
  EXPECT_EQ(Outline(list.rows)[1], "Kaspen (4)");
  EXPECT_EQ(list.firstProjectorId, 15);
  EXPECT_EQ(list.nameSample, "KX-HD Compact");
  EXPECT_EQ(state.groupPaths, (Lines{"\x1F" "Aurelon", "\x1F" "Kaspen", "\x1F" "Norhaven", "\x1F" "Veltrix"}));
  EXPECT_EQ(list.rows[1].pathIndex, 1);

  // Collapsing Kaspen drops the longest name from the sample.
  state.collapsedGroups.insert("\x1F" "Kaspen");
  list = BuildResultList(DevDb(), AllOf(DevDb()), state);
  EXPECT_EQ(list.nameSample, "Meridian M30");  // the first of the longest
  EXPECT_EQ(list.firstProjectorId, 12);

  // A collapsed inner group hides only its own projectors.
  state.groupLevels = {1, 6};
  state.collapsedGroups = {"\x1F" "Kaspen" "\x1F" "1920 × 1080"};
  list = BuildResultList(DevDb(), AllOf(DevDb()), state);
  const Lines outline = Outline(list.rows);
  EXPECT_NE(std::find(outline.begin(), outline.end(), "  1920 × 1080 (2) +"), outline.end());
  EXPECT_EQ(std::find(outline.begin(), outline.end(), "#16"), outline.end());

  // Adding a grouping level opens every group.
  EXPECT_TRUE(ApplyGroupMenuChoice(state, kGroupMenuBase + 3));
  EXPECT_TRUE(state.collapsedGroups.empty());
}

TEST(ResultList, LeafRowsAndColumns) {
  ResultListState state;
  state.groupLevels.clear();
  state.columns = {11, 20, 3};
  state.columnWidths = {40};
  state.pinnedIds = {2, 9};
  state.selectedProjector = 9;
  const Records results = {DevDb().GetProjectorById(9), DevDb().GetProjectorById(2)};
  const ResultList list = BuildResultList(DevDb(), results, state);
  ASSERT_EQ(list.columns.size(), 3u);
  EXPECT_EQ(list.columns[0].width, 40);
  EXPECT_EQ(list.columns[1].width, 0);  // no stored width for this position
  EXPECT_EQ(list.columns[0].sample, "46.0 kg");
  EXPECT_EQ(list.columns[1].sample, "Yes");
  EXPECT_FALSE(list.columns[1].numeric);
  ASSERT_EQ(list.rows.size(), 2u);
  EXPECT_EQ(list.rows[0].projectorId, 2);
  EXPECT_EQ(list.rows[0].cells, (Lines{"46.0 kg", "Yes", "20 000 ISO"}));
  EXPECT_TRUE(list.rows[0].pinned);
  EXPECT_FALSE(list.rows[0].selected);
  EXPECT_TRUE(list.rows[1].pinned && list.rows[1].selected);

  const ResultList empty = BuildResultList(DevDb(), {}, state);
  EXPECT_TRUE(empty.rows.empty());
  EXPECT_EQ(empty.firstProjectorId, 0);
  EXPECT_EQ(empty.nameSample, "");
  EXPECT_EQ(empty.columns[0].sample, "");
}

TEST(ResultList, CountText) {
  EXPECT_EQ(CountText(12, 345), "12 of 345");
  EXPECT_EQ(CountText(0, 0), "0 of 0");
}

TEST(ColumnMenu, EntriesAndToggles) {
  ResultListState state;
  const std::vector<MenuEntry> entries = ColumnMenuEntries(state);
  ASSERT_EQ(entries.size(), 26u);
  EXPECT_EQ(entries[0].id, 900627);
  EXPECT_EQ(entries[0].label, "Add all");
  EXPECT_EQ(entries[1].id, 900628);
  EXPECT_EQ(entries[2].id, 900601);
  EXPECT_EQ(entries[2].label, "Brand");
  EXPECT_EQ(entries[4].label, "\u2022 Lumens");
  EXPECT_EQ(entries[7].label, "\u2022 Resolution");
  EXPECT_EQ(entries[25].id, 900624);

  state.columns = {3, 6, 7};
  state.columnWidths = {10, 20, 30};
  EXPECT_EQ(ApplyColumnMenuChoice(state, 900606), ListRebuild::KeepScroll);
  EXPECT_EQ(state.columns, (Ids{3, 7}));
  EXPECT_EQ(state.columnWidths, (Ids{10, 30}));
  EXPECT_EQ(ApplyColumnMenuChoice(state, 900609), ListRebuild::KeepScroll);
  EXPECT_EQ(state.columns, (Ids{3, 7, 9}));
  EXPECT_EQ(state.columnWidths, (Ids{10, 30, 0}));
  EXPECT_EQ(state.sortAttr, 3);
  // Removing the sorted column returns to the model name, ascending.
  EXPECT_EQ(ApplyColumnMenuChoice(state, 900603), ListRebuild::KeepScroll);
  EXPECT_EQ(state.columns, (Ids{7, 9}));
  EXPECT_EQ(state.sortAttr, 0);
  EXPECT_TRUE(state.sortAscending);

  // Ids the menu does not offer, a cancelled menu included, change nothing.
  const ResultListState before = state;
  for (int32_t choice : {0, -1, 900600, 900625, 900626, 900629, 900599, 900200}) {
    EXPECT_EQ(ApplyColumnMenuChoice(state, choice), ListRebuild::None) << choice;
    EXPECT_EQ(state.columns, before.columns) << choice;
  }

  // A shorter width list loses nothing when a column goes.
  state.columns = {3, 6, 7};
  state.columnWidths = {10};
  EXPECT_EQ(ApplyColumnMenuChoice(state, 900607), ListRebuild::KeepScroll);
  EXPECT_EQ(state.columnWidths, (Ids{10}));
}

TEST(ColumnMenu, AddAllAndRemoveAll) {
  ResultListState state;
  state.columnWidths = {50, 60};
  EXPECT_EQ(ApplyColumnMenuChoice(state, kColumnMenuAddAll), ListRebuild::ResetScroll);
  ASSERT_EQ(state.columns.size(), 24u);
  for (size_t i = 0; i < 24; ++i) EXPECT_EQ(state.columns[i], static_cast<int32_t>(i + 1));
  EXPECT_EQ(state.columnWidths, Ids(24, 0));
  EXPECT_EQ(state.sortAttr, 3);  // still a column
  EXPECT_FALSE(state.sortAscending);

  state.sortAttr = 0;
  state.sortAscending = false;
  EXPECT_EQ(ApplyColumnMenuChoice(state, kColumnMenuRemoveAll), ListRebuild::ResetScroll);
  EXPECT_TRUE(state.columns.empty());
  EXPECT_TRUE(state.columnWidths.empty());
  EXPECT_EQ(state.sortAttr, 0);
  EXPECT_TRUE(state.sortAscending);
}

TEST(GroupMenu, OffersAndLimits) {
  ResultListState state;  // Brand, Resolution
  std::vector<MenuEntry> entries = GroupMenuEntries(state);
  ASSERT_EQ(entries.size(), 24u);
  for (const MenuEntry& entry : entries) {
    EXPECT_NE(entry.id, 900200);
    EXPECT_NE(entry.id, 900201);
    EXPECT_NE(entry.id, 900206);
  }
  EXPECT_EQ(entries.front().label, "Series");
  EXPECT_EQ(entries.back().id, 900226);
  EXPECT_EQ(entries.back().label, "Power band");

  for (int32_t refused : {900200, 900201, 900206, 900227, 0, -1}) {
    EXPECT_FALSE(ApplyGroupMenuChoice(state, refused)) << refused;
  }
  EXPECT_EQ(state.groupLevels, (Ids{1, 6}));
  state.collapsedGroups.insert("\x1F" "Aurelon");
  EXPECT_TRUE(ApplyGroupMenuChoice(state, 900225));
  EXPECT_EQ(state.groupLevels, (Ids{1, 6, 25}));
  EXPECT_TRUE(state.collapsedGroups.empty());

  // A fourth level is refused: no entries (the window shows the message instead).
  EXPECT_TRUE(GroupMenuEntries(state).empty());
  EXPECT_FALSE(ApplyGroupMenuChoice(state, 900203));
  EXPECT_EQ(state.groupLevels, (Ids{1, 6, 25}));
  EXPECT_EQ(kGroupLevelsFullMessage, "Three levels is as deep as the tree goes. Drop one to add another.");
}

// What a click on the table or the group bar changes, and the rebuild it asks for.
TEST(ListClicks, SortByTurnsTheOrderOrTakesANewKey) {
  struct Case {
    int32_t attr;
    int32_t wantAttr;
    bool wantAscending;
  };
  // A new window sorts by lumens, largest first.
  const Case steps[] = {
      {3, 3, true},   // the same column again: smallest first
      {3, 3, false},  // and back
      {1, 1, true},   // brand is text: A to Z
      {6, 6, false},  // resolution is a number: largest first
      {0, 0, true},   // the model name: A to Z
  };
  ResultListState state;
  for (const Case& c : steps) {
    EXPECT_EQ(catalog::SortBy(state, c.attr), ListRebuild::ResetScroll);
    EXPECT_EQ(state.sortAttr, c.wantAttr);
    EXPECT_EQ(state.sortAscending, c.wantAscending) << c.attr;
  }
}

TEST(ListClicks, RemovingALevelOpensEveryGroup) {
  ResultListState state;
  state.collapsedGroups = {"Aurelon"};
  for (int32_t outside : {-1, 2, 99}) {
    EXPECT_EQ(catalog::RemoveGroupLevel(state, outside), ListRebuild::None);
    EXPECT_EQ(state.groupLevels, (Ids{1, 6}));
    EXPECT_EQ(state.collapsedGroups.size(), 1u);
  }
  EXPECT_EQ(catalog::RemoveGroupLevel(state, 0), ListRebuild::ResetScroll);
  EXPECT_EQ(state.groupLevels, (Ids{6}));
  EXPECT_TRUE(state.collapsedGroups.empty());
}

TEST(ListClicks, AGroupHeadingClosesAndOpens) {
  ResultListState state;
  state.groupPaths = {"Aurelon", "Veltrix"};
  EXPECT_EQ(catalog::ToggleGroup(state, 1), ListRebuild::KeepScroll);
  EXPECT_EQ(state.collapsedGroups, (std::set<std::string>{"Veltrix"}));
  EXPECT_EQ(catalog::ToggleGroup(state, 1), ListRebuild::KeepScroll);
  EXPECT_TRUE(state.collapsedGroups.empty());
  EXPECT_EQ(catalog::ToggleGroup(state, 2), ListRebuild::None);
  EXPECT_EQ(catalog::ToggleGroup(state, -1), ListRebuild::None);
  EXPECT_TRUE(state.collapsedGroups.empty());
}

TEST(ListClicks, AColumnWidthIsKeptPerColumn) {
  struct Case {
    int32_t column, width;
    Ids wantWidths;
  };
  const Case steps[] = {
      {1, 140, {0, 140}},
      {0, -5, {0, 140}},  // never below automatic
      {2, 90, {0, 140}},  // no such column
      {1, 0, {0, 0}},     // a double click: automatic again
  };
  ResultListState state;
  state.columnWidths.clear();  // fewer widths than columns
  for (const Case& c : steps) {
    EXPECT_EQ(catalog::SetColumnWidth(state, c.column, c.width), ListRebuild::KeepScroll);
    EXPECT_EQ(state.columnWidths, c.wantWidths) << c.column << " " << c.width;
  }
}

}  // namespace
}  // namespace cinema
