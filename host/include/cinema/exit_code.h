// The status the host program ends with: a call beyond the interface every host gives,
// kept out of the general header so that a plug-in built as for a host without it sees
// none (the plug-in reaches it only through its host-extras seam).
#pragma once

#include <cinema/general.h>

namespace cinema {

// Sets the status the host program ends with when it quits (0 at start); a plug-in's run
// started from the command line reports its failure with it. Any thread.
BWHOST_API void SetExitCode(Int32 code);

} // namespace cinema
