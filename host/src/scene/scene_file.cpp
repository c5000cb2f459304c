// Scene files: the document as versioned JSON. Only a file that is no scene, a newer
// version or one past the limits is refused (nothing of it reaches the caller); within a
// scene, what cannot be read is left out or replaced and the console says so.
#include <cinema/description.h>
#include <cinema/documentio.h>
#include <cinema/files.h>
#include <cinema/objects.h>
#include <cinema/plugins.h>
#include <cinema/polygon.h>

#include "../plugin/registry.h"
#include "../draw/view_state.h"
#include "../gui/description_keys.h"
#include "../image/codecs.h"
#include "json_events.h"
#include "replace_file.h"

#include <maxon/output.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace cinema {

namespace {

using namespace std::string_view_literals;

using Json = nlohmann::json;

constexpr const char* kFormat = "beamwright-scene";
constexpr Int32 kVersion = 1;
// Saving refuses what loading would refuse, so every saved scene opens again.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t(4) << 30;
// Deeper hierarchies and containers than this are refused rather than walked.
constexpr int kMaxDepth = 200;
// JSON nesting the deepest hierarchy with the deepest containers needs, and some room.
constexpr int kMaxJsonDepth = 4 * kMaxDepth + 64;
// Points, polygons, UVW entries or selected indices of one object or tag.
constexpr size_t kMaxElements = size_t(1) << 24;
// Each view holds frame buffers: a file cannot ask for more than a layout shows.
constexpr size_t kMaxViews = 16;
// JSON values of one node apart from its mesh arrays and children (a projector has about
// a thousand); nodes of one file.
constexpr size_t kMaxNodeValues = size_t(1) << 20;
constexpr size_t kMaxNodes = size_t(1) << 24;
// Node bits a node can carry.
constexpr Int32 kNodeBits = 128;
// Numbers of described parameters without a range of their own stay within this, so a
// stored 1e308 cannot grow into infinity in a computation.
constexpr Float kLargestParameter = 1e15;

// Thrown inside the reader only; LoadDocument turns it into an error text.
struct BadFile : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- small encodings ----

std::string Hex(const std::array<UChar, GeMarker::SIZE>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (UChar b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::array<UChar, GeMarker::SIZE> Unhex(const std::string& text) {
  if (text.size() != 2 * GeMarker::SIZE) throw BadFile("bad node identity");
  std::array<UChar, GeMarker::SIZE> out{};
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw BadFile("bad node identity");
  };
  for (size_t i = 0; i < out.size(); ++i) out[i] = UChar(value(text[2 * i]) * 16 + value(text[2 * i + 1]));
  return out;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string ToBase64(const std::vector<char>& bytes) {
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (UChar(bytes[i]) << 16) | (UChar(bytes[i + 1]) << 8) | UChar(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kBase64[(n >> s) & 63];
  }
  if (i < bytes.size()) {
    unsigned n = UChar(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= UChar(bytes[i + 1]) << 8;
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::vector<char> FromBase64(const std::string& text) {
  if (text.size() % 4 != 0) throw BadFile("bad binary block");
  std::vector<char> out;
  for (size_t i = 0; i < text.size(); i += 4) {
    unsigned n = 0;
    int pad = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      const char* p = c ? std::strchr(kBase64, c) : nullptr;
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++pad;
        n <<= 6;
        continue;
      }
      if (!p || pad) throw BadFile("bad binary block");
      n = (n << 6) | unsigned(p - kBase64);
    }
    out.push_back(char(n >> 16));
    if (pad < 2) out.push_back(char((n >> 8) & 255));
    if (pad < 1) out.push_back(char(n & 255));
  }
  return out;
}

// Non-finite numbers are kept as text: JSON has no words for them.
Json Number(Float v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return v;
}

Float ReadNumber(const Json& j) {
  if (j.is_number()) return j.get<double>();
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if (s == "nan") return std::nan("");
    if (s == "inf") return HUGE_VAL;
    if (s == "-inf") return -HUGE_VAL;
  }
  throw BadFile("bad number");
}

const Json& Field(const Json& j, const char* key) {
  if (!j.is_object()) throw BadFile("a node is not an object");
  auto it = j.find(key);
  if (it == j.end()) throw BadFile(std::string("missing \"") + key + "\"");
  return *it;
}

std::int64_t ReadInt64(const Json& j) {
  if (!j.is_number_integer()) throw BadFile("bad integer");
  // An unsigned number past the signed range would wrap into a small one.
  if (j.is_number_unsigned() && j.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) throw BadFile("integer out of range");
  return j.get<std::int64_t>();
}

Int32 ReadInt32(const Json& j) {
  const std::int64_t v = ReadInt64(j);
  if (v < INT32_MIN || v > INT32_MAX) throw BadFile("integer out of range");
  return Int32(v);
}

std::string ReadText(const Json& j) {
  if (!j.is_string()) throw BadFile("bad text");
  return j.get<std::string>();
}

const Json& ReadArray(const Json& j, const char* key) {
  static const Json empty = Json::array();
  if (!j.is_object()) throw BadFile("a node is not an object");
  auto it = j.find(key);
  if (it == j.end()) return empty;
  if (!it->is_array()) throw BadFile(std::string("\"") + key + "\" is not a list");
  return *it;
}

Json WriteVector(const Vector& v) { return Json::array({Number(v.x), Number(v.y), Number(v.z)}); }

Vector ReadVector(const Json& j) {
  if (!j.is_array() || j.size() != 3) throw BadFile("bad vector");
  return Vector(ReadNumber(j[0]), ReadNumber(j[1]), ReadNumber(j[2]));
}

Json WriteMatrix(const Matrix& m) {
  return Json::array({WriteVector(m.off), WriteVector(m.v1), WriteVector(m.v2), WriteVector(m.v3)});
}

Matrix ReadMatrix(const Json& j) {
  if (!j.is_array() || j.size() != 4) throw BadFile("bad matrix");
  return Matrix(ReadVector(j[0]), ReadVector(j[1]), ReadVector(j[2]), ReadVector(j[3]));
}

// ---- writing ----

Json WriteContainer(const BaseContainer& bc, int depth);

Json WriteValue(const GeData& d, int depth) {
  Json v;
  const Int32 type = d.GetType();
  switch (type) {
    case DA_LONG: v = {{"type", "long"}, {"value", d.GetInt32()}}; break;
    case DA_LLONG: v = {{"type", "llong"}, {"value", d.GetInt64()}}; break;
    case DA_REAL: v = {{"type", "real"}, {"value", Number(d.GetFloat())}}; break;
    case DA_VECTOR: v = {{"type", "vector"}, {"value", WriteVector(d.GetVector())}}; break;
    case DA_MATRIX: v = {{"type", "matrix"}, {"value", WriteMatrix(d.GetMatrix())}}; break;
    case DA_STRING: v = {{"type", "string"}, {"value", d.GetString().GetUtf8()}}; break;
    case DA_FILENAME: v = {{"type", "filename"}, {"value", d.GetFilename().GetString().GetUtf8()}}; break;
    case DA_CONTAINER:
      v = {{"type", "container"}, {"cid", d.GetContainer()->GetId()}, {"value", WriteContainer(*d.GetContainer(), depth + 1)}};
      break;
    case DA_ALIASLINK: {
      // A link is kept as the identity of its target; one outside the document is lost.
      const BaseList2D* target = d.GetBaseLink() ? d.GetBaseLink()->ForceGetLink() : nullptr;
      v = {{"type", "link"}, {"value", target ? Json(Hex(target->GetMarker().Bytes())) : Json()}};
      break;
    }
    default: {
      HyperFile hf;
      hf.OpenMemoryWrite();
      if (!hf.WriteData(d)) throw BadFile("a value of type " + std::to_string(type) + " cannot be written");
      v = {{"type", "custom"}, {"datatype", type}, {"value", ToBase64(hf.GetMemory())}};
      break;
    }
  }
  return v;
}

Json WriteContainer(const BaseContainer& bc, int depth) {
  if (depth > kMaxDepth) throw BadFile("containers nested too deeply");
  Json entries = Json::array();
  for (Int32 i = 0; i < bc.GetCount(); ++i) {
    const GeData* d = bc.GetIndexData(i);
    if (!d || d->IsNil()) continue;
    Json e = WriteValue(*d, depth);
    e["id"] = bc.GetIndexId(i);
    entries.push_back(std::move(e));
  }
  return entries;
}

// Counts what a save writes against what a load accepts.
struct WriteBudget {
  size_t nodes = 0;
};
thread_local WriteBudget* tWriteBudget = nullptr;

size_t CountValues(const Json& j) {
  size_t n = 1;
  if (j.is_structured())
    for (const Json& e : j) n += CountValues(e);
  return n;
}

Json WriteNode(const BaseList2D* node) {
  Json nbits = Json::array();
  for (Int32 bit = 0; bit < kNodeBits; ++bit)
    if (node->GetNBit(bit)) nbits.push_back(bit);
  Json j = {{"type", node->GetType()},
            {"name", node->GetName().GetUtf8()},
            {"marker", Hex(node->GetMarker().Bytes())},
            {"bits", node->GetAllBits()},
            {"nbits", std::move(nbits)},
            {"data", WriteContainer(*node->GetDataInstance(), 0)}};
  if (tWriteBudget && ++tWriteBudget->nodes > kMaxNodes)
    throw BadFile("more than " + std::to_string(kMaxNodes) + " nodes");
  if (CountValues(j["data"]) > kMaxNodeValues)
    throw BadFile("the node \"" + node->GetName().GetUtf8() + "\" holds more values than a scene file takes");
  if (const NodeData* data = node->GetNodeData()) {
    hostreg::NodePlugin plugin;
    const Int32 level = hostreg::FindNodePlugin(node->GetClassification(), node->GetType(), plugin) ? plugin.disklevel : 0;
    HyperFile hf;
    hf.OpenMemoryWrite();
    hf.SetFileVersion(level);
    if (!data->Write(node, &hf)) throw BadFile("the node \"" + node->GetName().GetUtf8() + "\" could not be written");
    j["level"] = level;
    j["nodedata"] = ToBase64(hf.GetMemory());
  }
  return j;
}

Json WriteShaders(const BaseShader* sh, int depth) {
  if (depth > kMaxDepth) throw BadFile("shaders nested too deeply");
  Json list = Json::array();
  for (; sh; sh = sh->GetNext()) {
    Json j = WriteNode(sh);
    j["children"] = WriteShaders(sh->GetDown(), depth + 1);
    list.push_back(std::move(j));
  }
  return list;
}

// A mesh's points and polygons, a UVW tag's coordinates, a selection's indices.
void WriteMesh(const BaseObject* op, Json& j) {
  const auto* mesh = dynamic_cast<const PolygonObject*>(op);
  if (!mesh) return;
  if (size_t(mesh->GetPointCount()) > kMaxElements || size_t(mesh->GetPolygonCount()) > kMaxElements)
    throw BadFile("the mesh \"" + op->GetName().GetUtf8() + "\" has more than " + std::to_string(kMaxElements) +
                  " points or polygons");
  Json points = Json::array();
  const Vector* p = mesh->GetPointR();
  for (Int32 i = 0; p && i < mesh->GetPointCount(); ++i) points.push_back(WriteVector(p[i]));
  Json polygons = Json::array();
  const CPolygon* v = mesh->GetPolygonR();
  for (Int32 i = 0; v && i < mesh->GetPolygonCount(); ++i) polygons.push_back(Json::array({v[i].a, v[i].b, v[i].c, v[i].d}));
  j["points"] = std::move(points);
  j["polygons"] = std::move(polygons);
}

Json WriteTag(const BaseTag* t) {
  Json j = WriteNode(t);
  if (const auto* uvw = dynamic_cast<const UVWTag*>(t)) {
    if (size_t(uvw->GetDataCount()) > kMaxElements)
      throw BadFile("a UVW tag has more than " + std::to_string(kMaxElements) + " entries");
    Json entries = Json::array();
    for (Int32 i = 0; i < uvw->GetDataCount(); ++i) {
      const UVWStruct s = uvw->GetSlow(i);
      entries.push_back(Json::array({WriteVector(s.a), WriteVector(s.b), WriteVector(s.c), WriteVector(s.d)}));
    }
    j["uvw"] = std::move(entries);
  } else if (const auto* sel = dynamic_cast<const SelectionTag*>(t)) {
    const std::vector<Int32> indices = sel->GetBaseSelect()->GetIndices();
    if (indices.size() > kMaxElements)
      throw BadFile("a selection has more than " + std::to_string(kMaxElements) + " indices");
    j["selected"] = indices;
  }
  return j;
}

// The text of the objects from op on, as a JSON list, appended to out one object at a
// time: no object's children are held as JSON values beside it.
void AppendObjects(std::string& out, const BaseObject* op, int depth) {
  if (depth > kMaxDepth) throw BadFile("hierarchy nested too deeply");
  out += '[';
  for (const BaseObject* first = op; op; op = op->GetNext()) {
    if (op != first) out += ',';
    Json j = WriteNode(op);
    j["matrix"] = WriteMatrix(op->GetMl());
    j["rotation"] = WriteVector(op->GetRelRot());
    j["editorMode"] = op->GetEditorMode();
    j["renderMode"] = op->GetRenderMode();
    WriteMesh(op, j);
    Json tags = Json::array();
    for (const BaseTag* t = op->GetFirstTag(); t; t = t->GetNext()) tags.push_back(WriteTag(t));
    j["tags"] = std::move(tags);
    // Keys come out sorted: "bits" (a number) first, then "children", then the rest.
    const std::string own = j.dump();
    const size_t comma = own.find(',');
    if (own.rfind("{\"bits\":", 0) != 0 || comma == std::string::npos) throw BadFile("an object could not be written");
    out.append(own, 0, comma);
    out += ",\"children\":";
    AppendObjects(out, op->GetDown(), depth + 1);
    out.append(own, comma, std::string::npos);
  }
  out += ']';
}

// The scene's text, the same as dumping it whole as one JSON value (keys sorted, compact),
// written a piece at a time: the document's objects and materials are never all held as
// JSON values at once, which took several times the text's size.
std::string WriteDocumentText(const BaseDocument* doc) {
  std::string out;
  const auto key = [&](const char* name) {
    out += out.empty() ? '{' : ',';
    out += Json(name).dump();
    out += ':';
  };
  const auto list = [&](const auto& each) {
    out += '[';
    bool first = true;
    each([&](const Json& j) {
      if (!first) out += ',';
      first = false;
      out += j.dump();
    });
    out += ']';
  };
  key("document");
  out += WriteNode(doc).dump();
  key("format");
  out += Json(kFormat).dump();
  key("hooks");
  list([&](const auto& add) {
    for (const BaseSceneHook* h = doc->GetFirstSceneHook(); h; h = h->GetNext()) add(WriteNode(h));
  });
  key("materials");
  list([&](const auto& add) {
    for (const BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext()) {
      Json mj = WriteNode(m);
      mj["shaders"] = WriteShaders(m->GetFirstShader(), 0);
      add(mj);
    }
  });
  key("objects");
  AppendObjects(out, doc->GetFirstObject(), 0);
  key("renderData");
  list([&](const auto& add) {
    const RenderData* active = doc->GetActiveRenderData();
    for (const RenderData* rd = doc->GetFirstRenderData(); rd; rd = rd->GetNext()) {
      Json rj = WriteNode(rd);
      rj["active"] = rd == active;
      Json posts = Json::array();
      for (const BaseVideoPost* vp = rd->GetFirstVideoPost(); vp; vp = vp->GetNext()) posts.push_back(WriteNode(vp));
      rj["videoPosts"] = std::move(posts);
      add(rj);
    }
  });
  key("version");
  out += Json(kVersion).dump();
  // The views' own settings and where their editor cameras stand, so that a scene opens
  // looking at what it was saved looking at. A scene camera a view looks through stays
  // with the session.
  key("views");
  list([&](const auto& add) {
    for (Int32 i = 0; i < doc->GetBaseDrawCount(); ++i) {
      const BaseDraw* bd = doc->GetBaseDraw(i);
      Json v = WriteNode(bd);
      if (const BaseObject* cam = bd->GetEditorCamera()) {
        const BaseContainer* bc = cam->GetDataInstance();
        v["editorCamera"] = {{"matrix", WriteMatrix(cam->GetMg())},
                             {"focal", Number(bc->GetFloat(CAMERA_FOCAL_LENGTH))},
                             {"aperture", Number(bc->GetFloat(CAMERA_APERTURE))}};
      }
      add(v);
    }
  });
  out += '}';
  return out;
}

// ---- reading ----
//
// The file is read as a stream: each node's own fields are held as JSON until the node is
// complete, mesh arrays go straight into compact arrays, and children are built as they
// arrive. Limits are checked while parsing, so no file costs much more memory than the
// document it holds. Whatever cannot be read is left out, never the whole scene: the
// console says what was dropped and what was replaced.

// Numbers of a mesh array ("points", "polygons", "uvw", "selected") with the first fault.
struct Heavy {
  std::vector<double> values;
  size_t count = 0;  // top-level entries, also past the limit
  std::string fault;
};

// What could not be read: nodes dropped, values replaced.
struct LoadReport {
  std::vector<std::string> dropped;
  size_t moreDropped = 0;
  std::vector<std::string> replaced;
  size_t moreReplaced = 0;
  std::vector<std::string> kept;  // out of their range, kept for the node to read clamped
  size_t moreKept = 0;
  void Drop(const std::string& what) {
    if (dropped.size() < 10) dropped.push_back(what);
    else ++moreDropped;
  }
  void Replace(const std::string& what) {
    if (replaced.size() < 8) replaced.push_back(what);
    else ++moreReplaced;
  }
  void Keep(const std::string& what) {
    if (kept.size() < 8) kept.push_back(what);
    else ++moreKept;
  }
};

// Links wait until every node of the file exists.
struct PendingLink {
  BaseLink container;  // the node whose container holds the link
  std::vector<Int32> path;  // sub-container ids, then the link's id
  std::string marker;
};

// A node's container as read, before the node exists: its links wait for their owner and
// its faults for the owner's name.
struct ParsedContainer {
  BaseContainer bc;
  std::vector<PendingLink> links;
  std::vector<std::pair<std::string, std::string>> faults;  // which value, why (the first few)
  size_t moreFaults = 0;
  std::vector<Int32> unreadable;  // top-level ids that could not be read
  void Fault(std::string which, std::string why) {
    if (faults.size() < 8) faults.emplace_back(std::move(which), std::move(why));
    else ++moreFaults;
  }
};

// What a node's JSON holds apart: its mesh arrays and its containers. The JSON keeps a
// binary placeholder whose subtype indexes these lists.
constexpr std::uint64_t kContainerMark = std::uint64_t(1) << 40;
struct Side {
  std::vector<Heavy> heavies;
  std::vector<ParsedContainer> containers;
};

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

// The fields of one container entry, wherever they came from.
struct EntryParts {
  const Json* id = nullptr;
  const std::string* typeText = nullptr;  // the type as text, when it was read as such
  const Json* type = nullptr;
  const Json* value = nullptr;
  const Json* cid = nullptr;
  const Json* datatype = nullptr;
};

const Json& Need(const Json* j, const char* key) {
  if (!j) throw BadFile(std::string("missing \"") + key + "\"");
  return *j;
}

void ReadContainerList(const Json& list, BaseContainer& bc, ParsedContainer& sink, std::vector<Int32>& path, int depth);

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

// One entry that cannot be read is left out (noted in the sink); the others stay.
void ReadEntryNoted(const EntryParts& e, BaseContainer& bc, ParsedContainer& sink, std::vector<Int32>& path, int depth) {
  Int32 id = 0;
  try {
    id = ReadInt32(Need(e.id, "id"));
    ReadEntry(e, id, bc, sink, path, depth);
  } catch (const BadFile& fault) {
    if (depth == 0 && id) sink.unreadable.push_back(id);
    sink.Fault(id ? std::to_string(id) : std::string("a value"), fault.what());
  }
}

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

// An id written twice keeps its last value, in the place of its first.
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
  if (depth > kMaxDepth) throw BadFile("containers nested too deeply");
  if (!list.is_array()) throw BadFile("a container is not a list");
  for (const Json& e : list) {
    try {
      ReadEntryNoted(PartsOf(e), bc, sink, path, depth);
    } catch (const BadFile& fault) {
      sink.Fault("a value", fault.what());
    }
  }
  Deduplicate(bc);
}

// Reads the value of a whole number kept as a double.
Int32 HeavyInt(double v) {
  if (!(v == std::floor(v)) || v < INT32_MIN || v > INT32_MAX) throw BadFile("bad integer");
  return Int32(v);
}

std::string Describe(const BaseList2D* node) {
  return "\"" + node->GetName().GetUtf8() + "\"";
}

// The render settings are the host's own node: their numbers are described here. A
// render makes a picture of the stored resolution, so a size no picture can have failed
// every render of the scene.
const std::vector<DescriptionParameter>& RenderDataParameters() {
  static const std::vector<DescriptionParameter> parameters = [] {
    const auto described = [](Int32 id, const char* type, Float min, Float max) {
      DescriptionParameter p;
      p.id = id;
      p.type = type;
      p.hasRange = true;
      p.min = min;
      p.max = max;
      p.dtype = std::string_view(type) == "real" ? DA_REAL : DA_LONG;
      return p;
    };
    return std::vector<DescriptionParameter>{
        described(RDATA_ANTIALIASING, "long", 0, 2),
        described(RDATA_XRES, "long", 1, hostimg::kMaxSide),
        described(RDATA_YRES, "long", 1, hostimg::kMaxSide),
        described(RDATA_FILMASPECT, "real", 1e-6, 1e6),
        described(RDATA_PIXELASPECT, "real", 1e-6, 1e6),
    };
  }();
  return parameters;
}

struct ObjectFree {
  void operator()(BaseObject* op) const { BaseObject::Free(op); }
};
using ObjectHolder = std::unique_ptr<BaseObject, ObjectFree>;

struct Reader {
  BaseDocument* doc = nullptr;
  SCENEFILTER filter = SCENEFILTER::NONE;
  LoadReport report;
  std::unordered_map<std::string, BaseLink> nodes;
  std::vector<PendingLink> links;
  std::vector<BaseLink> loaded;
  Side* side = nullptr;  // what the node being read holds apart from its JSON
  std::set<std::string> skipped;  // identities of nodes the filter left out
  BaseMaterial* materialPred = nullptr;
  RenderData* renderPred = nullptr;
  bool renderDataCleared = false;
  Int32 viewsRead = 0;
  BaseObject* topPred = nullptr;

  bool Objects() const { return (Int32(filter) & Int32(SCENEFILTER::OBJECTS)) != 0 || filter == SCENEFILTER::NONE; }
  bool Materials() const { return (Int32(filter) & Int32(SCENEFILTER::MATERIALS)) != 0 || filter == SCENEFILTER::NONE; }

  // The described parameters of a node type by id (the first of an id), loaded once per
  // type and load. Asked once per stored value: a sorted list, and the last type kept.
  struct Described {
    Description description;
    std::vector<std::pair<Int32, const DescriptionParameter*>> byId;
    std::vector<const DescriptionParameter*> bounded;  // those with a parameter they may not be below
  };
  std::map<Int32, Described> descriptions;
  Int32 lastType = 0;
  const Described* last = nullptr;

  const DescriptionParameter* Parameter(const BaseList2D* node, Int32 id) {
    if (!last || lastType != node->GetType()) {
      auto it = descriptions.find(node->GetType());
      if (it == descriptions.end()) {
        it = descriptions.emplace(node->GetType(), Described()).first;
        Described& d = it->second;
        const std::vector<DescriptionParameter>* parameters = nullptr;
        if (d.description.LoadDescription(node->GetType())) parameters = &d.description.GetParameters();
        else if (node->GetType() == Rbase) parameters = &RenderDataParameters();
        if (parameters)
          for (const DescriptionParameter& p : *parameters) {
            d.byId.emplace_back(p.id, &p);
            if (p.notBelow) d.bounded.push_back(&p);
          }
        std::stable_sort(d.byId.begin(), d.byId.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
      }
      lastType = node->GetType();
      last = &it->second;
    }
    auto p = std::lower_bound(last->byId.begin(), last->byId.end(), id, [](const auto& e, Int32 v) { return e.first < v; });
    return p != last->byId.end() && p->first == id ? p->second : nullptr;
  }

  // A node's defaults, sorted by id for lookups.
  struct Defaults {
    std::vector<std::pair<Int32, const GeData*>> byId;
    explicit Defaults(const BaseContainer& bc) {
      byId.reserve(size_t(bc.GetCount()));
      bc.ForEachEntry([&](Int32 id, const GeData& d) {
        if (!d.IsNil()) byId.emplace_back(id, &d);
        return true;
      });
      std::sort(byId.begin(), byId.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    const GeData* Find(Int32 id) const {
      auto it = std::lower_bound(byId.begin(), byId.end(), id, [](const auto& e, Int32 v) { return e.first < v; });
      return it != byId.end() && it->first == id ? it->second : nullptr;
    }
  };

  // A stored value the node cannot use becomes its default (or goes, without one).
  void Substitute(BaseContainer& bc, const Defaults& defaults, Int32 id, const BaseList2D* owner,
                  const std::string& why) {
    const GeData* d = defaults.Find(id);
    if (d) bc.SetData(id, *d);
    else bc.RemoveData(id);
    report.Replace(Describe(owner) + " " + std::to_string(id) + " (" + why + ")");
  }

  static bool KeepsStored(const DescriptionParameter& p) { return p.settings.GetBool(hostgui::kDescKeepStored); }

  static bool Finite(const GeData& d) {
    switch (d.GetType()) {
      case DA_REAL: return std::isfinite(d.GetFloat());
      case DA_VECTOR: {
        const Vector v = d.GetVector();
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
      }
      case DA_MATRIX: {
        const Matrix m = d.GetMatrix();
        for (const Vector& v : {m.off, m.v1, m.v2, m.v3})
          if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
        return true;
      }
      default: return true;
    }
  }

  // Checks one top-level value against the node's default and description.
  void CheckValue(BaseContainer& bc, const Defaults& defaults, Int32 id, const GeData* d, const BaseList2D* owner) {
    if (!d) return;
    if (!Finite(*d)) return Substitute(bc, defaults, id, owner, "not a finite number");
    const GeData* def = defaults.Find(id);
    if (def && def->GetType() != d->GetType()) return Substitute(bc, defaults, id, owner, "of the wrong type");
    const DescriptionParameter* p = Parameter(owner, id);
    if (!p || (d->GetType() != DA_REAL && d->GetType() != DA_LONG && d->GetType() != DA_VECTOR)) return;
    // Parameters without a range still hold numbers a computation can square.
    const Float lo = p->hasRange ? p->min : -kLargestParameter;
    const Float hi = p->hasRange ? p->max : kLargestParameter;
    auto outside = [&](Float v) { return v < lo || v > hi; };
    bool bad = false;
    if (d->GetType() == DA_REAL) bad = outside(d->GetFloat());
    else if (d->GetType() == DA_LONG) bad = p->hasRange && outside(Float(d->GetInt32()));
    else bad = outside(d->GetVector().x) || outside(d->GetVector().y) || outside(d->GetVector().z);
    if (!bad) return;
    if (KeepsStored(*p)) return report.Keep(Describe(owner) + " " + std::to_string(id) + " (out of range)");
    if (def && def->GetType() == d->GetType() && Finite(*def)) {
      bc.SetData(id, *def);
    } else if (d->GetType() == DA_REAL) {
      bc.SetFloat(id, std::clamp(d->GetFloat(), lo, hi));
    } else if (d->GetType() == DA_LONG) {
      bc.SetInt32(id, Int32(std::clamp(Float(d->GetInt32()), lo, hi)));
    } else {
      const Vector v = d->GetVector();
      bc.SetVector(id, Vector(std::clamp(v.x, lo, hi), std::clamp(v.y, lo, hi), std::clamp(v.z, lo, hi)));
    }
    report.Replace(Describe(owner) + " " + std::to_string(id) + " (out of range)");
  }

  // A value below the parameter it may not be below (a range's maximum under its minimum)
  // becomes its default, or that parameter's value when the default is below it too.
  void CheckOrder(BaseContainer& bc, const Defaults& defaults, const BaseList2D* owner) {
    Parameter(owner, 0);  // loads the owner's description
    if (!last) return;
    for (const DescriptionParameter* p : last->bounded) {
      const GeData* value = bc.GetDataPointer(p->id);
      const GeData* floor = bc.GetDataPointer(p->notBelow);
      if (!value || !floor) continue;
      const auto number = [](const GeData& d) -> std::optional<Float> {
        if (d.GetType() == DA_REAL) return d.GetFloat();
        if (d.GetType() == DA_LONG) return Float(d.GetInt32());
        return std::nullopt;
      };
      const std::optional<Float> v = number(*value), lo = number(*floor);
      if (!v || !lo || *v >= *lo) continue;
      const std::string what = Describe(owner) + " " + std::to_string(p->id) + " (below " + std::to_string(p->notBelow) + ")";
      if (KeepsStored(*p)) {
        report.Keep(what);
        continue;
      }
      const GeData* def = defaults.Find(p->id);
      const std::optional<Float> d = def && def->GetType() == value->GetType() ? number(*def) : std::nullopt;
      if (d && *d >= *lo) bc.SetData(p->id, *def);
      else if (value->GetType() == DA_REAL) bc.SetFloat(p->id, *lo);
      else bc.SetInt32(p->id, Int32(std::ceil(*lo)));
      report.Replace(what);
    }
  }

  // Each side of a render's resolution may be in range while the picture holds more
  // pixels than any picture can: both sides then go back to their defaults.
  void CheckPicture(BaseContainer& bc, const Defaults& defaults, const BaseList2D* owner) {
    const GeData* w = bc.GetDataPointer(RDATA_XRES);
    const GeData* h = bc.GetDataPointer(RDATA_YRES);
    if (!w || !h || w->GetType() != DA_LONG || h->GetType() != DA_LONG) return;
    const Int32 x = w->GetInt32(), y = h->GetInt32();
    if (x < 1 || y < 1 || hostimg::SizeAcceptable(std::uint64_t(x), std::uint64_t(y))) return;
    for (Int32 id : {RDATA_XRES, RDATA_YRES})
      Substitute(bc, defaults, id, owner, "more pixels than a picture holds");
  }

  // Fills a node made by the caller from its JSON. What the node cannot do without (its
  // own data) throws; smaller faults are replaced and reported.
  void ReadNode(const Json& j, BaseList2D* node) {
    if (!j.is_object()) throw BadFile("a node is not an object");
    if (j.contains("name")) {
      if (j["name"].is_string()) node->SetName(String(j["name"].get<std::string>()));
      else report.Replace("the name of a node of type " + std::to_string(node->GetType()) + " (not text)");
    }
    std::string marker;
    try {
      marker = ReadText(Field(j, "marker"));
      GeMarker m;
      m.SetBytes(Unhex(marker));
      node->SetMarker(m);
      if (nodes.count(marker)) throw BadFile("two nodes with the same identity");
    } catch (const BadFile& fault) {
      // A node without a usable identity gets a new one; links cannot reach it.
      node->SetMarker(GeMarker::MakeNew());
      marker = Hex(node->GetMarker().Bytes());
      report.Replace(Describe(node) + " identity (" + fault.what() + ")");
    }
    nodes[marker].SetLink(node);
    node->DelBit(~0);
    try {
      node->SetBit(ReadInt32(Field(j, "bits")));
    } catch (const BadFile& fault) {
      report.Replace(Describe(node) + " bits (" + fault.what() + ")");
    }
    if (auto it = j.find("nbits"); it != j.end()) {
      bool bad = !it->is_array();
      if (!bad)
        for (const Json& b : *it) {
          if (b.is_number_integer() && b.get<std::int64_t>() >= 0 && b.get<std::int64_t>() < kNodeBits)
            node->ChangeNBit(Int32(b.get<std::int64_t>()), NBITCONTROL::SET);
          else bad = true;
        }
      if (bad) report.Replace(Describe(node) + " node bits (not bit numbers)");
    }
    // The node's own container holds its defaults until the read one replaces it.
    const Defaults defaults(*node->GetDataInstance());
    try {
      const Json& data = Field(j, "data");
      ParsedContainer read;
      ParsedContainer* parsed = side ? ContainerOf(data, *side) : nullptr;
      if (!parsed) {
        std::vector<Int32> path;
        ReadContainerList(data, read.bc, read, path, 0);
        parsed = &read;
      }
      BaseContainer& bc = parsed->bc;
      for (const auto& [which, why] : parsed->faults) report.Replace(Describe(node) + " " + which + " (" + why + ")");
      report.moreReplaced += parsed->moreFaults;
      for (PendingLink& link : parsed->links) {
        link.container.SetLink(node);
        links.push_back(std::move(link));
      }
      parsed->links.clear();
      // By index; a value without a default leaves, and the next takes its place.
      for (Int32 i = 0, count = bc.GetCount(); i < count;) {
        CheckValue(bc, defaults, bc.GetIndexId(i), bc.GetIndexData(i), node);
        const Int32 now = bc.GetCount();
        if (now == count) ++i;
        else count = now;
      }
      for (Int32 id : parsed->unreadable)
        if (const GeData* d = defaults.Find(id)) bc.SetData(id, *d);
      CheckOrder(bc, defaults, node);
      if (node->GetType() == Rbase) CheckPicture(bc, defaults, node);
      // Each parsed container is read once: its entries move into the node.
      *node->GetDataInstance() = std::move(bc);
      node->SetDirty(DIRTYFLAGS::DATA);
    } catch (const BadFile& fault) {
      report.Replace(Describe(node) + " parameters (" + fault.what() + ")");
    }
    if (j.contains("nodedata")) {
      NodeData* data = node->GetNodeData();
      if (!data) throw BadFile("node data of a type without it");
      const Int32 level = ReadInt32(Field(j, "level"));
      HyperFile hf;
      hf.OpenMemoryRead(FromBase64(ReadText(j["nodedata"])));
      hf.SetFileVersion(level);
      if (!data->Read(node, &hf, level)) throw BadFile("its own data could not be read");
    }
    BaseLink link;
    link.SetLink(node);
    loaded.push_back(link);
  }

  static Int32 Type(const Json& j) { return ReadInt32(Field(j, "type")); }

  static std::string Unknown(const char* kind, Int32 type) {
    return "unknown " + std::string(kind) + " type " + std::to_string(type);
  }

  static std::string NameIn(const Json& j) {
    auto it = j.is_object() ? j.find("name") : j.end();
    return it != j.end() && it->is_string() ? "\"" + it->get<std::string>() + "\"" : std::string("without a name");
  }

  void Dropped(const char* kind, const Json& j, const std::string& why) {
    std::string type;
    if (j.is_object() && j.contains("type") && j["type"].is_number_integer()) type = " (type " + j["type"].dump() + ")";
    report.Drop(std::string(kind) + " " + NameIn(j) + type + ": " + why);
  }

  void ReadShaders(const Json& list, BaseList2D* owner, BaseShader* parent, int depth) {
    if (depth > kMaxDepth) throw BadFile("shaders nested too deeply");
    BaseShader* pred = nullptr;
    for (const Json& j : list) {
      BaseShader* sh = nullptr;
      try {
        const Int32 type = Type(j);
        sh = BaseShader::Alloc(type);
        if (!sh) throw BadFile(Unknown("shader", type));
        if (parent) sh->InsertUnderLast(parent);
        else owner->InsertShader(sh, pred);
        ReadNode(j, sh);
        ReadShaders(ReadArray(j, "children"), owner, sh, depth + 1);
        pred = sh;
      } catch (const BadFile& fault) {
        BaseShader::Free(sh);
        Dropped("shader", j, fault.what());
      }
    }
  }

  // Makes one object of its JSON; null (reported) when it cannot be read.
  ObjectHolder ReadObject(const Json& j) {
    ObjectHolder op;
    try {
      const Int32 type = Type(j);
      op.reset(BaseObject::Alloc(type));
      if (!op) throw BadFile(Unknown("object", type));
      ReadNode(j, op.get());
      Matrix ml;
      try {
        ml = ReadMatrix(Field(j, "matrix"));
        if (!Reader::Finite(GeData(ml))) throw BadFile("not finite");
      } catch (const BadFile& fault) {
        ml = Matrix();
        report.Replace(Describe(op.get()) + " matrix (" + fault.what() + ")");
      }
      op->SetMl(ml);
      // The angles as they were set (a heading of 3/2 pi stays), when they still give
      // the stored matrix.
      if (j.contains("rotation")) {
        try {
          const Vector hpb = ReadVector(j["rotation"]);
          const Matrix r = HPBToMatrix(hpb);
          const auto near = [](const Vector& a, const Vector& b) { return (a - b).GetSquaredLength() <= 1e-18; };
          if (near(r.v1, ml.v1.GetNormalized()) && near(r.v2, ml.v2.GetNormalized()) && near(r.v3, ml.v3.GetNormalized())) {
            op->SetRelRot(hpb);
            op->SetMl(ml);
          }
        } catch (const BadFile&) {
          // The matrix holds the placement; the angles are only how it was typed.
        }
      }
      for (const char* key : {"editorMode", "renderMode"}) {
        try {
          const Int32 mode = ReadInt32(Field(j, key));
          if (key[0] == 'e') op->SetEditorMode(mode);
          else op->SetRenderMode(mode);
        } catch (const BadFile& fault) {
          report.Replace(Describe(op.get()) + " " + key + " (" + fault.what() + ")");
        }
      }
      ReadMesh(j, op.get());
    } catch (const BadFile& fault) {
      Dropped("object", j, fault.what());
      return nullptr;
    }
    BaseTag* tagPred = nullptr;
    const Json* tags = nullptr;
    try {
      tags = &ReadArray(j, "tags");
    } catch (const BadFile& fault) {
      report.Replace(Describe(op.get()) + " tags (" + fault.what() + ")");
    }
    for (const Json& t : tags ? *tags : Json::array()) {
      BaseTag* tag = nullptr;
      try {
        const Int32 tagType = Type(t);
        const Heavy* uvw = side ? HeavyOf(t, "uvw", *side) : nullptr;
        // A UVW tag is made with room for its coordinates.
        tag = tagType == Tuvw ? UVWTag::Alloc(Int32(uvw ? std::min(uvw->count, kMaxElements) : 0)) : BaseTag::Alloc(tagType);
        if (!tag) throw BadFile(tagType == Tuvw ? std::string("out of memory for UVW coordinates") : Unknown("tag", tagType));
        op->InsertTag(tag, tagPred);
        ReadNode(t, tag);
        ReadTagData(t, tag);
        tagPred = tag;
      } catch (const BadFile& fault) {
        BaseTag::Free(tag);
        Dropped("tag", t, std::string(fault.what()) + ", on " + Describe(op.get()));
      }
    }
    return op;
  }

  static const Heavy& Elements(const Heavy* h, const char* what) {
    static const Heavy none;
    if (!h) return none;
    if (h->count > kMaxElements)
      throw BadFile("too many " + std::string(what) + ": " + std::to_string(h->count) + " (at most " +
                    std::to_string(kMaxElements) + ")");
    if (!h->fault.empty()) throw BadFile(h->fault);
    return *h;
  }

  void ReadMesh(const Json& j, BaseObject* op) {
    auto* mesh = dynamic_cast<PolygonObject*>(op);
    if (!mesh) {
      if (j.contains("points") || j.contains("polygons")) throw BadFile("points or polygons on an object that is no mesh");
      return;
    }
    const Heavy& points = Elements(side ? HeavyOf(j, "points", *side) : nullptr, "points");
    const Heavy& polygons = Elements(side ? HeavyOf(j, "polygons", *side) : nullptr, "polygons");
    if (!mesh->ResizeObject(Int32(points.count), Int32(polygons.count))) throw BadFile("out of memory for a mesh");
    Vector* p = mesh->GetPointW();
    for (size_t i = 0; i < points.count; ++i) {
      const double* v = &points.values[3 * i];
      p[i] = Vector(v[0], v[1], v[2]);
      if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) throw BadFile("point " + std::to_string(i) + " is not finite");
    }
    CPolygon* v = mesh->GetPolygonW();
    const Int32 count = Int32(points.count);
    for (size_t i = 0; i < polygons.count; ++i) {
      Int32 corner[4];
      for (size_t k = 0; k < 4; ++k) {
        corner[k] = HeavyInt(polygons.values[4 * i + k]);
        if (corner[k] < 0 || corner[k] >= count)
          throw BadFile("polygon " + std::to_string(i) + " names point " + std::to_string(corner[k]) + " of a mesh with " +
                        std::to_string(count) + " points");
      }
      v[i] = CPolygon(corner[0], corner[1], corner[2], corner[3]);
    }
  }

  void ReadTagData(const Json& j, BaseTag* tag) {
    if (auto* uvw = dynamic_cast<UVWTag*>(tag)) {
      const Heavy& entries = Elements(side ? HeavyOf(j, "uvw", *side) : nullptr, "UVW entries");
      if (Int32(entries.count) != uvw->GetDataCount()) throw BadFile("a UVW tag of the wrong size");
      for (size_t i = 0; i < entries.count; ++i) {
        const double* e = &entries.values[12 * i];
        uvw->SetSlow(Int32(i), UVWStruct{Vector(e[0], e[1], e[2]), Vector(e[3], e[4], e[5]), Vector(e[6], e[7], e[8]),
                                         Vector(e[9], e[10], e[11])});
      }
    } else if (auto* sel = dynamic_cast<SelectionTag*>(tag)) {
      std::vector<Int32> indices;
      const Heavy& selected = Elements(side ? HeavyOf(j, "selected", *side) : nullptr, "selected indices");
      for (double e : selected.values) {
        const Int32 index = HeavyInt(e);
        if (index < 0) throw BadFile("a selection names the negative index " + std::to_string(index));
        indices.push_back(index);
      }
      // In ascending order each index joins at the end: no quadratic insertion for a
      // list written backwards.
      std::sort(indices.begin(), indices.end());
      BaseSelect* bs = sel->GetWritableBaseSelect();
      bs->DeselectAll();
      for (Int32 index : indices) bs->Select(index);
    } else if (j.contains("uvw") || j.contains("selected")) {
      throw BadFile("UVW coordinates or a selection on a tag of another type");
    }
  }

  void ReadDocumentNode(const Json& j) {
    try {
      ReadNode(j, doc);
    } catch (const BadFile& fault) {
      report.Drop(std::string("the document's settings: ") + fault.what());
    }
  }

  void ReadMaterial(const Json& mj) {
    if (!Materials()) {
      // Links to it stay empty without being a fault of the file.
      if (mj.is_object() && mj.contains("marker") && mj["marker"].is_string()) skipped.insert(mj["marker"].get<std::string>());
      return;
    }
    BaseMaterial* m = nullptr;
    try {
      const Int32 type = Type(mj);
      m = BaseMaterial::Alloc(type);
      if (!m) throw BadFile(Unknown("material", type));
      ReadNode(mj, m);
      ReadShaders(ReadArray(mj, "shaders"), m, nullptr, 0);
      doc->InsertMaterial(m, materialPred);
      materialPred = m;
    } catch (const BadFile& fault) {
      BaseMaterial::Free(m);
      Dropped("material", mj, fault.what());
    }
  }

  // Hooks are the document's own; the file fills those of the same type.
  void ReadHook(const Json& hj) {
    try {
      if (BaseSceneHook* hook = doc->FindSceneHook(Type(hj))) ReadNode(hj, hook);
    } catch (const BadFile& fault) {
      Dropped("scene hook data", hj, fault.what());
    }
  }

  void ReadRenderData(const Json& rj) {
    if (!renderDataCleared) {
      while (RenderData* rd = doc->GetFirstRenderData()) RenderData::Free(rd);
      renderDataCleared = true;
    }
    RenderData* rd = RenderData::Alloc();
    if (!rd) throw BadFile("out of memory");
    try {
      ReadNode(rj, rd);
    } catch (const BadFile& fault) {
      RenderData::Free(rd);
      Dropped("render setting", rj, fault.what());
      return;
    }
    doc->InsertRenderData(rd, renderPred);
    renderPred = rd;
    const Json* posts = nullptr;
    try {
      posts = &ReadArray(rj, "videoPosts");
    } catch (const BadFile& fault) {
      report.Replace(Describe(rd) + " video posts (" + fault.what() + ")");
    }
    for (const Json& vj : posts ? *posts : Json::array()) {
      BaseVideoPost* vp = nullptr;
      try {
        const Int32 type = Type(vj);
        vp = BaseVideoPost::Alloc(type);
        if (!vp) throw BadFile(Unknown("video post", type));
        ReadNode(vj, vp);
        rd->InsertVideoPostLast(vp);
      } catch (const BadFile& fault) {
        BaseVideoPost::Free(vp);
        Dropped("video post", vj, fault.what());
      }
    }
    if (rj.contains("active") && rj["active"].is_boolean() && rj["active"].get<bool>()) doc->SetActiveRenderData(rd);
  }

  // The views' own settings, in order: the document's first view, then new ones. A file
  // cannot ask for more views than a layout shows.
  void ReadView(const Json& vj) {
    if (size_t(viewsRead) >= kMaxViews) {
      report.Drop("a view past the first " + std::to_string(kMaxViews));
      return;
    }
    BaseDraw* bd = viewsRead < doc->GetBaseDrawCount() ? doc->GetBaseDraw(viewsRead) : cinema::AddDocumentView(doc);
    ++viewsRead;
    if (!bd) throw BadFile("out of memory");
    try {
      ReadNode(vj, bd);
    } catch (const BadFile& fault) {
      Dropped("view", vj, fault.what());
    }
    if (vj.is_object() && vj.contains("editorCamera")) ReadEditorCamera(vj["editorCamera"], bd);
  }

  // A view's editor camera: a placement the view can look through (finite, its axes
  // neither empty nor flat) and a lens with a positive focal length and aperture; anything
  // else leaves the view's camera where it was, and says so.
  void ReadEditorCamera(const Json& cj, BaseDraw* bd) {
    BaseObject* cam = bd->GetEditorCamera();
    if (!cam) return;
    try {
      if (!cj.is_object()) throw BadFile("not an object");
      const Matrix m = ReadMatrix(Field(cj, "matrix"));
      if (!Finite(GeData(m))) throw BadFile("not finite");
      const Float x = m.v1.GetLength(), y = m.v2.GetLength(), z = m.v3.GetLength();
      if (!(x > 1e-9 && y > 1e-9 && z > 1e-9) || !(std::fabs(maxon::Dot(maxon::Cross(m.v1, m.v2), m.v3)) > 1e-6 * x * y * z))
        throw BadFile("flat placement");
      const Float focal = ReadNumber(Field(cj, "focal")), aperture = ReadNumber(Field(cj, "aperture"));
      if (!(std::isfinite(focal) && focal > 0 && focal <= kLargestParameter) ||
          !(std::isfinite(aperture) && aperture > 0 && aperture <= kLargestParameter))
        throw BadFile("bad lens");
      cam->SetMg(m);
      cam->GetDataInstance()->SetFloat(CAMERA_FOCAL_LENGTH, focal);
      cam->GetDataInstance()->SetFloat(CAMERA_APERTURE, aperture);
    } catch (const BadFile& fault) {
      report.Replace("a view's editor camera (" + std::string(fault.what()) + ")");
    }
  }

  void ResolveLinks() {
    for (const PendingLink& p : links) {
      BaseList2D* owner = p.container.ForceGetLink();
      if (!owner) continue;
      auto it = nodes.find(p.marker);
      BaseList2D* target = it == nodes.end() ? nullptr : it->second.ForceGetLink();
      if (!target) {
        if (skipped.count(p.marker)) continue;
        // A link to a node the file does not hold (or that was dropped) stays empty.
        report.Replace(Describe(owner) + " " + std::to_string(p.path.back()) + " (a link to a missing node)");
        continue;
      }
      BaseContainer* bc = owner->GetDataInstance();
      std::vector<BaseContainer*> chain{bc};
      for (size_t i = 0; i + 1 < p.path.size() && chain.back(); ++i) chain.push_back(chain.back()->GetContainerInstance(p.path[i]));
      if (chain.back()) chain.back()->SetLink(p.path.back(), target);
    }
    // In/exclude lists name their objects by marker.
    for (const BaseLink& link : loaded)
      if (BaseList2D* node = link.ForceGetLink()) ResolveLists(*node->GetDataInstance(), 0);
  }

  void ResolveLists(BaseContainer& bc, int depth) {
    if (depth > kMaxDepth) return;
    for (Int32 i = 0; i < bc.GetCount(); ++i) {
      // By index: the container is this reader's to change, and a search per entry made
      // large containers quadratic.
      GeData* d = const_cast<GeData*>(bc.GetIndexData(i));
      if (!d) continue;
      if (BaseContainer* sub = d->GetType() == DA_CONTAINER ? d->GetContainer() : nullptr) {
        BaseContainer copy = *sub;
        ResolveLists(copy, depth + 1);
        d->SetContainer(copy);
      } else if (auto* list = static_cast<InExcludeData*>(d->GetCustomDataType(CUSTOMDATATYPE_INEXCLUDE_LIST))) {
        for (auto& e : list->Entries()) {
          auto it = nodes.find(Hex(e.marker.Bytes()));
          if (it != nodes.end()) e.link = it->second;
        }
      }
    }
  }
};

// The parser's events. Frames follow the file's structure: the top object, lists of
// objects (streamed: each object is made when its JSON ends), lists of other nodes (each
// handed over whole), values held as JSON, and mesh arrays collected as numbers.
class SceneSax {
public:
  explicit SceneSax(Reader& reader) : reader_(reader) {}

  std::string fatal;  // why the file was refused
  bool formatSeen = false;
  bool formatRight = false;
  std::optional<Json> version;

  bool null() { return Scalar(Json()); }
  bool boolean(bool v) { return Scalar(Json(v)); }
  bool number_integer(std::int64_t v) { return Number(double(v), Json(v)); }
  bool number_unsigned(std::uint64_t v) { return Number(double(v), Json(v)); }
  bool number_float(double v) { return Number(v, Json(v)); }
  bool string(std::string& v) {
    if (frames_.empty()) return Fail("not a scene file");
    if (Frame& f = frames_.back(); f.kind == Kind::CONTAINER && f.inEntry && f.path.empty() && f.entryField == EntryField::TYPE) {
      f.entryTypeText = std::move(v);  // short text: no value of its own to allocate
      f.hasTypeText = true;
      return true;
    }
    if (frames_.back().kind == Kind::HEAVY) {
      // Non-finite numbers are written as text.
      double d = 0;
      if (v == "nan") d = std::nan("");
      else if (v == "inf") d = HUGE_VAL;
      else if (v == "-inf") d = -HUGE_VAL;
      else HeavyFault("bad number");
      return HeavyValue(d);
    }
    return Scalar(Json(std::move(v)));
  }

  bool start_object() {
    if (!Open(true)) return false;
    if (keys_.size() <= size_t(jsonDepth_)) keys_.resize(size_t(jsonDepth_) + 1);
    keys_[size_t(jsonDepth_)].Clear();
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array() { return Open(false); }
  bool end_array() { return Close(); }
  bool key(std::string& k, std::size_t position) {
    // A key twice in one object has no one meaning: the file is refused, at any depth.
    if (!keys_[size_t(jsonDepth_)].Insert(k)) return Fail(TwiceMessage(k) + " at byte " + std::to_string(position));
    Frame& f = frames_.back();
    if (f.kind == Kind::SKIP) return true;
    if (f.kind == Kind::CONTAINER && f.path.empty()) f.entryField = EntryFieldOf(k);
    else key_ = k;
    return true;
  }
  bool malformed(std::size_t position) {
    return Fail("malformed JSON at byte " + std::to_string(position));
  }

private:
  enum class Kind { TOP, OBJECT_LIST, OBJECT, NODE_LIST, VALUE, HEAVY, CONTAINER, SKIP };
  // The fields of a container entry, told apart once when their key is read.
  enum class EntryField { OTHER, ID, TYPE, CID, DATATYPE, VALUE };
  // A key against a short literal: the length first, then the bytes in one compare.
  template <size_t N>
  static bool Is(const std::string& k, const char (&literal)[N]) {
    return k.size() == N - 1 && std::memcmp(k.data(), literal, N - 1) == 0;
  }
  static EntryField EntryFieldOf(const std::string& k) {
    if (Is(k, "id")) return EntryField::ID;
    if (Is(k, "type")) return EntryField::TYPE;
    if (Is(k, "value")) return EntryField::VALUE;
    if (Is(k, "cid")) return EntryField::CID;
    if (Is(k, "datatype")) return EntryField::DATATYPE;
    return EntryField::OTHER;
  }
  enum class List { NONE, MATERIALS, HOOKS, RENDER, VIEWS, DOCUMENT };
  struct Frame {
    Kind kind;
    int depth = 0;          // JSON depth inside this frame (VALUE, HEAVY, SKIP)
    List list = List::NONE;
    // VALUE and OBJECT: the JSON held and the path to the value being filled.
    std::unique_ptr<Json> dom = std::make_unique<Json>();
    std::vector<Json*> path;
    size_t values = 0;
    bool tooBig = false;
    // OBJECT and VALUE: mesh arrays and containers read apart. OBJECT: its children so
    // far and its hierarchy level.
    Side side;
    std::vector<ObjectHolder> children;
    int level = 0;
    // HEAVY: where the numbers go and how they are shaped.
    Heavy* heavy = nullptr;
    std::vector<size_t> shape;
    std::vector<size_t> seen;
    std::string heavyKey;
    // CONTAINER: the container being filled and the entry being read (its value is held
    // in dom while it arrives).
    ParsedContainer* target = nullptr;
    bool inEntry = false;
    EntryField entryField = EntryField::OTHER;
    Json entryId, entryType, entryCid, entryDatatype;
    std::string entryTypeText;
    bool hasTypeText = false;
    bool hasValue = false;
  };

  // The keys of one open object. Objects hold a few keys: a short list, and a hash set
  // only for an object with many.
  // The keys a scene file writes in nearly every object are kept as bits.
  struct KeySet {
    unsigned known = 0;
    std::vector<std::string> few;
    std::unordered_set<std::string> many;
    void Clear() {
      known = 0;
      few.clear();
      if (!many.empty()) many.clear();
    }
    static int KnownBit(const std::string& k) {
      switch (k.size()) {
        case 2: return Is(k, "id") ? 0 : -1;
        case 3: return Is(k, "cid") ? 1 : -1;
        case 4: return Is(k, "type") ? 2 : Is(k, "data") ? 3 : Is(k, "bits") ? 4 : Is(k, "name") ? 5 : -1;
        case 5: return Is(k, "value") ? 6 : Is(k, "nbits") ? 7 : -1;
        case 6: return Is(k, "marker") ? 8 : Is(k, "matrix") ? 9 : -1;
        case 7: return Is(k, "shaders") ? 10 : -1;
        case 8: return Is(k, "children") ? 11 : Is(k, "datatype") ? 12 : Is(k, "rotation") ? 13 : -1;
        default: return -1;
      }
    }
    bool Insert(const std::string& k) {
      if (const int bit = KnownBit(k); bit >= 0) {
        if (known & (1u << bit)) return false;
        known |= 1u << bit;
        return true;
      }
      if (std::find(few.begin(), few.end(), k) != few.end()) return false;
      if (few.size() < 16) {
        few.push_back(k);
        return true;
      }
      return many.insert(k).second;
    }
  };

  static std::string TwiceMessage(const std::string& k) {
    const bool plain = k.size() <= 40 && std::all_of(k.begin(), k.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
    return plain ? "the key \"" + k + "\" is written twice in one object" : "a key is written twice in one object";
  }

  Reader& reader_;
  std::vector<Frame> frames_;
  std::string key_;
  int jsonDepth_ = 0;
  size_t nodes_ = 0;
  std::vector<KeySet> keys_;  // by JSON depth

  void PushSkip() {
    Frame skip{Kind::SKIP};
    skip.depth = 1;
    frames_.push_back(std::move(skip));
  }

  bool Fail(const std::string& why) {
    if (fatal.empty()) fatal = why;
    return false;
  }

  // ---- values inside a held JSON ----

  Frame* Holder() {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
      if (it->kind == Kind::OBJECT || it->kind == Kind::VALUE) return &*it;
    return nullptr;
  }

  bool Add(Frame& f, Json&& v, bool structured) {
    if (++f.values > kMaxNodeValues) f.tooBig = true;
    if (f.tooBig) {
      if (structured) PushSkip();
      return true;
    }
    Json* at = nullptr;
    if (f.path.empty()) {
      *f.dom = std::move(v);
      at = f.dom.get();
    } else if (f.path.back()->is_array()) {
      f.path.back()->push_back(std::move(v));
      at = &f.path.back()->back();
    } else {
      at = &(*f.path.back())[key_];
      *at = std::move(v);
    }
    if (structured) f.path.push_back(at);
    return true;
  }

  bool Scalar(Json&& v) {
    if (frames_.empty()) return Fail("not a scene file");
    Frame& f = frames_.back();
    switch (f.kind) {
      case Kind::SKIP: return true;
      case Kind::HEAVY:
        HeavyFault("bad number");
        return HeavyValue(0);
      case Kind::VALUE:
      case Kind::OBJECT: return Add(f, std::move(v), false);
      case Kind::CONTAINER:
        if (!f.path.empty()) return Add(f, std::move(v), false);
        if (!f.inEntry) {
          f.target->Fault("a value", "not a container entry");
          return true;
        }
        if (f.entryField == EntryField::ID) f.entryId = std::move(v);
        else if (f.entryField == EntryField::TYPE) f.entryType = std::move(v);
        else if (f.entryField == EntryField::CID) f.entryCid = std::move(v);
        else if (f.entryField == EntryField::DATATYPE) f.entryDatatype = std::move(v);
        else if (f.entryField == EntryField::VALUE) {
          *f.dom = std::move(v);
          f.hasValue = true;
        }
        return true;
      case Kind::TOP:
        if (key_ == "format") {
          formatSeen = true;
          formatRight = v.is_string() && v.get<std::string>() == kFormat;
          if (!formatRight) return Fail("not a scene file");
        } else if (key_ == "version") {
          version = std::move(v);
        }
        return true;
      case Kind::OBJECT_LIST:
        reader_.report.Drop("an entry of an object list that is no object");
        return true;
      case Kind::NODE_LIST:
        reader_.report.Drop("an entry of a node list that is no node");
        return true;
    }
    return true;
  }

  bool Number(double d, Json&& v) {
    if (!frames_.empty() && frames_.back().kind == Kind::HEAVY) return HeavyValue(d);
    return Scalar(std::move(v));
  }

  // ---- mesh arrays ----

  bool HeavyFault(const std::string& why) {
    Frame& f = frames_.back();
    if (f.heavy->fault.empty()) f.heavy->fault = why;
    return true;
  }

  // Where the next number of a heavy array lands; faults name the entry as the old
  // reader did.
  std::string ShapeFault(const Frame& f) const {
    const size_t entry = f.heavy->count ? f.heavy->count - 1 : 0;
    if (f.heavyKey == "polygons") return "polygon " + std::to_string(entry) + " is not four point indices";
    if (f.heavyKey == "uvw" && f.depth == 2) return "UVW entry " + std::to_string(entry) + " is not four coordinates";
    if (f.heavyKey == "selected") return "bad integer";
    return "bad vector";
  }

  bool HeavyValue(double d) {
    Frame& f = frames_.back();
    const size_t level = size_t(f.depth);  // 1: in the list itself
    if (level == 1) ++f.heavy->count;
    if (level - 1 != f.shape.size() || (level > 1 && f.seen[level - 1] >= f.shape[level - 2])) HeavyFault(ShapeFault(f));
    if (level > 1) ++f.seen[level - 1];
    if (f.heavy->count <= kMaxElements && f.heavy->fault.empty()) f.heavy->values.push_back(d);
    return true;
  }

  bool HeavyOpen() {
    Frame& f = frames_.back();
    const size_t level = size_t(f.depth);
    if (level == 1) ++f.heavy->count;
    const bool deeper = level > f.shape.size();
    if (deeper || (level > 1 && f.seen[level - 1] >= f.shape[level - 2])) HeavyFault(ShapeFault(f));
    if (level > 1) ++f.seen[level - 1];
    // A list nested deeper than the array's shape has no place to count: it is skipped
    // whole, so the depth never passes the shape.
    if (deeper) {
      PushSkip();
      return true;
    }
    ++f.depth;
    if (f.seen.size() < size_t(f.depth)) f.seen.resize(size_t(f.depth));
    f.seen[size_t(f.depth) - 1] = 0;
    return true;
  }

  bool HeavyClose() {
    Frame& f = frames_.back();
    const size_t level = size_t(f.depth);
    if (level > 1 && f.seen[level - 1] != f.shape[level - 2]) HeavyFault(ShapeFault(f));
    --f.depth;
    if (f.depth == 0) frames_.pop_back();
    return true;
  }

  static std::vector<size_t> ShapeOf(const std::string& k) {
    if (k == "points") return {3};
    if (k == "polygons") return {4};
    if (k == "uvw") return {4, 3};
    return {};
  }

  // ---- structure ----

  bool Open(bool object) {
    if (++jsonDepth_ > kMaxJsonDepth) return Fail("nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
    if (frames_.empty()) {
      if (!object) return Fail("not a scene file");
      frames_.push_back(Frame{Kind::TOP});
      return true;
    }
    Frame& f = frames_.back();
    switch (f.kind) {
      case Kind::SKIP: ++f.depth; return true;
      case Kind::HEAVY:
        if (object) {
          HeavyFault(ShapeFault(f));
          PushSkip();
          return true;
        }
        return HeavyOpen();
      case Kind::TOP: {
        Frame next{Kind::SKIP};
        next.depth = 1;
        if (key_ == "objects" && !object) {
          next = Frame{Kind::OBJECT_LIST};
        } else if (!object && (key_ == "materials" || key_ == "hooks" || key_ == "renderData" || key_ == "views")) {
          next = Frame{Kind::NODE_LIST};
          next.list = key_ == "materials" ? List::MATERIALS
                      : key_ == "hooks"   ? List::HOOKS
                      : key_ == "views"   ? List::VIEWS
                                          : List::RENDER;
        } else if (key_ == "document" && object) {
          next = Frame{Kind::VALUE};
          next.list = List::DOCUMENT;
          frames_.push_back(std::move(next));
          return Add(frames_.back(), Json::object(), true);
        }
        frames_.push_back(std::move(next));
        return true;
      }
      case Kind::OBJECT_LIST: {
        if (!object) {
          reader_.report.Drop("an entry of an object list that is no object");
          PushSkip();
          return true;
        }
        if (++nodes_ > kMaxNodes) return Fail("more than " + std::to_string(kMaxNodes) + " nodes");
        Frame next{Kind::OBJECT};
        next.level = ObjectLevel() + 1;
        frames_.push_back(std::move(next));
        return Add(frames_.back(), Json::object(), true);
      }
      case Kind::NODE_LIST: {
        if (++nodes_ > kMaxNodes) return Fail("more than " + std::to_string(kMaxNodes) + " nodes");
        Frame next{Kind::VALUE};
        next.list = f.list;
        frames_.push_back(std::move(next));
        return Add(frames_.back(), object ? Json::object() : Json::array(), true);
      }
      case Kind::CONTAINER:
        if (!f.path.empty()) return Add(f, object ? Json::object() : Json::array(), true);
        if (!f.inEntry) {
          if (!object) {
            f.target->Fault("a value", "not a container entry");
            PushSkip();
            return true;
          }
          f.inEntry = true;
          // Only the fields the entry before set are cleared.
          for (Json* j : {&f.entryId, &f.entryType, &f.entryCid, &f.entryDatatype})
            if (!j->is_null()) *j = Json();
          f.hasTypeText = false;
          f.hasValue = false;
          f.entryField = EntryField::OTHER;
          return true;
        }
        if (f.entryField == EntryField::VALUE) {
          f.hasValue = true;
          return Add(f, object ? Json::object() : Json::array(), true);
        }
        PushSkip();
        return true;
      case Kind::OBJECT:
        // Children are streamed; mesh arrays are collected as numbers.
        if (!object && f.path.size() == 1 && key_ == "children"sv) {
          frames_.push_back(Frame{Kind::OBJECT_LIST});
          return true;
        }
        [[fallthrough]];
      case Kind::VALUE: {
        Frame& holder = frames_.back();
        // A node's container is read entry by entry into the container itself.
        if (!object && key_ == "data"sv && !holder.path.empty() && holder.path.back()->is_object() && !holder.tooBig) {
          holder.side.containers.emplace_back();
          const size_t index = holder.side.containers.size() - 1;
          Add(holder, Json::binary({}, kContainerMark + index), false);
          Frame c{Kind::CONTAINER};
          c.target = &holder.side.containers[index];
          frames_.push_back(std::move(c));
          return true;
        }
        if (!object && holder.kind == Kind::OBJECT && !holder.path.empty() && holder.path.back()->is_object() &&
            (key_ == "points"sv || key_ == "polygons"sv || key_ == "uvw"sv || key_ == "selected"sv)) {
          holder.side.heavies.emplace_back();
          const size_t index = holder.side.heavies.size() - 1;
          Add(holder, Json::binary({}, std::uint64_t(index)), false);
          Frame h{Kind::HEAVY};
          // The list of arrays only grows after this one ends; moving the frame keeps it.
          h.heavy = &holder.side.heavies[index];
          h.heavyKey = key_;
          h.shape = ShapeOf(key_);
          h.depth = 1;
          h.seen.assign(1, 0);
          frames_.push_back(std::move(h));
          return true;
        }
        return Add(holder, object ? Json::object() : Json::array(), true);
      }
    }
    return true;
  }

  int ObjectLevel() const {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
      if (it->kind == Kind::OBJECT) return it->level;
    return 0;
  }

  bool Close() {
    --jsonDepth_;
    Frame& f = frames_.back();
    switch (f.kind) {
      case Kind::SKIP:
        if (--f.depth == 0) frames_.pop_back();
        return true;
      case Kind::HEAVY: return HeavyClose();
      case Kind::CONTAINER:
        if (!f.path.empty()) {
          f.path.pop_back();
          return true;
        }
        if (f.inEntry) {
          f.inEntry = false;
          if (f.tooBig) return true;
          EntryParts parts;
          parts.id = f.entryId.is_null() ? nullptr : &f.entryId;
          parts.type = f.entryType.is_null() ? nullptr : &f.entryType;
          parts.typeText = f.hasTypeText ? &f.entryTypeText : nullptr;
          parts.cid = f.entryCid.is_null() ? nullptr : &f.entryCid;
          parts.datatype = f.entryDatatype.is_null() ? nullptr : &f.entryDatatype;
          parts.value = f.hasValue ? f.dom.get() : nullptr;
          std::vector<Int32> path;
          ReadEntryNoted(parts, f.target->bc, *f.target, path, 0);
          *f.dom = Json();
          return true;
        }
        {
          Deduplicate(f.target->bc);
          const bool tooBig = f.tooBig;
          frames_.pop_back();
          if (tooBig)
            if (Frame* holder = Holder()) holder->tooBig = true;
        }
        return true;
      case Kind::TOP:
        frames_.pop_back();
        return true;
      case Kind::OBJECT_LIST: {
        std::vector<ObjectHolder> made = std::move(f.children);
        frames_.pop_back();
        if (frames_.back().kind == Kind::TOP) {
          for (ObjectHolder& op : made) Place(std::move(op));
        } else {
          // The parent's "children": kept until the parent itself is made.
          for (ObjectHolder& op : made) frames_.back().children.push_back(std::move(op));
        }
        return true;
      }
      case Kind::NODE_LIST:
        frames_.pop_back();
        return true;
      case Kind::VALUE:
      case Kind::OBJECT:
        f.path.pop_back();
        if (!f.path.empty()) return true;
        return Finish();
    }
    return true;
  }

  void Place(ObjectHolder op) {
    if (!reader_.Objects()) return;
    BaseObject* raw = op.release();
    reader_.doc->InsertObject(raw, nullptr, reader_.topPred);
    reader_.topPred = raw;
  }

  // A node's JSON is complete.
  bool Finish() {
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    if (f.kind == Kind::VALUE) {
      if (f.tooBig) {
        reader_.report.Drop("a node with more values than a scene file takes");
        return true;
      }
      reader_.side = &f.side;
      struct Clear {
        Reader& r;
        ~Clear() { r.side = nullptr; }
      } clear{reader_};
      switch (f.list) {
        case List::DOCUMENT: reader_.ReadDocumentNode(*f.dom); break;
        case List::MATERIALS: reader_.ReadMaterial(*f.dom); break;
        case List::HOOKS: reader_.ReadHook(*f.dom); break;
        case List::VIEWS:
          try {
            reader_.ReadView(*f.dom);
          } catch (const BadFile& e) {
            return Fail(e.what());
          }
          break;
        case List::RENDER:
          try {
            reader_.ReadRenderData(*f.dom);
          } catch (const BadFile& e) {
            return Fail(e.what());
          }
          break;
        case List::NONE: break;
      }
      return true;
    }
    // An object: made, its children put under it; or dropped, its children taking its
    // place where they were in the world.
    std::vector<ObjectHolder> result;
    ObjectHolder op;
    // Levels 0 to kMaxDepth below the top, as a save writes them.
    if (f.tooBig) reader_.Dropped("object", *f.dom, "more values than a scene file takes");
    else if (f.level > kMaxDepth + 1) reader_.Dropped("object", *f.dom, "nested more than " + std::to_string(kMaxDepth) + " levels deep");
    else {
      reader_.side = &f.side;
      op = reader_.ReadObject(*f.dom);
      reader_.side = nullptr;
    }
    if (op) {
      for (ObjectHolder& child : f.children) child.release()->InsertUnderLast(op.get());
      result.push_back(std::move(op));
    } else if (!f.children.empty()) {
      Matrix ml;
      try {
        ml = ReadMatrix(Field(*f.dom, "matrix"));
      } catch (const BadFile&) {
        ml = Matrix();
      }
      for (ObjectHolder& child : f.children) {
        if (Reader::Finite(GeData(ml))) child->SetMl(ml * child->GetMl());
        result.push_back(std::move(child));
      }
    }
    Frame& list = frames_.back();  // the object list the object stood in
    for (ObjectHolder& r : result) list.children.push_back(std::move(r));
    return true;
  }
};

// A file's bytes. Read, not mapped: a file cut short by another program while it is
// read must give an error, not a bus fault.
class FileBytes {
public:
  bool Open(const std::string& path, size_t size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Not zeroed first: the read fills it, and only what it filled counts.
    bytes_.reset(new char[size]);
    in.read(bytes_.get(), std::streamsize(size));
    size_ = size_t(in.gcount());
    return !in.bad();
  }
  const char* begin() const { return bytes_.get(); }
  const char* end() const { return bytes_.get() + size_; }

private:
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
};

// Console lines for what a load left out or replaced.
void Tell(const std::string& file, const LoadReport& report) {
  for (const std::string& d : report.dropped) maxon::ApplicationOutput("@", String("Scene \"" + file + "\": dropped " + d));
  if (report.moreDropped)
    maxon::ApplicationOutput("@", String("Scene \"" + file + "\": dropped " + std::to_string(report.moreDropped) +
                                         " more nodes or values"));
  // "kept 3 stored values out of range as stored: a, b and 1 more"
  const auto say = [&](const std::vector<std::string>& values, size_t more, const char* verb, const char* how) {
    if (values.empty()) return;
    const size_t count = values.size() + more;
    std::string line = "Scene \"" + file + "\": " + verb + " " + std::to_string(count) +
                       (count == 1 ? " stored value " : " stored values ") + how + ": ";
    for (size_t i = 0; i < values.size(); ++i) line += (i ? ", " : "") + values[i];
    if (more) line += " and " + std::to_string(more) + " more";
    maxon::ApplicationOutput("@", String(line));
  };
  say(report.kept, report.moreKept, "kept", "out of range as stored");
  say(report.replaced, report.moreReplaced, "replaced", "by defaults");
}

void SetError(String* error, const std::string& text) {
  if (error) *error = String(text);
}

struct DocFree {
  void operator()(BaseDocument* doc) const { BaseDocument::Free(doc); }
};
using DocHolder = std::unique_ptr<BaseDocument, DocFree>;

// Reads and parses the file into a new document; null with the reason otherwise.
DocHolder Load(const Filename& name, SCENEFILTER flags, String* error) {
  const std::string path = name.GetString().GetUtf8();
  const std::string quoted = "\"" + path + "\"";
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    SetError(error, "cannot open " + quoted);
    return nullptr;
  }
  if (size > kMaxFileBytes) {
    SetError(error, quoted + " is too large for a scene file (" + std::to_string(size) + " bytes, at most " +
                        std::to_string(kMaxFileBytes) + ")");
    return nullptr;
  }
  if (size == 0) {
    SetError(error, quoted + " is empty");
    return nullptr;
  }
  FileBytes bytes;
  if (!bytes.Open(path, size_t(size))) {
    SetError(error, "cannot read " + quoted);
    return nullptr;
  }
  DocHolder doc(BaseDocument::Alloc());
  if (!doc) {
    SetError(error, "out of memory");
    return nullptr;
  }
  Reader reader;
  reader.doc = doc.get();
  reader.filter = flags;
  std::string fatal;
  try {
    SceneSax sax(reader);
    const bool parsed = json_events::Parse(bytes.begin(), bytes.end(), sax);
    fatal = sax.fatal;
    if (parsed && fatal.empty()) {
      if (!sax.formatSeen) {
        fatal = "not a scene file";
      } else if (!sax.version || !sax.version->is_number_integer()) {
        fatal = "the scene file has no version";
      } else {
        const Json& v = *sax.version;
        const std::int64_t version = v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(INT64_MAX)
                                         ? INT64_MAX
                                         : v.get<std::int64_t>();
        if (version < 1 || version > kVersion)
          fatal = "scene file version " + std::to_string(version) + " is not supported";
      }
    } else if (fatal.empty()) {
      fatal = "malformed JSON";
    }
    if (fatal.empty()) reader.ResolveLinks();
  } catch (const std::bad_alloc&) {
    fatal = "out of memory";
  } catch (const std::exception& e) {
    fatal = e.what();
  }
  if (!fatal.empty()) {
    SetError(error, fatal == "not a scene file" ? quoted + " is not a scene file" : quoted + " cannot be loaded: " + fatal);
    return nullptr;
  }
  Tell(std::filesystem::path(path).filename().string(), reader.report);
  doc->SetDocumentPath(Filename(String(std::filesystem::path(path).parent_path().string())));
  doc->SetDocumentName(Filename(String(std::filesystem::path(path).filename().string())));
  return doc;
}

void Announce(BaseDocument* doc, Int32 type, const std::vector<BaseList2D*>& nodes) {
  // Links, not pointers: a node's reaction may free another node.
  std::vector<BaseLink> links(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) links[i].SetLink(nodes[i]);
  for (const BaseLink& link : links) {
    BaseList2D* node = link.ForceGetLink();
    if (!node) continue;
    DocumentInfoData info{type, doc, node};
    node->Message(MSG_DOCUMENTINFO, &info);
  }
  for (const BaseLink& link : links)
    if (auto* op = dynamic_cast<BaseObject*>(link.ForceGetLink())) op->Message(MSG_DOCUMENT_INSERTED, doc);
}

void RenewShaders(BaseShader* sh) {
  for (; sh; sh = sh->GetNext()) {
    sh->SetMarker(GeMarker::MakeNew());
    RenewShaders(sh->GetDown());
  }
}

// New identities for a merged node, its tags and its shaders.
void Renew(BaseList2D* node) {
  node->SetMarker(GeMarker::MakeNew());
  if (auto* op = dynamic_cast<BaseObject*>(node))
    for (BaseTag* t = op->GetFirstTag(); t; t = t->GetNext()) t->SetMarker(GeMarker::MakeNew());
  RenewShaders(node->GetFirstShader());
}

std::vector<BaseList2D*> Collect(BaseObject* op) {
  std::vector<BaseList2D*> out;
  for (; op; op = op->GetNext()) {
    out.push_back(op);
    auto below = Collect(op->GetDown());
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

} // namespace

Bool SaveDocument(BaseDocument* doc, const Filename& name, SAVEDOCUMENTFLAGS, Int32 format, String* error) {
  if (!doc) {
    SetError(error, "no document");
    return false;
  }
  if (format != FORMAT_SCENE) {
    SetError(error, "unknown scene format " + std::to_string(format));
    return false;
  }
  const std::string path = name.GetString().GetUtf8();
  // What a killed save left goes on the next save, whether or not this one succeeds.
  std::string folder, leaf;
  replace_file::Split(path, folder, leaf);
  if (!leaf.empty()) replace_file::RemoveLeftovers(folder, leaf);
  std::string text;
  try {
    WriteBudget budget;
    tWriteBudget = &budget;
    // Compact: indentation made large scenes several times their size.
    text = WriteDocumentText(doc);
    tWriteBudget = nullptr;
    if (text.size() > kMaxFileBytes)
      throw BadFile("the scene takes " + std::to_string(text.size()) + " bytes, more than a scene file holds (" +
                    std::to_string(kMaxFileBytes) + ")");
  } catch (const std::exception& e) {
    tWriteBudget = nullptr;
    SetError(error, "cannot write \"" + path + "\": " + e.what());
    return false;
  }
  if (const std::string why = replace_file::Replace(path, text); !why.empty()) {
    SetError(error, "cannot write \"" + path + "\": " + why);
    return false;
  }
  return true;
}

BaseDocument* LoadDocument(const Filename& name, SCENEFILTER flags, BaseThread*, String* error) {
  DocHolder doc = Load(name, flags, error);
  if (!doc) return nullptr;
  std::vector<BaseList2D*> nodes = Collect(doc->GetFirstObject());
  for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext()) nodes.push_back(m);
  for (BaseSceneHook* h = doc->GetFirstSceneHook(); h; h = h->GetNext()) nodes.push_back(h);
  Announce(doc.get(), MSG_DOCUMENTINFO_TYPE_LOAD, nodes);
  return doc.release();
}

Bool MergeDocument(BaseDocument* doc, const Filename& name, SCENEFILTER flags, BaseThread*, String* error) {
  if (!doc) {
    SetError(error, "no document");
    return false;
  }
  DocHolder loaded = Load(name, flags, error);
  if (!loaded) return false;
  // Merged nodes move over with identities of their own, so a file merged twice gives
  // two sets of nodes; links among them keep pointing at each other.
  std::vector<BaseList2D*> arrived;
  BaseObject* pred = nullptr;
  while (BaseObject* op = loaded->GetFirstObject()) {
    op->Remove();
    if (pred) op->InsertAfter(pred);
    else doc->InsertObject(op, nullptr, nullptr);
    pred = op;
    arrived.push_back(op);
    auto children = Collect(op->GetDown());
    arrived.insert(arrived.end(), children.begin(), children.end());
  }
  BaseMaterial* last = doc->GetFirstMaterial();
  while (last && last->GetNext()) last = last->GetNext();
  while (BaseMaterial* m = loaded->GetFirstMaterial()) {
    m->Remove();
    doc->InsertMaterial(m, last);
    last = m;
    arrived.push_back(m);
  }
  for (BaseList2D* node : arrived) Renew(node);
  doc->SetChanged();
  Announce(doc, MSG_DOCUMENTINFO_TYPE_MERGE, arrived);
  return true;
}

} // namespace cinema
