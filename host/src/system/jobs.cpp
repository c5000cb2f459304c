// Main-thread queue, virtual clock, timers, worker threads and change events.
#include <maxon/jobs.h>
#include <maxon/output.h>

#include <cinema/general.h>

#include "host_testing.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace maxon {

struct TimerState {
  Int64 dueUs = 0;
  std::function<void()> job;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> fired{false};
};

} // namespace maxon

namespace {

struct Loop {
  std::mutex lock;  // guards jobs, timers, failPosts and mainThread
  std::deque<std::function<void()>> jobs;
  std::vector<std::weak_ptr<maxon::TimerState>> timers;
  int failPosts = 0;
  std::thread::id mainThread = std::this_thread::get_id();
  std::atomic<maxon::Int64> nowUs{0};
  std::atomic<int> events{0};
};
Loop& TheLoop() {
  static Loop loop;
  return loop;
}
// The thread that loads the host library is its main thread until a test claims it.
[[maybe_unused]] const bool g_loopBuilt = (TheLoop(), true);

// Posts the jobs of timers that fell due. Called with the loop lock held.
void FireDueTimersLocked(Loop& loop) {
  const maxon::Int64 now = loop.nowUs.load();
  std::vector<std::shared_ptr<maxon::TimerState>> due;
  auto& timers = loop.timers;
  for (auto it = timers.begin(); it != timers.end();) {
    auto t = it->lock();
    if (!t || t->cancelled) { it = timers.erase(it); continue; }
    if (t->dueUs <= now) { due.push_back(t); it = timers.erase(it); continue; }
    ++it;
  }
  std::stable_sort(due.begin(), due.end(), [](auto& a, auto& b) { return a->dueUs < b->dueUs; });
  for (auto& t : due) {
    t->fired = true;
    std::weak_ptr<maxon::TimerState> weak = t;
    loop.jobs.push_back([weak] {
      auto s = weak.lock();
      if (s && !s->cancelled && s->job) s->job();
    });
  }
}

} // namespace

namespace maxon {

Result<void> ExecuteOnMainThread(std::function<void()> job) {
  if (!job) return Error("ExecuteOnMainThread: empty job");
  Loop& loop = TheLoop();
  std::lock_guard guard(loop.lock);
  if (loop.failPosts > 0) {
    --loop.failPosts;
    return Error("ExecuteOnMainThread: out of memory");
  }
  loop.jobs.push_back(std::move(job));
  return OK();
}

void TimerRef::CancelAndWait() {
  if (_state) _state->cancelled = true;
}

Bool TimerRef::HasFired() const { return _state && _state->fired; }

Result<TimerRef> TimerInterface::AddOneShotTimer(TimeValue delay, std::function<void()> job) {
  if (!job) return Error("AddOneShotTimer: empty job");
  Loop& loop = TheLoop();
  auto state = std::make_shared<TimerState>();
  const Float us = std::max(0.0, delay.seconds) * 1e6;
  state->dueUs = loop.nowUs.load() + static_cast<Int64>(us + 0.5);
  state->job = std::move(job);
  std::lock_guard guard(loop.lock);
  loop.timers.push_back(state);
  FireDueTimersLocked(loop);
  return TimerRef(state);
}

Result<void> ParallelFor::Dynamic(Int from, Int to, const std::function<void(Int)>& body, Int granularity) {
  if (to <= from) return OK();
  if (granularity < 1) granularity = 1;
  std::atomic<Int> next{from};
  std::atomic<bool> failed{false};
  std::mutex errorLock;  // guards error
  std::string error;
  auto work = [&] {
    for (;;) {
      if (failed) return;
      const Int start = next.fetch_add(granularity);
      if (start >= to) return;
      const Int end = std::min(to, start + granularity);
      try {
        for (Int i = start; i < end && !failed; ++i) body(i);
      } catch (const std::exception& e) {
        std::lock_guard g(errorLock);
        if (!failed.exchange(true)) error = e.what();
      } catch (...) {
        std::lock_guard g(errorLock);
        if (!failed.exchange(true)) error = "unknown exception";
      }
    }
  };
  const Int chunks = (to - from + granularity - 1) / granularity;
  const Int hw = std::max<Int>(1, std::thread::hardware_concurrency());
  const Int helpers = std::min<Int>(chunks, hw) - 1;
  std::vector<std::thread> threads;
  for (Int t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(work);
    } catch (...) {
      break;  // fewer helpers; the calling thread still does the rest
    }
  }
  work();
  for (auto& t : threads) t.join();
  if (failed) return Error("ParallelFor: " + error);
  return OK();
}

} // namespace maxon

