// A frame square to a direction, for a plane or a view that has no way up of its own.
#pragma once

#include <cinema/cinema.h>

#include <cmath>

namespace cinema {

// A direction within this cosine of the X axis takes its frame from the Y axis instead,
// so that the axis it starts from is never close to it.
inline constexpr Float kBwNearXAxis = 0.9;

// The unit vectors u and v that make a right-handed frame with the unit vector n:
// u the X axis (or Y, near X) made square to n, v = n x u.
inline void BwSquareFrame(const Vector& n, Vector& u, Vector& v) {
  const Vector from = std::abs(n.x) < kBwNearXAxis ? Vector(1.0, 0.0, 0.0) : Vector(0.0, 1.0, 0.0);
  u = (from - maxon::Dot(from, n) * n).GetNormalized();
  v = maxon::Cross(n, u);
}

}  // namespace cinema
