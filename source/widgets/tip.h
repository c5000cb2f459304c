// A tip: a small box naming what the pointer rests on, kept inside the view.
#pragma once

#include "widgets/painter.h"

#include <algorithm>
#include <string>

namespace cinema::widgets {

// Where a w by h tip stands: below its anchor, above it when below would leave the view,
// centred on it and kept gapX inside the view's sides. Whole pixels or fractions.
template <class T>
struct TipPlacing {
  T anchorX{};  // the middle of what the tip is about
  T anchorTop{}, anchorBottom{};
  T w{}, h{};
  T viewW{}, viewH{};
  T gapY{};  // between the anchor and the tip
  T gapX{};  // between the view's sides and the tip
};
template <class T>
struct TipSpot {
  T x{}, y{};
};
template <class T>
TipSpot<T> PlaceTip(const TipPlacing<T>& o) {
  T y = o.anchorBottom + o.gapY;
  if (y + o.h > o.viewH) y = o.anchorTop - o.h - o.gapY;
  return {std::max(o.gapX, std::min(o.anchorX - o.w / 2, o.viewW - o.w - o.gapX)), y};
}

struct TipOptions {
  int anchorX = 0;         // the middle of what the tip is about
  int anchorTop = 0;       // its top and bottom edge
  int anchorBottom = 0;
  int viewW = 0, viewH = 0;  // the area the tip must stay inside
  std::string title;
  std::string text;        // a second line, or empty
  Int32 font = FONT_UI;
  int pad = 6;
  int gap = 4;             // between the anchor and the tip
  Vector fill;
  Vector border;
  Vector accent;           // a 2-pixel band along the top
  Vector ink;
  Vector inkSoft;          // the title when there is a text
};
// A box below the anchor (above when there is no room), inside the view; answers its
// w by h rectangle as a hit-free region { x0, y0, x1, y1 }.
struct TipBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
TipBox Tip(const Painter& p, const TipOptions& o);

} // namespace cinema::widgets
