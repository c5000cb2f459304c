// The Custom Projector node's state and the steps of its callbacks: a file's placement
// taken and held, the build of its hierarchy with the moves it follows, the evaluation
// passes, and the casing settle.
#include "projector/projector_generator.h"

#include "database/catalogue_names.h"
#include "database/shared_projector_database.h"
#include "ground/plain_math.h"
#include "ground/plugin_ids.h"
#include "hierarchy/projector_assembly.h"
#include "hierarchy/projector_beams.h"
#include "hierarchy/projector_scene_queries.h"
#include "materials/casing_materials.h"
#include "materials/scene_materials.h"
#include "optics/projector_aim.h"
#include "records/projector_autoname.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "settings/projector_registry.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

#include "MaterialResolver.h"
#include "ProjectorDatabase.h"

#include <maxon/jobs.h>
#include <maxon/output.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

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

// A projector whose position changed by a square length (cm2) no more than this has not moved.
constexpr double kMovedSquaredCm = 1e-8;

// The casing settle (ms): a run of casing edits becomes one casing material once it has
// been quiet this long;
constexpr Int64 kCasingQuietMs = 500;
// a timer armed to wait out the rest of the quiet wakes this long after it ends;
constexpr Int64 kCasingWakeAfterMs = 15;
// a timer armed less than this long ago is still to run, and no second one is armed.
constexpr Int64 kCasingArmedMs = 2000;

