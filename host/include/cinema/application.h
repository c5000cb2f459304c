// What a plug-in may tell the application about the run as a whole.
#pragma once

#include <cinema/types.h>

namespace cinema {

// The status the application ends with when it quits on its own (a run started from the
// command line); 0 unless a plug-in sets another. The last call wins.
void SetExitCode(Int32 exitCode);

} // namespace cinema
