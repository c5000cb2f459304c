// The global change event: EventAdd may come from any thread; when the main thread
// next pumps its queue the active document is evaluated once and the windows hear of
// it once, as core message 604. A redraw evaluates the active document first too.
#include <cinema/exit_code.h>
#include <cinema/general.h>
#include <maxon/jobs.h>

#include "../draw/draw_hooks.h"
#include "../scene/document_state.h"
#include "system_state.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

using cinema::Int32;

struct Events {
  std::mutex lock;  // guards listeners, next and counts
  std::map<int, std::function<void(Int32)>> listeners;
  int next = 1;
  std::map<Int32, int> counts;
  std::atomic<int> added{0};
  std::atomic<bool> pending{false};
  std::atomic<int> redraws{0};
  std::atomic<Int32> redrawFlags{0};
  std::atomic<Int32> exitCode{0};
};
Events& TheEvents() {
  static Events* e = new Events();
  return *e;
}

void Broadcast(Int32 id) {
  Events& e = TheEvents();
  std::vector<std::function<void(Int32)>> listeners;
  {
    std::lock_guard guard(e.lock);
    ++e.counts[id];
    for (const auto& [handle, listener] : e.listeners) listeners.push_back(listener);
  }
  // Outside the lock: a listener may post EventAdd or remove itself.
  for (const auto& listener : listeners) listener(id);
}

} // namespace

namespace cinema {

void EventAdd(EVENT) {
  Events& e = TheEvents();
  ++e.added;
  if (e.pending.exchange(true)) return;
  auto posted = maxon::ExecuteOnMainThread([] {
    TheEvents().pending = false;
    cinema::EvaluateActiveDocument(true);
    Broadcast(EVMSG_CHANGE);
  });
  // A post that failed leaves nothing pending, so the next EventAdd tries again.
  if (!posted) e.pending = false;
}

void SetExitCode(Int32 code) { TheEvents().exitCode = code; }

Bool DrawViews(DRAWFLAGS flags) {
  // Never from another thread, nor from inside an evaluation or another draw.
  if (!GeIsMainThread() || InEvaluation() || !hostdraw::MayDraw()) return false;
  EvaluateActiveDocument();
  Events& e = TheEvents();
  e.redrawFlags = Int32(flags);
  ++e.redraws;
  hostdraw::DrawViewsNow(flags);
  return true;
}

} // namespace cinema

namespace hostevents {

using cinema::Int32;

int EventAddCount() { return TheEvents().added.load(); }
int DrawViewsCount() { return TheEvents().redraws.load(); }
Int32 LastDrawViewsFlags() { return TheEvents().redrawFlags.load(); }
Int32 ExitCode() { return TheEvents().exitCode.load(); }
void ResetExitCode() { TheEvents().exitCode = 0; }

int AddCoreMessageListener(std::function<void(Int32 id)> listener) {
  Events& e = TheEvents();
  std::lock_guard guard(e.lock);
  const int handle = e.next++;
  e.listeners[handle] = std::move(listener);
  return handle;
}

void RemoveCoreMessageListener(int handle) {
  Events& e = TheEvents();
  std::lock_guard guard(e.lock);
  e.listeners.erase(handle);
}

int CoreMessageCount(Int32 id) {
  Events& e = TheEvents();
  std::lock_guard guard(e.lock);
  auto it = e.counts.find(id);
  return it == e.counts.end() ? 0 : it->second;
}

} // namespace hostevents
