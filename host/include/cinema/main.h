// The entry protocol between the host and a plug-in module.
#pragma once

#include <cinema/types.h>

namespace cinema {

// Defined by the plug-in.
Bool PluginStart();
void PluginEnd();
Bool PluginMessage(Int32 id, void* data);

// Actions of the entry point.
enum : Int32 {
  PLUGINACTION_INIT = 1,
  PLUGINACTION_START = 2,
  PLUGINACTION_END = 3,
  PLUGINACTION_REVISION = 4,
  PLUGINACTION_MESSAGE = 6,
};
// Messages.
enum : Int32 {
  PLUGINMSG_INIT_RESOURCES = 1,
  PLUGINMSG_END_OF_ACTIVITY = 1001,
  PLUGINMSG_COMMAND_LINE = 1002,
  PLUGINMSG_HOST_STARTED = 450000215,
};
constexpr Int32 HOST_API_VERSION = 2026000;
constexpr Int32 PLUGIN_API_REVISION = 5;

// Handed over with action 1.
struct HostStartInfo {
  Int32 apiVersion = HOST_API_VERSION;
  const char* pluginPath = nullptr;
};

// Payload of message 1002, owned by the host and valid during the call.
struct PluginCommandLine {
  Int32 argc = 0;
  char** argv = nullptr;
};

// The resource object of the calling plug-in.
class GeResource;
extern GeResource g_resource;

} // namespace cinema

// action 1: p1 = HostStartInfo*; action 6: p1 = message id (as an integer), p2 = data.
extern "C" cinema::Int32 c4d_main(cinema::Int32 action, void* p1, void* p2, void* p3);
