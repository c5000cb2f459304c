// Object handles: where the pointer moves a handle under its constraint, and the base
// handle detection and drag step of object plug-ins.
#include <cinema/basedraw.h>
#include <cinema/plugins.h>

#include <cmath>

namespace cinema {

namespace {

// The ray under a pixel, in world space.
void PixelRay(const BaseView* bd, const Vector& mouse, Vector& origin, Vector& dir) {
  const Matrix cam = bd->GetCameraMatrix();
  if (bd->IsPerspective()) {
    origin = cam.off;
    dir = bd->SW(Vector(mouse.x, mouse.y, 1)) - origin;
  } else {
    origin = bd->SW(Vector(mouse.x, mouse.y, 0));
    dir = cam.v3;
  }
}

// Where the ray o + t d meets the plane through p with normal n; false when parallel.
bool HitPlane(const Vector& o, const Vector& d, const Vector& p, const Vector& n, Vector& hit) {
  const Float den = maxon::Dot(n, d);
  if (!(std::fabs(den) > 1e-15 * std::sqrt(d.GetSquaredLength() * n.GetSquaredLength()))) return false;
  hit = o + d * (maxon::Dot(n, p - o) / den);
  return true;
}

// A world plane normal in the object space of mg (planes map through the transpose).
Vector NormalToObject(const Matrix& mg, const Vector& n) {
  return Vector(maxon::Dot(n, mg.v1), maxon::Dot(n, mg.v2), maxon::Dot(n, mg.v3));
}

} // namespace

Vector HandleInfo::CalculateNewPosition(const BaseView* bd, const Matrix& mg, const Vector& mouse) const {
  if (!bd) return position;
  const Matrix inv = ~mg;
  if (mg.GetDeterminant() == 0) return position;
  Vector wo, wd;
  PixelRay(bd, mouse, wo, wd);
  // Everything in the object's space: an affine map keeps rays and planes.
  const Vector o = inv * wo, d = inv.TransformVector(wd);
  Vector hit;
  switch (type) {
    case HANDLECONSTRAINTTYPE::LINEAR: {
      const Vector u = direction;
      const Float a = maxon::Dot(u, u), b = maxon::Dot(u, d), c = maxon::Dot(d, d);
      const Vector w0 = position - o;
      const Float den = a * c - b * b;
      if (!(a > 0) || !(std::fabs(den) > 1e-15 * a * c)) return position;
      const Float s = (b * maxon::Dot(d, w0) - c * maxon::Dot(u, w0)) / den;
      return position + u * s;
    }
    case HANDLECONSTRAINTTYPE::PLANAR:
      return HitPlane(o, d, position, direction, hit) ? hit : position;
    case HANDLECONSTRAINTTYPE::RADIAL: {
      if (!HitPlane(o, d, center, direction, hit)) return position;
      const Vector n = direction.GetNormalized();
      Vector v = hit - center;
      v -= n * maxon::Dot(v, n);
      const Float len = v.GetLength();
      if (!(len > 1e-12)) return position;
      return center + v * (radius / len);
    }
    case HANDLECONSTRAINTTYPE::FREE:
    default: {
      const Vector n = NormalToObject(mg, bd->GetCameraMatrix().v3);
      return HitPlane(o, d, position, n, hit) ? hit : position;
    }
  }
}

Int32 ObjectData::DetectHandle(BaseObject* op, BaseDraw* bd, Int32 x, Int32 y, QUALIFIER qualifier) {
  (void)qualifier;
  if (!op || !bd) return -1;
  const Matrix mg = op->GetMg();
  const Int32 n = GetHandleCount(op);
  for (Int32 i = 0; i < n; ++i) {
    HandleInfo info;
    GetHandle(op, i, info);
    if (info.type == HANDLECONSTRAINTTYPE::INVALID) continue;
    if (bd->PointInRange(mg * info.position, x, y, 10)) return i;
  }
  return -1;
}

Bool ObjectData::MoveHandle(BaseObject* op, BaseObject* undo, const Vector& mouse, Int32 i, QUALIFIER qualifier,
                            BaseDraw* bd) {
  (void)undo;
  (void)qualifier;
  if (!op || !bd) return false;
  HandleInfo info;
  GetHandle(op, i, info);
  if (info.type == HANDLECONSTRAINTTYPE::INVALID) return true;
  SetHandle(op, i, info.CalculateNewPosition(bd, op->GetMg(), mouse), info);
  return true;
}

} // namespace cinema
