// The host's main loop: the main thread, its job queue and the virtual clock that moves
// timers. The host program and the tests drive it through their controls.
#pragma once

#include <cinema/types.h>

namespace hostjobs {

// Makes the calling thread the host's main thread.
void ClaimMainThread();
// Runs the jobs queued so far (and those they queue) on the calling thread; answers how many ran.
int PumpMainThread();
int PendingJobs();
int PendingTimers();
// Makes the next n job posts fail as if out of memory.
void FailNextJobPosts(int n);
// Moves the host's clock on; timers that fall due post their jobs.
void AdvanceClock(cinema::Int64 milliseconds);
cinema::Int64 ClockMilliseconds();
// The clock follows real time from now on (the host program), moving inside long messages
// too; off, it moves only when advanced (the tests' virtual clock).
void SetClockFollowsRealTime(bool on);
// Milliseconds until the next timer falls due, or -1 without timers; the work variant
// leaves out the repeating ticks of open windows.
cinema::Int64 NextTimerDelay();
cinema::Int64 NextWorkTimerDelay();
// Jobs run so far that were not such ticks.
int WorkJobsRun();
// Pumps jobs and moves the clock to each next timer until nothing is left or the clock
// would pass limitMs from now; answers whether it became idle.
bool RunUntilIdle(cinema::Int64 limitMs);
// Threads a ParallelFor uses, the caller's included; 0 uses every worker.
void SetParallelThreads(int threads);

} // namespace hostjobs
