// A box with rounded corners, filled or outlined one pixel wide, drawn a row at a time so
// that the corners come out the same at every size: the chips, tabs and buttons of the
// lists' windows. Header only. Main thread only, inside the area's drawing.
#pragma once

#include "widgets/painter.h"

#include <algorithm>
#include <cmath>

namespace cinema::widgets {

struct RoundedBox {
  int x = 0, y = 0, w = 0, h = 0;
  int radius = 0;  // at most half the height, then half the width
};

// The radius a w by h box can take.
inline int FittedRadius(int w, int h, int radius) {
  int r = radius;
  if (h < 2 * r) r = h / 2;
  if (w < 2 * r) r = w / 2;
  return std::max(r, 0);
}

// How far row i of a box h rows high is set in at a corner of radius r:
// r - round(sqrt(r^2 - d^2)), d the row's middle's distance from the corner's centre row.
inline int RoundedInset(int i, int h, int r) {
  double d = 0.0;
  if (i < r) d = r - i - 0.5;
  else if (i >= h - r) d = i - (h - r) + 0.5;
  else return 0;
  const double q = double(r) * r - d * d;
  return r - int(std::floor(std::sqrt(std::max(0.0, q)) + 0.5));
}

// The box filled, row by row.
inline void FillRounded(const Painter& p, const RoundedBox& b, const Vector& colour) {
  if (b.h <= 0 || b.w <= 0) return;
  const int r = FittedRadius(b.w, b.h, b.radius);
  for (int i = 0; i < b.h; ++i) {
    const int k = RoundedInset(i, b.h, r);
    p.HLine(b.x + k, b.x + b.w - 1 - k, b.y + i, colour);
  }
}

// The outline: the top and bottom rows whole between their insets, and on each side of
// every row between them the pixels from its inset to the previous row's, so the curve
// has no gaps.
inline void OutlineRounded(const Painter& p, const RoundedBox& b, const Vector& colour) {
  if (b.h <= 2 || b.w <= 2) return;
  const int r = FittedRadius(b.w, b.h, b.radius);
  const int x = b.x, y = b.y, w = b.w, h = b.h;
  int previous = RoundedInset(0, h, r);
  p.HLine(x + previous, x + w - 1 - previous, y, colour);
  for (int i = 1; i < h - 1; ++i) {
    const int k = RoundedInset(i, h, r);
    const int reach = std::max(k, previous);
    p.HLine(x + k, x + reach, y + i, colour);
    p.HLine(x + w - 1 - reach, x + w - 1 - k, y + i, colour);
    previous = k;
  }
  const int last = RoundedInset(h - 1, h, r);
  p.HLine(x + last, x + w - 1 - last, y + h - 1, colour);
}

// The box filled and outlined: a button's face without its label, or a tab whose label
// the caller sets.
inline void FaceRounded(const Painter& p, const RoundedBox& b, const Vector& fill, const Vector& border) {
  FillRounded(p, b, fill);
  OutlineRounded(p, b, border);
}

} // namespace cinema::widgets
