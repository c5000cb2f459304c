// Main-thread queue, virtual clock, timers, worker threads and change events.
#include <maxon/jobs.h>
#include <maxon/output.h>

#include <cinema/general.h>

#include "main_loop.h"
#include "system_state.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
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
  bool window = false;  // a window's repeating tick: not work that keeps the host busy
};

} // namespace maxon

namespace {

struct Job {
  std::function<void()> run;
  bool window = false;
};

struct Loop {
  std::mutex lock;  // guards jobs, timers and failPosts
  std::deque<Job> jobs;
  std::atomic<int> workRun{0};
  std::vector<std::weak_ptr<maxon::TimerState>> timers;
  int failPosts = 0;
  std::atomic<std::thread::id> mainThread{std::this_thread::get_id()};
  std::atomic<maxon::Int64> nowUs{0};
  // With a real-time clock the clock is this offset plus the time since realOrigin, so it
  // moves inside a long message too; advancing the clock moves the offset.
  std::atomic<bool> realTime{false};
  std::chrono::steady_clock::time_point realOrigin;
  std::atomic<maxon::Int64> realOffsetUs{0};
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
    loop.jobs.push_back({[weak] {
                           auto s = weak.lock();
                           if (s && !s->cancelled && s->job) s->job();
                         },
                         t->window});
  }
}

// A real-time clock catches up with the time that passed; timers that fell due meanwhile
// post their jobs, which run on the main thread at its next pump.
void CatchUpRealTime(Loop& loop) {
  if (!loop.realTime.load()) return;
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - loop.realOrigin).count();
  const maxon::Int64 target = loop.realOffsetUs.load() + maxon::Int64(elapsed);
  maxon::Int64 now = loop.nowUs.load();
  bool moved = false;
  while (now < target && !(moved = loop.nowUs.compare_exchange_weak(now, target))) {}
  if (!moved) return;
  std::lock_guard guard(loop.lock);
  FireDueTimersLocked(loop);
}

maxon::Int64 NowUs() {
  Loop& loop = TheLoop();
  CatchUpRealTime(loop);
  return loop.nowUs.load();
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
  loop.jobs.push_back({std::move(job), false});
  return OK();
}

void TimerRef::CancelAndWait() {
  if (_state) _state->cancelled = true;
}

Bool TimerRef::HasFired() const { return _state && _state->fired; }

namespace {
Result<TimerRef> AddTimer(TimeValue delay, std::function<void()> job, bool window) {
  if (!job) return Error("AddOneShotTimer: empty job");
  Loop& loop = TheLoop();
  auto state = std::make_shared<TimerState>();
  state->window = window;
  const Float us = std::max(0.0, delay.seconds) * 1e6;
  state->dueUs = NowUs() + static_cast<Int64>(us + 0.5);
  state->job = std::move(job);
  std::lock_guard guard(loop.lock);
  loop.timers.push_back(state);
  FireDueTimersLocked(loop);
  return TimerRef(state);
}
} // namespace

Result<TimerRef> TimerInterface::AddOneShotTimer(TimeValue delay, std::function<void()> job) {
  return AddTimer(delay, std::move(job), false);
}

namespace {

// Worker threads, started on first use and kept for the life of the process.
struct Pool {
  std::mutex lock;  // guards tasks
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  Int workers = 0;
};
Pool& ThePool() {
  static Pool* pool = [] {
    auto* p = new Pool();
    const Int n = std::max<Int>(1, Int(std::thread::hardware_concurrency()) - 1);
    for (Int t = 0; t < n; ++t) {
      try {
        std::thread([p] {
          for (;;) {
            std::function<void()> task;
            {
              std::unique_lock guard(p->lock);
              p->wake.wait(guard, [p] { return !p->tasks.empty(); });
              task = std::move(p->tasks.front());
              p->tasks.pop_front();
            }
            task();
          }
        }).detach();
        ++p->workers;
      } catch (...) {
        break;  // fewer workers; callers still do their own share
      }
    }
    return p;
  }();
  return *pool;
}

// One ParallelFor call. Helpers that start after the caller has closed it do nothing, so
// the caller never waits for a helper still queued behind busy workers (nested calls).
struct ForLoop {
  Int to = 0, granularity = 1;
  const std::function<void(Int)>* body = nullptr;
  std::atomic<Int> next{0};
  std::atomic<bool> failed{false};
  std::mutex lock;  // guards error, closed and active
  std::condition_variable idle;
  std::string error;
  bool closed = false;
  int active = 0;

  void Work() {
    for (;;) {
      if (failed) return;
      const Int start = next.fetch_add(granularity);
      if (start >= to) return;
      const Int end = std::min(to, start + granularity);
      try {
        for (Int i = start; i < end && !failed; ++i) (*body)(i);
      } catch (const std::exception& e) {
        Fail(e.what());
      } catch (...) {
        Fail("unknown exception");
      }
    }
  }
  void Fail(const std::string& what) {
    std::lock_guard guard(lock);
    if (!failed.exchange(true)) error = what;
  }
};

} // namespace

namespace {
// Threads a ParallelFor may use, the caller's included (0: the caller and every worker).
std::atomic<Int> g_threadLimit{0};
} // namespace

