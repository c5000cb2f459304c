// The host's handle calls on a Custom Projector: where each handle stands, which handle a
// click or hover belongs to, and what each drag step writes: the target, rig and body move
// the projector, the screen width, banking, lens-shift tile and gauge write its parameters.
#include "projector/projector_generator.h"

#include "hierarchy/projector_scene_queries.h"
#include "records/projector_autoname.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"
#include "viewport/projector_handles.h"
#include "viewport/projector_viewport.h"

#include <cinema/basedraw.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace cinema {
namespace {

using H = ProjectorHandle;

// SetHandle gets no qualifier argument, so its width and banking cases ask the keyboard at the
// moment of the step. A failed query counts as Shift not held, which leaves the coarse step in
// force.
bool ShiftHeldNow() {
  BaseContainer state;
  if (!GetInputState(INPUT_DEVICE_KEYBOARD, INPUT_CHANNEL_QUALIFIERS, state)) return false;
  return (state.GetInt32(INPUT_QUALIFIER) & Int32(QUALIFIER::SHIFT)) != 0;
}

// Gives the tile and banking cases of SetHandle the mouse in screen coordinates, which their point
// argument does not carry. On failure x and y stay as they were, and SetHandle returns before it
// writes a parameter.
bool MouseNow(double& x, double& y) {
  BaseContainer state;
  if (!GetInputState(INPUT_DEVICE_MOUSE, INPUT_MOUSE_LEFT, state)) return false;
  x = state.GetFloat(INPUT_X);
  y = state.GetFloat(INPUT_Y);
  return true;
}

// The inverse of the parent's global matrix (identity without parent); false when the
// parent is scaled to nothing.
bool ParentInverse(const BaseObject* op, Matrix& out) {
  // The determinant grows with the cube of a uniform scale: a parent scaled to 0.001 gives 1e-9
  // and passes, one scaled to 0.00005 gives about 1.25e-13 and is refused. MoveHandle then ends
  // the step before it writes a position.
  const Matrix up = op->GetUpMg();
  if (std::abs(up.GetDeterminant()) < 1e-12) return false;
  out = ~up;
  return true;
}

// The edges count as inside. The corners must come in ascending order, since a box with x0 above
// x1 contains no point.
bool Within(double x, double y, double x0, double y0, double x1, double y1) {
  return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

// A zero vector comes back as zero instead of being divided by its length, so a caller that needs
// a real direction must test the length first.
Vector Unit(const Vector& v) {
  const double l = v.GetLength();
  return l > 0 ? v / l : Vector();
}

} // namespace

// Without an object or container, info stays as the caller filled it. Records that are present but
// not loaded are passed on as null, the same rule DetectViewHandle follows, so that drawing and
// picking work from the same optics.
void ProjectorNode::GetHandle(BaseObject* op, Int32 i, HandleInfo& info) {
  const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return;
  const ProjectorSettings s = ReadSettings(*bc);
  // The matrix, and with it the records, only where the handle needs it.
  const bool needsMatrix = i == HandleId(ProjectorHandle::ScreenWidth) || i == HandleId(ProjectorHandle::Banking);
  const auto records = needsMatrix ? GetCachedDbRuntimeData(bc) : nullptr;
  ProjectorHandleInfo(op, i, Pose(), s,
                      PublishedOptics(s, records && records->loaded ? records.get() : nullptr), info);
}

// Asks in a fixed order: with Ctrl only the gauge and the body, otherwise the gauge first and then
// everything drawn in the view. The MOUSEHIT qualifier tells a click from a hover; a hover gets
// the same handle id but must not arm a drag or change a parameter. The result is -1 when nothing
// is hit.
Int32 ProjectorNode::DetectHandle(BaseObject* op, BaseDraw* bd, Int32 x, Int32 y, QUALIFIER q) {
  if (!op || !bd) return -1;
  const bool click = q & QUALIFIER::MOUSEHIT;
  BaseContainer* bc = op->GetDataInstance();
  if (q & QUALIFIER::CTRL) return DetectCtrlHandle(op, bd, x, y, click);
  if (!bc) return -1;
  // An empty optional means the point lies outside the gauge and the search goes on. Any value,
  // from a hover or a click, ends it here.
  if (const std::optional<Int32> h = DetectGaugeHandle(op, bd, bc, x, y, click)) return *h;
  return DetectViewHandle(op, bd, bc, x, y, click);
}

// Drags are measured from the press that armed them, not from their first step.
Int32 ProjectorNode::ArmHandle(BaseObject* op, Int32 h, Int32 x, Int32 y) {
  TeleportToHandle(op, h);
  handles_.NoteArmingPress(x, y);
  op->SetDirty(DIRTYFLAGS::DATA);
  return h;
}

// A double click sets the banking to zero and arms no drag; a single click arms one like the other
// handles. Both return the banking handle, so the click counts as taken and does not reach what
// lies behind the knob.
Int32 ProjectorNode::ClickBanking(BaseObject* op, BaseContainer* bc, Int32 x, Int32 y) {
  if (handles_.BankingDoubleClick(GeGetMilliSeconds())) {
    ProjectorSettingsWriter(*bc).Banking(0.0);
    op->SetDirty(DIRTYFLAGS::DATA);
    EventAdd();
    return HandleId(H::Banking);
  }
  return ArmHandle(op, HandleId(H::Banking), x, y);
}

// The gauge is tested before the body, so it wins where it covers the projector. Neither test
// falls through to the other handles: with Ctrl held, a point outside both gives -1.
Int32 ProjectorNode::DetectCtrlHandle(BaseObject* op, BaseDraw* bd, Int32 x, Int32 y, bool click) {
  const TrGaugeLayout& gauge = gauge_.Layout();
  // With Ctrl the gauge is moved, or resized from its grip.
  if (gauge.valid && Within(x, y, gauge.boxX0, gauge.boxY0, gauge.boxX1, gauge.boxY1)) {
    // The grip is looked for only after the point was found in the box, and it wins over moving
    // the gauge there.
    const bool onGrip = Within(x, y, gauge.gripX0, gauge.gripY0, gauge.gripX1, gauge.gripY1);
    const Int32 h = HandleId(onGrip ? H::GaugeSize : H::GaugePlace);
    if (!click) return h;
    TeleportToHandle(op, h);
    BeginTrGaugeDrag(bd, x, y);
    op->SetDirty(DIRTYFLAGS::DATA);
    return h;
  }
  if (!PointOnProjectorBody(op, bd, x, y)) return -1;
  if (!click) return HandleId(H::Body);
  TeleportToHandle(op, HandleId(H::Body));
  // Only arms the copy. MoveHandle calls LeaveCtrlDuplicate once the drag has really moved, so a
  // Ctrl click without motion leaves no second projector.
  handles_.ArmCtrlDuplicate(true);
  handles_.NoteArmingPress(x, y);
  op->SetDirty(DIRTYFLAGS::DATA);
  return HandleId(H::Body);
}

std::optional<Int32> ProjectorNode::DetectGaugeHandle(BaseObject* op, BaseDraw* bd, BaseContainer* bc, Int32 x, Int32 y,
                                                      bool click) {
  const TrGaugeLayout& gauge = gauge_.Layout();
  // The gauge: a click picks the lens under it and starts a throw-ratio drag. A gauge whose
  // ratio the driving input holds still picks lenses (its drag then changes nothing), and
  // never lets the click through to what lies behind it.
  if (!gauge.valid || !Within(x, y, gauge.boxX0, gauge.boxY0, gauge.boxX1, gauge.boxY1)) return std::nullopt;
  if (!click) return HandleId(H::GaugeRatio);
  const TrGaugeSlot* hit = TrGaugeBarAt(x, y);
  // The slot is copied before the calls below run, so the lens pick does not read through a
  // pointer into the layout after they have changed state. From here on hit serves only as a yes
  // or no.
  const TrGaugeSlot slot = hit ? *hit : TrGaugeSlot();
  TeleportToHandle(op, HandleId(H::GaugeRatio));
  BeginTrGaugeDrag(bd, x, y);
  if (hit) ApplyTrGaugeLensPick(op, bc, slot);
  // The scale may run either way, while std::clamp needs its lower bound first. With a scale from
  // 300 to 100 and a marker at 340, lo is 100, hi is 300 and the drag starts at 300, so the marker
  // answers to the first pixel back. The ratio is read after the lens pick, which may have changed
  // it.
  const double lo = std::min(gauge.ScaleStart(), gauge.ScaleEnd()), hi = std::max(gauge.ScaleStart(), gauge.ScaleEnd());
  gauge_.Drag().startMarker = std::clamp(gauge.MapTr(ReadFlooredRatio(*bc)), lo, hi);
  op->SetDirty(DIRTYFLAGS::DATA);
  EventAdd();
  return HandleId(H::GaugeRatio);
}

// The first hit wins, in this order: the handles by index, the lens-shift tile, the icon row, the
// body. Settings, optics and pose are fetched once and shared by the whole loop, so each handle is
// judged against the same state.
Int32 ProjectorNode::DetectViewHandle(BaseObject* op, BaseDraw* bd, BaseContainer* bc, Int32 x, Int32 y, bool click) {
  const ProjectorSettings s = ReadSettings(*bc);
  const auto records = GetCachedDbRuntimeData(bc);
  const OpticsResult optics = PublishedOptics(s, records && records->loaded ? records.get() : nullptr);
  BaseDocument* doc = op->GetDocument();
  const BaseObject* ownCamera = FindProjectorCameraInCache(op->GetCache());
  // True only when this view looks through the camera in the projector's own current cache.
  // Another projector's camera does not count.
  const bool lookThrough = ownCamera && ownCamera == bd->GetSceneCamera(doc);
  const Matrix mg = op->GetMg();
  const ProjectorPose pose = Pose();
  // Icons drawn away from their handle's point (moved off the target's icon) are hit there.
  const std::vector<HudIconSpot> spots = HudIconSpots(op, bd, lookThrough);
  // The limit is a squared distance, so 0.25 stands for half a pixel: an icon shown 0.3 pixels off
  // its point gives 0.09 and counts as in place, one shown 0.6 off gives 0.36 and counts as moved.
  auto movedIcon = [&](Int32 handle) -> const HudIconSpot* {
    for (const HudIconSpot& spot : spots)
      if (spot.handle == handle && (spot.shown - spot.at).GetSquaredLength() >= 0.25) return &spot;
    return nullptr;
  };
  for (Int32 i = 0; i < generator_.GetHandleCount(op); ++i) {
    const H h = H(i);
    // The tile and the gauge are hit by area and have tests of their own; a point test here would
    // answer for them too early.
    if (h == H::ShiftTile || IsGaugeHandle(i)) continue;
    if (lookThrough && (h == H::Body || h == H::BodyCentre || h == H::Rig)) continue;
    HandleInfo info;
    info.radius = 100;
    // The type is preset to a usable one, so only a handle that ProjectorHandleInfo marks INVALID
    // is passed over below.
    info.type = HANDLECONSTRAINTTYPE::LINEAR;
    ProjectorHandleInfo(op, i, pose, s, optics, info);
    if (info.type == HANDLECONSTRAINTTYPE::INVALID) continue;
    // A heads-up icon stands for its handle; looking through, the banking knob is drawn
    // on the picture.
    Vector icon, knob;
    double knobAngle = 0;
    bool hit;
    if (const HudIconSpot* moved = movedIcon(i)) {
      // This is half the side of the square that takes the click: 22 gives 44 pixels across for
      // the screen width, 16 gives 32 for the others.
      const double t = h == H::ScreenWidth ? 22 : 16;
      hit = std::abs(x - moved->shown.x) <= t && std::abs(y - moved->shown.y) <= t;
    } else if (ProjectorGenerator::ProjectorCameraCenteredIconPos(op, bd, i, icon)) {
      const double t = h == H::ScreenWidth ? 22 : 14;
      hit = std::abs(x - icon.x) <= t && std::abs(y - icon.y) <= t;
    } else if (h == H::Banking && BankingKnobScreenLookThrough(op, bd, bc, info, knob, knobAngle)) {
      hit = std::abs(x - knob.x) <= 16 && std::abs(y - knob.y) <= 16;
    } else {
      // A handle without an icon or knob is hit at its own point. The position is in the object's
      // space and needs the global matrix before it is compared on screen.
      hit = bd->PointInRange(mg * info.position, x, y, 10);
    }
    if (!hit) continue;
    if (!click) return i;
    return h == H::Banking ? ClickBanking(op, bc, x, y) : ArmHandle(op, i, x, y);
  }

  // The overlay takes input only where it is drawn: switched on, with a reach to show, in
  // the document's active view.
  const IcScreenTransform T = ComputeIcScreenTransform(op, bd);
  const bool overlayShown = s.imageCircle && T.valid && doc && doc->GetActiveBaseDraw() == bd;
  // The lens-shift tile: the shifted image rectangle of the overlay.
  if (overlayShown) {
    // Kept for the drag that may follow: SetHandle has no view to compute the scale from and uses
    // this stored one to turn mouse pixels into lens shift.
    overlay_.SetScale(T.scale);
    const auto reach = records_.GetIcDrawState();
    const Int32 tile = HandleId(H::ShiftTile);
    if (PointOnShiftTile(T, reach ? reach->icAspect : 0.0, s.shiftX, s.shiftY, x, y))
      return click ? ArmHandle(op, tile, x, y) : tile;
  }
  // The overlay's icon row.
  if (overlayShown && s.overlayDecoration) {
    const IcDecoLayout row = ProjectorGenerator::ComputeIcDecoLayout(T.centreX, T.centreY, T.meanRadius, true);
    const Int32 h = IcIconRowHandleAt(row, x, y);
    if (h >= 0) {
      if (!click) return h;
      return h == HandleId(H::Banking) ? ClickBanking(op, bc, x, y) : ArmHandle(op, h, x, y);
    }
  }
  // The casing comes last because handles, tile and icons are often drawn over it; tested earlier
  // it would swallow their clicks.
  if (PointOnProjectorBody(op, bd, x, y)) return click ? ArmHandle(op, HandleId(H::Body), x, y) : HandleId(H::Body);
  return -1;
}

// Splits the step by handle: width and banking go through SetHandle, the gauge through
// MoveGaugeHandle, the body, pinned target and rig are moved here, and the rest goes to the base
// class. It returns true on each path, also when a step changes nothing.
Bool ProjectorNode::MoveHandle(BaseObject* op, BaseObject* undo, const Vector& mouse, Int32 i, QUALIFIER q,
                               BaseDraw* bd) {
  if (!op || !bd) return true;
  const H h = H(i);
  // Target and rig are moved about the lens pin, so they take this path only while the pin is
  // valid. SetHandle's AimPoint case is the counterpart and acts only without a pin.
  const bool positional = h == H::Body || ((h == H::AimPoint || h == H::Rig) && placement_.lensPinValid);
  if (h == H::ScreenWidth || h == H::Banking) {
    placement_.lastHandle = i;
    HandleInfo info;
    GetHandle(op, i, info);
    // The width gets the mouse itself as its point, so point.x is a screen coordinate in that
    // case. The banking case ignores the point and reads the mouse anew.
    if (h == H::ScreenWidth) SetHandle(op, i, mouse, info);
    else if (info.type == HANDLECONSTRAINTTYPE::RADIAL)
      SetHandle(op, i, info.CalculateNewPosition(bd, op->GetMg(), mouse), info);
    return true;
  }
  if (IsGaugeHandle(i)) {
    placement_.lastHandle = i;
    MoveGaugeHandle(op, mouse, i);
    return true;
  }
  if (!positional) {
    if (undo) generator_.ObjectData::MoveHandle(op, undo, mouse, i, q, bd);
    return true;
  }
  BaseContainer* bc = op->GetDataInstance();
  if (!bc) return true;

  // Positional drags: the body, the target about the pinned lens, or the rig.
  placement_.lastHandle = i;
  handles_.ClearTile();
  const Matrix live = LiveMg(op);
  // The start values are taken once, on the first step. Each later step adds the whole delta to
  // them instead of to the current position, so rounding and changes of the ratio do not pile up
  // during the drag.
  if (!handles_.PositionalStarted()) {
    const Vector& aim = placement_.aimPoint;
    handles_.BeginPositional(live.off, aim, h == H::AimPoint ? aim : live.off);
    BaseObject* camera = bd->GetSceneCamera(op->GetDocument());
    const double L = (placement_.aimPoint - placement_.lensPin).GetLength();
    const bool ownCameraView = camera && camera == FindProjectorCameraInCache(op->GetCache());
    if (h == H::AimPoint && ownCameraView && placement_.lensPinValid &&
        placement_.aimValid && L > 0.001) {
      // Looking through the projector, the target moves in its picture: one pixel is one
      // pixel of the image at the target's distance.
      const BaseContainer* cc = camera->GetDataInstance();
      const double aperture = std::max(cc ? cc->GetFloat(CAMERA_APERTURE, 36.0) : 36.0, 0.001);
      const double focal = std::max(cc ? cc->GetFloat(CAMERA_FOCAL_LENGTH, 36.0) : 36.0, 0.001);
      Int32 left = 0, top = 0, right = 0, bottom = 0;
      bd->GetFrame(&left, &top, &right, &bottom);
      // The picture at distance L is L * aperture / focal wide; divided by the frame width this is
      // the world length of one pixel. With L 500, aperture and focal length both 36 and a frame
      // 1000 pixels wide, one pixel moves the target by 0.5.
      const double s = L * aperture / focal / std::max(double(right - left), 1.0);
      const Matrix cm = camera->GetMg();
      Vector X = cm.v1, Y = cm.v2;
      // Camera axes scaled to nothing give no directions, so the plane is built from the beam: X
      // across it and level, Y square to both. A vertical beam has no cross product with the up
      // axis, and X falls back to the world's.
      if (X.GetSquaredLength() < 1e-9 || Y.GetSquaredLength() < 1e-9) {
        const Vector dir = Unit(placement_.aimPoint - placement_.lensPin);
        X = maxon::Cross(Vector(0, 1, 0), placement_.aimPoint - placement_.lensPin);
        X = X.GetSquaredLength() < 1e-9 ? Vector(1, 0, 0) : Unit(X);
        Y = Unit(maxon::Cross(dir, X));
      } else {
        X = Unit(X);
        Y = Unit(Y);
      }
      handles_.LookThroughPlane(X * s, Y * s);
    }
  }
  const Vector delta = handles_.PositionalDelta(bd, mouse, h == H::Body || h == H::Rig);
  Matrix P;
  if (!ParentInverse(op, P)) return true;
  const bool moved = delta.GetSquaredLength() > 1e-12;

  if (h == H::Rig) {
    if (handles_.CtrlDuplicateArmed() && moved) LeaveCtrlDuplicate(op);
    const Vector now = handles_.StartPosition() + delta;
    // The pin and the target are carried on from step to step, so they get only the distance since
    // the last one. If delta goes from 10 to 15, this adds 5; adding delta itself would count the
    // first 10 twice.
    const Vector move = now - LiveMg(op).off;
    placement_.lensPin += move;
    placement_.aimPoint += move;
    op->SetRelPos(P * now);
    lastSeenPosition_ = now;
    lastSeenValid_ = true;
    op->SetDirty(DIRTYFLAGS::DATA);
    if (undo) EventAdd();
    return true;
  }
  if (h == H::AimPoint) {
    placement_.aimPoint = handles_.StartTarget() + delta;
    placement_.aimValid = true;
    // The object's origin sits on the target during this drag, while the lens pin stays where it
    // is. The inverse parent matrix turns the world point into the relative position the host
    // stores.
    op->SetRelPos(P * placement_.aimPoint);
    const Vector v = placement_.lensPin - placement_.aimPoint;
    // Target and lens closer than 0.001 give no usable direction, and the last rotation is kept.
    if (v.GetSquaredLength() > 1e-6) SetAimRotationTracked(op, BuildLookAtMatrixPlusZ(v, Vector(0, 1, 0)));
    lastSeenPosition_ = placement_.aimPoint;
    lastSeenValid_ = true;
    // The ratio has to be measured from the new distance first, because the lens is then chosen by
    // that ratio.
    UpdateThrowRatioFromWorldDistance(op, bc);
    AutoSelectLensForThrowRatio(op, bc, true);
    op->SetDirty(DIRTYFLAGS::DATA);
    EventAdd();
    return true;
  }

  // The body: without Shift the picture stays and the projector turns to it on its next
  // build; with Shift the picture travels along.
  shiftHeld_ = q & QUALIFIER::SHIFT;
  if (handles_.CtrlDuplicateArmed() && moved) LeaveCtrlDuplicate(op);
  const Vector now = handles_.StartPosition() + delta;
  // This must run before the new position is written: the step is the difference to where the
  // object still stands, and afterwards it would be zero.
  if (shiftHeld_ && placement_.aimValid) placement_.aimPoint += now - LiveMg(op).off;
  op->SetRelPos(P * now);
  lastSeenPosition_ = now;
  lastSeenValid_ = true;
  UpdateThrowRatioFromWorldDistance(op, bc);
  const Int32 lensBefore = bc->GetInt32(PROJ_LENS_ID);
  AutoSelectLensForThrowRatio(op, bc, false);
  if (bc->GetInt32(PROJ_LENS_ID) != lensBefore && baseValid_) {
    const Vector before = LiveMg(op).off;
    const auto records = GetCachedDbRuntimeData(bc);
    CompensateProjBaseForNewBuild(op, records && records->loaded ? records.get() : nullptr);
    // A new lens can make the compensation displace the object. The drag's start is moved by the
    // same amount, or the next step would undo it: a start of 100 with a displacement of 3 counts
    // on from 103. The ratio is then measured again from the new place.
    handles_.MoveStart(LiveMg(op).off - before);
    UpdateThrowRatioFromWorldDistance(op, bc);
  }
  return true;
}

// Works from the state BeginTrGaugeDrag stored and does nothing without an active drag and a valid
// layout. Moving and resizing change preferences, not the object; they are only flagged here and
// saved when the drag ends.
void ProjectorNode::MoveGaugeHandle(BaseObject* op, const Vector& mouse, Int32 i) {
  TrGaugeDragState& d = gauge_.Drag();
  const TrGaugeLayout& g = gauge_.Layout();
  BaseContainer* bc = op->GetDataInstance();
  if (!d.active || !g.valid || !bc) return;
  // Measured from the press that began the drag, as the other handles are.
  d.moved = true;
  const double dx = mouse.x - d.startMouseX, dy = mouse.y - d.startMouseY;
  if (H(i) == H::GaugePlace) {
    // The place is a share of the frame, held between 0 and 1: an offset of 200 moved by 100 in a
    // frame 800 wide gives 0.375.
    const double px = std::max(std::min((dx + d.startOffsetX) / d.frameWidth, 1.0), 0.0);
    const double py = std::max(std::min((dy + d.startOffsetY) / d.frameHeight, 1.0), 0.0);
    ProjectorSetTrGaugePos(px, py);
    d.preferencesChanged = true;
  } else if (H(i) == H::GaugeRatio) {
    ApplyTrGaugeThrowRatio(op, bc, g.TrForMain((g.horizontal ? dx : dy) + d.startMarker));
  } else {
    const double along = g.horizontal ? dx : dy, across = g.horizontal ? dy : dx;
    const double rows = std::max<double>(double(g.slots.size()), 1.0);
    const double length =
        std::max(std::min(d.startLength + along / std::max(g.horizontal ? d.frameWidth : d.frameHeight, 1.0), 1.0), 0.1);
    // The thickness belongs to one row, so the travel is shared among the rows and the outer edge
    // keeps up with the mouse. With 4 lenses, 12 pixels make each row 3 thicker, within 2 to 24.
    const double thickness = std::max(std::min(d.startThickness + across / rows, 24.0), 2.0);
    ProjectorSetTrGaugeSize(length, thickness);
    d.preferencesChanged = true;
  }
  op->SetDirty(DIRTYFLAGS::DATA);
  EventAdd();
}

void ProjectorNode::ApplyTrGaugeThrowRatio(BaseObject* op, BaseContainer* bc, double tr) {
  // Written as a negated comparison so that a ratio that is not a number is turned away as well.
  if (!op || !bc || !(tr > 0.001)) return;
  const ProjectorSettings s = ReadSettings(*bc);
  const DrivingInput input = s.drivingInput;
  if ((input != DrivingInput::Width && input != DrivingInput::Distance) || std::abs(tr - s.throwRatio) < 1e-9) return;
  if (input == DrivingInput::Width) {
    // The width follows so that the throw distance stays.
    const double distance = s.TargetSetsThrow() ? s.measuredDistance : ReadFlooredWidth(*bc) * ReadFlooredRatio(*bc);
    // At a distance of 600, going from ratio 1.5 to 2 narrows the picture from 400 to 300.
    const double width = distance / tr;
    if (!(width > 0.001)) return;
    ApplyDrivingInput(op, bc, {DrivingInput::Width, width, tr, false});
  } else {
    ProjectorSettingsWriter(*bc).ThrowRatio(tr);
  }
  FollowDrivingInput(op, bc, GetCachedDbRuntimeData(bc), true, false);
}

void ProjectorNode::ApplyTrGaugeLensPick(BaseObject* op, BaseContainer* bc, const TrGaugeSlot& slot) {
  if (!op || !bc || slot.lensId <= 0) return;
  LensThrowRange range;
  range.lensId = slot.lensId;
  range.minRatio = slot.minRatio;
  range.maxRatio = slot.maxRatio;
  const double tr = ReadFlooredRatio(*bc);
  // The ratio is left alone only if this lens is already in use and covers it. Otherwise it moves
  // into the lens's range before the lens is written, so the new lens does not start on a ratio it
  // cannot reach.
  if (bc->GetInt32(PROJ_LENS_ID) != slot.lensId || !LensCoversThrowRatio(range, tr))
    ApplyTrGaugeThrowRatio(op, bc, RepresentativeThrowRatio(slot.minRatio, slot.maxRatio));
  if (bc->GetInt32(PROJ_LENS_ID) == slot.lensId) return;
  ProjectorSettingsWriter(*bc).LensId(slot.lensId);
  pendingAutoLensId_ = slot.lensId;
  // The cached records belong to the lens before. They must be dropped before the fetch, since the
  // compensation, clamping and optics below all work from them.
  records_.Invalidate();
  const auto records = GetCachedDbRuntimeData(bc);
  const DbRuntimeData* rec = records && records->loaded ? records.get() : nullptr;
  CompensateProjBaseForNewBuild(op, rec);
  ClampCustomParameters(op, rec);
  RecalculateBasicOptics(op, rec, false);
  ApplyProjectorAutoName(op, false);
}

// Writes the parameters a handle stands for; the body has none and is turned away. The settings
// and W0 are read before any write, so each case computes from the state at the start of the step.
void ProjectorNode::SetHandle(BaseObject* op, Int32 i, Vector point, const HandleInfo& info) {
  (void)info;
  BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc || i == HandleId(H::Body)) return;
  placement_.lastHandle = i;
  const ProjectorSettings s = ReadSettings(*bc);
  const double W0 = ReadFlooredWidth(*bc);
  ProjectorSettingsWriter out(*bc);
  auto records = GetCachedDbRuntimeData(bc);
  const DbRuntimeData* rec = records && records->loaded ? records.get() : nullptr;
  switch (H(i)) {
    case H::AimPoint: {
      if (placement_.lensPinValid) break;
      // Along the beam only: the distance to the picture.
      const double d = point.z + placement_.pivotOffset.z;
      if (d <= 0.001) break;
      // The driving input decides what gives way. With the distance driving, the ratio holds and
      // the width follows, so 600 at ratio 2 gives 300; otherwise the width holds and the ratio
      // follows.
      if (s.drivingInput == DrivingInput::Distance) {
        out.ThrowDistance(d);
        if (s.throwRatio > 0.001) out.ImageWidth(d / s.throwRatio);
      } else if (s.imageWidth > 0.001) {
        out.ThrowRatio(d / s.imageWidth);
      }
      ClampCustomParameters(op, rec);
      RecalculateBasicOptics(op, rec, false);
      const Vector& p = placement_.pivotOffset;
      placement_.aimPoint = ProjectorWorldFrame(op) * Vector(-p.x, -p.y, W0 * ReadFlooredRatio(*bc) - p.z);
      placement_.aimValid = true;
      break;
    }
    case H::ScreenWidth: {
      const double step = ShiftHeldNow() ? 0.1 : 1.0;
      double w = handles_.WidthWanted(point.x, W0, step);
      const double T = handles_.WidthThrow(W0, ReadFlooredRatio(*bc));
      if (T > 0.001 && w > 0) {
        // The ratio range depends on the width, and clamping changes the width, so the range is
        // resolved a second time for the clamped value. With a throw of 600 and ratios from 1.2 to
        // 2, the width must lie between 300 and 500.
        for (int pass = 0; pass < 2; ++pass) {
          double lo = 0.01, hi = 100;
          ResolveThrowRatioRange(bc, rec, w, lo, hi);
          w = std::clamp(w, T / std::max(hi, 1e-9), T / std::max(lo, 1e-9));
        }
        w = SnapScreenWidthOutOfLensGap(bc, rec, w, T);
      }
      w = std::max(w, step);
      if (std::abs(w - W0) > 1e-6) {
        // The throw stays: the ratio follows the width.
        const double ratio = T > 0.001 && w > 0.001 ? T / w : 0.0;
        ApplyDrivingInput(op, bc, {DrivingInput::Width, w, ratio, false});
        FollowDrivingInput(op, bc, records, true, true);
      }
      break;
    }
    case H::ShiftTile: {
      double mx = 0, my = 0;
      if (!MouseNow(mx, my)) return;
      RefreshStackShiftProbes(bc);
      // A scale that was never stored, or is close to zero, counts as 1, so the tile's travel is
      // not worked out from a vanishing scale.
      const double scale = overlay_.Scale() > 1e-6 ? overlay_.Scale() : 1.0;
      const ShiftPair wanted = handles_.TileWanted(mx, my, s.shiftX, s.shiftY, scale);
      const ShiftPair c = ClampMatrixShift(wanted.first, wanted.second);
      out.Shift(c.first, c.second);
      ClampCustomParameters(op, rec);
      break;
    }
    case H::Banking: {
      double mx = 0, my = 0;
      if (!MouseNow(mx, my)) return;
      out.Banking(handles_.BankingWanted(mx, s.banking, ShiftHeldNow()));
      break;
    }
    default: break;
  }
  if (H(i) != H::ShiftTile) handles_.ClearTile();
  op->SetDirty(DIRTYFLAGS::DATA);
  EventAdd();
}

// HandleMessage calls this when the host reports the end of a drag. Shift is cleared too, since
// the flag otherwise keeps the value of the last body step.
void ProjectorNode::EndHandleDrag() {
  handles_.End();
  shiftHeld_ = false;
}

} // namespace cinema
