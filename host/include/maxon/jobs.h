// Main-thread job queue, one-shot timers on the virtual clock, and ParallelFor.
#pragma once

#include <maxon/apibase.h>

#include <functional>

namespace maxon {

// Posts a one-shot closure job to the main thread's queue. Never waits; may fail
// (allocation), in which case the job is not queued.
BWHOST_API Result<void> ExecuteOnMainThread(std::function<void()> job);

// A duration of the host's clock.
struct BWHOST_API TimeValue {
  Float seconds = 0;
  Float GetMilliseconds() const { return seconds * 1000.0; }
};
inline TimeValue Seconds(Float s) { return {s}; }
inline TimeValue Milliseconds(Float ms) { return {ms / 1000.0}; }

struct TimerState;
// Holds a timer. The timer fires only while a reference to it lives.
class BWHOST_API TimerRef {
public:
  TimerRef() = default;
  explicit TimerRef(std::shared_ptr<TimerState> state) : _state(std::move(state)) {}
  Bool IsValid() const { return _state != nullptr; }
  // Cancels the timer; a job already posted still runs.
  void CancelAndWait();
  Bool HasFired() const;
private:
  std::shared_ptr<TimerState> _state;
};

class BWHOST_API TimerInterface {
public:
  // After delay on the host's clock, posts job to the main-thread queue once.
  static Result<TimerRef> AddOneShotTimer(TimeValue delay, std::function<void()> job);
};

class BWHOST_API ParallelFor {
public:
  // Calls body(i) for every i in [from, to) on the host's worker threads and the
  // calling thread, handing out chunks of granularity indices. Fails, without
  // calling body further, when a body throws.
  static Result<void> Dynamic(Int from, Int to, const std::function<void(Int)>& body, Int granularity = 1);
};

} // namespace maxon
