#include "BeamFrustum.h"

#include <cmath>

namespace kestrune {

namespace {

Vector3D UnitOrAsIs(const Vector3D& v) {
  const double l2 = v.LengthSquared();
  return l2 > 0.0 ? v * (1.0 / std::sqrt(l2)) : v;
}

}  // namespace

BeamFrustum MakeBeamFrustum(const Vector3D& p, const Vector3D& a, const Vector3D& b, const Vector3D& c, double l,
                            double r, double bo, double t, double margin) {
  const double w = (r - l) * margin;
  const double h = (t - bo) * margin;
  l -= w;
  r += w;
  bo -= h;
  t += h;
  BeamFrustum f;
  const Vector3D normals[5] = {c, a - c * l, c * r - a, b - c * bo, c * t - b};
  for (int i = 0; i < 5; ++i) {
    f.planes[size_t(i)].normal = UnitOrAsIs(normals[i]);
    f.planes[size_t(i)].d = -f.planes[size_t(i)].normal.Dot(p);
  }
  // Points on the camera's own plane are not in front of it.
  f.planes[0].d -= 1e-6;
  return f;
}

bool BeamMayReach(const BeamFrustum& frustum, const Vector3D (&corners)[8]) {
  for (const BeamPlane& plane : frustum.planes) {
    bool allOutside = true;
    for (const Vector3D& q : corners) {
      // Written so that a value that is not a number counts as outside.
      if (plane.normal.Dot(q) + plane.d >= 0.0) {
        allOutside = false;
        break;
      }
    }
    if (allOutside) return false;
  }
  return true;
}

}  // namespace kestrune
