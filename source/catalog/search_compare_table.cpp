/*
 * Paints the compare page as a scrolling grid with a frozen header row and label column. SetData
 * copies the page and asks for a redraw; DrawMsg then measures the fonts, sizes the columns and
 * paints the cells, the labels and the column heads in that order, so that the later layers cover
 * what has scrolled beneath them. The helpers rely on fh4 and fh7, which DrawMsg sets before
 * calling them.
 */
#include "catalog/search_compare_table.h"

#include <algorithm>

namespace cinema {

void CompareTable::SetData(const ComparePage& p) {
  page = p;
  // This clamps against the content size of the last drawing; DrawMsg clamps again once it has
  // measured the new page.
  ClampScroll();
  Redraw();
}

Bool CompareTable::GetMinSize(Int32& w, Int32& h) {
  w = 320;
  h = 220;
  return true;
}

// Cells, labels and the content height all take their row height from here, which keeps the label
// column level with the cells. Range rows get 17 more pixels for the span text under the bar.
Int32 CompareTable::RowHeight(const CompareRow& row) const {
  return row.isRange ? fh4 + 34 : fh4 + 17;
}

void CompareTable::DrawCell(const CompareCell& cell, bool range, Int32 x, Int32 y, Int32 cw,
                            Int32 rh) {
  if (range && cell.hasRange) {
    RangeBar({.x = x + S(14), .y = y + 10, .w = cw - S(28), .lo = cell.rangeMin,
              .hi = cell.rangeMax, .from = cell.lo, .to = cell.hi});
    Font(FONT_CAPTION);
    paint.Text(x + S(14), y + 22, cell.rangeText, pal.textDim, pal.bg);
    Font(FONT_LIST);
    return;
  }
  Int32 room = cw - S(28);
  if (cell.best && !cell.missing) {
    Font(FONT_CAPTION);
    paint.TextRight(x + cw - S(14), y + (rh - lineHeight) / 2, "BEST", widgets::kOk, pal.bg);
    // Measured while the caption font is still set, so the figure gives up just the width of the
    // mark and a gap of 10.
    room -= paint.TextWidth("BEST") + 10;
    Font(FONT_LIST);
  }
  Figure({.x = x + S(14),
          .y = y + (rh - fh4) / 2,
          .value = cell.text,
          .unit = cell.unit,
          .missing = cell.missing,
          .room = room});
}

void CompareTable::DrawLabels(const Grid& grid, Int32 bottom) {
  const Int32 lw = grid.labelW, hh = grid.headH, h = GetHeight();
  paint.FillOrdered(0, hh, lw - 1, bottom - 1, pal.stripe);
  paint.VLine(lw - 1, 0, bottom - 1, pal.line);
  Int32 y = hh - scrollY;
  for (const CompareRow& row : page.rows) {
    const Int32 rh = RowHeight(row);
    if (y + rh >= hh && y <= h) {
      Font(FONT_CAPTION);
      paint.Text(S(14), row.isRange ? y + 8 : y + (rh - fh7) / 2, paint.Fit(Upper(row.label), lw - S(24)),
            pal.textDim, pal.stripe);
      Font(FONT_LIST);
      if (!row.note.empty()) paint.Text(S(14), y + fh7 + 11, row.note, pal.textFaint, pal.stripe);
      paint.HLine(0, lw - 1, y + rh - 1, pal.line);
    }
    // Advances for skipped rows too, or the labels after them would lose their place.
    y += rh;
  }
}

void CompareTable::DrawColumnHead(const CompareColumn& col, const Grid& grid, Int32 x) {
  const Int32 cw = grid.colW, hh = grid.headH;
  const Vector back = col.selected ? pal.selFill : pal.band;
  paint.FillOrdered(x, 0, x + cw - 1, fh4 + 15, back);
  paint.VLine(x, 0, fh4 + 16, pal.line);
  Font(FONT_LIST_BOLD);
  // The width is taken in the bold font that draws the name, and the brand starts from it.
  const Int32 nameW = std::min(paint.TextWidth(col.model), cw - S(60));
  paint.Text(x + S(14), 8, paint.Fit(col.model, cw - S(60)), pal.textHi, back);
  const Int32 cx = x + cw - S(16);
  // The brand takes what is left before the unpin mark, keeping a gap to it.
  Font(FONT_CAPTION);
  const Int32 brandX = x + S(14) + nameW + 8;
  const std::string brand = paint.Fit(Upper(col.brand), cx - 4 - S(8) - brandX);
  // A brand cut down to a bare ellipsis is left out altogether.
  if (!col.brand.empty() && paint.TextWidth(brand) <= cx - 4 - S(8) - brandX && brand != "...")
    paint.Text(brandX, (fh4 - fh7) / 2 + 9, brand, pal.textDim, back);
  Font(FONT_LIST);
  DrawSetPen(pal.textDim);
  DrawLine(cx - 4, hh / 2 - 4, cx + 4, hh / 2 + 4);
  DrawLine(cx - 4, hh / 2 + 4, cx + 4, hh / 2 - 4);
  hits.Add({x + cw - S(28), 0, x + cw - S(28) + S(24), hh, SearchAction::Unpin,
                  col.projectorId});
}

void CompareTable::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  BeginPaint(pal.bg);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  Font(FONT_LIST);
  fh4 = lineHeight;
  fh7 = FontH(FONT_CAPTION);
  const Int32 n = Int32(page.columns.size());
  if (n == 0) {
    contentW = contentH = 0;
    ClampScroll();
    EmptyNote(S(14), 12, "Nothing pinned.", "Click the dot at the left of a row in the Results tab.");
    return;
  }
  Grid grid;
  grid.labelW = S(132);
  const Int32 lw = grid.labelW;
  const Int32 s = h < contentH ? 12 : 0;
  // Columns share the width but keep a minimum. Taking S() as 1:1, w = 1000 without a scroll bar
  // gives four columns (1000 - 132) / 4 = 217 each; six would get 144, so they take 168 and the
  // table scrolls sideways.
  grid.colW = std::max(S(168), (w - lw - s) / n);
  const Int32 cw = grid.colW;
  contentW = lw + n * cw;
  grid.headH = fh4 + 17;
  const Int32 hh = grid.headH;
  barInsetTop = hh;
  barInsetRight = 0;
  contentH = hh + S(6);
  for (const CompareRow& r : page.rows) contentH += RowHeight(r);
  ClampScroll();
  auto drawn = [&](Int32 k) { return grid.X(k, scrollX) <= w && grid.X(k, scrollX) + cw >= lw; };
  Int32 y = hh - scrollY;
  for (const CompareRow& row : page.rows) {
    const Int32 rh = RowHeight(row);
    for (Int32 k = 0; k < n && k < Int32(row.cells.size()); ++k) {
      if (!drawn(k)) continue;
      DrawCell(row.cells[size_t(k)], row.isRange, grid.X(k, scrollX), y, cw, rh);
      paint.VLine(grid.X(k, scrollX), y, y + rh - 1, pal.line);
    }
    paint.HLine(lw, w - 1, y + rh - 1, pal.line);
    y += rh;
  }
  DrawLabels(grid, std::min(y, contentW > w ? h - 12 : h));
  paint.FillOrdered(0, 0, w - 1, fh4 + 16, pal.band);
  for (Int32 k = 0; k < n; ++k) {
    if (drawn(k)) DrawColumnHead(page.columns[size_t(k)], grid, grid.X(k, scrollX));
  }
  // Painted after the heads to cover those scrolled left into the corner.
  paint.FillOrdered(0, 0, lw - 1, fh4 + 16, pal.band);
  Font(FONT_CAPTION);
  paint.Text(S(14), (hh - lineHeight) / 2, "MODEL", pal.textMain, pal.band);
  Font(FONT_LIST);
  paint.HLine(0, w - 1, fh4 + 16, pal.line);
  paint.VLine(lw - 1, 0, fh4 + 16, pal.line);
  ScrollThumbs();
  PanelEdges({.left = true,
              .right = true,
              .bottom = true,
              .roundBottomLeft = true,
              .roundBottomRight = true});
}

}  // namespace cinema
