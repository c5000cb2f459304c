// Drawing resources the projector's viewport drawing shares.
#pragma once

#include <cinema/cinema.h>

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

// The colour of a handle's heads-up marker.
Vector HandleIconColour(Int32 handle);

} // namespace cinema
