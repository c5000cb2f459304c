/*
 * Draws the grouping levels as chips from left to right, x carrying the next free position along,
 * then the chip that adds a level. Each level chip carries its index as the value of its remove
 * action.
 */
#include "catalog/search_group_bar.h"

namespace cinema {

Bool GroupBar::GetMinSize(Int32& w, Int32& h) { return LineBarSize(w, h, 320, 14); }

void GroupBar::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  Int32 x = BeginPanelBar("GROUP BY", {.left = true, .right = true, .roundTopRight = true});
  const Int32 w = GetWidth();
  const Int32 cy = GetHeight() / 2;
  for (size_t i = 0; i < levels.size(); ++i) {
    // Stops before the room kept at the right; the remaining levels stay in the list but get no
    // chip.
    if (x + paint.TextWidth(levels[i]) + 34 > w - S(92)) break;
    x = DrawChip({.x = x,
                  .cy = cy,
                  .text = levels[i],
                  .fill = pal.panel,
                  .outline = pal.line,
                  .ink = pal.textMain,
                  .extraW = 16,
                  .cross = true,
                  .action = SearchAction::RemoveLevel,
                  .value = Int32(i)});
    if (i + 1 < levels.size()) {
      // An arrow to the next, inner level.
      for (Int32 k = 0; k < 4; ++k) paint.VLine(x + 5 + k, cy - 4 + k, cy + 3 - k, pal.textFaint);
      x += 18;
    }
  }
  if (levels.empty()) x = paint.Text(x, cy - lineHeight / 2, "Flat list", pal.textFaint, pal.panel);
  // The right end is worked out before drawing, so a chip that would not fit is left out whole; it
  // also places the triangle.
  const Int32 right = x + 8 + paint.TextWidth("Add level") + 34;
  if (right > w - 4) return;
  DrawChip({.x = x + 8,
            .cy = cy,
            .text = "Add level",
            .fill = pal.panel,
            .outline = pal.line,
            .ink = pal.textDim,
            .extraW = 16,
            .action = SearchAction::AddLevel});
  // The chip opens a menu: a small downward triangle in its glyph room.
  for (Int32 k = 0; k < 4; ++k) paint.HLine(right - 15 + k, right - 9 - k, cy - 2 + k, pal.textDim);
}

}  // namespace cinema
