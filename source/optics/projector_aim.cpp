/*
 * Turns directions into aim frames through the library's rule, and picks an up vector that stays
 * steady while a beam swings through the vertical. The frame builders keep nothing between calls.
 * ResolveAimUp reads and rewrites its AimUpState, so continuity from one evaluation to the next
 * needs LoadAimUpState before it and StoreAimUpState after it on the same container.
 */
#include "optics/projector_aim.h"

#include "settings/projector_params.h"
#include "settings/projector_values.h"

#include "Matrix4x4.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cinema {
namespace {

constexpr Float kFollowTilt = 0.6981317007977318; // 40 degrees: above it the up follows the beam
constexpr Float kHoldTilt = 0.3490658503988659;   // 20 degrees: below it the stored side holds

// v scaled so that its largest component is +-1: the same direction, and a length that
// neither overflows nor underflows when squared. Not finite or zero gives the null vector.
Vector UnitScaled(const Vector& v) {
  const Float m = std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
  return m > 0.0 && std::isfinite(m) ? v / m : Vector();
}

Vector Normalised(const Vector& v) {
  const Vector s = UnitScaled(v);
  const Float l = s.GetLength();
  return l > 0.0 ? s / l : Vector();
}

} // namespace

Matrix AimZAxis(const Vector& direction, const Vector& up, Float roll) {
  // Far points (1e154 cm and beyond) give directions whose squared length overflows.
  const Vector d = UnitScaled(direction), u = UnitScaled(up);
  const kestrune::Matrix4x4 m = kestrune::Matrix4x4::AimZAxis({d.x, d.y, d.z}, {u.x, u.y, u.z},
                                                              std::isfinite(roll) ? roll : 0.0);
  const auto x = m.GetAxisX();
  const auto y = m.GetAxisY();
  const auto z = m.GetAxisZ();
  return Matrix(Vector(), Vector(x.x, x.y, x.z), Vector(y.x, y.y, y.z), Vector(z.x, z.y, z.z));
}

Vector VerticalSafeUp(const Vector& d) {
  const Float horizontal = d.x * d.x + d.z * d.z;
  // Both sides are squared, so 1e-12 tests a ratio of 1e-6 whatever the length of d. The null
  // vector fails the test too and gets +Z.
  if (horizontal > 1e-12 * maxon::Dot(d, d)) return Vector(0, 1, 0);
  return d.y >= 0.0 ? Vector(0, 0, 1) : Vector(0, 0, -1);
}

Matrix AimMatrixOf(const Vector& direction) {
  const Vector d = Normalised(direction);
  return AimZAxis(d, VerticalSafeUp(d), 0.0);
}

Matrix BuildBeamMatrix(const Vector& direction) { return AimZAxis(-direction, VerticalSafeUp(direction), 0.0); }

AimUpState LoadAimUpState(const BaseContainer* bc) {
  AimUpState s;
  if (!bc) return s;
  s.side = ProjectorVector(bc, PROJ_AIM_UP_SIDE);
  s.flipped = bc->GetBool(PROJ_AIM_UP_FLIPPED);
  s.angle = ProjectorFloat(bc, PROJ_AIM_UP_ANGLE);
  // ResolveAimUp leaves a side of unit length, so a squared length of 0.25 or less counts as no
  // stored side, and the next resolve picks a new one.
  s.valid = maxon::Dot(s.side, s.side) > 0.25;
  return s;
}

void StoreAimUpState(BaseContainer* bc, const AimUpState& state) {
  if (!bc || !state.valid) return;
  bc->SetVector(PROJ_AIM_UP_SIDE, state.side);
  bc->SetBool(PROJ_AIM_UP_FLIPPED, state.flipped);
  bc->SetFloat(PROJ_AIM_UP_ANGLE, state.angle);
}

Vector ResolveAimUp(const Vector& direction, AimUpState& state) {
  const Vector n = Normalised(direction);
  const Float h = std::sqrt(n.x * n.x + n.z * n.z);
  const Float tilt = std::atan2(h, std::abs(n.y));
  Vector s = h > 1e-9 ? Vector(n.z / h, 0.0, -n.x / h) : Vector();
  Vector up;
  if (tilt >= kFollowTilt) {
    if (state.flipped) s = -s;
    state.side = s;
    state.angle = 0.0;
    state.valid = true;
    up = maxon::Cross(n, s);
  } else {
    if (!state.valid) {
      if (h > 1e-9) {
        state.side = s;
      } else {
        const Vector y = AimZAxis(-n, Vector(0, 1, 0), 0.0).v2;
        const Vector c = maxon::Cross(y, n);
        const Vector flat(c.x, 0.0, c.z);
        state.side = flat.GetLength() > 1e-6 ? Normalised(flat) : Vector(1, 0, 0);
      }
      state.flipped = false;
      state.angle = 0.0;
      state.valid = true;
    }
    const Vector& side = state.side;
    if (tilt <= kHoldTilt) {
      if (h > 1e-9) {
        // Past the vertical the heading reverses and s with it: a held side (1, 0, 0) meets s =
        // (-1, 0, 0), so flipped turns true and up still comes from the held side.
        state.flipped = maxon::Dot(s, side) < 0.0;
        if (state.flipped) s = -s;
        state.angle = std::atan2(side.x * s.z - side.z * s.x, maxon::Dot(side, s));
      }
      up = maxon::Cross(n, side);
    } else {
      if (state.flipped) s = -s;
      Float a = std::atan2(side.x * s.z - side.z * s.x, maxon::Dot(side, s));
      // Picks the whole turn nearest the last angle, so the blend does not jump at half a turn:
      // stored 3.1 and raw -3.1 give round(0.99) = 1, and a becomes 3.18.
      const Float turns = (state.angle - a) / (2.0 * std::numbers::pi);
      a += 2.0 * std::numbers::pi * std::round(turns);  // round: halves away from zero
      state.angle = a;
      // kHoldTilt serves as the width of the blend band, which holds only while kFollowTilt is
      // twice kHoldTilt. The weight runs from 0 at 20 degrees (held side) through 0.5 at 30 to 1
      // at 40 (current side), so up meets both neighbouring branches without a step.
      const Float t = (tilt - kHoldTilt) / kHoldTilt;
      const Float w = t * t * (3.0 - 2.0 * t);
      const Float azimuth = std::atan2(side.z, side.x) + a * w;
      up = maxon::Cross(n, Vector(std::cos(azimuth), 0.0, std::sin(azimuth)));
    }
  }
  up = Normalised(up);
  if (maxon::Dot(up, up) <= 1e-12) up = Vector(0, 1, 0);
  return up;
}

} // namespace cinema
