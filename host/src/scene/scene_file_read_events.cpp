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
    if (f.kind == Kind::BELOW_LIMIT) {
      if (f.belowShape.back() == kObjectNode) key_ = k;
      return true;
    }
    if (f.kind == Kind::SKIP) return true;
    if (f.kind == Kind::CONTAINER && f.path.empty()) {
      f.entryField = EntryFieldOf(k);
      if (f.entryField == EntryField::OTHER) reader_.report.Unknown(k);
    }
    if (f.kind == Kind::TOP && !IsTopKey(k)) reader_.report.Unknown(k);
    key_ = k;
    return true;
  }
  // Valid JSON, but no double holds it: left out as an unreadable value is.
  bool number_out_of_range(std::string_view text, std::size_t) {
    if (frames_.empty()) return NotAScene();
    const std::string why = "the number " + NumberShown(text) + " is out of range";
    Frame& f = frames_.back();
    switch (f.kind) {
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
        if (!f.inEntry) return Scalar(Json());
        LeaveOutEntry(f, why, false, 0);
        return true;
      case Kind::OBJECT:
      case Kind::VALUE: LeaveOut(f, why, 0); return true;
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
  // BELOW_LIMIT: the children of an object past the depth limit, left out whole and only
  // counted, however deep they go: their nesting costs a byte a level, as the parser's own.
  enum class Kind { TOP, OBJECT_LIST, OBJECT, NODE_LIST, VALUE, HEAVY, CONTAINER, SKIP, BELOW_LIMIT };
  // What each open JSON value below the limit is: a list of children, an object of it, or
  // anything else.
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
  enum class List { NONE, MATERIALS, HOOKS, RENDER, VIEWS, DOCUMENT };
  struct Frame {
    Kind kind;
    size_t depth = 0;       // JSON depth inside this frame (HEAVY, SKIP)
    List list = List::NONE;
    size_t ordinal = 0;     // OBJECT and VALUE: the node's place among those of its kind, from 1
    // VALUE and OBJECT: the JSON held and the path to the value being filled.
    std::unique_ptr<Json> dom = std::make_unique<Json>();
    std::vector<Json*> path;
    size_t values = 0;
    bool tooBig = false;
    // OBJECT and VALUE: keys whose values were left out, and why; or why the whole node is.
    CappedList<std::pair<std::string, std::string>, kNamedLeftOut> leftOut;
    std::string dropWhy;
    // OBJECT and VALUE: mesh arrays and containers read apart. OBJECT: its children so
    // far and its hierarchy level.
    Side side;
    std::vector<ObjectHolder> children;
    int level = 0;
    // OBJECT past the depth limit: how many objects below it were left out with it, and of
    // which types. BELOW_LIMIT: what each open value is, the innermost last, and the
    // objects counted.
    size_t below = 0;
    KindsBelow kindsBelow;
    std::string belowShape;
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
    std::string entryFault;  // why the entry cannot be read, found while it arrived
    bool entryTooDeep = false;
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
    if (f.kind == Kind::OBJECT) return "object";
    switch (f.list) {
      case List::MATERIALS: return "material";
      case List::HOOKS: return "scene hook";
      case List::RENDER: return "render setting";
      case List::VIEWS: return "view";
      case List::DOCUMENT: return "document";
      case List::NONE: break;
    }
    return "node";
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
      if (it->kind != Kind::OBJECT && it->kind != Kind::VALUE) continue;
      const Json& node = *it->dom;
      const auto name = node.is_object() ? node.find("name") : node.end();
      if (it->list == List::DOCUMENT) {
        what += " in the document's settings";
        break;
      }
      what += std::string(" in ") + KindOf(*it);
      if (name != node.end() && name->is_string()) what += " \"" + name->get<std::string>() + "\"";
      else what += " number " + std::to_string(it->ordinal) + " of the file";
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

  // Skips what is open: levels JSON values (the outermost counted in the depth, as every
  // frame's first level is).
  void PushSkip(size_t levels = 1) {
    Frame skip{Kind::SKIP};
    skip.depth = levels;
    jsonDepth_ -= levels - 1;
    frames_.push_back(std::move(skip));
  }

  // A value of a node's JSON that cannot be read is left out with the key that holds it
  // (the innermost), the rest of the node kept. opening: 1 when a value opens here.
  void LeaveOut(Frame& f, const std::string& why, size_t opening) {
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
  void LeaveOutEntry(Frame& f, const std::string& why, bool tooDeep, size_t opening) {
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
      case Kind::BELOW_LIMIT:
        // An object's type, for the count of what was left out.
        if (f.belowShape.back() == kObjectNode && key_ == "type"sv && v.is_number_integer())
          if (const double type = v.get<double>(); type >= INT32_MIN && type <= INT32_MAX) ++f.kindsBelow[Int32(type)];
        return true;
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
    if (!frames_.empty() && frames_.back().kind == Kind::BELOW_LIMIT) return OpenBelowLimit(object);
    // What is skipped is counted, however deep.
    if (!frames_.empty() && frames_.back().kind == Kind::SKIP) {
      ++frames_.back().depth;
      return true;
    }
    // Objects nest no deeper than their limit (those below it are only counted): what nests
    // deeper than this is values, left out where they are held.
    const bool tooDeep = ++jsonDepth_ > size_t(kMaxJsonDepth);
    if (frames_.empty()) {
      if (!object) return NotAScene();
      frames_.push_back(Frame{Kind::TOP});
      return true;
    }
    Frame& f = frames_.back();
    switch (f.kind) {
      case Kind::SKIP:
      case Kind::BELOW_LIMIT: return true;  // met above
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
        next.ordinal = ++counted_[kObjectsCounted];
        next.level = ObjectLevel() + 1;
        frames_.push_back(std::move(next));
        return Add(frames_.back(), Json::object(), true);
      }
      case Kind::NODE_LIST: {
        if (++nodes_ > kMaxNodes) return Fail("more than " + std::to_string(kMaxNodes) + " nodes");
        Frame next{Kind::VALUE};
        next.ordinal = ++counted_[size_t(f.list)];
        next.list = f.list;
        frames_.push_back(std::move(next));
        return Add(frames_.back(), object ? Json::object() : Json::array(), true);
      }
      case Kind::CONTAINER:
        if (tooDeep && f.inEntry && (!f.path.empty() || f.entryField == EntryField::VALUE)) {
          LeaveOutEntry(f, ValuesTooDeep(), true, 1);
          return true;
        }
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
          if (!f.entryFault.empty()) f.entryFault.clear();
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
          if (f.level > kMaxKeptLevel) {
            Frame below{Kind::BELOW_LIMIT};
            below.belowShape.assign(1, kChildList);
            frames_.push_back(std::move(below));
            return true;
          }
          frames_.push_back(Frame{Kind::OBJECT_LIST});
          return true;
        }
        [[fallthrough]];
      case Kind::VALUE: {
        Frame& holder = frames_.back();
        if (tooDeep) {
          LeaveOut(holder, ValuesTooDeep(), 1);
          return true;
        }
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

  bool OpenBelowLimit(bool object) {
    Frame& f = frames_.back();
    char what = kOtherValue;
    if (object && f.belowShape.back() == kChildList) {
      what = kObjectNode;
      ++f.below;
    } else if (!object && f.belowShape.back() == kObjectNode && key_ == "children"sv) {
      what = kChildList;
    }
    f.belowShape.push_back(what);
    return true;
  }

  bool Close() {
    if (Frame& f = frames_.back(); f.kind == Kind::BELOW_LIMIT) {
      f.belowShape.pop_back();
      if (!f.belowShape.empty()) return true;
      // The children list itself ends: the object it belongs to learns what it held.
      const size_t below = f.below;
      KindsBelow kinds = std::move(f.kindsBelow);
      frames_.pop_back();
      frames_.back().below += below;
      for (const auto& [type, count] : kinds) frames_.back().kindsBelow[type] += count;
      --jsonDepth_;
      return true;
    }
    Frame& f = frames_.back();
    if (f.kind == Kind::SKIP) {
      if (--f.depth > 0) return true;
      frames_.pop_back();
      --jsonDepth_;
      return true;
    }
    --jsonDepth_;
    switch (f.kind) {
      case Kind::SKIP:
      case Kind::BELOW_LIMIT: return true;  // met above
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
          parts.fault = f.entryFault.empty() ? nullptr : &f.entryFault;
          parts.tooDeep = f.entryTooDeep;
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
    if (!f.leftOut.Empty()) {
      const std::string where = f.list == List::DOCUMENT ? "the document's settings" : Reader::Named(KindOf(f), *f.dom);
      for (const auto& [key, why] : f.leftOut.items) reader_.report.Drop("the value of " + QuotedKey(key) + " in " + where + ": " + why);
      reader_.report.dropped.more += f.leftOut.more;
    }
    if (f.kind == Kind::VALUE) {
      if (!f.dropWhy.empty()) {
        reader_.Dropped(KindOf(f), *f.dom, f.dropWhy);
        return true;
      }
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
    else if (f.level > kMaxKeptLevel) reader_.Dropped("object", *f.dom, NestedTooDeeply(f.below, f.kindsBelow));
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
