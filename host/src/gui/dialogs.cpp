// Message boxes of the headless host: recorded for the tests, closed as soon as shown.
#include <cinema/dialogs.h>
#include <cinema/general.h>
#include <maxon/output.h>

#include "host_testing_dialogs.h"

#include <deque>
#include <mutex>

namespace {

struct Dialogs {
  std::mutex lock;  // guards everything below
  std::vector<hosttest::ShownDialog> shown;
  std::vector<hosttest::ShownFileSelect> files;
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> status;
  std::string current;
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

void StatusSetText(const maxon::String& text) {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  dialogs.current = text.GetUtf8();
  dialogs.status.push_back(dialogs.current);
}

void StatusClear() { StatusSetText(maxon::String()); }

Bool Filename::FileSelect(FILESELECTTYPE type, FILESELECT flags, const maxon::String& title,
                          const maxon::String& forceSuffix) {
  (void)type;
  const bool onMain = GeIsMainThread();
  if (!onMain) maxon::DiagnosticOutput("host: FileSelect called off the main thread");
  std::optional<std::string> answer;
  {
    Dialogs& dialogs = TheDialogs();
    std::lock_guard guard(dialogs.lock);
    dialogs.files.push_back({title.GetUtf8(), flags == FILESELECT::SAVE, forceSuffix.GetUtf8(), GetString().GetUtf8(), onMain});
    if (!dialogs.answers.empty()) {
      answer = std::move(dialogs.answers.front());
      dialogs.answers.pop_front();
    }
  }
  if (!answer || answer->empty()) return false;
  Filename chosen{String(*answer)};
  if (flags == FILESELECT::SAVE && forceSuffix.IsPopulated() && !chosen.CheckSuffix(forceSuffix))
    chosen = Filename(String(*answer + "." + forceSuffix.GetUtf8()));
  *this = chosen;
  return true;
}

} // namespace cinema

namespace hosttest {

void QueueFileSelectAnswer(std::optional<std::string> path) {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  dialogs.answers.push_back(std::move(path));
}

std::vector<ShownFileSelect> FileSelects() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  return dialogs.files;
}

void ClearFileSelects() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  dialogs.files.clear();
  dialogs.answers.clear();
}

std::vector<std::string> StatusTexts() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  return dialogs.status;
}

std::string CurrentStatusText() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  return dialogs.current;
}

void ClearStatusTexts() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  dialogs.status.clear();
  dialogs.current.clear();
}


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
