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
  std::vector<hosttest::ShownQuestion> questions;
  std::deque<bool> questionAnswers;
  std::vector<hosttest::ShownColorChooser> colours;
  std::deque<std::optional<maxon::Vec3>> colourAnswers;
  std::vector<hosttest::ShownRename> renames;
  std::deque<std::optional<std::string>> renameAnswers;
  std::optional<std::string> clipboard;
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

Bool QuestionDialog(const maxon::String& text) {
  const bool onMain = GeIsMainThread();
  if (!onMain) maxon::DiagnosticOutput("host: QuestionDialog called off the main thread");
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  bool yes = false;  // a box nobody answers counts as No
  if (!dialogs.questionAnswers.empty()) {
    yes = dialogs.questionAnswers.front();
    dialogs.questionAnswers.pop_front();
  }
  dialogs.questions.push_back({text.GetUtf8(), yes, onMain});
  return yes;
}

Bool GeChooseColor(maxon::Vec3* colour, Int32 flags) {
  (void)flags;
  if (!colour) return false;
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  std::optional<maxon::Vec3> answer;
  if (!dialogs.colourAnswers.empty()) {
    answer = dialogs.colourAnswers.front();
    dialogs.colourAnswers.pop_front();
  }
  dialogs.colours.push_back({*colour, answer.has_value()});
  if (!answer) return false;
  *colour = *answer;
  return true;
}

Bool RenameDialog(maxon::String* text) {
  const bool onMain = GeIsMainThread();
  if (!onMain) maxon::DiagnosticOutput("host: RenameDialog called off the main thread");
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  std::optional<std::string> answer;  // a box nobody answers is cancelled
  if (!dialogs.renameAnswers.empty()) {
    answer = std::move(dialogs.renameAnswers.front());
    dialogs.renameAnswers.pop_front();
  }
  hosttest::ShownRename shown;
  shown.opened = text ? text->GetUtf8() : std::string();
  shown.accepted = text && answer.has_value();
  if (shown.accepted) shown.answer = *answer;
  shown.onMainThread = onMain;
  dialogs.renames.push_back(shown);
  if (!shown.accepted) return false;
  *text = maxon::String(*answer);
  return true;
}

Bool CopyStringToClipboard(const maxon::String& text) {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  dialogs.clipboard = text.GetUtf8();
  return true;
}

Bool GetStringFromClipboard(maxon::String& text) {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  if (!dialogs.clipboard) return false;
  text = maxon::String(*dialogs.clipboard);
  return true;
}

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


void QueueQuestionAnswer(bool yes) {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  dialogs.questionAnswers.push_back(yes);
}

std::vector<ShownQuestion> Questions() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  return dialogs.questions;
}

void QueueColorAnswer(std::optional<maxon::Vec3> colour) {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  dialogs.colourAnswers.push_back(colour);
}

void QueueRenameAnswer(std::optional<std::string> text) {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  dialogs.renameAnswers.push_back(std::move(text));
}

std::vector<ShownRename> RenameBoxes() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  return dialogs.renames;
}

std::vector<ShownColorChooser> ColorChoosers() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  return dialogs.colours;
}

void ClearModalServices() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  dialogs.questions.clear();
  dialogs.questionAnswers.clear();
  dialogs.colours.clear();
  dialogs.colourAnswers.clear();
  dialogs.renames.clear();
  dialogs.renameAnswers.clear();
}

void SetClipboardText(std::optional<std::string> text) {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  dialogs.clipboard = std::move(text);
}

std::optional<std::string> ClipboardText() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  return dialogs.clipboard;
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
