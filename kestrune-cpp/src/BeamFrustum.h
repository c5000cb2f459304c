// The beam of a camera as five planes (near, left, right, bottom, top), and a
// conservative test of a box against it: it never misses a box that meets the beam.
#pragma once

#include "Vector3D.h"

#include <array>

namespace kestrune {

struct BeamPlane {
  Vector3D normal;
  double d = 0.0;  // a point p lies on the inner side when normal . p + d >= 0
};

struct BeamFrustum {
  std::array<BeamPlane, 5> planes{};  // near, left, right, bottom, top
};

// The extents are slopes per unit of depth along axisZ: left and right bound the X
// coordinate, bottom and top the Y coordinate. margin widens each pair by that fraction
// of its span on both sides. The axes are expected to be of unit length.
BeamFrustum MakeBeamFrustum(const Vector3D& position, const Vector3D& axisX, const Vector3D& axisY,
                            const Vector3D& axisZ, double left, double right, double bottom, double top, double margin);

// False only when all eight corners lie outside one plane; a corner that is not a number
// counts as outside.
bool BeamMayReach(const BeamFrustum& frustum, const Vector3D (&corners)[8]);

}  // namespace kestrune
