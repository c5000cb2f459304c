// How the Custom Projector answers the host's messages: its description buttons, the
// follow-up after a parameter was set, document loading, the end of a handle drag, and the
// notice of whoever changed it in code.
#include "projector/projector_generator.h"
#include "projector/projector_services.h"

#include "materials/casing_materials.h"
#include "optics/optics_internal.h"
#include "hierarchy/projector_scene_queries.h"
#include "settings/projector_settings.h"
#include "materials/slide_material.h"

#include "records/projector_autoname.h"
#include "settings/projector_params.h"
#include "settings/projector_id_keys.h"
#include "settings/projector_prefs.h"
#include "settings/projector_records_query.h"
#include "shader/testpattern_shader.h"
#include "configpanel/projector_config_panel.h"
#include "settings/projector_values.h"

#include <cinema/documentio.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace cinema {
namespace {

// The host's other parameter of every object whose edit in the manager moves it, beside
// ID_BASEOBJECT_REL_POSITION.
constexpr Int32 kHostMoveParameter = 1000;
constexpr Int32 kMsgProjectorCamera = 1028476;
constexpr Int32 kLastHandleBody = HandleId(ProjectorHandle::Body);
constexpr Int32 kLastHandleAim = HandleId(ProjectorHandle::AimPoint);

// The Test Pattern parameters the projector shows as its own, each under TestCardParameter.
constexpr Int32 RunField(Int32 run, Int32 field) { return run + field; }
// ResetDisplay walks this list and restores each entry from the shader's defaults. A pattern
// parameter missing here keeps the user's value through a reset.
constexpr Int32 kDisplayRelayParams[] = {
    TP_SHOW_BORDER, TP_SHOW_CROSS, TP_SHOW_GRID, TP_SHOW_DIAGONALS, TP_SHOW_RINGS, TP_SHOW_MID_MARKS,
    TP_SHOW_EDGE_TICKS, TP_SHOW_CORNER_MARKS, TP_LINE_WIDTH, TP_GRID_STEP, TP_TICK_SIZE, TP_MARK_OUTLINE,
    TP_RING_SKIP, TP_GREYSCALE, TP_INVERT, TP_BORDER_COLOR, TP_CROSS_COLOR, TP_GRID_COLOR,
    TP_MARK_FILL_COLOR, TP_MARK_OUTLINE_COLOR, TP_TICK_COLOR, TP_DIAGONAL_COLOR, TP_RING_COLOR_1,
    TP_RING_COLOR_2, TP_RING_COLOR_3,
    RunField(TP_FREE_TEXT_1, TP_RUN_SHOW), RunField(TP_FREE_TEXT_1, TP_RUN_CONTENT), RunField(TP_FREE_TEXT_1, TP_RUN_X),
    RunField(TP_FREE_TEXT_1, TP_RUN_Y), RunField(TP_FREE_TEXT_1, TP_RUN_SIZE), RunField(TP_FREE_TEXT_1, TP_RUN_OPACITY),
    RunField(TP_FREE_TEXT_2, TP_RUN_SHOW), RunField(TP_FREE_TEXT_2, TP_RUN_CONTENT), RunField(TP_FREE_TEXT_2, TP_RUN_X),
    RunField(TP_FREE_TEXT_2, TP_RUN_Y), RunField(TP_FREE_TEXT_2, TP_RUN_SIZE), RunField(TP_FREE_TEXT_2, TP_RUN_OPACITY),
    RunField(TP_FREE_TEXT_3, TP_RUN_SHOW), RunField(TP_FREE_TEXT_3, TP_RUN_CONTENT), RunField(TP_FREE_TEXT_3, TP_RUN_X),
    RunField(TP_FREE_TEXT_3, TP_RUN_Y), RunField(TP_FREE_TEXT_3, TP_RUN_SIZE), RunField(TP_FREE_TEXT_3, TP_RUN_OPACITY),
    // The first picture's file and width are not shown on the projector.
    RunField(TP_IMAGE_1, TP_RUN_SHOW), RunField(TP_IMAGE_1, TP_RUN_X), RunField(TP_IMAGE_1, TP_RUN_Y),
    RunField(TP_IMAGE_1, TP_RUN_OPACITY),
    RunField(TP_IMAGE_2, TP_RUN_SHOW), RunField(TP_IMAGE_2, TP_RUN_CONTENT), RunField(TP_IMAGE_2, TP_RUN_X),
    RunField(TP_IMAGE_2, TP_RUN_Y), RunField(TP_IMAGE_2, TP_RUN_SIZE), RunField(TP_IMAGE_2, TP_RUN_OPACITY),
    RunField(TP_IMAGE_3, TP_RUN_SHOW), RunField(TP_IMAGE_3, TP_RUN_CONTENT), RunField(TP_IMAGE_3, TP_RUN_X),
    RunField(TP_IMAGE_3, TP_RUN_Y), RunField(TP_IMAGE_3, TP_RUN_SIZE), RunField(TP_IMAGE_3, TP_RUN_OPACITY)};
// The count has to be changed together with the list, so an entry lost or doubled by accident
// stops the build.
static_assert(sizeof(kDisplayRelayParams) / sizeof(kDisplayRelayParams[0]) == 59);

// "Show all" / "Hide all" switches these, then the slide's layers below.
constexpr Int32 kDisplaySwitches[] = {PROJ_SHOW_BEAM,         PROJ_SHOW_IMAGE_PLANE,  PROJ_IMAGE_CIRCLE,
                                      PROJ_SHOW_THROW_RANGE,  PROJ_SHOW_HANDLE_ICONS, PROJ_SHOW_BANKING_RING,
                                      PROJ_OVERLAY_DECORATION, PROJ_SHOW_SLIDE};
// Kept apart from the list above because these are set through SetParameter on the object, not
// written straight into its container.
constexpr Int32 kSlideLayerSwitches[] = {
    TestCardParameter(TP_SHOW_BORDER),      TestCardParameter(TP_SHOW_CROSS),
    TestCardParameter(TP_SHOW_GRID),        TestCardParameter(TP_SHOW_DIAGONALS),
    TestCardParameter(TP_SHOW_RINGS),       TestCardParameter(TP_SHOW_MID_MARKS),
    TestCardParameter(TP_SHOW_EDGE_TICKS),  TestCardParameter(TP_SHOW_CORNER_MARKS)};

// An empty id gives 0, the same value FollowUpOptics takes for no particular parameter.
Int32 FirstLevel(const DescID& id) { return id.GetDepth() > 0 ? id[0].id : 0; }

void MarkDirty(BaseObject* op, DIRTYFLAGS flags) { op->SetDirty(flags); }

bool IsCustom(const BaseContainer& bc) { return bc.GetInt32(PROJ_SOURCE_MODE) == 1; }

// One button does both: it shows everything only when nothing is on. A single switch left on is
// enough to make the click hide the rest, and the next click then shows all.
void ShowAllOrHideAll(BaseObject* op, BaseContainer& bc) {
  int on = 0, total = 0;
  CountDisplayToggles(op, on, total);
  const bool show = on == 0;
  for (Int32 id : kDisplaySwitches) bc.SetBool(id, show);
  for (Int32 id : kSlideLayerSwitches) op->SetParameter(DescID(id), GeData(Int32(show ? 1 : 0)), DESCFLAGS_SET::NONE);
  MarkDirty(op, DIRTYFLAGS::DATA | DIRTYFLAGS::DESCRIPTION);
  EventAdd();
}

// Restores a fixed set of values and is not the same as showing all: the image plane and the
// drawing of unselected projectors go off. The slide file, colour, icon tint and pattern settings
// are reset along with the switches.
void ResetDisplay(BaseObject* op, BaseContainer& bc) {
  bc.SetBool(PROJ_SHOW_BEAM, true);
  bc.SetBool(PROJ_SHOW_IMAGE_PLANE, false);
  bc.SetBool(PROJ_IMAGE_CIRCLE, true);
  bc.SetBool(PROJ_SHOW_THROW_RANGE, true);
  bc.SetBool(PROJ_SHOW_HANDLE_ICONS, true);
  bc.SetBool(PROJ_SHOW_BANKING_RING, true);
  bc.SetBool(PROJ_OVERLAY_DECORATION, true);
  bc.SetBool(PROJ_DRAW_UNSELECTED, false);
  bc.SetBool(PROJ_SHOW_SLIDE, true);
  bc.SetFilename(PROJ_SLIDE_FILE, Filename());
  bc.SetVector(PROJ_COLOUR, Vector(1, 1, 1));
  op->SetParameter(DescID(ID_BASEOBJECT_ICON_TINT_ON), GeData(Int32(0)), DESCFLAGS_SET::NONE);
  if (auto* node = op->GetNodeData<ProjectorGenerator>()) node->ClearMaterialsMade();
  const BaseContainer& defaults = TestPatternShaderDefaults();
  // A parameter without a stored default is passed over and keeps its value.
  for (Int32 shaderId : kDisplayRelayParams)
    if (const GeData* value = defaults.GetDataPointer(shaderId))
      op->SetParameter(DescID(TestCardParameter(shaderId)), *value, DESCFLAGS_SET::NONE);
  MarkDirty(op, DIRTYFLAGS::DATA | DIRTYFLAGS::DESCRIPTION);
  EventAdd();
}

// The model's default lens and throw ratio, when its records hold a relation.
bool TakeModelDefaults(BaseContainer& bc, const ProjectorRecordCache& records) {
  const auto rec = records.Get(&bc);
  if (!rec || !rec->loaded || !rec->relationLoaded || rec->lensId <= 0) return false;
  // Starts at the short end of the default lens: a range from 1.2 to 1.8 gives 1.2. Both callers
  // drop the cache beforehand, so the records read here belong to the model just set; they are
  // dropped again below because the lens changes.
  bc.SetFloat(PROJ_THROW_RATIO, rec->throwRatioMin);
  bc.SetInt32(PROJ_LENS_ID, rec->lensId);
  records.Invalidate();
  return true;
}

// White means no tint. The limit of 0.999 lets rounding in a colour pass as white, and the tint
// colour stored before then stays in place, merely switched off.
void TintIcon(BaseObject* op, const Vector& colour) {
  const bool white = colour.x >= 0.999 && colour.y >= 0.999 && colour.z >= 0.999;
  op->SetParameter(DescID(ID_BASEOBJECT_ICON_TINT_ON), GeData(Int32(white ? 0 : 1)), DESCFLAGS_SET::NONE);
  if (!white) op->SetParameter(DescID(ID_BASEOBJECT_ICON_TINT), GeData(colour), DESCFLAGS_SET::NONE);
}

} // namespace

