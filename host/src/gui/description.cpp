// Description resources: found below the resource folders of the loaded plug-ins.
#include <cinema/description.h>
#include <cinema/general.h>
#include <cinema/plugins.h>

#include "detail/system_records.h"
#include "gui/description_keys.h"
#include "gui/gui_state.h"
#include "plugin/registry.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

// Folders are kept in the order they were added, and LoadDescription searches them in that order,
// so the first folder holding a resource decides which file is used.
struct Roots {
  std::mutex lock;  // guards folders
  std::vector<std::string> folders;
};
// The object is created on first use and never deleted, so code that still runs during program
// exit can lock and read it.
Roots& TheRoots() {
  static Roots* r = new Roots();
  return *r;
}

// 1 << 20 is 1048576 bytes. A file of exactly that size is still read; one byte more makes the
// load fail.
constexpr std::uintmax_t kMaxResourceBytes = 1 << 20;

// A resource naming a type outside this set is refused as a whole, not just the one parameter.
const std::set<std::string>& Types() {
  static const std::set<std::string> types = {"real", "long", "bool", "gradient", "filename", "button",
                                              "string", "vector", "group", "custom"};
  return types;
}

// A missing key counts as success and leaves out at the default it came with. False means the key
// is there but is not a number, or not a finite one.
bool ReadNumber(const nlohmann::json& p, const char* key, Float& out) {
  auto it = p.find(key);
  if (it == p.end()) return true;
  if (!it->is_number()) return false;
  out = it->get<double>();
  return std::isfinite(out);
}

// Data types of the resource's kinds, as the description's elements carry them.
Int32 DataTypeOf(const std::string& type) {
  if (type == "real") return DA_REAL;
  // A bool is carried as a whole number, so both kinds share one data type.
  if (type == "long" || type == "bool") return DA_LONG;
  if (type == "string") return DA_STRING;
  if (type == "filename") return DA_FILENAME;
  if (type == "vector") return DA_VECTOR;
  if (type == "group") return DTYPE_GROUP;
  // Gradients, buttons and custom types end here. Parse then replces the value for a custom type
  // with the id the resource gives.
  return DA_NIL;
}

