// Scene files: the document as versioned JSON. Reading checks every field and refuses
// the file with a reason; nothing of a refused file reaches the caller's document.
#include <cinema/documentio.h>
#include <cinema/files.h>
#include <cinema/objects.h>
#include <cinema/plugins.h>
#include <cinema/polygon.h>

#include "../plugin/registry.h"
#include "host_testing_view.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace cinema {

namespace {

using Json = nlohmann::json;

constexpr const char* kFormat = "beamwright-scene";
constexpr Int32 kVersion = 1;
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t(256) << 20;
// Deeper hierarchies and containers than this are refused rather than walked.
constexpr int kMaxDepth = 200;
// Points, polygons, UVW entries or selected indices of one object or tag.
constexpr size_t kMaxElements = size_t(1) << 24;
// Each view holds frame buffers: a file cannot ask for more than a layout shows.
constexpr size_t kMaxViews = 16;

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

Json WriteNode(const BaseList2D* node) {
  Json j = {{"type", node->GetType()},
            {"name", node->GetName().GetUtf8()},
            {"marker", Hex(node->GetMarker().Bytes())},
            {"bits", node->GetAllBits()},
            {"data", WriteContainer(*node->GetDataInstance(), 0)}};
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
    Json entries = Json::array();
    for (Int32 i = 0; i < uvw->GetDataCount(); ++i) {
      const UVWStruct s = uvw->GetSlow(i);
      entries.push_back(Json::array({WriteVector(s.a), WriteVector(s.b), WriteVector(s.c), WriteVector(s.d)}));
    }
    j["uvw"] = std::move(entries);
  } else if (const auto* sel = dynamic_cast<const SelectionTag*>(t)) {
    j["selected"] = sel->GetBaseSelect()->GetIndices();
  }
  return j;
}

Json WriteObjects(const BaseObject* op, int depth) {
  if (depth > kMaxDepth) throw BadFile("hierarchy nested too deeply");
  Json list = Json::array();
  for (; op; op = op->GetNext()) {
    Json j = WriteNode(op);
    j["matrix"] = WriteMatrix(op->GetMl());
    j["rotation"] = WriteVector(op->GetRelRot());
    j["editorMode"] = op->GetEditorMode();
    j["renderMode"] = op->GetRenderMode();
    WriteMesh(op, j);
    Json tags = Json::array();
    for (const BaseTag* t = op->GetFirstTag(); t; t = t->GetNext()) tags.push_back(WriteTag(t));
    j["tags"] = std::move(tags);
    j["children"] = WriteObjects(op->GetDown(), depth + 1);
    list.push_back(std::move(j));
  }
  return list;
}

Json WriteDocument(const BaseDocument* doc) {
  Json j = {{"format", kFormat}, {"version", kVersion}, {"document", WriteNode(doc)}};
  j["objects"] = WriteObjects(doc->GetFirstObject(), 0);
  Json materials = Json::array();
  for (const BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext()) {
    Json mj = WriteNode(m);
    mj["shaders"] = WriteShaders(m->GetFirstShader(), 0);
    materials.push_back(std::move(mj));
  }
  j["materials"] = std::move(materials);
  Json hooks = Json::array();
  for (const BaseSceneHook* h = doc->GetFirstSceneHook(); h; h = h->GetNext()) hooks.push_back(WriteNode(h));
  j["hooks"] = std::move(hooks);
  Json renders = Json::array();
  const RenderData* active = doc->GetActiveRenderData();
  for (const RenderData* rd = doc->GetFirstRenderData(); rd; rd = rd->GetNext()) {
    Json rj = WriteNode(rd);
    rj["active"] = rd == active;
    Json posts = Json::array();
    for (const BaseVideoPost* vp = rd->GetFirstVideoPost(); vp; vp = vp->GetNext()) posts.push_back(WriteNode(vp));
    rj["videoPosts"] = std::move(posts);
    renders.push_back(std::move(rj));
  }
  j["renderData"] = std::move(renders);
  // The views' own settings (their cameras stay with the session).
  Json views = Json::array();
  for (Int32 i = 0; i < doc->GetBaseDrawCount(); ++i)
    views.push_back({{"data", WriteContainer(*doc->GetBaseDraw(i)->GetDataInstance(), 0)}});
  j["views"] = std::move(views);
  return j;
}

