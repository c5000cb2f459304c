#include "scenehook/main_thread_job.h"

#include <maxon/jobs.h>

#include <utility>

namespace cinema {

MainThreadJob::MainThreadJob() : _state(std::make_shared<State>()) {}

MainThreadJob::~MainThreadJob() { _state->alive.store(false); }

void MainThreadJob::Post(BaseDocument* doc, std::function<void(BaseDocument*)> work) {
  std::shared_ptr<State> state = _state;
  if (state->pending.exchange(true)) return;
  auto posted = maxon::ExecuteOnMainThread([state, doc, work = std::move(work)] {
    if (!state->alive.load()) return;
    // Cleared whatever document is active, so that a document shown again queues anew.
    state->pending.store(false);
    // A living owner has its document alive; it may have stopped being the active one.
    if (doc != GetActiveDocument()) return;
    work(doc);
  });
  if (!posted) state->pending.store(false);
}

} // namespace cinema