// The projector's own buttons and its camera, records and change messages are answered here and
// return true. The others do their part and then go on to the base class, as does any message that
// comes without an object.
Bool ProjectorNode::HandleMessage(GeListNode* node, Int32 type, void* data) {
  auto* op = static_cast<BaseObject*>(node);
  BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!op) return generator_.ObjectData::Message(node, type, data);

  switch (type) {
    case MSG_DESCRIPTION_COMMAND: {
      const auto* command = static_cast<const DescriptionCommand*>(data);
      if (!bc || !command) break;
      switch (FirstLevel(command->_descId)) {
        case PROJ_DISPLAY_SHOW_ALL: ShowAllOrHideAll(op, *bc); return true;
        case PROJ_DISPLAY_RESET: ResetDisplay(op, *bc); return true;
        case PROJ_OPEN_CONFIG: OpenProjectorQuickConfigDialog(op); return true;
        case PROJ_PRESET_SAVE: ProjectorGenerator::SaveCustomPreset(op); return true;
        case PROJ_PRESET_LOAD: ProjectorGenerator::LoadCustomPreset(op); return true;
        default: break;
      }
      break;
    }
    case MSG_DESCRIPTION_POSTSETPARAMETER: {
      const auto* id = static_cast<const DescID*>(data);
      if (bc && id) FollowParameterSet(op, *bc, FirstLevel(*id));
      break;
    }
    case MSG_DOCUMENT_INSERTED:
      EnsureProjectorProtectionTag(op);
      ProjectorGenerator::RefreshSlideMaterialForProjector(op,
                                                           data ? static_cast<BaseDocument*>(data) : op->GetDocument());
      break;
    case kMsgProjectorCamera: {
      // The asker's record receives the camera of the current build in its first field.
      if (data) *static_cast<BaseObject**>(data) = FindProjectorCameraInCache(op->GetCache());
      return true;
    }
    case MSG_DOCUMENTINFO: {
      const auto* info = static_cast<const DocumentInfoData*>(data);
      if (!bc || !info) break;
      if (info->type == MSG_DOCUMENTINFO_TYPE_LOAD || info->type == MSG_DOCUMENTINFO_TYPE_MERGE) {
        // Every load, whether the scene held the node's own data or not.
        HoldLoadedPlacement(op);
        storedOriginUnchecked_ = true;
        ForgetSlideMaterialScan();
        EnsureProjectorProtectionTag(op);
        MigrateCustomShiftConvention(bc);
        // A merged projector gets a slide material of its own in the document it joined.
        if (info->type == MSG_DOCUMENTINFO_TYPE_MERGE && (!info->bl || info->bl == op)) {
          ProjectorGenerator::RefreshSlideMaterialForProjector(op, info->doc ? info->doc : op->GetDocument());
          MarkDirty(op, DIRTYFLAGS::DATA);
        }
      }
      break;
    }
    case MSG_PROJECTOR_HANDLE_DRAG_END: {
      EndHandleDrag();
      TrGaugeDragState& gaugeDrag = gauge_.Drag();
      gaugeDrag.active = false;
      // The preferences are saved once per drag, not at each mouse step, and only if the gauge was
      // moved or resized.
      if (gaugeDrag.preferencesChanged) {
        ProjectorSaveTrGaugePrefs();
        gaugeDrag.preferencesChanged = false;
      }
      Placement& p = placement_;
      // The gauge, width and banking handles do not say where the projector is held, so they must
      // not stay the last handle after the drag. The target takes over while the lens is pinned,
      // otherwise the body.
      const Int32 settled = p.lensPinValid ? kLastHandleAim : kLastHandleBody;
      if (IsGaugeHandle(p.lastHandle)) p.lastHandle = settled;
      const bool widthOrBanking = p.lastHandle == HandleId(ProjectorHandle::ScreenWidth) ||
                                  p.lastHandle == HandleId(ProjectorHandle::Banking);
      if (bc && widthOrBanking) p.lastHandle = settled;
      if (bc) {
        MarkDirty(op, DIRTYFLAGS::DATA);
        SavePositionsToContainer(op, bc);
      }
      break;
    }
    case MSG_PROJECTOR_HANDLE_PREPARE: PrepareHandleInteraction(op); break;
    case MSG_PROJECTOR_RECORDS:
      // The answer goes into the asker's structure, and the pointer in it may be null or lead to
      // records that are not loaded.
      if (data) static_cast<ProjectorRecordsQuery*>(data)->records = GetCachedDbRuntimeData(bc);
      return true;
    case MSG_PROJECTOR_CHANGED: {
      if (!bc) break;
      const auto* previous = static_cast<const BaseContainer*>(data);
      // The sender may pass the container from before its change. Without it, the current one is
      // compared with itself, the model counts as unchanged, and the lens and ratio the sender set
      // are kept.
      const Int32 before = (previous ? previous : bc)->GetInt32(PROJ_MODEL_ID);
      records_.Invalidate();
      if (!IsCustom(*bc) && bc->GetInt32(PROJ_MODEL_ID) != before) TakeModelDefaults(*bc, records_);
      // The 0 names no single parameter, so the steps tied to one edit, such as the stack refusal
      // or the lens search for a typed pixel size, are left out.
      FollowUpOptics(op, *bc, 0);
      ApplyProjectorAutoName(op, false);
      ProjectorGenerator::RefreshSlideMaterialForProjector(op, nullptr);
      MarkDirty(op, DIRTYFLAGS::DATA | DIRTYFLAGS::CACHE | DIRTYFLAGS::DESCRIPTION);
      op->Message(MSG_UPDATE);
      EventAdd();
      return true;
    }
    default: break;
  }
  return generator_.ObjectData::Message(node, type, data);
}

