/*
 * Draws the result list as a scrolling table and turns presses on column dividers into width
 * changes. SetData copies a finished list and asks for a redraw; DrawMsg then measures, lays out
 * and paints it, registering a clickable area with an action for each part. The head height,
 * layout and frozen edge from that pass are kept, and divider hit tests and RowTop rely on them,
 * so they describe the last drawing rather than data set since. The value columns scroll sideways
 * beneath a frozen pin and name area, which is painted after them.
 */
#include "catalog/search_results_table.h"

#include <algorithm>
#include <cmath>

namespace cinema {

void ResultsTable::SetData(const ResultList& list, Int32 attr, bool up, bool keepScroll) {
  rows = list.rows;
  columns = list.columns;
  nameSample = list.nameSample;
  nameExtra = list.indent;
  sortAttr = attr;
  sortUp = up;
  // A list rebuilt from the top loses both offsets; otherwise they stay and the next drawing
  // clamps them to the new content.
  if (!keepScroll) scrollX = scrollY = 0;
  Redraw();
}

Bool ResultsTable::GetMinSize(Int32& w, Int32& h) {
  w = 320;
  h = 220;
  return true;
}

// Computes column positions before scrolling, so drawing and hit tests must subtract scrollX
// themselves. It switches fonts to measure and puts the caller's font back at the end.
ListLayout ResultsTable::LayoutColumns() {
  const Int32 was = font;
  ListLayout l;
  l.marginL = S(11);
  l.pinW = S(22);
  l.gap = S(10);
  l.marginR = S(14);
  for (size_t i = 0; i < columns.size(); ++i) {
    const ListColumn& c = columns[i];
    // While a divider is dragged its column follows the pointer.
    Int32 cw = Int32(i) == dragCol ? dragW : c.width;
    // A width below 1 means automatic: the wider of the upper-case caption and the longest cell
    // text, each with some padding.
    if (cw < 1) {
      Font(FONT_CAPTION);
      const Int32 head = paint.TextWidth(Upper(c.label)) + S(16);
      Font(c.numeric ? FONT_LIST_BOLD : FONT_LIST);
      cw = std::max(head, paint.TextWidth(c.sample) + S(8));
    }
    l.colW.push_back(cw);
  }
  l.nameX = l.pinW + l.marginL + l.gap;
  // Measured in bold because DrawLeaf shows the selected row's name in bold.
  Font(FONT_LIST_BOLD);
  l.nameW = std::max(S(90), std::min(S(300), paint.TextWidth(nameSample) + nameExtra + S(18)));
  Int32 x = l.nameX + l.nameW + l.gap;
  for (Int32 cw : l.colW) {
    l.colX.push_back(x);
    x += l.gap + cw;
  }
  // The loop leaves x one gap past the last column, so that gap is taken off. If S left numbers
  // unscaled, a 200 wide name would put the first column at 253; at 80 wide it leaves x at 343 and
  // the total at 347.
  l.totalW = x + l.marginR - l.gap;
  Font(was);
  return l;
}

std::string ResultsTable::Sorted(const std::string& caption, Int32 attr) const {
  if (attr != sortAttr) return caption;
  return caption + (sortUp ? " \u2191" : " \u2193");
}

// The single source of row heights for drawing and RowTop, which keeps their positions in
// agreement.
ResultsTable::RowHeights ResultsTable::MeasureRows() {
  const Int32 list = FontH(FONT_LIST);
  return {.leaf = list + 17, .group = list + 13, .subgroup = FontH(FONT_CAPTION) + 11};
}

// Adds up the heights of the rows before `index`, starting below the head. An index past the end
// gives the bottom of the last row.
Int32 ResultsTable::RowTop(size_t index) {
  const RowHeights heights = MeasureRows();
  Int32 y = headH;
  for (size_t i = 0; i < index && i < rows.size(); ++i) y += heights.Of(rows[i]);
  return y;
}

void ResultsTable::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  BeginPaint(pal.bg);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  Font(FONT_LIST);
  // Set before anything else is measured, since the content height and every row position start
  // from it.
  headH = FontH(FONT_CAPTION) + 13;
  barInsetRight = S(5);
  barInsetTop = headH;
  const RowHeights heights = MeasureRows();
  contentH = headH + 6;
  for (const ListRow& row : rows) contentH += heights.Of(row);
  ClampScroll();
  // When the rows are taller than the area, a strip on the right is left out of the usable width
  // for the scroll bar.
  const Int32 uw = h < contentH ? w - (S(5) + 12) : w;
  layout = LayoutColumns();
  contentW = layout.totalW;
  // The total width is known only after the layout, so the offsets are clamped again before
  // anything is drawn with them.
  ClampScroll();
  frozenX = layout.nameX + layout.nameW + layout.gap;
  // Areas are added from the general to the particular: background first, then rows, then the pins
  // inside them, and the head last.
  hits.Add({0, 0, uw, h, SearchAction::Background, -1});
  if (rows.empty()) {
    DrawHead(uw, -scrollX);
    EmptyNote(layout.marginL, headH + 12, "Nothing matches this search.",
              "Take a filter off above, or clear the field.");
  } else {
    Int32 y = headH - scrollY;
    for (const ListRow& row : rows) {
      const Int32 rh = heights.Of(row);
      // Rows wholly above the head's lower edge are skipped, but their height still counts. With a
      // head of 30, rows of 20 and scrollY 50, the tops run -20, 0, 20, and the third row is the
      // first drawn.
      if (y + rh >= headH) {
        if (y > h) break;
        if (row.isGroup) DrawGroup(row, uw, y, rh);
        else DrawLeaf(row, uw, -scrollX, y, rh);
      }
      y += rh;
    }
    // Drawn after the rows to cover the part of a row that has slid under it.
    DrawHead(uw, -scrollX);
    ScrollThumbs();
  }
  DrawGuide();
  PanelEdges({.left = true, .bottom = true, .roundBottomLeft = true});
  Font(FONT_LIST);
}

