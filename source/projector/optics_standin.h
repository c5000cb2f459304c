// The least of the projector's optics and stacking services that the hierarchy build
// needs until the optics land: the stacking settings and unit plans, the lens count text,
// the derived output parameters, the saved positions and the hiding of projection lights.
// Replaced as a whole by the optics services.
#pragma once

#include <cinema/cinema.h>

#include "projector_record_cache.h"

#include <vector>

namespace cinema {

struct StackConfig {
  Bool enabled = false;
  Int32 rows = 1;
  Int32 columns = 1;
  Float spacingCm = 0.0;
  Float gapCm = 0.0;
  Int32 frameChoice = 0;
  Bool IsStacked() const { return enabled && Int64(rows) * Int64(columns) >= 2; }
};

struct StackUnitPlan {
  Int32 row = 0;
  Int32 column = 0;
  Vector offset;        // cm, relative to "BoxOrigin"
  Float shiftX = 0.0;   // image widths
  Float shiftY = 0.0;
  Bool fallsShort = false;
};

namespace standin {

StackConfig ReadStackConfig(const BaseContainer* bc, const DbRuntimeData* record);
void BuildStackUnitPlans(const BaseContainer* bc, const DbRuntimeData* record, const StackConfig& config,
                         Bool rigHoldsPicture, std::vector<StackUnitPlan>& plans, Float screenWidth);
Int32 ReadLensCoverageCount(const BaseContainer* bc);
void RecalculateBasicOptics(BaseObject* op, const DbRuntimeData* record);
void SavePositionsToContainer(BaseObject* op, BaseContainer* bc, Int32 lastHandle, const Vector* anchor,
                              const Vector* target);
void HideEveryProjectionLightIn(BaseObject* first);

} // namespace standin
} // namespace cinema
