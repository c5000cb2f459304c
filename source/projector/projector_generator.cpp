// The Custom Projector's host side: the defaults a new object starts from, what a file,
// a copy and the host's dirty check ask of it, its evaluation priorities, the redraw
// request and its registration, and the stacking members that hand their work to the
// optics functions. The rest of what the projector is known by is its node's record
// (projector_node.h).
#include "projector/projector_generator.h"
#include "projector/projector_services.h"

#include "ground/command_icons.h"
#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"
#include "hierarchy/projector_scene_queries.h"
#include "materials/casing_materials.h"
#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"
#include "settings/projector_types.h"
#include "settings/projector_values.h"

#include <maxon/jobs.h>

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>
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

ProjectorGenerator::ProjectorGenerator() : ProjectorNode(*this) {}

ProjectorGenerator::~ProjectorGenerator() = default;

// ---- optics and stacking that need no node ----

Int32 ProjectorGenerator::CountLensesCovering(const BaseContainer* bc, double widthCm, Int32 matrixW, Int32 matrixH,
                                              double throwRatio) const {
  return optics::CountLensesCovering(bc, widthCm, matrixW, matrixH, throwRatio);
}

void ProjectorGenerator::BuildStackUnitPlans(const BaseContainer* bc, const DbRuntimeData* records,
                                             const StackConfig& config, double imageWidth, bool ignoreReach,
                                             std::vector<StackUnitPlan>& plans) const {
  optics::BuildStackUnitPlans(bc, records, config, imageWidth, ignoreReach, plans);
}

Vector ProjectorGenerator::StackAppliedOrigin(const BaseContainer* bc, const StackConfig& config) {
  return optics::StackAppliedOrigin(bc, config);
}

bool ProjectorGenerator::StackRigHoldsThePicture(const BaseContainer* bc, const DbRuntimeData* records) {
  return optics::StackRigHoldsThePicture(bc, records);
}

void ProjectorGenerator::RefuseImpossibleStack(BaseObject* op, Int32 changedId, const DbRuntimeData* records) {
  optics::RefuseImpossibleStack(op, changedId, records);
}

void ProjectorGenerator::ShowStackRefusalOnceMouseIsFree(const String& text) {
  optics::ShowStackRefusalOnceMouseIsFree(text);
}

// ---- the host's overrides ----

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
  TakeStoredPlacement(node ? static_cast<BaseList2D*>(node)->GetName() : String(), p);
  return true;
}

Bool ProjectorGenerator::Write(const GeListNode* node, HyperFile* hf) const {
  (void)node;
  if (!hf) return false;
  const Placement& p = GetPlacement();
  return hf->WriteInt32(p.lastHandle) && hf->WriteVector(p.aimPoint) && hf->WriteBool(p.aimValid) &&
         hf->WriteVector(p.lensPin) && hf->WriteBool(p.lensPinValid) && hf->WriteVector(p.pivotOffset);
}

Bool ProjectorGenerator::CopyTo(NodeData* dest, const GeListNode* snode, GeListNode* dnode, COPYFLAGS flags,
                                AliasTrans* trn) const {
  (void)snode; (void)dnode; (void)flags; (void)trn;
  auto* d = dynamic_cast<ProjectorGenerator*>(dest);
  if (!d) return false;
  CopyInto(*d);
  return true;
}

void ProjectorGenerator::CheckDirty(BaseObject* op, const BaseDocument* doc) {
  (void)doc;
  if (op && BuildIsStale(op)) op->SetDirty(DIRTYFLAGS::DATA);
}

Bool ProjectorGenerator::AddToExecution(BaseObject* op, PriorityList* list) {
  if (!list) return true;
  // Just before and just after the generators, as well as at the start.
  for (Int32 priority : {Int32(EXECUTIONPRIORITY_INITIAL), Int32(EXECUTIONPRIORITY_GENERATOR - 1),
                         Int32(EXECUTIONPRIORITY_GENERATOR + 1)})
    list->Add(op, priority, EXECUTIONFLAGS(0));
  return true;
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
