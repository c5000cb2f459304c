// Keeps the document's projectors consistent with one another on each scene pass: automatic
// names, slide appearance and slide names, and solo. Called from the scene hook's Execute,
// one evaluation at a time, on the main thread or off it; what needs the main thread waits
// for a main-thread pass or a posted job.
#pragma once

#include <cinema/cinema.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace cinema {

class ProjectorReconciler {
public:
  void Reconcile(BaseDocument* doc);
  // Appends every Custom Projector from first on, depth first, each before its children.
  static void CollectProjectors(BaseObject* first, std::vector<BaseObject*>& list);
  // Posts the one slide-name job of the process unless one is queued.
  static void RequestSlideNameSync();

private:
  // True when a projector's name changed since the last pass.
  bool ReviewProjector(BaseObject* op, bool main);
  void SyncSlideNames(bool main) const;
  void ForgetDeleted();

  std::vector<BaseObject*> _projectors;
  std::unordered_map<UInt64, UInt32> _dirtyCounts;
  std::unordered_map<UInt64, std::string> _recordedNames;
};

} // namespace cinema
