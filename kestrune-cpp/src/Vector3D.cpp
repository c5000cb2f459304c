/*
 * The checks and formatting behind the vector type, kept apart from its inline arithmetic.
 * Divisions by a length or a scalar test for exact zero first and throw; NaN and infinity pass
 * through as ordinary doubles.
 */
#include "Vector3D.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace kestrune {

Vector3D Vector3D::operator/(double s) const {
  if (s == 0.0) throw std::invalid_argument("Vector3D: division by zero");
  return {x / s, y / s, z / s};
}

// A NaN component makes the result false. The tolerance does not chain: 0 equals 0.8e-9 and that
// equals 1.6e-9, yet 0 does not equal 1.6e-9.
bool Vector3D::operator==(const Vector3D& o) const {
  return std::abs(x - o.x) < 1e-9 && std::abs(y - o.y) < 1e-9 && std::abs(z - o.z) < 1e-9;
}

double Vector3D::Length() const { return std::sqrt(LengthSquared()); }

Vector3D Vector3D::Normalize() const {
  const double lengthSquared = LengthSquared();
  if (lengthSquared == 0.0) throw std::invalid_argument("Vector3D: cannot normalize zero vector");
  const double length = std::sqrt(lengthSquared);
  return {x / length, y / length, z / length};
}

double Vector3D::AngleTo(const Vector3D& o) const {
  const double a = LengthSquared();
  const double b = o.LengthSquared();
  // The roots are taken one by one because a * b could overflow where their product does not:
  // 1e200 twice gives 1e100 * 1e100.
  if (a == 0.0 || b == 0.0)
    throw std::invalid_argument("Vector3D: cannot compute angle with zero vector");
  // Rounding can push the cosine of (anti)parallel vectors just past 1.
  const double c = std::clamp(Dot(o) / (std::sqrt(a) * std::sqrt(b)), -1.0, 1.0);
  return std::acos(c);
}

double Vector3D::AngleToDegrees(const Vector3D& o) const {
  return AngleTo(o) * 57.29577951308232;
}

Vector3D Vector3D::ProjectOnto(const Vector3D& o) const {
  const double d = o.Dot(o);
  if (d == 0.0) throw std::invalid_argument("Vector3D: cannot project onto zero vector");
  // (3, 4, 0) onto (2, 0, 0): 6 / 4 = 1.5, giving (3, 0, 0).
  return o * (Dot(o) / d);
}

Vector3D Vector3D::Lerp(const Vector3D& o, double t) const {
  if (t < 0.0 || t > 1.0) throw std::invalid_argument("Vector3D::Lerp: t must be in [0, 1]");
  return *this * (1.0 - t) + o * t;
}

std::string Vector3D::ToString() const {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "Vector3D(" << x << ", " << y << ", " << z << ")";
  return out.str();
}

}  // namespace kestrune
