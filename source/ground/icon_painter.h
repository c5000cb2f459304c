// Small icons painted in code: shapes on a 128 x 128 canvas, averaged down to 32 x 32.
#pragma once

#include <cinema/cinema.h>

#include "ground/host_ptr.h"

#include <vector>

namespace cinema {

// Translucent colours are given already multiplied by their coverage.
struct IconColour {
  Int32 r, g, b, coverage;
};

enum class IconShapeKind { RECT, ELLIPSE, POLYGON };

struct IconShape {
  IconShapeKind kind;
  std::vector<Int32> coords;  // box (l, t, r, b), or polygon corners x0, y0, x1, y1, ...
  IconColour colour;
};

// A new 32 x 32 bitmap with an alpha channel; shapes are painted in order, later ones over
// earlier ones (a coverage of 0 cuts out). Null for no shapes or when no bitmap could be made.
HostPtr<BaseBitmap> PaintIconShapes(const std::vector<IconShape>& shapes);

} // namespace cinema
