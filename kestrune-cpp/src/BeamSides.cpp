#include "BeamSides.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrune {

BeamSides BeamSides::OfCamera(const Vector3D& p, const Vector3D& a, const Vector3D& b, const Vector3D& c, double l,
                              double r, double bo, double t, double margin) {
  const double w = (r - l) * margin;
  const double h = (t - bo) * margin;
  l -= w;
  r += w;
  bo -= h;
  t += h;
  // The sides' frame looks along its -Z: the camera's axisZ is its -Z.
  const Vector3D rows[3] = {a, b, -c};
  double inverse[3][4];
  for (int i = 0; i < 3; ++i) {
    inverse[i][0] = rows[i].x;
    inverse[i][1] = rows[i].y;
    inverse[i][2] = rows[i].z;
    inverse[i][3] = -rows[i].Dot(p);
  }
  BeamSides sides;
  sides.Set(inverse, 0.5 * (l + r), 0.5 * (bo + t), 0.5 * (r - l), 0.5 * (t - bo), 0.0);
  return sides;
}

void BeamSides::Set(const double (&inverse)[3][4], double kx, double ky, double gw, double gh, double half) {
  std::memcpy(inverse_, inverse, sizeof inverse_);
  kx_ = kx;
  ky_ = ky;
  gw_ = gw;
  gh_ = gh;
  half_ = half;
  // Each side's value as rows of the frame's inverse: x and y across, z along the axis
  // (depth = -z), so a side's gradient is a row plus its slope per depth times the z row.
  const double(*m)[4] = inverse_;
  const double across[kCount][3] = {
      {1.0, 0.0, kx_ + gw_}, {-1.0, 0.0, -kx_ + gw_}, {0.0, 1.0, ky_ + gh_}, {0.0, -1.0, -ky_ + gh_}, {0.0, 0.0, 1.0}};
  for (int k = 0; k < kCount; ++k) {
    double n2 = 0.0;
    for (int c = 0; c < 3; ++c) {
      const double v = across[k][0] * m[0][c] + across[k][1] * m[1][c] + across[k][2] * m[2][c];
      n2 += v * v;
    }
    slope_[k] = std::sqrt(n2);
    if (!std::isfinite(slope_[k])) return;
  }
  dark_ = false;
}

void BeamSides::Beyond(const Vector3D& p, double (&g)[kCount]) const {
  const double(*m)[4] = inverse_;
  const double lx = m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3];
  const double ly = m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3];
  const double lz = m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3];
  const double depth = -lz, ex = lx - kx_ * depth, ey = ly - ky_ * depth;
  g[0] = ex - gw_ * depth - half_;
  g[1] = -ex - gw_ * depth - half_;
  g[2] = ey - gh_ * depth - half_;
  g[3] = -ey - gh_ * depth - half_;
  // Points on the lens's own plane are not in front of it.
  g[4] = lz + 1e-6;
}

bool BeamMayReach(const BeamSides& sides, const Vector3D* corners, int count, double reach) {
  if (sides.dark()) return false;
  constexpr int n = BeamSides::kCount;
  double margin[n];
  bool outside[n];
  for (int k = 0; k < n; ++k) {
    margin[k] = reach * sides.Slope(k);
    outside[k] = true;
  }
  double g[n];
  for (int i = 0; i < count; ++i) {
    sides.Beyond(corners[i], g);
    // Written so that a value that is not a number counts as beyond.
    for (int k = 0; k < n; ++k) outside[k] = outside[k] && !(g[k] <= margin[k]);
  }
  return std::none_of(outside, outside + n, [](bool o) { return o; });
}

}  // namespace kestrune
