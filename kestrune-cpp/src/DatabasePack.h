#pragma once

// The packed catalogue container: "TLPZ", version 1, three reserved bytes,
// the inflated size as u64 little-endian, then one zlib stream.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrune {

class DatabasePack {
 public:
  static constexpr char kMagic[4] = {'T', 'L', 'P', 'Z'};
  static constexpr uint8_t kVersion = 1;
  static constexpr size_t kHeaderSize = 16;
  static constexpr uint64_t kMaxUnpackedSize = 512ull * 1024 * 1024;

  static bool IsPacked(const uint8_t* data, size_t size);
  static bool IsPacked(const std::vector<uint8_t>& data);

  // The output is replaced only on success.
  static bool Unpack(const std::vector<uint8_t>& packed, std::vector<uint8_t>* out,
                     std::string* error = nullptr);
  static bool Pack(const std::vector<uint8_t>& image, std::vector<uint8_t>* out,
                   std::string* error = nullptr);
};

}  // namespace kestrune
