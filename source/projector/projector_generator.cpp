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

// At most one redraw job is queued; the job clears the flag before it draws, so a request
// made while the views redraw queues the next one.
std::atomic<bool> g_redrawJobPending{false};

using DefaultValue = std::variant<Int32, Float, Bool, const char*, Vector>;
struct ParamDefault {
  Int32 id;
  DefaultValue value;
};

// Written on every Init of a new object.
const ParamDefault kDefaults[] = {
    {PROJ_SOURCE_MODE, Int32(1)},
    {PROJ_LENS_COVERAGE, "0"},
    {PROJ_PLACEMENT_MARKER, Int32(1)},
    {PROJ_MATRIX_TEXT, "-"},
    {PROJ_LUMENS_TEXT, "-"},
    {PROJ_TR_RANGE_TEXT, "-"},
    {PROJ_LENS_TR_RANGE_TEXT, "-"},
    {PROJ_DRIVING_INPUT, Int32(2)},
    {PROJ_IMAGE_WIDTH, 500.0},
    {PROJ_THROW_DISTANCE, 500.0},
    {PROJ_PIXEL_SIZE, 0.0},
    {PROJ_ILLUMINANCE, 0.0},
    {PROJ_THROW_RATIO, 0.8},
    {PROJ_SHIFT_X, 0.0},
    {PROJ_SHIFT_Y, 0.0},
    {PROJ_USE_THROW_FORMULAS, true},
    {PROJ_BANKING, 0.0},
    {PROJ_FREE_TARGET, false},
    {PROJ_PIXEL_SHIFT, false},
    {PROJ_WIDTH_TEXT, "-"},
    {PROJ_DISTANCE_TEXT, "-"},
    {PROJ_PIXEL_SIZE_TEXT, "-"},
    {PROJ_ILLUMINANCE_TEXT, "-"},
    {PROJ_SHOW_BEAM, true},
    {PROJ_SHOW_HANDLE_ICONS, true},
    {PROJ_IMAGE_CIRCLE, true},
    {PROJ_OVERLAY_DECORATION, true},
    {PROJ_SHOW_THROW_RANGE, true},
    {PROJ_SHOW_IMAGE_PLANE, false},
    {PROJ_LENS_FIXED, false},
    {PROJ_DRAW_UNSELECTED, false},
    {PROJ_SHOW_BANKING_RING, true},
    {PROJ_COLOUR, Vector(1, 1, 1)},
    {PROJ_SHOW_SLIDE, true},
    {PROJ_RES_X, Int32(1920)},
    {PROJ_RES_Y, Int32(1080)},
    {PROJ_LUMENS, 5000.0},
    {PROJ_TR_MIN, 0.8},
    {PROJ_TR_MAX, 1.5},
    {PROJ_SLIDE_INTENSITY, 1.0},
    {PROJ_BODY_WIDTH, 80.0},
    {PROJ_BODY_HEIGHT, 40.0},
    {PROJ_BODY_DEPTH, 110.0},
    {PROJ_LENS_TYPE, Int32(0)},
    {PROJ_LENS_DIAMETER, 16.0},
    {PROJ_LENS_L1, 15.0},
    {PROJ_LENS_OFFSET_X, 0.0},
    {PROJ_LENS_OFFSET_Y, 0.0},
    {PROJ_SHIFT_UP_MAX, 1.0},
    {PROJ_SHIFT_DOWN_MAX, 1.0},
    {PROJ_SHIFT_LEFT_MAX, 0.5},
    {PROJ_SHIFT_RIGHT_MAX, 0.5},
    {PROJ_LENS_L2, 20.0},
    {PROJ_LENS_L3, 15.0},
    {PROJ_LENS_ROTATION, 0.0},
    {PROJ_CUSTOM_FRAME, false},
    // 1.2 times the default body, so that a frame switched on fits around it.
    {PROJ_FRAME_WIDTH, 96.0},
    {PROJ_FRAME_HEIGHT, 48.0},
    {PROJ_FRAME_DEPTH, 132.0},
    {PROJ_FRAME_BAR, 3.0},
    {PROJ_STACK_ROWS, Int32(2)},
    {PROJ_STACK_SPACING, 0.0},
    {PROJ_STACK_ON, false},
    {PROJ_STACK_DRAWING, true},
    {PROJ_STACK_COLUMNS, Int32(1)},
    // What the scene reader puts in place of a stored origin it cannot read; the first
    // pass then gives the projector the origin of its settings.
    {PROJ_STACK_ORIGIN, Vector(0, 0, 0)},
    {PROJ_STACK_GAP, 0.0},
    {PROJ_FRAME_CHOICE, Int32(0)},
    {BW_SWITCH_ACTIVE, true},
    {BW_SWITCH_LAMP, true},
    {BW_SWITCH_SLIDE, true},
    {BW_SWITCH_LOCKED, false},
    {BW_SWITCH_SOLO, false},
    {BW_MUTED_BY_SOLO, false},
    {PROJ_REMEMBERED_WIDTH, 500.0},
};