// One bad parameter fails the whole text. Parameters read before it are already in out by then, so
// the caller must pass a vector it can throw away.
bool Parse(const std::string& text, std::vector<DescriptionParameter>& out) {
  // With exceptions turned off by the last argument, malformed text gives a discarded value, which
  // the next line tests.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  auto params = doc.find("parameters");
  if (params == doc.end() || !params->is_array()) return false;
  std::set<Int32> seen;
  for (const auto& p : *params) {
    if (!p.is_object()) return false;
    auto id = p.find("id");
    auto type = p.find("type");
    auto label = p.find("label");
    if (id == p.end() || !id->is_number_integer() || type == p.end() || !type->is_string() || label == p.end() ||
        !label->is_string())
      return false;
    // The id is read as 64 bits and checked before it is narrowed; 4294967297 cast straight to 32
    // bits would turn into 1.
    const auto idValue = id->get<std::int64_t>();
    // Ids run from 1 to 0x7fffffff and are unique within a resource. Zero stays free because a
    // parent of 0 stands for no parent.
    if (idValue <= 0 || idValue > 0x7fffffff || !seen.insert(Int32(idValue)).second) return false;
    DescriptionParameter d;
    d.id = Int32(idValue);
    d.type = type->get<std::string>();
    if (!Types().count(d.type)) return false;
    d.label = String(label->get<std::string>());
    if (!ReadNumber(p, "min", d.min) || !ReadNumber(p, "max", d.max) || !ReadNumber(p, "step", d.step)) return false;
    // A range needs both ends. A lone min is stored in d.min but does not set hasRange, and equal
    // ends are accepted.
    d.hasRange = p.contains("min") && p.contains("max");
    if (d.hasRange && d.min > d.max) return false;
    if (auto below = p.find("notBelow"); below != p.end()) {
      // Only the id's range and its difference from the parameter's own id are checked, so it may
      // name a parameter further down the list.
      if (!below->is_number_integer() || below->get<std::int64_t>() <= 0 || below->get<std::int64_t>() > 0x7fffffff ||
          below->get<std::int64_t>() == idValue)
        return false;
      d.notBelow = Int32(below->get<std::int64_t>());
    }
    bool keepStored = false;
    if (auto keep = p.find("keepStored"); keep != p.end()) {
      if (!keep->is_boolean()) return false;
      keepStored = keep->get<bool>();
    }
    bool nodeChecks = false;
    if (auto checks = p.find("nodeChecks"); checks != p.end()) {
      if (!checks->is_boolean()) return false;
      nodeChecks = checks->get<bool>();
    }
    if (auto unit = p.find("unit"); unit != p.end()) {
      if (!unit->is_string()) return false;
      d.unit = unit->get<std::string>();
    }
    if (auto parent = p.find("parent"); parent != p.end()) {
      // Zero is allowed here, unlike for an id, and means the parameter has no parent.
      if (!parent->is_number_integer() || parent->get<std::int64_t>() < 0 || parent->get<std::int64_t>() > 0x7fffffff)
        return false;
      d.parent = Int32(parent->get<std::int64_t>());
    }
    d.dtype = DataTypeOf(d.type);
    // A custom data type names its registered id; a custom GUI and a cycle may go with any kind.
    if (auto dtype = p.find("datatype"); dtype != p.end()) {
      // Only a custom type may name its data type, and it has to: DataTypeOf knows none for it, so
      // the branch below refuses a custom parameter without one.
      if (d.type != "custom" || !dtype->is_number_integer() || dtype->get<std::int64_t>() <= 0 ||
          dtype->get<std::int64_t>() > 0x7fffffff)
        return false;
      d.dtype = Int32(dtype->get<std::int64_t>());
    } else if (d.type == "custom") {
      return false;
    }
    if (auto gui = p.find("customgui"); gui != p.end()) {
      if (!gui->is_number_integer() || gui->get<std::int64_t>() <= 0 || gui->get<std::int64_t>() > 0x7fffffff)
        return false;
      d.settings.SetInt32(DESC_CUSTOMGUI, Int32(gui->get<std::int64_t>()));
    }
    if (auto cycle = p.find("cycle"); cycle != p.end()) {
      // Cycle entries are keyed by whole numbers, so only "long" takes them. A "bool" is refused
      // even though it has the same data type.
      if (!cycle->is_array() || d.type != "long") return false;
      BaseContainer entries;
      std::set<Int32> keys;
      for (const auto& e : *cycle) {
        auto value = e.is_object() ? e.find("value") : e.end();
        auto entryLabel = e.is_object() ? e.find("label") : e.end();
        if (!e.is_object() || value == e.end() || !value->is_number_integer() || entryLabel == e.end() ||
            !entryLabel->is_string())
          return false;
        const auto key = value->get<std::int64_t>();
        // Entry values may be zero or negative, unlike ids, but two entries of one cycle may not
        // share a value.
        if (key < -0x7fffffff || key > 0x7fffffff || !keys.insert(Int32(key)).second) return false;
        entries.SetString(Int32(key), String(entryLabel->get<std::string>()));
      }
      // The container maps value to label: an entry with value 2 and label "Linear" becomes the
      // string "Linear" under key 2.
      d.settings.SetContainer(DESC_CYCLE, entries);
    }
    if (auto hidden = p.find("hidden"); hidden != p.end()) {
      if (!hidden->is_boolean()) return false;
      d.settings.SetBool(DESC_HIDE, hidden->get<bool>());
    }
    d.settings.SetString(DESC_NAME, d.label);
    d.settings.SetString(DESC_SHORT_NAME, d.label);
    // A step that is missing, zero or negative leaves no DESC_STEP entry in the settings.
    if (d.step > 0.0) d.settings.SetFloat(DESC_STEP, d.step);
    // Both flags are stored only when true, so an explicit false leaves the same settings as a
    // missing key.
    if (keepStored) d.settings.SetBool(hostgui::kDescKeepStored, true);
    if (nodeChecks) d.settings.SetBool(hostgui::kDescNodeChecks, true);
    out.push_back(std::move(d));
  }
  return true;
}

} // namespace

