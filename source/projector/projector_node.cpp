// The Custom Projector node's state and the steps of its callbacks: a file's placement
// taken and held, the build of its hierarchy with the moves it follows, the evaluation
// passes, and the casing settle.
#include "projector/projector_node.h"
#include "projector/projector_services.h"
#include "ground/plain_math.h"
#include "ground/plugin_ids.h"

#include "materials/casing_materials.h"
#include "optics/projector_aim.h"
#include "hierarchy/projector_assembly.h"
#include "records/projector_autoname.h"
#include "hierarchy/projector_beams.h"
#include "hierarchy/projector_scene_queries.h"
#include "database/shared_projector_database.h"
#include "database/catalogue_names.h"
#include "settings/projector_registry.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"
#include "materials/scene_materials.h"
#include "materials/slide_material.h"

#include "MaterialResolver.h"
#include "ProjectorDatabase.h"

#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "ground/plugin_registrations.h"
#include "ground/command_icons.h"

#include <maxon/jobs.h>
#include <maxon/output.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <tuple>
#include <cmath>
#include <new>
#include <variant>

namespace cinema {
namespace {

bool SameMatrix(const Matrix& a, const Matrix& b) {
  return a.off == b.off && a.v1 == b.v1 && a.v2 == b.v2 && a.v3 == b.v3;
}

bool FiniteMatrix(const Matrix& m) {
  for (const Vector& v : {m.off, m.v1, m.v2, m.v3})
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
  return true;
}

Bool MovedSince(const Matrix& now, const Matrix& built) {
  const Vector dOff = now.off - built.off;
  const Vector dX = now.v1 - built.v1;
  const Vector dZ = now.v3 - built.v3;
  return maxon::Dot(dOff, dOff) > 1e-8 || maxon::Dot(dX, dX) > 1e-10 || maxon::Dot(dZ, dZ) > 1e-10;
}

// 0 the renderer is another, 1 the slide renderer in the editor, 2 while rendering.
Int32 RenderModeOf(BaseDocument* doc, const HierarchyHelp* hh) {
  RenderData* rd = doc ? doc->GetActiveRenderData() : nullptr;
  if (!rd || rd->GetDataInstance()->GetInt32(RDATA_RENDERENGINE) != RDATA_RENDERENGINE_REDSHIFT) return 0;
  const Bool rendering = hh && (Int32(hh->GetBuildFlags()) & BUILDFLAGS_RENDER_MASK) != 0;
  return rendering ? 2 : 1;
}

Vector SafeNormal(const Vector& v, const Vector& fallback) {
  const Float l2 = maxon::Dot(v, v);
  return l2 < 1e-20 ? fallback : v / std::sqrt(l2);
}

void TellHeldPoints(const String& name, HeldValue held) {
  if (held == HeldValue::Held)
    maxon::ApplicationOutput("[Projector] @: its stored aim point, lens pin or pivot lies beyond the scene's range; "
                             "held within it",
                             name);
  else if (held == HeldValue::NotANumber)
    maxon::ApplicationOutput("[Projector] @: its stored aim point, lens pin or pivot is not a number; read as 0 "
                             "where it is not",
                             name);
}

} // namespace

void ProjectorNode::TakeStoredPlacement(const String& name, Placement p) {
  // Points from a damaged or hostile file are held within the scene's range, and the
  // console says so.
  HeldValue held = HeldValue::Kept;
  for (Vector* v : {&p.aimPoint, &p.lensPin, &p.pivotOffset}) held = Worse(held, HoldPosition(*v));
  TellHeldPoints(name, held);
  placement_ = p;
  restorePending_ = false;
  firstBuildDone_ = true;
  storedOriginUnchecked_ = true;
}

void ProjectorNode::CopyInto(ProjectorNode& copy) const {
  copy.placement_ = placement_;
  copy.basePoint_ = basePoint_;
  copy.projectionDirection_ = projectionDirection_;
  copy.baseValid_ = baseValid_;
  copy.beamOrigin_ = beamOrigin_;
  copy.hasBasePoint_ = hasBasePoint_;
  copy.pendingAutoLensId_ = pendingAutoLensId_;
  copy.ignoreNextMove_ = ignoreNextMove_;
  copy.firstBuildDone_ = firstBuildDone_;
  copy.restorePending_ = restorePending_;
  copy.restorePosition_ = restorePosition_;
  copy.storedOriginUnchecked_ = storedOriginUnchecked_;
  // The copy must see its own position before it follows moves.
  copy.lastSeenValid_ = false;
  copy.anchorFollowValid_ = false;
}

void ProjectorNode::HoldLoadedPlacement(BaseObject* op) {
  Matrix ml = op->GetMl();
  HeldValue placement = HoldPlacement(ml);
  if (placement != HeldValue::Kept) op->SetMl(ml);
  // Without its own data the first build restores the projector from the saved positions:
  // they are held by the same rule.
  BaseContainer* saved = firstBuildDone_ ? nullptr : op->GetDataInstance()->GetContainerInstance(PROJ_SAVED_POSITIONS);
  HeldValue points = HeldValue::Kept;
  for (const Int32 id : {Int32(SAVED_OBJECT_POSITION), Int32(SAVED_AIM_POINT), Int32(SAVED_LENS_PIN)}) {
    if (!saved || saved->FindIndex(id) < 0) continue;
    Vector v = saved->GetVector(id);
    const HeldValue held = HoldPosition(v);
    if (held == HeldValue::Kept) continue;
    saved->SetVector(id, v);
    if (id == SAVED_OBJECT_POSITION) placement = Worse(placement, held);
    else points = Worse(points, held);
  }
  // Its parents may place it beyond the range too: its light and optics read the world
  // frame, which holds it there (the scene keeps what its parents hold).
  HeldValue inTheWorld = HeldValue::Kept;
  ProjectorWorldFrame(op, &inTheWorld);
  placement = Worse(placement, inTheWorld);
  if (placement == HeldValue::Held)
    maxon::ApplicationOutput("[Projector] @: its placement lies beyond the scene's range; held within it",
                             op->GetName());
  else if (placement == HeldValue::Collapsed)
    maxon::ApplicationOutput("[Projector] @: a parent scales its placement to nothing; read as that parent's "
                             "unscaled axes, its light where it would stand",
                             op->GetName());
  else if (placement == HeldValue::NotANumber)
    maxon::ApplicationOutput("[Projector] @: its placement is not a number; read as the world's origin and axes "
                             "where it is not",
                             op->GetName());
  TellHeldPoints(op->GetName(), points);
  HoldLoadedResolution(op);
  // A brightness that gives no light is said as a held resolution is, and stays stored.
  const String dark = NoLightBrightnessText(op->GetDataInstance());
  if (!dark.IsEmpty()) maxon::ApplicationOutput("[Projector] @: @", op->GetName(), dark);
}

void ProjectorNode::HoldLoadedResolution(BaseObject* op) {
  // Said, not written back: the next save keeps what the user stored. The planning run says
  // it again, in the summary and the report.
  const String said = StoredResolutionHeld(op->GetDataInstance());
  if (!said.IsEmpty()) maxon::ApplicationOutput("[Projector] @: @", op->GetName(), said);
}

void ProjectorNode::ReportMissingRecord(BaseObject* op, const BaseContainer* bc, Bool missing) {
  // Once per projector and model: the build goes on from the custom body and lens fields.
  const Int64 key = (Int64(bc->GetInt32(PROJ_MODEL_ID)) << 32) | UInt32(bc->GetInt32(PROJ_LENS_ID));
  if (!missing) {
    reportedMissingKey_ = 0;
    return;
  }
  if (reportedMissingKey_ == key) return;
  reportedMissingKey_ = key;
  maxon::ApplicationOutput("[Projector] @: catalogue model @ with lens @ not found; built from its own body and lens sizes",
                           op->GetName(), String::IntToString(bc->GetInt32(PROJ_MODEL_ID)),
                           String::IntToString(bc->GetInt32(PROJ_LENS_ID)));
}

void ProjectorNode::ReportLensNotOffered(BaseObject* op, const BaseContainer* bc) {
  // Once per projector name, model and lens in the process: the copies a render makes
  // of the document build their own projectors and must not say it again.
  if (LensOfferedForModel(bc)) return;
  static std::mutex lock;
  static std::set<std::tuple<std::string, Int32, Int32>> said;
  {
    const std::lock_guard<std::mutex> hold(lock);
    if (!said.emplace(op->GetName().ToStdString(), bc->GetInt32(PROJ_MODEL_ID), bc->GetInt32(PROJ_LENS_ID)).second)
      return;
  }
  const auto db = GetSharedProjectorDatabase();
  const auto lensName = [&db](Int32 id) { return CatalogueLensName(db.get(), id); };
  const std::string model = CatalogueModelName(db.get(), bc->GetInt32(PROJ_MODEL_ID));
  const Int32 used = LensOfFigures(bc);
  const std::string text = "lens \"" + lensName(bc->GetInt32(PROJ_LENS_ID)) + "\" is not offered for the " + model +
                           (used > 0 ? "; its figures are those of lens \"" + lensName(used) + "\""
                                     : "; no lens figures are known");
  maxon::ApplicationOutput("[Projector] @: @", op->GetName(), String(text.c_str()));
}

void ProjectorNode::FirstBuild(BaseObject* op, BaseContainer* bc) {
  firstBuildDone_ = true;
  if (bc->GetInt32(PROJ_PLACEMENT_MARKER) != 1) bc->SetInt32(PROJ_PLACEMENT_MARKER, 1);
  Vector position, anchor, target;
  Int32 handle = 0;
  Bool hasAnchor = false, hasTarget = false;
  if (ProjectorGenerator::LoadPositionsFromContainer(bc, position, handle, &anchor, &hasAnchor, &target, &hasTarget)) {
    placement_.lastHandle = handle;
    restorePosition_ = position;
    restorePending_ = true;  // presence is by key: the world origin is a position too
    if (hasAnchor) {
      placement_.aimPoint = anchor;
      placement_.aimValid = true;
    }
    if (hasTarget) {
      placement_.lensPin = target;
      placement_.lensPinValid = true;
      // The rig pins the lens half way to the picture.
      const Float f = handle == HandleId(ProjectorHandle::Rig) ? 0.5 : 1.0;
      placement_.pivotOffset = Vector(0, 0, ReadFlooredRatio(*bc) * ReadFlooredWidth(*bc) * f);
    }
  }
  lastSeenPosition_ = op->GetMg().off;
  lastSeenValid_ = true;
}

void ProjectorNode::FollowMove(BaseObject* op, BaseContainer* bc, Bool freeTarget) {
  const Vector p = op->GetMg().off;
  const Vector delta = p - lastSeenPosition_;
  if (ignoreNextMove_) {
    ignoreNextMove_ = false;
    if (maxon::Dot(delta, delta) > 1e-8) return;
  }
  lastSeenPosition_ = p;
  lastSeenValid_ = true;
  if (maxon::Dot(delta, delta) <= 1e-8 || freeTarget) return;
  Placement& pl = placement_;
  // The throw follows the new distance between the projector and its picture.
  auto measure = [&] {
    self.UpdateThrowRatioFromWorldDistance(op, bc);
    self.AutoSelectLensForThrowRatio(op, bc, false);
  };
  switch (ProjectorHandle(pl.lastHandle)) {
    case ProjectorHandle::AimPoint:
      if (pl.aimValid && pl.lensPinValid) {
        pl.aimPoint += delta;
        const Vector d = pl.lensPin - pl.aimPoint;
        if (d.GetLength() > 0.001) self.SetAimRotationTracked(op, AimZAxis(d, Vector(0, 1, 0), 0.0));
        measure();
      }
      break;
    case ProjectorHandle::Body:
    case ProjectorHandle::BodyCentre:
      if (pl.aimValid) {
        if (shiftHeld_) pl.aimPoint += delta;
        measure();
      }
      break;
    case ProjectorHandle::Rig:
      if (pl.aimValid && pl.lensPinValid) {
        pl.aimPoint += delta;
        pl.lensPin += delta;
      }
      break;
    default:
      break;
  }
}

void ProjectorNode::KeepAimPointAttached(BaseObject* op, Bool freeTarget) {
  if (freeTarget || !placement_.aimValid) {
    anchorFollowValid_ = false;
    return;
  }
  const Matrix mg = op->GetMg();
  const Matrix r = RotationOf(mg);
  if (!anchorFollowValid_) {
    anchorFollowFrame_ = r;
    anchorFollowValid_ = true;
    return;
  }
  const Matrix& ref = anchorFollowFrame_;
  auto differs = [](const Vector& a, const Vector& b) { return maxon::Dot(a - b, a - b) > 1e-12; };
  if (!differs(r.v1, ref.v1) && !differs(r.v2, ref.v2) && !differs(r.v3, ref.v3)) return;
  const Matrix turn = r * Inverted(ref);
  placement_.aimPoint = mg.off + turn.TransformVector(placement_.aimPoint - mg.off);
  if (placement_.lensPinValid)
    placement_.lensPin = mg.off + turn.TransformVector(placement_.lensPin - mg.off);
  anchorFollowFrame_ = r;
}

void ProjectorNode::PlaceMissingAimPoint(BaseObject* op, const BaseContainer* bc, Bool freeTarget) {
  if (freeTarget || placement_.aimValid) return;
  const Float w = ProjectorFloat(bc, PROJ_IMAGE_WIDTH);
  const Float t = ProjectorFloat(bc, PROJ_THROW_RATIO);
  if (w <= 0.001 || t <= 0.001) return;
  const Vector& o = placement_.pivotOffset;
  placement_.aimPoint = ProjectorWorldFrame(op) * Vector(-o.x, -o.y, w * t - o.z);
  placement_.aimValid = true;
}

void ProjectorNode::TurnTowardsAim(BaseObject* op, const BaseContainer* bc) {
  const Placement& pl = placement_;
  if (!pl.aimValid || (pl.lastHandle == HandleId(ProjectorHandle::Rig) && pl.lensPinValid)) return;
  const Matrix mg = op->GetMg();
  const Vector d = (pl.lensPinValid ? pl.lensPin : pl.aimPoint) - mg.off;
  if (maxon::Dot(d, d) <= 1e-6) return;
  const Float zl = mg.v3.GetLength();
  if (zl > 0.0 && maxon::Dot(d, mg.v3) / (d.GetLength() * zl) >= 0.99999) return;
  AimUpState state = LoadAimUpState(bc);
  const Vector up = pl.lensPinValid ? Vector(0, 1, 0) : ResolveAimUp(d, state);
  self.SetAimRotationTracked(op, AimZAxis(d, up, 0.0));
}

void ProjectorNode::LensChangeFollowUp(BaseObject* op, BaseContainer* bc, const Vector& basePoint,
                                       const Vector& direction, Bool hasBasePoint, Bool freeTarget) {
  const bool rigDrag = placement_.lastHandle == HandleId(ProjectorHandle::Rig);
  if (!placement_.lensPinValid || !baseValid_ || freeTarget || rigDrag || !hasBasePoint ||
      bc->GetInt32(PROJ_PLACEMENT_MARKER) != 1 || pendingAutoLensId_ != bc->GetInt32(PROJ_LENS_ID))
    return;
  const Vector db = basePoint - basePoint_;
  const Vector dd = direction - projectionDirection_;
  if (maxon::Dot(db, db) <= 1e-6 && maxon::Dot(dd, dd) <= 1e-10) return;
  BaseObject* root = op->GetCache();
  const Matrix rootMg = root ? root->GetMg() : op->GetMg();
  const Vector shift = rootMg.TransformVector(db);
  const Vector beam = rootMg.TransformVector(BuildBeamMatrix(projectionDirection_).v3);
  if (maxon::Dot(beam, beam) <= 1e-20) return;
  const Vector unit = beam / beam.GetLength();
  placement_.lensPin += unit * maxon::Dot(shift, unit);
  bc->SetVector(PROJ_BEAM_ORIGIN, placement_.lensPin);
}

BaseObject* ProjectorNode::BuildVirtualObjects(BaseObject* op, const HierarchyHelp* hh) {
  BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return nullptr;
  BaseDocument* doc = hh && hh->GetDocument() ? hh->GetDocument() : op->GetDocument();
  if (!NeedsRebuild(op, doc, hh)) return op->GetCache();
  const Int32 mode = renderMode_;

  const ProjectorSettings s = ReadSettings(*bc);
  const Bool freeTarget = s.freeTarget;
  FollowUserMoves(op, bc, freeTarget);
  const auto records = RefreshOptics(op, bc, freeTarget);
  const DbRuntimeData* record = records && records->loaded ? records.get() : nullptr;

  BuiltAssembly built;
  // The recompute above read the stack from these records and nothing since wrote its
  // inputs; without records the assembly loads its own and reads the stack itself.
  const bool recomputedStack = record != nullptr || s.IsCustom();
  built.root = cinema::BuildProjectorAssembly(op, record, &built.direction, &built.basePoint, &built.hasBasePoint,
                                              recomputedStack ? &optics_.stack : nullptr);
  if (!built.root) {
    builtMg_ = op->GetUpMg() * op->GetMl();
    built_ = true;
    return nullptr;
  }

  // Turn the model so its light leaves along the aim, and put the root at the beam origin.
  built.direction = SafeNormal(built.direction, Vector(0, 0, -1));
  const Matrix modelFrame = BuildBeamMatrix(built.direction);
  const Vector beamOriginWorld = PlaceAssemblyRoot(op, bc, built.root, s, modelFrame);
  RememberBuild(op, bc, built, modelFrame, beamOriginWorld, freeTarget);
  ConfigureCameraAndBeams(op, doc, hh, built, record, mode, recomputedStack);
  return built.root;
}

Bool ProjectorNode::NeedsRebuild(BaseObject* op, BaseDocument* doc, const HierarchyHelp* hh) {
  // Reuse: nothing the hierarchy depends on changed since the last build.
  const Matrix mgNow = op->GetUpMg() * op->GetMl();
  Bool stale = !op->GetCache() || op->CheckCache(hh) || op->IsDirty(DIRTYFLAGS::DATA) ||
               (built_ && MovedSince(mgNow, builtMg_));
  const Int32 mode = RenderModeOf(doc, hh);
  BaseShader* slideShader = mode != 0 ? FindSlideTestPattern(op, doc) : nullptr;
  const UInt32 checksum = slideShader ? slideShader->GetDirty(DIRTYFLAGS::DATA) : 0;
  if (mode != renderMode_ || checksum != slideChecksum_) stale = true;
  renderMode_ = mode;
  slideChecksum_ = checksum;
  return stale;
}

void ProjectorNode::FollowUserMoves(BaseObject* op, BaseContainer* bc, Bool freeTarget) {
  if (!firstBuildDone_) FirstBuild(op, bc);
  else if (!lastSeenValid_) {
    lastSeenPosition_ = op->GetMg().off;
    lastSeenValid_ = true;
  } else {
    FollowMove(op, bc, freeTarget);
  }
  if (!rotationLockApplied_) {
    rotationLockApplied_ = true;
    SetProjectorRotationLock(op);
  }
  KeepAimPointAttached(op, freeTarget);
}

std::shared_ptr<const DbRuntimeData> ProjectorNode::RefreshOptics(BaseObject* op, BaseContainer* bc, Bool freeTarget) {
  const auto records = self.GetCachedDbRuntimeData(bc);
  const DbRuntimeData* record = records && records->loaded ? records.get() : nullptr;
  ReportMissingRecord(op, bc, records != nullptr && !records->loaded);
  ReportLensNotOffered(op, bc);
  self.PublishTargetDistance(op, freeTarget);
  const bool aimDrag = placement_.lastHandle == HandleId(ProjectorHandle::AimPoint);
  if (!aimDrag) self.ClampCustomParameters(op, record);
  self.RecalculateBasicOptics(op, record, aimDrag);
  if (!freeTarget) {
    PlaceMissingAimPoint(op, bc, freeTarget);
    self.PublishTargetDistance(op, false);
    TurnTowardsAim(op, bc);
  }
  return records;
}

Vector ProjectorNode::PlaceAssemblyRoot(BaseObject* op, BaseContainer* bc, BaseObject* root, const ProjectorSettings& s,
                                        const Matrix& modelFrame) {
  const Bool freeTarget = s.freeTarget;
  // The model, its light and its camera stand in the projector's frame in the world: no
  // parent's scale or shear changes the beam the render lights with.
  const Matrix mg = ProjectorWorldFrame(op);
  const Bool useTarget = !freeTarget && placement_.lensPinValid;
  const Vector beamOrigin = useTarget ? Inverted(mg) * placement_.lensPin : -placement_.pivotOffset;
  Vector aimDir(0, 0, 1);
  Vector up(0, 1, 0);
  if (!freeTarget && placement_.aimValid) {
    const Vector toAnchor = Inverted(mg) * placement_.aimPoint - beamOrigin;
    if (toAnchor.GetLength() > 0.001) {
      aimDir = toAnchor / toAnchor.GetLength();
      AimUpState state = LoadAimUpState(bc);
      up = ResolveAimUp(aimDir, state);
      StoreAimUpState(bc, state);
    }
  }
  const Float roll = freeTarget ? 0.0 : s.banking;
  aimFrame_ = AimZAxis(-aimDir, up, roll);
  const Matrix rotation = aimFrame_ * Inverted(modelFrame);
  Vector rootPos = root->GetRelPos();
  if (useTarget) rootPos = beamOrigin;
  else if (maxon::Dot(placement_.pivotOffset, placement_.pivotOffset) > 1e-6)
    rootPos = rootPos - placement_.pivotOffset;
  root->SetRelRot(MatrixToHPB(rotation, ROTATIONORDER::HPB));
  root->SetRelPos(rootPos);
  if (const Matrix placed = op->GetMg(); !SameMatrix(placed, mg)) {
    // Only where the parents' placement can be undone in numbers: a parent far beyond the
    // range leaves the model where the parent puts it, out of the scene.
    const Matrix toFrame = Inverted(placed) * mg;
    const Vector missed = (placed * toFrame).off - mg.off;
    if (FiniteMatrix(toFrame) && missed.GetLength() <= 1e-6 * (1.0 + mg.off.GetLength()))
      root->SetMl(toFrame * root->GetMl());
  }
  // The optics and the drawing read the beam's axes; it travels along the frame's -Z.
  SetBeamFrame(RotationOf(aimFrame_));
  return mg * rootPos;
}

void ProjectorNode::RememberBuild(BaseObject* op, BaseContainer* bc, const BuiltAssembly& built,
                                  const Matrix& modelFrame, const Vector& beamOriginWorld, Bool freeTarget) {
  bc->SetVector(PROJ_BEAM_ORIGIN, beamOriginWorld);
  const Bool anchorShown = !freeTarget && placement_.aimValid;
  if (anchorShown) bc->SetVector(PROJ_AIM_POINT_AT_BUILD, placement_.aimPoint);
  bc->SetBool(PROJ_AIM_POINT_AT_BUILD_VALID, anchorShown);

  LensChangeFollowUp(op, bc, built.basePoint, built.direction, built.hasBasePoint, freeTarget);
  pendingAutoLensId_ = 0;
  basePoint_ = built.hasBasePoint ? built.basePoint : Vector();
  projectionDirection_ = built.direction;
  baseValid_ = true;
  beamOrigin_ = beamOriginWorld;
  hasBasePoint_ = built.hasBasePoint;
  ProjectorGenerator::OrientBeamGates(built.root, modelFrame);
  builtMg_ = op->GetUpMg() * op->GetMl();
  built_ = true;
}

void ProjectorNode::ConfigureCameraAndBeams(BaseObject* op, BaseDocument* doc, const HierarchyHelp* hh,
                                            const BuiltAssembly& built, const DbRuntimeData* record, Int32 mode,
                                            bool recomputedStack) {
  BaseObject* root = built.root;
  const Vector& projectionDir = built.direction;
  BaseContainer* bc = op->GetDataInstance();
  // The picture as the recompute above published it, read back as the drawing reads it
  // (nothing since wrote it); the projector camera looks through it.
  const ProjectorSettings published = ReadSettings(*bc);
  const OpticsResult picture = PublishedOptics(published, record);
  const Float throwRatio = Positive(picture.throwRatio, 1.0);
  const Int32 outX = picture.outW;
  const Int32 outY = picture.outH;
  const Float aspect = PictureAspect(outX, outY);
  const Float shiftX = picture.OffsetX();
  const Float shiftY = picture.OffsetY();
  const Float clearance = std::clamp(published.shadowClearance, 2.0, 25.0);
  PlaceProjectorCamera(root, op->GetCache(), projectionDir, throwRatio, outX, outY, shiftX, shiftY, clearance);

  // The beams of every machine.
  const Float brightness = (hh && (Int32(hh->GetBuildFlags()) & BUILDFLAGS_RENDER_MASK) != 0)
                               ? 1.0
                               : std::clamp(published.slideIntensity, 0.0, 1.0);
  RedshiftBeam beam{op, doc, 0, outX < 1 ? 1920 : outX, mode};
  if (mode == 1 && doc) {
    goboDocument_ = doc;
    objectGuid_ = op->GetGUID();
  }
  const RedshiftBeam* rs = mode != 0 && doc ? &beam : nullptr;
  const StackConfig stack = recomputedStack ? optics_.stack : ReadStackConfig(bc, record);
  if (!IsStackedRig(stack)) {
    ProjectorGenerator::ConfigureBeamUnderParent(root, projectionDir, throwRatio, aspect, shiftX, shiftY, clearance, rs,
                                                 brightness);
  } else {
    std::vector<StackUnitPlan> plans;
    PlanStackUnits(op, record, stack, plans);
    const Bool camMap = ProjectorCamMapPref() && !published.holdsLight;
    for (BaseObject* child = root->GetDown(); child; child = child->GetNext()) {
      if (child->GetType() != Onull || child->GetDataInstance()->FindIndex(STACK_UNIT_ROW) < 0) continue;
      const Int32 row = child->GetDataInstance()->GetInt32(STACK_UNIT_ROW);
      const Int32 column = child->GetDataInstance()->GetInt32(STACK_UNIT_COLUMN);
      const auto plan = std::find_if(plans.begin(), plans.end(),
                                     [&](const StackUnitPlan& p) { return p.row == row && p.column == column; });
      if (plan == plans.end()) continue;
      beam.unitKey = StackUnitKey(row, column);
      const Float sx = plan->shiftX + picture.lensOffsetX;
      const Float sy = plan->shiftY + picture.lensOffsetY;
      ProjectorGenerator::ConfigureBeamUnderParent(child, projectionDir, throwRatio, aspect, sx, sy, clearance, rs,
                                                   brightness);
      if (camMap)
        ProjectorGenerator::AddStackUnitMapCamera(child, projectionDir, throwRatio, aspect, sx, sy, beam.unitKey);
    }
  }
}

void ProjectorNode::RestorePending(BaseObject* op) {
  restorePending_ = false;
  const BaseContainer* bc = op->GetDataInstance();
  Vector position;
  Int32 handle = 0;
  const Matrix up = op->GetUpMg();
  auto moveTo = [&](const Vector& p) {
    op->SetRelPos(Inverted(up) * p);
    lastSeenPosition_ = p;
  };
  if (ProjectorGenerator::LoadPositionsFromContainer(bc, position, handle, nullptr, nullptr, nullptr, nullptr))
    moveTo(position);
  else if (restorePosition_ != Vector()) moveTo(restorePosition_);
  else lastSeenPosition_ = op->GetMg().off;
  lastSeenValid_ = true;
}

EXECUTIONRESULT ProjectorNode::ExecutePass(BaseObject* op, BaseDocument* doc, BaseThread* bt, Int32 priority,
                                           EXECUTIONFLAGS flags) {
  (void)bt;
  (void)flags;
  if (!op) return EXECUTIONRESULT::OK;
  if (priority == EXECUTIONPRIORITY_INITIAL) {
    if (!doc) return EXECUTIONRESULT::OK;
    if (GeIsMainThread()) {
      // Nothing the materials depend on changed since they were made: the projector's
      // data is as it was, and the slide link and every material made or found for it
      // still lie in the document. (Counting the document's materials instead costs every
      // projector the whole list on every pass: thousands of projectors, thousands each.)
      const UInt32 dirty = op->GetDirty(DIRTYFLAGS::DATA);
      const Bool same = materialsMade_ && dirty == materialsDirty_ &&
                        op->GetDataInstance()->GetLink(PROJ_SLIDE_MATERIAL, doc) != nullptr &&
                        self.MaterialsStillThere(doc);
      if (!same) {
        self.EnsureProjectorMaterialsForGvo(op, doc);
        materialsDirty_ = op->GetDirty(DIRTYFLAGS::DATA);
      }
    } else if (!materialsMade_) {
      ProjectorGenerator::RequestDeferredViewportRedraw();
    }
  } else if (priority == 4999) {
    ProjectorRegistryRegister(op);
    if (restorePending_) {
      RestorePending(op);
    } else if (self.ReconcileStackOrigin(op)) {
      const BaseContainer* bc = op->GetDataInstance();
      const auto records = bc ? self.GetCachedDbRuntimeData(bc) : nullptr;
      const DbRuntimeData* record = records && records->loaded ? records.get() : nullptr;
      self.ClampCustomParameters(op, record);
      self.RecalculateBasicOptics(op, record, false);
    }
  } else if (priority == 5001) {
    BaseObject* cache = op->GetCache();
    if (BaseObject* camera = FindProjectorCameraInCache(cache); camera && !camera->GetNBit(NBIT_PROJECTOR_MARK))
      camera->ChangeNBit(NBIT_PROJECTOR_MARK, NBITCONTROL::SET);
    ProjectorGenerator::HideEveryProjectionLightIn(cache);
    ProjectorGenerator::UpdateShadowGateClearance(op, doc);
    if (ProjectorCamMapPref()) CamMapFollowCacheCamera(op);
  }
  return EXECUTIONRESULT::OK;
}

Bool ProjectorNode::ArmCasingSettleTimer(std::shared_ptr<BaseLink> link, Int64 milliseconds) {
  auto timer = maxon::TimerInterface::AddOneShotTimer(maxon::Milliseconds(Float(milliseconds)),
                                                      [link] { RunCasingSettle(link); });
  if (!timer) return false;
  casingTimer_ = timer.GetValue();
  return true;
}

void ProjectorNode::RunCasingSettle(const std::shared_ptr<BaseLink>& link) {
  BaseDocument* doc = GetActiveDocument();
  BaseList2D* node = doc && link ? link->GetLink(doc, ID_PROJECTOR_GENERATOR) : nullptr;
  auto* op = static_cast<BaseObject*>(node);
  auto* generator = op ? op->GetNodeData<ProjectorGenerator>() : nullptr;
  if (!generator) return;
  ProjectorNode& settle = *generator->node_;
  const Int64 now = Int64(GeGetMilliSeconds());
  // Edits still coming: wait until they have been quiet for half a second.
  if (settle.lastCasingEdit_ != 0 && now - settle.lastCasingEdit_ <= 499) {
    if (settle.ArmCasingSettleTimer(link, settle.lastCasingEdit_ - now + 515))
      settle.lastCasingArm_ = now == 0 ? 1 : now;
    return;
  }
  settle.lastCasingArm_ = 0;
  generator->SettleCustomCasing(op, doc);
}

} // namespace cinema
