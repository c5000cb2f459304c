// What the host's message boxes, file and colour choosers record and answer.
#pragma once

#include <maxon/apibase.h>

#include "detail/dialog_records.h"
#include "detail/testing_api.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace cinema::hostgui {

struct Dialogs {
  std::mutex lock;  // guards everything below
  std::vector<hostdetail::ShownDialog> shown;
  std::vector<hostdetail::ShownFileSelect> files;
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> status;
  std::string current;
  bool spinning = false;
  std::vector<std::string> executed;  // files GeExecuteFile was asked to open
  std::vector<hostdetail::ShownQuestion> questions;
  std::deque<bool> questionAnswers;
  std::vector<hostdetail::ShownColorChooser> colours;
  std::deque<std::optional<maxon::Vec3>> colourAnswers;
  std::vector<hostdetail::ShownRename> renames;
  std::deque<std::optional<std::string>> renameAnswers;
  std::optional<std::string> clipboard;
};
BWHOST_TESTING_API Dialogs& TheDialogs();

// Popup menus shown, and the answers queued for the next ones.
struct Popups {
  std::mutex lock;  // guards everything below
  std::vector<hostdetail::ShownPopup> shown;
  std::deque<int> answers;
};
BWHOST_TESTING_API Popups& ThePopups();

} // namespace cinema::hostgui
