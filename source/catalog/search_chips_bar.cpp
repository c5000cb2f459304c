/*
 * Draws the query's conditions as a single line of chips from left to right, each posting
 * RemoveChip with its token when clicked. Chips that do not fit are replaced by a count.
 */
#include "catalog/search_chips_bar.h"

namespace cinema {

Bool ChipsBar::GetMinSize(Int32& w, Int32& h) { return LineBarSize(w, h, 320, 12); }

void ChipsBar::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  BeginPaint(pal.bg);
  const Int32 w = GetWidth();
  const Int32 cy = GetHeight() / 2;
  Font(FONT_LIST);
  if (chips.empty()) {
    paint.Text(0, cy - lineHeight / 2, "No filter: the whole library.", pal.textDim, pal.bg);
    return;
  }
  Int32 x = 0;
  for (size_t i = 0; i < chips.size(); ++i) {
    const SearchChip& chip = chips[i];
    // 34 is the chip's padding on both sides, 2 × 9 from ChipLook's default, plus the 16 of extraW
    // below; change them together.
    if (x + paint.TextWidth(chip.caption) + 34 > w - 2) {
      // The count includes the chip that did not fit: with 5 chips, stopping at index 3 shows "+2
      // more".
      paint.Text(x, cy - lineHeight / 2, "+" + Count(Int32(chips.size() - i)) + " more", pal.textDim, pal.bg);
      break;
    }
    x = DrawChip({.x = x,
                  .cy = cy,
                  .text = chip.caption,
                  .fill = pal.bg,
                  .outline = pal.line,
                  .ink = chip.keyword ? pal.textMain : pal.textHi,
                  .extraW = 16,
                  .cross = true,
                  .action = SearchAction::RemoveChip,
                  .value = chip.token}) +
        8;
  }
}

}  // namespace cinema