// ---- reading ----

// Links wait until every node of the file exists.
struct PendingLink {
  BaseLink container;  // the node whose container holds the link
  std::vector<Int32> path;  // sub-container ids, then the link's id
  std::string marker;
};

struct Reader {
  std::map<std::string, BaseLink> nodes;
  std::vector<PendingLink> links;
  std::vector<BaseLink> loaded;

  void ReadContainer(const Json& list, BaseContainer& bc, BaseList2D* owner, std::vector<Int32>& path, int depth) {
    if (depth > kMaxDepth) throw BadFile("containers nested too deeply");
    if (!list.is_array()) throw BadFile("a container is not a list");
    for (const Json& e : list) {
      const Int32 id = ReadInt32(Field(e, "id"));
      const std::string type = ReadText(Field(e, "type"));
      const Json& value = Field(e, "value");
      if (type == "long") bc.SetInt32(id, ReadInt32(value));
      else if (type == "llong") bc.SetInt64(id, ReadInt64(value));
      else if (type == "real") bc.SetFloat(id, ReadNumber(value));
      else if (type == "vector") bc.SetVector(id, ReadVector(value));
      else if (type == "matrix") bc.SetMatrix(id, ReadMatrix(value));
      else if (type == "string") bc.SetString(id, String(ReadText(value)));
      else if (type == "filename") bc.SetFilename(id, Filename(String(ReadText(value))));
      else if (type == "container") {
        BaseContainer sub(ReadInt32(Field(e, "cid")));
        path.push_back(id);
        ReadContainer(value, sub, owner, path, depth + 1);
        path.pop_back();
        bc.SetContainer(id, sub);
      } else if (type == "link") {
        bc.SetLink(id, nullptr);
        if (value.is_null()) continue;
        PendingLink link;
        link.container.SetLink(owner);
        link.path = path;
        link.path.push_back(id);
        link.marker = ReadText(value);
        links.push_back(std::move(link));
      } else if (type == "custom") {
        const Int32 datatype = ReadInt32(Field(e, "datatype"));
        HyperFile hf;
        hf.OpenMemoryRead(FromBase64(ReadText(value)));
        GeData d;
        if (!hf.ReadData(&d) || d.GetType() != datatype) throw BadFile("a value of type " + std::to_string(datatype) + " cannot be read");
        bc.SetData(id, d);
      } else {
        throw BadFile("unknown value type \"" + type + "\"");
      }
    }
  }

  // Fills a node made by the caller from its JSON.
  void ReadNode(const Json& j, BaseList2D* node) {
    node->SetName(String(ReadText(Field(j, "name"))));
    const std::string marker = ReadText(Field(j, "marker"));
    GeMarker m;
    m.SetBytes(Unhex(marker));
    node->SetMarker(m);
    if (nodes.count(marker)) throw BadFile("two nodes with the same identity");
    nodes[marker].SetLink(node);
    node->DelBit(~0);
    node->SetBit(ReadInt32(Field(j, "bits")));
    BaseContainer bc;
    std::vector<Int32> path;
    ReadContainer(Field(j, "data"), bc, node, path, 0);
    node->SetData(bc, false);
    if (j.contains("nodedata")) {
      NodeData* data = node->GetNodeData();
      if (!data) throw BadFile("node data of a type without it");
      const Int32 level = ReadInt32(Field(j, "level"));
      HyperFile hf;
      hf.OpenMemoryRead(FromBase64(ReadText(j["nodedata"])));
      hf.SetFileVersion(level);
      if (!data->Read(node, &hf, level)) throw BadFile("the node \"" + node->GetName().GetUtf8() + "\" could not be read");
    }
    BaseLink link;
    link.SetLink(node);
    loaded.push_back(link);
  }

