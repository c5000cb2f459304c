/*
 * Draws the areas of the search window and turns mouse input on them into actions. While painting,
 * a DrawMsg records the rectangles that can be clicked in hits, each with an action and a number,
 * so what is drawn and what reacts come from the same figures. The scrolling tables measure their
 * content, clamp the scroll position, draw the rows and then paint heads and fixed columns over
 * them. Column dividers are found from the layout of the last paint, and the result of a drag
 * leaves through PostAction for the owner to apply.
 */
#include "catalog/search_widgets.h"

#include <cinema/basedraw.h>
#include <cinema/gedialog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "catalog/search_attributes.h"
#include "catalog/search_values.h"
#include "optics/projector_optics.h"

namespace cinema {
namespace {

std::string Count(Int32 n) { return std::to_string(n); }

}  // namespace

// ---- header band ----

Bool HeaderBand::GetMinSize(Int32& w, Int32& h) {
  w = 320;
  h = 44;
  return true;
}

void HeaderBand::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  OffScreenOn();
  SyncPalette();
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  const Int32 cy = h / 2;
  GradientBand(0, 0, w, h, pal.raised, pal.panel);
  if (w > 0) HLine(0, w - 1, h - 1, kAccent700);
  const Int32 lx = S(14);
  const Int32 ly = cy - 9;
  Fill(lx + 1, ly + 4, lx + 9, ly + 13, kAccent);
  // Each triple is a column offset with its top and bottom row. The lines grow from 7 rows at
  // offset 10 to 15 rows at offset 17, which draws a beam widening to the right.
  const Int32 beam[][3] = {{10, 6, 12}, {11, 6, 12}, {12, 5, 13}, {13, 5, 13}, {14, 4, 14},
                           {15, 4, 14}, {16, 3, 15}, {17, 2, 16}};
  for (const auto& b : beam) VLine(lx + b[0], ly + b[1], ly + b[2], kAccent2);
  Font(FONT_LIST_BOLD);
  Label(S(38), cy - lineH / 2, "Projector Search", pal.textHi, pal.panel);
  Font(FONT_CAPTION);
  std::string facts = "DATABASE";
  // Added on its own, so that a catalogue without a version does not show a bare "v".
  if (!dbVersion.empty()) facts += " v" + dbVersion;
  facts += " \u00B7 " + Count(modelCount) + " MODELS";
  LabelRight(w - S(14), cy - lineH / 2, facts, pal.textDim, pal.panel);
  Font(FONT_LIST);
}

// ---- chips bar ----

Bool ChipsBar::GetMinSize(Int32& w, Int32& h) {
  Font(FONT_LIST);
  w = 320;
  h = lineH + 12;
  return true;
}

void ChipsBar::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  BeginPaint(pal.bg);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  const Int32 cy = h / 2;
  Font(FONT_LIST);
  const Int32 fh = lineH;
  if (chips.empty()) {
    Label(0, cy - fh / 2, "No filter: the whole library.", pal.textDim, pal.bg);
    return;
  }
  Int32 x = 0;
  for (size_t i = 0; i < chips.size(); ++i) {
    const SearchChip& chip = chips[i];
    const Int32 tw = TextW(chip.caption);
    // A chip is its text plus 34: 9 of padding on both sides and 16 for the cross. At the first
    // one that does not fit the bar writes how many are left, itself included: stopping at i = 3
    // of 5 chips gives "+2 more".
    if (x + tw + 34 > w - 2) {
      Label(x, cy - fh / 2, "+" + Count(Int32(chips.size() - i)) + " more", pal.textDim, pal.bg);
      break;
    }
    ChipLeft(x, cy, chip.caption, pal.bg, pal.line, chip.keyword ? pal.textMain : pal.textHi, 9, 16);
    CloseCross(x + tw + 19, cy, pal.textFaint);
    const Int32 top = cy - (fh + 8) / 2;
    // Carries the token index, not i: tokens without a chip are counted too, so the two can differ
    // and the wrong word would be removed.
    hits.push_back({x, top, x + tw + 34, top + fh + 8, kActRemoveChip, chip.token});
    // 8 more than the chip's width, which is the gap between chips.
    x += tw + 42;
  }
}

// ---- tab bar ----

Bool TabBar::GetMinSize(Int32& w, Int32& h) {
  Font(FONT_LIST);
  w = 480;
  h = lineH + 16;
  return true;
}

void TabBar::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  BeginPaint(pal.bg);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  Font(FONT_LIST);
  const Int32 ty = (h - lineH) / 2;
  Int32 x = 0;
  Int32 selLeft = 0, selRight = 0;
  const char* captions[] = {"Results", "Compare"};
  const Int32 counts[] = {resultCount, pinnedCount};
  for (Int32 k = 0; k < 2; ++k) {
    const std::string count = Count(counts[k]);
    const Int32 cw = TextW(captions[k]);
    const Int32 tabW = cw + TextW(count) + 36;
    const bool sel = k == current;
    // 5 taller than the bar with a radius of 5, so the lower round corners fall below its edge and
    // are not seen.
    RoundRect(x, 0, tabW, h + 5, 5, sel ? pal.panel : pal.bg);
    RoundOutline(x, 0, tabW, h + 5, 5, sel ? kAccent600 : pal.line);
    if (sel) {
      // Painted over the foot in the panel colour, so the chosen tab opens into the page below it.
      HLine(x, x + tabW - 1, h - 1, pal.panel);
      selLeft = x;
      selRight = x + tabW;
    }
    const Vector back = sel ? pal.panel : pal.bg;
    Label(x + 14, ty, captions[k], sel ? kAccent100 : pal.textDim, back);
    Label(x + cw + 22, ty, count, sel ? pal.textDim : pal.textFaint, back);
    hits.push_back({x, 0, x + tabW, h, kActShowPage, k});
    x += tabW + 4;
  }
  const Int32 x0 = current != 0 ? 6 : 0;
  // The foot line is drawn in two pieces around the chosen tab. With the first tab chosen selLeft
  // is 0 and the left piece is skipped.
  if (x0 < selLeft) HLine(x0, selLeft - 1, h - 1, kAccent600);
  if (selRight < w - 6) HLine(selRight, w - 7, h - 1, kAccent600);
}

// ---- group bar ----

Bool GroupBar::GetMinSize(Int32& w, Int32& h) {
  Font(FONT_LIST);
  w = 320;
  h = lineH + 14;
  return true;
}

