// A button with rounded corners: its face, a one-pixel rounded frame and its label centred
// on the face's colour; and the two primitives it is made of. A radius too large for the
// box is halved to fit it. Main thread only, inside the area's drawing.
#pragma once

#include "widgets/painter.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace cinema::widgets {

struct RoundBox {
  int x = 0, y = 0, w = 0, h = 0;
  int radius = 0;
};

namespace round_detail {

inline int Radius(int w, int h, int radius) {
  int r = radius;
  if (2 * r > h) r = h / 2;
  if (2 * r > w) r = w / 2;
  return std::max(r, 0);
}

// How far row i of an h-row box with corner radius r starts in from each side.
inline int Inset(int i, int h, int r) {
  double d;
  if (i < r) d = r - i - 0.5;
  else if (i >= h - r) d = i - (h - r) + 0.5;
  else return 0;
  const double q = double(r) * r - d * d;
  if (q <= 0) return r;
  return r - int(std::floor(std::sqrt(q) + 0.5));
}

} // namespace round_detail

// The box filled, row by row, its corners rounded.
inline void RoundFill(const Painter& p, const RoundBox& b, const Vector& colour) {
  if (b.w <= 0 || b.h <= 0) return;
  const int r = round_detail::Radius(b.w, b.h, b.radius);
  p.Area().DrawSetPen(colour);
  for (int i = 0; i < b.h; ++i) {
    const int k = round_detail::Inset(i, b.h, r);
    p.Line(b.x + k, b.y + i, b.x + b.w - 1 - k, b.y + i);
  }
}

// The box's one-pixel frame, each row joined to the one above so the corners close.
inline void RoundFrame(const Painter& p, const RoundBox& b, const Vector& colour) {
  if (b.w <= 2 || b.h <= 2) return;
  const int x = b.x, y = b.y, w = b.w, h = b.h;
  const int r = round_detail::Radius(w, h, b.radius);
  p.Area().DrawSetPen(colour);
  int k0 = round_detail::Inset(0, h, r);
  p.Line(x + k0, y, x + w - 1 - k0, y);
  for (int i = 1; i <= h - 2; ++i) {
    const int k = round_detail::Inset(i, h, r);
    const int reach = std::max(k, k0);
    p.Line(x + k, y + i, x + reach, y + i);
    p.Line(x + w - 1 - reach, y + i, x + w - 1 - k, y + i);
    k0 = k;
  }
  const int kb = round_detail::Inset(h - 1, h, r);
  p.Line(x + kb, y + h - 1, x + w - 1 - kb, y + h - 1);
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
