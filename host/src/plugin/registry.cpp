// The plug-in registry: every registration in order, the node plug-ins by family, and
// the objects the host keeps for plug-ins (commands, tools, data types, GUIs, icons).
#include "registry.h"
#include "../scene/document_state.h"

#include "data/builtin_types.h"
#include "gui/gui_state.h"

#include <cinema/bitmap.h>
#include <cinema/scene.h>
#include <cinema/general.h>
#include <cinema/customgui.h>

#include "detail/system_records.h"

#include <map>
#include <memory>
#include <mutex>

namespace hostreg {

Registry& TheRegistry() {
  static Registry* r = new Registry();  // lives to the end of the process: plug-ins may call in late
  return *r;
}

// Returns a copy, so the caller can walk it without the lock while more registrations arrive.
std::vector<hostdetail::Registration> Registrations() {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  return r.records;
}

} // namespace hostreg

namespace {

using namespace cinema;
using hostdetail::PluginKind;

// Preferences share the node map with the other families and are kept apart by this key.
constexpr Int32 kPrefsFamily = 0;

using hostreg::Registry;
using hostreg::TheRegistry;

// Records an attempt and decides whether it is taken: not when a test asked this one to
// fail, not when the id is already taken for this kind, not without a valid id.
bool Record(PluginKind kind, Int32 id, const String& name, Int32 info, const String& description, Int32 priority,
            Int32 disklevel, bool hasIcon, bool valid) {
  // The caller must hold the lock, since the counter, the taken ids and the records change
  // together.
  Registry& r = TheRegistry();
  // Counts refused attempts too, starting at 1. With failAt at 3 the third attempt is refused; 0
  // turns this off.
  const int number = ++r.attempts;
  bool accepted = valid && (r.failAt == 0 || number != r.failAt);
  // The key is kind and id together, so an object and a tag may share an id, but two objects may
  // not.
  if (accepted && r.taken.count({int(kind), id})) accepted = false;
  if (accepted) r.taken[{int(kind), id}] = true;
  // Refused attempts are stored as well, so readers of the records must look at the accepted flag.
  r.records.push_back({number, kind, id, name.GetUtf8(), info, description.GetUtf8(), priority, disklevel, hasIcon,
                       accepted});
  return accepted;
}

// Stores a clone the registry owns and frees the one it replaces; the caller keeps its own bitmap.
// Icons are keyed by id alone, so plug-ins of different kinds with the same id share one slot and
// the last icon wins. If cloning fails, the earlier icon stays. Call it with the lock held.
void KeepIcon(Int32 id, const BaseBitmap* icon) {
  if (!icon) return;
  Registry& r = TheRegistry();
  BaseBitmap* copy = icon->GetClone();
  if (!copy) return;
  if (auto it = r.icons.find(id); it != r.icons.end()) BaseBitmap::Free(it->second);
  r.icons[id] = copy;
}

bool RegisterNode(PluginKind kind, Int32 family, Int32 id, const String& name, Int32 info, DataAllocator* allocator,
                  const String& description, const BaseBitmap* icon, Int32 disklevel, Int32 priority) {
  // Common path of all node kinds. A null allocator or an id of zero or less is still recorded,
  // but as refused, and then nothing else is stored.
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  if (!Record(kind, id, name, info, description, priority, disklevel, icon != nullptr, allocator != nullptr && id > 0))
    return false;
  hostreg::NodePlugin plugin{id, allocator, info, disklevel, priority};
  r.nodes[{family, id}] = plugin;
  // Hooks are also kept in a list, which preserves registration order for SceneHooks.
  if (family == SHbase) r.hooks.push_back(plugin);
  KeepIcon(id, icon);
  return true;
}

} // namespace

namespace hostreg {

// An unknown id gives 0, the same answer as a type registered at level 0.
Int32 DataTypeDiskLevel(Int32 id) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  const auto it = r.dataTypeLevels.find(id);
  return it == r.dataTypeLevels.end() ? 0 : it->second;
}

// Skips refused attempts, which may carry the same id under another name. Record accepts an id
// once per kind, so the first match is the only one. Empty when there is none.
std::string ObjectPluginName(Int32 type) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  for (const hostdetail::Registration& record : r.records)
    if (record.accepted && record.kind == PluginKind::OBJECT && record.id == type) return record.name;
  return std::string();
}