  Int32 Type(const Json& j) { return ReadInt32(Field(j, "type")); }

  static std::string Unknown(const char* kind, Int32 type) {
    return "unknown " + std::string(kind) + " type " + std::to_string(type);
  }

  void ReadShaders(const Json& list, BaseList2D* owner, BaseShader* parent, int depth) {
    if (depth > kMaxDepth) throw BadFile("shaders nested too deeply");
    BaseShader* pred = nullptr;
    for (const Json& j : list) {
      const Int32 type = Type(j);
      BaseShader* sh = BaseShader::Alloc(type);
      if (!sh) throw BadFile(Unknown("shader", type));
      if (parent) sh->InsertUnderLast(parent);
      else owner->InsertShader(sh, pred);
      pred = sh;
      ReadNode(j, sh);
      ReadShaders(ReadArray(j, "children"), owner, sh, depth + 1);
    }
  }

  void ReadObjects(const Json& list, BaseDocument* doc, BaseObject* parent, int depth) {
    if (depth > kMaxDepth) throw BadFile("hierarchy nested too deeply");
    BaseObject* pred = nullptr;
    for (const Json& j : list) {
      const Int32 type = Type(j);
      BaseObject* op = BaseObject::Alloc(type);
      if (!op) throw BadFile(Unknown("object", type));
      if (pred) op->InsertAfter(pred);
      else if (parent) op->InsertUnder(parent);
      else doc->InsertObject(op, nullptr, nullptr);
      pred = op;
      ReadNode(j, op);
      const Matrix ml = ReadMatrix(Field(j, "matrix"));
      op->SetMl(ml);
      // The angles as they were set (a heading of 3/2 pi stays), when they still give
      // the stored matrix.
      if (j.contains("rotation")) {
        const Vector hpb = ReadVector(j["rotation"]);
        const Matrix r = HPBToMatrix(hpb);
        const auto near = [](const Vector& a, const Vector& b) { return (a - b).GetSquaredLength() <= 1e-18; };
        if (near(r.v1, ml.v1.GetNormalized()) && near(r.v2, ml.v2.GetNormalized()) && near(r.v3, ml.v3.GetNormalized())) {
          op->SetRelRot(hpb);
          op->SetMl(ml);
        }
      }
      op->SetEditorMode(ReadInt32(Field(j, "editorMode")));
      op->SetRenderMode(ReadInt32(Field(j, "renderMode")));
      ReadMesh(j, op);
      BaseTag* tagPred = nullptr;
      for (const Json& t : ReadArray(j, "tags")) {
        const Int32 tagType = Type(t);
        // A UVW tag is made with room for its coordinates.
        BaseTag* tag = tagType == Tuvw ? UVWTag::Alloc(Int32(Elements(t, "uvw", "UVW entries").size()))
                                       : BaseTag::Alloc(tagType);
        if (!tag) throw BadFile(tagType == Tuvw ? std::string("out of memory for UVW coordinates") : Unknown("tag", tagType));
        op->InsertTag(tag, tagPred);
        tagPred = tag;
        ReadNode(t, tag);
        ReadTagData(t, tag);
      }
      ReadObjects(ReadArray(j, "children"), doc, op, depth + 1);
    }
  }

  static const Json& Elements(const Json& j, const char* key, const char* what) {
    const Json& list = ReadArray(j, key);
    if (list.size() > kMaxElements)
      throw BadFile("too many " + std::string(what) + ": " + std::to_string(list.size()) + " (at most " +
                    std::to_string(kMaxElements) + ")");
    return list;
  }

