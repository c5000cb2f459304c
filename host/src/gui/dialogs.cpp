// Message boxes of the headless host: recorded for the tests, closed as soon as shown.
#include <cinema/dialogs.h>
#include <cinema/general.h>
#include <maxon/output.h>

#include "host_testing_dialogs.h"

#include <mutex>

namespace {

struct Dialogs {
  std::mutex lock;  // guards shown
  std::vector<hosttest::ShownDialog> shown;
};
Dialogs& TheDialogs() {
  static Dialogs dialogs;
  return dialogs;
}

} // namespace

namespace cinema {

void MessageDialog(const maxon::String& text) {
  const bool onMain = GeIsMainThread();
  if (!onMain) maxon::DiagnosticOutput("host: MessageDialog called off the main thread");
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  dialogs.shown.push_back({text.GetUtf8(), onMain});
}

} // namespace cinema

namespace hosttest {

std::vector<ShownDialog> MessageDialogs() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  return dialogs.shown;
}

void ClearMessageDialogs() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  dialogs.shown.clear();
}

} // namespace hosttest
