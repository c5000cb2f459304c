// Test controls of change events, redraws and core messages.
#include "host_testing.h"
#include "host_testing_exit.h"
#include "system/system_state.h"

#include <functional>
#include <utility>

namespace hosttest {

using namespace cinema;

int EventAddCount() { return hostevents::EventAddCount(); }
Int32 RequestedExitCode() { return hostevents::RequestedExitCode(); }
int DrawViewsCount() { return hostevents::DrawViewsCount(); }
Int32 LastDrawViewsFlags() { return hostevents::LastDrawViewsFlags(); }
// Taken by value and moved on, so the listener's captured state is not copied a second time here.
// Keep the returned number: RemoveCoreMessageListener needs it to end the listening, and a caller
// has no other way to name its listener.
int AddCoreMessageListener(std::function<void(Int32 id)> listener) {
  return hostevents::AddCoreMessageListener(std::move(listener));
}
void RemoveCoreMessageListener(int handle) { hostevents::RemoveCoreMessageListener(handle); }
int CoreMessageCount(Int32 id) { return hostevents::CoreMessageCount(id); }

} // namespace hosttest
