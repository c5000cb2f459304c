#include "projector/projector_view_drags.h"

#include "projector/projector_view_services.h"
#include "settings/projector_params.h"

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

bool ShiftHeldNow() {
  BaseContainer state;
  if (!GetInputState(INPUT_DEVICE_KEYBOARD, INPUT_CHANNEL_QUALIFIERS, state)) return false;
  return (state.GetInt32(INPUT_QUALIFIER) & Int32(QUALIFIER::SHIFT)) != 0;
}

// A step of a lens-shift drag is full (written, rebuilt and redrawn) while full steps are
// quick; once one takes longer than 100 ms, full steps come at most every
// max(4 x its duration, 400 ms) and the steps between only write the clamped shift.
struct ShiftDragPacing {
  double lastDuration = 0;   // ms the last full step took
  double lastFullStart = 0;  // host clock ms when it began
  bool IsFull(double now) const {
    return lastDuration <= 100 || now - lastFullStart >= std::max(4 * lastDuration, 400.0);
  }
};

} // namespace

bool RunMatrixShiftDrag(BaseDocument* doc, BaseDraw* bd, EditorWindow* win, const BaseContainer& msg,
                        BaseObject* projector, bool* changed) {
  if (changed) *changed = false;
  if (!doc || !bd || !win || !projector) return false;
  const double sx = msg.GetFloat(INPUT_X), sy = msg.GetFloat(INPUT_Y);
  const Int32 startX = Int32(sx), startY = Int32(sy);
  double probeX = 0, probeY = 0, s0x = 0, s0y = 0;
  if (!ProjectorScreenToMatrixShift(projector, bd, startX, startY, probeX, probeY) ||
      !ProjectorGetMatrixShift(projector, s0x, s0y))
    return false;

  doc->StartUndo();
  // Taking back a step that was never recorded would take back the user's previous one.
  const bool recorded = doc->AddUndo(UNDOTYPE::CHANGE, projector);
  ProjectorArmMatrixHandleHighlight(projector);
  const double gain = ProjectorMatrixShiftDragGain(projector, bd);
  double mx = sx, my = sy;
  ShiftDragPacing pacing;
  bool applied = false;
  const bool cancelled = DragSteps(win, sx, sy, [&](double dx, double dy) {
    mx += dx;
    my += dy;
    // Both ends are mapped anew each step: a rebuild may have moved the overlay.
    double ax = 0, ay = 0, bx = 0, by = 0;
    if (!ProjectorScreenToMatrixShift(projector, bd, Int32(mx), Int32(my), ax, ay) ||
        !ProjectorScreenToMatrixShift(projector, bd, startX, startY, bx, by))
      return;
    const double t = GeGetMilliSeconds();
    const bool full = pacing.IsFull(t);
    ProjectorSetMatrixShiftClamped(projector, s0x + (ax - bx) * gain, s0y + (ay - by) * gain, full);
    RedrawActiveView();
    applied = true;
    if (full) {
      pacing.lastDuration = GeGetMilliSeconds() - t;
      pacing.lastFullStart = t;
    }
  });
  doc->EndUndo();

  bool kept = false;
  double x = 0, y = 0;
  if (applied && !cancelled && ProjectorGetMatrixShift(projector, x, y)) {
    // The last step may have been a light one: the final shift is always applied fully.
    ProjectorSetMatrixShiftClamped(projector, x, y, true);
    ProjectorGetMatrixShift(projector, x, y);
    kept = x != s0x || y != s0y;
  }
  // A drag that ends where it began keeps no undo step, like a click.
  if (!kept && recorded) doc->DoUndo(true);
  if (changed) *changed = kept;
  EventAdd();
  return true;
}

bool RunProjectorBodyDrag(BaseDocument* doc, BaseDraw* bd, EditorWindow* win, const BaseContainer& msg,
                          BaseObject* projector, bool ctrl) {
  if (!doc || !bd || !win || !projector) return false;
  double x = msg.GetFloat(INPUT_X), y = msg.GetFloat(INPUT_Y);
  doc->StartUndo();
  const bool recorded = doc->AddUndo(UNDOTYPE::CHANGE, projector);
  if (!ProjectorArmBodyDrag(projector, ctrl, bd, x, y)) {
    doc->EndUndo();
    if (recorded) doc->DoUndo(true);
    return false;
  }
  bool moved = false;
  const bool cancelled = DragSteps(win, x, y, [&](double dx, double dy) {
    x += dx;
    y += dy;
    ProjectorBodyDragFrame(projector, bd, x, y, ShiftHeldNow());
    RedrawActiveView();
    moved = true;
  });
  doc->EndUndo();
  if ((!moved || cancelled) && recorded) doc->DoUndo(true);
  // The projector leaves its drag state and stores its placement.
  projector->Message(MSG_PROJECTOR_HANDLE_DRAG_END);
  if (ctrl && !moved && !cancelled) {
    // A Ctrl click deselects, in an undo step of its own.
    doc->StartUndo();
    doc->AddUndo(UNDOTYPE::BITS, projector);
    projector->DelBit(BIT_ACTIVE);
    doc->EndUndo();
  }
  EventAdd();
  return true;
}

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
