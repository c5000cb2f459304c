#include "scenehook/camera_mapping_jobs.h"

#include "scenehook/mapping_cameras.h"
#include "scenehook/projector_reconciler.h"

#include "hierarchy/projector_scene_queries.h"
#include "materials/slide_material.h"
#include "settings/projector_prefs.h"

#include <cstdint>
#include <vector>

namespace cinema {

namespace {

// Matrix, data and cache changes: what the input signature watches.
constexpr DIRTYFLAGS kSignatureDirty = DIRTYFLAGS::MATRIX | DIRTYFLAGS::DATA | DIRTYFLAGS::CACHE;

} // namespace

// With the preference off, one job removes what camera mapping left; then none until it
// is switched on again. On, a job runs when the preference was switched or the mapping's
// inputs changed since the last sync: a pass that changes nothing queues nothing.
bool CameraMappingJobs::Wanted(BaseDocument* doc) const {
  const bool on = ProjectorCamMapEnabled();
  if (_lastOn != on) return true;
  return on ? InputChanged(doc) : doc != _lightMapping.RemovalDocument();
}

void CameraMappingJobs::Enqueue(BaseDocument* doc) {
  _job.Post(doc, [this](BaseDocument* shown) { Run(shown); });
}

void CameraMappingJobs::Run(BaseDocument* doc) {
  const bool on = ProjectorCamMapEnabled();
  const bool switched = _lastOn.has_value() && *_lastOn != on;
  _lastOn = on;
  if (switched) RebuildProjectors(doc);
  if (!on) {
    _lightMapping.RemoveCameraMapping(doc);
    if (switched) {
      _signature.store(0);
      EventAdd();
    } else {
      _signature.store(InputSig(doc));
    }
    return;
  }
  _lightMapping.ClearRemovalDocument();
  const bool changed = _lightMapping.SyncCameraMapping(doc);
  if (!switched && !changed) {
    _signature.store(InputSig(doc));
    return;
  }
  // Changed or switched: ask for another pass until a sync finds nothing to do.
  _signature.store(0);
  EventAdd();
}

void CameraMappingJobs::RebuildProjectors(BaseDocument* doc) {
  if (!doc) return;
  std::vector<BaseObject*> projectors;
  ProjectorReconciler::CollectProjectors(doc->GetFirstObject(), projectors);
  for (BaseObject* op : projectors) {
    op->SetDirty(DIRTYFLAGS::DATA);
    ProjectorSyncSlideAppearance(op);
  }
  EventAdd();
}

UInt64 CameraMappingJobs::InputSig(BaseDocument* doc) const {
  UInt64 h = kCamMapSigSeed;
  h = HashMix(h, ProjectorCamMapEnabled() ? 1 : 2);
  h = HashMix(h, UInt64(Int64(ProjectorLightProjectorsPref())));
  if (!doc) return h;
  std::vector<BaseObject*> projectors;
  ProjectorReconciler::CollectProjectors(doc->GetFirstObject(), projectors);
  for (BaseObject* op : projectors) {
    h = HashMix(h, UInt64(reinterpret_cast<std::uintptr_t>(op)));
    h = HashMix(h, op->GetBit(BIT_ACTIVE) ? 1 : 2);
    h = HashMix(h, UInt64(UInt32(op->GetDirty(kSignatureDirty))));
  }
  return h;
}

} // namespace cinema
