// The in-memory store of baked slide images (a host RAM disk), freed at end of activity.
#include "shader/texture_ramdisk.h"

#include "ground/plugin_registrations.h"

#include <atomic>
#include <mutex>

namespace cinema {
namespace {

std::mutex g_ramDiskLock;  // guards g_ramDisk and g_ramDiskRoot
maxon::RamDiskRef g_ramDisk;
maxon::Url g_ramDiskRoot;
// Only one failure line per process, whichever thread fails first.
std::atomic<bool> g_ramDiskReported{false};

constexpr const char* kRamDiskId = "net.quendry.beamwright.textures";

// A file on the RAM disk, with a reference to the disk that the caller holds while it
// writes, tests or deletes, so that a release meanwhile cannot drop the file under it.
struct RamDiskFileRef {
  maxon::RamDiskRef disk;
  maxon::Url url;
};

// With create false, no disk is made: there is nothing to find or delete on a disk that
// does not exist (after the release at end of activity).
maxon::Result<RamDiskFileRef> RamDiskFile(const String& name, bool create = true) {
  std::lock_guard guard(g_ramDiskLock);
  if (g_ramDiskRoot.IsEmpty()) {
    if (!create) return maxon::Error("no RAM disk");
    auto created = maxon::RamDiskInterface::Create(String(kRamDiskId));
    if (!created) created = maxon::RamDiskInterface::Create();
    if (!created) return created.GetError();
    auto root = created.GetValue()->GetRoot();
    if (!root) return root.GetError();
    g_ramDiskRoot = root.GetValue();
    g_ramDisk = created.GetValue();
  }
  auto url = g_ramDiskRoot.Append(name);
  if (!url) return url.GetError();
  return RamDiskFileRef{g_ramDisk, url.GetValue()};
}

void ReportOnce(const char* format, const std::string& detail) {
  if (!g_ramDiskReported.exchange(true)) maxon::ApplicationOutput(String(format), detail);
}

} // namespace

Bool TextureRamDiskSave(const BaseBitmap* bitmap, const String& name, Int32 format, String& outPath) {
  if (!bitmap) return false;
  auto file = RamDiskFile(name);
  if (!file) {
    ReportOnce("[Projector] texture RAM disk unavailable: @", file.GetError().GetMessageText());
    return false;
  }
  const maxon::Url& url = file.GetValue().url;
  if (bitmap->Save(MaxonConvert(url), format, nullptr, SAVEBIT::NONE) != IMAGERESULT::OK) {
    ReportOnce("[Projector] cannot write texture @", url.ToString().GetUtf8());
    return false;
  }
  outPath = url.ToString();
  return true;
}

Bool TextureRamDiskExists(const String& name) {
  if (name.IsEmpty()) return false;
  auto file = RamDiskFile(name, false);
  return file && file.GetValue().url.IoDetect() == maxon::IODETECT::FILE;
}

void TextureRamDiskDelete(const String& name) {
  if (name.IsEmpty()) return;
  if (auto file = RamDiskFile(name, false)) (void)file.GetValue().url.IoDelete(false, false);
}

void FreeTextureRamDisk() {
  maxon::RamDiskRef released;  // the disk and its files go after the lock is let go
  std::lock_guard guard(g_ramDiskLock);
  released.swap(g_ramDisk);
  g_ramDiskRoot = maxon::Url();
}

} // namespace cinema
