// Reading a scene file: the parser's events, followed through the file's structure.
#include "json_events.h"
#include "scene_file_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <variant>

namespace cinema::scenefile {

namespace {

using namespace std::string_view_literals;

// The frames count the top objects as level 1: levels 1 to this one are kept, as deep as a
// save writes.
constexpr int kMaxKeptLevel = kMaxDepth + 1;

// A value nested deeper than what is held is left out, and said with this.
std::string ValuesTooDeep() { return "values nested more than " + std::to_string(kMaxJsonDepth) + " levels deep"; }

// A number as a message shows it: a long one by its first digits.
std::string NumberShown(std::string_view text) {
  constexpr size_t kLongestShown = 24;
  return text.size() <= kLongestShown ? std::string(text) : std::string(text.substr(0, kLongestShown)) + "...";
}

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
    if (Container* c = frames_.back().If<Container>(); c && c->inEntry && c->path.empty() && c->entryField == EntryField::TYPE) {
      c->entryTypeText = std::move(v);  // short text: no value of its own to allocate
      c->hasTypeText = true;
      return true;
    }
    if (frames_.back().kind() == Kind::HEAVY) {
      // Non-finite numbers are written as text.
      const std::optional<Float> d = NonFiniteNumber(v);
      if (!d) HeavyFault("bad number");
      return HeavyValue(d.value_or(0.0));
    }
    return Scalar(Json(std::move(v)));
  }

  bool start_object() {
    keys_.Open();
    return Open(true);
  }
  bool end_object() {
    keys_.Close();
    return Close();
  }
  bool start_array() { return Open(false); }
  bool end_array() { return Close(); }
  bool key(std::string& k, std::size_t position) {
    // A key twice in one object has no one meaning: the file is refused, at any depth.
    if (!keys_.Insert(k)) return Fail(TwiceMessage(k) + " at byte " + std::to_string(position));
    Frame& f = frames_.back();
    // What lies below the depth limit is left out whole: its keys mean nothing.
    if (const BelowLimit* below = f.If<BelowLimit>()) {
      if (below->shape.back() == kObjectNode) key_ = k;
      return true;
    }
    if (f.kind() == Kind::SKIP) return true;
    if (Container* c = f.If<Container>(); c && c->path.empty()) {
      c->entryField = EntryFieldOf(k);
      if (c->entryField == EntryField::OTHER) reader_.report.Unknown(k);
    }
    if (f.kind() == Kind::TOP && !IsTopKey(k)) reader_.report.Unknown(k);
    key_ = k;
    return true;
  }
  // Valid JSON, but no double holds it: left out as an unreadable value is.
  bool number_out_of_range(std::string_view text, std::size_t) {
    if (frames_.empty()) return NotAScene();
    const std::string why = "the number " + NumberShown(text) + " is out of range";
    Frame& f = frames_.back();
    switch (f.kind()) {
      case Kind::SKIP:
      case Kind::BELOW_LIMIT: return true;
      case Kind::HEAVY:
        HeavyFault(why);
        return HeavyValue(0);
      case Kind::TOP:
        if (key_ == "version") return Fail("the scene file's version " + NumberShown(text) + " is out of range");
        return Scalar(Json());
      case Kind::OBJECT_LIST:
      case Kind::NODE_LIST: return Scalar(Json());
      case Kind::CONTAINER:
        if (!f.As<Container>().inEntry) return Scalar(Json());
        LeaveOutEntry(f.As<Container>(), why, false, 0);
        return true;
      case Kind::OBJECT:
      case Kind::VALUE: LeaveOut(*f.node(), why, 0); return true;
    }
    return true;
  }
  bool malformed(std::size_t position, std::string_view word) {
    // The parser stands past the last byte: the scene was cut off, not miswritten.
    if (position > fileBytes)
      return Fail("the file ends early, after " + std::to_string(fileBytes) + " bytes (malformed JSON at byte " +
                  std::to_string(position) + ")");
    if (!word.empty()) return Fail(NoValue(word, position));
    return Fail("malformed JSON at byte " + std::to_string(position));
  }

private:
  // What an open frame is: the index of its parts in Frame::Parts.
  enum class Kind { TOP, OBJECT_LIST, OBJECT, NODE_LIST, VALUE, HEAVY, CONTAINER, SKIP, BELOW_LIMIT };
  // What each open JSON value below the depth limit is: a list of children, an object of it,
  // or anything else.
  static constexpr char kChildList = 'c', kObjectNode = 'o', kOtherValue = 'x';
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
  // The node lists, and the document's settings: what a VALUE node is.
  enum class List { MATERIALS, HOOKS, RENDER, VIEWS, DOCUMENT };
  // JSON filled value by value as it arrives; its root stays put while frames move.
  struct HeldJson {
    std::unique_ptr<Json> dom = std::make_unique<Json>();
    std::vector<Json*> path;  // to the value being filled, the innermost last
    size_t values = 0;
    bool tooBig = false;
  };
  // What OBJECT and VALUE share: a node's JSON, held until it ends.
  struct Node : HeldJson {
    size_t ordinal = 0;  // the node's place among those of its kind, from 1
    // Keys whose values were left out, and why; or why the whole node is.
    CappedList<std::pair<std::string, std::string>, kNamedLeftOut> leftOut;
    std::string dropWhy;
    Side side;  // mesh arrays and containers, read apart
  };

