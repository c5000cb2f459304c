// Writing a scene file: the document as compact JSON with sorted keys, made and written a
// piece at a time.
#include <cinema/objects.h>
#include <cinema/polygon.h>

#include "../plugin/registry.h"
#include "scene_file_parts.h"

namespace cinema::scenefile {

namespace {

// Text on its way to the file: pieces gather into blocks, and each block goes on whole.
// Past the largest file a load takes, the text is only counted, so the save can say how
// large the scene is.
class TextOut {
public:
  explicit TextOut(const std::function<void(std::string_view)>& write) : write_(write) {}
  TextOut& operator+=(char c) {
    block_ += c;
    return Spill();
  }
  TextOut& operator+=(std::string_view text) {
    block_ += text;
    return Spill();
  }
  void append(const std::string& text, size_t from, size_t count) {
    block_.append(text, from, count);
    Spill();
  }
  // Writes what is left; throws when the scene is larger than a scene file holds.
  void Finish() {
    Flush();
    if (counted_ > kMaxFileBytes)
      throw BadFile("the scene takes " + std::to_string(counted_) + " bytes, more than a scene file holds (" +
                    std::to_string(kMaxFileBytes) + ")");
  }

private:
  static constexpr size_t kBlock = size_t(1) << 16;
  TextOut& Spill() {
    if (block_.size() >= kBlock) Flush();
    return *this;
  }
  void Flush() {
    counted_ += block_.size();
    if (counted_ <= kMaxFileBytes && !block_.empty()) write_(block_);
    block_.clear();
  }
  const std::function<void(std::string_view)>& write_;
  std::string block_;
  std::uintmax_t counted_ = 0;
};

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

// How many objects lie below op, and of which types, walked without a stack: a hierarchy
// past the limit may be deeper than recursion goes.
size_t CountBelow(const BaseObject* op, KindsBelow& kinds) {
  size_t count = 0;
  for (const BaseObject* at = op->GetDown(); at;) {
    ++count;
    ++kinds[at->GetType()];
    if (const BaseObject* down = at->GetDown()) {
      at = down;
      continue;
    }
    while (at && !at->GetNext()) {
      at = at->GetUp();
      if (at == op) at = nullptr;
    }
    if (at) at = at->GetNext();
  }
  return count;
}

// The text of the objects from op on, as a JSON list, appended to out one object at a
// time: no object's children are held as JSON values beside it.
// depth: how many levels below the top op stands. What loading keeps, saving writes: an
// empty list of children below the deepest object is no level of its own. Objects
// deeper than that are left out and listed, as a load of them would leave them out
// (objects a plug-in builds below one at the limit come back when it builds them again).
void AppendObjects(TextOut& out, const BaseObject* op, int depth, LeftOut& leftOut) {
  if (op && depth > kMaxDepth) {
    for (; op; op = op->GetNext()) {
      KindsBelow kinds;
      const size_t below = CountBelow(op, kinds);
      leftOut.Add("object " + Describe(op) + " (type " + std::to_string(op->GetType()) + "): " +
                  NestedTooDeeply(below, kinds));
    }
    out += "[]";
    return;
  }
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
    AppendObjects(out, op->GetDown(), depth + 1, leftOut);
    out.append(own, comma, std::string::npos);
  }
  out += ']';
}

} // namespace

// The scene's text, the same as dumping it whole as one JSON value (keys sorted, compact),
// made and written a piece at a time: the document's objects and materials are never all
// held as JSON values, nor the text whole, at once.
void WriteDocumentText(const BaseDocument* doc, const std::function<void(std::string_view)>& write, LeftOut& leftOut) {
  // Counted for this save only, whichever way it ends.
  WriteBudget budget;
  tWriteBudget = &budget;
  struct Unset {
    ~Unset() { tWriteBudget = nullptr; }
  } unset;
  TextOut out(write);
  bool first = true;
  const auto key = [&](const char* name) {
    out += first ? '{' : ',';
    first = false;
    out += Json(name).dump();
    out += ':';
  };
  const auto list = [&](const auto& each) {
    out += '[';
    bool none = true;
    each([&](const Json& j) {
      if (!none) out += ',';
      none = false;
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
  AppendObjects(out, doc->GetFirstObject(), 0, leftOut);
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
  out.Finish();
}

} // namespace cinema::scenefile
