// The registry of a document's projectors, which its scene hook keeps: every projector
// under its marker key, found again through a link, so that a deleted one reads as gone.
#pragma once

#include <cinema/cinema.h>

#include <optional>
#include <vector>

namespace cinema {

struct ProjectorRegistryEntry {
  UInt64 key = 0;
  BaseList2D* object = nullptr;  // null once the projector was deleted
};

// FNV-1a 64 over the object's marker bytes; 0 for null.
UInt64 ProjectorMarkerKey(const BaseObject* op);
void ProjectorRegistryRegister(BaseObject* projector);
// The document's registry as a snapshot taken under its lock; nothing when the document
// has no projector scene hook. Entries whose projector is gone have a null object.
std::optional<std::vector<ProjectorRegistryEntry>> ProjectorRegistryGetMap(BaseDocument* doc);

} // namespace cinema