// Runs the consequences of one edit in order: casing, placement and optics input, derived optics,
// name and slide, display. The later stages read what the earlier ones wrote, so the order
// matters.
void ProjectorNode::FollowParameterSet(BaseObject* op, BaseContainer& bc, Int32 id) {
  // The gadgets stand for the parameter they drive.
  Int32 m = id;
  if (id == PROJ_CALC_BLOCK) {
    m = DrivenParameter(ReadDrivingInput(bc));
  } else if (id == PROJ_TR_SCALE) {
    m = PROJ_THROW_RATIO;
  }
  // Taken before any follow-up, because several of them can choose another lens. The comparison
  // further down then catches that change as well as one made by the user.
  const Int32 lensBefore = bc.GetInt32(PROJ_LENS_ID);
  const bool custom = IsCustom(bc);

  FollowCasingEdit(op, bc, m, custom);
  // False means the edited value is only a read-out under the current driving input, and
  // everything after it is skipped.
  if (!FollowPlacementOrOpticsEdit(op, bc, m, custom)) return;

  FollowUpOptics(op, bc, m);

  const bool lensChanged = bc.GetInt32(PROJ_LENS_ID) != lensBefore;
  if (m == PROJ_MODEL_ID || m == PROJ_LENS_ID || lensChanged) ApplyProjectorAutoName(op, false);
  // The card shows the model, lens and output size: the slide follows them.
  if (lensChanged || m == PROJ_MODEL_ID || m == PROJ_LENS_ID || m == PROJ_PIXEL_SHIFT || m == PROJ_SOURCE_MODE ||
      m == PROJ_RES_X || m == PROJ_RES_Y)
    ProjectorGenerator::RefreshSlideMaterialForProjector(op, nullptr);

  FollowDisplayEdit(op, bc, m, custom);
}

