// Test controls of the main loop: the main thread, its queue and the virtual clock.
#include "host_testing.h"
#include "system/main_loop.h"

namespace hosttest {

// Like the functions below it, a single call into hostjobs: no queue, timer or clock value is held
// at this level, so a test that calls here and host code that calls hostjobs directly act on the
// same state.
void ClaimMainThread() { hostjobs::ClaimMainThread(); }
int PumpMainThread() { return hostjobs::PumpMainThread(); }
int PendingJobs() { return hostjobs::PendingJobs(); }
int PendingTimers() { return hostjobs::PendingTimers(); }
void FailNextJobPosts(int n) { hostjobs::FailNextJobPosts(n); }
void AdvanceClock(Int64 milliseconds) { hostjobs::AdvanceClock(milliseconds); }
Int64 ClockMilliseconds() { return hostjobs::ClockMilliseconds(); }
void SetClockFollowsRealTime(bool on) { hostjobs::SetClockFollowsRealTime(on); }
Int64 NextTimerDelay() { return hostjobs::NextTimerDelay(); }
Int64 NextWorkTimerDelay() { return hostjobs::NextWorkTimerDelay(); }
int WorkJobsRun() { return hostjobs::WorkJobsRun(); }
bool RunUntilIdle(Int64 limitMs) { return hostjobs::RunUntilIdle(limitMs); }
void SetParallelThreads(int threads) { hostjobs::SetParallelThreads(threads); }

} // namespace hosttest
