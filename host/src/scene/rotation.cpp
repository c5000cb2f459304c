#include <cinema/rotation.h>

#include <algorithm>
#include <cmath>

namespace cinema {

Mat3 Mat3::operator~() const {
  const Float det = GetDeterminant();
  if (det == 0 || !std::isfinite(det)) return Mat3(Vector(), Vector(), Vector());
  const Vector r1 = maxon::Cross(v2, v3) / det;
  const Vector r2 = maxon::Cross(v3, v1) / det;
  const Vector r3 = maxon::Cross(v1, v2) / det;
  return Mat3(Vector(r1.x, r2.x, r3.x), Vector(r1.y, r2.y, r3.y), Vector(r1.z, r2.z, r3.z));
}

Matrix HPBToMatrix(const Vector& hpb, ROTATIONORDER) {
  const Float sh = std::sin(hpb.x), ch = std::cos(hpb.x);
  const Float sp = std::sin(hpb.y), cp = std::cos(hpb.y);
  const Float sb = std::sin(hpb.z), cb = std::cos(hpb.z);
  const Mat3 heading(Vector(ch, 0, sh), Vector(0, 1, 0), Vector(-sh, 0, ch));
  const Mat3 pitch(Vector(1, 0, 0), Vector(0, cp, -sp), Vector(0, sp, cp));
  const Mat3 bank(Vector(cb, -sb, 0), Vector(sb, cb, 0), Vector(0, 0, 1));
  return Matrix(Vector(), heading * pitch * bank);
}

Vector MatrixToHPB(const Mat3& m, ROTATIONORDER) {
  const Vector x = m.v1.GetNormalized();
  const Vector y = m.v2.GetNormalized();
  const Vector z = m.v3.GetNormalized();
  // z = (-cos p sin h, sin p, cos p cos h); x.y = -sin b cos p; y.y = cos b cos p.
  const Float sp = std::clamp(z.y, -1.0, 1.0);
  const Float pitch = std::asin(sp);
  Float heading, bank;
  if (std::sqrt(z.x * z.x + z.z * z.z) > 1e-9) {
    heading = std::atan2(-z.x, z.z);
    bank = std::atan2(-x.y, y.y);
  } else {
    // Gimbal lock: heading and bank turn about the same axis; the bank is taken as 0,
    // and then x = (cos h, 0, sin h).
    heading = std::atan2(x.z, x.x);
    bank = 0.0;
  }
  // atan2 may answer -pi; the range is (-pi, pi].
  auto half = [](Float a) { return a <= -M_PI ? a + 2 * M_PI : a; };
  return Vector(half(heading) + 0.0, pitch + 0.0, half(bank) + 0.0);
}

Vector MatrixToHPB(const Matrix& m, ROTATIONORDER order) { return MatrixToHPB(m.GetSqMat(), order); }

Vector GetOptimalAngle(const Vector& orot, const Vector& nrot, ROTATIONORDER) {
  auto nearest = [](Float from, Float to) {
    const Float turn = 2 * M_PI;
    return to + turn * std::round((from - to) / turn);
  };
  return Vector(nearest(orot.x, nrot.x), nearest(orot.y, nrot.y), nearest(orot.z, nrot.z));
}

} // namespace cinema
