// Reading a scene file: the document's nodes made of their JSON, and the links among them
// once every node exists.
#include <cinema/description.h>
#include <cinema/objects.h>
#include <cinema/plugins.h>
#include <cinema/polygon.h>

#include "../draw/view_state.h"
#include "scene_file_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <string_view>

namespace cinema::scenefile {
namespace {

bool WithinRange(const Vector& p) {
  return std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z)}) <= kLargestMeshCoordinate;
}

// A power of ten as the messages write it: 1e17.
std::string PowerOfTen(Float v) { return "1e" + std::to_string(std::lround(std::log10(v))); }

std::string BeyondRange(size_t point, const char* from) {
  return "point " + std::to_string(point) + " lies beyond the range a scene holds (" + PowerOfTen(kLargestMeshCoordinate) +
         " cm from " + from + ")";
}

constexpr const char* kPlacedFrom = "the world's origin, where the object's placement puts it";

// The first point of a mesh that its placement in the world puts beyond the range a scene
// holds; none for a mesh within it, or an object that is no mesh.
std::optional<Int32> PlacedBeyondRange(const BaseObject* op, const Matrix& world) {
  const auto* mesh = dynamic_cast<const PolygonObject*>(op);
  const Vector* p = mesh ? mesh->GetPointR() : nullptr;
  for (Int32 i = 0; p && i < mesh->GetPointCount(); ++i)
    if (!WithinRange(world * p[i])) return i;
  return std::nullopt;
}

}  // namespace

namespace {

// The keys every node is read from; each kind reads some of its own besides.
constexpr std::array<std::string_view, 8> kNodeKeys{"type", "name", "marker", "bits", "nbits", "data", "level", "nodedata"};

// One node of the file made whole or not at all: alloc makes it (throwing BadFile when it
// cannot), fill reads it in and places it. A node that cannot be read is freed, which also
// takes it out of where fill placed it, and named as dropped, with on after the reason.
// Answers the node, or null.
template <class T, class Alloc, class Fill>
T* MadeWhole(Reader& reader, const char* kind, const Json& j, Alloc&& alloc, Fill&& fill, const std::string& on = {}) {
  T* node = nullptr;
  try {
    node = alloc();
    fill(node);
    return node;
  } catch (const BadFile& fault) {
    T::Free(node);
    reader.Dropped(kind, j, fault.what() + on);
    return nullptr;
  }
}

// A node of the type its JSON names, for MadeWhole.
template <class T>
T* OfItsType(const char* kind, const Json& j) {
  const Int32 type = Reader::Type(j);
  T* node = T::Alloc(type);
  if (!node) throw BadFile(Reader::Unknown(kind, type));
  return node;
}

} // namespace

