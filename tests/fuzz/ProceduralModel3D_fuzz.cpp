// Any text: the reader answers without crashing, and what it accepts is
// written back to a document that reads as the same record.
#include "ProceduralModel3D.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kestrune::ProceduralModel3D model;
  std::string error;
  const bool read = kestrune::ParseProceduralModel3D(text, model, &error);
  if (!read && error.empty()) std::abort();
  if (kestrune::IsProceduralModel3DJson(text) == false && read) std::abort();
  if (read) {
    kestrune::ProceduralModel3D back;
    if (!kestrune::ParseProceduralModel3D(kestrune::SerializeProceduralModel3D(model), back, &error)) std::abort();
    if (!(back == model)) std::abort();
  }
  return 0;
}
