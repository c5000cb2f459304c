// Putting a catalogue projector into a document: used by the Projector Catalog and by the
// Projector Search window's Add to Scene.
#pragma once

#include <cinema/cinema.h>

#include "catalog/catalog_entries.h"

namespace cinema {

// Makes a Custom Projector for choice, inserts it at the top of doc, gives it its
// materials, makes it the only active object, evaluates the document once and arms its
// rig handle. The insertion and everything made for it are one undo step. Main thread
// only. On failure nothing is left in doc, a message box says why, and null is answered.
BaseObject* InsertDatabaseProjector(BaseDocument* doc, const DatabaseProjectorChoice& choice);

} // namespace cinema