namespace cinema {

Bool GeIsMainThread() {
  Loop& loop = TheLoop();
  std::lock_guard guard(loop.lock);
  return std::this_thread::get_id() == loop.mainThread;
}

Int32 GeGetTimer() { return static_cast<Int32>(TheLoop().nowUs.load() / 1000); }
Float GeGetMilliSeconds() { return static_cast<Float>(TheLoop().nowUs.load()) / 1000.0; }

void GeSleep(Int32 milliseconds) {
  if (milliseconds > 0) hosttest::AdvanceClock(milliseconds);
}

void EventAdd(EVENT) { ++TheLoop().events; }

} // namespace cinema

namespace hosttest {

constexpr int kMaxJobsPerPump = 1000000;

void ClaimMainThread() {
  Loop& loop = TheLoop();
  std::lock_guard guard(loop.lock);
  loop.mainThread = std::this_thread::get_id();
}

int PumpMainThread() {
  Loop& loop = TheLoop();
  int ran = 0;
  // Bounded, so that a job that always posts another cannot hold the caller for ever.
  for (; ran < kMaxJobsPerPump;) {
    std::function<void()> job;
    {
      std::lock_guard guard(loop.lock);
      if (loop.jobs.empty()) break;
      job = std::move(loop.jobs.front());
      loop.jobs.pop_front();
    }
    ++ran;
    try {
      job();
    } catch (const std::exception& e) {
      maxon::DiagnosticOutput("host: a main-thread job failed: @", e.what());
    } catch (...) {
      maxon::DiagnosticOutput("host: a main-thread job failed");
    }
  }
  return ran;
}

int PendingJobs() {
  Loop& loop = TheLoop();
  std::lock_guard guard(loop.lock);
  return static_cast<int>(loop.jobs.size());
}

int PendingTimers() {
  Loop& loop = TheLoop();
  std::lock_guard guard(loop.lock);
  int n = 0;
  for (auto& w : loop.timers)
    if (auto t = w.lock(); t && !t->cancelled) ++n;
  return n;
}

void FailNextJobPosts(int n) {
  Loop& loop = TheLoop();
  std::lock_guard guard(loop.lock);
  loop.failPosts = n;
}

void AdvanceClock(Int64 milliseconds) {
  Loop& loop = TheLoop();
  if (milliseconds < 0) milliseconds = 0;
  loop.nowUs += milliseconds * 1000;
  std::lock_guard guard(loop.lock);
  FireDueTimersLocked(loop);
}

Int64 ClockMilliseconds() { return TheLoop().nowUs.load() / 1000; }

Int64 NextTimerDelay() {
  Loop& loop = TheLoop();
  std::lock_guard guard(loop.lock);
  Int64 best = -1;
  const Int64 now = loop.nowUs.load();
  for (auto& w : loop.timers) {
    auto t = w.lock();
    if (!t || t->cancelled) continue;
    const Int64 d = std::max<Int64>(0, (t->dueUs - now + 999) / 1000);
    if (best < 0 || d < best) best = d;
  }
  return best;
}

bool RunUntilIdle(Int64 limitMs) {
  const Int64 end = ClockMilliseconds() + limitMs;
  for (;;) {
    if (PumpMainThread() >= kMaxJobsPerPump) return false;
    if (PendingJobs() > 0) continue;
    const Int64 delay = NextTimerDelay();
    if (delay < 0) return true;
    if (ClockMilliseconds() + delay > end) return false;
    AdvanceClock(delay);
  }
}

int EventAddCount() { return TheLoop().events.load(); }

} // namespace hosttest
