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
      // The pointer's foot on the line's picture, then the point of the line under it:
      // the handle follows the pointer along the line as seen.
      const Vector a = bd->WS(mg * position), b = bd->WS(mg * (position + direction));
      const bool inFront = !bd->IsPerspective() || (a.z > 0 && b.z > 0);
      const Float ex = b.x - a.x, ey = b.y - a.y, el = ex * ex + ey * ey;
      Vector m = mouse;
      if (inFront && el > 1e-18) {
        const Float k = ((mouse.x - a.x) * ex + (mouse.y - a.y) * ey) / el;
        m = Vector(a.x + ex * k, a.y + ey * k, 0);
      }
      Vector fo, fd;
      PixelRay(bd, m, fo, fd);
      const Vector lo = inv * fo, ld = inv.TransformVector(fd);
      // The point of the line nearest to that ray (they meet when m is on the picture).
      const Vector& u = direction;
      const Float uu = maxon::Dot(u, u), ud = maxon::Dot(u, ld), dd = maxon::Dot(ld, ld);
      const Vector w0 = position - lo;
      const Float den = uu * dd - ud * ud;
      if (!(uu > 0) || !(std::fabs(den) > 1e-15 * uu * dd)) return position;
      return position + u * ((ud * maxon::Dot(ld, w0) - dd * maxon::Dot(u, w0)) / den);
    }
    case HANDLECONSTRAINTTYPE::INVALID:
      return position;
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