void GroupBar::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  BeginPaint(pal.panel);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  const Int32 cy = h / 2;
  HLine(0, w - 1, h - 1, pal.line);
  PanelEdges(kEdgeLeft | kEdgeRight | kRoundTopRight, 6, kAccent600);
  Font(FONT_CAPTION);
  Label(S(11), cy - lineH / 2, "GROUP BY", pal.textMain, pal.panel);
  const Int32 g = TextW("GROUP BY");
  Font(FONT_LIST);
  const Int32 fh = lineH;
  Int32 x = S(11) + g + S(12);
  for (size_t i = 0; i < levels.size(); ++i) {
    const Int32 tw = TextW(levels[i]);
    // The last S(92) of the bar is held back for what follows the level chips. Levels that do not
    // fit are neither drawn nor clickable.
    if (x + tw + 34 > w - S(92)) break;
    ChipLeft(x, cy, levels[i], pal.panel, pal.line, pal.textMain, 9, 16);
    CloseCross(x + tw + 19, cy, pal.textFaint);
    const Int32 top = cy - (fh + 8) / 2;
    hits.push_back({x, top, x + tw + 34, top + fh + 8, kActRemoveLevel, Int32(i)});
    x += tw + 34;
    if (i + 1 < levels.size()) {
      // Four vertical lines of 8, 6, 4 and 2 rows make an arrow pointing to the next level.
      for (Int32 k = 0; k < 4; ++k) VLine(x + 5 + k, cy - 4 + k, cy + 3 - k, pal.textFaint);
      x += 18;
    }
  }
  // Label returns where its text ends, so the Add level chip follows the words directly.
  if (levels.empty()) x = Label(x, cy - fh / 2, "Flat list", pal.textFaint, pal.panel);
  const Int32 aw = TextW("Add level");
  // The right end of the Add level chip: it starts 8 after x and is its text plus 34 wide. If it
  // would come within 4 of the edge it is left out along with its click area.
  const Int32 right = x + 8 + aw + 34;
  if (right > w - 4) return;
  ChipLeft(x + 8, cy, "Add level", pal.panel, pal.line, pal.textDim, 9, 16);
  // Four lines, 7, 5, 3 and 1 wide, form the down arrow of the chip.
  HLine(right - 15, right - 9, cy - 2, pal.textDim);
  HLine(right - 14, right - 10, cy - 1, pal.textDim);
  HLine(right - 13, right - 11, cy, pal.textDim);
  HLine(right - 12, right - 12, cy + 1, pal.textDim);
  const Int32 top = cy - (fh + 8) / 2;
  hits.push_back({x + 8, top, right, top + fh + 8, kActAddLevel, 0});
}

// ---- results table ----

void ResultsTable::SetData(const ResultList& list, Int32 attr, bool up, bool keepScroll) {
  rows = list.rows;
  columns = list.columns;
  nameSample = list.nameSample;
  nameExtra = list.indent;
  sortAttr = attr;
  sortUp = up;
  if (!keepScroll) scrollX = scrollY = 0;
  Redraw();
}

Bool ResultsTable::GetMinSize(Int32& w, Int32& h) {
  w = 320;
  h = 220;
  return true;
}

// Works out the horizontal places of all columns before any scrolling. Measuring switches fonts,
// so the current one is saved and put back for the caller.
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
    // A width below 1 means automatic: the wider of the caption and the sample text, both with
    // some room added.
    if (cw < 1) {
      Font(FONT_CAPTION);
      const Int32 head = TextW(Upper(c.label)) + S(16);
      Font(c.numeric ? FONT_LIST_BOLD : FONT_LIST);
      cw = std::max(head, TextW(c.sample) + S(8));
    }
    l.colW.push_back(cw);
  }
  l.nameX = l.pinW + l.marginL + l.gap;
  Font(FONT_LIST_BOLD);
  // The name column follows its sample text but stays between S(90) and S(300).
  l.nameW = std::max(S(90), std::min(S(300), TextW(nameSample) + nameExtra + S(18)));
  Int32 x = l.nameX + l.nameW + l.gap;
  for (Int32 cw : l.colW) {
    l.colX.push_back(x);
    x += l.gap + cw;
  }
  // After the loop x lies one gap past the last column, so that gap is taken off again and the
  // right margin put in its place.
  l.totalW = x + l.marginR - l.gap;
  Font(was);
  return l;
}

std::string ResultsTable::Sorted(const std::string& caption, Int32 attr) const {
  if (attr != sortAttr) return caption;
  return caption + (sortUp ? " \u2191" : " \u2193");
}

// The one source of row heights: leaf rows are the tallest, top groups a little lower, and deeper
// groups follow the caption font. The content height, the painting and RowTop must agree, so a new
// kind of row belongs here.
Int32 ResultsTable::RowHeight(const ListRow& row) {
  const Int32 fh4 = FontH(FONT_LIST);
  if (!row.isGroup) return fh4 + 17;
  return row.level == 0 ? fh4 + 13 : FontH(FONT_CAPTION) + 11;
}

// Gives the place in the content, head included and scroll not subtracted. An index past the end
// gives the bottom of the last row. headH is set by DrawMsg, so the answer relies on an earlier
// paint.
Int32 ResultsTable::RowTop(size_t index) {
  Int32 y = headH;
  for (size_t i = 0; i < index && i < rows.size(); ++i) y += RowHeight(rows[i]);
  return y;
}

