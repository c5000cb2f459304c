// A button with rounded corners: its face, a one-pixel rounded frame and its label centred
// on the face's colour; and the two primitives it is made of. A radius too large for the
// box is halved to fit it. Main thread only, inside the area's drawing.
#pragma once

#include "widgets/painter.h"
#include "widgets/rounded_box.h"

#include <string>

namespace cinema::widgets {

struct RoundBox {
  int x = 0, y = 0, w = 0, h = 0;
  int radius = 0;
};

// The box filled, row by row, its corners rounded.
inline void RoundFill(const Painter& p, const RoundBox& b, const Vector& colour) {
  FillRounded(p, {.x = b.x, .y = b.y, .w = b.w, .h = b.h, .radius = b.radius, .colour = colour});
}

// The box's one-pixel frame, each row joined to the one above so the corners close.
inline void RoundFrame(const Painter& p, const RoundBox& b, const Vector& colour) {
  OutlineRounded(p, {.x = b.x, .y = b.y, .w = b.w, .h = b.h, .radius = b.radius, .colour = colour});
}

struct RoundButtonOptions {
  int x = 0, y = 0, w = 0, h = 0;
  int radius = 0;
  std::string label;  // UTF-8, drawn whole: the caller sizes the button to it
  Int32 font = FONT_UI;
  Vector fill;
  Vector border;
  Vector ink;
};

inline void RoundButton(const Painter& p, const RoundButtonOptions& o) {
  const RoundBox box{.x = o.x, .y = o.y, .w = o.w, .h = o.h, .radius = o.radius};
  RoundFill(p, box, o.fill);
  RoundFrame(p, box, o.border);
  p.Font(o.font);
  p.Text(o.x + (o.w - p.TextWidth(o.label)) / 2, o.y + (o.h - p.FontHeight()) / 2, o.label, o.ink, o.fill);
}

} // namespace cinema::widgets