  // What each kind of frame holds, one type a kind: a kind reads only its own fields.
  struct Top {
    static constexpr Kind kKind = Kind::TOP;
  };
  // Objects are made one by one, as each one's JSON ends.
  struct ObjectList {
    static constexpr Kind kKind = Kind::OBJECT_LIST;
    std::vector<ObjectHolder> made;  // the list's objects so far
  };
  struct ObjectNode : Node {
    static constexpr Kind kKind = Kind::OBJECT;
    std::vector<ObjectHolder> children;  // so far
    int level = 0;  // in the hierarchy, the top objects 1
    size_t below = 0;  // past the depth limit: how many objects below it were left out with it
    KindsBelow kindsBelow;  // and of which types
  };
  struct NodeList {
    static constexpr Kind kKind = Kind::NODE_LIST;
    List list;
  };
  // A node handed over whole when its JSON ends.
  struct ValueNode : Node {
    static constexpr Kind kKind = Kind::VALUE;
    List list;
  };
  // Where the numbers go and how they are shaped.
  struct HeavyArray {
    static constexpr Kind kKind = Kind::HEAVY;
    Heavy* heavy = nullptr;
    std::string key;
    std::vector<size_t> shape;
    std::vector<size_t> seen;  // entries so far at each open level
    size_t depth = 1;  // JSON depth inside the array
  };
  // The container being filled and the entry being read; the entry's value is held as JSON
  // while it arrives.
  struct Container : HeldJson {
    static constexpr Kind kKind = Kind::CONTAINER;
    ParsedContainer* target = nullptr;
    bool inEntry = false;
    EntryField entryField = EntryField::OTHER;
    Json entryId, entryType, entryCid, entryDatatype;
    std::string entryTypeText;
    bool hasTypeText = false;
    bool hasValue = false;
    std::string entryFault;  // why the entry cannot be read, found while it arrived
    bool entryTooDeep = false;
  };
  // What is left out, only followed to its end.
  struct Skip {
    static constexpr Kind kKind = Kind::SKIP;
    size_t depth;  // JSON depth inside what is skipped
  };
  // The children of an object past the depth limit, left out whole and only counted, however
  // deep they go: their nesting costs a byte a level, as the parser's own.
  struct BelowLimit {
    static constexpr Kind kKind = Kind::BELOW_LIMIT;
    std::string shape;  // what each open value is, the innermost last
    size_t objects = 0;  // counted
    KindsBelow kinds;  // the objects counted, by type
  };

  // One step of the file's structure the reader stands in: its kind is the type of its parts.
  struct Frame {
    using Parts = std::variant<Top, ObjectList, ObjectNode, NodeList, ValueNode, HeavyArray, Container, Skip, BelowLimit>;
    Parts parts;