void WriteDefault(BaseContainer& bc, const ParamDefault& d) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Int32>) bc.SetInt32(d.id, v);
        else if constexpr (std::is_same_v<T, Float>) bc.SetFloat(d.id, v);
        else if constexpr (std::is_same_v<T, Bool>) bc.SetBool(d.id, v);
        else if constexpr (std::is_same_v<T, const char*>) bc.SetString(d.id, String(v));
        else bc.SetVector(d.id, v);
      },
      d.value);
}

// The defaults as a new object's Init writes them, in the same order.
const BaseContainer& PreparedDefaults() {
  static const BaseContainer prepared = [] {
    BaseContainer bc;
    for (const ParamDefault& d : kDefaults) WriteDefault(bc, d);
    bc.SetFilename(PROJ_SLIDE_FILE, Filename());
    return bc;
  }();
  return prepared;
}

} // namespace

Float ProjectorFloatDefault(Int32 id) {
  for (const ParamDefault& d : kDefaults)
    if (d.id == id) {
      if (const auto* f = std::get_if<Float>(&d.value)) return *f;
      if (const auto* i = std::get_if<Int32>(&d.value)) return Float(*i);
      return 0.0;
    }
  return 0.0;
}

Vector ProjectorVectorDefault(Int32 id) {
  for (const ParamDefault& d : kDefaults)
    if (d.id == id)
      if (const auto* v = std::get_if<Vector>(&d.value)) return *v;
  return Vector();
}

