// Where a projector stands and aims, as saved with its node: the aim point, the pinned
// lens and the last handle. The optics measure the throw from it.
#pragma once

#include <cinema/cinema.h>

namespace cinema {

struct ProjectorPlacement {
  Int32 lastHandle = 0;  // a ProjectorHandle, stored as its number
  Vector aimPoint;       // world cm: the picture's centre the projector aims at
  Bool aimValid = false;
  Vector lensPin;        // world cm: where the beam origin is pinned
  Bool lensPinValid = false;
  Vector pivotOffset;    // object space cm: (0, 0, d) from the origin to the pin
};

// The lens in world space: the pin while one holds, else the pivot point of op.
Vector LensWorldPosition(const ProjectorPlacement& p, const BaseObject* op);

namespace optics {

// Writes the saved positions (1068537) from the placement; entries of others stay.
void SavePlacementIntoContainer(const ProjectorPlacement& p, const BaseObject* op, BaseContainer* bc);

} // namespace optics
} // namespace cinema
