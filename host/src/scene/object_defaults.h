// Host-internal: defaults of built-in node types and the in/exclude data class.
#pragma once

#include <cinema/baselist.h>
#include <cinema/description.h>
#include <cinema/gedata.h>

#include <vector>

namespace cinema {

// Fills the container of a new built-in object, tag or render setting with its defaults.
void ApplyHostDefaults(BaseList2D* node);
CustomDataTypeClass* InExcludeDataClass();
// The render settings' numbers with their ranges: the render settings are the host's own
// node, described here beside their defaults.
const std::vector<DescriptionParameter>& RenderDataParameters();

} // namespace cinema
