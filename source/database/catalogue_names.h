// How a designer reads a catalogue model and lens: the names the summary, the setup checks
// and the console all use, so that one entry never reads two ways.
#pragma once

#include <cinema/cinema.h>

#include <ProjectorDatabase.h>

#include <string>

namespace cinema {

// The model's label, else its reference; empty for no record.
std::string CatalogueModelLabel(const kestrune::ProjectorRecord* model);
// "Brand label", the brand left out when it has no label; "model #id" for a model the
// catalogue does not hold.
std::string CatalogueModelName(const kestrune::ProjectorDatabase* db, Int32 modelId);
// The lens's label, else its reference, else "#id" (also for a lens the catalogue does not hold).
std::string CatalogueLensName(const kestrune::ProjectorDatabase* db, Int32 lensId);

}  // namespace cinema
