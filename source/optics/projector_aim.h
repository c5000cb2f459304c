// Aim frames of a projector: the library's aim rule in host matrices, the beam frame of
// a model's projection direction, and the choice of an aim's up vector that never flips
// the picture while the beam swings through the vertical.
#pragma once

#include <cinema/cinema.h>

namespace cinema {

// Frame at the origin whose Z axis is direction (see kestrune::Matrix4x4::AimZAxis).
Matrix AimZAxis(const Vector& direction, const Vector& up, Float roll);

// Up (0, 1, 0), or +-Z for a direction within 1e-6 of the vertical (sign of its Y).
Vector VerticalSafeUp(const Vector& direction);

// The frame whose Z axis runs along direction with the vertical-safe up; no roll.
Matrix AimMatrixOf(const Vector& direction);

// The frame of a model whose light leaves along direction: Z against the light.
Matrix BuildBeamMatrix(const Vector& direction);

struct AimUpState {
  Vector side;         // the horizontal side vector that defined the last up
  Bool flipped = false;
  Float angle = 0.0;   // radians from the stored side to the current side
  Bool valid = false;
};

AimUpState LoadAimUpState(const BaseContainer* bc);
void StoreAimUpState(BaseContainer* bc, const AimUpState& state);
Vector ResolveAimUp(const Vector& direction, AimUpState& state);

// The rotation part of m only (no offset).
inline Matrix RotationOf(const Matrix& m) { return Matrix(Vector(), m.v1, m.v2, m.v3); }

// The inverse frame: reads as one where ~m reads as a bit flip.
inline Matrix Inverted(const Matrix& m) { return ~m; }

} // namespace cinema
