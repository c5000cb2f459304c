// Test controls of message boxes, file and colour choosers, rename boxes, the status bar
// and the clipboard: what they showed, and the answers they give next.
#include <cinema/dialogs.h>

#include "gui/dialogs_state.h"
#include "host_testing_dialogs.h"

#include <mutex>

namespace hosttest {

using cinema::hostgui::Dialogs;
using cinema::hostgui::TheDialogs;

// Gives a test both ends of the host's modal services: it queues the answers and reads the records
// of what was shown. Status texts, executed files and the clipboard are handled the same way. All
// of it lives in the Dialogs object that TheDialogs hands out, and each function holds that
// object's lock while it works. Readers return copies, so a result does not change when later
// dialogs add to the record.
void QueueFileSelectAnswer(std::optional<std::string> path) {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  // An empty optional takes a place in the queue like any other answer and differs from an empty
  // path.
  dialogs.answers.push_back(std::move(path));
}

std::vector<ShownFileSelect> FileSelects() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  // The copy is finished before the guard releases the lock, as locals are destroyed after the
  // return value is built.
  return dialogs.files;
}

void ClearFileSelects() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  dialogs.files.clear();
  // Answers left over go together with the record; otherwise they would still be queued for the
  // next test.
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

bool StatusSpinning() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  return dialogs.spinning;
}

void ClearStatusTexts() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  dialogs.status.clear();
  // The current text is kept apart from the history, so clearing the history alone would leave it
  // readable.
  dialogs.current.clear();
  dialogs.spinning = false;
}

std::vector<std::string> ExecutedFiles() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  return dialogs.executed;
}

void ClearExecutedFiles() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  dialogs.executed.clear();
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

// Empties records and queued answers of questions, colour choosers and rename boxes under one
// lock, so no other thread holding the lock sees them half cleared. File choosers, message boxes
// and status texts have their own clearing functions.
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

// An empty optional leaves the clipboard without text, while an empty string is kept as a text of
// length zero. ClipboardText hands the same difference back.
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
