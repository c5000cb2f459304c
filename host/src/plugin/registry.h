// What the rest of the host asks of the plug-in registry.
#pragma once

#include <cinema/plugins.h>

#include <vector>

namespace hostreg {

struct NodePlugin {
  cinema::Int32 id = 0;
  cinema::DataAllocator* allocator = nullptr;
  cinema::Int32 info = 0;
  cinema::Int32 disklevel = 0;
  cinema::Int32 priority = 0;
};

// Registered node plug-ins by family (Obase, Tbase, Xbase, SHbase, VPbase, preferences = 0).
bool FindNodePlugin(cinema::Int32 family, cinema::Int32 id, NodePlugin& out);
// Scene hooks in registration order.
std::vector<NodePlugin> SceneHooks();
// A registered tool (owned by the registry), or null.
cinema::ToolData* FindTool(cinema::Int32 id);

} // namespace hostreg
