// Channel switches of a standard material (colour, luminance, ...). Kept in the
// material's own container so that copies and saved scenes carry them.
#pragma once

#include <cinema/scene.h>

namespace cinema {

enum : Int32 { CHANNEL_COLOR = 0, CHANNEL_LUMINANCE = 1, CHANNEL_TRANSPARENCY = 2, CHANNEL_REFLECTION = 3 };
// Container id of channel c's switch.
constexpr Int32 MATERIAL_CHANNEL_SWITCH_BASE = 2000;

// Parameters of a standard material, in its own container. The renderer reads each
// channel's colour, brightness and shader; the others are kept and copied with the
// material.
enum : Int32 {
  MAT_PREVIEW_SIZE = 500,  // texture preview size code
  MAT_BODY_SWITCH = 504,   // written 1 on body materials; kept and copied
  MAT_TRANSPARENCY_REFRACTION = 1005,  // 1: light passes the surface without bending
  MAT_COLOR = 2100,
  MAT_COLOR_BRIGHTNESS = 2101,
  MAT_LUMINANCE = 2300,
  MAT_LUMINANCE_BRIGHTNESS = 2301,
  MAT_LUMINANCE_MIX = 2302,
  MAT_LUMINANCE_MIX_MODE = 2303,
  MAT_TRANSPARENCY = 2400,
  MAT_TRANSPARENCY_BRIGHTNESS = 2401,
  MAT_TRANSPARENCY_MIX_MODE = 2403,
  MAT_COLOR_SHADER = 8000,
  MAT_LUMINANCE_SHADER = 8002,
  MAT_TRANSPARENCY_SHADER = 8003,
};

BWHOST_API void SetMaterialChannelState(BaseMaterial* mat, Int32 channel, Bool on);
BWHOST_API Bool GetMaterialChannelState(const BaseMaterial* mat, Int32 channel);

} // namespace cinema
