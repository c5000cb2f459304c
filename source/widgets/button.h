// A button: a filled face, a one-pixel frame and its label centred in it.
#pragma once

#include "widgets/painter.h"

#include <string>

namespace cinema::widgets {

struct ButtonOptions {
  int x = 0, y = 0, w = 0, h = 0;
  std::string label;
  Int32 font = FONT_LIST;
  Vector fill;
  Vector ink;
  Vector outline;
  bool filled = true;    // the face is filled (when at least one pixel wide)
  bool outlined = true;  // a one-pixel frame round the face
  int labelInset = 3;    // room kept free on each side of the label before it is shortened
};
// A face, its frame and the label centred in it.
void Button(const Painter& p, const ButtonOptions& o);

} // namespace cinema::widgets
