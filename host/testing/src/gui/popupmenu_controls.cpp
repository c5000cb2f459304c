// Test controls of popup menus: the answers to give, and what was shown.
#include "gui/dialogs_state.h"
#include "host_testing_dialogs.h"

#include <mutex>
#include <string>

namespace hosttest {

using cinema::hostgui::Popups;
using cinema::hostgui::ThePopups;

// Queues answers for popup menus, returns the menus shown and writes one out as text. Queue and
// record are shared and locked, whereas PopupOutline reads only the menu it is given.
void QueuePopupAnswer(int id) {
  Popups& p = ThePopups();
  std::lock_guard guard(p.lock);
  p.answers.push_back(id);
}

std::vector<ShownPopup> ShownPopups() {
  Popups& p = ThePopups();
  std::lock_guard guard(p.lock);
  return p.shown;
}

void ClearPopups() {
  Popups& p = ThePopups();
  std::lock_guard guard(p.lock);
  p.shown.clear();
  p.answers.clear();
}

std::string PopupOutline(const ShownPopup& popup) {
  std::string out;
  for (const PopupEntry& e : popup.entries) {
    // Each level indents by two spaces: depth 2, ID 5 and text Copy give four spaces, then 5 Copy.
    out.append(size_t(e.depth) * 2, ' ');
    if (e.separator) out += "---";
    else if (e.submenu) out += "> " + std::to_string(e.id) + " " + e.text;
    else out += std::to_string(e.id) + " " + e.text;
    out += "\n";
  }
  return out;
}

} // namespace hosttest