// Copies the entry out under the lock; out is left untouched when nothing is found.
bool FindNodePlugin(Int32 family, Int32 id, NodePlugin& out) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  auto it = r.nodes.find({family, id});
  if (it == r.nodes.end()) return false;
  out = it->second;
  return true;
}

std::vector<NodePlugin> SceneHooks() {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  return r.hooks;
}

// The registry keeps ownership, so the caller must not delete the tool. A later registration
// cannot replace it, because Record refuses a taken id.
cinema::ToolData* FindTool(Int32 id) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  auto it = r.tools.find(id);
  return it == r.tools.end() ? nullptr : it->second.get();
}

} // namespace hostreg

namespace cinema {

Bool RegisterObjectPlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator, const String& description,
                          const BaseBitmap* icon, Int32 disklevel) {
  return RegisterNode(PluginKind::OBJECT, Obase, id, name, info, allocator, description, icon, disklevel, 0);
}

Bool RegisterTagPlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator, const String& description,
                       const BaseBitmap* icon, Int32 disklevel) {
  return RegisterNode(PluginKind::TAG, Tbase, id, name, info, allocator, description, icon, disklevel, 0);
}

Bool RegisterShaderPlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator, const String& description,
                          Int32 disklevel) {
  return RegisterNode(PluginKind::SHADER, Xbase, id, name, info, allocator, description, nullptr, disklevel, 0);
}

Bool RegisterSceneHookPlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator, Int32 priority,
                             Int32 disklevel) {
  // RegisterNode has released the lock when it returns, so the documents are updated without
  // holding it.
  if (!RegisterNode(PluginKind::SCENEHOOK, SHbase, id, name, info, allocator, String(), nullptr, disklevel, priority))
    return false;
  // Documents made before the hook came (the active one, at start-up) get it too.
  AddMissingSceneHooks();
  return true;
}

Bool RegisterVideoPostPlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator,
                             const String& description, Int32 disklevel, Int32 priority) {
  return RegisterNode(PluginKind::VIDEOPOST, VPbase, id, name, info, allocator, description, nullptr, disklevel, priority);
}

Bool PrefsDialogObject::Register(Int32 id, DataAllocator* allocator, const String& name, const String& description,
                                 Int32 parentId, Int32 sortId) {
  (void)parentId;
  // sortId is stored as the priority; info and disk level are fixed at 0.
  return RegisterNode(PluginKind::PREFERENCES, kPrefsFamily, id, name, 0, allocator, description, nullptr, 0, sortId);
}

Bool RegisterCommandPlugin(Int32 id, const String& name, Int32 info, const BaseBitmap* icon, const String& help,
                           CommandData* data) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  // Takes ownership before anything can be refused, so data is deleted on failure and the caller
  // must not use it after a false result. As owned is declared after guard it is destroyed first,
  // which means a refused object is deleted while the lock is still held.
  std::unique_ptr<CommandData> owned(data);
  if (!Record(PluginKind::COMMAND, id, name, info, help, 0, 0, icon != nullptr, data != nullptr && id > 0)) return false;
  r.commands[id] = std::move(owned);
  KeepIcon(id, icon);
  return true;
}

Bool RegisterToolPlugin(Int32 id, const String& name, Int32 info, const BaseBitmap* icon, const String& help,
                        ToolData* data) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  std::unique_ptr<ToolData> owned(data);
  // A described tool that names an id names its own: one naming another would never find
  // its settings.
  const auto* described = dynamic_cast<const DescriptionToolData*>(data);
  // 0 means the tool is not a described one or names no id, and both pass. A tool registered as
  // 1001 may name 0 or 1001; naming 1002 gets it refused.
  const Int32 named = described ? described->GetToolPluginId() : 0;
  const bool ok = data != nullptr && id > 0 && (named == 0 || named == id);
  if (!Record(PluginKind::TOOL, id, name, info, help, 0, 0, icon != nullptr, ok)) return false;
  r.tools[id] = std::move(owned);
  KeepIcon(id, icon);
  return true;
}