    Kind kind() const { return Kind(parts.index()); }
    // The parts of the kind the frame is; any other is a fault in the reader. Every kind is
    // opened through here, which checks that its parts stand at its place.
    template <class T>
    T& As() {
      static_assert(std::is_same_v<std::variant_alternative_t<size_t(T::kKind), Parts>, T>);
      return std::get<T>(parts);
    }
    // The parts when the frame is of their kind; else null.
    template <class T>
    T* If() {
      return std::get_if<T>(&parts);
    }
    template <class T>
    const T* If() const {
      return std::get_if<T>(&parts);
    }
    // OBJECT and VALUE: the node; else null.
    Node* node() {
      if (auto* object = std::get_if<ObjectNode>(&parts)) return object;
      return std::get_if<ValueNode>(&parts);
    }
    const Node* node() const { return const_cast<Frame*>(this)->node(); }
  };

  // The keys of every open object, the innermost last, so that a key written twice is found
  // at any depth. The keys a scene file writes in nearly every object are bits of their
  // object's level; the others are kept in one text, so a file nested deep costs a few
  // bytes a level, and an object with many keys finds them by hash.
  class OpenKeys {
  public:
    void Open() { levels_.push_back({0, std::uint32_t(others_.size())}); }
    void Close() {
      const Level level = levels_.back();
      if (!many_.empty() && many_.back().first == levels_.size()) many_.pop_back();
      if (level.first < others_.size()) {
        text_.resize(others_[level.first].at);
        others_.resize(level.first);
      }
      levels_.pop_back();
    }
    // False when the innermost object holds the key already.
    bool Insert(const std::string& k) {
      Level& level = levels_.back();
      if (const int bit = KnownBit(k); bit >= 0) {
        if (level.known & (1u << bit)) return false;
        level.known |= 1u << bit;
        return true;
      }
      const bool hashed = !many_.empty() && many_.back().first == levels_.size();
      if (hashed) {
        if (!many_.back().second.insert(k).second) return false;
      } else {
        for (size_t i = level.first; i < others_.size(); ++i)
          if (std::string_view(text_).substr(others_[i].at, others_[i].size) == k) return false;
      }
      others_.push_back({std::uint32_t(text_.size()), std::uint32_t(k.size())});
      text_ += k;
      if (!hashed && others_.size() - level.first > kScanned) {
        std::unordered_set<std::string> all;
        for (size_t i = level.first; i < others_.size(); ++i) all.emplace(text_, others_[i].at, others_[i].size);
        many_.emplace_back(levels_.size(), std::move(all));
      }
      return true;
    }

  private:
    static constexpr size_t kScanned = 16;  // other keys of one object compared one by one
    // A file is at most 4 GiB: offsets into it fit 32 bits.
    struct Level {
      unsigned known;
      std::uint32_t first;  // its first other key
    };
    struct Other {
      std::uint32_t at, size;  // in text_
    };
    static int KnownBit(const std::string& k) {
      switch (k.size()) {
        case 2: return Is(k, "id") ? 0 : -1;
        case 3: return Is(k, "cid") ? 1 : -1;
        case 4: return Is(k, "type") ? 2 : Is(k, "data") ? 3 : Is(k, "bits") ? 4 : Is(k, "name") ? 5 : -1;
        case 5: return Is(k, "value") ? 6 : Is(k, "nbits") ? 7 : -1;
        case 6: return Is(k, "marker") ? 8 : Is(k, "matrix") ? 9 : -1;
        case 7: return Is(k, "shaders") ? 10 : -1;
        case 8: return Is(k, "children") ? 11 : Is(k, "datatype") ? 12 : Is(k, "rotation") ? 13 : -1;
        case 10: return Is(k, "editorMode") ? 14 : Is(k, "renderMode") ? 15 : -1;
        default: return -1;
      }
    }
    std::vector<Level> levels_;
    std::vector<Other> others_;
    std::string text_;
    // The open objects with more other keys than are scanned, by their level counted from 1.
    std::vector<std::pair<size_t, std::unordered_set<std::string>>> many_;
  };

  static std::string TwiceMessage(const std::string& k) {
    const std::string quoted = QuotedKey(k);
    return (quoted[0] == '"' ? "the key " + quoted : std::string("a key")) + " is written twice in one object";
  }

