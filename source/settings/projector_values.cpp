#include "settings/projector_values.h"

#include <algorithm>
#include <cmath>

namespace cinema {
namespace {

bool Finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Float ReadFloat(const BaseContainer* bc, Int32 id, Float fallback) {
  if (!bc) return fallback;
  const Float v = bc->GetFloat(id, fallback);
  return std::isfinite(v) ? v : fallback;
}

Vector ReadVector(const BaseContainer* bc, Int32 id, const Vector& fallback) {
  if (!bc) return fallback;
  const Vector v = bc->GetVector(id, fallback);
  return Finite(v) ? v : fallback;
}

} // namespace

Float ProjectorFloat(const BaseContainer* bc, Int32 id) {
  if (!bc) return 0.0;
  const Float v = bc->GetFloat(id);
  return std::isfinite(v) ? v : ProjectorFloatDefault(id);
}
Float ProjectorFloat(const BaseContainer& bc, Int32 id) { return ProjectorFloat(&bc, id); }
Float ProjectorFloat(const BaseContainer* bc, Int32 id, Float fallback) { return ReadFloat(bc, id, fallback); }
Float ProjectorFloat(const BaseContainer& bc, Int32 id, Float fallback) { return ReadFloat(&bc, id, fallback); }

Vector ProjectorVector(const BaseContainer* bc, Int32 id) {
  if (!bc) return Vector();
  const Vector v = bc->GetVector(id);
  return Finite(v) ? v : ProjectorVectorDefault(id);
}
Vector ProjectorVector(const BaseContainer& bc, Int32 id) { return ProjectorVector(&bc, id); }
Vector ProjectorVector(const BaseContainer* bc, Int32 id, const Vector& fallback) {
  return ReadVector(bc, id, fallback);
}
Vector ProjectorVector(const BaseContainer& bc, Int32 id, const Vector& fallback) {
  return ReadVector(&bc, id, fallback);
}

Float BoundedLength(Float v) {
  return std::isfinite(v) ? std::clamp(v, -kSceneCoordinateLimit, kSceneCoordinateLimit) : 0.0;
}

Vector BoundedPosition(const Vector& p) { return Vector(BoundedLength(p.x), BoundedLength(p.y), BoundedLength(p.z)); }

HeldValue HoldPosition(Vector& p) {
  if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) {
    p = BoundedPosition(p);
    return HeldValue::NotANumber;
  }
  const Vector held = BoundedPosition(p);
  const bool same = held.x == p.x && held.y == p.y && held.z == p.z;
  p = held;
  return same ? HeldValue::Kept : HeldValue::Held;
}

HeldValue HoldPlacement(Matrix& m) {
  HeldValue result = HoldPosition(m.off);
  const Vector world[3] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)};
  Vector* axes[3] = {&m.v1, &m.v2, &m.v3};
  for (int i = 0; i < 3; ++i) {
    Vector& a = *axes[i];
    if (std::isnan(a.x) || std::isnan(a.y) || std::isnan(a.z)) {
      a = world[i];
      result = HeldValue::NotANumber;
      continue;
    }
    const Float largest = std::max({std::abs(a.x), std::abs(a.y), std::abs(a.z)});
    if (largest <= kSceneCoordinateLimit) continue;
    // Scaled by its largest coordinate first, so that its length cannot overflow; an
    // infinite coordinate counts one, the finite ones nothing beside it.
    const auto part = [largest](Float c) { return std::isinf(largest) ? (std::isinf(c) ? std::copysign(1.0, c) : 0.0) : c / largest; };
    a = Vector(part(a.x), part(a.y), part(a.z));
    a = a / a.GetLength();
    result = Worse(result, HeldValue::Held);
  }
  return result;
}

} // namespace cinema
