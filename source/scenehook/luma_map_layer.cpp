/*
 * Makes one heat map overlay on first use and passes draw calls and legend picks to it, while the
 * free function at the end reaches a document's overlay through its scene hook.
 */
#include "scenehook/luma_map_layer.h"

#include "scenehook/projector_scenehook.h"

#include "ground/plugin_registrations.h"
#include "lux/luma_map_overlay.h"

#include <new>

namespace cinema {

// Defined here, where LumaMapOverlay is complete, because the unique_ptr cannot delete the type
// the header only declares.
LumaMapLayer::LumaMapLayer() = default;
LumaMapLayer::~LumaMapLayer() = default;

LumaMapOverlay* LumaMapLayer::Overlay() {
  if (!_overlay) _overlay.reset(new (std::nothrow) LumaMapOverlay());
  return _overlay.get();
}

LegendPick LumaMapLayer::PickLegend(BaseDraw* bd, Int32 x, Int32 y) {
  LumaMapOverlay* overlay = Overlay();
  return overlay ? overlay->PickLegend(bd, x, y) : LegendPick::None;
}

OverlayPlaceRange LumaMapLayer::LegendRange(BaseDraw* bd, const OverlayPlacement& placement) {
  return LumaMapOverlay::LegendRange(bd, placement);
}

void LumaMapLayer::Draw(BaseDocument* doc, BaseDraw* bd) {
  if (LumaMapOverlay* overlay = Overlay()) overlay->Draw(doc, bd);
}

LumaMapOverlay* ProjectorSceneHookLumaMap(BaseDocument* doc) {
  ProjectorSceneHook* hook = ProjectorSceneHookOf(doc);
  return hook ? hook->LumaMap() : nullptr;
}

} // namespace cinema
