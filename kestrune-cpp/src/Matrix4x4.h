#pragma once

#include <string>

#include "Vector3D.h"

namespace kestrune {

// A 4 by 4 transform stored row by row, m[row][column]. Columns 0 to 2 of
// rows 0 to 2 are the X, Y and Z axes, column 3 the position; points are
// transformed as columns. Everything built here keeps row 3 at (0, 0, 0, 1);
// only Transpose and Inverse may answer another row 3.
class Matrix4x4 {
 public:
  double m[4][4];

  // The identity.
  Matrix4x4();
  // The position comes first; row 3 is (0, 0, 0, 1).
  Matrix4x4(const Vector3D& position, const Vector3D& axisX, const Vector3D& axisY,
            const Vector3D& axisZ);

  static Matrix4x4 Identity();
  static Matrix4x4 Translation(double x, double y, double z);
  static Matrix4x4 Scale(double x, double y, double z);
  // Angles in degrees. These are the transposes of the usual right-handed
  // rotations: RotationZ(90) takes (1, 0, 0) to (0, -1, 0).
  static Matrix4x4 RotationX(double degrees);
  static Matrix4x4 RotationY(double degrees);
  static Matrix4x4 RotationZ(double degrees);
  // A frame whose Z axis and position are v and whose three axes all have
  // v's length; the identity for a vector shorter than 1e-10.
  static Matrix4x4 FromVector(const Vector3D& v);
  // A frame at the origin whose Z axis is direction, X = up x Z and Y = Z x X, then
  // rolled by roll radians about Z. An up parallel to the direction is replaced by
  // the X or Y axis; a direction shorter than 1e-10 gives the identity.
  static Matrix4x4 AimZAxis(const Vector3D& direction, const Vector3D& up, double roll);

  Vector3D GetPosition() const { return Column(3); }
  Vector3D GetAxisX() const { return Column(0); }
  Vector3D GetAxisY() const { return Column(1); }
  Vector3D GetAxisZ() const { return Column(2); }
  void SetPosition(const Vector3D& p) { SetColumn(3, p); }
  void SetAxisX(const Vector3D& a) { SetColumn(0, a); }
  void SetAxisY(const Vector3D& a) { SetColumn(1, a); }
  void SetAxisZ(const Vector3D& a) { SetColumn(2, a); }

  // Affine product this * other (other applies first); row 3 of either
  // operand is never read and the result's row 3 is (0, 0, 0, 1).
  Matrix4x4 Multiply(const Matrix4x4& other) const;

  Vector3D TransformPoint(const Vector3D& p) const {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
  }
  Vector3D TransformDirection(const Vector3D& d) const {
    return {m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z,
            m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z,
            m[2][0] * d.x + m[2][1] * d.y + m[2][2] * d.z};
  }

  // The determinant of the axes (rows and columns 0 to 2), the whole matrix's where row 3
  // is (0, 0, 0, 1).
  double Determinant() const;

  Matrix4x4 Transpose() const;
  // The full 4 by 4 inverse; throws std::runtime_error when a pivot falls
  // below 1e-12.
  Matrix4x4 Inverse() const;
  // The same inverse without throwing, for callers on render threads: false
  // (and result untouched) where Inverse would throw.
  bool TryInverse(Matrix4x4& result) const;

  // Equal unless some element differs by more than 1e-9.
  bool operator==(const Matrix4x4& o) const;

  // "Matrix4x4(\n", one "  [a, b, c, d]\n" per row, then ")".
  std::string ToString() const;

 private:
  Vector3D Column(int c) const { return {m[0][c], m[1][c], m[2][c]}; }
  void SetColumn(int c, const Vector3D& v) {
    m[0][c] = v.x;
    m[1][c] = v.y;
    m[2][c] = v.z;
  }
};

}  // namespace kestrune
