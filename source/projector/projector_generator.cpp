#include "projector/projector_generator.h"

#include "projector/projector_manager_state.h"
#include "projector/projector_params.h"
#include "projector/projector_prefs.h"
#include "main/plugin_registrations.h"
#include "ui/command_icons.h"

#include <maxon/jobs.h>

#include <atomic>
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

} // namespace

NodeData* ProjectorGenerator::Alloc() { return new (std::nothrow) ProjectorGenerator(); }

Bool ProjectorGenerator::Init(GeListNode* node, Bool isCloneInit) {
  auto* op = static_cast<BaseList2D*>(node);
  if (!op) return false;
  if (isCloneInit) return true;
  BaseContainer* bc = op->GetDataInstance();
  if (!bc) return false;
  for (const ParamDefault& d : kDefaults) WriteDefault(*bc, d);
  bc->SetFilename(PROJ_SLIDE_FILE, Filename());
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
  (void)node;
  if (level <= 0) return true;  // nothing saved: the first build restores like a new object's
  if (!hf) return false;
  // Read whole or not at all: a truncated file leaves the constructed state.
  Placement p;
  if (!hf->ReadInt32(&p.lastHandle) || !hf->ReadVector(&p.aimPoint) || !hf->ReadBool(&p.aimValid) ||
      !hf->ReadVector(&p.lensPin) || !hf->ReadBool(&p.lensPinValid) || !hf->ReadVector(&p.pivotOffset))
    return false;
  placement_ = p;
  restorePending_ = false;
  firstBuildDone_ = true;
  return true;
}

Bool ProjectorGenerator::Write(const GeListNode* node, HyperFile* hf) const {
  (void)node;
  if (!hf) return false;
  const Placement& p = placement_;
  return hf->WriteInt32(p.lastHandle) && hf->WriteVector(p.aimPoint) && hf->WriteBool(p.aimValid) &&
         hf->WriteVector(p.lensPin) && hf->WriteBool(p.lensPinValid) && hf->WriteVector(p.pivotOffset);
}

Bool ProjectorGenerator::CopyTo(NodeData* dest, const GeListNode* snode, GeListNode* dnode, COPYFLAGS flags,
                                AliasTrans* trn) const {
  (void)snode; (void)dnode; (void)flags; (void)trn;
  auto* d = dynamic_cast<ProjectorGenerator*>(dest);
  if (!d) return false;
  d->placement_ = placement_;
  d->basePoint_ = basePoint_;
  d->projectionDirection_ = projectionDirection_;
  d->baseValid_ = baseValid_;
  d->beamOrigin_ = beamOrigin_;
  d->hasBasePoint_ = hasBasePoint_;
  d->pendingAutoLensId_ = pendingAutoLensId_;
  d->ignoreNextMove_ = ignoreNextMove_;
  d->firstBuildDone_ = firstBuildDone_;
  d->restorePending_ = restorePending_;
  d->restorePosition_ = restorePosition_;
  // The copy must see its own position before it follows moves.
  d->lastSeenValid_ = false;
  d->anchorFollowValid_ = false;
  return true;
}

void ProjectorGenerator::CheckDirty(BaseObject* op, const BaseDocument* doc) {
  (void)doc;
  if (!op || !built_) return;
  const Matrix mg = op->GetUpMg() * op->GetMl();
  // The Y axis is left out: scaling along it alone changes nothing the build uses.
  const Vector dOff = mg.off - builtMg_.off;
  const Vector dX = mg.v1 - builtMg_.v1;
  const Vector dZ = mg.v3 - builtMg_.v3;
  if (maxon::Dot(dOff, dOff) > 1e-8 || maxon::Dot(dX, dX) > 1e-10 || maxon::Dot(dZ, dZ) > 1e-10) op->SetDirty(DIRTYFLAGS::DATA);
}

BaseObject* ProjectorGenerator::GetVirtualObjects(BaseObject* op, const HierarchyHelp* hh) {
  (void)hh;
  if (!op) return nullptr;
  BaseContainer* bc = op->GetDataInstance();
  if (!firstBuildDone_) {
    firstBuildDone_ = true;
    if (bc && bc->GetInt32(PROJ_PLACEMENT_MARKER) != 1) bc->SetInt32(PROJ_PLACEMENT_MARKER, 1);
    // A saved position is present by its key: the world origin is a position too.
    const BaseContainer* saved = bc ? bc->GetContainerInstance(PROJ_SAVED_POSITIONS) : nullptr;
    if (saved && saved->FindIndex(SAVED_OBJECT_POSITION) >= 0) {
      restorePosition_ = saved->GetVector(SAVED_OBJECT_POSITION);
      restorePending_ = true;
    }
  }
  builtMg_ = op->GetMg();
  built_ = true;
  // Seam: the projector's hierarchy (body, lens, chassis, beams, lights, cameras, stack
  // units) is built here; until then the cache is an empty origin.
  BaseObject* root = BaseObject::Alloc(Onull);
  if (root) root->SetName(String("BoxOrigin"));
  return root;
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
  for (BaseObject* op : BwCollectProjectors(document)) op->SetDirty(DIRTYFLAGS::DESCRIPTION);
}

void ProjectorMirePrefsChanged(BaseDocument* document) {
  if (!document || !GeIsMainThread()) return;
  // Slides are rebuilt with the generator's cache.
  for (BaseObject* op : BwCollectProjectors(document)) op->SetDirty(DIRTYFLAGS::DATA | DIRTYFLAGS::CACHE);
}

} // namespace cinema
