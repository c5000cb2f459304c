// Where a window's layout put things, and the drags a user area plays; the test controls
// hand them out as they are.
#pragma once

#include <string>

namespace hostdetail {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool visible = false;  // false: hidden, in a hidden group, or scrolled out of sight
  bool Contains(int px, int py) const { return visible && px >= x && py >= y && px < x + w && py < y + h; }
  int CenterX() const { return x + w / 2; }
  int CenterY() const { return y + h / 2; }
};

// A row a tree view shows.
struct TreeRow {
  std::string name;
  bool selected = false;
  int depth = 0;
  Rect rect;  // in the window; visible when the whole row shows
};

// One step of a user area's scripted drag loop.
struct DragStep {
  double dx = 0;
  double dy = 0;
  bool escape = false;
};

} // namespace hostdetail
