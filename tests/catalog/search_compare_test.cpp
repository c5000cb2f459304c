/*
 * Checks the compare page that BuildCompare makes from a list of pinned projector ids, the
 * selected id and a flag that keeps only the rows that differ. The page holds one column per
 * projector found and rows of cells in the same column order, ending with the throw coverage row.
 * The tests look rows up by label and read the marks, units and bar limits from their cells.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/search_compare.h"
#include "search_catalogues.h"

namespace cinema {
namespace {

using cinema::testing::DevDb;
using cinema::testing::TinyDb;

// The result refers into the given page, so the page must outlive it; callers keep the page in a
// local variable.
const CompareRow& RowNamed(const ComparePage& page, const std::string& label) {
  for (const CompareRow& row : page.rows) {
    if (row.label == label) return row;
  }
  // Static so that the reference stays valid after the return. The failure is recorded without
  // leaving the function, since gtest's fatal checks work only in functions returning void.
  static const CompareRow none;
  ADD_FAILURE() << "no row " << label;
  return none;
}

std::vector<bool> Best(const CompareRow& row) {
  std::vector<bool> best;
  for (const CompareCell& cell : row.cells) best.push_back(cell.best);
  return best;
}

TEST(SearchCompare, ColumnsFollowThePinsAndSkipWhatTheCatalogueLacks) {
  // Four pins give three columns because 999 is dropped without leaving a gap. The selection is a
  // projector id, not a position: 3 marks the column at index 1.
  const ComparePage page = BuildCompare(DevDb(), {5, 999, 3, 16}, 3, false);
  ASSERT_EQ(page.columns.size(), 3u);
  EXPECT_EQ(page.columns[0].model, "VX-6000W");
  EXPECT_EQ(page.columns[0].brand, "Veltrix");
  EXPECT_FALSE(page.columns[0].selected);
  EXPECT_TRUE(page.columns[1].selected);
  // 23 attribute rows and the coverage row, every row one cell per column.
  ASSERT_EQ(page.rows.size(), 24u);
  EXPECT_EQ(page.rows.back().label, kThrowCoverageLabel);
  for (const CompareRow& row : page.rows) EXPECT_EQ(row.cells.size(), 3u) << row.label;

  EXPECT_TRUE(BuildCompare(DevDb(), {}, 0, false).rows.empty());
  EXPECT_TRUE(BuildCompare(DevDb(), {999}, 0, false).columns.empty());
}

TEST(SearchCompare, TheBestFigureIsMarkedByItsDirection) {
  const ComparePage page = BuildCompare(DevDb(), {5, 3, 16}, 0, false);
  const CompareRow& lumens = RowNamed(page, "Lumens");
  // Projector 16 has no ISO lumens; its cell is missing, takes no part in the mark and shows no
  // unit.
  EXPECT_EQ(Best(lumens), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(lumens.cells[1].unit, "ISO");
  EXPECT_TRUE(lumens.cells[2].missing);
  EXPECT_TRUE(lumens.cells[2].unit.empty());
  const CompareRow& weight = RowNamed(page, "Weight");
  EXPECT_EQ(Best(weight), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(weight.cells[0].unit, "kg");
  // Text rows carry neither unit nor mark.
  const CompareRow& brand = RowNamed(page, "Brand");
  EXPECT_EQ(brand.cells[1].text, "Aurelon");
  EXPECT_TRUE(brand.cells[1].unit.empty());
  EXPECT_EQ(Best(brand), (std::vector<bool>{false, false, false}));
}

TEST(SearchCompare, EqualFiguresAndOnePinMarkNothingAndDifferencesOnlyHidesThem) {
  const ComparePage equal = BuildCompare(DevDb(), {6, 7}, 0, false);
  // A tie leaves every cell unmarked instead of marking all of them.
  EXPECT_EQ(Best(RowNamed(equal, "Refresh")), (std::vector<bool>{false, false}));
  const ComparePage diffs = BuildCompare(DevDb(), {6, 7}, 0, true);
  for (const CompareRow& row : diffs.rows) EXPECT_NE(row.label, "Refresh");
  EXPECT_LT(diffs.rows.size(), equal.rows.size());
  EXPECT_FALSE(diffs.rows.empty());

  const ComparePage one = BuildCompare(DevDb(), {6}, 0, false);
  for (const CompareRow& row : one.rows) {
    for (const CompareCell& cell : row.cells) EXPECT_FALSE(cell.best) << row.label;
  }
  // With one column no row can differ, so the differences view is empty.
  EXPECT_TRUE(BuildCompare(DevDb(), {6}, 0, true).rows.empty());
}

TEST(SearchCompare, CoverageBarsShareOneAxis) {
  // 1: lenses from 1.2 to 2.0; 2: no lens; 3: one fixed 0.38 lens.
  const ComparePage page = BuildCompare(TinyDb(), {1, 2, 3}, 0, false);
  const CompareRow& coverage = page.rows.back();
  ASSERT_TRUE(coverage.isRange);
  ASSERT_EQ(coverage.cells.size(), 3u);
  EXPECT_TRUE(coverage.cells[0].hasRange);
  EXPECT_TRUE(coverage.cells[1].missing);
  EXPECT_FALSE(coverage.cells[1].hasRange);
  EXPECT_TRUE(coverage.cells[2].hasRange);
  // The axis is shared, so the first column's bar area starts at 0.38, the third column's minimum,
  // although its own lenses start at 1.2. The upper end is the first column's own maximum.
  EXPECT_DOUBLE_EQ(coverage.cells[0].rangeMin, 0.38);
  EXPECT_DOUBLE_EQ(coverage.cells[0].rangeMax, coverage.cells[0].hi);
  EXPECT_EQ(coverage.note, SpanText(0.38, coverage.cells[0].hi));
  EXPECT_EQ(coverage.cells[2].rangeText.substr(0, 4), "0.38");
  EXPECT_EQ(SpanText(0.8, 3.0), "0.80 \u2013 3.00");
}

}  // namespace
}  // namespace cinema
