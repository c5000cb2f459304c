// A job the scene hook posts to the main thread, queued at most once at a time. The job may
// run after its owner is gone: it then does nothing.
#pragma once

#include <cinema/cinema.h>

#include <atomic>
#include <functional>
#include <memory>

namespace cinema {

class MainThreadJob {
public:
  MainThreadJob();
  // A job still queued finds its owner gone.
  ~MainThreadJob();
  MainThreadJob(const MainThreadJob&) = delete;
  MainThreadJob& operator=(const MainThreadJob&) = delete;

  // Any thread: queues work unless a job of this owner waits. On the main thread the job
  // does work(doc) only while doc is the active document.
  void Post(BaseDocument* doc, std::function<void(BaseDocument*)> work);

private:
  // Shared with the queued job, which may outlive the owner.
  struct State {
    std::atomic<bool> alive{true};
    std::atomic<bool> pending{false};
  };
  std::shared_ptr<State> _state;
};

} // namespace cinema
