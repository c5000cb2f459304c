// The entry point every plug-in module exports, and the module's own records (its path
// and string resources). Linked into each plug-in module.
#include <cinema/general.h>
#include <cinema/main.h>

#include <atomic>
#include <exception>
#include <string>

namespace cinema {

GeResource g_resource;

namespace {
std::atomic<Int32> g_initCount{0};
std::string g_pluginPath;  // written by action 1 before anything of the plug-in runs
} // namespace

Filename GeGetPluginPath() { return Filename(String(g_pluginPath)); }

Bool GeResource::Init() { return Init(GeGetPluginPath()); }

} // namespace cinema

using namespace cinema;

extern "C" __attribute__((visibility("default"))) Int32 c4d_main(Int32 action, void* p1, void* p2, void* p3) {
  (void)p3;
  // No exception may cross into the host.
  try {
    switch (action) {
      case PLUGINACTION_INIT: {
        if (g_initCount.fetch_add(1) != 0) return 1;
        const auto* info = static_cast<const HostStartInfo*>(p1);
        if (!info || info->apiVersion < HOST_API_VERSION || !info->pluginPath || !*info->pluginPath) {
          g_initCount.fetch_sub(1);
          return -3;
        }
        g_pluginPath = info->pluginPath;
        return 1;
      }
      case PLUGINACTION_START:
        return PluginStart() ? 1 : -1;
      case PLUGINACTION_END:
        if (g_initCount.load() > 0 && g_initCount.fetch_sub(1) == 1) {
          PluginEnd();
          g_resource.Free();
          g_pluginPath.clear();
        }
        return 1;
      case PLUGINACTION_REVISION:
        return PLUGIN_API_REVISION;
      case PLUGINACTION_MESSAGE:
        return PluginMessage(static_cast<Int32>(reinterpret_cast<std::intptr_t>(p1)), p2) ? 1 : -1;
      default:
        return -1;
    }
  } catch (...) {
    return -1;
  }
}
