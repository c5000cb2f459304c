// The handle teleport: before a drag the projector moves its origin onto the handle that
// was clicked, so that the host's handle machinery and the Move tool drag that point,
// and compensates so that nothing visibly jumps. Also the lens anchor's restoration, the
// saved positions, the Ctrl copy and the preparation of a handle interaction.
#include "projector/projector_generator.h"

#include "ground/host_ptr.h"
#include "optics/projector_placement.h"
#include "settings/projector_params.h"
#include "settings/projector_id_keys.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"
#include "viewport/projector_handles.h"

#include <cmath>

namespace cinema {
namespace {

constexpr Int32 kMappingCameraMark = PLUGIN_MADE_MARK;

// The inverse of the parent's global matrix; false for a parent that cannot be inverted
// (scaled to nothing), where a move would put the object anywhere.
bool ParentInverse(const BaseObject* op, Matrix& out) {
  const Matrix up = op->GetUpMg();
  if (std::abs(up.GetDeterminant()) < 1e-12) return false;
  out = ~up;
  return true;
}

// Keeps the generated objects and the mapping cameras where they are drawn while the
// object's origin moves under them; they follow the object again at its next build.
class CacheStaysInPlace {
public:
  explicit CacheStaysInPlace(BaseObject* op) : op_(op), before_(LiveMg(op)) {}
  ~CacheStaysInPlace() {
    const Matrix now = LiveMg(op_);
    if ((now.off - before_.off).GetSquaredLength() < 1e-12) return;
    if (std::abs(now.GetDeterminant()) < 1e-12) return;
    const Matrix keep = ~now * before_;
    for (BaseObject* c = op_->GetCache(); c; c = c->GetNext()) c->SetMl(keep * c->GetMl());
    for (BaseObject* c = op_->GetDown(); c; c = c->GetNext()) {
      const BaseContainer* cc = c->GetDataInstance();
      if (c->GetType() == Ocamera && cc && cc->GetInt32(kMappingCameraMark) == 1) c->SetMl(keep * c->GetMl());
    }
  }
  CacheStaysInPlace(const CacheStaysInPlace&) = delete;
  CacheStaysInPlace& operator=(const CacheStaysInPlace&) = delete;

private:
  BaseObject* op_;
  Matrix before_;
};

bool ShiftHeldNow() {
  BaseContainer state;
  if (!GetInputState(INPUT_DEVICE_KEYBOARD, INPUT_CHANNEL_QUALIFIERS, state)) return false;
  return (state.GetInt32(INPUT_QUALIFIER) & Int32(QUALIFIER::SHIFT)) != 0;
}

} // namespace

void ProjectorNode::TeleportToHandle(BaseObject* op, Int32 h) {
  if (!op) return;
  const CacheStaysInPlace guard(op);
  BaseContainer* bc = op->GetDataInstance();
  if (!bc) return;
  handles_.LeaveForTeleport();
  overlay_.SetLensShiftHighlight(false);
  anchorFollowValid_ = false;

  using H = ProjectorHandle;
  const ProjectorSettings s = ReadSettings(*bc);
  switch (H(h)) {
    case H::ScreenWidth:
      placement_.lastHandle = h;
      handles_.ResetWidth(ReadFlooredWidth(*bc), ReadFlooredRatio(*bc) * ReadFlooredWidth(*bc));
      return;
    case H::Banking:
      RestoreLensAnchorAfterTargetMove(op);
      placement_.lastHandle = h;
      return;
    case H::ShiftTile:
      RestoreLensAnchorAfterTargetMove(op);
      placement_.lastHandle = h;
      handles_.ResetTile(s.shiftX, s.shiftY);
      return;
    case H::GaugeRatio:
    case H::GaugePlace:
    case H::GaugeSize:
      RestoreLensAnchorAfterTargetMove(op);
      placement_.lastHandle = h;
      gauge_.Drag().active = false;
      return;
    default: break;
  }

  const bool pinsLens = H(h) == H::AimPoint || H(h) == H::Rig;
  if (pinsLens) RestoreLensAnchorAfterTargetMove(op);
  const Vector& pivot = placement_.pivotOffset;
  const double W = s.imageWidth, tr = s.throwRatio;
  if (!placement_.aimValid && W > 0.001 && tr > 0.001) {
    placement_.aimPoint = LiveMg(op) * Vector(-pivot.x, -pivot.y, W * tr - pivot.z);
    placement_.aimValid = true;
  }
  double depth = 110.0;
  if (s.sourceMode == 1) {
    depth = ProjectorFloat(bc, PROJ_BODY_DEPTH);
  } else if (const auto records = GetCachedDbRuntimeData(bc); records && records->loaded) {
    depth = records->bodySize.z;
  }

  Vector o;
  switch (H(h)) {
    case H::Body:
      if (placement_.lensPinValid) {
        const Vector lens = placement_.lensPin;
        RestoreLensAnchorAfterTargetMove(op);
        placement_.lastHandle = h;
        SavePositionsToContainer(op, bc);
        lastSeenPosition_ = lens;
        lastSeenValid_ = true;
        return;
      }
      break;
    case H::BodyCentre: o = Vector(-pivot.x, -pivot.y, -0.5 * depth - pivot.z); break;
    case H::AimPoint: o = ~LiveMg(op) * placement_.aimPoint; break;
    case H::Rig: {
      Vector middle, lens;
      if (RigAxisWorld(op, Pose(), s.freeTarget, middle, lens)) o = ~LiveMg(op) * middle;
      break;
    }
    default: break;
  }

  const Matrix mg = LiveMg(op);
  const Vector lens = placement_.lensPinValid ? placement_.lensPin : mg * (-pivot);
  Matrix toParent;
  if (o.GetSquaredLength() > 0 && !ParentInverse(op, toParent)) o = Vector();
  const Vector origin = mg * o;
  if (o.GetSquaredLength() > 0) {
    op->SetRelPos(toParent * origin);
    placement_.pivotOffset += o;
  }
  placement_.lastHandle = h;
  placement_.lensPinValid = pinsLens;
  if (placement_.lensPinValid) placement_.lensPin = lens;
  SavePositionsToContainer(op, bc);
  lastSeenPosition_ = origin;
  lastSeenValid_ = true;
}

void ProjectorNode::RestoreLensAnchorAfterTargetMove(BaseObject* op) {
  if (!op || !placement_.lensPinValid) return;
  Matrix toParent;
  if (!ParentInverse(op, toParent)) return;
  op->SetRelPos(toParent * placement_.lensPin);
  // A move of the program's own: the next build must not take it for the user's.
  lastSeenPosition_ = placement_.lensPin;
  lastSeenValid_ = true;
  placement_.lensPinValid = false;
  anchorFollowValid_ = false;
  placement_.pivotOffset = Vector();
}

void ProjectorNode::SavePositionsToContainer(const BaseObject* op, BaseContainer* bc) const {
  if (!op || !bc) return;
  optics::SavePlacementIntoContainer(placement_, op, bc);
}

void ProjectorNode::LeaveCtrlDuplicate(BaseObject* op) {
  handles_.ArmCtrlDuplicate(false);
  if (!op) return;
  HostPtr<BaseObject> clone(static_cast<BaseObject*>(op->GetClone(COPYFLAGS::NONE, nullptr)));
  BaseDocument* doc = op->GetDocument();
  if (!clone || !doc) return;
  clone->DelBit(BIT_ACTIVE);
  BaseObject* copy = clone.release();  // the document owns it from here
  doc->InsertObject(copy, op->GetUp(), op);
  doc->AddUndo(UNDOTYPE::NEWOBJ, copy);
}

void ProjectorNode::PrepareHandleInteraction(BaseObject* op) {
  if (const BaseContainer* bc = op ? op->GetDataInstance() : nullptr) {
    const double width = ReadFlooredWidth(*bc);
    handles_.ResetWidth(width, width * ReadFlooredRatio(*bc));
  }
  handles_.Prepare();
  shiftHeld_ = ShiftHeldNow();
}

} // namespace cinema
