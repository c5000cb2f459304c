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
  maxon::RamDiskRef released;  // the disk and its files go after the lock is let go
  std::lock_guard guard(g_ramDiskMutex);
  released.swap(g_ramDisk);
  g_ramDiskRoot = maxon::Url();
}

} // namespace cinema
