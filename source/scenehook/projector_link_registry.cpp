/*
 * Files each projector's link under a hash of its marker, so an entry is found by key while the
 * object is resolved anew, in the caller's document, at each read. Registering adds or re-points
 * an entry; the snapshot and the camera lookup walk the whole map under the same lock.
 */
#include "scenehook/projector_link_registry.h"
#include "ground/plugin_ids.h"

#include "ground/plugin_registrations.h"
#include "hierarchy/projector_scene_queries.h"

#include <utility>

namespace cinema {

void ProjectorLinkRegistry::Register(BaseObject* projector) {
  if (!projector) return;
  const UInt64 key = ProjectorMarkerKey(projector);
  maxon::ScopedLock guard(_lock);
  if (HostPtr<BaseLink>* link = _links.Find(key)) {
    (*link)->SetLink(projector);
    return;
  }
  HostPtr<BaseLink> link(BaseLink::Alloc());
  if (!link) return;
  link->SetLink(projector);
  // A link the map cannot take is freed with its holder.
  (void)_links.Insert(key, std::move(link));
}

std::vector<ProjectorRegistryEntry> ProjectorLinkRegistry::Snapshot(const BaseDocument* doc) const {
  std::vector<ProjectorRegistryEntry> out;
  maxon::ScopedLock guard(_lock);
  out.reserve(size_t(_links.GetCount()));
  // A link that resolves to nothing still gives an entry, with a null pointer.
  for (const auto& [key, link] : _links) out.push_back({key, link ? link->GetLink(doc) : nullptr});
  return out;
}

BaseObject* ProjectorLinkRegistry::ProjectorOfCamera(const BaseObject* camera, const BaseDocument* doc) const {
  maxon::ScopedLock guard(_lock);
  for (const auto& [key, link] : _links) {
    (void)key;
    BaseList2D* node = link ? link->GetLink(doc) : nullptr;
    if (!node || node->GetType() != ID_PROJECTOR_GENERATOR) continue;
    auto* op = static_cast<BaseObject*>(node);
    // Compared by pointer with the cache as it is now.
    if (FindProjectorCameraInCache(op->GetCache()) == camera) return op;
  }
  return nullptr;
}

} // namespace cinema
