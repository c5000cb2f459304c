/*
 * Keeps each material channel's switch as a boolean in the material's container, at a base id plus
 * the channel number; an unset one reads off.
 */
#include <cinema/material_channels.h>

#include <cinema/basecontainer.h>

namespace cinema {

void SetMaterialChannelState(BaseMaterial* mat, Int32 channel, Bool on) {
  if (!mat || channel < 0) return;
  mat->GetDataInstance()->SetBool(MATERIAL_CHANNEL_SWITCH_BASE + channel, on);
}

Bool GetMaterialChannelState(const BaseMaterial* mat, Int32 channel) {
  if (!mat || channel < 0) return false;
  return mat->GetDataInstance()->GetBool(MATERIAL_CHANNEL_SWITCH_BASE + channel, false);
}

} // namespace cinema