void ResultsTable::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  BeginPaint(pal.bg);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  Font(FONT_LIST);
  const Int32 fh4 = lineH;
  headH = FontH(FONT_CAPTION) + 13;
  barInsetR = S(5);
  barTop = headH;
  contentH = headH + 6;
  for (const ListRow& row : rows) contentH += RowHeight(row);
  // contentW still holds the value of the last paint here, so the clamp is repeated once the new
  // layout has set it.
  ClampScroll();
  // The usable width: when the rows are higher than the area, the strip for the vertical scroll
  // bar is taken off.
  const Int32 uw = h < contentH ? w - (S(5) + 12) : w;
  layout = LayoutColumns();
  contentW = layout.totalW;
  ClampScroll();
  // What lies left of this, the pin dots and the names, stays in place when the other columns
  // scroll sideways.
  frozenX = layout.nameX + layout.nameW + layout.gap;
  // Pushed first because it covers the whole area; rows, and the pin areas on them, come after and
  // lie on top of it. Keep this order from large to small.
  hits.push_back({0, 0, uw, h, kActBackground, -1});
  if (rows.empty()) {
    DrawHead(uw, -scrollX);
    Label(layout.marginL, headH + 12, "Nothing matches this search.", pal.textMain, pal.bg);
    Label(layout.marginL, headH + fh4 + 16, "Take a filter off above, or clear the field.",
          pal.textDim, pal.bg);
  } else {
    Int32 y = headH - scrollY;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Int32 rh = RowHeight(rows[i]);
      // Rows wholly above the head are passed over, and the first one below the area ends the
      // loop. A row partly under the head is drawn in full and then covered by DrawHead, which
      // must therefore come after the rows.
      if (y + rh >= headH) {
        if (y > h) break;
        if (rows[i].isGroup) DrawGroup(rows[i], uw, y, rh, i);
        else DrawLeaf(rows[i], uw, -scrollX, y, rh, fh4);
      }
      y += rh;
    }
    DrawHead(uw, -scrollX);
    ScrollThumbs();
  }
  // A negative guideX means that no guide line is shown.
  if (guideX >= 0 && guideX < w) VLine(guideX, 0, h - 1, kAccent);
  PanelEdges(kEdgeLeft | kEdgeBottom | kRoundBottomLeft, 6, kAccent600);
  Font(FONT_LIST);
}

void ResultsTable::DrawHead(Int32 uw, Int32 xOff) {
  Font(FONT_CAPTION);
  const Int32 ty = (headH - lineH) / 2;
  Fill(0, 0, uw - 1, headH - 1, pal.band);
  for (size_t i = 0; i < columns.size() && i < layout.colX.size(); ++i) {
    const Int32 x = xOff + layout.colX[i];
    if (x > uw) continue;
    const Int32 cw = layout.colW[i];
    const Int32 r = x + cw;
    // A column wholly under the frozen part is skipped; one that is partly under it is drawn and
    // then covered by the Fill after the loop.
    if (r < frozenX) continue;
    const std::string caption = Sorted(Upper(columns[i].label), columns[i].attr);
    if (columns[i].numeric) LabelRight(r, ty, caption, pal.textMain, pal.band);
    else Label(x, ty, Fit(caption, cw), pal.textMain, pal.band);
    hits.push_back({x, 0, r, headH, kActSort, columns[i].attr});
    // Drawn in the middle of the gap, the same place where DividerAt looks for the pointer.
    if (r + layout.gap / 2 > frozenX && headH > 4)
      VLine(r + layout.gap / 2, 2, headH - 3, pal.line);
  }
  Fill(0, 0, frozenX - 1, headH - 1, pal.band);
  Label(layout.nameX, ty, Sorted("MODEL", 0), pal.textMain, pal.band);
  // Attribute 0 stands for the model name. This area is pushed after the columns, because a
  // scrolled column's area is not cut at frozenX and can reach under it.
  hits.push_back({layout.nameX, 0, layout.nameX + layout.nameW, headH, kActSort, 0});
  if (headH > 4) VLine(frozenX - layout.gap / 2, 2, headH - 3, pal.line);
  HLine(0, uw - 1, headH - 1, pal.line);
  Font(FONT_LIST);
}

void ResultsTable::DrawGroup(const ListRow& row, Int32 uw, Int32 y, Int32 h, size_t) {
  const Int32 cy = y + h / 2;
  // A collapsed group gets an arrow to the right, four columns shrinking from 8 rows to 2; an open
  // one gets an arrow down, five rows shrinking from 9 wide to 1.
  auto glyph = [&](Int32 x, const Vector& c) {
    if (row.collapsed) {
      for (Int32 k = 0; k < 4; ++k) VLine(x + k, cy - 4 + k, cy + 3 - k, c);
    } else {
      for (Int32 k = 0; k < 5; ++k) HLine(x + k, x + 8 - k, cy - 2 + k, c);
    }
  };
  if (row.level == 0) {
    Fill(0, y, uw - 1, y + h - 1, pal.panel);
    HLine(0, uw - 1, y + h - 1, pal.line);
    Font(FONT_LIST);
    const Int32 ty = y + (h - lineH) / 2;
    glyph(S(11), pal.textDim);
    const Int32 end = Label(S(24), ty, row.label, pal.textMain, pal.panel);
    Label(end + 8, ty, Count(row.count), pal.textDim, pal.panel);
  } else {
    Font(FONT_CAPTION);
    // Level 1 starts at S(20) and each deeper one S(13) further in, so level 3 starts at S(20) + 2
    // * S(13).
    const Int32 x0 = S(20) + S(13) * (row.level - 1);
    glyph(x0, pal.textFaint);
    const Int32 ty = y + (h - lineH) / 2;
    const Int32 end = Label(x0 + S(13), ty, Upper(row.label), pal.textDim, pal.bg);
    Label(end + 8, ty, Count(row.count), pal.textFaint, pal.bg);
    Font(FONT_LIST);
  }
  hits.push_back({0, y, uw, y + h, kActToggleGroup, row.pathIndex});
}

// Draws the scrolling cells first, then clears the frozen part and draws the pin dot and the name
// on it. In another order, cells scrolled to the left would show through the name.
void ResultsTable::DrawLeaf(const ListRow& row, Int32 uw, Int32 xOff, Int32 y, Int32 h, Int32 fh) {
  const Vector c = row.selected ? pal.selFill : pal.bg;
  if (row.selected) Fill(0, y, uw - 1, y + h - 1, c);
  hits.push_back({0, y, uw, y + h, kActSelectProjector, row.projectorId});
  const Int32 ty = y + (h - fh) / 2;
  // Stops at the shortest of the three lists, so a row with fewer or more cells than there are
  // columns is not read past its end.
  for (size_t i = 0; i < row.cells.size() && i < layout.colX.size() && i < columns.size(); ++i) {
    const Int32 x = xOff + layout.colX[i];
    const Int32 cw = layout.colW[i];
    if (x > uw || x + cw < frozenX) continue;
    const std::string& cell = row.cells[i];
    if (cell.empty()) Label(x, ty, "-", pal.textFaint, c);
    else if (columns[i].numeric)
      LabelRight(x + cw, ty, Fit(cell, cw), row.selected ? pal.textHi : pal.textMain, c);
    else Label(x, ty, Fit(cell, cw), pal.textMain, c);
  }
  Fill(0, y, frozenX - 1, y + h - 1, c);
  PinDot(layout.marginL + layout.pinW / 4, y + h / 2, row.pinned);
  // Lies inside the row's own area pushed above, so that a click on the dot can be told from a
  // click on the row.
  hits.push_back({layout.marginL - 4, y, layout.marginL - 4 + layout.pinW, y + h, kActTogglePin,
                  row.projectorId});
  Font(row.selected ? FONT_LIST_BOLD : FONT_LIST);
  const Int32 indent = S(row.indent);
  // The indent is taken off the width as well, so indented names end at the same right edge as the
  // others.
  Label(layout.nameX + indent, ty, Fit(row.name, layout.nameW - indent),
        row.selected ? pal.textHi : pal.textMain, c);
  Font(FONT_LIST);
}

