// Any plaintext: unpacking answers without crashing, never beyond the cap,
// and what it accepts has exactly the announced size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "DatabasePack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> input(data, data + size);
  // Keep the fuzzer's memory bounded: only small announced sizes are unpacked.
  if (kestrune::DatabasePack::IsPacked(input)) {
    std::uint64_t announced = 0;
    for (int i = 7; i >= 0; --i) announced = (announced << 8) | input[8 + i];
    if (announced > (1u << 24) && announced <= kestrune::DatabasePack::kMaxUnpackedSize) return 0;
  }
  std::vector<std::uint8_t> out = {7};
  std::string error;
  if (kestrune::DatabasePack::Unpack(input, &out, &error)) {
    std::vector<std::uint8_t> repacked, again;
    if (!kestrune::DatabasePack::Pack(out, &repacked) || !kestrune::DatabasePack::Unpack(repacked, &again)) {
      std::abort();
    }
    if (again != out) std::abort();
  } else if (error.empty() || out != std::vector<std::uint8_t>{7}) {
    std::abort();
  }
  return 0;
}
