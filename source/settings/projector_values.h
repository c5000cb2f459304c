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
enum class HeldValue { Kept, Held, Collapsed, NotANumber };
inline HeldValue Worse(HeldValue a, HeldValue b) { return a > b ? a : b; }
// Holds p within the scene's range and says what that did: a coordinate beyond the range
// (infinite ones too) goes to the range's edge on its side (Held), one that is not a
// number to 0 (NotANumber).
HeldValue HoldPosition(Vector& p);
// Holds a placement: its offset as a position; an axis with a coordinate beyond the range
// keeps its direction at unit length, one with a coordinate that is not a number becomes
// the world's.
HeldValue HoldPlacement(Matrix& m);

// Holds a parent's placement that collapses what it carries (an axis scaled to nothing):
// such an axis reads square to the other two, at their mean length, or as the world's
// where they give none (Collapsed); the offset stays.
HeldValue HoldCollapsedAxes(Matrix& m);

// Where a projector stands and how it is turned in the world, as its light and its optics
// read it: the offset held within the scene's range whatever its parents hold (a parent
// that scales it to nothing held by HoldCollapsedAxes, so that it keeps its own offset
// from that parent), and the
// axes of unit length and square to each other, so that no parent's scale or shear
// changes its beam. Each placement of the chain is held before it is multiplied, so no
// product overflows. held, when given, receives what holding did anywhere in the chain.
Matrix ProjectorWorldFrame(const BaseObject* op, HeldValue* held = nullptr);

// The picture a custom projector's chip can have: each side 1 to kMaxProjectorPixels
// pixels, at any shape, as a custom projector preset may hold it.
inline constexpr Int32 kMaxProjectorPixels = 1000000;
inline constexpr Int32 kDefaultResolutionX = 1920;
inline constexpr Int32 kDefaultResolutionY = 1080;
enum class ResolutionHeld { Kept, Held, NoPicture };
// Reads width x height within that range and says what that did. A side below one pixel
// reads as one (NoPicture); a side beyond the range brings both sides down by one factor,
// so the picture keeps its shape as far as whole pixels allow (Held). Only the values
// read are changed: the caller keeps what is stored.
ResolutionHeld HoldResolution(Int32& width, Int32& height);
// A custom projector's stored resolution as its readers take it (see HoldResolution);
// said, when given, receives what holding did.
void ReadResolution(const BaseContainer* bc, Int32& width, Int32& height, ResolutionHeld* said = nullptr);
// The console line for a resolution that was held: "its resolution 0 x 0 has no pixels;
// read as 1 x 1"; empty when it was kept.
String HeldResolutionText(Int32 storedWidth, Int32 storedHeight);
// The same line for the resolution a projector's data stores; empty when it stores none.
String StoredResolutionHeld(const BaseContainer* bc);

// Whether a custom projector's brightness (5003), as its light reads it, gives no light:
// 0 lm or below, which the light reads as none.
bool CustomBrightnessGivesNoLight(const BaseContainer* bc);
// The line that says so: "its brightness -5000 lm lies below 0; read as 0 lm, it gives no
// light"; empty where the brightness gives light or the projector is from the catalogue.
String NoLightBrightnessText(const BaseContainer* bc);

// The projector's default of a stored number (0 or the null vector for an id without one).
Float ProjectorFloatDefault(Int32 id);
Vector ProjectorVectorDefault(Int32 id);

} // namespace cinema