namespace {

// Replaces the reply with one that carries the id of the request and the resize cursor; returning
// 1 reports the message as handled.
Int32 AnswerResizeCursor(BaseContainer& result) {
  result = BaseContainer(BFM_GETCURSORINFO);
  result.SetInt32(RESULT_CURSOR, MOUSE_RESIZE_H);
  return 1;
}

}  // namespace

// Finds the divider within 4 of the pointer, or -1. With a gap of 10, a column at 200 that is 80
// wide and a scroll of 30, the divider is at 5 + 200 + 80 - 30 = 255 and reacts from 251 to 259.
// Only the head row counts, and dividers under the frozen part are passed over.
Int32 ResultsTable::DividerAt(Int32 x, Int32 y) const {
  if (y < 0 || y >= headH) return -1;
  for (size_t i = 0; i < layout.colX.size(); ++i) {
    const Int32 d = layout.gap / 2 + layout.colX[i] + layout.colW[i] - scrollX;
    if (d <= frozenX) continue;
    if (x >= d - 4 && x <= d + 4) return Int32(i);
  }
  return -1;
}

Int32 ResultsTable::Message(const BaseContainer& msg, BaseContainer& result) {
  if (msg.GetId() == BFM_GETCURSORINFO) {
    Int32 x = msg.GetInt32(BFM_CURSORINFO_X);
    Int32 y = msg.GetInt32(BFM_CURSORINFO_Y);
    // The message gives global coordinates, while the layout is in those of the area.
    Global2Local(&x, &y);
    if (DividerAt(x, y) >= 0) return AnswerResizeCursor(result);
  }
  return SearchArea::Message(msg, result);
}

Bool ResultsTable::InputEvent(const BaseContainer& msg) {
  // A column divider is dragged to a width; a double click gives the column
  // back its automatic width.
  if (msg.GetInt32(INPUT_DEVICE) == INPUT_DEVICE_MOUSE &&
      msg.GetInt32(INPUT_CHANNEL) == INPUT_MOUSE_LEFT) {
    Int32 x = Int32(msg.GetFloat(INPUT_X));
    Int32 y = Int32(msg.GetFloat(INPUT_Y));
    Global2Local(&x, &y);
    const Int32 divider = DividerAt(x, y);
    if (divider >= 0) {
      Int32 width = 0;
      // On a double click the drag is skipped and width stays 0, the value LayoutColumns reads as
      // automatic.
      if (!msg.GetBool(INPUT_DOUBLECLICK)) {
        const Int32 from = layout.colW[size_t(divider)];
        const Int32 least = S(40);
        dragCol = divider;
        dragW = from;
        RunDrag(x, y, [&](double ax, double) {
          // ax is the distance from where the drag began, so it is added to the starting width and
          // not to the last one: from 100, an ax of 12.7 gives 112. S(40) is the least a drag can
          // reach.
          dragW = std::max(least, from + Int32(std::trunc(ax)));
          Redraw();
        });
        width = dragW;
        // Matches no column, so LayoutColumns goes back to the stored widths. Widths during the
        // drag live in dragW alone; the owner hears of the final one below.
        dragCol = -99;
      }
      PostAction(kActColumnWidth, divider, width);
      return true;
    }
  }
  return SearchArea::InputEvent(msg);
}

// ---- detail head ----

Bool DetailHead::GetMinSize(Int32& w, Int32& h) {
  w = S(320);
  // The same height as a row of LensTable, whose title row is also the list font plus 13.
  h = FontH(FONT_LIST) + 13;
  return true;
}

void DetailHead::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  OffScreenOn();
  SyncPalette();
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  Fill(0, 0, w - 1, h - 1, pal.panel);
  HLine(0, w - 1, h - 1, pal.line);
  VLine(0, 0, h - 1, pal.line);
  Font(FONT_CAPTION);
  Label(S(14), (h - lineH) / 2, "SPECIFICATIONS", pal.textMain, pal.panel);
  PanelEdges(kEdgeRight, 6, kAccent600);
  Font(FONT_LIST);
}

// ---- datasheet cards ----

Bool SpecColumn::GetMinSize(Int32& w, Int32& h) {
  // A width that is not above 0 falls back to S(212).
  w = width > 0 ? width : S(212);
  h = 200;
  return true;
}

void SpecColumn::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  BeginPaint(pal.bg);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  VLine(0, 0, h - 1, pal.line);
  VLine(w - 1, 0, h - 1, pal.line);
  barInsetR = S(5);
  Font(FONT_LIST);
  const Int32 fh4 = lineH;
  const Int32 fh7 = FontH(FONT_CAPTION);
  if (cells.empty()) {
    const Int32 room = w - 2 * S(10);
    Label(S(10), 8, Fit("Select a projector.", room), pal.textMain, pal.bg);
    Label(S(10), fh4 + 12, Fit("Double click one to add it.", room), pal.textDim, pal.bg);
    // Set to 0 so that the height of cells shown earlier no longer governs the scroll position.
    contentH = 0;
    ClampScroll();
    return;
  }
  // Height of one card: caption, value and 11 for the spacing, of which the last unit is the line
  // under the card.
  const Int32 ch = fh4 + fh7 + 11;
  contentH = ch * Int32(cells.size());
  ClampScroll();
  // The right limit of text and lines, moved in when the cards need a scroll bar.
  const Int32 right = w - 1 - (h < contentH ? S(5) + 12 : 0);
  const Int32 tw = right - 2 * S(10);
  for (size_t i = 0; i < cells.size(); ++i) {
    const Int32 y = Int32(i) * ch - scrollY;
    if (y > h || y + ch < 0) continue;
    const SpecCell& cell = cells[i];
    Font(FONT_CAPTION);
    Label(S(10), y + 4, Fit(Upper(cell.label), tw), pal.textDim, pal.bg);
    const Int32 vy = y + fh7 + 6;
    // A missing value shows "N.C" and no unit.
    if (cell.missing) {
      Font(FONT_LIST);
      Label(S(10), vy, "N.C", pal.textFaint, pal.bg);
    } else {
      Font(FONT_LIST_BOLD);
      const Int32 end = Label(S(10), vy, Fit(cell.value, tw), pal.textHi, pal.bg);
      if (!cell.unit.empty()) {
        Font(FONT_LIST);
        Label(end + 4, vy, cell.unit, pal.textDim, pal.bg);
      }
    }
    if (right >= 1) HLine(0, right - 1, y + fh4 + fh7 + 10, pal.line);
  }
  ScrollThumbs();
  // Short marks at half height on both sides, drawn over the border lines, show that these edges
  // can be dragged.
  VLine(0, h / 2 - S(16), h / 2 + S(16) - 1, pal.textDim);
  VLine(w - 1, h / 2 - S(16), h / 2 + S(16) - 1, pal.textDim);
  if (guideX >= 0 && guideX < w) VLine(guideX, 0, h - 1, kAccent);
  if (w >= 3 && h >= 2) HLine(0, w - 1, h - 1, kAccent600);
  Font(FONT_LIST);
}

