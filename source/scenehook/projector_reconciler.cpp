/*
 * Each pass lists the document's projectors, reviews each against what was recorded under its
 * marker key, then trims those records and settles solo. One changed name has the slide names of
 * all projectors synced, at once on the main thread, otherwise by a posted job that collects the
 * projectors afresh.
 */
#include "scenehook/projector_reconciler.h"
#include "ground/plugin_ids.h"

#include "ground/plugin_registrations.h"
#include "hierarchy/projector_scene_queries.h"
#include "materials/slide_material.h"
#include "records/projector_autoname.h"
#include "settings/projector_manager_state.h"
#include "settings/projector_registry.h"

#include <maxon/jobs.h>

#include <atomic>
#include <utility>

namespace cinema {

void ProjectorReconciler::CollectProjectors(BaseObject* first, std::vector<BaseObject*>& list) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    if (op->GetType() == ID_PROJECTOR_GENERATOR) list.push_back(op);
    CollectProjectors(op->GetDown(), list);
  }
}

void ProjectorReconciler::Reconcile(BaseDocument* doc) {
  _projectors.clear();
  if (doc) CollectProjectors(doc->GetFirstObject(), _projectors);
  if (_projectors.empty()) {
    _dirtyCounts.clear();
    _recordedNames.clear();
    return;
  }
  const bool main = GeIsMainThread();
  bool namesChanged = false;
  // The call stands left of the || so that it runs for each projector; after it, the first changed
  // name would skip the rest.
  for (BaseObject* op : _projectors) namesChanged = ReviewProjector(op, main) || namesChanged;
  if (namesChanged) SyncSlideNames(main);
  ForgetDeleted();
  if (BwReconcileSolo(_projectors)) EventAdd();
}

bool ProjectorReconciler::ReviewProjector(BaseObject* op, bool main) {
  ApplyProjectorAutoName(op, true);
  const UInt64 key = ProjectorMarkerKey(op);
  // Read before the slide sync, so data that sync changes counts as new next pass.
  const UInt32 dirty = op->GetDirty(DIRTYFLAGS::DATA);
  auto seen = _dirtyCounts.find(key);
  // Off the main thread the material waits for the next main-thread pass.
  if ((seen == _dirtyCounts.end() || seen->second != dirty) && main) {
    ProjectorSyncSlideAppearance(op);
    _dirtyCounts[key] = dirty;
  }
  std::string name = op->GetName().ToStdString();
  auto recorded = _recordedNames.find(key);
  if (recorded != _recordedNames.end() && recorded->second == name) return false;
  _recordedNames[key] = std::move(name);
  return true;
}

void ProjectorReconciler::SyncSlideNames(bool main) const {
  if (!main) {
    RequestSlideNameSync();
    return;
  }
  for (BaseObject* op : _projectors) ProjectorSyncSlideName(op);
}

// Entries of deleted projectors pile up; past this bound a map starts afresh.
void ProjectorReconciler::ForgetDeleted() {
  // With 3 projectors the bound is 28: a 29th entry empties the map, and the next pass takes each
  // projector as new.
  const size_t bound = 4 * _projectors.size() + 16;
  if (_dirtyCounts.size() > bound) _dirtyCounts.clear();
  if (_recordedNames.size() > bound) _recordedNames.clear();
}

void ProjectorReconciler::RequestSlideNameSync() {
  static std::atomic<bool> g_pending{false};
  if (g_pending.exchange(true)) return;
  auto posted = maxon::ExecuteOnMainThread([] {
    // Cleared before the work, so a rename during it can queue another job.
    g_pending.store(false);
    BaseDocument* doc = GetActiveDocument();
    if (!doc) return;
    std::vector<BaseObject*> projectors;
    CollectProjectors(doc->GetFirstObject(), projectors);
    for (BaseObject* op : projectors) ProjectorSyncSlideName(op);
    EventAdd();
  });
  // Left set, the flag would turn away every later request.
  if (!posted) g_pending.store(false);
}

} // namespace cinema