void Reader::ReadNode(const Json& j, BaseList2D* node, std::initializer_list<std::string_view> own) {
  if (!j.is_object()) throw BadFile("a node is not an object");
  // Keys no reader reads: a save cannot write them back.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string_view key = it.key();
    const auto is = [&](std::string_view known) { return key == known; };
    if (std::none_of(kNodeKeys.begin(), kNodeKeys.end(), is) && std::none_of(own.begin(), own.end(), is)) report.Unknown(key);
  }
  if (j.contains("name")) {
    if (j["name"].is_string()) node->SetName(String(j["name"].get<std::string>()));
    else report.Replace("the name of a node of type " + std::to_string(node->GetType()) + " (not text)");
  }
  // A node written without an identity (as a new one is written by hand) takes a new one
  // without a word; one whose identity cannot be used is said. Links cannot reach either.
  std::string marker;
  if (j.contains("marker")) {
    try {
      marker = ReadText(j["marker"]);
      GeMarker m;
      m.SetBytes(Unhex(marker));
      node->SetMarker(m);
      if (nodes.count(marker)) throw BadFile("two nodes with the same identity");
    } catch (const BadFile& fault) {
      marker.clear();
      report.Replace(Describe(node) + " identity (" + fault.what() + ")");
    }
  }
  if (marker.empty()) {
    node->SetMarker(GeMarker::MakeNew());
    marker = Hex(node->GetMarker().Bytes());
  }
  nodes[marker].SetLink(node);
  node->DelBit(~0);
  try {
    if (j.contains("bits")) node->SetBit(ReadInt32(j["bits"]));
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
  // Without stored parameters the node keeps its defaults.
  if (auto stored = j.find("data"); stored != j.end()) {
    try {
      const Json& data = *stored;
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
      for (const auto& [which, why] : parsed->lost.items) report.Drop(Describe(node) + " " + limits.FieldName(node, which) + ": " + why);
      report.dropped.more += parsed->lost.more;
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

Int32 Reader::Type(const Json& j) { return ReadInt32(Field(j, "type")); }

std::string Reader::Unknown(const char* kind, Int32 type) {
  return "unknown " + std::string(kind) + " type " + std::to_string(type);
}

std::string Reader::NameIn(const Json& j) {
  auto it = j.is_object() ? j.find("name") : j.end();
  return it != j.end() && it->is_string() ? "\"" + it->get<std::string>() + "\"" : std::string("without a name");
}

std::string Reader::Named(const char* kind, const Json& j) {
  std::string type;
  if (j.is_object() && j.contains("type") && j["type"].is_number_integer()) type = " (type " + j["type"].dump() + ")";
  return std::string(kind) + " " + NameIn(j) + type;
}

void Reader::Dropped(const char* kind, const BaseList2D* node, const std::string& why) {
  report.Drop(std::string(kind) + " " + Describe(node) + " (type " + std::to_string(node->GetType()) + "): " + why);
}

void Reader::Dropped(const char* kind, const Json& j, const std::string& why) { report.Drop(Named(kind, j) + ": " + why); }

void Reader::ReadShaders(const Json& list, BaseList2D* owner, BaseShader* parent, int depth) {
  if (depth > kMaxDepth) throw BadFile("shaders nested too deeply");
  BaseShader* pred = nullptr;
  for (const Json& j : list) {
    const auto alloc = [&] { return OfItsType<BaseShader>("shader", j); };
    if (BaseShader* sh = MadeWhole<BaseShader>(*this, "shader", j, alloc, [&](BaseShader* made) {
          if (parent) made->InsertUnderLast(parent);
          else owner->InsertShader(made, pred);
          ReadNode(j, made, {"children"});
          ReadShaders(ReadArray(j, "children"), owner, made, depth + 1);
        }))
      pred = sh;
  }
}

// Makes one object of its JSON; null (reported) when it cannot be read.
ObjectHolder Reader::ReadObject(const Json& j) {
  ObjectHolder op;
  try {
    const Int32 type = Type(j);
    op.reset(BaseObject::Alloc(type));
    if (!op) throw BadFile(Unknown("object", type));
    ReadNode(j, op.get(), {"matrix", "rotation", "editorMode", "renderMode", "tags", "points", "polygons", "children"});
    // Without a placement, an object stands at its parent's origin.
    Matrix ml;
    if (j.contains("matrix")) {
      try {
        ml = ReadMatrix(j["matrix"]);
        if (!Finite(GeData(ml))) throw BadFile("not finite");
      } catch (const BadFile& fault) {
        ml = Matrix();
        report.Replace(Describe(op.get()) + " matrix (" + fault.what() + ")");
      }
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
      if (!j.contains(key)) continue;
      try {
        const Int32 mode = ReadInt32(j[key]);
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
    const auto alloc = [&] {
      const Int32 tagType = Type(t);
      if (tagType != Tuvw) return OfItsType<BaseTag>("tag", t);
      // A UVW tag is made with room for its coordinates.
      const Heavy* uvw = side ? HeavyOf(t, "uvw", *side) : nullptr;
      BaseTag* tag = UVWTag::Alloc(Int32(uvw ? std::min(uvw->count, kMaxElements) : 0));
      if (!tag) throw BadFile("out of memory for UVW coordinates");
      return tag;
    };
    if (BaseTag* tag = MadeWhole<BaseTag>(*this, "tag", t, alloc, [&](BaseTag* made) {
          op->InsertTag(made, tagPred);
          ReadNode(t, made, {"uvw", "selected"});
          ReadTagData(t, made);
        }, ", on " + Describe(op.get())))
      tagPred = tag;
  }
  return op;
}

const Heavy& Reader::Elements(const Heavy* h, const char* what) {
  static const Heavy none;
  if (!h) return none;
  if (h->count > kMaxElements)
    throw BadFile("too many " + std::string(what) + ": " + std::to_string(h->count) + " (at most " +
                  std::to_string(kMaxElements) + ")");
  if (!h->fault.empty()) throw BadFile(h->fault);
  return *h;
}

void Reader::ReadMesh(const Json& j, BaseObject* op) {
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
    if (!WithinRange(p[i])) throw BadFile(BeyondRange(i, "the object's origin"));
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

std::vector<ObjectHolder> Reader::InWorldRange(ObjectHolder top) {
  std::vector<ObjectHolder> kept;
  const Matrix world = top->GetMl();
  if (const std::optional<Int32> point = PlacedBeyondRange(top.get(), world)) {
    Dropped("object", top.get(), BeyondRange(size_t(*point), kPlacedFrom));
    while (BaseObject* child = top->GetDown()) {
      child->Remove();
      child->SetMl(world * child->GetMl());
      for (ObjectHolder& op : InWorldRange(ObjectHolder(child))) kept.push_back(std::move(op));
    }
    return kept;
  }
  KeepInWorldRange(top.get(), world);
  kept.push_back(std::move(top));
  return kept;
}

void Reader::KeepInWorldRange(BaseObject* parent, const Matrix& world) {
  for (BaseObject* op = parent->GetDown(); op;) {
    const Matrix at = world * op->GetMl();
    const std::optional<Int32> point = PlacedBeyondRange(op, at);
    if (!point) {
      KeepInWorldRange(op, at);
      op = op->GetNext();
      continue;
    }
    Dropped("object", op, BeyondRange(size_t(*point), kPlacedFrom));
    // Its children stand in its place, and are looked at there in turn.
    BaseObject* pred = op;
    while (BaseObject* child = op->GetDown()) {
      child->Remove();
      child->SetMl(op->GetMl() * child->GetMl());
      child->InsertAfter(pred);
      pred = child;
    }
    BaseObject* next = op->GetNext();
    op->Remove();
    BaseObject::Free(op);
    op = next;
  }
}

void Reader::ReadTagData(const Json& j, BaseTag* tag) {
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

void Reader::ReadDocumentNode(const Json& j) {
  try {
    ReadNode(j, doc);
  } catch (const BadFile& fault) {
    report.Drop(std::string("the document's settings: ") + fault.what());
  }
}

void Reader::ReadMaterial(const Json& mj) {
  if (!Materials()) {
    // Links to it stay empty without being a fault of the file.
    if (mj.is_object() && mj.contains("marker") && mj["marker"].is_string()) skipped.insert(mj["marker"].get<std::string>());
    return;
  }
  const auto alloc = [&] { return OfItsType<BaseMaterial>("material", mj); };
  if (BaseMaterial* m = MadeWhole<BaseMaterial>(*this, "material", mj, alloc, [&](BaseMaterial* made) {
        ReadNode(mj, made, {"shaders"});
        ReadShaders(ReadArray(mj, "shaders"), made, nullptr, 0);
        doc->InsertMaterial(made, materialPred);
      }))
    materialPred = m;
}

// Hooks are the document's own; the file fills those of the same type.
void Reader::ReadHook(const Json& hj) {
  try {
    if (BaseSceneHook* hook = doc->FindSceneHook(Type(hj))) ReadNode(hj, hook);
  } catch (const BadFile& fault) {
    Dropped("scene hook data", hj, fault.what());
  }
}

void Reader::ReadRenderData(const Json& rj) {
  if (!renderDataCleared) {
    while (RenderData* rd = doc->GetFirstRenderData()) RenderData::Free(rd);
    renderDataCleared = true;
  }
  // Without memory for it the file is refused.
  const auto alloc = [] {
    RenderData* made = RenderData::Alloc();
    if (!made) throw std::bad_alloc();
    return made;
  };
  RenderData* rd = MadeWhole<RenderData>(*this, "render setting", rj, alloc, [&](RenderData* made) {
    ReadNode(rj, made, {"videoPosts", "active"});
  });
  if (!rd) return;
  doc->InsertRenderData(rd, renderPred);
  renderPred = rd;
  const Json* posts = nullptr;
  try {
    posts = &ReadArray(rj, "videoPosts");
  } catch (const BadFile& fault) {
    report.Replace(Describe(rd) + " video posts (" + fault.what() + ")");
  }
  for (const Json& vj : posts ? *posts : Json::array()) {
    const auto allocPost = [&] { return OfItsType<BaseVideoPost>("video post", vj); };
    MadeWhole<BaseVideoPost>(*this, "video post", vj, allocPost, [&](BaseVideoPost* made) {
      ReadNode(vj, made);
      rd->InsertVideoPostLast(made);
    });
  }
  if (rj.contains("active") && rj["active"].is_boolean() && rj["active"].get<bool>()) doc->SetActiveRenderData(rd);
}

// The views' own settings, in order: the document's first view, then new ones. A file
// cannot ask for more views than a layout shows.
void Reader::ReadView(const Json& vj) {
  if (size_t(viewsRead) >= kMaxViews) {
    report.Drop("a view past the first " + std::to_string(kMaxViews));
    return;
  }
  BaseDraw* bd = viewsRead < doc->GetBaseDrawCount() ? doc->GetBaseDraw(viewsRead) : cinema::AddDocumentView(doc);
  ++viewsRead;
  if (!bd) throw BadFile("out of memory");
  try {
    ReadNode(vj, bd, {"editorCamera"});
  } catch (const BadFile& fault) {
    Dropped("view", vj, fault.what());
  }
  if (vj.is_object() && vj.contains("editorCamera")) ReadEditorCamera(vj["editorCamera"], bd);
}

// A view's editor camera: a placement the view can look through (finite, its axes
// neither empty nor flat) and a lens with a positive focal length and aperture; anything
// else leaves the view's camera where it was, and says so.
void Reader::ReadEditorCamera(const Json& cj, BaseDraw* bd) {
  BaseObject* cam = bd->GetEditorCamera();
  if (!cam) return;
  try {
    if (!cj.is_object()) throw BadFile("not an object");
    for (auto it = cj.begin(); it != cj.end(); ++it)
      if (it.key() != "matrix" && it.key() != "focal" && it.key() != "aperture") report.Unknown(it.key());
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

void Reader::ResolveLinks() {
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

void Reader::ResolveLists(BaseContainer& bc, int depth) {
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
} // namespace cinema::scenefile
