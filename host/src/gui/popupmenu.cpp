// Popup menus of the headless host: the entries are read as the user would see them,
// recorded for the tests, and answered from the tests' queue (dismissed when it is empty).
#include <cinema/dialogs.h>
#include <cinema/general.h>
#include <maxon/output.h>

#include "dialogs_state.h"
#include "detail/dialog_records.h"

#include <deque>
#include <mutex>
#include <set>

namespace cinema::hostgui {

Popups& ThePopups() {
  static auto* p = new Popups();
  return *p;
}

} // namespace cinema::hostgui

namespace {

using cinema::hostgui::Popups;
using cinema::hostgui::ThePopups;

// Flattens the menu in order; nesting beyond a sane depth is cut off rather than recursed.
void Read(const cinema::BaseContainer& menu, int depth, bool skipTitle, std::vector<hostdetail::PopupEntry>& out,
          std::set<int>& items) {
  using namespace cinema;
  if (depth > 16) return;
  for (Int32 i = 0; i < menu.GetCount(); ++i) {
    const Int32 id = menu.GetIndexId(i);
    const GeData* data = menu.GetIndexData(i);
    if (!data) continue;
    if (skipTitle && id == 1 && data->GetType() == DA_STRING) continue;
    hostdetail::PopupEntry e;
    e.depth = depth;
    e.id = id;
    if (data->GetType() == DA_CONTAINER) {
      const BaseContainer* sub = data->GetContainer();
      if (!sub) continue;
      e.submenu = true;
      e.text = sub->GetString(1).GetUtf8();
      out.push_back(e);
      Read(*sub, depth + 1, true, out, items);
      continue;
    }
    if (data->GetType() != DA_STRING) continue;
    e.text = data->GetString().GetUtf8();
    e.separator = id == 0 && e.text.empty();
    if (!e.separator && id != 0) items.insert(id);
    out.push_back(e);
  }
}

} // namespace

namespace cinema {

Int32 ShowPopupMenu(GeDialog* parent, Int32 x, Int32 y, const BaseContainer& menu, Int32 flags) {
  (void)parent;
  const bool onMain = GeIsMainThread();
  if (!onMain) maxon::DiagnosticOutput("host: ShowPopupMenu called off the main thread");
  hostdetail::ShownPopup shown;
  shown.x = x;
  shown.y = y;
  shown.atMouse = x == MOUSEPOS && y == MOUSEPOS;
  shown.flags = flags;
  shown.onMainThread = onMain;
  std::set<int> items;
  Read(menu, 0, false, shown.entries, items);
  Popups& p = ThePopups();
  std::lock_guard guard(p.lock);
  if (!p.answers.empty()) {
    const int answer = p.answers.front();
    p.answers.pop_front();
    // Only an item the menu offers can be chosen.
    if (onMain && items.count(answer)) shown.answer = answer;
  }
  p.shown.push_back(shown);
  return shown.answer;
}

} // namespace cinema
