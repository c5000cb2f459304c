// Test controls of the plug-in registry: the attempts so far, a failing attempt, a fresh
// registry, and the icons the host keeps.
#include <cinema/bitmap.h>

#include "host_testing.h"
#include "plugin/registry.h"

#include <mutex>
#include <vector>

namespace hosttest {

using hostreg::Registry;
using hostreg::TheRegistry;

// Reads and steers the registry that plug-ins enter themselves in. A test can list the attempts,
// make a later one fail, look up an icon or empty the registry for a fresh start. The functions
// here that use the Registry object directly hold its lock.
const char* KindName(PluginKind kind) {
  switch (kind) {
    case PluginKind::OBJECT: return "object";
    case PluginKind::TAG: return "tag";
    case PluginKind::COMMAND: return "command";
    case PluginKind::TOOL: return "tool";
    case PluginKind::SHADER: return "shader";
    case PluginKind::SCENEHOOK: return "scenehook";
    case PluginKind::VIDEOPOST: return "videopost";
    case PluginKind::DATATYPE: return "datatype";
    case PluginKind::CUSTOMGUI: return "customgui";
    case PluginKind::PREFERENCES: return "preferences";
    case PluginKind::LIBRARY: return "library";
    case PluginKind::DESCRIPTION: return "description";
    case PluginKind::ICON: return "icon";
  }
  return "?";
}

std::vector<Registration> Registrations() { return hostreg::Registrations(); }

void FailRegistration(int n) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  // Counts from the attempts already made: after 4 attempts, an n of 2 stores 6. Zero or less
  // stores 0, the same value a reset leaves.
  r.failAt = n > 0 ? r.attempts + n : 0;
}

void ResetRegistrations() {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  r.records.clear();
  r.attempts = 0;
  r.failAt = 0;
  r.nodes.clear();
  r.hooks.clear();
  r.taken.clear();
  r.commands.clear();
  r.tools.clear();
  r.dataTypes.clear();
  r.guis.clear();
  r.libraries.clear();
  r.descriptions.clear();
  // The map holds plain pointers, so the bitmaps must be freed before it is cleared. Pointers
  // obtained from RegisteredIcon are invalid from here on.
  for (auto& [id, bmp] : r.icons) cinema::BaseBitmap::Free(bmp);
  r.icons.clear();
}

const cinema::BaseBitmap* RegisteredIcon(Int32 id) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  auto it = r.icons.find(id);
  return it == r.icons.end() ? nullptr : it->second;
}

} // namespace hosttest
