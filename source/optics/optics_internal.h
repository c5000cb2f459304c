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

// The recompute: the optics of the settings with the records (null: none loaded) and the
// distance to the aim point (0: none that fixes the throw); holdWidth keeps the width the
// driving input asked for. Reads the container only for the lens ranges of its model.
OpticsResult ComputeOptics(const ProjectorRecordCache& cache, const BaseContainer& bc, const ProjectorSettings& s,
                           const DbRuntimeData* records, double aimDistance, bool holdWidth);
// Writes a result into the container: the values, the stack's clamps (the shift they leave
// goes back into the result), then the read-outs and texts that end every recompute.
void PublishOptics(const ProjectorRecordCache& cache, BaseObject* op, BaseContainer* bc, const DbRuntimeData* records,
                   const ProjectorSettings& s, OpticsResult& r);
void WriteOpticsReadouts(const ProjectorRecordCache& cache, BaseObject* op, BaseContainer* bc,
                         const DbRuntimeData* records, const ProjectorSettings& s, const OpticsResult& r);

} // namespace cinema::optics
