/*
 * Turns the projector's stacking settings into one plan per unit and derives its output parameters
 * from the container and the cached record. ReadStackConfig comes first, because
 * BuildStackUnitPlans takes its result and the kestrune planner does the geometry. The functions
 * keep no state between calls: results go back to the caller, into its vector, or into the
 * containers and objects it passed.
 */
#include "optics_standin.h"

#include "projector_params.h"

#include "StackRig.h"

#include <algorithm>
#include <cstdlib>

namespace cinema::standin {
namespace {

// A NaN also gives the fallback, because its comparison with zero is false.
Float Positive(Float v, Float fallback) { return v > 0.0 ? v : fallback; }

} // namespace

StackConfig ReadStackConfig(const BaseContainer* bc, const DbRuntimeData* record) {
  (void)record;
  StackConfig c;
  // The defaults describe a disabled stack of one by one, so IsStacked() is false for a null
  // container.
  if (!bc) return c;
  c.enabled = bc->GetBool(PROJ_STACK_ON);
  // A stored zero or negative count becomes one: 0 rows by 3 columns reads as 1 by 3, which still
  // counts as a stack when enabled.
  c.rows = std::max<Int32>(1, bc->GetInt32(PROJ_STACK_ROWS, 1));
  c.columns = std::max<Int32>(1, bc->GetInt32(PROJ_STACK_COLUMNS, 1));
  c.spacingCm = bc->GetFloat(PROJ_STACK_SPACING);
  c.gapCm = bc->GetFloat(PROJ_STACK_GAP);
  c.frameChoice = bc->GetInt32(PROJ_FRAME_CHOICE);
  return c;
}

void BuildStackUnitPlans(const BaseContainer* bc, const DbRuntimeData* record, const StackConfig& config,
                         Bool rigHoldsPicture, std::vector<StackUnitPlan>& plans, Float screenWidth) {
  (void)rigHoldsPicture;
  // Cleared before the checks, so an unstacked projector leaves an empty list and not the plans of
  // an earlier call.
  plans.clear();
  if (!bc || !config.IsStacked()) return;
  const Vector body = record && record->loaded
                          ? record->bodySize
                          : Vector(Positive(bc->GetFloat(PROJ_BODY_WIDTH), 80.0), Positive(bc->GetFloat(PROJ_BODY_HEIGHT), 40.0),
                                   Positive(bc->GetFloat(PROJ_BODY_DEPTH), 110.0));
  kestrune::StackFrame frame;
  frame.kind = 1;
  // A hostile count never reaches the planner: units beyond the bound are not built anyway.
  frame.rows = std::min<Int32>(config.rows, 64);
  frame.columns = std::min<Int32>(config.columns, 64);
  // The pitch runs from unit to unit, body included: a 40 cm high body with 5 cm spacing gives 45
  // cm. A negative spacing counts as zero.
  frame.rowPitch = body.y + std::max(0.0, config.spacingCm);
  frame.columnPitch = body.x + std::max(0.0, config.gapCm);
  const auto units = kestrune::BuildStackUnitPlans(frame, std::max(screenWidth, 0.001), bc->GetFloat(PROJ_SHIFT_X),
                                                   bc->GetFloat(PROJ_SHIFT_Y), kestrune::ImageCircle(), true);
  for (const auto& u : units) {
    StackUnitPlan p;
    p.row = u.row;
    p.column = u.column;
    p.offset = Vector(u.offsetX, u.offsetY, 0.0);
    p.shiftX = u.shiftX;
    p.shiftY = u.shiftY;
    p.fallsShort = u.FallsShort();
    plans.push_back(p);
  }
}

Int32 ReadLensCoverageCount(const BaseContainer* bc) {
  // The answer -1 means that no coverage text is stored, while 0 means text without a leading
  // digit. A text such as "12 lenses" gives 12.
  if (!bc || bc->FindIndex(PROJ_LENS_COVERAGE) < 0) return -1;
  const std::string text = bc->GetString(PROJ_LENS_COVERAGE).GetUtf8();
  if (text.empty()) return -1;
  if (text[0] < '0' || text[0] > '9') return 0;
  return Int32(std::strtol(text.c_str(), nullptr, 10));
}

void RecalculateBasicOptics(BaseObject* op, const DbRuntimeData* record) {
  BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc) return;
  const Bool database = bc->GetInt32(PROJ_SOURCE_MODE) == 0;
  const Bool loaded = database && record && record->loaded;
  bc->SetInt32(PROJ_OUT_RES_X, loaded ? record->nativeWidth : std::max<Int32>(1, bc->GetInt32(PROJ_RES_X)));
  bc->SetInt32(PROJ_OUT_RES_Y, loaded ? record->nativeHeight : std::max<Int32>(1, bc->GetInt32(PROJ_RES_Y)));
  bc->SetFloat(PROJ_DB_OFFSET_X, loaded ? record->centerLensX : 0.0);
  bc->SetFloat(PROJ_DB_OFFSET_Y, loaded ? record->centerLensY : 0.0);
  const Float ratio = Positive(bc->GetFloat(PROJ_THROW_RATIO), 1.0);
  // Only the distance mode derives the width; the other modes derive the distance. At ratio 1.5, a
  // distance of 600 gives a width of 400, and back.
  if (bc->GetInt32(PROJ_DRIVING_INPUT) == 2)
    bc->SetFloat(PROJ_IMAGE_WIDTH, bc->GetFloat(PROJ_THROW_DISTANCE) / ratio);
  else
    bc->SetFloat(PROJ_THROW_DISTANCE, bc->GetFloat(PROJ_IMAGE_WIDTH) * ratio);
  if (loaded && record->relationLoaded) {
    // An unknown range (no commercial values) leaves the choice to the throw formulas.
    const Bool unknown = record->throwRatioMax <= 0.0;
    // The small tolerance keeps rounding from rejecting a ratio at the range's end: 1.2 to 1.8
    // accepts about 1.19988 to 1.80018.
    const Bool covers =
        unknown || (ratio >= 0.9999 * record->throwRatioMin && ratio <= 1.0001 * record->throwRatioMax);
    bc->SetString(PROJ_LENS_COVERAGE, String(covers ? "1" : "0"));
  }
}

void SavePositionsToContainer(BaseObject* op, BaseContainer* bc, Int32 lastHandle, const Vector* anchor,
                              const Vector* target) {
  if (!op || !bc) return;
  BaseContainer saved;
  // Without a target, the object's global position is stored as the aim position.
  saved.SetVector(SAVED_AIM_POSITION, target ? *target : op->GetMg().off);
  if (anchor) saved.SetVector(SAVED_ANCHOR, *anchor);
  saved.SetInt32(SAVED_HANDLE, lastHandle);
  if (target) saved.SetVector(SAVED_TARGET, *target);
  bc->SetContainer(PROJ_SAVED_POSITIONS, saved);
}

// Siblings are walked by the loop and children by recursion; a null first object ends the descent.
void HideEveryProjectionLightIn(BaseObject* first) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    if (op->GetName().Find(String("ProjectionLight")) >= 0) op->SetEditorMode(MODE_OFF);
    HideEveryProjectionLightIn(op->GetDown());
  }
}

} // namespace cinema::standin
