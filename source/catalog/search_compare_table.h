// The compare table: one column per pinned projector, one row per figure, the
// best value of a row marked; a column's cross unpins its projector.
#pragma once

#include "catalog/search_area.h"
#include "catalog/search_compare.h"

namespace cinema {

class CompareTable : public SearchArea {
public:
  void SetData(const ComparePage& page);
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
  const ComparePage& Page() const { return page; }

private:
  // Where the columns stand in the last drawing.
  struct Grid {
    Int32 labelW = 0, colW = 0, headH = 0;
    Int32 X(Int32 k, Int32 scrollX) const { return labelW - scrollX + k * colW; }
  };
  Int32 RowHeight(const CompareRow& row) const;
  void DrawCell(const CompareCell& cell, bool range, Int32 x, Int32 y, Int32 cw, Int32 rh);
  // The frozen label column at the left, drawn over the cells scrolled under it.
  void DrawLabels(const Grid& grid, Int32 bottom);
  void DrawColumnHead(const CompareColumn& column, const Grid& grid, Int32 x);
  ComparePage page;
  Int32 fh4 = 0, fh7 = 0;  // the list and caption font heights of the drawing
};

}  // namespace cinema
