// A key and a message whose numbers are plug-in ids, apart from the parameter ids so that
// only the units that use them rebuild when a plug-in id changes.
#pragma once

#include "ground/plugin_ids.h"

#include <cinema/types.h>

namespace cinema {

// Written on what the generator creates: cameras and tags for camera mapping hold 1 under
// it; slide materials link their owning projector.
enum : Int32 { PLUGIN_MADE_MARK = ID_PROJECTOR_GENERATOR };

// Sent to a projector by whoever changed its parameters in code (the configuration panel,
// preset loading): data is null or a container holding the previous model id under 1002.
enum : Int32 { MSG_PROJECTOR_CHANGED = ID_PROJECTOR_CONFIG_COMMAND };

} // namespace cinema
