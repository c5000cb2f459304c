#include "scenehook/viewport_gestures.h"

#include "scenehook/luma_map_layer.h"

#include "lux/luma_map_overlay.h"
#include "projector/projector_heads_up.h"
#include "projector/projector_view_drags.h"
#include "projector/projector_view_services.h"
#include "settings/projector_registry.h"
#include "viewport/viewport_overlays.h"

#include <cinema/basedraw.h>

namespace cinema {

namespace {

// Two clicks on the same lens-shift tile closer than this are a double click.
constexpr Float kDoubleClickMs = 400.0;
// A qualifier bit some hosts set on the second press of a double click.
constexpr Int32 kDoubleClickQualifier = 0x8000;

// The image-circle overlay answers 0 outside it, 2 on its scale grip, else on it.
LegendPick PickIcOverlay(BaseDocument* doc, BaseDraw* bd, Int32 x, Int32 y) {
  const Int32 pick = ProjectorPickIcOverlayPlace(doc, bd, x, y);
  return pick == 0 ? LegendPick::None : pick == 2 ? LegendPick::Grip : LegendPick::Body;
}

} // namespace

Bool ViewportGestures::MouseInput(BaseDocument* doc, BaseDraw* bd, EditorWindow* win, const BaseContainer& msg) {
  const bool leftPress = msg.GetInt32(INPUT_CHANNEL) == INPUT_MOUSE_LEFT && msg.GetInt32(INPUT_VALUE, 1) != 0;
  if (!leftPress) return false;
  const Int32 qualifier = msg.GetInt32(INPUT_QUALIFIER);
  const bool ctrl = (qualifier & QUALIFIER_CTRL_KEY) != 0;
  const Int32 x = Int32(msg.GetFloat(INPUT_X));
  const Int32 y = Int32(msg.GetFloat(INPUT_Y));
  if (ctrl) {
    // The legend first, then the image-circle overlay.
    if (const LegendPick p = _lumaMap.PickLegend(bd, x, y); p != LegendPick::None)
      return RunOverlayPlaceDrag(bd, win, msg, p == LegendPick::Grip, ProjectorLumaLegendPlacementPref,
                                 ProjectorSetLumaLegendPlacement, LumaMapLayer::LegendRange);
    if (const LegendPick q = PickIcOverlay(doc, bd, x, y); q != LegendPick::None)
      return RunOverlayPlaceDrag(bd, win, msg, q == LegendPick::Grip, ProjectorIcOverlayPlacementPref,
                                 ProjectorSetIcOverlayPlacement, ProjectorIcOverlayPlaceRange);
  } else if (BaseObject* tile = ProjectorPickMatrixTile(doc, bd, x, y)) {
    if (ShiftTile(doc, bd, win, msg, tile, qualifier)) return true;
  }
  return DragBody(doc, bd, win, msg, x, y, qualifier);
}

// A double click resets the tile's lens shift; a drag shifts it. A click that changed
// nothing is remembered for the double click the host may not report.
Bool ViewportGestures::ShiftTile(BaseDocument* doc, BaseDraw* bd, EditorWindow* win, const BaseContainer& msg,
                                 BaseObject* tile, Int32 qualifier) {
  const bool again = tile == _lastTile && ProjectorMarkerKey(tile) == _lastTileKey &&
                     GeGetMilliSeconds() - _lastTileTime < kDoubleClickMs;
  const bool doubleClick = msg.GetBool(INPUT_DOUBLECLICK, false) || (qualifier & kDoubleClickQualifier) != 0 || again;
  _lastTile = nullptr;
  _lastTileKey = 0;
  if (doubleClick) {
    doc->StartUndo();
    doc->AddUndo(UNDOTYPE::CHANGE, tile);
    ProjectorResetMatrixShift(tile);
    doc->EndUndo();
    EventAdd();
    return true;
  }
  bool changed = false;
  if (!RunMatrixShiftDrag(doc, bd, win, msg, tile, &changed)) return false;
  if (!changed) {
    _lastTile = tile;
    _lastTileKey = ProjectorMarkerKey(tile);
    _lastTileTime = GeGetMilliSeconds();
  }
  return true;
}

// Shift or Ctrl with the move tool on a projector's body.
Bool ViewportGestures::DragBody(BaseDocument* doc, BaseDraw* bd, EditorWindow* win, const BaseContainer& msg, Int32 x,
                                Int32 y, Int32 qualifier) {
  const bool ctrl = (qualifier & QUALIFIER_CTRL_KEY) != 0;
  const bool shift = (qualifier & QUALIFIER_SHIFT_KEY) != 0;
  if (doc->GetAction() != ID_MODELING_MOVE || !(shift || ctrl)) return false;
  BaseObject* body = ProjectorPickActiveBody(doc, bd, x, y);
  // The body's own handles lie within its pick radius: a Shift or Ctrl drag there is the
  // handle's (the banking knob snaps with Shift), so the body gives way to them.
  auto* data = body ? body->GetNodeData<ObjectData>() : nullptr;
  const bool onHandle = data && data->DetectHandle(body, bd, x, y, QUALIFIER(qualifier)) >= 0;
  return body && !onHandle && RunProjectorBodyDrag(doc, bd, win, msg, body, ctrl);
}

Bool ViewportGestures::CursorInfo(BaseDocument* doc, BaseDraw* bd, Float x, Float y, BaseContainer& bc) {
  const Int32 px = Int32(x);
  const Int32 py = Int32(y);
  BaseContainer keys;
  if (GetInputState(INPUT_DEVICE_KEYBOARD, INPUT_CHANNEL_QUALIFIERS, keys) &&
      (keys.GetInt32(INPUT_QUALIFIER) & QUALIFIER_CTRL_KEY) != 0) {
    LegendPick p = _lumaMap.PickLegend(bd, px, py);
    if (p == LegendPick::None) p = PickIcOverlay(doc, bd, px, py);
    if (p != LegendPick::None) {
      bc.SetInt32(RESULT_CURSOR, p == LegendPick::Grip ? MOUSE_ARROW_H : MOUSE_MOVE_HAND);
      return true;
    }
  }
  if (ProjectorPickMatrixTile(doc, bd, px, py)) {
    bc.SetInt32(RESULT_CURSOR, MOUSE_MOVE_HAND);
    return true;
  }
  return false;
}

} // namespace cinema
