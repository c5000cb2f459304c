// The scene hook's part in the heat map: it owns one per document and draws it.
#include "lux/luma_map_overlay.h"

#include "main/plugin_registrations.h"
#include "projector/projector_scenehook.h"

#include <new>

namespace cinema {

// Defined where the overlay's header is included: delete needs the complete type.
void LumaMapOverlayDeleter::operator()(LumaMapOverlay* overlay) const { delete overlay; }

// Made at first use; null when memory ran out, and the next call tries again.
LumaMapOverlay* ProjectorSceneHook::LumaMap() {
  if (!_lumaMap) _lumaMap.reset(new (std::nothrow) LumaMapOverlay());
  return _lumaMap.get();
}

Bool ProjectorSceneHook::Draw(BaseSceneHook* node, BaseDocument* doc, BaseDraw* bd, BaseDrawHelp* bh, BaseThread* bt,
                              Int32 flags) {
  // Only the active view paints the map, so the legend state kept for picking is that view's.
  if (doc && bd && (flags & 1) && bd == doc->GetActiveBaseDraw())
    if (LumaMapOverlay* overlay = LumaMap()) overlay->Draw(doc, bd);
  return SceneHookData::Draw(node, doc, bd, bh, bt, flags);
}

// Null without a document or hook; otherwise this too creates the overlay.
LumaMapOverlay* ProjectorSceneHookLumaMap(BaseDocument* doc) {
  BaseSceneHook* hook = doc ? doc->FindSceneHook(ID_PROJECTOR_SCENEHOOK) : nullptr;
  auto* data = hook ? hook->GetNodeData<ProjectorSceneHook>() : nullptr;
  return data ? data->LumaMap() : nullptr;
}

} // namespace cinema