void ResultsTable::DrawHead(Int32 uw, Int32 xOff) {
  Font(FONT_CAPTION);
  const Int32 ty = (headH - lineHeight) / 2;
  paint.FillOrdered(0, 0, uw - 1, headH - 1, pal.band);
  for (size_t i = 0; i < columns.size() && i < layout.colX.size(); ++i) {
    const Int32 x = xOff + layout.colX[i];
    if (x > uw) continue;
    const Int32 cw = layout.colW[i];
    const Int32 r = x + cw;
    // A column entirely beneath the frozen area needs neither a caption nor a clickable area.
    if (r < frozenX) continue;
    const std::string caption = Sorted(Upper(columns[i].label), columns[i].attr);
    if (columns[i].numeric) paint.TextRight(r, ty, caption, pal.textMain, pal.band);
    else paint.Text(x, ty, paint.Fit(caption, cw), pal.textMain, pal.band);
    hits.Add({x, 0, r, headH, SearchAction::Sort, columns[i].attr});
    if (r + layout.gap / 2 > frozenX && headH > 4)
      paint.VLine(r + layout.gap / 2, 2, headH - 3, pal.line);
  }
  // The frozen name column's head covers what scrolled under it.
  paint.FillOrdered(0, 0, frozenX - 1, headH - 1, pal.band);
  // The name column sorts as attribute 0, the same value the list state falls back to when its
  // sort column is removed.
  paint.Text(layout.nameX, ty, Sorted("MODEL", 0), pal.textMain, pal.band);
  hits.Add({layout.nameX, 0, layout.nameX + layout.nameW, headH, SearchAction::Sort, 0});
  if (headH > 4) paint.VLine(frozenX - layout.gap / 2, 2, headH - 3, pal.line);
  paint.HLine(0, uw - 1, headH - 1, pal.line);
  Font(FONT_LIST);
}

void ResultsTable::DrawGroup(const ListRow& row, Int32 uw, Int32 y, Int32 h) {
  const Int32 cy = y + h / 2;
  // A closed group points right, an open one down.
  auto glyph = [&](Int32 x, const Vector& c) {
    if (row.collapsed) {
      // Vertical strokes that shorten from left to right form the right-pointing triangle; the
      // open form stacks horizontal strokes that narrow from x..x+8 down to the single point x+4.
      for (Int32 k = 0; k < 4; ++k) paint.VLine(x + k, cy - 4 + k, cy + 3 - k, c);
    } else {
      for (Int32 k = 0; k < 5; ++k) paint.HLine(x + k, x + 8 - k, cy - 2 + k, c);
    }
  };
  if (row.level == 0) {
    paint.FillOrdered(0, y, uw - 1, y + h - 1, pal.panel);
    paint.HLine(0, uw - 1, y + h - 1, pal.line);
    Font(FONT_LIST);
    const Int32 ty = y + (h - lineHeight) / 2;
    glyph(S(11), pal.textDim);
    const Int32 end = paint.Text(S(24), ty, row.label, pal.textMain, pal.panel);
    paint.Text(end + 8, ty, Count(row.count), pal.textDim, pal.panel);
  } else {
    Font(FONT_CAPTION);
    // Level 1 starts at S(20) and level 2 one further S(13) to the right. Group headings take no
    // horizontal offset, so they stay put while the columns scroll.
    const Int32 x0 = S(20) + S(13) * (row.level - 1);
    glyph(x0, pal.textFaint);
    const Int32 ty = y + (h - lineHeight) / 2;
    const Int32 end = paint.Text(x0 + S(13), ty, Upper(row.label), pal.textDim, pal.bg);
    paint.Text(end + 8, ty, Count(row.count), pal.textFaint, pal.bg);
    Font(FONT_LIST);
  }
  // Carries the path index, not the row number, because ToggleGroup looks the group up by its
  // path.
  hits.Add({0, y, uw, y + h, SearchAction::ToggleGroup, row.pathIndex});
}

