// Any text: the reader answers without crashing, and what it accepts is
// written back to a document that reads as the same record.
#include "CustomProjectorPreset.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kestrune::CustomProjectorPreset preset;
  std::string error;
  const bool read = kestrune::ParseCustomProjectorPreset(text, preset, &error);
  if (!read && error.empty()) std::abort();
  if (kestrune::IsCustomProjectorPresetJson(text) == false && read) std::abort();
  if (read) {
    kestrune::CustomProjectorPreset back;
    if (!kestrune::ParseCustomProjectorPreset(kestrune::SerializeCustomProjectorPreset(preset), back, &error)) {
      std::abort();
    }
    if (!(back == preset)) std::abort();
  }
  return 0;
}
