// The exit status a plug-in asked the application for (SetExitCode); 0 when none did.
#pragma once

#include <cinema/types.h>

namespace hosttest {
cinema::Int32 RequestedExitCode();
} // namespace hosttest