// Returns 0 for the left edge, 1 for the right and -1 for neither. The left is tested first, so it
// wins where the two grips would overlap.
Int32 SpecColumn::EdgeAt(Int32 x) {
  const Int32 grip = S(4);
  if (x <= grip) return 0;
  if (x >= GetWidth() - 1 - grip) return 1;
  return -1;
}

Int32 SpecColumn::Message(const BaseContainer& msg, BaseContainer& result) {
  if (msg.GetId() == BFM_GETCURSORINFO) {
    Int32 x = msg.GetInt32(BFM_CURSORINFO_X);
    Int32 y = msg.GetInt32(BFM_CURSORINFO_Y);
    Global2Local(&x, &y);
    if (y >= 0 && y < GetHeight() && EdgeAt(x) >= 0) return AnswerResizeCursor(result);
  }
  return SearchArea::Message(msg, result);
}

Bool SpecColumn::InputEvent(const BaseContainer& msg) {
  if (msg.GetInt32(INPUT_DEVICE) != INPUT_DEVICE_MOUSE ||
      msg.GetInt32(INPUT_CHANNEL) != INPUT_MOUSE_LEFT)
    return SearchArea::InputEvent(msg);
  Int32 x = Int32(msg.GetFloat(INPUT_X));
  Int32 y = Int32(msg.GetFloat(INPUT_Y));
  Global2Local(&x, &y);
  const Int32 w0 = GetWidth();
  const Int32 edge = EdgeAt(x);
  if (edge < 0) return SearchArea::InputEvent(msg);
  const Int32 least = S(120);
  Int32 dragged = w0;
  RunDrag(x, y, [&](double ax, double) {
    const Int32 moved = Int32(std::trunc(ax));
    // The right edge grows with a move to the right and the left edge shrinks: at 212 wide, a move
    // of 20 gives 232 or 192. S(120) is the lower limit for both.
    const Int32 next = std::max(least, edge == 1 ? w0 + moved : w0 - moved);
    // dragged starts at w0, so a preview goes out only when the width has really changed.
    if (next == dragged) return;
    dragged = next;
    PostAction(kActPreviewPanel, edge, dragged);
  });
  // Posted once when the drag is over. A plain click on the edge also ends here, with the width
  // unchanged.
  PostAction(kActResizePanel, edge, dragged);
  return true;
}

// ---- lens table ----

void LensTable::SetData(const LensTableData& d, bool keepScroll) {
  data = d;
  if (!keepScroll) scrollY = 0;
  Redraw();
}

Bool LensTable::GetMinSize(Int32& w, Int32& h) {
  w = width > 0 ? width : S(340) + (showLoss ? S(130) : 0);
  h = 200;
  return true;
}