Bool RegisterCustomDataTypePlugin(const String& name, Int32 info, CustomDataTypeClass* dat, Int32 disklevel) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  std::unique_ptr<CustomDataTypeClass> owned(dat);
  // The id comes from the class itself. A null pointer gives id 0, so the attempt is recorded and
  // refused without being dereferenced.
  const Int32 id = dat ? dat->GetId() : 0;
  if (!Record(PluginKind::DATATYPE, id, name, info, String(), 0, disklevel, false, dat != nullptr && id > 0)) return false;
  r.dataTypes[id] = std::move(owned);
  // Kept in a map of its own, which is what DataTypeDiskLevel reads.
  r.dataTypeLevels[id] = disklevel;
  return true;
}

Bool RegisterCustomGuiPlugin(const String& name, Int32 info, CustomGuiData* dat) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  // Ownership passes here as for commands: a refused GUI class is deleted on return.
  std::unique_ptr<CustomGuiData> owned(dat);
  const Int32 id = dat ? dat->GetId() : 0;
  if (!Record(PluginKind::CUSTOMGUI, id, name, info, String(), 0, 0, false, dat != nullptr && id > 0)) return false;
  r.guis[id] = std::move(owned);
  return true;
}

Bool CallCommand(Int32 id) {
  // Commands run on the main thread only; a call from another thread is turned down before any
  // lookup.
  if (!GeIsMainThread()) return false;
  CommandData* command = nullptr;
  {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.commands.find(id);
    if (it != r.commands.end()) command = it->second.get();
  }
  // Outside the lock: a command may register or look up plug-ins itself.
  BaseDocument* doc = GetActiveDocument();
  // The state is asked right before running, with the active document, so a command that is
  // currently disabled returns false and is not executed.
  if (!command || !(command->GetState(doc, nullptr) & CommandData::CMD_ENABLED)) return false;
  return command->Execute(doc, nullptr);
}

// Unlike CallCommand, this checks neither the thread nor the enabled state. The lock is again
// released before the plug-in's own code runs.
Bool RestoreCommandLayout(Int32 id, void* secret) {
  CommandData* command = nullptr;
  {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.commands.find(id);
    if (it != r.commands.end()) command = it->second.get();
  }
  return command && command->RestoreLayout(secret);
}

// Registered GUIs come first and the built-in ones fill the gaps, so a plug-in can take over a
// built-in id. FindCustomDataTypePlugin looks in the opposite order.
CustomGuiData* FindCustomGuiPlugin(Int32 id) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  auto it = r.guis.find(id);
  return it == r.guis.end() ? hostgui::BuiltInCustomGui(id) : it->second.get();
}

void CustomGuiData::Free(iCustomGui* gui, void* userData) {
  (void)userData;
  delete gui;
}

// Stores the caller's pointer without taking ownership, so lib must outlive its use through the
// registry. Its version and size fields are written only once the attempt is accepted; the version
// also goes into the record's info field.
Bool InstallLibrary(Int32 id, C4DLibrary* lib, Int32 version, Int32 size) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  if (!Record(PluginKind::LIBRARY, id, String(), version, String(), 0, 0, false, lib != nullptr && id > 0 && size > 0))
    return false;
  lib->version = version;
  lib->size = size;
  r.libraries[id] = lib;
  return true;
}

Bool RegisterDescription(Int32 id, const String& name) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  // The name fills both the name and description fields of the record; an empty one is refused.
  if (!Record(PluginKind::DESCRIPTION, id, name, 0, name, 0, 0, false, id > 0 && name.IsPopulated())) return false;
  r.descriptions[id] = name.GetUtf8();
  return true;
}

// The region and flags are ignored and the whole bitmap is cloned. ICON ids are counted apart from
// other kinds, so an icon registered under a command's id is accepted and replaces the one that
// came with the command.
Bool RegisterIcon(Int32 id, const BaseBitmap* bmp, Int32 x, Int32 y, Int32 w, Int32 h, Int32 flags) {
  (void)x; (void)y; (void)w; (void)h; (void)flags;
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  if (!Record(PluginKind::ICON, id, String(), 0, String(), 0, 0, bmp != nullptr, bmp != nullptr && id > 0)) return false;
  KeepIcon(id, bmp);
  return true;
}

CustomDataTypeClass* FindCustomDataTypePlugin(Int32 type) {
  // Built-in types win over registered ones and are looked up before the lock is taken.
  if (CustomDataTypeClass* builtin = hostbuiltin::FindBuiltinDataType(type)) return builtin;
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  auto it = r.dataTypes.find(type);
  return it == r.dataTypes.end() ? nullptr : it->second.get();
}

} // namespace cinema
