// Any model document: the reader answers without crashing, and every face it
// keeps names vertices that exist.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Model3DGeometry.h"

// Parses the input as a model document and aborts when an accepted model breaks its index or
// array-length rules; a refused document ends the run normally.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kestrune::Model3DGeometry model;
  if (!kestrune::ParseModel3DDocument(text, model)) return 0;
  const auto count = static_cast<std::int64_t>(model.vertices.size());
  for (const kestrune::Model3DFace& f : model.faces) {
    if (f.a < 0 || f.a >= count || f.b < 0 || f.b >= count || f.c < 0 || f.c >= count) std::abort();
    // Unlike a, b and c, d may also be -1: with 4 vertices it passes from -1 to 3.
    if (f.d < -1 || f.d >= count) std::abort();
  }
  // Empty arrays pass; otherwise uvs run parallel to vertices, and faceMaterials to faces.
  if (!model.uvs.empty() && model.uvs.size() != model.vertices.size()) std::abort();
  if (!model.faceMaterials.empty() && model.faceMaterials.size() != model.faces.size()) std::abort();
  if (model.materialNames.size() > 4096) std::abort();
  return 0;
}