void LensTable::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  BeginPaint(pal.bg);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  Font(FONT_LIST);
  const Int32 fh4 = lineH;
  const Int32 fh7 = FontH(FONT_CAPTION);
  const Int32 rh = fh4 + 13;
  // The head is two rows high, the title and the column captions, which is why the content height
  // counts two more rows than there are lenses.
  const Int32 hh = 2 * rh;
  const auto& lines = data.lines;
  contentH = rh * (Int32(lines.size()) + 2) + 6;
  ClampScroll();
  barTop = hh;
  const Int32 uw = h < contentH ? w - 12 : w;
  // Columns.
  Int32 nameNat = S(96);
  for (const LensLine& l : lines) nameNat = std::max(nameNat, TextW(l.name) + S(8));
  const Int32 rangeTW = TextW("00.00 - 00.00");
  Int32 lossW = 0, lossCol = 0;
  if (showLoss) {
    Font(FONT_CAPTION);
    const Int32 head = TextW("LUMINOSITY LOSS") + S(6);
    Font(FONT_LIST);
    // Wide enough for two figures side by side or for the caption, whichever needs more.
    lossW = std::max(2 * (TextW("100.0 %") + S(10)), head);
    lossCol = lossW + S(10);
  }
  // The names get their natural width but at most two fifths of the table.
  Int32 nameEnd = S(14) + std::min(2 * uw / 5, nameNat) + S(10);
  // The bars take what the other columns leave. With S() taken as one to one, uw 600, a range text
  // of 80, no loss column and names of 120, nameEnd is 144 and barW is 600 - (80 + 0 + 6 + 14 +
  // 144 + 10) = 346.
  Int32 barW = uw - (rangeTW + lossCol + S(6) + S(14) + nameEnd + S(10));
  if (barW < S(40)) {
    // Too narrow for the bars: the numbers keep their room and the names take what the
    // bars leave; the loss column goes too when the names would have almost none.
    barW = 0;
    const auto noBarNameEnd = [&] { return uw - (rangeTW + lossCol + S(6) + S(14)); };
    nameEnd = noBarNameEnd();
    // The lambda captures by reference, so once lossCol is 0 the second call returns the wider
    // name column.
    if (lossW > 0 && nameEnd - S(30) < S(40)) {
      lossW = 0;
      lossCol = 0;
      nameEnd = noBarNameEnd();
    }
  }
  const Int32 rangeRight = uw - S(14) - lossCol;
  const Int32 lossX = uw - (S(14) + lossW);
  columns = {nameEnd, barW, rangeRight, lossX, lossW, rangeRight};
  for (size_t i = 0; i < lines.size(); ++i) {
    const Int32 y = hh + Int32(i) * rh - scrollY;
    // Rows reaching under the head are still drawn; the head is painted after them and covers what
    // sticks out.
    if (y > h || y + rh < hh) continue;
    const LensLine& l = lines[i];
    // Striped by index, not by place on screen, so the pattern moves along with the rows.
    const Vector c = l.selected ? pal.selFill : (i % 2 ? pal.stripe : pal.bg);
    Fill(0, y, uw - 1, y + rh - 1, c);
    if (l.selected) Fill(0, y, 1, y + rh - 1, kAccent);
    hits.push_back({0, y, uw, y + rh, kActSelectLens, l.lensId});
    const Int32 ty = y + (rh - fh4) / 2;
    Font(l.selected ? FONT_LIST_BOLD : FONT_LIST);
    Label(S(14), ty, Fit(l.name, nameEnd - S(30)), l.selected ? pal.textHi : pal.textMain, c);
    Font(FONT_LIST);
    // LabelRight returns the left end of its text, so rangeLeft keeps the smallest left end among
    // the rows drawn.
    columns.rangeLeft = std::min(columns.rangeLeft, LabelRight(rangeRight, ty, l.ratioText, pal.textDim, c));
    if (lossW > 0) {
      const auto loss = [](double v) { return v < 0 ? std::string("-") : FormatText("%.1f %%", v); };
      const std::string a = loss(l.lossW), b = loss(l.lossT);
      // The formatted texts are compared, not the numbers: 12.04 and 12.01 both read "12.0 %", so
      // one centred figure is shown in place of two equal ones. A negative loss reads "-".
      if (a == b) {
        Label(lossX + (lossW - TextW(a)) / 2, ty, a, l.lossW >= 0 ? pal.textMain : pal.textDim, c);
      } else {
        Label(lossX + (lossW / 2 - TextW(a)) / 2, ty, a, l.lossW >= 0 ? pal.textMain : pal.textDim, c);
        Label(lossX + lossW / 2 + (lossW / 2 - TextW(b)) / 2, ty, b,
              l.lossT >= 0 ? pal.textMain : pal.textDim, c);
      }
    }
    // All bars share the scale from domainMin to domainMax, which the head prints at its two ends,
    // so their lengths can be compared between rows.
    if (barW > 0)
      RangeBar(nameEnd, y + rh / 2 - 3, barW, 6, data.domainMin, data.domainMax, l.ratioMin,
               l.ratioMax, kLensTrack, kLensTrack, l.selected ? kAccent100 : kLensSpan);
    // The dot marks the default lens. Its centre is 8 before nameEnd, in the gap left because
    // names are cut to nameEnd - S(30).
    if (l.isDefault) {
      DrawSetPen(kAccent600);
      DrawEllipseFill(nameEnd - 8 - 2.5, y + rh / 2 - 2.5, nameEnd - 8 + 2.5, y + rh / 2 + 2.5);
    }
  }
  if (!lines.empty()) {
    const Int32 y = hh + Int32(lines.size()) * rh - scrollY + 6;
    Label(S(14), y, Fit("Double click a lens to add the projector with it.", uw - 2 * S(14)), pal.textDim, pal.bg);
  } else {
    Label(S(14), hh + 8, Fit("No compatible lens recorded.", uw - 2 * S(14)), pal.textMain, pal.bg);
  }
  // Head.
  Fill(0, 0, uw - 1, rh - 1, pal.panel);
  HLine(0, uw - 1, rh - 1, pal.line);
  Font(FONT_CAPTION);
  const Int32 end = Label(S(14), (rh - fh7) / 2, "LENSES", pal.textMain, pal.panel);
  Font(FONT_LIST);
  Label(end + 8, (rh - fh4) / 2, Count(Int32(lines.size())), pal.textHi, pal.panel);
  LabelRight(uw - S(14), (rh - fh4) / 2, data.rangeText, pal.textMain, pal.panel);
  Fill(0, rh, uw - 1, 2 * rh - 1, pal.band);
  HLine(0, uw - 1, 2 * rh - 1, pal.line);
  Font(FONT_CAPTION);
  const Int32 ty = rh + (rh - fh7) / 2;
  Label(S(14), ty, "MODEL", pal.textMain, pal.band);
  const std::string lo = FormatText("%.2f", data.domainMin), hi = FormatText("%.2f", data.domainMax);
  if (barW > 0) {
    Label(nameEnd, ty, lo, pal.textMain, pal.band);
    LabelRight(nameEnd + barW, ty, hi, pal.textMain, pal.band);
    const Int32 tw = TextW("THROW RATIO");
    // The caption is shown if more than 16 is left beside the two end figures: with figures of 30
    // each and a caption of 80, a bar of 200 leaves 60 and shows it, one of 150 leaves 10 and does
    // not.
    if (barW - TextW(lo) - TextW(hi) - tw > 16)
      Label(nameEnd + (barW - tw) / 2, ty, "THROW RATIO", pal.textMain, pal.band);
  }
  LabelRight(rangeRight, ty, "RANGE", pal.textMain, pal.band);
  if (lossW > 0)
    Label(lossX + (lossW - TextW("LUMINOSITY LOSS")) / 2, ty, "LUMINOSITY LOSS", pal.textMain, pal.band);
  Font(FONT_LIST);
  barInsetR = 0;
  ScrollThumbs();
  if (guideX >= 0 && guideX < w) VLine(guideX, 0, h - 1, kAccent);
  PanelEdges(kEdgeRight | kEdgeBottom | kRoundBottomRight, 6, kAccent600);
}

// ---- compare bar and table ----

Bool CompareBar::GetMinSize(Int32& w, Int32& h) {
  Font(FONT_LIST);
  w = 320;
  h = lineH + 14;
  return true;
}

