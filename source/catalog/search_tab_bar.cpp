/*
 * Draws the two tabs as rounded boxes on a common foot line and registers a click area for each,
 * carrying the page number. The chosen tab takes the panel colour and leaves a gap in the foot
 * line, so it looks joined to the page below.
 */
#include "catalog/search_tab_bar.h"

#include "widgets/rounded_box.h"

namespace cinema {

Bool TabBar::GetMinSize(Int32& w, Int32& h) { return LineBarSize(w, h, 480, 16); }

void TabBar::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  BeginPaint(pal.bg);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  Font(FONT_LIST);
  const Int32 ty = (h - lineHeight) / 2;
  Int32 x = 0;
  Int32 selLeft = 0, selRight = 0;
  const char* captions[] = {"Results", "Compare"};
  const Int32 counts[] = {resultCount, pinnedCount};
  for (Int32 k = 0; k < 2; ++k) {
    const std::string count = Count(counts[k]);
    const Int32 cw = paint.TextWidth(captions[k]);
    // The 36 is a margin of 14 on the left, a gap of 8 between caption and count, and 14 on the
    // right.
    const Int32 tabW = cw + paint.TextWidth(count) + 36;
    const bool sel = k == current;
    // The tab runs past the bar's foot, so that only its rounded top shows.
    widgets::FaceRounded(paint, {.x = x, .y = 0, .w = tabW, .h = h + 5, .radius = 5},
                         sel ? pal.panel : pal.bg, sel ? widgets::kAccent600 : pal.line);
    if (sel) {
      paint.HLine(x, x + tabW - 1, h - 1, pal.panel);
      selLeft = x;
      selRight = x + tabW;
    }
    const Vector back = sel ? pal.panel : pal.bg;
    paint.Text(x + 14, ty, captions[k], sel ? widgets::kAccent100 : pal.textDim, back);
    paint.Text(x + cw + 22, ty, count, sel ? pal.textDim : pal.textFaint, back);
    hits.Add({x, 0, x + tabW, h, SearchAction::ShowPage, k});
    x += tabW + 4;
  }
  // With the first tab chosen selLeft is 0, so the left piece of the line is dropped; otherwise it
  // starts 6 in, matching the 6 left free at the right.
  const Int32 x0 = current != 0 ? 6 : 0;
  if (x0 < selLeft) paint.HLine(x0, selLeft - 1, h - 1, widgets::kAccent600);
  if (selRight < w - 6) paint.HLine(selRight, w - 7, h - 1, widgets::kAccent600);
}

}  // namespace cinema
