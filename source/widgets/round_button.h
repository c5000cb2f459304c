// A button with rounded corners: its face, a one-pixel rounded frame and its label on the
// face's colour, centred or set in from the left. A radius too large for the box is halved
// to fit it. Main thread only, inside the area's drawing.
#pragma once

#include "widgets/painter.h"
#include "widgets/rounded_box.h"

#include <optional>
#include <string>

namespace cinema::widgets {

struct RoundButtonOptions {
  int x = 0, y = 0, w = 0, h = 0;
  int radius = 0;
  std::string label;  // UTF-8, drawn whole: the caller sizes the button to it
  std::optional<Int32> font = FONT_UI;  // none: the font the area has selected
  Vector fill;
  Vector border;
  Vector ink;
  Align align = Align::Centre;  // Left sets the label padX in from the left edge
  int padX = 0;
};

inline void RoundButton(const Painter& p, const RoundButtonOptions& o) {
  FaceRounded(p, {.x = o.x, .y = o.y, .w = o.w, .h = o.h, .radius = o.radius}, o.fill, o.border);
  if (o.font) p.Font(*o.font);
  const int left = o.align == Align::Left ? o.x + o.padX : o.x + (o.w - p.TextWidth(o.label)) / 2;
  p.Text(left, o.y + (o.h - p.FontHeight()) / 2, o.label, o.ink, o.fill);
}

} // namespace cinema::widgets
