// Configuration values: typed flags registered by name, set from the host's command
// line ("name=value") or from the environment variable of the same name.
#pragma once

#include <maxon/string.h>

namespace maxon {

enum class CONFIGURATION_CATEGORY { REGULAR = 0, DEVELOPMENT = 1 };

// Registers a boolean configuration value and answers its value: the command line's,
// else the environment's, else the default. Safe during static initialisation.
BWHOST_API Bool ConfigurationRegisterBool(const char* name, Bool defaultValue, CONFIGURATION_CATEGORY category,
                                          const char* help);

} // namespace maxon
