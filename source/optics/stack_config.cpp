// Stacking settings of a projector, the reach of its lens shift, the plans of a rig's
// machines, and keeping the rig anchored when its shape changes.
#include "optics/optics_internal.h"

#include "database/shared_projector_database.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"

#include "ProjectorDatabase.h"

namespace cinema {

using optics::Loaded;

kestrune::StackFrame StackConfig::Frame() const {
  kestrune::StackFrame f;
  f.kind = 1;
  f.rows = rows;
  f.columns = columns;
  f.rowPitch = rowPitch;
  f.columnPitch = columnPitch;
  return f;
}

StackConfig ReadStackConfig(const BaseContainer* bc, const DbRuntimeData* records) {
  StackConfig c;
  if (!bc) return c;
  const DbRuntimeData* model = optics::IsCustom(bc) ? nullptr : Loaded(records);
  if (model) {
    c.modelStackMax = model->stackMax;
    if (model->stackHeight > 0.0) {
      c.rowPitch = model->stackHeight * 100.0;
      c.spacingSource = STACK_SPACING_DATASHEET;
    }
  }
  // One read: the folded choice differs from the stored one only where it names the custom frame.
  const Int32 choice = ReadFrameChoice(*bc);
  bool databaseFrame = false;
  if (choice == FRAME_CHOICE_CUSTOM) {
    c.hasFrame = c.customFrame = true;
    c.frameName = "Custom frame";
    c.modelStackMax = 0;
    if (ProjectorFloat(bc, PROJ_FRAME_HEIGHT) >= 1.0) {
      c.rowPitch = ProjectorFloat(bc, PROJ_FRAME_HEIGHT);
      c.spacingSource = STACK_SPACING_CUSTOM_FRAME;
    }
  } else if (model && model->hasFrame && model->frameAccessoryId == FrameAccessoryOf(choice)) {
    databaseFrame = true;
    c.hasFrame = true;
    c.frameName = model->frameLabel;
    c.tableMountMax = model->frameStackMaxTable;
    c.ceilingMountMax = model->frameStackMaxCeiling;
    c.modelStackMax = 0;
    if (model->frameStackHeight > 0.0) {
      c.rowPitch = model->frameStackHeight * 100.0;
      c.spacingSource = STACK_SPACING_FRAME;
    }
  }

  c.rowPitch = BoundedLength(c.rowPitch);
  c.enabled = bc->GetBool(PROJ_STACK_ON);
  if (!c.enabled) return c;
  // A count from a hostile file never reaches the planners: every machine clones whole
  // meshes, and unit keys (row x 64 + column + 33) stay unique.
  c.rows = std::clamp<Int32>(bc->GetInt32(PROJ_STACK_ROWS), 1, kMaxStackSide);
  c.columns = std::clamp<Int32>(bc->GetInt32(PROJ_STACK_COLUMNS), 1, kMaxStackSide);

  if (c.spacingSource != STACK_SPACING_DATASHEET && c.spacingSource != STACK_SPACING_FRAME &&
      c.spacingSource != STACK_SPACING_CUSTOM_FRAME) {
    const double typed = std::max(0.0, ProjectorFloat(bc, PROJ_STACK_SPACING));
    if (typed >= 1.0) {
      c.rowPitch = typed;
      c.spacingSource = STACK_SPACING_TYPED;
    } else {
      const double body = model ? model->bodySize.y : std::max(0.0, ProjectorFloat(bc, PROJ_BODY_HEIGHT));
      c.rowPitch = std::max(body, 1.0);
      c.spacingSource = STACK_SPACING_BODY;
    }
    if (databaseFrame && model->hasFrameMesh && model->frameSize.y > 1.0)
      c.rowPitch = std::max(c.rowPitch, model->frameSize.y);
  }

  const double body = model ? model->bodySize.x : std::max(0.0, ProjectorFloat(bc, PROJ_BODY_WIDTH));
  double w = std::max(body, 1.0);
  if (c.customFrame) w = std::max(w, ProjectorFloat(bc, PROJ_FRAME_WIDTH));
  if (databaseFrame && model->hasFrameMesh && model->frameSize.x > 1.0) w = std::max(w, model->frameSize.x);
  c.slotWidth = w;
  c.columnPitch = w + std::max(0.0, ProjectorFloat(bc, PROJ_STACK_GAP));
  // A spacing from a hostile file places no machine beyond the scene's range.
  c.rowPitch = BoundedLength(c.rowPitch);
  c.columnPitch = BoundedLength(c.columnPitch);
  c.slotWidth = BoundedLength(c.slotWidth);
  c.units = double(c.Machines());
  return c;
}

void ReadStackDbRuntime(const BaseContainer* bc, DbRuntimeData& out) {
  if (!optics::IsDatabase(bc)) return;
  const Int32 model = bc->GetInt32(PROJ_MODEL_ID);
  if (model <= 0) return;
  const std::shared_ptr<kestrune::ProjectorDatabase> db = optics::Database();
  const kestrune::ProjectorRecord* p = db ? db->GetProjectorById(model) : nullptr;
  if (!p) return;
  out.loaded = true;
  out.projectorId = model;
  out.stackMax = p->StackMaxWNF;
  out.stackHeight = p->StackHeightWNF;
  out.weight = p->Weight;
  out.power = p->PowerNormal220;
  out.lumens = p->LumensNormalISO > 0.0 ? p->LumensNormalISO : std::max(p->LumensNormalANSI, 0.0);
  const Int32 lens = bc->GetInt32(PROJ_LENS_ID);
  const kestrune::RelationRecord* r = lens > 0 ? db->GetRelation(model, lens) : nullptr;
  if (!r) r = db->GetDefaultRelationForProjector(model);
  if (r) {
    out.relationLoaded = true;
    out.throwRatioMin = std::max(std::min(r->CommercialRatioMin, r->CommercialRatioMax), 0.01);
    out.throwRatioMax = std::max({r->CommercialRatioMin, r->CommercialRatioMax, out.throwRatioMin});
    out.lensLightLossW = r->LuminosityLossW;
    out.lensLightLossT = r->LuminosityLossT;
    out.reachPolygon.insert(out.reachPolygon.end(), r->ImageCirclePoints.begin(), r->ImageCirclePoints.end());
    if (p->MatrixH > 0 && p->MatrixV > 0) out.nativeAspect = double(p->MatrixV) / double(p->MatrixH);
    out.lensId = r->IdLens;
  }
  LoadStackFrameRuntime(bc, *db, model, out.lensId, out, false);
}

kestrune::ImageCircle StackImageCircle(const BaseContainer* bc, const DbRuntimeData* records) {
  kestrune::ImageCircle reach;
  reach.width = 1.0;
  reach.aspect = 1.0;
  if (bc && bc->GetInt32(PROJ_SOURCE_MODE) == 1) {
    const ShiftTravel t = CustomShiftTravelRaw(bc);
    const double a = t.aspect, h = a / 2.0, e = 1e-7;
    reach.polygon = {{-0.5, -(t.down + h) - e}, {0.5, -(t.down + h) - e},   {t.right + 0.5 + e, -h},
                     {t.right + 0.5 + e, h},   {0.5, t.up + h + e},        {-0.5, t.up + h + e},
                     {-0.5 - t.left - e, h},   {-0.5 - t.left - e, -h}};
    reach.aspect = a;
    return reach;
  }
  if (const DbRuntimeData* r = Loaded(records); r && r->reachPolygon.size() >= 3) {
    reach.polygon = r->reachPolygon;
    reach.aspect = r->nativeAspect > 1e-6 ? r->nativeAspect : 1.0;
  }
  return reach;
}

Vector StackOriginTarget(const StackConfig& config) {
  if (!config.Stacked()) return Vector();
  return Vector(0.0, (config.rows - 1) / 2.0 * config.rowPitch, 0.0);
}

void MarkCustomFrameFitted(BaseContainer* bc) {
  if (!bc) return;
  auto size = [bc](Int32 id, double fallback) {
    const double v = ProjectorFloat(bc, id);
    return v > 0.0 ? v : fallback;
  };
  bc->SetVector(PROJ_FRAME_FITTED,
                Vector(size(PROJ_BODY_WIDTH, 80.0), size(PROJ_BODY_HEIGHT, 40.0), size(PROJ_BODY_DEPTH, 110.0)));
}

namespace optics {

void BuildStackUnitPlans(const BaseContainer* bc, const DbRuntimeData* records, const StackConfig& config,
                         double imageWidth, bool ignoreReach, std::vector<StackUnitPlan>& plans) {
  plans.clear();
  if (!bc || !config.Stacked()) return;
  const kestrune::StackFrame frame = config.Frame();
  const kestrune::ImageCircle reach = StackImageCircle(bc, records);
  const auto library = kestrune::BuildStackUnitPlans(frame, imageWidth, ProjectorFloat(bc, PROJ_SHIFT_X),
                                                     ProjectorFloat(bc, PROJ_SHIFT_Y), reach, ignoreReach);
  plans.reserve(library.size());
  for (const kestrune::StackUnitPlan& p : library) {
    const kestrune::ReachPoint o = kestrune::StackUnitOffset(frame, p.row, p.column);
    plans.push_back({p.row, p.column, Vector(o.first, o.second, 0.0), p.shiftX, p.shiftY, p.shortfallX,
                     p.shortfallY});
  }
}

namespace {

// No rig stands farther than this (1 km) from the centre line of its bottom row: a stored
// stack origin beyond it comes from a damaged file, never from a rig.
constexpr double kStackOriginLimit = 1e5;

// The stored stack origin when a rig can have it (present, finite and within the limit,
// or the target its settings give, however tall the rig: Kept), or why no rig can.
LoadedStackOrigin StoredOrigin(const BaseContainer& bc, Vector& origin, const Vector& target) {
  const GeData* stored = bc.GetDataPointer(PROJ_STACK_ORIGIN);
  if (!stored || stored->GetType() != DA_VECTOR) return LoadedStackOrigin::BeyondAnyRig;
  origin = stored->GetVector();
  if (std::isnan(origin.x) || std::isnan(origin.y) || std::isnan(origin.z)) return LoadedStackOrigin::NotANumber;
  if (origin == target) return LoadedStackOrigin::Kept;
  for (const double c : {origin.x, origin.y, origin.z})
    if (!(std::abs(c) <= kStackOriginLimit)) return LoadedStackOrigin::BeyondAnyRig;
  return LoadedStackOrigin::Kept;
}

} // namespace

Vector StackAppliedOrigin(const BaseContainer* bc, const StackConfig& config) {
  if (!bc) return Vector();
  if (bc->FindIndex(PROJ_STACK_ORIGIN) >= 0) {
    // An origin no rig can have reads as the one the settings give: it moves nothing.
    Vector stored;
    const Vector target = StackOriginTarget(config);
    return StoredOrigin(*bc, stored, target) == LoadedStackOrigin::Kept ? stored : target;
  }
  if (!config.Stacked() || bc->FindIndex(PROJ_STACK_PICTURE_ROW) < 0) return Vector();
  // A rig saved before the stack origin existed stood on its middle or top machine and on
  // its middle column.
  const Int32 anchor = bc->GetInt32(PROJ_STACK_PICTURE_ROW);
  const Int32 level = anchor == 1 ? config.rows / 2 : anchor == 2 ? config.rows - 1 : 0;
  return Vector(config.columnPitch * ((config.columns - 1) * -0.5 + config.columns / 2), config.rowPitch * level,
                0.0);
}

LoadedStackOrigin SettleLoadedStackOrigin(const ProjectorRecordCache& cache, BaseContainer* bc) {
  if (!bc || bc->FindIndex(PROJ_STACK_ORIGIN) < 0) return LoadedStackOrigin::Kept;
  const Records held = bc->GetBool(PROJ_STACK_ON) ? RecordsFor(cache, bc, nullptr) : Records{};
  const Vector target = StackOriginTarget(ReadStackConfig(bc, held.loaded()));
  Vector stored;
  const LoadedStackOrigin found = StoredOrigin(*bc, stored, target);
  if (found == LoadedStackOrigin::Kept) {
    const Vector d = target - stored;
    if (d.x * d.x + d.y * d.y + d.z * d.z < 1e-10) return LoadedStackOrigin::Kept;
  }
  bc->SetVector(PROJ_STACK_ORIGIN, target);
  return found == LoadedStackOrigin::Kept ? LoadedStackOrigin::NotOfItsSettings : found;
}

bool ReconcileStackOrigin(const ProjectorRecordCache& cache, BaseObject* op, Vector& worldMove,
                          LoadedStackOrigin* replaced) {
  if (replaced) *replaced = LoadedStackOrigin::Kept;
  BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return false;
  // Without stacking the rig stands on its one machine whatever the records say: the
  // records are looked up only for a stack.
  const Records held = bc->GetBool(PROJ_STACK_ON) ? RecordsFor(cache, bc, nullptr) : Records{};
  const StackConfig config = ReadStackConfig(bc, held.loaded());
  const Vector target = StackOriginTarget(config);
  Vector stored;
  if (bc->FindIndex(PROJ_STACK_ORIGIN) >= 0) {
    if (const LoadedStackOrigin found = StoredOrigin(*bc, stored, target); found != LoadedStackOrigin::Kept) {
      // Replaced once, without a move: the next pass finds nothing to do.
      bc->SetVector(PROJ_STACK_ORIGIN, target);
      if (replaced) *replaced = found;
      return false;
    }
  }
  const Vector d = target - StackAppliedOrigin(bc, config);
  if (d.x * d.x + d.y * d.y + d.z * d.z < 1e-10) {
    if (bc->FindIndex(PROJ_STACK_ORIGIN) < 0) bc->SetVector(PROJ_STACK_ORIGIN, target);
    return false;
  }
  const BaseObject* root = op->GetCache();
  if (!root) return false;  // tried again once the rig is built
  // A parent scaled to nothing cannot take the move: the shift is not changed for a rig
  // that stays where it is.
  if (const BaseObject* parent = op->GetUp(); parent && std::abs(parent->GetMg().GetDeterminant()) < 1e-12)
    return false;
  const Matrix rootMg = root->GetMg();
  auto unit = [](const Vector& v) {
    const double l = Length(v);
    return l > 0.0 ? v / l : Vector();
  };
  const Vector axisX = unit(rootMg.v1), axisY = unit(rootMg.v2);
  const double w = ReadFlooredWidth(bc);
  bc->SetFloat(PROJ_SHIFT_X, ProjectorFloat(bc, PROJ_SHIFT_X) + d.x / w);
  bc->SetFloat(PROJ_SHIFT_Y, ProjectorFloat(bc, PROJ_SHIFT_Y) - d.y / w);
  bc->SetVector(PROJ_STACK_ORIGIN, target);
  worldMove = axisX * d.x + axisY * d.y;
  return true;
}

} // namespace optics
} // namespace cinema
