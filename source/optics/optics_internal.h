// Helpers the optics sources share; not for other callers.
#pragma once

#include "optics/gadget_data.h"
#include "optics/optics_operations.h"
#include "optics/optics_result.h"
#include "optics/projector_placement.h"
#include "records/projector_record_cache.h"
#include "settings/projector_params.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kestrune {
class ProjectorDatabase;
}

namespace cinema::optics {

inline double Clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

inline bool IsCustom(const BaseContainer* bc) { return bc && bc->GetInt32(PROJ_SOURCE_MODE) != 0; }
inline bool IsDatabase(const BaseContainer* bc) { return bc && bc->GetInt32(PROJ_SOURCE_MODE) == 0; }

inline const DbRuntimeData* Loaded(const DbRuntimeData* records) {
  return records && records->loaded ? records : nullptr;
}

// The records a computation uses: those given, else the record cache's; none for a custom
// projector. The holder keeps a cached snapshot alive for the caller.
struct Records {
  std::shared_ptr<const DbRuntimeData> held;
  const DbRuntimeData* ptr = nullptr;
  const DbRuntimeData* loaded() const { return Loaded(ptr); }
};
Records RecordsFor(const ProjectorRecordCache& cache, const BaseContainer* bc, const DbRuntimeData* given);

inline double Length(const Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

inline void SetString(BaseContainer* bc, Int32 id, const std::string& text) {
  bc->SetString(id, String(text.c_str()));
}

// The catalogue the optics read: the one pinned on this thread for the running recompute,
// else the shared handle. Pinning takes the handle (and its file check) once per recompute
// and keeps one catalogue for all of it.
std::shared_ptr<kestrune::ProjectorDatabase> Database();
class PinDatabase {
public:
  PinDatabase();
  ~PinDatabase();
  PinDatabase(const PinDatabase&) = delete;
  PinDatabase& operator=(const PinDatabase&) = delete;

private:
  bool outermost_ = false;
};

// What the lens ranges read of a projector: its model and lens, and how its throw is set.
// From the container as each entry reads alone, or from the pass's settings.
struct LensQuery {
  bool database = false;
  Int32 modelId = 0, lensId = 0;
  bool lensFixed = false;
  bool useThrowFormulas = true;
  DrivingInput drive = DrivingInput::Width;
  double throwDistance = 0.0;       // cm
  double trMin = 0.0, trMax = 0.0;  // a custom projector's own range
};
LensQuery LensQueryOf(const BaseContainer& bc);
LensQuery LensQueryOf(const ProjectorSettings& s);

// A zoom's formula ends moved out to the ends the catalogue lists where they fall short
// of them by the drift of the lens's own offset. The throw formulas add it to the throw
// (throw = ratio x width + offset), so the ratio at an end moves off the listed one by
// offset / width, and would keep a designer from the very end the catalogue offers. An
// end the formulas put further in than a fixed lens's slack is theirs, as are a single
// ratio (its slack takes the drift) and ends the formulas did not give.
void ReachListedEnds(double listedMin, double listedMax, double& lo, double& hi);

// The lens-range functions over a query; records are the loaded records or null (never
// looked up here).
bool CollectLensThrowRanges(const LensQuery& q, double widthCm, Int32 matrixW, Int32 matrixH,
                            std::vector<LensThrowRange>& ranges);
bool ResolveThrowRatioRange(const LensQuery& q, const DbRuntimeData* records, double widthCm, double& minimum,
                            double& maximum);
Int32 CountLensesCovering(const LensQuery& q, double widthCm, Int32 matrixW, Int32 matrixH, double throwRatio);
Int32 FixedLensCoverage(const LensQuery& q, double lo, double hi, double throwRatio);
double SnapScreenWidthOutOfLensGap(const LensQuery& q, const DbRuntimeData* records, double widthCm,
                                   double distanceCm);

// The recompute: the optics of the settings with the records (null: none loaded), the
// stack they sum the lumens over and the distance to the aim point (0: none that fixes the
// throw); holdWidth keeps the width the driving input asked for.
OpticsResult ComputeOptics(const ProjectorSettings& s, const DbRuntimeData* records, const StackConfig& stack,
                           double aimDistance, bool holdWidth);
// Writes a result into the container: the values, the stack's clamps (the shift they leave
// goes back into the result), then the read-outs and texts that end every recompute.
void PublishOptics(const ProjectorRecordCache& cache, BaseObject* op, BaseContainer* bc, const DbRuntimeData* records,
                   const ProjectorSettings& s, OpticsResult& r);
void WriteOpticsReadouts(const ProjectorRecordCache& cache, BaseObject* op, BaseContainer* bc,
                         const DbRuntimeData* records, const ProjectorSettings& s, const OpticsResult& r);

} // namespace cinema::optics
