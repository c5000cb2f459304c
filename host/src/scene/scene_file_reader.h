// Host-internal: what the parts of reading a scene file share. The file is parsed as a
// stream of events (scene_file_read_events.cpp); nodes are made of their JSON
// (scene_file_read_nodes.cpp), their containers entry by entry
// (scene_file_read_values.cpp); the entry point is in scene_file_read.cpp.
#pragma once

#include "scene_file_parts.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cinema::scenefile {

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
  // Values left out for their depth, a loss rather than a default: which, why.
  CappedList<std::pair<std::vector<Int32>, std::string>, kNamedLeftOut> lost;
  std::vector<Int32> unreadable;  // top-level ids that could not be read
  void Fault(std::vector<Int32> which, std::string why) { faults.Add({std::move(which), std::move(why)}); }
  void Lose(std::vector<Int32> which, std::string why) { lost.Add({std::move(which), std::move(why)}); }
};

// What a node's JSON holds apart: its mesh arrays and its containers. The JSON keeps a
// binary placeholder whose subtype indexes these lists.
constexpr std::uint64_t kContainerMark = std::uint64_t(1) << 40;
struct Side {
  std::vector<Heavy> heavies;
  std::vector<ParsedContainer> containers;
};

// The fields of one container entry, wherever they came from.
struct EntryParts {
  const Json* id = nullptr;
  const std::string* typeText = nullptr;  // the type as text, when it was read as such
  const Json* type = nullptr;
  const Json* value = nullptr;
  const Json* cid = nullptr;
  const Json* datatype = nullptr;
  const std::string* fault = nullptr;  // why it cannot be read, found while it arrived
  bool tooDeep = false;                // the fault is its depth
};

// The mesh array stored under key in a node's JSON; null when the node has none.
const Heavy* HeavyOf(const Json& j, const char* key, const Side& side);
// The container a node's JSON holds apart, when j is its placeholder; else null.
ParsedContainer* ContainerOf(const Json& j, Side& side);

// One entry that cannot be read is left out (noted in the sink); the others stay.
void ReadEntryNoted(const EntryParts& e, BaseContainer& bc, ParsedContainer& sink, std::vector<Int32>& path, int depth);
// An id written twice keeps its last value, in the place of its first.
void Deduplicate(BaseContainer& bc);
void ReadContainerList(const Json& list, BaseContainer& bc, ParsedContainer& sink, std::vector<Int32>& path, int depth);
// Reads the value of a whole number kept as a double.
Int32 HeavyInt(double v);

struct ObjectFree {
  void operator()(BaseObject* op) const { BaseObject::Free(op); }
};
using ObjectHolder = std::unique_ptr<BaseObject, ObjectFree>;

// What a load builds: the document, what it tells, and the nodes and links made so far.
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

  // Reads what every node holds; own: the keys its kind reads besides, so that any other
  // is told as one a save does not keep.
  void ReadNode(const Json& j, BaseList2D* node, std::initializer_list<std::string_view> own = {});
  static Int32 Type(const Json& j);
  static std::string Unknown(const char* kind, Int32 type);
  static std::string NameIn(const Json& j);
  // A node of the file by its kind, name and type: object "Wall" (type 5100).
  static std::string Named(const char* kind, const Json& j);
  void Dropped(const char* kind, const Json& j, const std::string& why);
  void Dropped(const char* kind, const BaseList2D* node, const std::string& why);
  void ReadShaders(const Json& list, BaseList2D* owner, BaseShader* parent, int depth);
  // Makes one object of its JSON; null (reported) when it cannot be read.
  ObjectHolder ReadObject(const Json& j);
  static const Heavy& Elements(const Heavy* h, const char* what);
  void ReadMesh(const Json& j, BaseObject* op);
  // A top-level object made, as it can stay in the world: each mesh of it whose placement
  // takes a point beyond the range a scene holds is dropped, as one stored there is, its
  // children taking its place where they were in the world.
  std::vector<ObjectHolder> InWorldRange(ObjectHolder top);
  void KeepInWorldRange(BaseObject* parent, const Matrix& world);
  void ReadTagData(const Json& j, BaseTag* tag);
  void ReadDocumentNode(const Json& j);
  void ReadMaterial(const Json& mj);
  // Hooks are the document's own; the file fills those of the same type.
  void ReadHook(const Json& hj);
  void ReadRenderData(const Json& rj);
  // The views' own settings, in order: the document's first view, then new ones. A file
  // cannot ask for more views than a layout shows.
  void ReadView(const Json& vj);
  // A view's editor camera: a placement the view can look through (finite, its axes
  // neither empty nor flat) and a lens with a positive focal length and aperture; anything
  // else leaves the view's camera where it was, and says so.
  void ReadEditorCamera(const Json& cj, BaseDraw* bd);
  void ResolveLinks();
  void ResolveLists(BaseContainer& bc, int depth);
};

// What parsing a file's text told: whether it parsed, whether it is no scene file at
// all, else why it was refused, and the format and version it named.
struct ParsedScene {
  bool parsed = false;
  bool notAScene = false;
  std::string fatal;
  bool formatSeen = false;
  std::optional<Json> version;
};

// Parses the text into the reader's document, each node made as its JSON ends.
ParsedScene ParseScene(Reader& reader, const char* begin, const char* end);

} // namespace cinema::scenefile