void ProjectorNode::FollowCasingEdit(BaseObject* op, BaseContainer& bc, Int32 m, bool custom) {
  switch (m) {
    case PROJ_SOURCE_MODE:
    case PROJ_COLOUR:
      // The casing and slide materials follow the new source or colour on the next pass.
      materialsMade_ = false;
      // Only a custom projector builds its casing from these parameters, so only there is the edit
      // stamped and the settling scheduled.
      if (custom) {
        StampCasingEdit();
        ScheduleCasingSettle(op);
      }
      break;
    case PROJ_LENS_DIAMETER:
    case PROJ_LENS_OFFSET_X:
    case PROJ_LENS_OFFSET_Y:
    case PROJ_BODY_WIDTH:
    case PROJ_BODY_HEIGHT:
    case PROJ_BODY_DEPTH: {
      if (m == PROJ_BODY_WIDTH || m == PROJ_BODY_HEIGHT || m == PROJ_BODY_DEPTH) {
        // The description is refreshed only when the frame really followed the body.
        if (SyncCustomFrameToBody(&bc)) MarkDirty(op, DIRTYFLAGS::DESCRIPTION);
      }
      if (custom) {
        StampCasingEdit();
        ScheduleCasingSettle(op);
      }
      if (m == PROJ_BODY_WIDTH || m == PROJ_BODY_HEIGHT || m == PROJ_LENS_DIAMETER) {
        const Float limit =
            std::max(std::min(ProjectorFloat(bc, PROJ_BODY_WIDTH), ProjectorFloat(bc, PROJ_BODY_HEIGHT)), 0.001);
        // The lens must fit the front of the body, so the smaller of width and height limits it: a
        // body of 50 by 18 cuts a lens of 20 down to 18. The floor of 0.001 under the limit keeps
        // the clamp's bounds in order even for a body without size.
        bc.SetFloat(PROJ_LENS_DIAMETER, std::clamp(ProjectorFloat(bc, PROJ_LENS_DIAMETER), 0.001, limit));
      }
      break;
    }
    case PROJ_CUSTOM_FRAME:
      // Switching the custom frame on fits it like choosing it does: an old default frame
      // would otherwise sit inside the body.
      if (bc.GetBool(PROJ_CUSTOM_FRAME) && bc.GetInt32(PROJ_FRAME_CHOICE) == 0) FitCustomFrame(bc);
      break;
    case PROJ_FRAME_CHOICE:
      if (bc.GetInt32(PROJ_FRAME_CHOICE) == 1) FitCustomFrame(bc);
      records_.Invalidate();
      break;
    default: break;
  }
}

