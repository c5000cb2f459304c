// The optics and stacking work on one projector as free functions: the recompute, the
// lens choice, the driving input, the shift clamps, the stack and the projection cone.
// Each takes what it reads: the container, the records (null: the record cache's, taken
// where needed; none for a custom projector), the placement and the beam frame. The node
// keeps the state they leave behind (the result, the shift probes, the pending lens).
#pragma once

#include <cinema/cinema.h>

#include "optics/optics_result.h"
#include "optics/projector_optics.h"
#include "optics/projector_placement.h"
#include "records/projector_record_cache.h"
#include "settings/projector_settings.h"

#include "LensShiftReach.h"

#include <utility>
#include <vector>

namespace cinema {

// One edit of the driving input, whoever makes it (the calculation block, the width
// handle, the gauge, a service). A width is fitted into the lenses at the present throw,
// or written as it stands with its ratio (a drag keeps its throw).
struct DrivingInputEdit {
  DrivingInput input = DrivingInput::Width;
  double value = 0.0;  // width or distance (cm), pixel size (mm) or illuminance (lux)
  double ratio = 0.0;  // width edits as they stand: the throw ratio written with them, 0 none
  bool fitToLenses = true;  // width edits: fitted into the lenses, else written as they stand
};

namespace optics {

using ShiftPair = std::pair<double, double>;

// ---- lens ranges and the automatic lens choice ----

// The throw-ratio range of the lenses for a width (cm); false, with 1 to 1, when none is known.
bool ResolveThrowRatioRange(const ProjectorRecordCache& cache, const BaseContainer* bc, const DbRuntimeData* records,
                            double widthCm, double& minimum, double& maximum);
// How many lenses of the model cover the throw ratio; -1 when none are listed.
Int32 CountLensesCovering(const BaseContainer* bc, double widthCm, Int32 matrixW, Int32 matrixH, double throwRatio);
// Writes the lens count for the stored throw ratio and, when another lens fits it better,
// that lens; answers whether the lens changed.
bool SelectLensForThrowRatio(const ProjectorRecordCache& cache, BaseContainer* bc);

// ---- the recompute and the driving input ----

// Reads the settings, computes and publishes the optics into out; nothing without a container.
void RecalculateBasicOptics(const ProjectorRecordCache& cache, BaseObject* op, const DbRuntimeData* records,
                            bool holdWidth, OpticsResult& out);
// A width typed at the present throw (the aim point's while a target is followed), fitted
// into the lenses; false when no throw or width results.
bool ApplyScreenWidthInput(const ProjectorRecordCache& cache, const ProjectorPlacement& placement,
                           const BaseObject* op, BaseContainer* bc, double widthCm);
// Every edit but a distance (which moves the projector): writes it and answers whether
// anything changed.
bool ApplyDrivingInput(const ProjectorRecordCache& cache, const ProjectorPlacement& placement, const BaseObject* op,
                       BaseContainer* bc, const DrivingInputEdit& edit);
// A width in a gap between lenses moves to the nearer end of a lens's range.
double SnapScreenWidthOutOfLensGap(const ProjectorRecordCache& cache, const BaseContainer* bc,
                                   const DbRuntimeData* records, double widthCm, double distanceCm);

// ---- the target ----

// The measured distance to the aim point, and the ratio (or distance and width) it sets.
void UpdateThrowRatioFromWorldDistance(const ProjectorPlacement& placement, const BaseObject* op, BaseContainer* bc);
// After a lens change: width, ratio and the driving value fitted to the followed target.
void ResyncOpticsToWorldTarget(const ProjectorRecordCache& cache, const ProjectorPlacement& placement,
                               const BaseObject* op, BaseContainer* bc, const DbRuntimeData* records);

// ---- lens-shift clamps ----

// The corner machines' shift offsets that both clamps test with the reach; empty unstacked.
void RefreshStackShiftProbes(const ProjectorRecordCache& cache, const BaseContainer* bc,
                             kestrune::ReachPolygon& probes);
ShiftPair SnapShiftPairToDisplayPrecision(const ProjectorRecordCache& cache, double x, double y);
// The pair within the reach; fallback when no shift within it holds the picture.
ShiftPair ClampMatrixShift(const ProjectorRecordCache& cache, const kestrune::ReachPolygon& probes,
                           ShiftPair fallback, double x, double y);
// One axis edited to wanted; the other gives way only as far as it must.
ShiftPair ClampMatrixShiftAxisFollow(const ProjectorRecordCache& cache, const kestrune::ReachPolygon& probes,
                                     bool horizontal, double x, double y, double wanted);
void ClampCustomParameters(const ProjectorRecordCache& cache, BaseContainer* bc, const DbRuntimeData* records);
// Whether the lens can hold the shift (x, y) as the projector is set, by the rules the
// clamps above keep: a custom projector's travel, a catalogue lens's reach, and with a
// stack every corner machine. A shift within slack (image widths) of an edge counts as
// held. records: the projector's loaded records, or null.
bool ShiftWithinReach(const BaseContainer* bc, const DbRuntimeData* records, double x, double y, double slack);

// ---- stacking ----

void BuildStackUnitPlans(const BaseContainer* bc, const DbRuntimeData* records, const StackConfig& config,
                         double imageWidth, bool ignoreReach, std::vector<StackUnitPlan>& plans);
// The rig origin the shift was last fitted to (older files: where their rig stood).
Vector StackAppliedOrigin(const BaseContainer* bc, const StackConfig& config);
// What a loaded projector's stored stack origin turned out to be.
enum class LoadedStackOrigin {
  Kept,              // the one its settings give, or none stored (an older file)
  BeyondAnyRig,      // farther than any rig, infinite, or not a vector
  NotANumber,        // a coordinate is not a number
  NotOfItsSettings,  // a possible origin, but not the one its settings give
};
// Brings the rig origin to its target after the stack's shape changed: writes the shift
// and the origin and answers the world move the rig makes so the picture stays; false
// when nothing is to move (or cannot be moved yet). A stored origin no rig can have is
// replaced by the target without a move, and *replaced says why (else Kept).
bool ReconcileStackOrigin(const ProjectorRecordCache& cache, BaseObject* op, Vector& worldMove,
                          LoadedStackOrigin* replaced = nullptr);
// A loaded projector's rig stands where its file put it: a stored origin other than the
// one its settings give is replaced by that one, with neither the rig nor the shift moved.
LoadedStackOrigin SettleLoadedStackOrigin(const ProjectorRecordCache& cache, BaseContainer* bc);
bool StackRigHoldsThePicture(const BaseContainer* bc, const DbRuntimeData* records);
// Takes back a stacking change (8310 on, or a row or column count) the rig cannot hold,
// and says so once the mouse is free.
void RefuseImpossibleStack(BaseObject* op, Int32 changedId, const DbRuntimeData* records);
// The three stacking steps of every recompute: the gap narrowed to what the shift can
// make up (true when it changed), the stored shift into the reach, the rig's verdict.
bool ClampStackGapToShiftReach(BaseContainer* bc, const DbRuntimeData* records, const StackConfig& config,
                               double imageWidth);
void ClampStoredShiftToReach(BaseContainer* bc, const DbRuntimeData* records, const StackConfig& config,
                             double imageWidth);
void PublishStackRigVerdict(BaseContainer* bc, const DbRuntimeData* records, const StackConfig& config,
                            double imageWidth);
// Shows text in a message box once the left mouse button is up; main thread only.
void ShowStackRefusalOnceMouseIsFree(const String& text);

// ---- the projection cone and the report ----

// The beam in world space; beamFrame: the beam's axes in object space (it travels along -Z).
bool WorldConeData(const ProjectorRecordCache& cache, const ProjectorPlacement& placement, const Matrix& beamFrame,
                   BaseObject* op, ProjectorConeData& cone);
// The stack rig of a Custom Projector with the records its node holds (null: none).
bool StackRigOf(BaseObject* op, const DbRuntimeData* cachedRecords, ProjectorStackRig& rig);
// The stacking texts with the records the caller holds (null: none loaded). known: the
// stack as the caller just read it with these records, else null.
void UpdateStackInfoStringsWith(BaseObject* op, const DbRuntimeData* cachedRecords,
                                const StackConfig* known = nullptr);

} // namespace optics
} // namespace cinema
