/*
 * Shows the specification cards as a scrolling stack and lets both side edges be dragged. Message
 * and InputEvent both ask EdgeAt, so the resize cursor and the start of a drag agree on where the
 * grips are. A drag posts preview actions while the width changes and one resize action at its
 * end; the width field is not written here.
 */
#include "catalog/search_figures_column.h"

#include <algorithm>
#include <cmath>

namespace cinema {

Bool SpecColumn::GetMinSize(Int32& w, Int32& h) {
  w = width > 0 ? width : S(212);
  h = 200;
  return true;
}

void SpecColumn::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  BeginPaint(pal.bg);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  paint.VLine(0, 0, h - 1, pal.line);
  paint.VLine(w - 1, 0, h - 1, pal.line);
  barInsetRight = S(5);
  Font(FONT_LIST);
  const Int32 fh4 = lineHeight;
  const Int32 fh7 = FontH(FONT_CAPTION);
  if (cells.empty()) {
    EmptyNote(S(10), 8, "Select a projector.", "Double click one to add it.", w - 2 * S(10));
    contentH = 0;
    ClampScroll();
    return;
  }
  const Int32 ch = fh4 + fh7 + 11;
  // All cards have one height: with fonts 16 and 13 pixels high a card takes 40, and ten cards
  // take 400.
  contentH = ch * Int32(cells.size());
  ClampScroll();
  const Int32 right = w - 1 - (h < contentH ? S(5) + 12 : 0);
  const Int32 tw = right - 2 * S(10);
  for (size_t i = 0; i < cells.size(); ++i) {
    const Int32 y = Int32(i) * ch - scrollY;
    if (y > h || y + ch < 0) continue;
    const SpecCell& cell = cells[i];
    Font(FONT_CAPTION);
    paint.Text(S(10), y + 4, paint.Fit(Upper(cell.label), tw), pal.textDim, pal.bg);
    Figure({.x = S(10),
            .y = y + fh7 + 6,
            .value = cell.value,
            .unit = cell.unit,
            .missing = cell.missing,
            .room = tw});
    if (right >= 1) paint.HLine(0, right - 1, y + fh4 + fh7 + 10, pal.line);
  }
  ScrollThumbs();
  // The grips of the two edges.
  paint.VLine(0, h / 2 - S(16), h / 2 + S(16) - 1, pal.textDim);
  paint.VLine(w - 1, h / 2 - S(16), h / 2 + S(16) - 1, pal.textDim);
  DrawGuide();
  if (w >= 3 && h >= 2) paint.HLine(0, w - 1, h - 1, widgets::kAccent600);
  Font(FONT_LIST);
}

// The left grip is tested first and wins if a very narrow column makes the two overlap.
PanelEdge SpecColumn::EdgeAt(Int32 x) {
  const Int32 grip = S(4);
  if (x <= grip) return PanelEdge::Left;
  if (x >= GetWidth() - 1 - grip) return PanelEdge::Right;
  return PanelEdge::None;
}

Int32 SpecColumn::Message(const BaseContainer& msg, BaseContainer& result) {
  Int32 x = 0, y = 0;
  if (CursorQuery(msg, x, y) && y >= 0 && y < GetHeight() && EdgeAt(x) != PanelEdge::None)
    return ResizeCursor(result);
  return SearchArea::Message(msg, result);
}

Bool SpecColumn::InputEvent(const BaseContainer& msg) {
  Int32 x = 0, y = 0;
  const PanelEdge edge = LeftPress(msg, x, y) ? EdgeAt(x) : PanelEdge::None;
  if (edge == PanelEdge::None) return SearchArea::InputEvent(msg);
  const Int32 w0 = GetWidth();
  const Int32 least = S(120);
  Int32 dragged = w0;
  widgets::FollowDrag(*this, x, y, [&](double ax, double) {
    const Int32 moved = Int32(std::trunc(ax));
    // Moving right widens by the right edge and narrows by the left: from 300, a move of 40 gives
    // 340 or 260. The width never goes below the minimum.
    const Int32 next = std::max(least, edge == PanelEdge::Right ? w0 + moved : w0 - moved);
    if (next == dragged) return;
    dragged = next;
    PostAction(SearchAction::PreviewPanel, Int32(edge), dragged);
  });
  // Posted after a press without movement too, then with the starting width.
  PostAction(SearchAction::ResizePanel, Int32(edge), dragged);
  return true;
}

}  // namespace cinema
