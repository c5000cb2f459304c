/*
 * Draws one line of text, shortened first when a room is given, and answers where it ends.
 */
#include "widgets/label.h"

namespace cinema::widgets {

int Label(const Painter& p, const LabelOptions& o) {
  p.Font(o.font);
  const std::string text = o.w > 0 ? p.Fit(o.text, o.w) : o.text;
  if (o.transparent)
    p.Area().DrawSetTextCol(o.colour, COLOR_TRANS);
  else
    p.Area().DrawSetTextCol(o.colour, o.background);
  const int width = p.TextWidth(text);
  // The width is that of the fitted text; Centre with w 0 centres on x itself.
  const int left = o.align == Align::Right ? o.x - width : o.align == Align::Centre ? o.x + (o.w - width) / 2 : o.x;
  p.Put(left, o.y, text);
  return o.align == Align::Right ? left : left + width;
}

} // namespace cinema::widgets
