// The results table: a frozen head and name column, the value columns the
// user chose (sortable, their dividers dragged to a width), group headings
// that open and close, and a pin dot on every projector row.
#pragma once

#include <string>
#include <vector>

#include "catalog/search_area.h"
#include "catalog/search_results.h"

namespace cinema {

// The horizontal layout of the results table.
struct ListLayout {
  Int32 marginL = 0, pinW = 0, gap = 0, marginR = 0, nameX = 0, nameW = 0, totalW = 0;
  std::vector<Int32> colX, colW;
};

class ResultsTable : public SearchArea {
public:
  void SetData(const ResultList& list, Int32 sortAttr, bool sortUp, bool keepScroll);
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
  Bool InputEvent(const BaseContainer& msg) override;
  Int32 Message(const BaseContainer& msg, BaseContainer& result) override;
  const ListLayout& Layout() const { return layout; }
  const std::vector<ListRow>& Rows() const { return rows; }
  Int32 HeadHeight() const { return headH; }
  Int32 RowTop(size_t row);  // of the last drawing's row, before scrolling

private:
  ListLayout LayoutColumns();
  std::string Sorted(const std::string& caption, Int32 attr) const;
  // The data column whose divider lies under the local point, -1 for none.
  Int32 DividerAt(Int32 x, Int32 y) const;
  void DrawHead(Int32 uw, Int32 xOff);
  void DrawGroup(const ListRow& row, Int32 uw, Int32 y, Int32 h);
  void DrawLeaf(const ListRow& row, Int32 uw, Int32 xOff, Int32 y, Int32 h);
  // The heights of the three kinds of row in the list fonts, measured once for a pass
  // over the rows.
  struct RowHeights {
    Int32 leaf = 0, group = 0, subgroup = 0;
    Int32 Of(const ListRow& row) const { return !row.isGroup ? leaf : row.level == 0 ? group : subgroup; }
  };
  RowHeights MeasureRows();

  std::vector<ListRow> rows;
  std::vector<ListColumn> columns;
  std::string nameSample;
  Int32 nameExtra = 0;
  Int32 sortAttr = 3;
  bool sortUp = false;
  ListLayout layout;
  Int32 headH = 20;
  Int32 frozenX = 0;
  Int32 dragCol = -99;
  Int32 dragW = 0;
};

}  // namespace cinema
