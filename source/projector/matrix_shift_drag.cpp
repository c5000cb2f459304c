#include "projector/matrix_shift_drag.h"

#include <algorithm>

namespace cinema {

namespace {

constexpr Int32 kDragFlags = MOUSEDRAG_DONTHIDEMOUSE | MOUSEDRAG_NOMOVE;

void RedrawActiveView() {
  DrawViews(DRAWFLAGS::ONLY_ACTIVE_VIEW | DRAWFLAGS::NO_ANIMATION | DRAWFLAGS::NO_THREAD);
}

// The host's drag from the press at (x, y): step(dx, dy) for every step that moved.
// Answers whether the user cancelled the drag.
template <class Step>
bool DragSteps(EditorWindow* win, double x, double y, Step&& step) {
  win->MouseDragStart(KEY_MLEFT, x, y, kDragFlags);
  Float dx = 0, dy = 0;
  while (win->MouseDrag(&dx, &dy, nullptr) == MOUSEDRAGRESULT::CONTINUE) {
    if (dx == 0 && dy == 0) continue;
    step(dx, dy);
  }
  return win->MouseDragEnd() == MOUSEDRAGRESULT::ESCAPE;
}

} // namespace

bool RunOverlayPlaceDrag(BaseDraw* bd, EditorWindow* win, const BaseContainer& msg, bool scale,
                         const OverlayPlacementGet& getPlacement, const OverlayPlacementSet& setPlacement,
                         const OverlayPlaceRangeOf& rangeOf) {
  if (!bd || !win || !getPlacement || !setPlacement || !rangeOf) return false;
  const OverlayPlacement p0 = getPlacement();
  const OverlayPlaceRange r0 = rangeOf(bd, p0);
  if (!r0.valid || !(r0.width > 0) || !(r0.height > 0)) return false;

  // Motion is summed from the press, so every step is measured against the start.
  double ax = 0, ay = 0;
  bool changed = false;
  const bool cancelled = DragSteps(win, msg.GetFloat(INPUT_X), msg.GetFloat(INPUT_Y), [&](double dx, double dy) {
    ax += dx;
    ay += dy;
    OverlayPlacement p = p0;
    if (scale) {
      // The overlay's own width (or height) of motion makes it half as large again.
      p.scale = std::clamp(((ax / r0.width + ay / r0.height) * 0.5 + 1.0) * p0.scale, 0.25, 4.0);
      // The top-left corner stays on its start pixel, in the range of the new size.
      const OverlayPlaceRange r = rangeOf(bd, p);
      p.x = r.FracX(r0.x);
      p.y = r.FracY(r0.y);
    } else {
      p.x = r0.FracX(r0.x + ax);
      p.y = r0.FracY(r0.y + ay);
    }
    setPlacement(p);
    RedrawActiveView();
    changed = true;
  });
  if (cancelled) setPlacement(p0);
  // The setters only store; the restored placement of a cancel is saved as well.
  if (changed) ProjectorSaveTrGaugePrefs();
  EventAdd();
  return true;
}

} // namespace cinema