// The Y axis is left out: scaling along it alone changes nothing the build uses.
Bool MovedSince(const Matrix& now, const Matrix& built) {
  const Vector dOff = now.off - built.off;
  const Vector dX = now.v1 - built.v1;
  const Vector dZ = now.v3 - built.v3;
  return maxon::Dot(dOff, dOff) > kMovedSquaredCm || maxon::Dot(dX, dX) > 1e-10 || maxon::Dot(dZ, dZ) > 1e-10;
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

ProjectorNode::~ProjectorNode() {
  if (goboDocument_) ForgetViewGobos(goboDocument_, objectGuid_);
}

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
    if (maxon::Dot(delta, delta) > kMovedSquaredCm) return;
  }
  lastSeenPosition_ = p;
  lastSeenValid_ = true;
  if (maxon::Dot(delta, delta) <= kMovedSquaredCm || freeTarget) return;
  Placement& pl = placement_;
  // The throw follows the new distance between the projector and its picture.
  auto measure = [&] {
    UpdateThrowRatioFromWorldDistance(op, bc);
    AutoSelectLensForThrowRatio(op, bc, false);
  };
  switch (ProjectorHandle(pl.lastHandle)) {
    case ProjectorHandle::AimPoint:
      if (pl.aimValid && pl.lensPinValid) {
        pl.aimPoint += delta;
        const Vector d = pl.lensPin - pl.aimPoint;
        if (d.GetLength() > 0.001) SetAimRotationTracked(op, AimZAxis(d, Vector(0, 1, 0), 0.0));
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
  SetAimRotationTracked(op, AimZAxis(d, up, 0.0));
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

ProjectorNode::BuildInputs ProjectorNode::BuildInputsNow(BaseObject* op, BaseDocument* doc, const HierarchyHelp* hh) {
  BuildInputs now;
  now.mg = op->GetUpMg() * op->GetMl();
  now.renderMode = RenderModeOf(doc, hh);
  BaseShader* slideShader = now.renderMode != 0 ? FindSlideTestPattern(op, doc) : nullptr;
  now.slideChecksum = slideShader ? slideShader->GetDirty(DIRTYFLAGS::DATA) : 0;
  return now;
}

Bool ProjectorNode::DiffersFromBuild(const BuildInputs& now, bool renderingKnown) const {
  const Bool otherRenderer =
      renderingKnown ? now.renderMode != renderMode_ : (now.renderMode != 0) != (renderMode_ != 0);
  return (built_ && MovedSince(now.mg, builtMg_)) || otherRenderer || now.slideChecksum != slideChecksum_;
}

Bool ProjectorNode::NeedsRebuild(BaseObject* op, BaseDocument* doc, const HierarchyHelp* hh) {
  // Reuse: nothing the hierarchy depends on changed since the last build.
  Bool stale = !op->GetCache() || op->CheckCache(hh) || op->IsDirty(DIRTYFLAGS::DATA);
  const BuildInputs now = BuildInputsNow(op, doc, hh);
  if (DiffersFromBuild(now, true)) stale = true;
  renderMode_ = now.renderMode;
  slideChecksum_ = now.slideChecksum;
  return stale;
}

Bool ProjectorNode::BuildIsStale(BaseObject* op) const {
  // The gobo renderer shows the slide itself: a new renderer or a changed slide rebuilds,
  // also where the host asks only generators it thinks dirty.
  return built_ && DiffersFromBuild(BuildInputsNow(op, op->GetDocument(), nullptr), false);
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

namespace {
// A throw that moved by less than this share of itself in a recompute is where it was.
constexpr Float kSettledThrow = 1e-9;
}  // namespace

std::shared_ptr<const DbRuntimeData> ProjectorNode::RefreshOptics(BaseObject* op, BaseContainer* bc, Bool freeTarget) {
  const auto records = GetCachedDbRuntimeData(bc);
  const DbRuntimeData* record = records && records->loaded ? records.get() : nullptr;
  ReportMissingRecord(op, bc, records != nullptr && !records->loaded);
  ReportLensNotOffered(op, bc);
  PublishTargetDistance(op, freeTarget);
  const bool aimDrag = placement_.lastHandle == HandleId(ProjectorHandle::AimPoint);
  if (!aimDrag) ClampCustomParameters(op, record);
  const Float throwBefore = ProjectorFloat(bc, PROJ_THROW_DISTANCE);
  RecalculateBasicOptics(op, record, aimDrag);
  // A recompute that moved the throw to where the target stands kept the width the old
  // throw made, a ratio the lens may not reach; the next recompute starts from the new
  // throw and brings the ratio into reach. It runs now, so that one build settles the
  // picture whatever other build follows.
  const Float throwAfter = ProjectorFloat(bc, PROJ_THROW_DISTANCE);
  if (!aimDrag && std::abs(throwAfter - throwBefore) > kSettledThrow * std::max(1.0, std::abs(throwAfter)))
    RecalculateBasicOptics(op, record, aimDrag);
  if (!freeTarget) {
    PlaceMissingAimPoint(op, bc, freeTarget);
    PublishTargetDistance(op, false);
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
                        MaterialsStillThere(doc);
      if (!same) {
        EnsureProjectorMaterialsForGvo(op, doc);
        materialsDirty_ = op->GetDirty(DIRTYFLAGS::DATA);
      }
    } else if (!materialsMade_) {
      ProjectorGenerator::RequestDeferredViewportRedraw();
    }
  } else if (priority == EXECUTIONPRIORITY_GENERATOR - 1) {
    ProjectorRegistryRegister(op);
    if (restorePending_) {
      RestorePending(op);
    } else if (ReconcileStackOrigin(op)) {
      const BaseContainer* bc = op->GetDataInstance();
      const auto records = bc ? GetCachedDbRuntimeData(bc) : nullptr;
      const DbRuntimeData* record = records && records->loaded ? records.get() : nullptr;
      ClampCustomParameters(op, record);
      RecalculateBasicOptics(op, record, false);
    }
  } else if (priority == EXECUTIONPRIORITY_GENERATOR + 1) {
    BaseObject* cache = op->GetCache();
    if (BaseObject* camera = FindProjectorCameraInCache(cache); camera && !camera->GetNBit(NBIT_PROJECTOR_MARK))
      camera->ChangeNBit(NBIT_PROJECTOR_MARK, NBITCONTROL::SET);
    ProjectorGenerator::HideEveryProjectionLightIn(cache);
    ProjectorGenerator::UpdateShadowGateClearance(op, doc);
    if (ProjectorCamMapPref()) CamMapFollowCacheCamera(op);
  }
  return EXECUTIONRESULT::OK;
}

void ProjectorNode::SetAimRotationTracked(BaseObject* op, const Matrix& globalRotation) {
  if (!op) return;
  BaseTag* protection = op->GetTag(Tprotection);
  const Int32 lock = protection ? protection->GetDataInstance()->GetInt32(kProtectionRotationLock) : 0;
  if (lock != 0) protection->GetDataInstance()->SetInt32(kProtectionRotationLock, 0);
  const Matrix local = RotationOf(Inverted(op->GetUpMg())) * globalRotation;
  op->SetRelRot(MatrixToHPB(local, ROTATIONORDER::HPB));
  if (lock != 0) protection->GetDataInstance()->SetInt32(kProtectionRotationLock, lock);
  anchorFollowFrame_ = RotationOf(op->GetUpMg() * op->GetMl());
  anchorFollowValid_ = true;
}

void ProjectorNode::PublishTargetDistance(BaseObject* op, Bool suppress) {
  if (!op || suppress || !placement_.aimValid) return;
  const Float distance = (placement_.aimPoint - LensWorldPosition(placement_, op)).GetLength();
  if (distance > 0.001) op->GetDataInstance()->SetFloat(PROJ_MEASURED_DISTANCE, distance);
}

Bool ProjectorNode::TargetWorldForPanel(BaseObject* op, Vector& out) const {
  if (!op) return false;
  if (placement_.aimValid) {
    out = placement_.aimPoint;
    return true;
  }
  const BaseContainer* bc = op->GetDataInstance();
  if (!bc) return false;
  const Float w = ReadFlooredWidth(bc);
  const Float r = ReadFlooredRatio(bc);
  const Vector& o = placement_.pivotOffset;
  out = ProjectorWorldFrame(op) * Vector(-o.x, -o.y, w * r - o.z);
  return true;
}

Bool ProjectorNode::MaterialsStillThere(BaseDocument* doc) const {
  for (const BaseLink& link : materialLinks_)
    if (!link.GetLink(doc)) return false;
  return true;
}

void ProjectorNode::EnsureProjectorMaterialsForGvo(BaseObject* op, BaseDocument* doc) {
  BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc || !doc) return;
  const UInt64 before = PluginMaterialInsertions();
  materialLinks_.clear();
  const auto keep = [&](BaseMaterial* mat) {
    if (!mat) return;
    materialLinks_.emplace_back();
    materialLinks_.back().SetLink(mat);
  };
  if (!bc->GetLink(PROJ_SLIDE_MATERIAL, doc)) ProjectorGenerator::RefreshSlideMaterialForProjector(op, nullptr);
  const auto db = GetSharedProjectorDatabase();
  if (bc->GetInt32(PROJ_SOURCE_MODE) != 0) {
    CustomCasingWear worn;
    if (!ReadWornCasing(bc, worn)) {
      worn = WantedCasingOf(bc);
      WriteWornCasing(bc, worn);
    }
    keep(EnsureCustomCasingMaterial(doc, worn.skin, worn.tint));
    if (!SameCasing(worn, WantedCasingOf(bc))) ScheduleCasingSettle(op);
    if (db) {
      keep(EnsureClassicPbrMaterial(doc, kestrune::LensBodyMaterialId(*db), false, Vector(1, 1, 1)));
      keep(EnsureClassicPbrMaterial(doc, kestrune::LensOffMaterialId(*db), false, Vector(1, 1, 1)));
      const Int32 on = kestrune::LensOnMaterialId(*db);
      if (on > 0) {
        EnsureProjectorLensOnMaterial(op, doc, on);
        keep(FindProjectorLensOnMaterial(op, doc));
      }
    }
    if (SyncCustomFrameToBody(bc)) op->SetDirty(DIRTYFLAGS::DATA | DIRTYFLAGS::DESCRIPTION);
  } else if (const auto rec = GetCachedDbRuntimeData(bc); rec && rec->loaded) {
    keep(EnsureClassicPbrMaterial(doc, rec->bodyMaterialId, true, rec->tint));
    keep(EnsureClassicPbrMaterial(doc, rec->lensMaterialId, false, Vector(1, 1, 1)));
    for (const auto* zones : {&rec->bodyZones, &rec->lensZones})
      for (const MeshMaterialZone& z : *zones) {
        keep(EnsureClassicPbrMaterial(doc, z.restMaterialId, false, Vector(1, 1, 1)));
        keep(EnsureClassicPbrMaterial(doc, z.litMaterialId, false, Vector(1, 1, 1)));
      }
    for (const MeshMaterialZone& z : rec->lensZones)
      if (z.litMaterialId > 0) {
        EnsureProjectorLensOnMaterial(op, doc, z.litMaterialId);
        keep(FindProjectorLensOnMaterial(op, doc));
        break;
      }
  }
  if (PluginMaterialInsertions() != before) {
    op->SetDirty(DIRTYFLAGS::DATA);
    ProjectorGenerator::RequestDeferredViewportRedraw();
  }
  materialsMade_ = true;
}

void ProjectorNode::CompensateProjBaseForNewBuild(BaseObject* op, const DbRuntimeData* records) {
  BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc || !records || !records->loaded || bc->GetInt32(PROJ_PLACEMENT_MARKER) != 1 ||
      bc->GetInt32(PROJ_SOURCE_MODE) != 0 ||
      (placement_.lensPinValid && placement_.lastHandle != HandleId(ProjectorHandle::Rig)) ||
      !baseValid_ || !hasBasePoint_)
    return;
  const DbRuntimeData& r = *records;
  const Vector offset = r.hasBoxOrigin ? r.boxOriginOffset : Vector();
  Vector base;
  if (r.hasBodyBase) {
    base = offset + r.bodyBaseCenter;
  } else {
    const Vector centre = r.hasBodyCenter ? r.bodyCenter : Vector(0, 0, r.bodySize.z / 2.0);
    base = offset + centre - Vector(0, r.bodySize.y / 2.0, 0);
  }
  const Vector direction = r.hasLensDirection ? r.lensDirection : Vector(0, 0, -1);
  // The root turns each model so its light leaves along the aim and stands at the beam
  // origin. The old base point's world position is where the new one must land; when
  // the projector aims at its anchor, its turn depends on where it stands, so the place
  // is found by a few rounds of aiming from the candidate position.
  const Matrix mg = op->GetMg();
  const Vector& pivot = placement_.pivotOffset;
  const Vector rootPos = maxon::Dot(pivot, pivot) > 1e-6 ? -pivot : Vector();
  const Matrix aim = RotationOf(aimFrame_);
  const Vector oldLocal =
      rootPos + (aim * Inverted(BuildBeamMatrix(projectionDirection_))).TransformVector(basePoint_);
  const Vector target = mg * oldLocal;
  const Bool aims = !bc->GetBool(PROJ_FREE_TARGET) && placement_.aimValid;
  const Float banking = ProjectorFloat(bc, PROJ_BANKING);
  AimUpState state = LoadAimUpState(bc);
  Vector position = mg.off;
  Matrix rotation = RotationOf(mg);
  Matrix objectAim = aim;
  for (int round = 0; round < 8; ++round) {
    if (aims) {
      const Vector d = placement_.aimPoint - position;
      if (maxon::Dot(d, d) < 1e-6) break;
      AimUpState trial = state;
      rotation = AimZAxis(d, ResolveAimUp(d, trial), 0.0);
      objectAim = AimZAxis(Vector(0, 0, -1), Vector(0, 1, 0), banking);
    }
    const Vector newLocal = rootPos + (objectAim * Inverted(BuildBeamMatrix(direction))).TransformVector(base);
    const Vector next = target - rotation.TransformVector(newLocal);
    const Bool settled = (next - position).GetLength() < 1e-6;
    position = next;
    if (!aims || settled) break;
  }
  const Vector move = position - mg.off;
  if (maxon::Dot(move, move) > 1e-6) {
    Matrix moved = mg;
    moved.off = position;
    op->SetMg(moved);
    if (placement_.lensPinValid) placement_.lensPin += move;
    lastSeenPosition_ = position;
    lastSeenValid_ = true;
    ignoreNextMove_ = true;
  }
  basePoint_ = base;
  projectionDirection_ = direction;
  baseValid_ = true;
  beamOrigin_ = ProjectorWorldFrame(op) * (-placement_.pivotOffset);
}

void ProjectorNode::ScheduleCasingSettle(BaseObject* projector) {
  if (!projector || !GeIsMainThread()) return;
  const Int64 now = Int64(GeGetMilliSeconds());
  if (lastCasingArm_ != 0 && now - lastCasingArm_ < kCasingArmedMs) return;
  std::shared_ptr<BaseLink> link(BaseLink::Alloc(), [](BaseLink* l) { BaseLink::Free(l); });
  if (!link) return;
  link->SetLink(projector);
  if (ArmCasingSettleTimer(link, kCasingQuietMs)) lastCasingArm_ = now == 0 ? 1 : now;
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
  ProjectorNode& settle = *generator;
  const Int64 now = Int64(GeGetMilliSeconds());
  // Edits still coming: wait until they have been quiet for half a second.
  if (settle.lastCasingEdit_ != 0 && now - settle.lastCasingEdit_ < kCasingQuietMs) {
    if (settle.ArmCasingSettleTimer(link, settle.lastCasingEdit_ - now + kCasingQuietMs + kCasingWakeAfterMs))
      settle.lastCasingArm_ = now == 0 ? 1 : now;
    return;
  }
  settle.lastCasingArm_ = 0;
  generator->SettleCustomCasing(op, doc);
}

} // namespace cinema