namespace cinema {

// The pointer leads into the parameter vector. Adding a parameter or loading another resource can
// invalidate it, so it must not be kept across such calls.
const DescriptionParameter* Description::Find(Int32 id) const {
  for (const auto& p : _parameters)
    if (p.id == id) return &p;
  return nullptr;
}

// Only the first level of the id is compared. The caller gets the stored settings themselves, so
// writing through the pointer changes this description.
BaseContainer* Description::GetParameterI(const DescID& id) {
  if (id.GetDepth() == 0) return nullptr;
  for (auto& p : _parameters)
    if (p.id == id[0].id) return &p.settings;
  return nullptr;
}

// Builds a fresh entry from the id's first level and the settings. When the id exists, the new
// entry replaces the old one whole, so a range or step read from a resource is not carried over.
Bool Description::SetParameter(const DescID& id, const BaseContainer& settings, const DescID& parent) {
  if (id.GetDepth() == 0 || id[0].id <= 0) return false;
  DescriptionParameter d;
  d.id = id[0].id;
  d.dtype = id[0].dtype;
  d.parent = parent.GetDepth() > 0 ? parent[0].id : 0;
  d.settings = settings;
  d.label = settings.GetString(DESC_NAME);
  for (auto& p : _parameters)
    if (p.id == d.id) {
      // Replacing in place keeps the parameter's position in the list.
      p = std::move(d);
      return true;
    }
  _parameters.push_back(std::move(d));
  _loaded = true;
  return true;
}

// Looks the id up among description registrations first, then tools, then node plug-ins. The first
// match that names a resource decides the result: if its file fails to load, the later sources are
// not tried.
Bool Description::LoadDescription(Int32 id) {
  using hostdetail::PluginKind;
  for (const auto& r : hostreg::Registrations())
    if (r.kind == PluginKind::DESCRIPTION && r.accepted && r.id == id) return LoadDescription(String(r.name));
  // A tool names its resource itself.
  if (auto* tool = dynamic_cast<DescriptionToolData*>(hostreg::FindTool(id))) {
    const String symbol = tool->GetResourceSymbol();
    if (!symbol.GetUtf8().empty()) return LoadDescription(symbol);
  }
  // Node plug-ins name their description resource when they register.
  for (const auto& r : hostreg::Registrations()) {
    const bool node = r.kind == PluginKind::OBJECT || r.kind == PluginKind::TAG || r.kind == PluginKind::SHADER ||
                      r.kind == PluginKind::VIDEOPOST;
    if (node && r.accepted && r.id == id && !r.description.empty()) return LoadDescription(String(r.description));
  }
  return false;
}

// The name becomes part of a file path, so an empty name and one containing a slash or ".." are
// refused. On failure the parameters, name and loaded state stay as they were.
Bool Description::LoadDescription(const String& name) {
  const std::string file = name.GetUtf8();
  if (file.empty() || file.find('/') != std::string::npos || file.find("..") != std::string::npos) return false;
  std::vector<std::string> folders;
  {
    Roots& roots = TheRoots();
    std::lock_guard guard(roots.lock);
    // The list is copied so that the lock is not held while files are read and parsed.
    folders = roots.folders;
  }
  for (const auto& folder : folders) {
    const fs::path path = fs::path(folder) / "res" / "description" / (file + ".json");
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // Only a file whose size cannot be read, such as a missing one, sends the search on to the
    // next folder. Once a file is found, a failure ends the search.
    if (ec) continue;
    if (size > kMaxResourceBytes) return false;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that could not be opened has its fail bit set without end of file, and is caught
    // here.
    if (!in && !in.eof()) return false;
    // Parsing into a local vector keeps a bad resource from disturbing the parameters already
    // loaded.
    std::vector<DescriptionParameter> parameters;
    if (!Parse(text.str(), parameters)) return false;
    _parameters = std::move(parameters);
    _name = name;
    _loaded = true;
    return true;
  }
  return false;
}

// Fills in the default only where the container has no value under the id yet, so a stored setting
// survives repeated calls.
Bool PrefsDialogObject::InitPrefsValue(Int32 id, const GeData& defaultValue, Description* description,
                                       const DescID& descId, BaseContainer* bc) {
  (void)description;
  (void)descId;
  if (!bc) return false;
  // Values of custom data types (gradients) are kept by the page itself, not stored.
  if (FindCustomDataTypePlugin(defaultValue.GetType())) return true;
  if (!bc->GetDataPointer(id)) bc->SetData(id, defaultValue);
  return true;
}

} // namespace cinema

namespace cinema::hostgui {

// Adding a folder twice keeps its first place in the search order. Paths are compared as plain
// text, so "a" and "a/" count as two folders.
void AddResourceFolder(const std::string& folder) {
  if (folder.empty()) return;
  Roots& roots = TheRoots();
  std::lock_guard guard(roots.lock);
  for (const auto& f : roots.folders)
    if (f == folder) return;
  roots.folders.push_back(folder);
}

// Descriptions already loaded keep their parameters; later loads by name find nothing until a
// folder is added again.
void ClearResourceFolders() {
  Roots& roots = TheRoots();
  std::lock_guard guard(roots.lock);
  roots.folders.clear();
}

} // namespace cinema::hostgui