// Returns false only for an edit to a read-out; each other edit returns true and lets
// FollowUpOptics run. Cases that change the lens or the model drop the cached records, so the
// follow-up fetches matching ones.
bool ProjectorNode::FollowPlacementOrOpticsEdit(BaseObject* op, BaseContainer& bc, Int32 m, bool custom) {
  switch (m) {
    case ID_BASEOBJECT_REL_POSITION:
    case kHostMoveParameter:
      // A move typed in the manager: the screen-width handle no longer leads.
      MarkDirty(op, DIRTYFLAGS::DATA);
      if (placement_.lastHandle == HandleId(ProjectorHandle::ScreenWidth))
        placement_.lastHandle = kLastHandleBody;
      optics::SavePlacementIntoContainer(placement_, op, &bc);
      break;
    case PROJ_FREE_TARGET:
      HandleFreeTargetToggle(op, bc.GetBool(PROJ_FREE_TARGET));
      op->Message(MSG_UPDATE);
      EventAdd();
      break;
    case PROJ_TR_MIN:
    case PROJ_TR_MAX: {
      // The lower limit wins when the two cross. A minimum of 2 with a maximum of 1.5 makes both
      // 2, and the current ratio is then pulled to 2 as well.
      const Float lower = std::max(ProjectorFloat(bc, PROJ_TR_MIN), 0.01);
      const Float upper = std::max(ProjectorFloat(bc, PROJ_TR_MAX), lower);
      bc.SetFloat(PROJ_TR_MIN, lower);
      bc.SetFloat(PROJ_TR_MAX, upper);
      bc.SetFloat(PROJ_THROW_RATIO, std::max(std::min(ProjectorFloat(bc, PROJ_THROW_RATIO), upper), lower));
      break;
    }
    case PROJ_IMAGE_WIDTH:
    case PROJ_THROW_DISTANCE:
    case PROJ_PIXEL_SIZE:
    case PROJ_ILLUMINANCE: {
      // A read-out the optics write: nothing follows from it.
      if (m != DrivenParameter(ReadDrivingInput(bc))) return false;
      if (m == PROJ_IMAGE_WIDTH && !custom && !bc.GetBool(PROJ_LENS_FIXED) &&
          AutoSelectLensForThrowRatio(op, &bc, true))
        records_.Invalidate();
      break;
    }
    case PROJ_MODEL_ID:
      // A frame choice above 1000 is not carried over to another model, and neither is pixel
      // shift. Both are cleared before the new model's records are read.
      if (bc.GetInt32(PROJ_FRAME_CHOICE) > 1000) bc.SetInt32(PROJ_FRAME_CHOICE, 0);
      bc.SetBool(PROJ_PIXEL_SHIFT, false);
      records_.Invalidate();
      // The cache has to be dropped first, or the default lens and ratio would come from the
      // previous model.
      TakeModelDefaults(bc, records_);
      break;
    case PROJ_LENS_ID:
      records_.Invalidate();
      ResyncOpticsToWorldTarget(op, &bc, records_.Get(&bc).get());
      break;
    case PROJ_THROW_RATIO:
    case PROJ_LENS_FIXED:
      if (!custom && !bc.GetBool(PROJ_LENS_FIXED) && AutoSelectLensForThrowRatio(op, &bc, true))
        records_.Invalidate();
      break;
    case PROJ_PLACEMENT_MARKER:
      if (placement_.aimValid) {
        // A free target keeps its ratio and lens. Otherwise the ratio is measured from the world
        // distance, the lens chosen by it, and the optics brought into line with the target, in
        // that order.
        if (!bc.GetBool(PROJ_FREE_TARGET)) {
          UpdateThrowRatioFromWorldDistance(op, &bc);
          if (AutoSelectLensForThrowRatio(op, &bc, true)) records_.Invalidate();
          ResyncOpticsToWorldTarget(op, &bc, records_.Get(&bc).get());
        }
      } else {
        // No aim point yet: it goes on the beam axis at the current throw.
        const Float throwCm = ReadFlooredWidth(bc) *
                              ReadFlooredRatio(bc);
        const Vector& o = placement_.pivotOffset;
        // The point is given in the projector's frame, so the pivot offset is taken off. A width
        // of 300 at ratio 1.5 is a throw of 450; with an offset of 20 along the axis, the point
        // lies at 430.
        placement_.aimPoint = ProjectorWorldFrame(op) * Vector(-o.x, -o.y, throwCm - o.z);
        placement_.aimValid = true;
      }
      optics::SavePlacementIntoContainer(placement_, op, &bc);
      break;
    case PROJ_PIXEL_SHIFT:
      // The pixel size needs adjusting only where it is the input, since otherwise it is derived
      // anyway. With a drive that quadruples the pixels, switching the shift on halves the edge,
      // 0.4 to 0.2, and switching it off doubles it back.
      if (ReadDrivingInput(bc) == DrivingInput::PixelSize) {
        const auto rec = records_.Get(&bc);
        if (rec && rec->loaded && rec->quadPixelDrive)
          bc.SetFloat(PROJ_PIXEL_SIZE,
                      ProjectorFloat(bc, PROJ_PIXEL_SIZE) * (bc.GetBool(PROJ_PIXEL_SHIFT) ? 0.5 : 2.0));
      }
      break;
    default: break;
  }
  return true;
}

