// Reading a scene file.
#include <cinema/description.h>
#include <cinema/documentio.h>
#include <cinema/files.h>
#include <cinema/objects.h>
#include <cinema/plugins.h>
#include <cinema/polygon.h>

#include "../draw/view_state.h"
#include "../file/native_path.h"
#include "json_events.h"
#include "scene_file_parts.h"

#include <maxon/output.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <stdexcept>
#include <string_view>

namespace cinema::scenefile {

namespace {

using namespace std::string_view_literals;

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
  // Which value (sub-container ids, then its id; none when its id is unknown), why.
  CappedList<std::pair<std::vector<Int32>, std::string>, 8> faults;
  std::vector<Int32> unreadable;  // top-level ids that could not be read
  void Fault(std::vector<Int32> which, std::string why) { faults.Add({std::move(which), std::move(why)}); }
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
    std::vector<Int32> which;
    if (id) {
      which = path;
      which.push_back(id);
    }
    sink.Fault(std::move(which), fault.what());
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
      sink.Fault({}, fault.what());
    }
  }
  Deduplicate(bc);
}

// Reads the value of a whole number kept as a double.
Int32 HeavyInt(double v) {
  if (!(v == std::floor(v)) || v < INT32_MIN || v > INT32_MAX) throw BadFile("bad integer");
  return Int32(v);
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

  ValueLimits limits{report};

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
    const ValueLimits::Defaults defaults(*node->GetDataInstance());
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
      for (const auto& [which, why] : parsed->faults.items)
        report.Replace(Describe(node) + " " + limits.FieldName(node, which) + " (" + why + ")");
      report.replaced.more += parsed->faults.more;
      for (PendingLink& link : parsed->links) {
        link.container.SetLink(node);
        links.push_back(std::move(link));
      }
      parsed->links.clear();
      limits.Check(bc, defaults, node, parsed->unreadable);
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
        if (!Finite(GeData(ml))) throw BadFile("not finite");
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
      if (std::max({std::abs(v[0]), std::abs(v[1]), std::abs(v[2])}) > kLargestMeshCoordinate)
        throw BadFile("point " + std::to_string(i) + " lies beyond the range a scene holds (1e17 cm from the object's origin)");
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
        report.Replace(Describe(owner) + " " + limits.FieldName(owner, p.path) + " (a link to a missing node)");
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

  bool notAScene = false;  // refused as no scene file at all
  std::string fatal;       // else why the file was refused
  size_t fileBytes = 0;  // the length of the text parsed
  bool formatSeen = false;
  bool formatRight = false;
  std::optional<Json> version;

  bool null() { return Scalar(Json()); }
  bool boolean(bool v) { return Scalar(Json(v)); }
  bool number_integer(std::int64_t v) { return Number(double(v), Json(v)); }
  bool number_unsigned(std::uint64_t v) { return Number(double(v), Json(v)); }
  bool number_float(double v) { return Number(v, Json(v)); }
  bool string(std::string& v) {
    if (frames_.empty()) return NotAScene();
    if (Frame& f = frames_.back(); f.kind == Kind::CONTAINER && f.inEntry && f.path.empty() && f.entryField == EntryField::TYPE) {
      f.entryTypeText = std::move(v);  // short text: no value of its own to allocate
      f.hasTypeText = true;
      return true;
    }
    if (frames_.back().kind == Kind::HEAVY) {
      // Non-finite numbers are written as text.
      const std::optional<Float> d = NonFiniteNumber(v);
      if (!d) HeavyFault("bad number");
      return HeavyValue(d.value_or(0.0));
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
    // The parser stands past the last byte: the scene was cut off, not miswritten.
    if (position > fileBytes)
      return Fail("the file ends early, after " + std::to_string(fileBytes) + " bytes (malformed JSON at byte " +
                  std::to_string(position) + ")");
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

  // The first refusal is the one said.
  bool Fail(const std::string& why) {
    if (fatal.empty() && !notAScene) fatal = why;
    return false;
  }
  bool NotAScene() {
    if (fatal.empty()) notAScene = true;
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
    if (frames_.empty()) return NotAScene();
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
          f.target->Fault({}, "not a container entry");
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
          if (!formatRight) return NotAScene();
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
    if (++jsonDepth_ > kMaxJsonDepth) {
      // Said in objects where objects nest: the object being read stands this deep, and
      // each of its parents adds JSON levels a user never sees.
      const int level = ObjectLevel();
      if (level > 1) return Fail(ObjectsNestedTooDeeply(level - 2));
      return Fail("nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
    }
    if (frames_.empty()) {
      if (!object) return NotAScene();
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
            f.target->Fault({}, "not a container entry");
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
        if (Finite(GeData(ml))) child->SetMl(ml * child->GetMl());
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
  // 0, or the error number of the open or read that failed.
  int Open(const std::string& path, size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    // Not zeroed first: the read fills it, and only what it filled counts.
    bytes_.reset(new char[size]);
    int error = 0;
    while (size_ < size) {
      const ssize_t n = ::read(fd, bytes_.get() + size_, size - size_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      if (n <= 0) break;
      size_ += size_t(n);
    }
    ::close(fd);
    return error;
  }
  const char* begin() const { return bytes_.get(); }
  const char* end() const { return bytes_.get() + size_; }

private:
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
};

// Console lines for what a load left out or replaced.
void Tell(const std::string& file, const LoadReport& report) {
  for (const std::string& d : report.dropped.items)
    maxon::ApplicationOutput("@", String("Scene \"" + file + "\": dropped " + d));
  if (report.dropped.more)
    maxon::ApplicationOutput("@", String("Scene \"" + file + "\": dropped " + std::to_string(report.dropped.more) +
                                         " more nodes or values"));
  // "kept 3 stored values out of range as stored: a, b and 1 more"
  const auto say = [&](const CappedList<std::string, 8>& list, const char* verb, const char* how) {
    const std::vector<std::string>& values = list.items;
    const size_t more = list.more;
    if (values.empty()) return;
    const size_t count = values.size() + more;
    std::string line = "Scene \"" + file + "\": " + verb + " " + std::to_string(count) +
                       (count == 1 ? " stored value " : " stored values ") + how + ": ";
    for (size_t i = 0; i < values.size(); ++i) line += (i ? ", " : "") + values[i];
    if (more) line += " and " + std::to_string(more) + " more";
    maxon::ApplicationOutput("@", String(line));
  };
  say(report.kept, "kept", "out of range as stored");
  say(report.replaced, "replaced", "by defaults");
}

} // namespace

DocHolder Load(const Filename& name, SCENEFILTER flags, String* error) {
  const std::string& path = hostfs::NativePath::Of(name);
  const std::string quoted = "\"" + path + "\"";
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    SetError(error, "cannot open " + quoted + ": " + std::strerror(ec.value()));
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
  if (const int failed = bytes.Open(path, size_t(size))) {
    SetError(error, "cannot read " + quoted + ": " + std::strerror(failed));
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
  bool notAScene = false;
  std::string fatal;
  try {
    SceneSax sax(reader);
    sax.fileBytes = size_t(bytes.end() - bytes.begin());
    const bool parsed = json_events::Parse(bytes.begin(), bytes.end(), sax);
    notAScene = sax.notAScene;
    fatal = sax.fatal;
    if (parsed && !notAScene && fatal.empty()) {
      if (!sax.formatSeen) {
        notAScene = true;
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
    } else if (!notAScene && fatal.empty()) {
      fatal = "malformed JSON";
    }
    if (!notAScene && fatal.empty()) reader.ResolveLinks();
  } catch (const std::bad_alloc&) {
    fatal = "out of memory";
  } catch (const std::exception& e) {
    fatal = e.what();
  }
  if (notAScene || !fatal.empty()) {
    SetError(error, notAScene ? quoted + " is not a scene file" : quoted + " cannot be loaded: " + fatal);
    return nullptr;
  }
  Tell(std::filesystem::path(path).filename().string(), reader.report);
  doc->SetDocumentPath(hostfs::NativePath::Make(std::filesystem::path(path).parent_path().string()));
  doc->SetDocumentName(hostfs::NativePath::Make(std::filesystem::path(path).filename().string()));
  return doc;
}

} // namespace cinema::scenefile
