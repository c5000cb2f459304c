// The viewport gestures the scene hook takes before the active tool: Ctrl drags of the heat
// map's legend and the image-circle overlay, clicks, double clicks and drags of lens-shift
// tiles, and Shift or Ctrl drags of a selected projector's body with the move tool.
// Main thread.
#pragma once

#include <cinema/cinema.h>

namespace cinema {

class LumaMapLayer;

class ViewportGestures {
public:
  explicit ViewportGestures(LumaMapLayer& lumaMap) : _lumaMap(lumaMap) {}

  // True when a gesture took the press.
  Bool MouseInput(BaseDocument* doc, BaseDraw* bd, EditorWindow* win, const BaseContainer& msg);
  // True when bc got the cursor of what lies under the pointer.
  Bool CursorInfo(BaseDocument* doc, BaseDraw* bd, Float x, Float y, BaseContainer& bc);

private:
  Bool ShiftTile(BaseDocument* doc, BaseDraw* bd, EditorWindow* win, const BaseContainer& msg, BaseObject* tile,
                 Int32 qualifier);
  Bool DragBody(BaseDocument* doc, BaseDraw* bd, EditorWindow* win, const BaseContainer& msg, Int32 x, Int32 y,
                Int32 qualifier);

  LumaMapLayer& _lumaMap;
  // The projector whose lens-shift tile was last clicked without a change, and when; the
  // marker key keeps a new object at a freed address from passing for it.
  BaseObject* _lastTile = nullptr;
  UInt64 _lastTileKey = 0;
  Float _lastTileTime = 0;
};

} // namespace cinema