NodeData* ProjectorGenerator::Alloc() {
  try {
    return new ProjectorGenerator();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

ProjectorGenerator::ProjectorGenerator() : node_(std::make_unique<ProjectorNode>(*this)) {}

void ProjectorGenerator::ClearMaterialsMade() { node_->materialsMade_ = false; }

const ProjectorGenerator::Placement& ProjectorGenerator::GetPlacement() const { return node_->placement_; }

std::shared_ptr<const DbRuntimeData> ProjectorGenerator::GetCachedDbRuntimeData(const BaseContainer* bc) const {
  return node_->records_.Get(bc);
}

const ProjectorRecordCache& ProjectorGenerator::GetRecordCache() const { return node_->records_; }

const OpticsResult& ProjectorGenerator::LastOptics() const { return node_->optics_; }

const kestrune::ReachPolygon& ProjectorGenerator::GetStackShiftProbes() const { return node_->stackShiftProbes_; }

Int32 ProjectorGenerator::PendingAutoLensId() const { return node_->pendingAutoLensId_; }

ProjectorHandles& ProjectorGenerator::Handles() { return node_->handles_; }

ImageCircleOverlay& ProjectorGenerator::Overlay() { return node_->overlay_; }

ThrowRatioGauge& ProjectorGenerator::Gauge() { return node_->gauge_; }

const TrGaugeSlot* ProjectorGenerator::TrGaugeBarAt(double x, double y) const { return node_->gauge_.BarAt(x, y); }

void ProjectorGenerator::BeginTrGaugeDrag(BaseDraw* bd, double x, double y) { node_->gauge_.BeginDrag(bd, x, y); }

void ProjectorGenerator::RebuildCustomIcDrawState(const BaseContainer* bc) const {
  node_->records_.RebuildCustomIcDrawState(bc);
}

Bool ProjectorGenerator::Init(GeListNode* node, Bool isCloneInit) {
  auto* op = static_cast<BaseList2D*>(node);
  if (!op) return false;
  if (isCloneInit) return true;
  BaseContainer* bc = op->GetDataInstance();
  if (!bc) return false;
  if (bc->GetCount() == 0) {
    // A new object: one copy of the prepared defaults (each written alone searched the
    // entries before it).
    const Int32 id = bc->GetId();
    *bc = PreparedDefaults();
    bc->SetId(id);
  } else {
    for (const ParamDefault& d : kDefaults) WriteDefault(*bc, d);
    bc->SetFilename(PROJ_SLIDE_FILE, Filename());
  }
  UpdateProjectorInfoStrings(op->GetType() == ID_PROJECTOR_GENERATOR ? static_cast<BaseObject*>(op) : nullptr);
  UpdateStackInfoStrings(op->GetType() == ID_PROJECTOR_GENERATOR ? static_cast<BaseObject*>(op) : nullptr);
  // The panel's group states and the field mask belong to the user once set.
  for (Int32 id : {PROJ_SHOW_SPEC_TAB, PROJ_SHOW_LENS_L2, PROJ_SHOW_LENS_L3, PROJ_SHOW_LENS_ROTATION})
    if (bc->FindIndex(id) < 0) bc->SetBool(id, true);
  if (bc->FindIndex(PROJ_CUSTOM_FIELD_MASK) < 0) bc->SetInt32(PROJ_CUSTOM_FIELD_MASK, kAllCustomFields);
  op->SetDirty(DIRTYFLAGS::DESCRIPTION);
  return true;
}

Bool ProjectorGenerator::Read(GeListNode* node, HyperFile* hf, Int32 level) {
  if (level <= 0) return true;  // nothing saved: the first build restores like a new object's
  if (!hf) return false;
  // Read whole or not at all: a truncated file leaves the constructed state.
  Placement p;
  if (!hf->ReadInt32(&p.lastHandle) || !hf->ReadVector(&p.aimPoint) || !hf->ReadBool(&p.aimValid) ||
      !hf->ReadVector(&p.lensPin) || !hf->ReadBool(&p.lensPinValid) || !hf->ReadVector(&p.pivotOffset))
    return false;
  node_->TakeStoredPlacement(node ? static_cast<BaseList2D*>(node)->GetName() : String(), p);
  return true;
}

Bool ProjectorGenerator::Write(const GeListNode* node, HyperFile* hf) const {
  (void)node;
  if (!hf) return false;
  const Placement& p = node_->placement_;
  return hf->WriteInt32(p.lastHandle) && hf->WriteVector(p.aimPoint) && hf->WriteBool(p.aimValid) &&
         hf->WriteVector(p.lensPin) && hf->WriteBool(p.lensPinValid) && hf->WriteVector(p.pivotOffset);
}

Bool ProjectorGenerator::CopyTo(NodeData* dest, const GeListNode* snode, GeListNode* dnode, COPYFLAGS flags,
                                AliasTrans* trn) const {
  (void)snode; (void)dnode; (void)flags; (void)trn;
  auto* d = dynamic_cast<ProjectorGenerator*>(dest);
  if (!d) return false;
  node_->CopyInto(*d->node_);
  return true;
}

void ProjectorGenerator::CheckDirty(BaseObject* op, const BaseDocument* doc) {
  (void)doc;
  if (!op || !node_->built_) return;
  const Matrix mg = op->GetUpMg() * op->GetMl();
  // The Y axis is left out: scaling along it alone changes nothing the build uses.
  const Vector dOff = mg.off - node_->builtMg_.off;
  const Vector dX = mg.v1 - node_->builtMg_.v1;
  const Vector dZ = mg.v3 - node_->builtMg_.v3;
  if (maxon::Dot(dOff, dOff) > 1e-8 || maxon::Dot(dX, dX) > 1e-10 || maxon::Dot(dZ, dZ) > 1e-10) {
    op->SetDirty(DIRTYFLAGS::DATA);
    return;
  }
  // The gobo renderer shows the slide itself: a new renderer or a changed slide rebuilds,
  // also where the host asks only generators it thinks dirty.
  BaseDocument* d = op->GetDocument();
  RenderData* rd = d ? d->GetActiveRenderData() : nullptr;
  const Bool gobo = rd && rd->GetDataInstance()->GetInt32(RDATA_RENDERENGINE) == RDATA_RENDERENGINE_REDSHIFT;
  if (gobo != (node_->renderMode_ != 0)) {
    op->SetDirty(DIRTYFLAGS::DATA);
    return;
  }
  if (gobo) {
    BaseShader* slide = FindSlideTestPattern(op, d);
    if ((slide ? slide->GetDirty(DIRTYFLAGS::DATA) : 0) != node_->slideChecksum_) op->SetDirty(DIRTYFLAGS::DATA);
  }
}

void ProjectorGenerator::SetAimRotationTracked(BaseObject* op, const Matrix& globalRotation) {
  if (!op) return;
  BaseTag* protection = op->GetTag(Tprotection);
  const Int32 lock = protection ? protection->GetDataInstance()->GetInt32(kProtectionRotationLock) : 0;
  if (lock != 0) protection->GetDataInstance()->SetInt32(kProtectionRotationLock, 0);
  const Matrix local = RotationOf(Inverted(op->GetUpMg())) * globalRotation;
  op->SetRelRot(MatrixToHPB(local, ROTATIONORDER::HPB));
  if (lock != 0) protection->GetDataInstance()->SetInt32(kProtectionRotationLock, lock);
  node_->anchorFollowFrame_ = RotationOf(op->GetUpMg() * op->GetMl());
  node_->anchorFollowValid_ = true;
}

ProjectorGenerator::~ProjectorGenerator() {
  if (node_->goboDocument_) ForgetViewGobos(node_->goboDocument_, node_->objectGuid_);
}

void ProjectorGenerator::PublishTargetDistance(BaseObject* op, Bool suppress) {
  if (!op || suppress || !node_->placement_.aimValid) return;
  const Float distance = (node_->placement_.aimPoint - LensWorldPosition(node_->placement_, op)).GetLength();
  if (distance > 0.001) op->GetDataInstance()->SetFloat(PROJ_MEASURED_DISTANCE, distance);
}

Bool ProjectorGenerator::TargetWorldForPanel(BaseObject* op, Vector& out) const {
  if (!op) return false;
  if (node_->placement_.aimValid) {
    out = node_->placement_.aimPoint;
    return true;
  }
  const BaseContainer* bc = op->GetDataInstance();
  if (!bc) return false;
  const Float w = ReadFlooredWidth(bc);
  const Float r = ReadFlooredRatio(bc);
  const Vector& o = node_->placement_.pivotOffset;
  out = ProjectorWorldFrame(op) * Vector(-o.x, -o.y, w * r - o.z);
  return true;
}

Bool ProjectorGenerator::AddToExecution(BaseObject* op, PriorityList* list) {
  if (!list) return true;
  // Just before and just after the generators, as well as at the start.
  for (Int32 priority : {Int32(EXECUTIONPRIORITY_INITIAL), Int32(EXECUTIONPRIORITY_GENERATOR - 1),
                         Int32(EXECUTIONPRIORITY_GENERATOR + 1)})
    list->Add(op, priority, EXECUTIONFLAGS(0));
  return true;
}

Bool ProjectorGenerator::MaterialsStillThere(BaseDocument* doc) const {
  for (const BaseLink& link : node_->materialLinks_)
    if (!link.GetLink(doc)) return false;
  return true;
}

void ProjectorGenerator::EnsureProjectorMaterialsForGvo(BaseObject* op, BaseDocument* doc) {
  BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc || !doc) return;
  const UInt64 before = PluginMaterialInsertions();
  node_->materialLinks_.clear();
  const auto keep = [&](BaseMaterial* mat) {
    if (!mat) return;
    node_->materialLinks_.emplace_back();
    node_->materialLinks_.back().SetLink(mat);
  };
  if (!bc->GetLink(PROJ_SLIDE_MATERIAL, doc)) RefreshSlideMaterialForProjector(op, nullptr);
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
    RequestDeferredViewportRedraw();
  }
  node_->materialsMade_ = true;
}