void ProjectorNode::FollowDisplayEdit(BaseObject* op, BaseContainer& bc, Int32 m, bool custom) {
  switch (m) {
    case 42020: case 42030: case 42031: case 42033: case 42102: case 42103: case 42104: case 42105:
    case PROJ_SHOW_BEAM: case PROJ_SHOW_HANDLE_ICONS: case PROJ_IMAGE_CIRCLE: case PROJ_OVERLAY_DECORATION:
    case PROJ_SHOW_THROW_RANGE: case PROJ_SHOW_IMAGE_PLANE: case PROJ_SHOW_BANKING_RING: case PROJ_SHOW_SLIDE:
      // These switches change only what is shown. The object's data is not marked dirty here,
      // unlike for the colour below.
      MarkDirty(op, DIRTYFLAGS::DESCRIPTION);
      EventAdd();
      break;
    case PROJ_COLOUR:
      TintIcon(op, ProjectorVector(bc, PROJ_COLOUR, Vector(1, 1, 1)));
      ProjectorGenerator::RefreshSlideMaterialForProjector(op, nullptr);
      materialsMade_ = false;
      MarkDirty(op, DIRTYFLAGS::DATA);
      EventAdd();
      break;
    case PROJ_SLIDE_INTENSITY:
      ProjectorSyncSlideAppearance(op);
      EventAdd();
      break;
    case PROJ_SLIDE_FILE:
      ProjectorGenerator::RefreshSlideMaterialForProjector(op, nullptr);
      EventAdd();
      break;
    case PROJ_USE_THROW_FORMULAS:
      // The choice of throw formulas matters only with a model from the database, so a custom
      // projector ignores it here.
      if (!custom) {
        MarkDirty(op, DIRTYFLAGS::DATA | DIRTYFLAGS::DESCRIPTION);
        EventAdd();
      }
      break;
    default: break;
  }
}

