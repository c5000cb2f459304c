// What a projector's handles keep while one of them is dragged: the press that armed the
// drag, each drag's start values (width, banking, lens-shift tile, positional), the Ctrl
// copy and the axis constraint of the body drag. Each step is measured from these, never
// from the step before. Main thread, as the host's handle calls.
#pragma once

#include <cinema/cinema.h>

#include <utility>

namespace cinema {

class ProjectorHandles {
public:
  using ShiftPair = std::pair<double, double>;

  // ---- the press and the drag's end ----
  // A drag armed outside DetectHandle is measured from its press as well.
  void NotePress(double x, double y);
  // A handle was armed by a click at (x, y): the drags that follow start anew from it.
  void NoteArmingPress(double x, double y);
  // The drag ended: nothing of it carries over into the next.
  void End();
  // Before a handle interaction: the width, banking and positional drags start anew.
  void Prepare();
  // The origin moves onto a handle: no positional drag, Ctrl copy or axis runs on.
  void LeaveForTeleport();

  // ---- the body drag's options ----
  void ArmCtrlDuplicate(bool on) { ctrlDuplicate_ = on; }
  bool CtrlDuplicateArmed() const { return ctrlDuplicate_; }
  void SetAxisConstraint(bool on, const Vector& axis) {
    axisConstrained_ = on;
    axis_ = on ? axis : Vector();
  }
  bool AxisConstrained() const { return axisConstrained_; }
  // The lens shift a lens-shift drag starts from.
  void SetArmedShift(double x, double y) { armedShift_ = {x, y}; }
  const ShiftPair& ArmedShift() const { return armedShift_; }

  // ---- the screen width ----
  // The width drag starts anew from this width and keeps this throw.
  void ResetWidth(double width, double throwCm);
  // The width the mouse at x asks for (before the lenses' limits), in steps of step cm,
  // given the stored width w0; the first step is measured from the press.
  double WidthWanted(double x, double w0, double step);
  // The throw the width drag keeps: the one it started with, else w0 times the ratio.
  double WidthThrow(double w0, double ratio) const { return startThrow_ > 0 ? startThrow_ : w0 * ratio; }

  // ---- the banking ----
  // A click on the banking handle at now (ms): true when it is the second of a double
  // click (which puts the banking back to 0), else it is remembered.
  bool BankingDoubleClick(double now);
  // The banking the mouse at x asks for, from the stored banking at the drag's start;
  // with snap, in eighths of a turn. Wrapped into (-pi, pi].
  double BankingWanted(double x, double storedBanking, bool snap);

  // ---- the lens-shift tile ----
  // The tile's drag starts anew, from the shift (shiftX, shiftY).
  void ResetTile(double shiftX, double shiftY);
  void ClearTile() { tileStarted_ = false; }
  // The shift the mouse at (x, y) asks for (before its clamps), with scale pixels per
  // image width, from the shift at the drag's start.
  ShiftPair TileWanted(double x, double y, double shiftX, double shiftY, double scale);

  // ---- positional drags (the body, the target about the pinned lens, the rig) ----
  bool PositionalStarted() const { return moveStarted_; }
  void RestartPositional() { moveStarted_ = false; }
  // The drag starts at the object's and the target's world positions; the mouse moves in
  // the view's plane through planeOrigin.
  void BeginPositional(const Vector& startPosition, const Vector& startTarget, const Vector& planeOrigin);
  // Looking through the projector's own camera: one pixel moves x along the view's x, y
  // along its y (world), in the plane through planeOrigin.
  void LookThroughPlane(const Vector& x, const Vector& y);
  // The world move of the mouse since the press; along the constrained axis when
  // constrained and the handle follows it.
  Vector PositionalDelta(BaseDraw* bd, const Vector& mouse, bool followsAxis);
  const Vector& StartPosition() const { return startPosition_; }
  const Vector& StartTarget() const { return startTarget_; }
  const Vector& PlaneOrigin() const { return planeOrigin_; }
  // A new build moved the object under the drag: the start moves along.
  void MoveStart(const Vector& by) { startPosition_ += by; }

private:
  Vector PlanePoint(BaseDraw* bd, double x, double y) const;

  bool pressValid_ = false;  // the press that armed the handle, in view pixels
  double pressX_ = 0, pressY_ = 0;

  bool widthStarted_ = false;
  double widthStartX_ = 0, startWidth_ = 0, startThrow_ = 0;

  bool bankingStarted_ = false;
  double bankingStartX_ = 0, startBanking_ = 0;
  bool clickArmed_ = false;
  double lastClickMs_ = 0;

  bool tileStarted_ = false;
  double tileStartMx_ = 0, tileStartMy_ = 0, tileStartX_ = 0, tileStartY_ = 0;
  ShiftPair armedShift_{0.0, 0.0};

  bool moveStarted_ = false, moveFirstStep_ = false;
  Vector startPosition_, startTarget_, planeOrigin_, firstPoint_;
  double firstMouseX_ = 0, firstMouseY_ = 0;
  // Looking through the projector's own camera, a target drag moves in its image plane.
  bool lookThrough_ = false;
  Vector lookX_, lookY_;  // world length of one pixel along the view's x and y
  bool ctrlDuplicate_ = false;
  bool axisConstrained_ = false;
  Vector axis_;                              // world, unit
  double axisScreenX_ = 0, axisScreenY_ = 0;  // pixels per cm along the axis
};

} // namespace cinema