void ProjectorGenerator::CompensateProjBaseForNewBuild(BaseObject* op, const DbRuntimeData* records) {
  BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc || !records || !records->loaded || bc->GetInt32(PROJ_PLACEMENT_MARKER) != 1 ||
      bc->GetInt32(PROJ_SOURCE_MODE) != 0 ||
      (node_->placement_.lensPinValid && node_->placement_.lastHandle != HandleId(ProjectorHandle::Rig)) ||
      !node_->baseValid_ || !node_->hasBasePoint_)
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
  const Vector& pivot = node_->placement_.pivotOffset;
  const Vector rootPos = maxon::Dot(pivot, pivot) > 1e-6 ? -pivot : Vector();
  const Matrix aim = RotationOf(node_->aimFrame_);
  const Vector oldLocal =
      rootPos + (aim * Inverted(BuildBeamMatrix(node_->projectionDirection_))).TransformVector(node_->basePoint_);
  const Vector target = mg * oldLocal;
  const Bool aims = !bc->GetBool(PROJ_FREE_TARGET) && node_->placement_.aimValid;
  const Float banking = ProjectorFloat(bc, PROJ_BANKING);
  AimUpState state = LoadAimUpState(bc);
  Vector position = mg.off;
  Matrix rotation = RotationOf(mg);
  Matrix objectAim = aim;
  for (int round = 0; round < 8; ++round) {
    if (aims) {
      const Vector d = node_->placement_.aimPoint - position;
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
    if (node_->placement_.lensPinValid) node_->placement_.lensPin += move;
    node_->lastSeenPosition_ = position;
    node_->lastSeenValid_ = true;
    node_->ignoreNextMove_ = true;
  }
  node_->basePoint_ = base;
  node_->projectionDirection_ = direction;
  node_->baseValid_ = true;
  node_->beamOrigin_ = ProjectorWorldFrame(op) * (-node_->placement_.pivotOffset);
}