  static bool IsTopKey(const std::string& k) {
    for (const char* known : {"format", "version", "document", "objects", "materials", "hooks", "renderData", "views"})
      if (k == known) return true;
    return false;
  }

  // A node as a refusal names it: its kind, and its name when the file gave it before.
  static const char* KindOf(const Frame& f) {
    const ValueNode* value = f.If<ValueNode>();
    if (!value) return "object";
    switch (value->list) {
      case List::MATERIALS: return "material";
      case List::HOOKS: return "scene hook";
      case List::RENDER: return "render setting";
      case List::VIEWS: return "view";
      case List::DOCUMENT: return "document";
    }
    return "node";
  }
  static bool IsDocument(const Frame& f) {
    const ValueNode* value = f.If<ValueNode>();
    return value && value->list == List::DOCUMENT;
  }

  // Bad JSON where a value should stand: the word written there, and where it stands.
  std::string NoValue(std::string_view word, size_t position) const {
    std::string what = NumberShown(word) + " at byte " + std::to_string(position) + " is no JSON value";
    const std::string lower = [&] {
      std::string l(word.substr(word[0] == '-' ? 1 : 0, 3));
      for (char& c : l) c = char(std::tolower(static_cast<unsigned char>(c)));
      return l;
    }();
    if (lower == "nan" || lower == "inf") what += " (a number that is not finite is written as \"nan\", \"inf\" or \"-inf\")";
    if (!key_.empty()) what += ", under " + QuotedKey(key_);
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
      const Node* node = it->node();
      if (!node) continue;
      const Json& json = *node->dom;
      const auto name = json.is_object() ? json.find("name") : json.end();
      if (IsDocument(*it)) {
        what += " in the document's settings";
        break;
      }
      what += std::string(" in ") + KindOf(*it);
      if (name != json.end() && name->is_string()) what += " \"" + name->get<std::string>() + "\"";
      else what += " number " + std::to_string(node->ordinal) + " of the file";
      break;
    }
    return what;
  }

  Reader& reader_;
  std::vector<Frame> frames_;
  std::string key_;
  size_t jsonDepth_ = 0;  // outside frames that skip what they hold
  size_t nodes_ = 0;
  // Nodes so far of each list's kind, the objects last: a refusal names a node by its place.
  static constexpr size_t kObjectsCounted = size_t(List::DOCUMENT) + 1;
  std::array<size_t, kObjectsCounted + 1> counted_{};
  OpenKeys keys_;

  // Opens a frame of the parts' kind.
  template <class T>
  T& Push(T parts) {
    frames_.push_back({std::move(parts)});
    return frames_.back().As<T>();
  }

  // Skips what is open: levels JSON values (the outermost counted in the depth, as every
  // frame's first level is).
  void PushSkip(size_t levels = 1) {
    jsonDepth_ -= levels - 1;
    Push(Skip{levels});
  }

  // A value of a node's JSON that cannot be read is left out with the key that holds it
  // (the innermost), the rest of the node kept. opening: 1 when a value opens here.
  void LeaveOut(Node& f, const std::string& why, size_t opening) {
    size_t holder = f.path.size();
    while (holder > 0 && !f.path[holder - 1]->is_object()) --holder;
    if (holder == 0) {
      // No key holds it: the node itself is no object and goes; what it holds is skipped
      // within its own list, which ends it.
      if (f.dropWhy.empty()) f.dropWhy = why;
      f.tooBig = true;
      holder = 1;
    } else if (holder == f.path.size()) {
      f.leftOut.Add({key_, why});
    } else {
      Json& object = *f.path[holder - 1];
      for (auto it = object.begin(); it != object.end(); ++it)
        if (&*it == f.path[holder]) {
          f.leftOut.Add({it.key(), why});
          object.erase(it);
          break;
        }
    }
    const size_t open = f.path.size() - holder;
    f.path.resize(holder);
    if (open + opening > 0) PushSkip(open + opening);
  }

  // The same in a container: the entry goes, and the node says which and why.
  void LeaveOutEntry(Container& f, const std::string& why, bool tooDeep, size_t opening) {
    if (f.entryFault.empty()) {
      f.entryFault = why;
      f.entryTooDeep = tooDeep;
    }
    const size_t open = f.path.size();
    f.path.clear();
    *f.dom = Json();
    f.hasValue = false;
    f.entryField = EntryField::OTHER;
    if (open + opening > 0) PushSkip(open + opening);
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

  Node* Holder() {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
      if (Node* node = it->node()) return node;
    return nullptr;
  }

  bool Add(HeldJson& f, Json&& v, bool structured) {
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
    switch (f.kind()) {
      case Kind::SKIP: return true;
      case Kind::BELOW_LIMIT: {
        // An object's type, for the count of what was left out.
        BelowLimit& below = f.As<BelowLimit>();
        if (below.shape.back() == kObjectNode && key_ == "type"sv && v.is_number_integer())
          if (const double type = v.get<double>(); type >= INT32_MIN && type <= INT32_MAX) ++below.kinds[Int32(type)];
        return true;
      }
      case Kind::HEAVY:
        HeavyFault("bad number");
        return HeavyValue(0);
      case Kind::VALUE:
      case Kind::OBJECT: return Add(*f.node(), std::move(v), false);
      case Kind::CONTAINER: {
        Container& c = f.As<Container>();
        if (!c.path.empty()) return Add(c, std::move(v), false);
        if (!c.inEntry) {
          c.target->Fault({}, "not a container entry");
          return true;
        }
        if (c.entryField == EntryField::ID) c.entryId = std::move(v);
        else if (c.entryField == EntryField::TYPE) c.entryType = std::move(v);
        else if (c.entryField == EntryField::CID) c.entryCid = std::move(v);
        else if (c.entryField == EntryField::DATATYPE) c.entryDatatype = std::move(v);
        else if (c.entryField == EntryField::VALUE) {
          *c.dom = std::move(v);
          c.hasValue = true;
        }
        return true;
      }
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
    if (!frames_.empty() && frames_.back().kind() == Kind::HEAVY) return HeavyValue(d);
    return Scalar(std::move(v));
  }

  // ---- mesh arrays ----

  bool HeavyFault(const std::string& why) {
    HeavyArray& f = frames_.back().As<HeavyArray>();
    if (f.heavy->fault.empty()) f.heavy->fault = why;
    return true;
  }

  // Where the next number of a heavy array lands; faults name the entry as the old
  // reader did.
  static std::string ShapeFault(const HeavyArray& f) {
    const size_t entry = f.heavy->count ? f.heavy->count - 1 : 0;
    if (f.key == "polygons") return "polygon " + std::to_string(entry) + " is not four point indices";
    if (f.key == "uvw" && f.depth == 2) return "UVW entry " + std::to_string(entry) + " is not four coordinates";
    if (f.key == "selected") return "bad integer";
    return "bad vector";
  }

  bool HeavyValue(double d) {
    HeavyArray& f = frames_.back().As<HeavyArray>();
    const size_t level = size_t(f.depth);  // 1: in the list itself
    if (level == 1) ++f.heavy->count;
    if (level - 1 != f.shape.size() || (level > 1 && f.seen[level - 1] >= f.shape[level - 2])) HeavyFault(ShapeFault(f));
    if (level > 1) ++f.seen[level - 1];
    if (f.heavy->count <= kMaxElements && f.heavy->fault.empty()) f.heavy->values.push_back(d);
    return true;
  }

  bool HeavyOpen() {
    HeavyArray& f = frames_.back().As<HeavyArray>();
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
    HeavyArray& f = frames_.back().As<HeavyArray>();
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
    if (!frames_.empty() && frames_.back().kind() == Kind::BELOW_LIMIT) return OpenBelowLimit(object);
    // What is skipped is counted, however deep.
    if (Skip* skip = frames_.empty() ? nullptr : frames_.back().If<Skip>()) {
      ++skip->depth;
      return true;
    }
    // Objects nest no deeper than their limit (those below it are only counted): what nests
    // deeper than this is values, left out where they are held.
    const bool tooDeep = ++jsonDepth_ > size_t(kMaxJsonDepth);
    if (frames_.empty()) {
      if (!object) return NotAScene();
      Push(Top{});
      return true;
    }
    Frame& f = frames_.back();
    switch (f.kind()) {
      case Kind::SKIP:
      case Kind::BELOW_LIMIT: return true;  // met above
      case Kind::HEAVY:
        if (object) {
          HeavyFault(ShapeFault(f.As<HeavyArray>()));
          PushSkip();
          return true;
        }
        return HeavyOpen();
      case Kind::TOP:
        if (key_ == "objects" && !object) {
          Push(ObjectList{});
        } else if (!object && (key_ == "materials" || key_ == "hooks" || key_ == "renderData" || key_ == "views")) {
          Push(NodeList{key_ == "materials" ? List::MATERIALS
                        : key_ == "hooks"   ? List::HOOKS
                        : key_ == "views"   ? List::VIEWS
                                            : List::RENDER});
        } else if (key_ == "document" && object) {
          ValueNode document;
          document.list = List::DOCUMENT;
          return Add(Push(std::move(document)), Json::object(), true);
        } else {
          PushSkip();
        }
        return true;
      case Kind::OBJECT_LIST: {
        if (!object) {
          reader_.report.Drop("an entry of an object list that is no object");
          PushSkip();
          return true;
        }
        if (++nodes_ > kMaxNodes) return Fail("more than " + std::to_string(kMaxNodes) + " nodes");
        ObjectNode next;
        next.ordinal = ++counted_[kObjectsCounted];
        next.level = ObjectLevel() + 1;
        return Add(Push(std::move(next)), Json::object(), true);
      }
      case Kind::NODE_LIST: {
        if (++nodes_ > kMaxNodes) return Fail("more than " + std::to_string(kMaxNodes) + " nodes");
        const List list = f.As<NodeList>().list;
        ValueNode next;
        next.ordinal = ++counted_[size_t(list)];
        next.list = list;
        return Add(Push(std::move(next)), object ? Json::object() : Json::array(), true);
      }
      case Kind::CONTAINER: {
        Container& c = f.As<Container>();
        if (tooDeep && c.inEntry && (!c.path.empty() || c.entryField == EntryField::VALUE)) {
          LeaveOutEntry(c, ValuesTooDeep(), true, 1);
          return true;
        }
        if (!c.path.empty()) return Add(c, object ? Json::object() : Json::array(), true);
        if (!c.inEntry) {
          if (!object) {
            c.target->Fault({}, "not a container entry");
            PushSkip();
            return true;
          }
          c.inEntry = true;
          // Only the fields the entry before set are cleared.
          for (Json* j : {&c.entryId, &c.entryType, &c.entryCid, &c.entryDatatype})
            if (!j->is_null()) *j = Json();
          c.hasTypeText = false;
          c.hasValue = false;
          if (!c.entryFault.empty()) c.entryFault.clear();
          c.entryField = EntryField::OTHER;
          return true;
        }
        if (c.entryField == EntryField::VALUE) {
          c.hasValue = true;
          return Add(c, object ? Json::object() : Json::array(), true);
        }
        PushSkip();
        return true;
      }
      case Kind::OBJECT:
        // Children are streamed; mesh arrays are collected as numbers.
        if (const ObjectNode& o = f.As<ObjectNode>(); !object && o.path.size() == 1 && key_ == "children"sv) {
          if (o.level > kMaxKeptLevel) Push(BelowLimit{std::string(1, kChildList)});
          else Push(ObjectList{});
          return true;
        }
        [[fallthrough]];
      case Kind::VALUE: {
        Node& holder = *f.node();
        if (tooDeep) {
          LeaveOut(holder, ValuesTooDeep(), 1);
          return true;
        }
        // A node's container is read entry by entry into the container itself.
        if (!object && key_ == "data"sv && !holder.path.empty() && holder.path.back()->is_object() && !holder.tooBig) {
          holder.side.containers.emplace_back();
          const size_t index = holder.side.containers.size() - 1;
          Add(holder, Json::binary({}, kContainerMark + index), false);
          Container c;
          c.target = &holder.side.containers[index];
          Push(std::move(c));
          return true;
        }
        if (!object && f.kind() == Kind::OBJECT && !holder.path.empty() && holder.path.back()->is_object() &&
            (key_ == "points"sv || key_ == "polygons"sv || key_ == "uvw"sv || key_ == "selected"sv)) {
          holder.side.heavies.emplace_back();
          const size_t index = holder.side.heavies.size() - 1;
          Add(holder, Json::binary({}, std::uint64_t(index)), false);
          // The list of arrays only grows after this one ends; moving the frame keeps it.
          Push(HeavyArray{.heavy = &holder.side.heavies[index], .key = key_, .shape = ShapeOf(key_), .seen = {0}});
          return true;
        }
        return Add(holder, object ? Json::object() : Json::array(), true);
      }
    }
    return true;
  }

  int ObjectLevel() const {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
      if (const ObjectNode* object = it->If<ObjectNode>()) return object->level;
    return 0;
  }

  bool OpenBelowLimit(bool object) {
    BelowLimit& f = frames_.back().As<BelowLimit>();
    char what = kOtherValue;
    if (object && f.shape.back() == kChildList) {
      what = kObjectNode;
      ++f.objects;
    } else if (!object && f.shape.back() == kObjectNode && key_ == "children"sv) {
      what = kChildList;
    }
    f.shape.push_back(what);
    return true;
  }

  bool Close() {
    if (BelowLimit* f = frames_.back().If<BelowLimit>()) {
      f->shape.pop_back();
      if (!f->shape.empty()) return true;
      // The children list itself ends: the object it belongs to learns what it held.
      const size_t below = f->objects;
      KindsBelow kinds = std::move(f->kinds);
      frames_.pop_back();
      ObjectNode& object = frames_.back().As<ObjectNode>();
      object.below += below;
      for (const auto& [type, count] : kinds) object.kindsBelow[type] += count;
      --jsonDepth_;
      return true;
    }
    Frame& f = frames_.back();
    if (Skip* skip = f.If<Skip>()) {
      if (--skip->depth > 0) return true;
      frames_.pop_back();
      --jsonDepth_;
      return true;
    }
    --jsonDepth_;
    switch (f.kind()) {
      case Kind::SKIP:
      case Kind::BELOW_LIMIT: return true;  // met above
      case Kind::HEAVY: return HeavyClose();
      case Kind::CONTAINER: {
        Container& c = f.As<Container>();
        if (!c.path.empty()) {
          c.path.pop_back();
          return true;
        }
        if (c.inEntry) {
          c.inEntry = false;
          if (c.tooBig) return true;
          EntryParts parts;
          parts.id = c.entryId.is_null() ? nullptr : &c.entryId;
          parts.type = c.entryType.is_null() ? nullptr : &c.entryType;
          parts.typeText = c.hasTypeText ? &c.entryTypeText : nullptr;
          parts.cid = c.entryCid.is_null() ? nullptr : &c.entryCid;
          parts.datatype = c.entryDatatype.is_null() ? nullptr : &c.entryDatatype;
          parts.value = c.hasValue ? c.dom.get() : nullptr;
          parts.fault = c.entryFault.empty() ? nullptr : &c.entryFault;
          parts.tooDeep = c.entryTooDeep;
          std::vector<Int32> path;
          ReadEntryNoted(parts, c.target->bc, *c.target, path, 0);
          *c.dom = Json();
          return true;
        }
        {
          Deduplicate(c.target->bc);
          const bool tooBig = c.tooBig;
          frames_.pop_back();
          if (tooBig)
            if (Node* holder = Holder()) holder->tooBig = true;
        }
        return true;
      }
      case Kind::TOP:
        frames_.pop_back();
        return true;
      case Kind::OBJECT_LIST: {
        std::vector<ObjectHolder> made = std::move(f.As<ObjectList>().made);
        frames_.pop_back();
        if (frames_.back().kind() == Kind::TOP) {
          for (ObjectHolder& op : made) Place(std::move(op));
        } else {
          // The parent's "children": kept until the parent itself is made.
          for (ObjectHolder& op : made) frames_.back().As<ObjectNode>().children.push_back(std::move(op));
        }
        return true;
      }
      case Kind::NODE_LIST:
        frames_.pop_back();
        return true;
      case Kind::VALUE:
      case Kind::OBJECT: {
        std::vector<Json*>& path = f.node()->path;
        path.pop_back();
        if (!path.empty()) return true;
        return Finish();
      }
    }
    return true;
  }

  void Place(ObjectHolder op) {
    if (!reader_.Objects()) return;
    for (ObjectHolder& kept : reader_.InWorldRange(std::move(op))) {
      BaseObject* raw = kept.release();
      reader_.doc->InsertObject(raw, nullptr, reader_.topPred);
      reader_.topPred = raw;
    }
  }

  // A node's JSON is complete.
  bool Finish() {
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    if (const Node& node = *f.node(); !node.leftOut.Empty()) {
      const std::string where = IsDocument(f) ? "the document's settings" : Reader::Named(KindOf(f), *node.dom);
      for (const auto& [key, why] : node.leftOut.items) reader_.report.Drop("the value of " + QuotedKey(key) + " in " + where + ": " + why);
      reader_.report.dropped.more += node.leftOut.more;
    }
    if (ValueNode* value = f.If<ValueNode>()) {
      if (!value->dropWhy.empty()) {
        reader_.Dropped(KindOf(f), *value->dom, value->dropWhy);
        return true;
      }
      if (value->tooBig) {
        reader_.report.Drop("a node with more values than a scene file takes");
        return true;
      }
      reader_.side = &value->side;
      struct Clear {
        Reader& r;
        ~Clear() { r.side = nullptr; }
      } clear{reader_};
      const Json& dom = *value->dom;
      switch (value->list) {
        case List::DOCUMENT: reader_.ReadDocumentNode(dom); break;
        case List::MATERIALS: reader_.ReadMaterial(dom); break;
        case List::HOOKS: reader_.ReadHook(dom); break;
        case List::VIEWS:
          try {
            reader_.ReadView(dom);
          } catch (const BadFile& e) {
            return Fail(e.what());
          }
          break;
        case List::RENDER:
          try {
            reader_.ReadRenderData(dom);
          } catch (const BadFile& e) {
            return Fail(e.what());
          }
          break;
      }
      return true;
    }
    // An object: made, its children put under it; or dropped, its children taking its
    // place where they were in the world.
    ObjectNode& object = f.As<ObjectNode>();
    std::vector<ObjectHolder> result;
    ObjectHolder op;
    // Levels 0 to kMaxDepth below the top, as a save writes them.
    if (object.tooBig) reader_.Dropped("object", *object.dom, "more values than a scene file takes");
    else if (object.level > kMaxKeptLevel) reader_.Dropped("object", *object.dom, NestedTooDeeply(object.below, object.kindsBelow));
    else {
      reader_.side = &object.side;
      op = reader_.ReadObject(*object.dom);
      reader_.side = nullptr;
    }
    if (op) {
      for (ObjectHolder& child : object.children) child.release()->InsertUnderLast(op.get());
      result.push_back(std::move(op));
    } else if (!object.children.empty()) {
      Matrix ml;
      try {
        ml = ReadMatrix(Field(*object.dom, "matrix"));
      } catch (const BadFile&) {
        ml = Matrix();
      }
      for (ObjectHolder& child : object.children) {
        if (Finite(GeData(ml))) child->SetMl(ml * child->GetMl());
        result.push_back(std::move(child));
      }
    }
    std::vector<ObjectHolder>& list = frames_.back().As<ObjectList>().made;  // the list the object stood in
    for (ObjectHolder& r : result) list.push_back(std::move(r));
    return true;
  }
};

} // namespace

ParsedScene ParseScene(Reader& reader, const char* begin, const char* end) {
  SceneSax sax(reader);
  sax.fileBytes = size_t(end - begin);
  ParsedScene out;
  out.parsed = json_events::Parse(begin, end, sax);
  out.notAScene = sax.notAScene;
  out.fatal = sax.fatal;
  out.formatSeen = sax.formatSeen;
  out.version = std::move(sax.version);
  return out;
}

} // namespace cinema::scenefile
