// World preferences per plug-in id, saved as one HyperFile; and plug-in string resources.
#include <cinema/files.h>
#include <cinema/general.h>

#include "host_testing.h"
#include "host_testing_gui.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace {

using namespace cinema;

constexpr Int32 kPrefsIdent = 0x42575046;  // 'BWPF'

struct World {
  std::mutex lock;  // guards containers (the map; each container guards its own values) and file
  // Containers are never freed while the process runs, so handed-out pointers stay valid.
  std::map<Int32, std::unique_ptr<BaseContainer>> containers;
  std::vector<std::unique_ptr<BaseContainer>> retired;  // reset containers, kept for late readers
  std::string file;
};
World& TheWorld() {
  static World* w = new World();
  return *w;
}

std::string PrefsFile(World& w) {
  if (!w.file.empty()) return w.file;
  return (GeGetStartupWritePath() + Filename(String("world_prefs.bwp"))).GetString().GetUtf8();
}

BaseContainer* Slot(World& w, Int32 id, bool create) {
  auto it = w.containers.find(id);
  if (it != w.containers.end()) return it->second.get();
  if (!create) return nullptr;
  auto bc = std::make_unique<BaseContainer>(id);
  bc->MakeThreadSafe();
  BaseContainer* raw = bc.get();
  w.containers[id] = std::move(bc);
  return raw;
}

} // namespace

namespace cinema {

BaseContainer* GetWorldPluginData(Int32 id) {
  World& w = TheWorld();
  std::lock_guard guard(w.lock);
  return Slot(w, id, false);
}

Bool SetWorldPluginData(Int32 id, const BaseContainer& bc, Bool add) {
  World& w = TheWorld();
  std::lock_guard guard(w.lock);
  BaseContainer* slot = Slot(w, id, true);
  BaseContainer copy(bc);
  if (!add) {
    // One assignment under the container's lock: a reader never sees it half replaced.
    copy.SetId(id);
    *slot = copy;
    return true;
  }
  for (Int32 i = 0; i < copy.GetCount(); ++i) slot->SetData(copy.GetIndexId(i), *copy.GetIndexData(i));
  return true;
}

Bool SaveWorldPreferences() {
  World& w = TheWorld();
  std::lock_guard guard(w.lock);
  HyperFile hf;
  const std::string path = PrefsFile(w);
  if (!hf.Open(kPrefsIdent, Filename(String(path)), FILEOPEN::WRITE)) return false;
  hf.WriteInt32(static_cast<Int32>(w.containers.size()));
  for (auto& [id, bc] : w.containers) {
    hf.WriteInt32(id);
    hf.WriteContainer(BaseContainer(*bc));
  }
  return hf.Close();
}

Bool GeResource::Init(const Filename& path) {
  Free();
  if (path.IsEmpty() || !GeFExist(path + Filename(String("res")), true)) return false;
  _path = path;
  _loaded = true;
  hosttest::AddResourceFolder(path.GetString().GetUtf8());
  return true;
}

void GeResource::Free() {
  _loaded = false;
  _path = Filename();
}

String GeResource::LoadString(Int32) const { return {}; }

} // namespace cinema

namespace hosttest {

void SetPreferencesFile(const std::string& path) {
  World& w = TheWorld();
  std::lock_guard guard(w.lock);
  w.file = path;
}

bool LoadWorldPreferences() {
  World& w = TheWorld();
  std::lock_guard guard(w.lock);
  HyperFile hf;
  if (!hf.Open(kPrefsIdent, Filename(String(PrefsFile(w))), FILEOPEN::READ)) return false;
  Int32 count = 0;
  if (!hf.ReadInt32(&count) || count < 0) return false;
  std::map<Int32, BaseContainer> loaded;
  for (Int32 i = 0; i < count; ++i) {
    Int32 id = 0;
    BaseContainer bc;
    if (!hf.ReadInt32(&id) || !hf.ReadContainer(&bc)) return false;  // a damaged file changes nothing
    loaded[id] = bc;
  }
  for (auto& [id, bc] : loaded) {
    bc.SetId(id);
    *Slot(w, id, true) = bc;
  }
  return true;
}

void ResetWorldPreferences() {
  World& w = TheWorld();
  std::lock_guard guard(w.lock);
  for (auto& [id, bc] : w.containers) {
    bc->FlushAll();
    w.retired.push_back(std::move(bc));
  }
  w.containers.clear();
}

} // namespace hosttest
