/*
 * Builds affine transforms and multiplies, inverts, compares and prints them. The factories start
 * from the identity made by the default constructor and overwrite only the cells they need, which
 * is how row 3 stays (0, 0, 0, 1). Multiply relies on that form, whereas Transpose and TryInverse
 * work on all 16 cells. A transposed matrix holds its former position in row 3, so multiplying it
 * drops that position.
 */
#include "Matrix4x4.h"

#include <cmath>
#include <locale>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace kestrune {

namespace {

double Radians(double degrees) { return degrees * (std::numbers::pi / 180.0); }

}  // namespace

Matrix4x4::Matrix4x4()
    : m{{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 1.0}} {}

Matrix4x4::Matrix4x4(const Vector3D& position, const Vector3D& axisX, const Vector3D& axisY,
                     const Vector3D& axisZ)
    : Matrix4x4() {
  SetAxisX(axisX);
  SetAxisY(axisY);
  SetAxisZ(axisZ);
  SetPosition(position);
}

Matrix4x4 Matrix4x4::Identity() { return {}; }

Matrix4x4 Matrix4x4::Translation(double x, double y, double z) {
  Matrix4x4 r;
  r.SetPosition({x, y, z});
  return r;
}

Matrix4x4 Matrix4x4::Scale(double x, double y, double z) {
  Matrix4x4 r;
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  return r;
}

// RotationX(90) takes (0, 1, 0) to (0, 0, -1); swapping the two sine signs would reverse the turn.
Matrix4x4 Matrix4x4::RotationX(double degrees) {
  const double c = std::cos(Radians(degrees));
  const double s = std::sin(Radians(degrees));
  Matrix4x4 r;
  r.m[1][1] = c;
  r.m[1][2] = s;
  r.m[2][1] = -s;
  r.m[2][2] = c;
  return r;
}

// The minus sits above the diagonal here, unlike in X and Z, because the cyclic axis order runs
// from Z to X. RotationY(90) takes (1, 0, 0) to (0, 0, 1).
Matrix4x4 Matrix4x4::RotationY(double degrees) {
  const double c = std::cos(Radians(degrees));
  const double s = std::sin(Radians(degrees));
  Matrix4x4 r;
  r.m[0][0] = c;
  r.m[0][2] = -s;
  r.m[2][0] = s;
  r.m[2][2] = c;
  return r;
}

Matrix4x4 Matrix4x4::RotationZ(double degrees) {
  const double c = std::cos(Radians(degrees));
  const double s = std::sin(Radians(degrees));
  Matrix4x4 r;
  r.m[0][0] = c;
  r.m[0][1] = s;
  r.m[1][0] = -s;
  r.m[1][1] = c;
  return r;
}

Matrix4x4 Matrix4x4::AimZAxis(const Vector3D& direction, const Vector3D& up, double roll) {
  const double length = direction.Length();
  if (length < 1e-10) return Identity();
  const Vector3D z{direction.x / length, direction.y / length, direction.z / length};
  Vector3D x = up.Cross(z);
  // A near-zero cross product means up is parallel to z or itself tiny. The substitute is X unless
  // z lies close to X, where Y is taken so the second cross product cannot vanish too.
  if (x.Length() < 1e-6) {
    const Vector3D other = std::abs(z.x) < 0.9 ? Vector3D{1, 0, 0} : Vector3D{0, 1, 0};
    x = other.Cross(z);
  }
  x = x.Normalize();
  Vector3D y = z.Cross(x).Normalize();
  if (roll != 0.0) {
    const double c = std::cos(roll);
    const double s = std::sin(roll);
    // Both rolled axes are computed from the old x and y before either is replaced. A roll of pi/2
    // moves X onto the old Y and Y onto the negated old X.
    const Vector3D rx{c * x.x + s * y.x, c * x.y + s * y.y, c * x.z + s * y.z};
    const Vector3D ry{c * y.x - s * x.x, c * y.y - s * x.y, c * y.z - s * x.z};
    x = rx;
    y = ry;
  }
  return Matrix4x4({0, 0, 0}, x, y, z);
}

