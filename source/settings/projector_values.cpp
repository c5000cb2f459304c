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

} // namespace cinema
