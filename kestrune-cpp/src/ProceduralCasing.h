#pragma once

// The procedural casing: a plain box of a projector body's size whose six
// faces share one texture atlas. The mesh here and the painted texture use
// the same layout, so they always agree.

#include "Model3DGeometry.h"

namespace kestrune {

// Metres. The front face is at z = 0 and the body extends towards -z; the
// lens offsets (from the front's centre, +x right, +y up) only place the lens
// opening on the texture. Valid when width, height and depth are finite and
// above zero.
struct ProceduralProjectorBody {
  double width = 0.0;
  double height = 0.0;
  double depth = 0.0;
  double lensOffsetX = 0.0;
  double lensOffsetY = 0.0;
};

// One face's rectangle as fractions of the atlas, from its left and top.
struct ProceduralCasingRect {
  double uMin = 0.0;
  double vMin = 0.0;
  double uMax = 0.0;
  double vMax = 0.0;
};

struct ProceduralCasingLayout {
  double atlasWidth = 0.0;   // metres
  double atlasHeight = 0.0;  // metres
  ProceduralCasingRect front;
  ProceduralCasingRect back;
  ProceduralCasingRect right;
  ProceduralCasingRect left;
  ProceduralCasingRect top;
  ProceduralCasingRect bottom;
};

// The same layout in centimetres, faces in the order front, back, right,
// left, top, bottom, each as x0, y0, x1, y1 from the atlas's top-left corner.
struct ProceduralCasingAtlasCm {
  double width = 0.0;
  double height = 0.0;
  double faces[6][4] = {};
};

bool IsValidProceduralBody(const ProceduralProjectorBody& body);

// All zeros for an invalid body.
ProceduralCasingAtlasCm LayoutProceduralCasingCm(const ProceduralProjectorBody& body);
ProceduralCasingLayout LayoutProceduralCasing(const ProceduralProjectorBody& body);

// 24 vertices with one UV each and 6 quads; the empty geometry for an
// invalid body.
Model3DGeometry BuildProceduralCasingGeometry(const ProceduralProjectorBody& body);

}  // namespace kestrune
