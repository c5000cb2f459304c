// The document's projector registry: every projector that registered, under its marker
// key, held through a link so that a deleted one reads as gone. Projectors register from
// the evaluation threads; every access takes the registry lock.
#pragma once

#include <cinema/cinema.h>

#include "ground/host_ptr.h"
#include "settings/projector_registry.h"

#include <vector>

namespace cinema {

class ProjectorLinkRegistry {
public:
  // Records a projector, or points its key's link at it again.
  void Register(BaseObject* projector);
  // A copy taken under the lock, links resolved in doc.
  std::vector<ProjectorRegistryEntry> Snapshot(const BaseDocument* doc) const;
  // The registered projector whose generated camera this is, or null.
  BaseObject* ProjectorOfCamera(const BaseObject* camera, const BaseDocument* doc) const;

private:
  mutable maxon::Spinlock _lock;
  maxon::HashMap<UInt64, HostPtr<BaseLink>> _links;
};

} // namespace cinema
