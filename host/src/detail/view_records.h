// What the host records of a view's drawing and what its input device plays; the test
// controls hand them out as they are.
#pragma once

#include <cinema/basedraw.h>

#include <string>
#include <vector>

namespace hostdetail {

// One call drawn into a view, as recorded in its display list.
struct DisplayItem {
  enum Kind { LINE, POLYGON, TEXTURE, TEXT };
  Kind kind = LINE;
  cinema::DRAWPASS pass = cinema::DRAWPASS::OBJECT;
  const cinema::BaseList2D* owner = nullptr;  // the object (or hook) drawing; null for tools
  bool hostGeometry = false;  // the host's own drawing of the scene's meshes
  bool screenSpace = false;
  cinema::Vector colour;      // the pen, or the first corner's colour
  std::vector<cinema::Vector> colours;
  cinema::Int32 transparency = 0;
  cinema::Int32 depthOffset = 0;
  bool depthTest = true;
  cinema::Int32 drawParam = 0;
  std::vector<cinema::Vector> world;   // corners in world space (empty in screen space)
  std::vector<cinema::Vector> screen;  // corners in pixels, z the camera depth
  std::string text;
  const cinema::BaseBitmap* bitmap = nullptr;  // valid only during the draw
  cinema::DRAW_ALPHA alpha = cinema::DRAW_ALPHA::NONE;
};

// One sample of the input device's script.
struct InputSample {
  cinema::Int64 time = 0;  // milliseconds after the script starts
  cinema::Float x = 0, y = 0;  // pointer, global pixels (the views lie at the origin)
  bool left = false;   // the left button is down
  cinema::Int32 qualifiers = 0;  // QUALIFIER bits: Shift 1, Ctrl 2, Alt 4
  cinema::Int32 key = 0;         // a key held down (0 none)
  bool escape = false;   // Escape pressed
  bool doubleClick = false;
};

} // namespace hostdetail