void ResultsTable::DrawLeaf(const ListRow& row, Int32 uw, Int32 xOff, Int32 y, Int32 h) {
  const Vector c = row.selected ? pal.selFill : pal.bg;
  if (row.selected) paint.FillOrdered(0, y, uw - 1, y + h - 1, c);
  hits.Add({0, y, uw, y + h, SearchAction::SelectProjector, row.projectorId});
  const Int32 ty = y + (h - lineHeight) / 2;
  // Stops at the shortest of cells, layout and columns, so none of the three is indexed past its
  // end.
  for (size_t i = 0; i < row.cells.size() && i < layout.colX.size() && i < columns.size(); ++i) {
    const Int32 x = xOff + layout.colX[i];
    const Int32 cw = layout.colW[i];
    if (x > uw || x + cw < frozenX) continue;
    const std::string& cell = row.cells[i];
    if (cell.empty()) paint.Text(x, ty, "-", pal.textFaint, c);
    else if (columns[i].numeric)
      paint.TextRight(x + cw, ty, paint.Fit(cell, cw), row.selected ? pal.textHi : pal.textMain, c);
    else paint.Text(x, ty, paint.Fit(cell, cw), pal.textMain, c);
  }
  // The frozen pin and name columns cover the cells scrolled under them.
  paint.FillOrdered(0, y, frozenX - 1, y + h - 1, c);
  PinDot(layout.marginL + layout.pinW / 4, y + h / 2, row.pinned);
  // Added after the row's own area, which it overlaps, so the pin has an action apart from
  // selecting.
  hits.Add({layout.marginL - 4, y, layout.marginL - 4 + layout.pinW, y + h,
                  SearchAction::TogglePin, row.projectorId});
  Font(row.selected ? FONT_LIST_BOLD : FONT_LIST);
  const Int32 indent = S(row.indent);
  // The indent comes out of the name's width, so a grouped name is shortened earlier instead of
  // running into the first value column.
  paint.Text(layout.nameX + indent, ty, paint.Fit(row.name, layout.nameW - indent),
        row.selected ? pal.textHi : pal.textMain, c);
  Font(FONT_LIST);
}

Int32 ResultsTable::DividerAt(Int32 x, Int32 y) const {
  if (y < 0 || y >= headH) return -1;
  for (size_t i = 0; i < layout.colX.size(); ++i) {
    // The same spot where DrawHead draws the line. With a gap of 10, a column at 253, 80 wide and
    // unscrolled, it is 338, and x from 334 to 342 counts as a hit.
    const Int32 d = layout.gap / 2 + layout.colX[i] + layout.colW[i] - scrollX;
    // A divider hidden beneath the frozen area cannot be grabbed.
    if (d <= frozenX) continue;
    if (x >= d - 4 && x <= d + 4) return Int32(i);
  }
  return -1;
}

Int32 ResultsTable::Message(const BaseContainer& msg, BaseContainer& result) {
  Int32 x = 0, y = 0;
  if (CursorQuery(msg, x, y) && DividerAt(x, y) >= 0) return ResizeCursor(result);
  return SearchArea::Message(msg, result);
}

Bool ResultsTable::InputEvent(const BaseContainer& msg) {
  // A column divider is dragged to a width; a double click gives the column
  // back its automatic width.
  Int32 x = 0, y = 0;
  const Int32 divider = LeftPress(msg, x, y) ? DividerAt(x, y) : -1;
  if (divider < 0) return SearchArea::InputEvent(msg);
  Int32 width = 0;
  // On a double click the width stays 0, which stands for automatic.
  if (!msg.GetBool(INPUT_DOUBLECLICK)) {
    const Int32 from = layout.colW[size_t(divider)];
    const Int32 least = S(40);
    dragCol = divider;
    dragW = from;
    widgets::FollowDrag(*this, x, y, [&](double ax, double) {
      // The offset is added to the starting width each time, not to the last one. From 120 with a
      // least width of 40, moving 100 to the left gives 40, not 20.
      dragW = std::max(least, from + Int32(std::trunc(ax)));
      Redraw();
    });
    width = dragW;
    // No column has this index, so LayoutColumns returns to the stored widths. The new width takes
    // effect here only when SetData brings a list that contains it.
    dragCol = -99;
  }
  PostAction(SearchAction::ColumnWidth, divider, width);
  return true;
}

}  // namespace cinema
