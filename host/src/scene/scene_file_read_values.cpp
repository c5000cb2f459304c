// Reading a scene file: the entries of a node's container, and what a node's JSON keeps apart.
#include <cinema/files.h>

#include "scene_file_reader.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace cinema::scenefile {

namespace {

using namespace std::string_view_literals;

const Json& Need(const Json* j, const char* key) {
  if (!j) throw BadFile(std::string("missing \"") + key + "\"");
  return *j;
}

// Reads one entry into bc; links go to the sink with their path.
void ReadEntry(const EntryParts& e, Int32 id, BaseContainer& bc, ParsedContainer& sink, std::vector<Int32>& path,
               int depth) {
  std::string typeRead;
  const std::string& type = e.typeText ? *e.typeText : (typeRead = ReadText(Need(e.type, "type")));
  const Json& value = Need(e.value, "value");
  // Appended without a search; Deduplicate settles ids a file names twice.
  if (type == "long"sv) bc.InsData(id, GeData(ReadInt32(value)));
  else if (type == "llong"sv) bc.InsData(id, GeData(Int64(ReadInt64(value))));
  else if (type == "real"sv) bc.InsData(id, GeData(Float(ReadNumber(value))));
  else if (type == "vector"sv) bc.InsData(id, GeData(ReadVector(value)));
  else if (type == "matrix"sv) bc.InsData(id, GeData(ReadMatrix(value)));
  else if (type == "string"sv) bc.InsData(id, GeData(String(ReadText(value))));
  else if (type == "filename"sv) bc.InsData(id, GeData(Filename(String(ReadText(value)))));
  else if (type == "container"sv) {
    BaseContainer sub(ReadInt32(Need(e.cid, "cid")));
    path.push_back(id);
    ReadContainerList(value, sub, sink, path, depth + 1);
    path.pop_back();
    bc.SetContainer(id, sub);
  } else if (type == "link"sv) {
    bc.SetLink(id, nullptr);
    if (value.is_null()) return;
    PendingLink link;
    link.path = path;
    link.path.push_back(id);
    link.marker = ReadText(value);
    sink.links.push_back(std::move(link));
  } else if (type == "custom"sv) {
    const Int32 datatype = ReadInt32(Need(e.datatype, "datatype"));
    HyperFile hf;
    hf.OpenMemoryRead(FromBase64(ReadText(value)));
    GeData d;
    if (!hf.ReadData(&d) || d.GetType() != datatype) throw BadFile("a value of type " + std::to_string(datatype) + " cannot be read");
    bc.SetData(id, d);
  } else {
    throw BadFile("unknown value type \"" + type + "\"");
  }
}

} // namespace

void ReadEntryNoted(const EntryParts& e, BaseContainer& bc, ParsedContainer& sink, std::vector<Int32>& path, int depth) {
  Int32 id = 0;
  try {
    id = ReadInt32(Need(e.id, "id"));
    if (e.fault && e.tooDeep) throw TooDeep(*e.fault);
    if (e.fault) throw BadFile(*e.fault);
    ReadEntry(e, id, bc, sink, path, depth);
  } catch (const TooDeep& fault) {
    // What lies deeper is lost; what holds it stays, as a save writes it.
    if (depth == 0 && id) sink.unreadable.push_back(id);
    std::vector<Int32> which = path;
    if (id) which.push_back(id);
    sink.Lose(std::move(which), fault.what());
  } catch (const BadFile& fault) {
    if (depth == 0 && id) sink.unreadable.push_back(id);
    std::vector<Int32> which;
    if (id) {
      which = path;
      which.push_back(id);
    }
    sink.Fault(std::move(which), fault.what());
  }
}

namespace {

EntryParts PartsOf(const Json& e) {
  if (!e.is_object()) throw BadFile("not a container entry");
  EntryParts p;
  auto at = [&](const char* key) -> const Json* {
    auto it = e.find(key);
    return it == e.end() ? nullptr : &*it;
  };
  p.id = at("id");
  p.type = at("type");
  p.value = at("value");
  p.cid = at("cid");
  p.datatype = at("datatype");
  return p;
}

} // namespace

void Deduplicate(BaseContainer& bc) {
  std::vector<Int32> ids;
  ids.reserve(size_t(bc.GetCount()));
  bc.ForEachEntry([&](Int32 id, const GeData&) {
    ids.push_back(id);
    return true;
  });
  std::sort(ids.begin(), ids.end());
  if (std::adjacent_find(ids.begin(), ids.end()) == ids.end()) return;
  BaseContainer unique(bc.GetId());
  for (Int32 i = 0; i < bc.GetCount(); ++i) unique.SetData(bc.GetIndexId(i), *bc.GetIndexData(i));
  bc = unique;
}

void ReadContainerList(const Json& list, BaseContainer& bc, ParsedContainer& sink, std::vector<Int32>& path, int depth) {
  if (depth > kMaxDepth)
    throw TooDeep("containers nested more than " + std::to_string(kMaxDepth) + " levels deep, the deeper ones left out");
  if (!list.is_array()) throw BadFile("a container is not a list");
  for (const Json& e : list) {
    try {
      ReadEntryNoted(PartsOf(e), bc, sink, path, depth);
    } catch (const BadFile& fault) {
      sink.Fault({}, fault.what());
    }
  }
  Deduplicate(bc);
}

const Heavy* HeavyOf(const Json& j, const char* key, const Side& side) {
  auto it = j.find(key);
  if (it == j.end()) return nullptr;
  if (!it->is_binary() || !it->get_binary().has_subtype() || it->get_binary().subtype() >= side.heavies.size())
    throw BadFile(std::string("\"") + key + "\" is not a list");
  return &side.heavies[size_t(it->get_binary().subtype())];
}

ParsedContainer* ContainerOf(const Json& j, Side& side) {
  if (!j.is_binary() || !j.get_binary().has_subtype() || j.get_binary().subtype() < kContainerMark) return nullptr;
  const std::uint64_t index = j.get_binary().subtype() - kContainerMark;
  return index < side.containers.size() ? &side.containers[size_t(index)] : nullptr;
}

Int32 HeavyInt(double v) {
  if (!(v == std::floor(v)) || v < INT32_MIN || v > INT32_MAX) throw BadFile("bad integer");
  return Int32(v);
}

} // namespace cinema::scenefile
