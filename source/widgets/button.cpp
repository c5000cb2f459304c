#include "widgets/button.h"

namespace cinema::widgets {

void Button(const Painter& p, const ButtonOptions& o) {
  if (o.filled && o.w >= 1) p.Fill(o.x, o.y, o.x + o.w - 1, o.y + o.h - 1, o.fill);
  p.Font(o.font);
  p.Area().DrawSetTextCol(o.ink, COLOR_TRANS);
  // A button narrower than its insets shows no label, not a lone ellipsis.
  const std::string label = p.Fit(o.label, o.w - 2 * o.labelInset, {.emptyBelowOnePixel = true});
  p.Put(o.x + (o.w - p.TextWidth(label)) / 2, o.y + (o.h - p.FontHeight()) / 2, label);
  if (o.outlined) p.Frame(o.x, o.y, o.w, o.h, o.outline);
}

} // namespace cinema::widgets
