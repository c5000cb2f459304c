// The installation report kept in the scene document, so that it travels with the
// scene file. Main thread only, like every edit of the document.
#pragma once

#include <cstdint>

#include "ground/plugin_ids.h"
#include "report/report_model.h"

namespace cinema {

class BaseDocument;

// The sub-container of the document's data container that holds the report, keyed by
// the report command's plug-in id.
inline constexpr std::int32_t kRbStorageId = ID_REPORT_BUILDER_COMMAND;
// The format written; a stored report with a version of 0 or below is refused.
inline constexpr std::int32_t kRbStorageVersion = 1;

// Replaces the stored report with `report` and marks the document changed. Does
// nothing without a document or its data container. A report stored by a later
// format version keeps its version number and every value this version does not
// write (top level, and per section and block by their ids).
void RbSaveReport(BaseDocument* doc, RbReport const& report);

// Reads the stored report into `report` and answers true. Answers false and
// leaves `report` as it was when there is no document, no data container, no
// stored report, or a format version that is missing, 0 or negative. Values
// that are missing or of another kind take their defaults, enumerations are
// clamped, and ids are made distinct with nextId above them all.
bool RbLoadReport(BaseDocument* doc, RbReport& report);

}  // namespace cinema
