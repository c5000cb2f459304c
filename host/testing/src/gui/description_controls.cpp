// Test controls of descriptions and preferences pages: the folders searched for
// resources, and a fresh page object.
#include <cinema/plugins.h>

#include "gui/gui_state.h"
#include "host_testing_gui.h"
#include "plugin/registry.h"

#include <memory>
#include <string>

namespace hosttest {

void AddResourceFolder(const std::string& folder) { cinema::hostgui::AddResourceFolder(folder); }

void ClearResourceFolders() { cinema::hostgui::ClearResourceFolders(); }

std::unique_ptr<cinema::NodeData> AllocPrefsPage(cinema::Int32 id) {
  hostreg::NodePlugin plugin;
  if (!hostreg::FindNodePlugin(0, id, plugin) || !plugin.allocator) return nullptr;
  return std::unique_ptr<cinema::NodeData>(plugin.allocator());
}

} // namespace hosttest
