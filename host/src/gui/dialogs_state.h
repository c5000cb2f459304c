// What the host's message boxes, file and colour choosers record and answer.
#pragma once

#include <maxon/apibase.h>

#include "host_testing_dialogs.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace cinema::hostgui {

struct Dialogs {
  std::mutex lock;  // guards everything below
  std::vector<hosttest::ShownDialog> shown;
  std::vector<hosttest::ShownFileSelect> files;
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> status;
  std::string current;
  bool spinning = false;
  std::vector<std::string> executed;  // files GeExecuteFile was asked to open
  std::vector<hosttest::ShownQuestion> questions;
  std::deque<bool> questionAnswers;
  std::vector<hosttest::ShownColorChooser> colours;
  std::deque<std::optional<maxon::Vec3>> colourAnswers;
  std::vector<hosttest::ShownRename> renames;
  std::deque<std::optional<std::string>> renameAnswers;
  std::optional<std::string> clipboard;
};
Dialogs& TheDialogs();

// Popup menus shown, and the answers queued for the next ones.
struct Popups {
  std::mutex lock;  // guards everything below
  std::vector<hosttest::ShownPopup> shown;
  std::deque<int> answers;
};
Popups& ThePopups();

} // namespace cinema::hostgui