  void ReadMesh(const Json& j, BaseObject* op) {
    auto* mesh = dynamic_cast<PolygonObject*>(op);
    if (!mesh) {
      if (j.contains("points") || j.contains("polygons")) throw BadFile("points or polygons on an object that is no mesh");
      return;
    }
    const Json& points = Elements(j, "points", "points");
    const Json& polygons = Elements(j, "polygons", "polygons");
    if (!mesh->ResizeObject(Int32(points.size()), Int32(polygons.size()))) throw BadFile("out of memory for a mesh");
    Vector* p = mesh->GetPointW();
    for (size_t i = 0; i < points.size(); ++i) p[i] = ReadVector(points[i]);
    CPolygon* v = mesh->GetPolygonW();
    const Int32 count = Int32(points.size());
    for (size_t i = 0; i < polygons.size(); ++i) {
      const Json& q = polygons[i];
      if (!q.is_array() || q.size() != 4) throw BadFile("polygon " + std::to_string(i) + " is not four point indices");
      Int32 corner[4];
      for (size_t k = 0; k < 4; ++k) {
        corner[k] = ReadInt32(q[k]);
        if (corner[k] < 0 || corner[k] >= count)
          throw BadFile("polygon " + std::to_string(i) + " names point " + std::to_string(corner[k]) + " of a mesh with " +
                        std::to_string(count) + " points");
      }
      v[i] = CPolygon(corner[0], corner[1], corner[2], corner[3]);
    }
  }

