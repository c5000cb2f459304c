// Host-internal: defaults of built-in node types and the in/exclude data class.
#pragma once

#include <cinema/baselist.h>
#include <cinema/gedata.h>

namespace cinema {

// Fills the container of a new built-in object, tag or render setting with its defaults.
void ApplyHostDefaults(BaseList2D* node);
CustomDataTypeClass* InExcludeDataClass();

} // namespace cinema
