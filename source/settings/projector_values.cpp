#include "settings/projector_values.h"

#include "ground/square_frame.h"
#include "settings/projector_params.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string>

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
  // An infinite coordinate is held at the edge it runs towards, as a far one is.
  const auto hold = [](Float c) { return std::isnan(c) ? 0.0 : std::clamp(c, -kSceneCoordinateLimit, kSceneCoordinateLimit); };
  const bool nan = std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z);
  const Vector held(hold(p.x), hold(p.y), hold(p.z));
  const bool same = held.x == p.x && held.y == p.y && held.z == p.z;
  p = held;
  return nan ? HeldValue::NotANumber : same ? HeldValue::Kept : HeldValue::Held;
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

HeldValue HoldCollapsedAxes(Matrix& m) {
  Vector* axes[3] = {&m.v1, &m.v2, &m.v3};
  const Vector world[3] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)};
  Float lengths[3];
  for (int i = 0; i < 3; ++i) lengths[i] = axes[i]->GetLength();
  const Float longest = std::max({lengths[0], lengths[1], lengths[2]});
  // Collapsed: of no length, or a millionth of the longest and less than a millionth
  // of a unit (so that an honest thin scale stays).
  const auto collapsed = [&](int i) { return !(lengths[i] > 1e-12) || (lengths[i] < 1e-6 && lengths[i] < 1e-6 * longest); };
  HeldValue said = HeldValue::Kept;
  for (int i = 0; i < 3; ++i) {
    if (!collapsed(i)) continue;
    said = HeldValue::Collapsed;
    const int a = (i + 1) % 3, b = (i + 2) % 3;
    Vector square = maxon::Cross(*axes[a], *axes[b]);
    const Float l = square.GetLength();
    if (!collapsed(a) && !collapsed(b) && l > 1e-9 * lengths[a] * lengths[b]) {
      *axes[i] = square / l * (0.5 * (lengths[a] + lengths[b]));
    } else {
      *axes[i] = world[i];
    }
    lengths[i] = axes[i]->GetLength();
  }
  return said;
}

namespace {

// v less its parts along the unit vectors given, at unit length; fallback where nothing
// of it is left.
Vector SquareTo(Vector v, std::initializer_list<Vector> units, const Vector& fallback) {
  for (const Vector& u : units) v -= u * maxon::Dot(v, u);
  const Float length = v.GetLength();
  return length > 1e-9 ? v / length : fallback;
}

// A unit vector square to unit u; the Z axis for a u that is not a number.
Vector AnySquareTo(const Vector& u) {
  Vector square, other;
  BwSquareFrame(u, square, other);
  return square.GetLength() > 0.0 ? square : Vector(0, 0, 1);
}

// The placement of op in the world, each placement of its chain held before it is
// multiplied; said receives the worse of what holding did.
Matrix HeldWorld(const BaseObject* op, HeldValue& said) {
  // A projector in a generator's cache stands in its generator.
  const BaseObject* up = op->GetUp() ? op->GetUp() : op->GetCacheParent();
  Matrix ml = op->GetMl();
  said = Worse(said, HoldPlacement(ml));
  if (!up) return ml;
  Matrix parent = HeldWorld(up, said);
  said = Worse(said, HoldCollapsedAxes(parent));
  Matrix mg = parent * ml;
  said = Worse(said, HoldPlacement(mg));
  return mg;
}

} // namespace

Matrix ProjectorWorldFrame(const BaseObject* op, HeldValue* held) {
  HeldValue said = HeldValue::Kept;
  const Matrix mg = op ? HeldWorld(op, said) : Matrix();
  if (held) *held = said;
  // The axes square to each other at unit length, in the order the beam needs them: its
  // direction, then across the picture, then up it; a mirrored chain stays mirrored.
  Matrix frame;
  frame.off = mg.off;
  const Float zLength = mg.v3.GetLength();
  frame.v3 = zLength > 1e-9 ? mg.v3 / zLength : SquareTo(maxon::Cross(mg.v1, mg.v2), {}, Vector(0, 0, 1));
  frame.v1 = SquareTo(mg.v1, {frame.v3}, AnySquareTo(frame.v3));
  frame.v2 = SquareTo(mg.v2, {frame.v3, frame.v1}, maxon::Cross(frame.v3, frame.v1));
  return frame;
}

ResolutionHeld HoldResolution(Int32& width, Int32& height) {
  ResolutionHeld said = ResolutionHeld::Kept;
  if (width < 1 || height < 1) {
    width = std::max<Int32>(width, 1);
    height = std::max<Int32>(height, 1);
    said = ResolutionHeld::NoPicture;
  }
  const Int32 longer = std::max(width, height);
  if (longer <= kMaxProjectorPixels) return said;
  // Both sides by the factor that brings the longer to the limit, rounded to the nearest
  // pixel and at least one.
  const double factor = double(kMaxProjectorPixels) / double(longer);
  const auto scaled = [factor](Int32 side) {
    return std::clamp<Int32>(Int32(std::lround(double(side) * factor)), 1, kMaxProjectorPixels);
  };
  width = scaled(width);
  height = scaled(height);
  return said == ResolutionHeld::Kept ? ResolutionHeld::Held : said;
}

void ReadResolution(const BaseContainer* bc, Int32& width, Int32& height, ResolutionHeld* said) {
  width = bc ? bc->GetInt32(PROJ_RES_X, kDefaultResolutionX) : kDefaultResolutionX;
  height = bc ? bc->GetInt32(PROJ_RES_Y, kDefaultResolutionY) : kDefaultResolutionY;
  const ResolutionHeld held = HoldResolution(width, height);
  if (said) *said = held;
}

String HeldResolutionText(Int32 storedWidth, Int32 storedHeight) {
  Int32 width = storedWidth, height = storedHeight;
  const ResolutionHeld held = HoldResolution(width, height);
  if (held == ResolutionHeld::Kept) return String();
  const String stored = String::IntToString(storedWidth) + String(" x ") + String::IntToString(storedHeight);
  const String read = String::IntToString(width) + String(" x ") + String::IntToString(height);
  if (held == ResolutionHeld::NoPicture) return String("its resolution ") + stored + String(" has no pixels; read as ") + read;
  return String("its resolution ") + stored + String(" lies beyond what a projector has; read as ") + read +
         String(", the stored value kept");
}

String StoredResolutionHeld(const BaseContainer* bc) {
  if (!bc || bc->FindIndex(PROJ_RES_X) < 0 || bc->FindIndex(PROJ_RES_Y) < 0) return String();
  return HeldResolutionText(bc->GetInt32(PROJ_RES_X), bc->GetInt32(PROJ_RES_Y));
}

bool CustomBrightnessGivesNoLight(const BaseContainer* bc) {
  return bc && bc->GetInt32(PROJ_SOURCE_MODE) != 0 && !(ProjectorFloat(bc, PROJ_LUMENS) > 0.0);
}

String NoLightBrightnessText(const BaseContainer* bc) {
  if (!CustomBrightnessGivesNoLight(bc)) return String();
  const Float lumens = ProjectorFloat(bc, PROJ_LUMENS);
  if (!(lumens < 0.0)) return String("its brightness 0 lm gives no light");
  // The shortest digits that read back as the stored value, whatever the locale.
  char digits[32];
  const auto written = std::to_chars(digits, digits + sizeof digits, lumens);
  return String("its brightness ") + String(std::string(digits, written.ptr).c_str()) +
         String(" lm lies below 0; read as 0 lm, it gives no light");
}

} // namespace cinema
