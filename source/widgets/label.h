// A line of text, fitted to its room with an ellipsis and set left, right or centred.
#pragma once

#include "widgets/painter.h"

#include <string>

namespace cinema::widgets {

struct LabelOptions {
  int x = 0;  // the left edge; the right edge with Align::Right; the box's left with Centre
  int y = 0;  // the text's top
  int w = 0;  // the room to fit the text in (0: as long as it is); the box's width with Centre
  std::string text;
  Int32 font = FONT_LIST;
  Vector colour;
  Vector background;
  bool transparent = false;  // no background box behind the text
  Align align = Align::Left;
};
// Draws the label; answers the edge away from x (right for Left and Centre, left for Right).
int Label(const Painter& p, const LabelOptions& o);

} // namespace cinema::widgets
