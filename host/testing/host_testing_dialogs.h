// Test controls of the host's modal dialogs: every box is recorded and closed at once.
#pragma once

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

} // namespace hosttest
