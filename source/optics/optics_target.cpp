// The optics against a target placed in the scene: the measured lens-to-target distance,
// the resync after a lens change, the free-target switch and the values typed into the
// calculation block.
#include "optics/optics_internal.h"
#include "optics/projector_aim.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

namespace cinema {
namespace {

using optics::Clamp;
using optics::Length;

constexpr double kPi = 3.14159265358979323846;
constexpr Int32 kMsgUpdate = 5;

Vector Unit(const Vector& v, const Vector& fallback) {
  const double l = Length(v);
  return l >= 1e-12 ? v / l : fallback;
}

} // namespace

// Brings an angle into (-pi, pi] by whole turns.
double WrapAngleToHalfTurn(double a) {
  if (!std::isfinite(a)) return 0.0;
  a = std::fmod(a, 2.0 * kPi);
  if (a > kPi) a -= 2.0 * kPi;
  if (a <= -kPi) a += 2.0 * kPi;
  return a;
}

void ProjectorGenerator::UpdateThrowRatioFromWorldDistance(BaseObject* op, BaseContainer* bc) {
  if (!op || !bc || !HasTargetPoint()) return;
  const double d = Length(TargetPoint() - LensWorldPosition(op));
  if (d < 0.001) return;
  bc->SetFloat(PROJ_MEASURED_DISTANCE, d);
  ProjectorSettingsWriter out(*bc);
  if (ReadDrivingInput(*bc) == DrivingInput::Distance) {
    out.ThrowDistance(d);
    out.ImageWidth(d / ReadFlooredRatio(bc));
  } else {
    // The distance itself is taken from the measured distance by the next recompute.
    out.ThrowRatio(d / ReadFlooredWidth(bc));
  }
}

void ProjectorGenerator::ResyncOpticsToWorldTarget(BaseObject* op, BaseContainer* bc, const DbRuntimeData* given) {
  if (!op || !bc) return;
  const ProjectorSettings s = ReadSettings(*bc);
  const DrivingInput drive = s.drivingInput;
  if (s.freeTarget || !HasTargetPoint() || drive == DrivingInput::Distance) return;
  const double d = Length(TargetPoint() - LensWorldPosition(op));
  if (d < 0.001) return;
  const optics::Records held = optics::RecordsFor(*this, bc, given);
  const double remembered = s.rememberedWidth;
  double u = std::max(drive == DrivingInput::Width && remembered > 0.001 ? remembered : s.imageWidth, kMinImageWidth);
  double lo = 1.0, hi = 1.0;
  if (ResolveThrowRatioRange(bc, held.ptr, u, lo, hi)) {
    const double u1 = Clamp(u, d / hi, d / lo);
    double u2 = u1;
    if (ResolveThrowRatioRange(bc, held.ptr, u1, lo, hi)) u2 = Clamp(u, d / hi, d / lo);
    u = SnapScreenWidthOutOfLensGap(bc, held.ptr, u2, d);
  }
  const double W = std::max(u, kMinImageWidth);
  ProjectorSettingsWriter out(*bc);
  out.ImageWidth(W);
  out.ThrowRatio(d / W);
  out.ThrowDistance(d);

  const DbRuntimeData* records = held.loaded();
  if (!records) return;
  const double mw = std::max<Int32>(1, records->nativeWidth), mh = std::max<Int32>(1, records->nativeHeight);
  if (drive == DrivingInput::Illuminance && records->lumens > 0.0) {
    const double lumens = records->lumens * ReadStackConfig(bc, records).units;
    const double loss = LensLightLossPercent(records, d / W);
    const double lit = loss > 0.0 ? lumens * (1.0 - std::min(100.0, loss) / 100.0) : lumens;
    out.Illuminance(lit / ((W / 100.0) * (W / 100.0) * (mh / mw)));
  } else if (drive == DrivingInput::PixelSize) {
    out.PixelSize(W * 10.0 / (mw * ProjectorPixelScale(bc, records)));
  }
}

void ProjectorGenerator::HandleFreeTargetToggle(BaseObject* op, bool freeTarget) {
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
    const Vector lens = LensWorldPosition(op);
    const Vector dir = Unit(-beam.v3, Vector(0.0, 0.0, 1.0));
    const double throwCm = ReadFlooredWidth(bc) * ReadFlooredRatio(bc);
    SetTargetPoint(lens + dir * throwCm);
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

bool ProjectorGenerator::ApplyCalcBlockInput(BaseContainer* bc, const CalcBlockData& block, BaseObject* op) {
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

bool ProjectorGenerator::ApplyDrivingInput(BaseObject* op, BaseContainer* bc, const DrivingInputEdit& edit) {
  if (!bc) return false;
  ProjectorSettingsWriter out(*bc);
  switch (edit.input) {
    case DrivingInput::Illuminance: {
      const double e = std::max(edit.value, kMinIlluminance);
      if (e == ProjectorFloat(bc, PROJ_ILLUMINANCE)) return false;
      out.Illuminance(e);
      return true;
    }
    case DrivingInput::PixelSize: {
      const double e = std::max(edit.value, kMinPixelSize);
      if (e == ProjectorFloat(bc, PROJ_PIXEL_SIZE)) return false;
      out.PixelSize(e);
      return true;
    }
    case DrivingInput::Distance: return MoveToThrowDistance(op, bc, std::max(edit.value, 1.0));
    case DrivingInput::Width: break;
  }
  if (edit.fitToLenses) return ApplyScreenWidthInput(bc, edit.value, op);
  out.Width(edit.value, edit.value);
  if (edit.ratio > 0.0) out.ThrowRatio(edit.ratio);
  return true;
}

void ProjectorGenerator::FollowDrivingInput(BaseObject* op, BaseContainer* bc,
                                            std::shared_ptr<const DbRuntimeData> records, bool chooseLens,
                                            bool holdWidth) {
  // The new lens brings its own records: offsets, light loss, formulas, reach.
  if (chooseLens && AutoSelectLensForThrowRatio(op, bc, true)) records = GetCachedDbRuntimeData(bc);
  const DbRuntimeData* loaded = records && records->loaded ? records.get() : nullptr;
  ClampCustomParameters(op, loaded);
  RecalculateBasicOptics(op, loaded, holdWidth);
}

bool ProjectorGenerator::ApplyTargetDistanceInput(BaseObject* op, BaseContainer* bc, const CalcBlockData& block) {
  if (!bc) return false;
  if (const auto* stored =
          static_cast<const CalcBlockData*>(bc->GetCustomDataType(PROJ_CALC_BLOCK, ID_CALC_BLOCK_DATA));
      stored && std::abs(stored->throwDistance - block.throwDistance) <= 1e-6)
    return false;
  return ApplyDrivingInput(op, bc, {DrivingInput::Distance, block.throwDistance});
}

bool ProjectorGenerator::MoveToThrowDistance(BaseObject* op, BaseContainer* bc, double w) {
  if (bc->GetBool(PROJ_FREE_TARGET) || !HasTargetPoint()) {
    if (std::abs(w - ProjectorFloat(bc, PROJ_THROW_DISTANCE)) <= 1e-6) return false;
    ProjectorSettingsWriter(*bc).ThrowDistance(w);
    typedDistancePending_ = true;
    return true;
  }
  if (!op || !GeIsMainThread()) return false;
  if (placement_.lensPinValid) TeleportToHandle(op, HandleId(ProjectorHandle::Body));
  const Vector lens = LensWorldPosition(op);
  const double d = Length(TargetPoint() - lens);
  if (d < 0.001 || std::abs(w - d) <= 1e-6) return false;
  BaseObject* parent = op->GetUp();
  const Matrix parentMg = parent ? parent->GetMg() : Matrix();
  if (parent && std::abs(parentMg.GetDeterminant()) < 1e-12) return false;
  // Along the lens-to-target line, toward the target when the distance shrinks; the
  // target stays where it is.
  const Vector move = (TargetPoint() - lens) / d * (d - w);
  const Vector world = op->GetMg().off + move;
  op->SetRelPos(parent ? ~parentMg * world : world);
  if (placement_.lensPinValid) placement_.lensPin += move;
  lastSeenPosition_ = world;
  lastSeenValid_ = true;
  ignoreNextMove_ = true;
  programPosition_ = world;
  programMoved_ = true;
  UpdateThrowRatioFromWorldDistance(op, bc);
  SavePositionsToContainer(op, bc);
  typedDistancePending_ = true;
  return true;
}

} // namespace cinema
