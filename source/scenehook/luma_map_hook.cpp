// The scene hook's part in the heat map: it owns one per document and draws it.
#include "scenehook/projector_scenehook.h"

#include "ground/plugin_ids.h"
#include "lux/luma_map_overlay.h"

#include <new>

namespace cinema {

void LumaMapOverlayDeleter::operator()(LumaMapOverlay* overlay) const { delete overlay; }

LumaMapOverlay* ProjectorSceneHook::LumaMap() {
  if (!_lumaMap) _lumaMap.reset(new (std::nothrow) LumaMapOverlay());
  return _lumaMap.get();
}

LumaMapOverlay* ProjectorSceneHookLumaMap(BaseDocument* doc) {
  BaseSceneHook* hook = doc ? doc->FindSceneHook(ID_PROJECTOR_SCENEHOOK) : nullptr;
  auto* data = hook ? hook->GetNodeData<ProjectorSceneHook>() : nullptr;
  return data ? data->LumaMap() : nullptr;
}

} // namespace cinema
