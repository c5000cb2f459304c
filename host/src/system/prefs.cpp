// World preferences per plug-in id, saved as one HyperFile; and plug-in string resources.
#include <cinema/files.h>
#include <cinema/general.h>
#include <maxon/output.h>

#include "gui/gui_state.h"
#include "system_state.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace {

using namespace cinema;

constexpr Int32 kPrefsIdent = 0x42575046;  // 'BWPF'
// The host's own container is kept beside the plug-ins' under an id no plug-in has.
constexpr Int32 kHostContainerId = 0;

struct World {
  std::mutex lock;  // guards containers (the map; each container guards its own values) and file
  // Containers are never freed while the process runs, so handed-out pointers stay valid.
  std::map<Int32, std::unique_ptr<BaseContainer>> containers;
  std::vector<std::unique_ptr<BaseContainer>> retired;  // reset containers, kept for late readers
  std::string file;
  // A file that could not be read nor moved aside: never saved over, reported once.
  std::string kept;
  int saves = 0;  // calls of SaveWorldPreferences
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

// The preferences answer their defaults when their file cannot be read, so that file would
// be replaced on the next save and whatever the user chose (automatic updates off, say) lost
// without a word. It is moved aside instead, or, when it cannot be moved, never saved over.
void KeepUnreadable(World& w, const std::string& path, const char* why) {
  namespace fs = std::filesystem;
  const fs::path file = fs::u8path(path);
  std::error_code ec;
  for (int n = 1; n <= 100; ++n) {
    fs::path aside = file;
    aside += n == 1 ? std::string(".damaged") : ".damaged-" + std::to_string(n);
    if (fs::exists(fs::symlink_status(aside, ec))) continue;
    fs::rename(file, aside, ec);
    if (ec) break;
    maxon::ApplicationOutput("Preferences file @ @; kept as @, defaults are in use", path, why, aside.string());
    return;
  }
  if (w.kept == path) return;
  w.kept = path;
  maxon::ApplicationOutput("Preferences file @ @ and cannot be moved aside; defaults are in use and it is not saved over",
                           path, why);
}

} // namespace

namespace cinema {

BaseContainer* GetWorldPluginData(Int32 id) {
  if (id == kHostContainerId) return nullptr;
  World& w = TheWorld();
  std::lock_guard guard(w.lock);
  return Slot(w, id, false);
}

BaseContainer* GetWorldContainerInstance() {
  World& w = TheWorld();
  std::lock_guard guard(w.lock);
  const bool fresh = w.containers.find(kHostContainerId) == w.containers.end();
  BaseContainer* bc = Slot(w, kHostContainerId, true);
  if (fresh) {
    bc->SetInt32(WPREF_MAX_VIEWPORT_LIGHTS, 20);
    bc->SetInt32(WPREF_MAX_SHADOW_LIGHTS, 40);
  }
  return bc;
}

Bool SetWorldPluginData(Int32 id, const BaseContainer& bc, Bool add) {
  if (id == kHostContainerId) return false;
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
  GetWorldContainerInstance();  // the host's own settings are always written
  World& w = TheWorld();
  std::lock_guard guard(w.lock);
  ++w.saves;
  HyperFile hf;
  const std::string path = PrefsFile(w);
  if (path == w.kept) return false;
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
  cinema::hostgui::AddResourceFolder(path.GetString().GetUtf8());
  return true;
}

void GeResource::Free() {
  _loaded = false;
  _path = Filename();
}

String GeResource::LoadString(Int32) const { return {}; }

} // namespace cinema

namespace hostprefs {

using namespace cinema;

void SetPreferencesFile(const std::string& path) {
  World& w = TheWorld();
  std::lock_guard guard(w.lock);
  w.file = path;
}

bool LoadWorldPreferences() {
  World& w = TheWorld();
  std::lock_guard guard(w.lock);
  const std::string path = PrefsFile(w);
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::u8path(path), ec) && !ec) return false;  // first start
  HyperFile hf;
  if (!hf.Open(kPrefsIdent, Filename(String(path)), FILEOPEN::READ)) {
    KeepUnreadable(w, path, hf.GetError() == FILEERROR::OPEN ? "cannot be read" : "is not a preferences file");
    return false;
  }
  // A damaged file changes nothing in memory.
  Int32 count = 0;
  if (!hf.ReadInt32(&count) || count < 0) {
    KeepUnreadable(w, path, "is damaged");
    return false;
  }
  std::map<Int32, BaseContainer> loaded;
  for (Int32 i = 0; i < count; ++i) {
    Int32 id = 0;
    BaseContainer bc;
    if (!hf.ReadInt32(&id) || !hf.ReadContainer(&bc)) {
      KeepUnreadable(w, path, "is damaged");
      return false;
    }
    loaded[id] = bc;
  }
  for (auto& [id, bc] : loaded) {
    bc.SetId(id);
    *Slot(w, id, true) = bc;
  }
  return true;
}

int WorldPreferencesSaveCount() {
  World& w = TheWorld();
  std::lock_guard guard(w.lock);
  return w.saves;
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

} // namespace hostprefs