Matrix4x4 Matrix4x4::FromVector(const Vector3D& v) {
  const double length = v.Length();
  if (length < 1e-10) return {};
  const Vector3D n = v.Normalize();
  // Switching the helper axis near Z keeps the cross product well away from zero. For v = (0, 0,
  // 2) the helper is X, giving axes (0, -2, 0), (2, 0, 0) and (0, 0, 2).
  const Vector3D up = std::abs(n.z) < 0.9 ? Vector3D(0.0, 0.0, 1.0) : Vector3D(1.0, 0.0, 0.0);
  const Vector3D r = up.Cross(n).Normalize();
  const Vector3D u = n.Cross(r).Normalize();
  return Matrix4x4(v, r * length, u * length, n * length);
}

Matrix4x4 Matrix4x4::Multiply(const Matrix4x4& b) const {
  Matrix4x4 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
    // The bare m[i][3] stands for b's assumed bottom-right 1. Translation(1, 0, 0) times Scale(2,
    // 2, 2) takes (1, 0, 0) to (3, 0, 0).
    r.m[i][3] = m[i][0] * b.m[0][3] + m[i][1] * b.m[1][3] + m[i][2] * b.m[2][3] + m[i][3];
  }
  return r;
}

double Matrix4x4::Determinant() const {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

Matrix4x4 Matrix4x4::Transpose() const {
  Matrix4x4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m[j][i];
  return r;
}

Matrix4x4 Matrix4x4::Inverse() const {
  Matrix4x4 r;
  if (!TryInverse(r)) throw std::runtime_error("Matrix4x4: singular matrix, cannot invert");
  return r;
}

bool Matrix4x4::TryInverse(Matrix4x4& result) const {
  // Gauss-Jordan with partial pivoting on [M | I]; row 3 takes part, so any
  // invertible matrix inverts, affine or not.
  double a[4][8];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      a[i][j] = m[i][j];
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  }
  for (int j = 0; j < 4; ++j) {
    int pivotRow = j;
    for (int t = j + 1; t < 4; ++t)
      if (std::abs(a[t][j]) > std::abs(a[pivotRow][j])) pivotRow = t;
    const double pivot = a[pivotRow][j];
    // The limit applies to each pivot, not to the determinant: Scale(1e-5, 1e-5, 1e-5) still
    // inverts although its determinant is 1e-15.
    if (std::abs(pivot) < 1e-12) return false;
    if (pivotRow != j)
      for (int k = 0; k < 8; ++k) std::swap(a[j][k], a[pivotRow][k]);
    for (int k = 0; k < 8; ++k) a[j][k] /= pivot;
    for (int i = 0; i < 4; ++i) {
      if (i == j) continue;
      // Saved first because the loop below overwrites a[i][j] while the factor is still needed.
      const double f = a[i][j];
      for (int k = 0; k < 8; ++k) a[i][k] -= a[j][k] * f;
    }
  }
  // Written only after every pivot has passed, and from the work array, so result may be the
  // matrix being inverted.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) result.m[i][j] = a[i][j + 4];
  return true;
}

// The tolerance makes equality non-transitive: cells of 0, 0.8e-9 and 1.6e-9 match pairwise in
// sequence, but the first and last differ.
bool Matrix4x4::operator==(const Matrix4x4& o) const {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (std::abs(m[i][j] - o.m[i][j]) > 1e-9) return false;
  return true;
}

std::string Matrix4x4::ToString() const {
  std::ostringstream out;
  // Keeps the decimal point and omits digit grouping whatever the global locale is.
  out.imbue(std::locale::classic());
  out << "Matrix4x4(\n";
  for (const auto& row : m)
    out << "  [" << row[0] << ", " << row[1] << ", " << row[2] << ", " << row[3] << "]\n";
  out << ")";
  return out.str();
}

}  // namespace kestrune
