/*
 * Fits a plane by summing the points' spread about their centroid in a symmetric 3 x 3 matrix and
 * turning that matrix until it is diagonal. The axis with the smallest spread becomes the normal.
 */
#include "ground/plane_fit.h"

#include <algorithm>
#include <cmath>

namespace cinema {

std::optional<BwFittedPlane> BwFitPlane(std::span<const Vector> points) {
  if (points.size() < 3) return std::nullopt;
  Vector centroid;
  for (const Vector& pt : points) centroid += pt;
  centroid = centroid / double(points.size());
  // a holds the spread; v gathers the rotations, so its columns end as the axes belonging to a's
  // diagonal.
  double a[3][3] = {}, v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const Vector& pt : points) {
    const double d[3] = {pt.x - centroid.x, pt.y - centroid.y, pt.z - centroid.z};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) a[i][j] += d[i] * d[j];
  }
  // Jacobi rotations: the spread's smallest axis is the normal.
  for (int sweep = 0; sweep < 50; ++sweep) {
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    const double all = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
    // Measured against the diagonal, so the test does not depend on the model's scale; written
    // negated, it also stops on NaN.
    if (!(off > 1e-30 * all)) break;
    for (int p = 0; p < 2; ++p)
      for (int q = p + 1; q < 3; ++q) {
        const double apq = a[p][q];
        if (std::abs(apq) < 1e-300) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * apq);
        // The smaller of the two roots, which keeps each turn within 45 degrees: equal diagonal
        // entries give theta 0, t 1 and exactly 45.
        const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 3; ++k) {
          const double kp = a[k][p], kq = a[k][q];
          a[k][p] = c * kp - s * kq;
          a[k][q] = s * kp + c * kq;
        }
        for (int k = 0; k < 3; ++k) {
          const double pk = a[p][k], qk = a[q][k];
          a[p][k] = c * pk - s * qk;
          a[q][k] = s * pk + c * qk;
        }
        for (int k = 0; k < 3; ++k) {
          const double kp = v[k][p], kq = v[k][q];
          v[k][p] = c * kp - s * kq;
          v[k][q] = s * kp + c * kq;
        }
      }
  }
  int least = 0;
  for (int k = 1; k < 3; ++k)
    if (a[k][k] < a[least][least]) least = k;
  // Points along one line spread along one axis alone: no plane holds them rather than another.
  const double middle = std::min(a[(least + 1) % 3][(least + 1) % 3], a[(least + 2) % 3][(least + 2) % 3]);
  // The sums grow with the number of points, so the limit is a mean square of 1e-9, about 0.00003
  // units of spread. Coinciding points fail here too.
  if (!(middle > 1e-9 * double(points.size()))) return std::nullopt;
  const Vector normal(v[0][least], v[1][least], v[2][least]);
  const double l = normal.GetLength();
  if (!(l > 0.5)) return std::nullopt;
  return BwFittedPlane{normal / l, centroid};
}

}  // namespace cinema
