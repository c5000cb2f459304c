// Basic types of the classic API: numbers, vectors, matrices and strings.
#pragma once

#include <maxon/apibase.h>
#include <maxon/string.h>

namespace cinema {

using maxon::Bool;
using maxon::Char;
using maxon::Float;
using maxon::Float32;
using maxon::Float64;
using maxon::Int;
using maxon::Int16;
using maxon::Int32;
using maxon::Int64;
using maxon::UChar;
using maxon::UInt;
using maxon::UInt16;
using maxon::UInt32;
using maxon::UInt64;
using maxon::String;
using Vector = maxon::Vec3;

// A linear transform: the three axes (columns) X, Y and Z.
struct BWHOST_API Mat3 {
  Vector v1{1, 0, 0};
  Vector v2{0, 1, 0};
  Vector v3{0, 0, 1};

  constexpr Mat3() = default;
  constexpr Mat3(const Vector& x, const Vector& y, const Vector& z) : v1(x), v2(y), v3(z) {}
  constexpr Vector operator*(const Vector& d) const { return v1 * d.x + v2 * d.y + v3 * d.z; }
  constexpr Mat3 operator*(const Mat3& m) const { return {(*this) * m.v1, (*this) * m.v2, (*this) * m.v3}; }
  constexpr bool operator==(const Mat3& m) const { return v1 == m.v1 && v2 == m.v2 && v3 == m.v3; }
  constexpr bool operator!=(const Mat3& m) const { return !(*this == m); }
  Float GetDeterminant() const { return maxon::Dot(v1, maxon::Cross(v2, v3)); }
  // The inverse; a singular matrix answers the zero matrix.
  Mat3 operator~() const;
};

// An affine transform: the offset, then the three axes (columns) X, Y and Z.
struct BWHOST_API Matrix {
  Vector off;
  Vector v1{1, 0, 0};
  Vector v2{0, 1, 0};
  Vector v3{0, 0, 1};

  constexpr Matrix() = default;
  constexpr Matrix(const Vector& o, const Vector& x, const Vector& y, const Vector& z)
      : off(o), v1(x), v2(y), v3(z) {}
  constexpr Matrix(const Vector& o, const Mat3& m) : off(o), v1(m.v1), v2(m.v2), v3(m.v3) {}

  // The three axes without the offset.
  constexpr Mat3 GetSqMat() const { return {v1, v2, v3}; }

  // Transforms a point.
  constexpr Vector operator*(const Vector& p) const { return off + v1 * p.x + v2 * p.y + v3 * p.z; }
  // Transforms a direction (no offset).
  constexpr Vector TransformVector(const Vector& d) const { return v1 * d.x + v2 * d.y + v3 * d.z; }
  constexpr Matrix operator*(const Matrix& m) const {
    return {(*this) * m.off, TransformVector(m.v1), TransformVector(m.v2), TransformVector(m.v3)};
  }
  constexpr bool operator==(const Matrix& m) const {
    return off == m.off && v1 == m.v1 && v2 == m.v2 && v3 == m.v3;
  }
  constexpr bool operator!=(const Matrix& m) const { return !(*this == m); }
  Float GetDeterminant() const { return maxon::Dot(v1, maxon::Cross(v2, v3)); }
  // The inverse; a singular matrix answers the zero matrix.
  Matrix operator~() const;
};

} // namespace cinema
