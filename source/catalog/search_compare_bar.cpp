/*
 * Draws the strip above the compare table: a COMPARE caption, then a chip whose fill, outline and
 * ink follow diffOnly and which carries the DiffsOnly action; the drawing only reads the flag.
 */
#include "catalog/search_compare_bar.h"

namespace cinema {

Bool CompareBar::GetMinSize(Int32& w, Int32& h) { return LineBarSize(w, h, 320, 14); }

void CompareBar::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  const Int32 x = BeginPanelBar(
      "COMPARE", {.left = true, .right = true, .roundTopLeft = true, .roundTopRight = true});
  DrawChip({.x = x,
            .cy = GetHeight() / 2,
            .text = "Differences only",
            .fill = diffOnly ? pal.selFill : pal.panel,
            .outline = diffOnly ? widgets::kAccent600 : pal.line,
            .ink = diffOnly ? widgets::kAccent100 : pal.textDim,
            .action = SearchAction::DiffsOnly});
}

}  // namespace cinema
