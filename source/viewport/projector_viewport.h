// Drawing resources the projector's viewport drawing shares.
#pragma once

#include <cinema/cinema.h>

#include "optics/optics_result.h"

namespace cinema {

// A 4 x 4 white tile at 30 % opacity, the fill of image planes; null when it could not be
// made. Made once per process.
BaseBitmap* ScreenFillTile();

// The beam's fade along its length for an intensity in [0, 1] (one bitmap per 1 %), 4 x 256
// white pixels whose alpha follows the preferences' ramp from the lens (top row) to the
// picture; null when it cannot be made.
BaseBitmap* BeamFadeRamp(BaseDocument* doc, double intensity);

// A rotation (zero offset) whose +Z axis points along direction, +Y toward up.
Matrix BuildLookAtMatrixPlusZ(const Vector& direction, const Vector& up);

// The picture as one draw of the view shows it, in the beam's frame M: the image at the
// distance d (the aim point's when one is followed), its centre at (cx, cy).
struct DrawnPicture {
  const ProjectorSettings& settings;
  const OpticsResult& optics;
  const BaseContainer* bc = nullptr;
  const DbRuntimeData* records = nullptr;
  BaseDocument* doc = nullptr;
  bool activeView = false;
  double W = 0, halfW = 0, halfH = 0;  // cm
  double ox = 0, oy = 0;               // the picture's offset, image widths
  double tr = 0, D0 = 0, d = 0;        // the ratio, the throw it makes, the distance drawn at
  double cx = 0, cy = 0;
  Matrix mg, M, inverseM;
  bool aims = false;  // an aim point is followed
  Vector aimPoint;
};

// What the beam's drawing leaves for the gauge: whether the lenses were collected.
struct BeamLook {
  bool lensesCollected = false;
};

// The colour of a handle's heads-up marker.
Vector HandleIconColour(Int32 handle);

} // namespace cinema
