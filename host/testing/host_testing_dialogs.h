// Test controls of the host's modal dialogs: every box is recorded and closed at once.
#pragma once

#include <maxon/apibase.h>

#include "../src/detail/dialog_records.h"

#include <optional>
#include <string>
#include <vector>

namespace hosttest {

using hostdetail::ShownDialog;
// The boxes shown since the last ClearMessageDialogs, in order.
std::vector<ShownDialog> MessageDialogs();
void ClearMessageDialogs();

// File dialogs: each is recorded and answered from a queue filled by the test; an empty
// queue answers as a user who cancels.
using hostdetail::ShownFileSelect;
// The next dialog answers this path, or cancels when none is given.
void QueueFileSelectAnswer(std::optional<std::string> path);
std::vector<ShownFileSelect> FileSelects();
void ClearFileSelects();  // also drops answers not used

// Status bar: every text shown since the last ClearStatusTexts, in order (a clear shows "").
std::vector<std::string> StatusTexts();
std::string CurrentStatusText();
// Whether the busy spinner shows (StatusSetSpin until StatusClear).
bool StatusSpinning();
void ClearStatusTexts();  // also stops the spinner

// Files GeExecuteFile was asked to open, in order (nothing is ever launched).
std::vector<std::string> ExecutedFiles();
void ClearExecutedFiles();

// Question boxes: each answers the next queued answer, No when none is queued.
using hostdetail::ShownQuestion;
void QueueQuestionAnswer(bool yes);
std::vector<ShownQuestion> Questions();

// The colour chooser: each answers the next queued colour; none (or an empty answer)
// cancels.
using hostdetail::ShownColorChooser;
void QueueColorAnswer(std::optional<maxon::Vec3> colour);
std::vector<ShownColorChooser> ColorChoosers();
// The rename box: each answers the next queued text; none queued (or nullopt) cancels.
// An empty string is a user who cleared the field and pressed OK.
using hostdetail::ShownRename;
void QueueRenameAnswer(std::optional<std::string> text);
std::vector<ShownRename> RenameBoxes();
// Forgets shown questions, choosers and rename boxes and drops answers not used.
void ClearModalServices();

// Popup menus: each is recorded and answers the next queued id; an empty queue (or an id
// the menu does not hold) answers as a user who dismisses it (0).
using hostdetail::PopupEntry;
using hostdetail::ShownPopup;
void QueuePopupAnswer(int id);
std::vector<ShownPopup> ShownPopups();
// Forgets shown menus and drops answers not used.
void ClearPopups();
// One line per entry, indented two blanks per level: "id text", "---" for a separator,
// "> id title" for a sub-menu.
std::string PopupOutline(const ShownPopup& popup);

// The clipboard's text; empty means it holds no text.
void SetClipboardText(std::optional<std::string> text);
std::optional<std::string> ClipboardText();

} // namespace hosttest
