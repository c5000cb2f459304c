// Adding the projector the user picked in the search window to the active
// document, with its lens, as one undo step.
#pragma once

#include <cinema/cinema.h>

#include <ProjectorDatabase.h>

#include <cstdint>
#include <string>

namespace cinema {

// False, with `error` saying why, when nothing was added.
bool AddSearchResultToScene(BaseDocument* doc, const kestrune::ProjectorDatabase& db,
                            int32_t projectorId, int32_t lensId, std::string& error);

}  // namespace cinema
