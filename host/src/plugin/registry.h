// What the rest of the host asks of the plug-in registry.
#pragma once

#include <cinema/bitmap.h>
#include <cinema/customgui.h>
#include <cinema/plugins.h>

#include "detail/system_records.h"
#include "detail/testing_api.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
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
BWHOST_TESTING_API bool FindNodePlugin(cinema::Int32 family, cinema::Int32 id, NodePlugin& out);
// The name an object plug-in of that type registered with; empty for the host's own types.
std::string ObjectPluginName(cinema::Int32 type);
// The disk level a custom data type was registered with (0 when unknown): the level its
// values in this host's files were written at.
cinema::Int32 DataTypeDiskLevel(cinema::Int32 id);
// Scene hooks in registration order.
std::vector<NodePlugin> SceneHooks();
// A registered tool (owned by the registry), or null.
BWHOST_TESTING_API cinema::ToolData* FindTool(cinema::Int32 id);

// Every registration attempt and what the host keeps for plug-ins.
struct Registry {
  std::recursive_mutex lock;  // guards every member
  std::vector<hostdetail::Registration> records;
  int attempts = 0;
  int failAt = 0;
  std::map<std::pair<cinema::Int32, cinema::Int32>, NodePlugin> nodes;  // (family, id)
  std::vector<NodePlugin> hooks;
  std::map<std::pair<int, cinema::Int32>, bool> taken;  // (kind, id)
  std::map<cinema::Int32, std::unique_ptr<cinema::CommandData>> commands;
  std::map<cinema::Int32, std::unique_ptr<cinema::ToolData>> tools;
  std::map<cinema::Int32, std::unique_ptr<cinema::CustomDataTypeClass>> dataTypes;
  std::map<cinema::Int32, cinema::Int32> dataTypeLevels;
  std::map<cinema::Int32, std::unique_ptr<cinema::CustomGuiData>> guis;
  std::map<cinema::Int32, cinema::C4DLibrary*> libraries;
  std::map<cinema::Int32, std::string> descriptions;
  std::map<cinema::Int32, cinema::BaseBitmap*> icons;
};
BWHOST_TESTING_API Registry& TheRegistry();
// A copy of the registration attempts so far.
BWHOST_TESTING_API std::vector<hostdetail::Registration> Registrations();

} // namespace hostreg
