// Scene files: the document as versioned JSON. Only a file that is no scene, a newer
// version or one past the limits is refused (nothing of it reaches the caller); within a
// scene, what cannot be read is left out or replaced and the console says so.
//
// Here: the entry points and the small encodings both directions share. Reading is in
// scene_file_read*.cpp, writing in scene_file_write.cpp, the checks of stored values in
// scene_file_limits.cpp.
#include <cinema/documentio.h>
#include <cinema/files.h>
#include <cinema/left_out.h>
#include <cinema/objects.h>

#include <maxon/critical_output.h>

#include "../file/native_path.h"
#include "../plugin/registry.h"
#include "document_state.h"
#include "scene_file_parts.h"

#include "ReplaceFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>

namespace cinema {

namespace scenefile {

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

std::optional<Float> NonFiniteNumber(std::string_view text) {
  if (text == "nan") return std::nan("");
  if (text == "inf") return HUGE_VAL;
  if (text == "-inf") return -HUGE_VAL;
  return std::nullopt;
}

Float ReadNumber(const Json& j) {
  if (j.is_number()) return j.get<double>();
  if (j.is_string())
    if (const std::optional<Float> v = NonFiniteNumber(j.get_ref<const std::string&>())) return *v;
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

std::string QuotedKey(std::string_view key) {
  constexpr size_t kLongestShown = 40;
  const bool plain = key.size() <= kLongestShown && std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
  return plain ? "\"" + std::string(key) + "\"" : "a key of " + std::to_string(key.size()) + " bytes";
}

std::string NestedTooDeeply(size_t below, const KindsBelow& kinds) {
  std::string why = "nested more than " + std::to_string(kMaxDepth) + " levels deep";
  if (below == 0) return why;
  why += ", with the " + std::to_string(below) + (below == 1 ? " object" : " objects") + " below it";
  std::vector<std::string> named;
  for (const auto& [type, count] : kinds)
    if (const std::string name = hostreg::ObjectPluginName(type); !name.empty())
      named.push_back(std::to_string(count) + " of them " + name + (count == 1 ? " object" : " objects"));
  for (size_t i = 0; i < named.size(); ++i) why += (i + 1 < named.size() || i == 0 ? ", " : " and ") + named[i];
  return why;
}

std::string Describe(const BaseList2D* node) {
  const std::string name = "\"" + node->GetName().GetUtf8() + "\"";
  if (node->GetClassification() != Tbase) return name;
  // A tag seldom has a name of its own: it is told by its object and its kind.
  const char* kind = node->GetType() == Ttexture            ? "texture tag"
                     : node->GetType() == Tuvw              ? "UVW tag"
                     : node->GetType() == Tpolygonselection ? "polygon selection tag"
                     : node->GetType() == Tphong            ? "smoothing tag"
                     : node->GetType() == Tprotection       ? "protection tag"
                                                            : "tag";
  const BaseObject* op = static_cast<const BaseTag*>(node)->GetObject();
  std::string what = op ? Describe(op) + " " + kind : std::string("a ") + kind;
  if (!node->GetName().GetUtf8().empty()) what += " " + name;
  return what;
}
} // namespace scenefile

namespace {

using scenefile::DocHolder;
using scenefile::SetError;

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

// A merge's losses join the document's own, as many named as one load names.
void AddLeftOut(BaseDocument* doc, const BaseDocument* merged) {
  DocumentState& to = DocumentAccess::State(*doc);
  const DocumentState& from = DocumentAccess::State(*merged);
  for (const std::string& what : from.leftOut) {
    if (to.leftOut.size() < scenefile::kNamedLeftOut) to.leftOut.push_back(what);
    else ++to.leftOutMore;
  }
  to.leftOutMore += from.leftOutMore;
  to.leftOutFrom.insert(to.leftOutFrom.end(), from.leftOutFrom.begin(), from.leftOutFrom.end());
}

// "a; b; and 3 more", as the console names what was left out.
std::string LeftOutList(const std::vector<std::string>& named, Int64 more) {
  std::string list;
  for (size_t i = 0; i < named.size(); ++i) list += (i ? "; " : "") + named[i];
  if (more > 0) list += (named.empty() ? "" : "; and ") + std::to_string(more) + " more";
  return list;
}

// Why a save to path would lose for good what the document's load left out: the file there
// is one the document was loaded (or merged) from without some of it. Empty otherwise; a
// save elsewhere keeps that file whole.
std::string LosesWhatItsLoadLeftOut(const std::string& path, const BaseDocument* doc) {
  const DocumentState& state = DocumentAccess::State(*doc);
  struct stat st {};
  if (state.leftOutFrom.empty() || ::stat(path.c_str(), &st) != 0) return std::string();
  const FileIdentity there{st.st_dev, st.st_ino};
  if (std::find(state.leftOutFrom.begin(), state.leftOutFrom.end(), there) == state.leftOutFrom.end())
    return std::string();
  return "the scene was loaded from it without " + LeftOutList(state.leftOut, state.leftOutMore) +
         ": saved over, the file would lose that for good; save the scene to another file";
}

// What a saved file lacks of what the scene once held, on lines a quiet console shows too:
// what the document's load left out, and objects the save itself left out.
void TellLeftOut(const std::string& path, const BaseDocument* doc, const scenefile::LeftOut& saveLeftOut) {
  const std::string file = "Scene \"" + std::filesystem::path(path).filename().string() + "\" saved without ";
  const auto say = [&](const std::string& what, const std::vector<std::string>& named, Int64 more) {
    if (named.empty() && more == 0) return;
    maxon::CriticalOutput("@", String(file + what + LeftOutList(named, more)));
  };
  const DocumentState& state = DocumentAccess::State(*doc);
  say("what its load left out: ", state.leftOut, state.leftOutMore);
  // An object the load left out for its depth and a plug-in built again there (a
  // projector's camera) is named once, as the load named it.
  std::vector<std::string> own;
  for (const std::string& what : saveLeftOut.items)
    if (std::find(state.leftOut.begin(), state.leftOut.end(), what) == state.leftOut.end()) own.push_back(what);
  say("", own, Int64(saveLeftOut.more));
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
  const std::string& path = hostfs::NativePath::Of(name);
  std::string why = LosesWhatItsLoadLeftOut(path, doc);
  scenefile::LeftOut leftOut;
  try {
    // Written as it is made, compact: the scene's text is never held whole.
    if (why.empty())
      why = filereplace::Replace(path, [&](filereplace::Sink& sink) {
        scenefile::WriteDocumentText(doc, [&](std::string_view piece) { sink.Write(piece); }, leftOut);
      });
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (!why.empty()) {
    SetError(error, "cannot write \"" + path + "\": " + why);
    return false;
  }
  TellLeftOut(path, doc, leftOut);
  return true;
}

BaseDocument* LoadDocument(const Filename& name, SCENEFILTER flags, BaseThread*, String* error) {
  DocHolder doc = scenefile::Load(name, flags, error);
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
  DocHolder loaded = scenefile::Load(name, flags, error);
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
  AddLeftOut(doc, loaded.get());
  doc->SetChanged();
  Announce(doc, MSG_DOCUMENTINFO_TYPE_MERGE, arrived);
  return true;
}

DocumentLeftOut GetDocumentLeftOut(const BaseDocument* doc) {
  DocumentLeftOut out;
  if (!doc) return out;
  const DocumentState& state = DocumentAccess::State(*doc);
  out.named = state.leftOut;
  out.more = state.leftOutMore;
  return out;
}

} // namespace cinema