// Settles everything that depends on the optics after an edit, or after a change made in code when
// changedId is 0. The stack is put right first, the driving input is followed next, and only then
// are the gap, the lens and its coverage judged by the results.
void ProjectorNode::FollowUpOptics(BaseObject* op, BaseContainer& bc, Int32 changedId) {
  // The shared pointer keeps the records alive while the raw one is in use. Later steps ask the
  // cache again, because an invalidation in between makes these out of date.
  const auto rec = records_.Get(&bc);
  const DbRuntimeData* records = rec.get();
  const bool database = bc.GetInt32(PROJ_SOURCE_MODE) != 1;
  const bool lensFree = database && !bc.GetBool(PROJ_LENS_FIXED);
  // The order of the tests matters: any edit with an id uses up the pending typed distance, even
  // if it then turns out to be another parameter. A call with 0 leaves it pending.
  if (changedId != 0 && ConsumeTypedDistancePending() && changedId == PROJ_THROW_DISTANCE && lensFree &&
      AutoSelectLensForThrowRatio(op, &bc, true))
    records_.Invalidate();
  if (changedId == PROJ_STACK_ROWS || changedId == PROJ_STACK_ON || changedId == PROJ_STACK_COLUMNS)
    generator_.RefuseImpossibleStack(op, changedId, records);
  ReconcileStackOrigin(op);
  // Remembered before the driving input is followed, which may cut the gap to what the lens shift
  // can converge. The comparison below then shows whether it did.
  const Float gapAsked = ProjectorFloat(bc, PROJ_STACK_GAP);
  FollowDrivingInput(op, &bc, records_.Get(&bc), false, false);

  const Float gap = ProjectorFloat(bc, PROJ_STACK_GAP);
  // The message comes only when the user typed the gap itself, and the small tolerance keeps
  // rounding from setting it off. A gap of 120 cut to 80 is reported as 0.800 m.
  if (changedId == PROJ_STACK_GAP && gap < gapAsked - 1e-6) {
    op->SetDirty(DIRTYFLAGS::DESCRIPTION);
    ProjectorGenerator::ShowStackRefusalOnceMouseIsFree(String(
        "Horizontal gap limited to " + FormatText("%.3f m", gap / 100.0) +
        ": with a wider gap the lens shift cannot bring the outer projectors onto the image.\n\n"
        "The projectors stay parallel, so lens shift is all that converges them. "
        "Use a wider image or a lens with more shift."));
  }

  // A typed pixel size or illuminance may ask for another lens at the measured distance.
  if ((changedId == PROJ_PIXEL_SIZE || changedId == PROJ_ILLUMINANCE) && lensFree) {
    // A free target has no distance to hold, and the 0 makes the test below skip the lens search.
    const Float distance = bc.GetBool(PROJ_FREE_TARGET) ? 0.0 : ProjectorFloat(bc, PROJ_MEASURED_DISTANCE);
    const Float width = ProjectorFloat(bc, PROJ_IMAGE_WIDTH);
    if (distance > 0.001 && width > 0.01) {
      const Float before = ProjectorFloat(bc, PROJ_THROW_RATIO);
      const Int32 lens = bc.GetInt32(PROJ_LENS_ID);
      // The ratio is written as a trial, because the lens search reads it from the container: 600
      // over a width of 300 asks for 2. If no other lens results, the former ratio is put back and
      // the edit leaves no trace here.
      bc.SetFloat(PROJ_THROW_RATIO, distance / width);
      if (AutoSelectLensForThrowRatio(op, &bc, true) && bc.GetInt32(PROJ_LENS_ID) != lens) {
        records_.Invalidate();
        RecalculateBasicOptics(op, records_.Get(&bc).get(), false);
      } else {
        bc.SetFloat(PROJ_THROW_RATIO, before);
      }
    }
  }

  // Whether the lens the user fixed covers the throw ratio.
  const bool coverageInput = changedId == PROJ_IMAGE_WIDTH || changedId == PROJ_THROW_RATIO ||
                             changedId == PROJ_USE_THROW_FORMULAS || changedId == PROJ_LENS_FIXED ||
                             changedId == PROJ_LENS_ID;
  const auto now = records_.Get(&bc);
  // The note is renewed only by edits that can change the answer, and only for a fixed lens whose
  // records hold a throw range. In other cases the stored text stays as it was.
  if (coverageInput && database && bc.GetBool(PROJ_LENS_FIXED) && now && now->loaded && now->relationLoaded) {
    double lo = now->throwRatioMin, hi = now->throwRatioMax;
    // The limits start from the record and are then resolved for the current width, so the same
    // ratio can be covered at one picture size and not at another.
    ResolveThrowRatioRange(&bc, now.get(), ReadFlooredWidth(bc), lo, hi);
    const Float t = ProjectorFloat(bc, PROJ_THROW_RATIO);
    bc.SetString(PROJ_LENS_COVERAGE, String(FixedLensCoverage(&bc, lo, hi, t) ? "1" : "0"));
  }
}

void ProjectorNode::FitCustomFrame(BaseContainer& bc) const {
  // The loaded record's body when there is one, else the custom body.
  Vector body = CustomBodySize(bc);
  // Records that are missing or not loaded leave the custom body size in place, so the frame
  // always has a body to fit.
  if (const auto rec = records_.Get(&bc); rec && rec->loaded) body = rec->bodySize;
  FitCustomFrameToBody(bc, body);
}

} // namespace cinema
