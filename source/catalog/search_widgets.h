// The drawn widgets of the Projector Search window: header band, chips, tabs,
// group bar, results table, detail head, datasheet cards, lens table,
// compare bar and table, button rows and the hair line. They draw the records
// the window hands them and post actions; they never change its data.
#pragma once

#include <string>
#include <vector>

#include "catalog/search_area.h"
#include "catalog/search_compare.h"
#include "catalog/search_detail.h"
#include "catalog/search_lists.h"
#include "catalog/search_results.h"
#include "catalog/search_run.h"

namespace cinema {

class HeaderBand : public SearchArea {
public:
  Int32 modelCount = 0;
  std::string dbVersion;
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
};

class ChipsBar : public SearchArea {
public:
  std::vector<SearchChip> chips;
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
};

class TabBar : public SearchArea {
public:
  Int32 current = 0;
  Int32 resultCount = 0;
  Int32 pinnedCount = 0;
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
};

class GroupBar : public SearchArea {
public:
  std::vector<std::string> levels;
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
};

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
  void DrawGroup(const ListRow& row, Int32 uw, Int32 y, Int32 h, size_t index);
  void DrawLeaf(const ListRow& row, Int32 uw, Int32 xOff, Int32 y, Int32 h, Int32 fh);
  Int32 RowHeight(const ListRow& row);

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

class DetailHead : public SearchArea {
public:
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
};

class SpecColumn : public SearchArea {
public:
  std::vector<SpecCell> cells;
  Int32 width = 0;
  Bool GetMinSize(Int32& w, Int32& h) override;
  Bool InputEvent(const BaseContainer& msg) override;
  Int32 Message(const BaseContainer& msg, BaseContainer& result) override;
  // 0 the left edge, 1 the right edge, -1 neither.
  Int32 EdgeAt(Int32 x);
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
};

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
  LensTableData data;
  Columns columns;
};

class CompareBar : public SearchArea {
public:
  bool diffOnly = false;
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
};

class CompareTable : public SearchArea {
public:
  void SetData(const ComparePage& page);
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
  const ComparePage& Page() const { return page; }

private:
  void DrawCell(const CompareCell& cell, bool range, Int32 x, Int32 y, Int32 cw, Int32 rh);
  ComparePage page;
};

class ButtonBar : public SearchArea {
public:
  struct Btn {
    std::string label;
    Int32 action = 0;
    bool primary = false;
    bool enabled = true;
  };
  std::vector<Btn> buttons;
  std::vector<HitRect> buttonRects;
  std::string status;
  Int32 hover = -1;
  // Switches one action's button; true when that changed anything.
  bool SetEnabled(Int32 action, bool enabled);
  Bool Init() override;
  void Timer(const BaseContainer& msg) override;
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
};

class HairLine : public SearchArea {
public:
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
};

}  // namespace cinema
