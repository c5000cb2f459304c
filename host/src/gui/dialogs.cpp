// Message boxes of the headless host: recorded for the tests, closed as soon as shown.
#include <cinema/dialogs.h>
#include <cinema/general.h>
#include <maxon/output.h>

#include "dialogs_state.h"
#include "detail/dialog_records.h"

#include <deque>
#include <filesystem>
#include <mutex>

namespace cinema::hostgui {

// Answers message boxes, choosers, status and clipboard calls without user interaction, through
// one shared Dialogs record. Calls take its lock and store what was asked; those that need a reply
// also pop the front of their own answer queue, and an empty queue counts as a refusal.
// Wrong-thread use is reported where it is checked, but the call still goes on. The lock is not
// recursive, so a function holding it must not call another one here that takes it.
Dialogs& TheDialogs() {
  static Dialogs dialogs;
  return dialogs;
}

} // namespace cinema::hostgui

namespace {

using cinema::hostgui::Dialogs;
using cinema::hostgui::TheDialogs;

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
  // current holds the latest text, while status keeps the sequence of texts, including the empty
  // one that StatusClear adds.
  dialogs.current = text.GetUtf8();
  dialogs.status.push_back(dialogs.current);
}

void StatusSetSpin() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  dialogs.spinning = true;
}

void StatusClear() {
  // This takes the lock itself, so it has to finish before the guard below is created; the other
  // order would deadlock.
  StatusSetText(maxon::String());
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  dialogs.spinning = false;
}

Bool GeExecuteFile(const Filename& path) {
  if (!GeIsMainThread()) maxon::DiagnosticOutput("host: GeExecuteFile called off the main thread");
  // A Filename that is not in PATH mode is recorded as an empty string and answered with false.
  const std::string text = path.GetMode() == Filename::Mode::PATH ? path.GetString().GetUtf8() : std::string();
  {
    Dialogs& dialogs = TheDialogs();
    std::lock_guard guard(dialogs.lock);
    dialogs.executed.push_back(text);
  }
  // Nothing is launched here: the answer is only whether there is a file to open.
  std::error_code ec;
  // The error_code overload reports a failed lookup as false instead of throwing.
  return !text.empty() && std::filesystem::is_regular_file(text, ec);
}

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
  // A null colour returns before anything is recorded or popped, so the queued answer stays for
  // the next call.
  if (!colour) return false;
  Dialogs& dialogs = TheDialogs();
  std::lock_guard guard(dialogs.lock);
  // Both an empty queue and a queued empty optional end up as a cancelled chooser.
  std::optional<maxon::Vec3> answer;
  if (!dialogs.colourAnswers.empty()) {
    answer = dialogs.colourAnswers.front();
    dialogs.colourAnswers.pop_front();
  }
  // The record takes the colour the chooser opened with, so it is made before the caller's value
  // is overwritten.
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
  hostdetail::ShownRename shown;
  shown.opened = text ? text->GetUtf8() : std::string();
  // A null text still uses up a queued answer and is recorded, but never counts as accepted.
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
  // Nothing copied yet leaves text unchanged and returns false; a copied empty string still
  // returns true.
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
    // Records the path this Filename held on opening, before a choice replaces it.
    dialogs.files.push_back({title.GetUtf8(), flags == FILESELECT::SAVE, forceSuffix.GetUtf8(), GetString().GetUtf8(), onMain});
    if (!dialogs.answers.empty()) {
      answer = std::move(dialogs.answers.front());
      dialogs.answers.pop_front();
    }
  }
  // An empty answer cancels as well, and this Filename keeps its old path.
  if (!answer || answer->empty()) return false;
  Filename chosen{String(*answer)};
  // The suffix is added only when saving: "take" with a forced "txt" becomes "take.txt" if
  // CheckSuffix does not accept it as it is.
  if (flags == FILESELECT::SAVE && forceSuffix.IsPopulated() && !chosen.CheckSuffix(forceSuffix))
    chosen = Filename(String(*answer + "." + forceSuffix.GetUtf8()));
  *this = chosen;
  return true;
}

} // namespace cinema
