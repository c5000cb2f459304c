// Numbers a projector reads from its own container. A stored value that is not a finite
// number (a damaged or hostile file, a NaN written by a script) reads as its default, so
// that no clamp further on has to expect NaN or infinity: a NaN survives every min, max
// and clamp. Every read of a number from a projector's container goes through here.
#pragma once

#include <cinema/cinema.h>

namespace cinema {

// Scene coordinates and lengths a projector works with are held within this many
// centimetres of the origin: far beyond any installation, and small enough that squared
// distances and cross products stay finite.
inline constexpr Float kSceneCoordinateLimit = 1e12;

// The value under id; when it is not a finite number, the projector's default for id
// (0 for an id without one). An absent entry reads as 0, as the container's own getter.
Float ProjectorFloat(const BaseContainer* bc, Int32 id);
Float ProjectorFloat(const BaseContainer& bc, Int32 id);
// The same with the caller's default, used when the entry is absent or not finite.
Float ProjectorFloat(const BaseContainer* bc, Int32 id, Float fallback);
Float ProjectorFloat(const BaseContainer& bc, Int32 id, Float fallback);

// A vector with a component that is not finite reads as the default as a whole.
Vector ProjectorVector(const BaseContainer* bc, Int32 id);
Vector ProjectorVector(const BaseContainer& bc, Int32 id);
Vector ProjectorVector(const BaseContainer* bc, Int32 id, const Vector& fallback);
Vector ProjectorVector(const BaseContainer& bc, Int32 id, const Vector& fallback);

// A stored or computed point held within the scene's coordinate range: each coordinate
// clamped to +-kSceneCoordinateLimit, one that is not finite becomes 0.
Vector BoundedPosition(const Vector& p);
// A length held within [-kSceneCoordinateLimit, kSceneCoordinateLimit]; not finite gives 0.
Float BoundedLength(Float v);

// What holding a stored point or placement within the scene's range did to it; a later
// one is the worse.
enum class HeldValue { Kept, Held, NotANumber };
inline HeldValue Worse(HeldValue a, HeldValue b) { return a > b ? a : b; }
// Holds p as BoundedPosition does and says what that did: NotANumber when a coordinate
// was not a number, Held when it lay beyond the range (or was infinite).
HeldValue HoldPosition(Vector& p);
// Holds a placement: its offset as a position; an axis with a coordinate beyond the range
// keeps its direction at unit length, one with a coordinate that is not a number becomes
// the world's.
HeldValue HoldPlacement(Matrix& m);

// The projector's default of a stored number (0 or the null vector for an id without one).
Float ProjectorFloatDefault(Int32 id);
Vector ProjectorVectorDefault(Int32 id);

} // namespace cinema
