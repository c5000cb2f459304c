// Channel switches of a standard material (colour, luminance, ...). Kept in the
// material's own container so that copies and saved scenes carry them.
#pragma once

#include <cinema/scene.h>

namespace cinema {

enum : Int32 { CHANNEL_COLOR = 0, CHANNEL_LUMINANCE = 1, CHANNEL_TRANSPARENCY = 2, CHANNEL_REFLECTION = 3 };
// Container id of channel c's switch.
constexpr Int32 MATERIAL_CHANNEL_SWITCH_BASE = 2000;

void SetMaterialChannelState(BaseMaterial* mat, Int32 channel, Bool on);
Bool GetMaterialChannelState(const BaseMaterial* mat, Int32 channel);

} // namespace cinema
