// Test controls of the host's modal dialogs: every box is recorded and closed at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace hosttest {

struct ShownDialog {
  std::string text;
  bool onMainThread;  // false marks a caller that broke the main-thread rule
};
// The boxes shown since the last ClearMessageDialogs, in order.
std::vector<ShownDialog> MessageDialogs();
void ClearMessageDialogs();

// File dialogs: each is recorded and answered from a queue filled by the test; an empty
// queue answers as a user who cancels.
struct ShownFileSelect {
  std::string title;
  bool save = false;
  std::string forcedSuffix;
  std::string proposed;  // the path the dialog opened on
  bool onMainThread = true;
};
// The next dialog answers this path, or cancels when none is given.
void QueueFileSelectAnswer(std::optional<std::string> path);
std::vector<ShownFileSelect> FileSelects();
void ClearFileSelects();  // also drops answers not used

// Status bar: every text shown since the last ClearStatusTexts, in order (a clear shows "").
std::vector<std::string> StatusTexts();
std::string CurrentStatusText();
void ClearStatusTexts();

} // namespace hosttest
