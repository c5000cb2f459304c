// Numbers and small helpers of plain arithmetic that every layer uses, and the few pieces
// of vector geometry every survey asks the same way.
#pragma once

#include <cinema/types.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace cinema {

inline constexpr double kPi = std::numbers::pi;

// v when it is positive, else the fallback (a size or ratio not given, or not yet known).
constexpr double Positive(double v, double fallback) { return v > 0.0 ? v : fallback; }

// An angle in radians, in degrees; and the other way.
constexpr double Degrees(double radians) { return radians * 180.0 / kPi; }
constexpr double Radians(double degrees) { return degrees * kPi / 180.0; }

// The angle between two unit vectors, in degrees.
inline double DegreesBetween(const Vector& a, const Vector& b) {
  return Degrees(std::acos(std::clamp(maxon::Dot(a, b), -1.0, 1.0)));
}

// The normal n turned to the side of its plane that `toward` points to (a ray tracer's
// face-forward): a polygon's normal turned to the lens, whichever way its corners run.
constexpr Vector Facing(const Vector& n, const Vector& toward) { return maxon::Dot(n, toward) < 0.0 ? -n : n; }

// The part of v that lies in the plane of unit normal n.
constexpr Vector InPlane(const Vector& v, const Vector& n) { return v - n * maxon::Dot(n, v); }

// Along the ray from `origin` along the unit `direction`, how far to the plane through
// `point` whose unit normal faces the origin; none where the ray runs away from the
// plane's front, or meets it at a cosine under `grazing` (near edge-on), or only behind
// the origin.
inline std::optional<double> RayMeetsPlane(const Vector& origin, const Vector& direction, const Vector& normal,
                                           const Vector& point, double grazing) {
  const double facing = maxon::Dot(normal, direction);
  if (!(facing < -grazing)) return std::nullopt;
  const double t = maxon::Dot(normal, point - origin) / facing;
  if (!(t > 0.0)) return std::nullopt;
  return t;
}

} // namespace cinema
