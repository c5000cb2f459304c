/*
 * Turns the text of a JSON model document into a Model3DGeometry. A document with the procedural
 * tag goes to its own parser; otherwise the readers run one after another over the same parsed
 * tree. Vertices come before UVs and faces, because the UV count is checked against them and the
 * faces need the per-mesh ranges that reading them yields. The lookup helpers take and return null
 * pointers, so a missing or mistyped member falls through to a default instead of throwing. The
 * result is built in a local model and moved out at the end, so a failed parse leaves the caller's
 * geometry untouched.
 */
#include "Model3DGeometry.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace kestrune {
namespace {

using Json = nlohmann::json;

// Both limits lie far below the 32-bit range, so the narrowing cast in Corner cannot lose a vertex
// index.
constexpr size_t kMaxVertices = 2000000;
constexpr size_t kMaxFaces = 4000000;
// Bounds the resize in ReadMaterials: whatever index a document gives, the name list holds at most
// 4096 entries.
constexpr int64_t kMaxMaterialIndex = 4095;

// Null in gives null out, so lookups nest without checks between them. The result points into the
// parsed tree and is valid only while that tree lives.
const Json* JsonMember(const Json* value, const char* key) {
  if (!value || !value->is_object()) return nullptr;
  const auto it = value->find(key);
  return it == value->end() ? nullptr : &*it;
}

const Json* JsonElement(const Json* value, size_t index) {
  if (!value || !value->is_array() || index >= value->size()) return nullptr;
  return &(*value)[index];
}

// The decimal prefix of a string, read the same way in every locale; a
// string that holds no finite number reads as 0.
double ParseNumberPrefix(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
  // from_chars accepts a minus sign but no plus sign or leading blanks, so both are stepped over
  // by hand.
  if (pos < text.size() && text[pos] == '+') ++pos;
  double value = 0.0;
  const auto result = std::from_chars(text.data() + pos, text.data() + text.size(), value);
  // " 12.5cm" gives 12.5, while "abc", "1e999" and "inf" all give 0.
  if (result.ec != std::errc() || !std::isfinite(value)) return 0.0;
  return value;
}

// Numbers, numeric strings and booleans count as numbers; null or a missing
// value gives the fallback; any other kind gives 0.
double JsonNumberOr(const Json* value, double fallback) {
  if (!value || value->is_null()) return fallback;
  if (value->is_number_integer()) return static_cast<double>(value->get<int64_t>());
  if (value->is_number_unsigned()) return static_cast<double>(value->get<uint64_t>());
  if (value->is_number_float()) return value->get<double>();
  if (value->is_string()) return ParseNumberPrefix(value->get_ref<const std::string&>());
  if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
  return 0.0;
}

// A number truncated toward zero, or nothing when it is not finite or lies
// outside the 32-bit range.
std::optional<int32_t> TruncatedInt(double value) {
  // The range is tested before the cast, since converting an out-of-range double to an integer is
  // undefined. Truncation comes first, so -0.9 gives 0 and 2147483647.5 still passes.
  if (!std::isfinite(value)) return std::nullopt;
  const double truncated = std::trunc(value);
  if (truncated < std::numeric_limits<int32_t>::min() || truncated > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(truncated);
}

// Faces count vertices from the start of their own mesh, while the model keeps the vertices of all
// meshes in one list. This half-open range translates between the two.
struct MeshRange {
  int64_t base = -1;  // first vertex of the mesh, -1 when it has none
  int64_t end = -1;   // one past its last stored vertex
};

// The index is a slot, not a position in the array: an entry with index 3 read first makes four
// slots, the first three holding "". A repeated index overwrites the earlier name, and a missing
// one reads as -1 and is skipped.
void ReadMaterials(const Json& root, Model3DGeometry& model) {
  const Json* materials = JsonMember(&root, "materials");
  if (!materials || !materials->is_array()) return;
  for (const Json& entry : *materials) {
    const std::optional<int32_t> index = TruncatedInt(JsonNumberOr(JsonMember(&entry, "index"), -1.0));
    const Json* name = JsonMember(&entry, "name");
    if (!index || *index < 0 || *index > kMaxMaterialIndex || !name || !name->is_string()) continue;
    const auto slot = static_cast<size_t>(*index);
    if (model.materialNames.size() <= slot) model.materialNames.resize(slot + 1);
    model.materialNames[slot] = name->get<std::string>();
  }
}

// Returns one range per mesh, including meshes without vertices, so that ReadFaces can pair ranges
// and meshes by position.
std::vector<MeshRange> ReadVertices(const Json* meshes, Model3DGeometry& model) {
  std::vector<MeshRange> ranges(meshes ? meshes->size() : 0);
  for (size_t i = 0; i < ranges.size(); ++i) {
    const Json& mesh = (*meshes)[i];
    const Json* vertices = JsonMember(&mesh, "vertices");
    if (!vertices || !vertices->is_array()) continue;
    const Json* transform = JsonMember(&mesh, "transform");
    const Json* scale = JsonMember(transform, "scale");
    const Json* position = JsonMember(transform, "position");
    // The sign of a scale is dropped, so a negative one never mirrors the mesh or turns its faces
    // inside out.
    const double sx = std::fabs(JsonNumberOr(JsonMember(scale, "x"), 1.0));
    const double sy = std::fabs(JsonNumberOr(JsonMember(scale, "y"), 1.0));
    const double sz = std::fabs(JsonNumberOr(JsonMember(scale, "z"), 1.0));
    const double px = JsonNumberOr(JsonMember(position, "x"), 0.0);
    const double py = JsonNumberOr(JsonMember(position, "y"), 0.0);
    const double pz = JsonNumberOr(JsonMember(position, "z"), 0.0);
    for (const Json& entry : *vertices) {
      if (model.vertices.size() >= kMaxVertices) break;
      // The base is set only when a vertex is really stored. A mesh with an empty list, or one
      // reached after the limit, keeps -1 and so gets no faces.
      if (ranges[i].base < 0) ranges[i].base = static_cast<int64_t>(model.vertices.size());
      // A malformed entry still takes a slot, with zero coordinates, because leaving it out would
      // shift the indices of the vertices after it.
      const bool full = entry.is_array() && entry.size() >= 3;
      const double x = full ? JsonNumberOr(&entry[0], 0.0) : 0.0;
      const double y = full ? JsonNumberOr(&entry[1], 0.0) : 0.0;
      const double z = full ? JsonNumberOr(&entry[2], 0.0) : 0.0;
      // The stored position swaps its x and z axes against the vertex's.
      model.vertices.emplace_back(x * sx - pz, y * sy + py, z * sz + px);
    }
    if (ranges[i].base >= 0) ranges[i].end = static_cast<int64_t>(model.vertices.size());
  }
  return ranges;
}

// UVs carry no mesh range: they are joined in mesh order and belong to vertices by position in the
// list alone.
void ReadUvs(const Json* meshes, Model3DGeometry& model) {
  model.uvs.reserve(model.vertices.size());
  if (meshes) {
    for (const Json& mesh : *meshes) {
      const Json* uvs = JsonMember(&mesh, "uvs");
      if (!uvs || !uvs->is_array()) continue;
      for (const Json& entry : *uvs) {
        if (model.uvs.size() >= model.vertices.size()) break;
        model.uvs.emplace_back(JsonNumberOr(JsonElement(&entry, 0), 0.0),
                               JsonNumberOr(JsonElement(&entry, 1), 0.0));
      }
      if (model.uvs.size() >= model.vertices.size()) break;
    }
  }
  // Keeps the rule of one UV per vertex or none. With 10 vertices, 12 UVs are cut to the first 10
  // by the loops above, while 9 clear the list.
  if (model.uvs.size() != model.vertices.size()) model.uvs.clear();
}

// A face corner relative to its mesh, or nothing when it does not name one of
// that mesh's own vertices.
std::optional<int32_t> Corner(const Json* element, const MeshRange& range) {
  // A missing or null corner reads as 0, the mesh's first vertex.
  const std::optional<int32_t> relative = TruncatedInt(JsonNumberOr(element, 0.0));
  if (!relative) return std::nullopt;
  // With base 100 and end 104, a relative 3 gives 100 + 3 = 103, while 4 and -1 give nothing. The
  // 64-bit sum cannot overflow.
  const int64_t index = range.base + *relative;
  if (index < range.base || index >= range.end) return std::nullopt;
  return static_cast<int32_t>(index);
}

void ReadFaces(const Json* meshes, const std::vector<MeshRange>& ranges, Model3DGeometry& model) {
  for (size_t i = 0; i < ranges.size(); ++i) {
    if (model.faces.size() >= kMaxFaces) break;
    const Json& mesh = (*meshes)[i];
    const Json* faces = JsonMember(&mesh, "faces");
    if (ranges[i].base < 0 || !faces || !faces->is_array()) continue;
    const Json* faceMaterials = JsonMember(&mesh, "face_materials");
    if (faceMaterials && !faceMaterials->is_array()) faceMaterials = nullptr;
    for (size_t j = 0; j < faces->size(); ++j) {
      if (model.faces.size() >= kMaxFaces) break;
      const Json& entry = (*faces)[j];
      const bool array = entry.is_array();
      const auto a = Corner(array ? JsonElement(&entry, 0) : nullptr, ranges[i]);
      const auto b = Corner(array ? JsonElement(&entry, 1) : nullptr, ranges[i]);
      const auto c = Corner(array ? JsonElement(&entry, 2) : nullptr, ranges[i]);
      // A face with a bad corner is dropped whole. Its position j in the document is still used
      // up, and materials are looked up by j, so later faces keep their own.
      if (!a || !b || !c) continue;
      Model3DFace face{*a, *b, *c, -1};
      // A fourth corner that is null or out of range leaves d at -1, so the face stays as a
      // triangle.
      if (array && entry.size() >= 4 && !entry[3].is_null()) {
        if (const auto d = Corner(&entry[3], ranges[i])) face.d = *d;
      }
      model.faces.push_back(face);
      if (faceMaterials) {
        const size_t faceIndex = model.faces.size() - 1;
        // Meshes without materials add nothing to the list, so it can lag behind the faces. If
        // five such faces came before, the next face has index 5: the list is filled to five
        // entries of -1 and then gets its own.
        if (model.faceMaterials.size() < faceIndex) model.faceMaterials.resize(faceIndex, -1);
        const auto material = TruncatedInt(JsonNumberOr(JsonElement(faceMaterials, j), -1.0));
        model.faceMaterials.push_back(material.value_or(-1));
      }
    }
  }
  // Fills in for faces after the last mesh with materials, so the list ends up empty or exactly as
  // long as the faces.
  if (!model.faceMaterials.empty()) model.faceMaterials.resize(model.faces.size(), -1);
}

// Takes the position as stored, without the axis swap that ReadVertices applies to mesh offsets.
void ReadPosition(const Json* node, double out[3]) {
  const Json* position = JsonMember(JsonMember(node, "transform"), "position");
  out[0] = JsonNumberOr(JsonMember(position, "x"), 0.0);
  out[1] = JsonNumberOr(JsonMember(position, "y"), 0.0);
  out[2] = JsonNumberOr(JsonMember(position, "z"), 0.0);
}

// The first node of each kind wins, and the scan stops once both are found. The name's type is
// checked first because get_ref throws on a value that is not a string.
void ReadNodes(const Json& root, Model3DGeometry& model) {
  const Json* nodes = JsonMember(&root, "nodes");
  if (!nodes || !nodes->is_array()) return;
  for (const Json& node : *nodes) {
    if (model.hasBoxOrigin && model.hasDirection) break;
    const Json* name = JsonMember(&node, "name");
    if (!name || !name->is_string()) continue;
    const std::string& text = name->get_ref<const std::string&>();
    if (text == "BoxOrigin" && !model.hasBoxOrigin) {
      ReadPosition(&node, model.boxOrigin);
      model.boxOriginRotationY =
          JsonNumberOr(JsonMember(JsonMember(JsonMember(&node, "transform"), "rotation"), "y"), 0.0);
      model.hasBoxOrigin = true;
    } else if ((text == "Direction_Projection" || text == "Dir") && !model.hasDirection) {
      ReadPosition(&node, model.direction);
      model.hasDirection = true;
    }
  }
}

}  // namespace

bool ParseModel3DDocument(std::string_view text, Model3DGeometry& out) {
  // With exceptions off, bad JSON comes back as a discarded value; comments in the text count as
  // errors.
  const Json root = Json::parse(text.begin(), text.end(), nullptr, false, false);
  if (root.is_discarded() || !root.is_object()) return false;
  Model3DGeometry model;
  const Json* format = JsonMember(&root, "format");
  if (format && format->is_string() && format->get_ref<const std::string&>() == kProceduralModel3DFormatTag) {
    if (!ParseProceduralModel3D(text, model.procedural)) return false;
    model.isProcedural = true;
    out = std::move(model);
    return true;
  }
  const Json* meshes = JsonMember(&root, "meshes");
  // A null here gives ReadVertices no ranges, which in turn keeps ReadFaces from dereferencing the
  // pointer.
  if (meshes && !meshes->is_array()) meshes = nullptr;
  ReadMaterials(root, model);
  const std::vector<MeshRange> ranges = ReadVertices(meshes, model);
  ReadUvs(meshes, model);
  ReadFaces(meshes, ranges, model);
  ReadNodes(root, model);
  if (model.vertices.empty() && !model.hasBoxOrigin && !model.hasDirection) return false;
  out = std::move(model);
  return true;
}

}  // namespace kestrune
