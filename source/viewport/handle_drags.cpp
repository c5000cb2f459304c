/*
 * Turns mouse positions into the width, banking, lens shift or world move that a dragged handle
 * asks for. The first step of a drag stores its start, measured from the press when one is noted
 * and else from the current mouse position; later steps measure from that start, so rounding does
 * not build up. The started flags decide when a new start is taken. A positional drag needs
 * BeginPositional before PositionalDelta.
 */
#include "viewport/handle_drags.h"

#include "optics/projector_optics.h"
#include "ground/plain_math.h"

#include <cinema/basedraw.h>

#include <algorithm>
#include <cmath>

namespace cinema {
namespace {

// Two clicks on the banking handle this close together put the banking back to 0.
constexpr double kDoubleClickMs = 400;
// Radians of banking per pixel of mouse motion (0.6 degrees).
constexpr double kBankingPerPixel = 0.010471975511965976;

double RoundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

} // namespace

void ProjectorHandles::NotePress(double x, double y) {
  pressValid_ = true;
  pressX_ = x;
  pressY_ = y;
}

void ProjectorHandles::NoteArmingPress(double x, double y) {
  NotePress(x, y);
  widthStarted_ = bankingStarted_ = moveStarted_ = false;
}

// The remembered banking click is left alone, so a double click is still recognised when the drag
// ends between its two clicks.
void ProjectorHandles::End() {
  pressValid_ = false;
  moveStarted_ = false;
  widthStarted_ = false;
  bankingStarted_ = false;
  ctrlDuplicate_ = false;
  axisConstrained_ = false;
}

void ProjectorHandles::Prepare() {
  widthStarted_ = false;
  bankingStarted_ = false;
  moveStarted_ = false;
}

void ProjectorHandles::LeaveForTeleport() {
  moveStarted_ = false;
  ctrlDuplicate_ = false;
  axisConstrained_ = false;
}

void ProjectorHandles::ResetWidth(double width, double throwCm) {
  startWidth_ = width;
  startThrow_ = throwCm;
  widthStarted_ = false;
}

double ProjectorHandles::WidthWanted(double x, double w0, double step) {
  if (!widthStarted_) {
    widthStarted_ = true;
    widthStartX_ = pressValid_ ? pressX_ : x;
  }
  const double start = startWidth_ > 0 ? startWidth_ : w0;
  // 400 pixels add one start width: from 200, 100 pixels to the right give 250. The 0.01 floor
  // lets a drag grow from 0, and the result is at least one step; step must be above 0.
  const double w = RoundHalfAway((start + (x - widthStartX_) * std::max(start, 0.01) / 400) / step) * step;
  return std::max(w, step);
}

bool ProjectorHandles::BankingDoubleClick(double now) {
  if (clickArmed_ && now - lastClickMs_ < kDoubleClickMs) {
    // Disarmed so that a third quick click starts a new pair: clicks at 1000, 1300 and 1350 ms
    // give false, true, false.
    clickArmed_ = false;
    return true;
  }
  lastClickMs_ = now;
  clickArmed_ = true;
  return false;
}

double ProjectorHandles::BankingWanted(double x, double storedBanking, bool snap) {
  if (!bankingStarted_) {
    bankingStarted_ = true;
    bankingStartX_ = pressValid_ ? pressX_ : x;
    // A stored banking of many turns (or none that is a number) starts as its turn in
    // (-pi, pi], so that the pixels of the drag still count.
    startBanking_ = WrapAngleToHalfTurn(storedBanking);
  }
  double angle = startBanking_ + (x - bankingStartX_) * kBankingPerPixel;
  // Snapping rounds the whole angle, not the change: 60 pixels from 0 make 36 degrees, which snaps
  // to 45.
  if (snap) angle = RoundHalfAway(angle / (kPi / 4)) * (kPi / 4);
  return WrapAngleToHalfTurn(angle);
}

void ProjectorHandles::ResetTile(double shiftX, double shiftY) {
  tileStarted_ = false;
  tileStartX_ = shiftX;
  tileStartY_ = shiftY;
}

ProjectorHandles::ShiftPair ProjectorHandles::TileWanted(double x, double y, double shiftX, double shiftY,
                                                         double scale) {
  if (!tileStarted_) {
    tileStarted_ = true;
    tileStartMx_ = pressValid_ ? pressX_ : x;
    tileStartMy_ = pressValid_ ? pressY_ : y;
    tileStartX_ = shiftX;
    tileStartY_ = shiftY;
  }
  // Screen y grows downward, hence the minus: at scale 500, 50 pixels up raise the shift by 0.1.
  return {tileStartX_ + (x - tileStartMx_) / scale, tileStartY_ - (y - tileStartMy_) / scale};
}

void ProjectorHandles::BeginPositional(const Vector& startPosition, const Vector& startTarget,
                                       const Vector& planeOrigin) {
  moveStarted_ = true;
  moveFirstStep_ = false;
  startPosition_ = startPosition;
  startTarget_ = startTarget;
  planeOrigin_ = planeOrigin;
  // Cleared here, so LookThroughPlane has to be called after BeginPositional.
  lookThrough_ = false;
}

void ProjectorHandles::LookThroughPlane(const Vector& x, const Vector& y) {
  lookX_ = x;
  lookY_ = y;
  lookThrough_ = true;
}

Vector ProjectorHandles::PlanePoint(BaseDraw* bd, double x, double y) const {
  if (lookThrough_) {
    Int32 left = 0, top = 0, right = 0, bottom = 0;
    bd->GetFrame(&left, &top, &right, &bottom);
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    return planeOrigin_ + lookX_ * (x - cx) - lookY_ * (y - cy);
  }
  // Taking the depth of planeOrigin_ keeps the point in the view's plane through it.
  return bd->SW(Vector(x, y, bd->WS(planeOrigin_).z));
}

Vector ProjectorHandles::PositionalDelta(BaseDraw* bd, const Vector& mouse, bool followsAxis) {
  const Vector point = PlanePoint(bd, mouse.x, mouse.y);
  if (!moveFirstStep_) {
    moveFirstStep_ = true;
    firstMouseX_ = pressValid_ ? pressX_ : mouse.x;
    firstMouseY_ = pressValid_ ? pressY_ : mouse.y;
    firstPoint_ = PlanePoint(bd, firstMouseX_, firstMouseY_);
    if (axisConstrained_) {
      // The axis is sampled over 5% of the view depth, with a floor that keeps the divisor above 0
      // at or behind the eye.
      const double s = std::max(0.05 * bd->WS(startPosition_).z, 0.001);
      const Vector a = bd->WS(startPosition_), b = bd->WS(startPosition_ + axis_ * s);
      axisScreenX_ = (b.x - a.x) / s;
      axisScreenY_ = (b.y - a.y) / s;
    }
  }
  if (!(axisConstrained_ && followsAxis)) return point - firstPoint_;
  const double sx = axisScreenX_, sy = axisScreenY_, ss = sx * sx + sy * sy;
  // Projects the mouse motion onto the axis as seen on screen: with 3 and 4 pixels per cm, a
  // motion of (6, 8) gives 50 / 25 = 2 cm. An axis pointing along the view has almost no screen
  // length, and the move is then 0.
  const double t = ss > 1e-12 ? (sx * (mouse.x - firstMouseX_) + sy * (mouse.y - firstMouseY_)) / ss : 0.0;
  return axis_ * t;
}

} // namespace cinema