  void ReadTagData(const Json& j, BaseTag* tag) {
    if (auto* uvw = dynamic_cast<UVWTag*>(tag)) {
      const Json& entries = Elements(j, "uvw", "UVW entries");
      if (Int32(entries.size()) != uvw->GetDataCount()) throw BadFile("a UVW tag of the wrong size");
      for (size_t i = 0; i < entries.size(); ++i) {
        const Json& e = entries[i];
        if (!e.is_array() || e.size() != 4) throw BadFile("UVW entry " + std::to_string(i) + " is not four coordinates");
        uvw->SetSlow(Int32(i), UVWStruct{ReadVector(e[0]), ReadVector(e[1]), ReadVector(e[2]), ReadVector(e[3])});
      }
    } else if (auto* sel = dynamic_cast<SelectionTag*>(tag)) {
      std::vector<Int32> indices;
      for (const Json& e : Elements(j, "selected", "selected indices")) {
        const Int32 index = ReadInt32(e);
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

  void ResolveLinks() {
    for (const PendingLink& p : links) {
      BaseList2D* owner = p.container.ForceGetLink();
      auto it = nodes.find(p.marker);
      BaseList2D* target = it == nodes.end() ? nullptr : it->second.ForceGetLink();
      if (!owner || !target) continue;  // a link to a node the file does not hold stays empty
      BaseContainer* bc = owner->GetDataInstance();
      std::vector<BaseContainer*> chain{bc};
      for (size_t i = 0; i + 1 < p.path.size(); ++i) chain.push_back(chain.back()->GetContainerInstance(p.path[i]));
      if (chain.back()) chain.back()->SetLink(p.path.back(), target);
    }
    // In/exclude lists name their objects by marker.
    for (const BaseLink& link : loaded)
      if (BaseList2D* node = link.ForceGetLink()) ResolveLists(*node->GetDataInstance(), 0);
  }

  void ResolveLists(BaseContainer& bc, int depth) {
    if (depth > kMaxDepth) return;
    for (Int32 i = 0; i < bc.GetCount(); ++i) {
      GeData* d = bc.GetDataPointer(bc.GetIndexId(i));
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

  void ReadDocument(const Json& j, BaseDocument* doc, SCENEFILTER filter) {
    if (!j.is_object() || !j.contains("format") || !j["format"].is_string() || j["format"].get<std::string>() != kFormat)
      throw BadFile("not a scene file");
    const Int32 version = ReadInt32(Field(j, "version"));
    if (version < 1 || version > kVersion) throw BadFile("scene file version " + std::to_string(version) + " is not supported");
    const bool objects = (Int32(filter) & Int32(SCENEFILTER::OBJECTS)) != 0 || filter == SCENEFILTER::NONE;
    const bool materials = (Int32(filter) & Int32(SCENEFILTER::MATERIALS)) != 0 || filter == SCENEFILTER::NONE;
    ReadNode(Field(j, "document"), doc);
    if (objects) ReadObjects(ReadArray(j, "objects"), doc, nullptr, 0);
    if (materials) {
      BaseMaterial* pred = nullptr;
      for (const Json& mj : ReadArray(j, "materials")) {
        const Int32 type = Type(mj);
        BaseMaterial* m = BaseMaterial::Alloc(type);
        if (!m) throw BadFile(Unknown("material", type));
        doc->InsertMaterial(m, pred);
        pred = m;
        ReadNode(mj, m);
        ReadShaders(ReadArray(mj, "shaders"), m, nullptr, 0);
      }
    }
    // Hooks are the document's own; the file fills those of the same type.
    for (const Json& hj : ReadArray(j, "hooks"))
      if (BaseSceneHook* hook = doc->FindSceneHook(Type(hj))) ReadNode(hj, hook);
    const Json& renders = ReadArray(j, "renderData");
    if (!renders.empty()) {
      while (RenderData* rd = doc->GetFirstRenderData()) RenderData::Free(rd);
      RenderData* pred = nullptr;
      for (const Json& rj : renders) {
        RenderData* rd = RenderData::Alloc();
        if (!rd) throw BadFile("out of memory");
        doc->InsertRenderData(rd, pred);
        pred = rd;
        ReadNode(rj, rd);
        for (const Json& vj : ReadArray(rj, "videoPosts")) {
          const Int32 type = Type(vj);
          BaseVideoPost* vp = BaseVideoPost::Alloc(type);
          if (!vp) throw BadFile(Unknown("video post", type));
          rd->InsertVideoPostLast(vp);
          ReadNode(vj, vp);
        }
        if (rj.contains("active") && rj["active"].is_boolean() && rj["active"].get<bool>()) doc->SetActiveRenderData(rd);
      }
    }
    if (j.contains("views")) {
      const Json& views = ReadArray(j, "views");
      if (views.size() > kMaxViews) throw BadFile("too many views: " + std::to_string(views.size()));
      for (size_t i = 0; i < views.size(); ++i) {
        BaseDraw* bd = Int32(i) < doc->GetBaseDrawCount() ? doc->GetBaseDraw(Int32(i)) : hosttest::AddView(doc);
        if (!bd) throw BadFile("out of memory");
        BaseContainer bc;
        std::vector<Int32> path;
        ReadContainer(Field(views[i], "data"), bc, bd, path, 0);
        bd->SetData(bc, false);
      }
    }
    ResolveLinks();
  }
};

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
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    SetError(error, "cannot open \"" + path + "\"");
    return nullptr;
  }
  if (size > kMaxFileBytes) {
    SetError(error, "\"" + path + "\" is too large for a scene file");
    return nullptr;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) {
    SetError(error, "cannot read \"" + path + "\"");
    return nullptr;
  }
  const Json j = Json::parse(text.str(), nullptr, false);
  if (j.is_discarded()) {
    SetError(error, "\"" + path + "\" is not a scene file: malformed JSON");
    return nullptr;
  }
  DocHolder doc(BaseDocument::Alloc());
  if (!doc) {
    SetError(error, "out of memory");
    return nullptr;
  }
  try {
    Reader reader;
    reader.ReadDocument(j, doc.get(), flags);
  } catch (const BadFile& e) {
    SetError(error, "\"" + path + "\" is not a scene file: " + e.what());
    return nullptr;
  } catch (const std::exception& e) {
    SetError(error, "\"" + path + "\" cannot be loaded: " + e.what());
    return nullptr;
  }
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
  std::string text;
  try {
    text = WriteDocument(doc).dump(1);
  } catch (const std::exception& e) {
    SetError(error, "cannot write \"" + path + "\": " + e.what());
    return false;
  }
  // Written beside the target and renamed over it, so a failed save leaves the old file.
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      SetError(error, "cannot write \"" + path + "\"");
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    SetError(error, "cannot write \"" + path + "\"");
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
