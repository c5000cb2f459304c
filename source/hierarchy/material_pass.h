// The materials projectors need, made on the main thread, and the clean-up of the
// plug-in's own materials that nothing in the document needs any more.
#pragma once

#include <cinema/cinema.h>

#include <set>
#include <string>
#include <vector>

namespace kestrune {
class ProjectorDatabase;
}

namespace cinema {

void CollectWantedClassicMaterialNames(BaseObject* first, const kestrune::ProjectorDatabase* db,
                                       std::vector<maxon::String>& names);
void CollectModelZoneMaterialNames(const kestrune::ProjectorDatabase& db, const std::string& modelName,
                                   std::vector<maxon::String>& names);
void CollectTexturedMaterials(BaseObject* first, std::set<BaseMaterial*>& used);
// Main thread: removes the plug-in's marked materials that no object names or uses.
void ProjectorCleanupOrphanClassicMaterials(BaseDocument* doc);
// A mix of everything the clean-up reads (the objects, their caches, the materials, the
// catalogue): while it is unchanged, a clean-up finds nothing more to remove.
UInt64 OrphanMaterialInputs(BaseDocument* doc);

} // namespace cinema
