// The report's read-only picture of a scene: its projectors with their database names,
// optics, pose and rig, and the cameras a frame can be rendered from. Main thread only.
#pragma once

#include <cinema/cinema.h>

#include "report/report_model.h"

namespace cinema {

// An empty snapshot (no projectors, no cameras) for a null document.
RbSceneData RbGatherScene(BaseDocument* doc);
// The same of the projectors given, which are the document's (BwCollectProjectors).
RbSceneData RbGatherScene(BaseDocument* doc, const std::vector<BaseObject*>& projectors);

// "%016llx" of a 64-bit key, as camera keys print it.
std::string RbHexKey(UInt64 key);

// The name the user gave an object as a sentence says it (a long one cut); "unnamed
// object" for one without a name, or none.
std::string RbObjectName(const BaseObject* op);
bool RbHasName(const BaseObject* op);

// "lamp off: gives no light" for a projector that gives none, with why; empty while it
// gives light. The summary's line and the setup's verdict both say it so.
std::string RbNoLightSentence(const BaseObject* op);

}  // namespace cinema
