#include "catalog/search_add_to_scene.h"

namespace cinema {

// The catalogue's insertion of a database projector does this work; until it
// is reachable here the window says so rather than building a second one.
bool AddSearchResultToScene(BaseDocument* doc, const kestrune::ProjectorDatabase& db,
                            int32_t projectorId, int32_t lensId, std::string& error) {
  (void)lensId;
  if (!doc) {
    error = "There is no open document to add the projector to.";
    return false;
  }
  if (!db.GetProjectorById(projectorId)) {
    error = "The catalogue has no projector " + std::to_string(projectorId) + ".";
    return false;
  }
  error = "Adding a catalogue projector to the scene is not available in this build.";
  return false;
}

}  // namespace cinema