void CompareBar::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  BeginPaint(pal.panel);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  const Int32 cy = h / 2;
  HLine(0, w - 1, h - 1, pal.line);
  PanelEdges(kEdgeLeft | kEdgeRight | kRoundTopLeft | kRoundTopRight, 6, kAccent600);
  Font(FONT_CAPTION);
  Label(S(11), cy - lineH / 2, "COMPARE", pal.textMain, pal.panel);
  const Int32 c = TextW("COMPARE");
  Font(FONT_LIST);
  const Int32 x = S(11) + c + S(12);
  // The caption stays the same and the colours alone tell whether the switch is on.
  ChipLeft(x, cy, "Differences only", diffOnly ? pal.selFill : pal.panel,
           diffOnly ? kAccent600 : pal.line, diffOnly ? kAccent100 : pal.textDim, 9, 0);
  const Int32 top = cy - (lineH + 8) / 2;
  // 18 is the padding of 9 on both sides; without a cross this chip needs no further room.
  hits.push_back({x, top, x + TextW("Differences only") + 18, top + lineH + 8, kActDiffsOnly, 0});
}

// The scroll position is clamped but not reset, so pinning or unpinning a projector does not throw
// the view back to the start.
void CompareTable::SetData(const ComparePage& p) {
  page = p;
  ClampScroll();
  Redraw();
}

Bool CompareTable::GetMinSize(Int32& w, Int32& h) {
  w = 320;
  h = 220;
  return true;
}

// Tries a range bar first, then the missing mark, then the plain value. In a range row, a cell
// without a range falls through to the other two.
void CompareTable::DrawCell(const CompareCell& cell, bool range, Int32 x, Int32 y, Int32 cw,
                            Int32 rh) {
  const Int32 fh4 = FontH(FONT_LIST);
  if (range && cell.hasRange) {
    RangeBar(x + S(14), y + 10, cw - S(28), 6, cell.rangeMin, cell.rangeMax, cell.lo, cell.hi,
             kLensTrack, kLensTrack, kLensSpan);
    Font(FONT_CAPTION);
    Label(x + S(14), y + 22, cell.rangeText, pal.textDim, pal.bg);
    Font(FONT_LIST);
    return;
  }
  if (cell.missing) {
    Label(x + S(14), y + (rh - fh4) / 2, "N.C", pal.textFaint, pal.bg);
    return;
  }
  // The text room is the cell less its two margins, and less the BEST mark when there is one: a
  // cell 200 wide with margins of 14 has 172, and 132 beside a mark 30 wide.
  Int32 room = cw - S(28);
  if (cell.best) {
    Font(FONT_CAPTION);
    LabelRight(x + cw - S(14), y + (rh - lineH) / 2, "BEST", kOk, pal.bg);
    room -= TextW("BEST") + 10;
    Font(FONT_LIST);
  }
  Font(FONT_LIST_BOLD);
  const Int32 end = Label(x + S(14), y + (rh - fh4) / 2, Fit(cell.text, room), pal.textHi, pal.bg);
  Font(FONT_LIST);
  if (!cell.unit.empty()) Label(end + 4, y + (rh - fh4) / 2, cell.unit, pal.textDim, pal.bg);
}

void CompareTable::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  BeginPaint(pal.bg);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  Font(FONT_LIST);
  const Int32 fh4 = lineH;
  const Int32 fh7 = FontH(FONT_CAPTION);
  const Int32 n = Int32(page.columns.size());
  if (n == 0) {
    contentW = contentH = 0;
    ClampScroll();
    Label(S(14), 12, "Nothing pinned.", pal.textMain, pal.bg);
    Label(S(14), fh4 + 16, "Click the dot at the left of a row in the Results tab.", pal.textDim, pal.bg);
    return;
  }
  const Int32 lw = S(132);
  const Int32 s = h < contentH ? 12 : 0;
  // The columns share the room beside the labels but keep at least S(168). With S() one to one and
  // 900 wide, three get 768 / 3 = 256; six would get 128, so they take 168 and the table scrolls
  // sideways over 1140.
  const Int32 cw = std::max(S(168), (w - lw - s) / n);
  contentW = lw + n * cw;
  const Int32 hh = fh4 + 17;
  barTop = hh;
  barInsetR = 0;
  // The cell pass, the label pass and the content height all use this, so labels stay level with
  // their cells.
  auto rowH = [&](const CompareRow& r) { return r.isRange ? fh4 + 34 : fh4 + 17; };
  contentH = hh + S(6);
  for (const CompareRow& r : page.rows) contentH += rowH(r);
  ClampScroll();
  auto colX = [&](Int32 k) { return lw - scrollX + k * cw; };
  // True for a column at least partly visible to the right of the label column.
  auto drawn = [&](Int32 k) { return colX(k) <= w && colX(k) + cw >= lw; };
  Int32 y = hh - scrollY;
  for (const CompareRow& row : page.rows) {
    const Int32 rh = rowH(row);
    for (Int32 k = 0; k < n && k < Int32(row.cells.size()); ++k) {
      if (!drawn(k)) continue;
      DrawCell(row.cells[size_t(k)], row.isRange, colX(k), y, cw, rh);
      VLine(colX(k), y, y + rh - 1, pal.line);
    }
    HLine(lw, w - 1, y + rh - 1, pal.line);
    y += rh;
  }
  // The label background ends with the last row, or 12 above the foot when there is a horizontal
  // scroll bar.
  const Int32 e = std::min(y, contentW > w ? h - 12 : h);
  Fill(0, hh, lw - 1, e - 1, pal.stripe);
  VLine(lw - 1, 0, e - 1, pal.line);
  // A second pass over the same rows, now for the labels. They are drawn after the cells so that
  // they cover columns scrolled beneath them.
  y = hh - scrollY;
  for (const CompareRow& row : page.rows) {
    const Int32 rh = rowH(row);
    if (y + rh >= hh && y <= h) {
      Font(FONT_CAPTION);
      Label(S(14), row.isRange ? y + 8 : y + (rh - fh7) / 2, Fit(Upper(row.label), lw - S(24)),
            pal.textDim, pal.stripe);
      Font(FONT_LIST);
      if (!row.note.empty()) Label(S(14), y + fh7 + 11, row.note, pal.textFaint, pal.stripe);
      HLine(0, lw - 1, y + rh - 1, pal.line);
    }
    y += rh;
  }
  Fill(0, 0, w - 1, fh4 + 16, pal.band);
  for (Int32 k = 0; k < n; ++k) {
    if (!drawn(k)) continue;
    const CompareColumn& col = page.columns[size_t(k)];
    const Int32 x = colX(k);
    Fill(x, 0, x + cw - 1, fh4 + 15, col.selected ? pal.selFill : pal.band);
    VLine(x, 0, fh4 + 16, pal.line);
    const Vector back = col.selected ? pal.selFill : pal.band;
    Font(FONT_LIST_BOLD);
    const Int32 nameW = std::min(TextW(col.model), cw - S(60));
    Label(x + S(14), 8, Fit(col.model, cw - S(60)), pal.textHi, back);
    const Int32 cx = x + cw - S(16);
    // The brand takes what is left before the unpin mark, keeping a gap to it.
    Font(FONT_CAPTION);
    const Int32 brandX = x + S(14) + nameW + 8;
    const std::string brand = Fit(Upper(col.brand), cx - 4 - S(8) - brandX);
    // A brand cut down to nothing but dots, or still wider than its room, is left out altogether.
    if (!col.brand.empty() && TextW(brand) <= cx - 4 - S(8) - brandX && brand != "...")
      Label(brandX, (fh4 - fh7) / 2 + 9, brand, pal.textDim, back);
    Font(FONT_LIST);
    DrawSetPen(pal.textDim);
    DrawLine(cx - 4, hh / 2 - 4, cx + 4, hh / 2 + 4);
    DrawLine(cx - 4, hh / 2 + 4, cx + 4, hh / 2 - 4);
    // The click area is S(24) wide and as high as the head, much larger than the small cross drawn
    // in it.
    hits.push_back({x + cw - S(28), 0, x + cw - S(28) + S(24), hh, kActUnpin, col.projectorId});
  }
  // The corner is painted last, since column heads scrolled to the left would otherwise lie over
  // it.
  Fill(0, 0, lw - 1, fh4 + 16, pal.band);
  Font(FONT_CAPTION);
  Label(S(14), (hh - lineH) / 2, "MODEL", pal.textMain, pal.band);
  Font(FONT_LIST);
  HLine(0, w - 1, fh4 + 16, pal.line);
  VLine(lw - 1, 0, fh4 + 16, pal.line);
  ScrollThumbs();
  PanelEdges(kEdgeLeft | kEdgeRight | kEdgeBottom | kRoundBottomLeft | kRoundBottomRight, 6, kAccent600);
}