Result<void> ParallelFor::Dynamic(Int from, Int to, const std::function<void(Int)>& body, Int granularity) {
  if (to <= from) return OK();
  auto loop = std::make_shared<ForLoop>();
  loop->to = to;
  loop->granularity = std::max<Int>(1, granularity);
  loop->body = &body;
  loop->next = from;
  Pool& pool = ThePool();
  const Int chunks = (to - from + loop->granularity - 1) / loop->granularity;
  const Int limit = g_threadLimit.load();
  const Int helpers = std::min({chunks - 1, pool.workers, limit > 0 ? limit - 1 : pool.workers});
  if (helpers > 0) {
    {
      std::lock_guard guard(pool.lock);
      for (Int t = 0; t < helpers; ++t)
        pool.tasks.push_back([loop] {
          {
            std::lock_guard held(loop->lock);
            if (loop->closed) return;
            ++loop->active;
          }
          loop->Work();
          std::lock_guard held(loop->lock);
          if (--loop->active == 0) loop->idle.notify_all();
        });
    }
    pool.wake.notify_all();
  }
  loop->Work();
  std::unique_lock guard(loop->lock);
  loop->closed = true;
  loop->idle.wait(guard, [&] { return loop->active == 0; });
  if (loop->failed) return Error("ParallelFor: " + loop->error);
  return OK();
}

} // namespace maxon

namespace cinema {

Bool GeIsMainThread() { return std::this_thread::get_id() == TheLoop().mainThread.load(); }

Int32 GeGetTimer() { return static_cast<Int32>(NowUs() / 1000); }
Float GeGetMilliSeconds() { return static_cast<Float>(NowUs()) / 1000.0; }

void GeSleep(Int32 milliseconds) {
  if (milliseconds <= 0) return;
  // The main thread's sleeps (drag loops) move the host's clock; another thread moving it
  // would fire the main thread's timers early, so it really waits, as every thread does
  // with a real-time clock.
  if (GeIsMainThread() && !TheLoop().realTime.load()) hostjobs::AdvanceClock(milliseconds);
  else std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace cinema

namespace cinema::hostgui {

maxon::Result<maxon::TimerRef> AddWindowTimer(maxon::TimeValue delay, std::function<void()> job) {
  return maxon::AddTimer(delay, std::move(job), true);
}

} // namespace cinema::hostgui

namespace hostjobs {

using cinema::Int64;

constexpr int kMaxJobsPerPump = 1000000;

void ClaimMainThread() { TheLoop().mainThread = std::this_thread::get_id(); }

int PumpMainThread() {
  Loop& loop = TheLoop();
  int ran = 0;
  // Bounded, so that a job that always posts another cannot hold the caller for ever.
  for (; ran < kMaxJobsPerPump;) {
    Job job;
    {
      std::lock_guard guard(loop.lock);
      if (loop.jobs.empty()) break;
      job = std::move(loop.jobs.front());
      loop.jobs.pop_front();
    }
    ++ran;
    if (!job.window) ++loop.workRun;
    try {
      job.run();
    } catch (...) {
      // Saying so must not throw again: out of memory, the line itself may not fit.
      hostconsole::SayCaughtFailure("host: a main-thread job failed");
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
  loop.realOffsetUs += milliseconds * 1000;
  loop.nowUs += milliseconds * 1000;
  CatchUpRealTime(loop);
  std::lock_guard guard(loop.lock);
  FireDueTimersLocked(loop);
}

Int64 ClockMilliseconds() { return NowUs() / 1000; }

void SetClockFollowsRealTime(bool on) {
  Loop& loop = TheLoop();
  if (on) {
    loop.realOrigin = std::chrono::steady_clock::now();
    loop.realOffsetUs = loop.nowUs.load();
  }
  loop.realTime = on;
}

namespace {
Int64 NextDelay(bool withWindows) {
  Loop& loop = TheLoop();
  CatchUpRealTime(loop);
  std::lock_guard guard(loop.lock);
  Int64 best = -1;
  const Int64 now = loop.nowUs.load();
  for (auto& w : loop.timers) {
    auto t = w.lock();
    if (!t || t->cancelled || (t->window && !withWindows)) continue;
    const Int64 d = std::max<Int64>(0, (t->dueUs - now + 999) / 1000);
    if (best < 0 || d < best) best = d;
  }
  return best;
}
} // namespace

Int64 NextTimerDelay() { return NextDelay(true); }
Int64 NextWorkTimerDelay() { return NextDelay(false); }
int WorkJobsRun() { return TheLoop().workRun.load(); }

bool RunUntilIdle(Int64 limitMs) {
  const Int64 end = ClockMilliseconds() + limitMs;
  for (;;) {
    if (PumpMainThread() >= kMaxJobsPerPump) return false;
    if (PendingJobs() > 0) continue;
    // Open windows tick for ever; only other timers are work still to come.
    const Int64 delay = NextWorkTimerDelay();
    if (delay < 0) return true;
    if (ClockMilliseconds() + delay > end) return false;
    AdvanceClock(delay);
  }
}



void SetParallelThreads(int threads) { maxon::g_threadLimit.store(maxon::Int(threads > 0 ? threads : 0)); }

} // namespace hostjobs
