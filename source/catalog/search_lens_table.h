// The lens table of the detail page: the selected projector's lenses with
// their throw-ratio ranges drawn on one scale, and their luminosity loss when
// the preference asks for it.
#pragma once

#include "catalog/search_area.h"
#include "catalog/search_detail.h"

namespace cinema {

class LensTable : public SearchArea {
public:
  void SetData(const LensTableData& data, bool keepScroll);
  Int32 width = 0;
  bool showLoss = false;
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
  const LensTableData& Data() const { return data; }
  // The column positions of the last drawing; barW and lossW are 0 for a column left out.
  struct Columns {
    Int32 nameEnd = 0, barW = 0, rangeRight = 0, lossX = 0, lossW = 0;
    Int32 rangeLeft = 0;  // the left end of the widest range text drawn
  };
  const Columns& LastColumns() const { return columns; }

private:
  // The columns for the usable width uw, in the list font.
  Columns LayoutColumns(Int32 uw);
  void DrawLine(const LensLine& line, const Vector& ground, Int32 uw, Int32 y, Int32 rh);
  void DrawLoss(const LensLine& line, const Vector& ground, Int32 ty);
  // The two head rows: the count and range above, the column captions below.
  void DrawHead(Int32 uw, Int32 rh);

  LensTableData data;
  Columns columns;
};

}  // namespace cinema