// ---- buttons and hair line ----

bool ButtonBar::SetEnabled(Int32 action, bool enabled) {
  bool changed = false;
  for (Btn& b : buttons) {
    if (b.action == action && b.enabled != enabled) {
      b.enabled = enabled;
      changed = true;
    }
  }
  return changed;
}

Bool ButtonBar::Init() {
  SetTimer(70);
  return true;
}

// The pointer is polled: a button under it is drawn highlighted.
void ButtonBar::Timer(const BaseContainer&) {
  BaseContainer state;
  // When the input cannot be read the highlight stays as it was.
  if (!GetInputState(INPUT_DEVICE_MOUSE, INPUT_MOUSE_LEFT, state)) return;
  Int32 x = Int32(state.GetFloat(INPUT_X));
  Int32 y = Int32(state.GetFloat(INPUT_Y));
  Global2Local(&x, &y);
  Int32 next = -1;
  if (x >= 0 && y >= 0 && x < GetWidth() && y < GetHeight()) {
    for (size_t i = 0; i < buttonRects.size() && i < buttons.size(); ++i) {
      if (!buttonRects[i].Contains(x, y)) continue;
      // A disabled button under the pointer counts as none, so it is not highlighted.
      next = buttons[i].enabled ? Int32(i) : -1;
      break;
    }
  }
  // Redraws on a change only; without this test the bar would be painted again at each tick of the
  // timer.
  if (next == hover) return;
  hover = next;
  Redraw();
}

Bool ButtonBar::GetMinSize(Int32& w, Int32& h) {
  Font(FONT_LIST);
  w = 0;
  // Must add up the same widths as DrawMsg uses: text plus S(28) for a button and S(8) for the
  // gap.
  for (const Btn& b : buttons) w += TextW(b.label) + S(28) + S(8);
  h = lineH + S(12) + 2;
  return true;
}

void ButtonBar::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  BeginPaint(pal.bg);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  Font(FONT_LIST);
  const Int32 fh = lineH;
  buttonRects.clear();
  Int32 r = w;
  // Laid out from the right edge inwards, so the last button is the rightmost and the bar stays
  // flush right when it is wider than needed.
  for (Int32 k = Int32(buttons.size()) - 1; k >= 0; --k) {
    const Btn& b = buttons[size_t(k)];
    const Int32 bw = TextW(b.label) + S(28);
    const Int32 x = r - bw;
    const Int32 bh = fh + S(12);
    const Int32 y = (h - bh) / 2;
    const bool hovered = hover == k && b.enabled;
    Vector fill = pal.bg, outline = pal.line, text = pal.textFaint;
    if (b.enabled && b.primary) {
      fill = hovered ? pal.bg * 0.55 + kAccent * 0.45 : pal.accentWash;
      outline = hovered ? kAccent400 : kAccent;
      text = kAccent100;
    } else if (b.enabled) {
      fill = hovered ? pal.raised : pal.bg;
      outline = hovered ? pal.textDim : pal.line;
      text = hovered ? pal.textHi : pal.textMain;
    }
    const Int32 radius = std::min(bh / 3, 5);
    RoundRect(x, y, bw, bh, radius, fill);
    RoundOutline(x, y, bw, bh, radius, outline);
    Label(x + (bw - TextW(b.label)) / 2, y + (bh - fh) / 2, b.label, text, fill);
    const HitRect rect{x, y, r, y + bh, b.action, 0};
    // Inserted at the front because the loop runs backwards: buttonRects[i] then belongs to
    // buttons[i], as Timer expects.
    buttonRects.insert(buttonRects.begin(), rect);
    // A disabled button keeps its rectangle for Timer but gets no click area.
    if (b.enabled) hits.push_back(rect);
    r = x - S(8);
  }
  // r now lies one gap left of the leftmost button, or at w without buttons, so the status text is
  // cut before it can run under them.
  if (!status.empty()) Label(0, (h - fh) / 2, Fit(status, r - S(8)), kBad, pal.bg);
}

Bool HairLine::GetMinSize(Int32& w, Int32& h) {
  w = 10;
  h = 1;
  return true;
}

void HairLine::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  OffScreenOn();
  SyncPalette();
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  // Fill takes its last column and row as inclusive, so an area without size must be left out.
  if (w > 0 && h > 0) Fill(0, 0, w - 1, h - 1, pal.line);
}

}  // namespace cinema
