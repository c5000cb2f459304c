// The in-memory store of baked slide images (a host RAM disk), freed at end of activity.
#include "../main/plugin_registrations.h"

#include <mutex>

namespace cinema {
namespace {
std::mutex g_ramDiskMutex;  // guards g_ramDisk and g_ramDiskRoot
maxon::RamDiskRef g_ramDisk;
maxon::Url g_ramDiskRoot;
} // namespace

void FreeTextureRamDisk() {
  maxon::RamDiskRef released;
  {
    std::lock_guard guard(g_ramDiskMutex);
    released = std::move(g_ramDisk);
    g_ramDisk.reset();
    g_ramDiskRoot = maxon::Url();
  }
}

} // namespace cinema
