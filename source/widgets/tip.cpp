/*
 * Sizes a tip from its measured text, has PlaceTip position it, then paints from back to front.
 */
#include "widgets/tip.h"

#include <algorithm>

namespace cinema::widgets {

TipBox Tip(const Painter& p, const TipOptions& o) {
  // Selected before measuring, since the widths and line height depend on it.
  p.Font(o.font);
  const int line = p.FontHeight();
  const bool body = !o.text.empty();
  const int w = std::max(p.TextWidth(o.title), body ? p.TextWidth(o.text) : 0) + 2 * o.pad;
  // The extra 2 is the accent band: 12-pixel lines and a pad of 6 give 26, or 38 with a text.
  const int h = (body ? 2 : 1) * line + 2 * o.pad + 2;
  const auto [x, y] = PlaceTip<int>({.anchorX = o.anchorX, .anchorTop = o.anchorTop, .anchorBottom = o.anchorBottom,
                                     .w = w, .h = h, .viewW = o.viewW, .viewH = o.viewH, .gapY = o.gap, .gapX = o.gap});
  p.Fill(x, y, x + w - 1, y + h - 1, o.fill);
  p.Frame(x, y, w, h, o.border);
  p.Fill(x, y, x + w - 1, y + 1, o.accent);
  int ty = y + 2 + o.pad;
  p.Text(x + o.pad, ty, o.title, body ? o.inkSoft : o.ink, o.fill);
  if (body) p.Text(x + o.pad, ty + line, o.text, o.ink, o.fill);
  return {x, y, x + w, y + h};
}

} // namespace cinema::widgets
