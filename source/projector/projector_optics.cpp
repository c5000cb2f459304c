// The node's optics and stacking members: most forward to the optics functions with the
// node's records, placement and beam frame; the rest move the object or keep the state
// the optics leave with the node (the result, the shift probes, the pending lens).
#include "projector/projector_generator.h"

#include "optics/optics_operations.h"
#include "optics/projector_aim.h"
#include "settings/projector_params.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

#include <cmath>
#include <utility>

namespace cinema {
namespace {

constexpr Int32 kMsgUpdate = 5;

double Length(const Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

Vector Unit(const Vector& v, const Vector& fallback) {
  const double l = Length(v);
  return l >= 1e-12 ? v / l : fallback;
}

} // namespace

// ---- lens ranges and the automatic lens choice ----

bool ProjectorNode::ResolveThrowRatioRange(const BaseContainer* bc, const DbRuntimeData* records, double widthCm,
                                           double& minimum, double& maximum) const {
  return optics::ResolveThrowRatioRange(records_, bc, records, widthCm, minimum, maximum);
}

bool ProjectorNode::AutoSelectLensForThrowRatio(BaseObject* op, BaseContainer* bc, bool keepBase) {
  if (!op || !optics::SelectLensForThrowRatio(records_, bc)) return false;
  // The next build carries a pinned lens along with the base only for a lens chosen here.
  pendingAutoLensId_ = bc->GetInt32(PROJ_LENS_ID);
  records_.Invalidate();
  const std::shared_ptr<const DbRuntimeData> reloaded = records_.Get(bc);
  if (keepBase) CompensateProjBaseForNewBuild(op, reloaded.get());
  return true;
}

// ---- the recompute and the driving input ----

void ProjectorNode::RecalculateBasicOptics(BaseObject* op, const DbRuntimeData* records, bool holdWidth) {
  optics::RecalculateBasicOptics(records_, op, records, holdWidth, optics_);
}

bool ProjectorNode::ApplyScreenWidthInput(BaseContainer* bc, double widthCm, BaseObject* op) {
  return optics::ApplyScreenWidthInput(records_, placement_, op, bc, widthCm);
}

bool ProjectorNode::ApplyDrivingInput(BaseObject* op, BaseContainer* bc, const DrivingInputEdit& edit) {
  if (!bc) return false;
  // A distance moves the projector along its aim when a target is followed.
  if (edit.input == DrivingInput::Distance) return MoveToThrowDistance(op, bc, std::max(edit.value, 1.0));
  return optics::ApplyDrivingInput(records_, placement_, op, bc, edit);
}

void ProjectorNode::FollowDrivingInput(BaseObject* op, BaseContainer* bc, std::shared_ptr<const DbRuntimeData> records,
                                       bool chooseLens, bool holdWidth) {
  // The new lens brings its own records: offsets, light loss, formulas, reach.
  if (chooseLens && AutoSelectLensForThrowRatio(op, bc, true)) records = GetCachedDbRuntimeData(bc);
  const DbRuntimeData* loaded = records && records->loaded ? records.get() : nullptr;
  ClampCustomParameters(op, loaded);
  RecalculateBasicOptics(op, loaded, holdWidth);
}

double ProjectorNode::SnapScreenWidthOutOfLensGap(const BaseContainer* bc, const DbRuntimeData* records, double widthCm,
                                                  double distanceCm) const {
  return optics::SnapScreenWidthOutOfLensGap(records_, bc, records, widthCm, distanceCm);
}

// ---- the target, the free target and the calculation block ----

void ProjectorNode::UpdateThrowRatioFromWorldDistance(BaseObject* op, BaseContainer* bc) {
  optics::UpdateThrowRatioFromWorldDistance(placement_, op, bc);
}

void ProjectorNode::ResyncOpticsToWorldTarget(BaseObject* op, BaseContainer* bc, const DbRuntimeData* records) {
  optics::ResyncOpticsToWorldTarget(records_, placement_, op, bc, records);
}

void ProjectorNode::HandleFreeTargetToggle(BaseObject* op, bool freeTarget) {
  BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return;
  RestoreLensAnchorAfterTargetMove(op);
  placement_.lastHandle = HandleId(ProjectorHandle::Body);
  const Matrix mg = LiveMg(op);
  const Matrix beam = mg * beamFrame_;
  // A fresh up for the aim as it now stands: an earlier flip does not carry over.
  AimUpState upState;
  if (freeTarget) {
    // The projector keeps pointing where the target made it point: the beam's frame
    // becomes the object's own, as a free projector's build reads it (the beam along the
    // object's +Z, its up along +Y).
    const Matrix freeFrame(Vector(), Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, -1));
    SetAimRotationTracked(op, RotationOf(beam) * freeFrame);
  } else {
    const Vector lens = LensWorldPosition(placement_, op);
    const Vector dir = Unit(-beam.v3, Vector(0.0, 0.0, 1.0));
    const double throwCm = ReadFlooredWidth(bc) * ReadFlooredRatio(bc);
    placement_.aimPoint = lens + dir * throwCm;
    placement_.aimValid = true;
    // The banking is the roll of the beam about its axis against the frame aimed along it
    // with the up the aim resolves for this world direction.
    const Vector up = ResolveAimUp(dir, upState);
    const Vector aimX = Unit(maxon::Cross(up, dir), Vector(1.0, 0.0, 0.0));
    const Vector aimY = maxon::Cross(dir, aimX);
    const Vector y = beam.v2 - dir * maxon::Dot(beam.v2, dir);
    if (Length(y) > 1e-9) {
      const Vector yu = y / Length(y);
      ProjectorSettingsWriter(*bc).Banking(
          WrapAngleToHalfTurn(std::atan2(maxon::Dot(maxon::Cross(aimY, yu), dir), maxon::Dot(aimY, yu))));
    }
  }
  if (freeTarget) ResolveAimUp(Unit(-beamFrame_.v3, Vector(0.0, 0.0, 1.0)), upState);
  StoreAimUpState(bc, upState);
  op->Message(kMsgUpdate);
  SavePositionsToContainer(op, bc);
}

bool ProjectorNode::ApplyCalcBlockInput(BaseContainer* bc, const CalcBlockData& block, BaseObject* op) {
  if (!bc) return false;
  const ProjectorSettings s = ReadSettings(*bc);
  switch (s.drivingInput) {
    case DrivingInput::Illuminance:
      return ApplyDrivingInput(op, bc, {DrivingInput::Illuminance, block.illuminanceInput});
    case DrivingInput::PixelSize: return ApplyDrivingInput(op, bc, {DrivingInput::PixelSize, block.pixelSizeInput});
    case DrivingInput::Distance: return ApplyTargetDistanceInput(op, bc, block);
    case DrivingInput::Width: break;
  }
  const double e = std::max(block.widthInput, 0.0);
  const double current = s.rememberedWidth > 0.001 ? s.rememberedWidth : s.imageWidth;
  if (std::abs(e - current) <= 1e-6) return false;
  return ApplyDrivingInput(op, bc, {DrivingInput::Width, e});
}

bool ProjectorNode::ApplyTargetDistanceInput(BaseObject* op, BaseContainer* bc, const CalcBlockData& block) {
  if (!bc) return false;
  if (const auto* stored =
          static_cast<const CalcBlockData*>(bc->GetCustomDataType(PROJ_CALC_BLOCK, ID_CALC_BLOCK_DATA));
      stored && std::abs(stored->throwDistance - block.throwDistance) <= 1e-6)
    return false;
  return ApplyDrivingInput(op, bc, {DrivingInput::Distance, block.throwDistance});
}

bool ProjectorNode::MoveToThrowDistance(BaseObject* op, BaseContainer* bc, double w) {
  const bool targetFollowed = placement_.aimValid && !bc->GetBool(PROJ_FREE_TARGET);
  if (!targetFollowed) {
    if (std::abs(w - ProjectorFloat(bc, PROJ_THROW_DISTANCE)) <= 1e-6) return false;
    ProjectorSettingsWriter(*bc).ThrowDistance(w);
    typedDistancePending_ = true;
    return true;
  }
  if (!op || !GeIsMainThread()) return false;
  if (placement_.lensPinValid) TeleportToHandle(op, HandleId(ProjectorHandle::Body));
  const Vector lens = LensWorldPosition(placement_, op);
  const Vector aim = placement_.aimPoint;
  const double d = Length(aim - lens);
  if (d < 0.001 || std::abs(w - d) <= 1e-6) return false;
  BaseObject* parent = op->GetUp();
  const Matrix parentMg = parent ? parent->GetMg() : Matrix();
  if (parent && std::abs(parentMg.GetDeterminant()) < 1e-12) return false;
  // Along the lens-to-target line, toward the target when the distance shrinks; the
  // target stays where it is.
  const Vector move = (aim - lens) / d * (d - w);
  const Vector world = op->GetMg().off + move;
  op->SetRelPos(parent ? ~parentMg * world : world);
  if (placement_.lensPinValid) placement_.lensPin += move;
  lastSeenPosition_ = world;
  lastSeenValid_ = true;
  ignoreNextMove_ = true;
  UpdateThrowRatioFromWorldDistance(op, bc);
  SavePositionsToContainer(op, bc);
  typedDistancePending_ = true;
  return true;
}

// ---- lens-shift clamps ----

void ProjectorNode::RefreshStackShiftProbes(const BaseContainer* bc) {
  optics::RefreshStackShiftProbes(records_, bc, stackShiftProbes_);
}

ProjectorNode::ShiftPair ProjectorNode::ClampMatrixShift(double x, double y) const {
  return optics::ClampMatrixShift(records_, stackShiftProbes_, handles_.ArmedShift(), x, y);
}

ProjectorNode::ShiftPair ProjectorNode::ClampMatrixShiftAxisFollow(bool horizontal, double x, double y,
                                                                   double wanted) const {
  return optics::ClampMatrixShiftAxisFollow(records_, stackShiftProbes_, horizontal, x, y, wanted);
}

ProjectorNode::ShiftPair ProjectorNode::SnapShiftPairToDisplayPrecision(double x, double y) const {
  return optics::SnapShiftPairToDisplayPrecision(records_, x, y);
}

void ProjectorNode::ClampCustomParameters(BaseObject* op, const DbRuntimeData* records) {
  optics::ClampCustomParameters(records_, op ? op->GetDataInstance() : nullptr, records);
}

// ---- stacking ----

namespace {

// One line for a stored stack origin replaced by the origin of the projector's settings.
void TellReplacedOrigin(const BaseObject* op, optics::LoadedStackOrigin found) {
  const char* why = found == optics::LoadedStackOrigin::BeyondAnyRig       ? "is beyond any rig"
                    : found == optics::LoadedStackOrigin::NotANumber       ? "is not a number"
                    : found == optics::LoadedStackOrigin::NotOfItsSettings ? "is not the one its settings give"
                                                                           : nullptr;
  if (why)
    maxon::ApplicationOutput("[Projector] @: its stored stack origin @; replaced by the origin of its settings, the "
                             "rig stays where it stands",
                             op->GetName(), String(why));
}

} // namespace

bool ProjectorNode::ReconcileStackOrigin(BaseObject* op) {
  if (!op || !firstBuildDone_) return false;
  if (std::exchange(storedOriginUnchecked_, false)) {
    const optics::LoadedStackOrigin found = optics::SettleLoadedStackOrigin(records_, op->GetDataInstance());
    if (found != optics::LoadedStackOrigin::Kept) op->SetDirty(DIRTYFLAGS::DATA);
    TellReplacedOrigin(op, found);
  }
  Vector move;
  optics::LoadedStackOrigin replaced = optics::LoadedStackOrigin::Kept;
  const bool moved = optics::ReconcileStackOrigin(records_, op, move, &replaced);
  if (replaced != optics::LoadedStackOrigin::Kept) {
    op->SetDirty(DIRTYFLAGS::DATA);
    TellReplacedOrigin(op, replaced);
  }
  if (!moved) return false;
  MoveRigRigidly(op, move);
  op->SetDirty(DIRTYFLAGS::DATA);
  return true;
}

void ProjectorNode::MoveRigRigidly(BaseObject* op, const Vector& move) {
  if (!op || move.x * move.x + move.y * move.y + move.z * move.z < 1e-12) return;
  BaseObject* parent = op->GetUp();
  const Matrix parentMg = parent ? parent->GetMg() : Matrix();
  // A parent scaled to nothing has no inverse: the rig stays rather than jump anywhere.
  if (parent && std::abs(parentMg.GetDeterminant()) < 1e-12) return;
  const Vector world = parentMg * op->GetRelPos() + move;
  op->SetRelPos(parent ? (~parentMg) * world : world);
  if (placement_.aimValid) placement_.aimPoint += move;
  if (placement_.lensPinValid) placement_.lensPin += move;
  if (restorePending_) restorePosition_ += move;
  lastSeenPosition_ = world;
  lastSeenValid_ = true;
  ignoreNextMove_ = true;
  optics::SavePlacementIntoContainer(placement_, op, op->GetDataInstance());
}

// ---- the projection cone ----

bool ProjectorNode::GetWorldConeData(BaseObject* op, ProjectorConeData& cone) const {
  return optics::WorldConeData(records_, placement_, beamFrame_, op, cone);
}

} // namespace cinema
