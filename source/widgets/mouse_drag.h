// The host's mouse drag that follows a press until the button is up. Main thread only,
// inside the area's input call.
#pragma once

#include <cinema/cinema.h>

namespace cinema::widgets {

// Runs the host's left-button drag from the press at (x, y), the cursor kept visible; after
// every move `step` gets the horizontal and vertical distance moved so far.
template <class Step>
void FollowDrag(GeUserArea& area, int x, int y, Step step) {
  area.MouseDragStart(INPUT_MOUSE_LEFT, Float(x), Float(y), MOUSEDRAGFLAGS::DONTHIDEMOUSE);
  double ax = 0.0, ay = 0.0;
  Float dx = 0.0, dy = 0.0;
  BaseContainer channels;
  // The host reports each move as the negative of the pointer's.
  while (area.MouseDrag(&dx, &dy, &channels) == MOUSEDRAGRESULT::CONTINUE) {
    ax -= dx;
    ay -= dy;
    step(ax, ay);
  }
  area.MouseDragEnd();
}

} // namespace cinema::widgets
