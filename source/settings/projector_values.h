// Numbers a projector reads from its own container. A stored value that is not a finite
// number (a damaged or hostile file, a NaN written by a script) reads as its default, so
// that no clamp further on has to expect NaN or infinity: a NaN survives every min, max
// and clamp. Every read of a number from a projector's container goes through here.
#pragma once

#include <cinema/cinema.h>

#include <string>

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
// Holds p within the scene's range and says what that did: a coordinate beyond the range
// (infinite ones too) goes to the range's edge on its side (Held), one that is not a
// number to 0 (NotANumber).
HeldValue HoldPosition(Vector& p);
// Holds a placement: its offset as a position; an axis with a coordinate beyond the range
// keeps its direction at unit length, one with a coordinate that is not a number becomes
// the world's.
HeldValue HoldPlacement(Matrix& m);

// Where a projector stands and how it is turned in the world, as its light and its optics
// read it: the offset held within the scene's range whatever its parents hold, and the
// axes of unit length and square to each other, so that no parent's scale or shear
// changes its beam. Each placement of the chain is held before it is multiplied, so no
// product overflows. held, when given, receives what holding did anywhere in the chain.
Matrix ProjectorWorldFrame(const BaseObject* op, HeldValue* held = nullptr);

// The picture a custom projector's chip can have: each side 1 to kMaxProjectorPixels, the
// longer side at most kMaxPictureAspect times the shorter. The catalogue's largest chips
// are 4096 x 2160 and its widest 1.9:1; a 16K side is four times that, and 4:1 is wider
// than any cinema or blended format (32:9 is 3.6:1). Beyond them the picture's height or
// width runs to nothing or to millions of metres, and its lux with it.
inline constexpr Int32 kMaxProjectorPixels = 16384;
inline constexpr Int32 kMaxPictureAspect = 4;
inline constexpr Int32 kDefaultResolutionX = 1920;
inline constexpr Int32 kDefaultResolutionY = 1080;
enum class ResolutionHeld { Kept, Held, NoPicture };
// Holds width x height within that range and says what that did: a side beyond the range
// goes to its edge, then the shorter side grows until the aspect is within its limit
// (Held); a side below one pixel is no picture, read as the default 1920 x 1080 (NoPicture).
ResolutionHeld HoldResolution(Int32& width, Int32& height);
// What holding did, in the words the console and the planning run say it ("its resolution
// 100000 x 1 lies beyond what a projector has; held to 16384 x 4096"); empty when kept.
std::string HeldResolutionText(Int32 storedWidth, Int32 storedHeight, Int32 width, Int32 height, ResolutionHeld held);
// What the last load of a projector held of its resolution, kept by the projector's
// identity for the planning run, which runs after the load; empty when it was kept. Any
// thread; a lock guards the notes.
void NoteHeldResolution(const BaseObject* op, const std::string& text);
std::string HeldResolutionAtLoad(const BaseObject* op);

// The projector's default of a stored number (0 or the null vector for an id without one).
Float ProjectorFloatDefault(Int32 id);
Vector ProjectorVectorDefault(Int32 id);

} // namespace cinema