void ProjectorGenerator::ScheduleCasingSettle(BaseObject* projector) {
  if (!projector || !GeIsMainThread()) return;
  const Int64 now = Int64(GeGetMilliSeconds());
  if (node_->lastCasingArm_ != 0 && now - node_->lastCasingArm_ <= 1999) return;
  std::shared_ptr<BaseLink> link(BaseLink::Alloc(), [](BaseLink* l) { BaseLink::Free(l); });
  if (!link) return;
  link->SetLink(projector);
  if (node_->ArmCasingSettleTimer(link, 500)) node_->lastCasingArm_ = now == 0 ? 1 : now;
}

void ProjectorGenerator::SettleCustomCasing(BaseObject* projector, BaseDocument* doc) {
  BaseContainer* bc = projector ? projector->GetDataInstance() : nullptr;
  if (!bc || bc->GetInt32(PROJ_SOURCE_MODE) == 0) return;
  const CustomCasingWear wanted = WantedCasingOf(bc);
  CustomCasingWear worn;
  if (ReadWornCasing(bc, worn) && SameCasing(worn, wanted)) return;
  if (!EnsureCustomCasingMaterial(doc, wanted.skin, wanted.tint)) return;
  WriteWornCasing(bc, wanted);
  projector->SetDirty(DIRTYFLAGS::DATA);
  DrawViews(DRAWFLAGS::ONLY_ACTIVE_VIEW | DRAWFLAGS::NO_THREAD);
  EventAdd();
}

void ProjectorGenerator::RequestDeferredViewportRedraw() {
  if (g_redrawJobPending.exchange(true)) return;
  auto posted = maxon::ExecuteOnMainThread([] {
    g_redrawJobPending = false;
    DrawViews(DRAWFLAGS::ONLY_ACTIVE_VIEW | DRAWFLAGS::NO_THREAD);
  });
  if (!posted) g_redrawJobPending = false;
}

Bool RegisterProjectorGenerator() {
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::GENERATOR));
  return RegisterObjectPlugin(ID_PROJECTOR_GENERATOR, String("Custom Projector"), 0x8004, ProjectorGenerator::Alloc,
                              String("projector"), icon.get(), 1);
}

void ProjectorLensLightLossPrefChanged(BaseDocument* document) {
  if (!document || !GeIsMainThread()) return;
  DirtyProjectorDescriptions(document->GetFirstObject());
}

void ProjectorMirePrefsChanged(BaseDocument* document) {
  if (!document || !GeIsMainThread()) return;
  // The logo and text scale live on each slide's card.
  RefreshProjectorSlides(document->GetFirstObject());
}

} // namespace cinema
