// Host-internal: what the scene file's reading, writing and value limits share.
#pragma once

#include <cinema/description.h>
#include <cinema/documentio.h>
#include <cinema/files.h>
#include <cinema/objects.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cinema::scenefile {

using Json = nlohmann::json;

constexpr const char* kFormat = "beamwright-scene";
constexpr Int32 kVersion = 1;
// Saving refuses what loading would refuse, so every saved scene opens again.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t(4) << 30;
// Deeper hierarchies and containers than this are not walked. Objects count it below the
// top ones, alike for loading (which drops deeper ones) and saving (which leaves them out):
// whatever loads saves, and both say what they left out with this one number.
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
// A mesh's points lie within this many centimetres of its origin on each axis: rays are
// traced in single precision, whose products of coordinates beyond about 1e19 leave its
// range, so that a mesh reaching there would be met by no ray.
constexpr Float kLargestMeshCoordinate = 1e17;

// Thrown inside the reader and the writer only; the entry points turn it into an error text.
struct BadFile : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// What the reader cannot read for its depth: a loss, told where a quiet run tells losses.
struct TooDeep : BadFile {
  using BadFile::BadFile;
};

// ---- small encodings (scene_file.cpp) ----

std::string Hex(const std::array<UChar, GeMarker::SIZE>& bytes);
std::array<UChar, GeMarker::SIZE> Unhex(const std::string& text);
std::string ToBase64(const std::vector<char>& bytes);
std::vector<char> FromBase64(const std::string& text);
// Non-finite numbers are kept as text: JSON has no words for them.
Json Number(Float v);
// The number such text stands for; none for any other text.
std::optional<Float> NonFiniteNumber(std::string_view text);
Float ReadNumber(const Json& j);
const Json& Field(const Json& j, const char* key);
std::int64_t ReadInt64(const Json& j);
Int32 ReadInt32(const Json& j);
std::string ReadText(const Json& j);
const Json& ReadArray(const Json& j, const char* key);
Json WriteVector(const Vector& v);
Vector ReadVector(const Json& j);
Json WriteMatrix(const Matrix& m);
Matrix ReadMatrix(const Json& j);
std::string Describe(const BaseList2D* node);

inline void SetError(String* error, const std::string& text) {
  if (error) *error = String(text);
}

// ---- what a load tells ----

// A key as a message shows it: quoted when short and printable, else by its length.
std::string QuotedKey(std::string_view key);

// The first few of a list, and how many more there were.
template <typename T, size_t Cap>
struct CappedList {
  std::vector<T> items;
  size_t more = 0;
  void Add(T item) {
    if (items.size() < Cap) items.push_back(std::move(item));
    else ++more;
  }
  bool Empty() const { return items.empty(); }
};

// Nodes a load or a save left out named at most, the rest counted.
constexpr size_t kNamedLeftOut = 10;

// The objects of each type left out below an object past the depth limit.
using KindsBelow = std::map<Int32, size_t>;
// Why an object past the depth limit is left out, with how many objects it takes along and
// the plug-ins' objects among them ("…, with the 148 objects below it, 46 of them Custom
// Projector objects"): a load and a save say it alike.
std::string NestedTooDeeply(size_t below, const KindsBelow& kinds);

// What could not be read: nodes and values dropped, values replaced; and the keys no
// reader reads, which a save cannot write back.
struct LoadReport {
  CappedList<std::string, kNamedLeftOut> dropped;
  CappedList<std::string, 8> replaced;
  CappedList<std::string, 8> kept;  // out of their range, kept for the node to read clamped
  CappedList<std::string, 8> unknownKeys;  // each named once
  std::set<std::string, std::less<>> unknownSeen;
  void Drop(std::string what) { dropped.Add(std::move(what)); }
  void Replace(std::string what) { replaced.Add(std::move(what)); }
  void Keep(std::string what) { kept.Add(std::move(what)); }
  void Unknown(std::string_view key) {
    if (unknownSeen.find(key) == unknownSeen.end()) unknownKeys.Add(QuotedKey(*unknownSeen.emplace(key).first));
  }
};

// ---- value limits (scene_file_limits.cpp) ----

// True when every number of the value is finite.
bool Finite(const GeData& d);

// Checks the values a node was stored with against its defaults and its description;
// what it cannot use is replaced and reported.
class ValueLimits {
public:
  explicit ValueLimits(LoadReport& report) : report_(report) {}

  // A node's defaults, sorted by id for lookups.
  struct Defaults {
    std::vector<std::pair<Int32, const GeData*>> byId;
    explicit Defaults(const BaseContainer& bc);
    const GeData* Find(Int32 id) const;
  };

  // Checks every value of bc, read for owner, whose defaults were taken before the read;
  // ids that could not be read at all take their defaults.
  void Check(BaseContainer& bc, const Defaults& defaults, const BaseList2D* owner, const std::vector<Int32>& unreadable);

  // A stored value of node as a user knows it: its label in the node's description (or
  // the host's own label for its own nodes), "parameter <id>" without one. path: the ids
  // of the sub-containers it lies in, then its own; empty for a value whose id is unknown.
  std::string FieldName(const BaseList2D* node, Int32 id);
  std::string FieldName(const BaseList2D* node, const std::vector<Int32>& path);

private:
  // The described parameters of a node type by id (the first of an id), loaded once per
  // type and load. Asked once per stored value: a sorted list, and the last type kept.
  struct Described {
    Description description;
    std::vector<std::pair<Int32, const DescriptionParameter*>> byId;
    std::vector<const DescriptionParameter*> bounded;  // those with a parameter they may not be below
  };

  const DescriptionParameter* Parameter(const BaseList2D* node, Int32 id);
  void Substitute(BaseContainer& bc, const Defaults& defaults, Int32 id, const BaseList2D* owner, const std::string& why);
  void CheckValue(BaseContainer& bc, const Defaults& defaults, Int32 id, const GeData* d, const BaseList2D* owner);
  void CheckOrder(BaseContainer& bc, const Defaults& defaults, const BaseList2D* owner);
  void CheckPicture(BaseContainer& bc, const Defaults& defaults, const BaseList2D* owner);

  LoadReport& report_;
  std::map<Int32, Described> descriptions_;
  Int32 lastType_ = 0;
  const Described* last_ = nullptr;
};

// ---- reading (scene_file_read.cpp) and writing (scene_file_write.cpp) ----

struct DocFree {
  void operator()(BaseDocument* doc) const { BaseDocument::Free(doc); }
};
using DocHolder = std::unique_ptr<BaseDocument, DocFree>;

// Reads and parses the file into a new document; null with the reason otherwise.
DocHolder Load(const Filename& name, SCENEFILTER flags, String* error);

// What a save leaves out of the file: objects deeper than a load keeps.
using LeftOut = CappedList<std::string, kNamedLeftOut>;

// Writes the scene's text a piece at a time: write is called with each piece in order.
// Throws BadFile for a scene no load would take back; what it leaves out is listed.
void WriteDocumentText(const BaseDocument* doc, const std::function<void(std::string_view)>& write, LeftOut& leftOut);

} // namespace cinema::scenefile
