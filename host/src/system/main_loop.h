// The host's main loop: the main thread, its job queue and the virtual clock that moves
// timers. The host program and the tests drive it through their controls.
#pragma once

#include <cinema/types.h>

#include "detail/testing_api.h"

namespace hostjobs {

// Makes the calling thread the host's main thread.
BWHOST_TESTING_API void ClaimMainThread();
// Runs the jobs queued so far (and those they queue) on the calling thread; answers how many ran.
BWHOST_TESTING_API int PumpMainThread();
BWHOST_TESTING_API int PendingJobs();
BWHOST_TESTING_API int PendingTimers();
// Makes the next n job posts fail as if out of memory.
BWHOST_TESTING_API void FailNextJobPosts(int n);
// Moves the host's clock on; timers that fall due post their jobs.
BWHOST_TESTING_API void AdvanceClock(cinema::Int64 milliseconds);
BWHOST_TESTING_API cinema::Int64 ClockMilliseconds();
// The clock follows real time from now on (the host program), moving inside long messages
// too; off, it moves only when advanced (the tests' virtual clock).
BWHOST_TESTING_API void SetClockFollowsRealTime(bool on);
// Milliseconds until the next timer falls due, or -1 without timers; the work variant
// leaves out the repeating ticks of open windows.
BWHOST_TESTING_API cinema::Int64 NextTimerDelay();
BWHOST_TESTING_API cinema::Int64 NextWorkTimerDelay();
// Jobs run so far that were not such ticks.
BWHOST_TESTING_API int WorkJobsRun();
// Pumps jobs and moves the clock to each next timer until nothing is left or the clock
// would pass limitMs from now; answers whether it became idle.
BWHOST_TESTING_API bool RunUntilIdle(cinema::Int64 limitMs);
// Threads a ParallelFor uses, the caller's included; 0 uses every worker.
BWHOST_TESTING_API void SetParallelThreads(int threads);

} // namespace hostjobs
