// The closed sets the Custom Projector's values and handles take: the handles by their
// numbers, the driving input, the frame choice and the lens of none. Apart from the
// container's ids (settings/projector_params.h), so that a header needing only these
// leaves the units that include it alone when an id changes.
#pragma once

#include <cinema/types.h>

namespace cinema {

// The projector's handles, by the number the host knows them under.
enum class ProjectorHandle : Int32 {
  Body = 0,
  BodyCentre = 1,
  AimPoint = 2,
  ScreenWidth = 3,
  ShiftTile = 4,
  Banking = 5,
  Rig = 6,
  GaugeRatio = 7,   // the throw-ratio gauge: its ratio marker,
  GaugePlace = 8,   // its place in the view
  GaugeSize = 9,    // and its size
};
inline constexpr Int32 kProjectorHandleCount = 10;
constexpr Int32 HandleId(ProjectorHandle h) { return Int32(h); }
constexpr bool IsGaugeHandle(Int32 i) {
  return i >= HandleId(ProjectorHandle::GaugeRatio) && i <= HandleId(ProjectorHandle::GaugeSize);
}

// What the driving-input parameter holds: the quantity the user sets, the others follow.
enum class DrivingInput : Int32 { Width = 1, Distance = 2, PixelSize = 3, Illuminance = 4 };

// Values of the frame choice: no frame, the custom frame, or a catalogue frame as its
// accessory id above FRAME_CHOICE_ACCESSORY.
enum : Int32 { FRAME_CHOICE_NONE = 0, FRAME_CHOICE_CUSTOM = 1, FRAME_CHOICE_ACCESSORY = 1000 };
// The lens id of no lens: the lens is chosen automatically.
inline constexpr Int32 kNoLens = 0;

// Every custom field shown.
inline constexpr Int32 kAllCustomFields = 2147483647;

} // namespace cinema
