#pragma once

#include <string>

namespace kestrune {

// A point or direction in double precision. The library works in metres, but
// nothing here depends on the unit.
struct Vector3D {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr Vector3D() = default;
  constexpr Vector3D(double xIn, double yIn, double zIn) : x(xIn), y(yIn), z(zIn) {}

  constexpr Vector3D operator+(const Vector3D& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3D operator-(const Vector3D& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3D operator-() const { return {-x, -y, -z}; }
  constexpr Vector3D operator*(double s) const { return {x * s, y * s, z * s}; }
  constexpr Vector3D& operator+=(const Vector3D& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  constexpr Vector3D& operator-=(const Vector3D& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  constexpr Vector3D& operator*=(double s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }

  // Throws std::invalid_argument when s is zero of either sign.
  Vector3D operator/(double s) const;

  // Component-wise, each difference strictly below 1e-9.
  bool operator==(const Vector3D& o) const;

  constexpr double Dot(const Vector3D& o) const { return x * o.x + y * o.y + z * o.z; }
  constexpr Vector3D Cross(const Vector3D& o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  constexpr double LengthSquared() const { return x * x + y * y + z * z; }
  double Length() const;

  // The operations below throw std::invalid_argument on a zero vector; the
  // test is exact, so a vector whose squared length underflows counts as zero.
  Vector3D Normalize() const;
  double AngleTo(const Vector3D& o) const;         // radians
  double AngleToDegrees(const Vector3D& o) const;
  Vector3D ProjectOnto(const Vector3D& o) const;

  // Throws std::invalid_argument when t lies outside [0, 1]; NaN passes.
  Vector3D Lerp(const Vector3D& o, double t) const;

  // "Vector3D(x, y, z)" with default stream formatting of doubles.
  std::string ToString() const;
};

constexpr Vector3D operator*(double s, const Vector3D& v) { return v * s; }

}  // namespace kestrune
