#include "catalog/search_tab_bar.h"

namespace cinema {

Bool TabBar::GetMinSize(Int32& w, Int32& h) { return LineBarSize(w, h, 480, 16); }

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
    // The tab runs past the bar's foot, so that only its rounded top shows.
    RoundRect(x, 0, tabW, h + 5, 5, sel ? pal.panel : pal.bg);
    RoundOutline(x, 0, tabW, h + 5, 5, sel ? kAccent600 : pal.line);
    if (sel) {
      HLine(x, x + tabW - 1, h - 1, pal.panel);
      selLeft = x;
      selRight = x + tabW;
    }
    const Vector back = sel ? pal.panel : pal.bg;
    Label(x + 14, ty, captions[k], sel ? kAccent100 : pal.textDim, back);
    Label(x + cw + 22, ty, count, sel ? pal.textDim : pal.textFaint, back);
    hits.push_back({x, 0, x + tabW, h, SearchAction::ShowPage, k});
    x += tabW + 4;
  }
  const Int32 x0 = current != 0 ? 6 : 0;
  if (x0 < selLeft) HLine(x0, selLeft - 1, h - 1, kAccent600);
  if (selRight < w - 6) HLine(selRight, w - 7, h - 1, kAccent600);
}

}  // namespace cinema
