/*
 * Wraps a byte image in a fixed header followed by a zlib stream, and turns such a container back
 * into the image. Pack records the inflated size in the header; Unpack sizes its buffer from that
 * number and checks the result against it. Unpack runs the IsPacked test itself, so a raw image is
 * refused rather than inflated. No state is kept between calls.
 */
#include "DatabasePack.h"

#include <zlib.h>

#include <cstring>

namespace kestrune {
namespace {

void SetError(std::string* error, const std::string& message) {
  if (error) *error = message;
}

}  // namespace

bool DatabasePack::IsPacked(const uint8_t* data, size_t size) {
  // The size test must come first, or memcmp could read past a short buffer. The version is left
  // to Unpack.
  return data && size >= kHeaderSize && std::memcmp(data, kMagic, sizeof kMagic) == 0;
}

bool DatabasePack::IsPacked(const std::vector<uint8_t>& data) {
  return IsPacked(data.data(), data.size());
}

bool DatabasePack::Unpack(const std::vector<uint8_t>& packed, std::vector<uint8_t>* out,
                          std::string* error) {
  if (!out) {
    SetError(error, "no output buffer");
    return false;
  }
  if (!IsPacked(packed)) {
    SetError(error, "not a packed database");
    return false;
  }
  const uint8_t version = packed[4];
  if (version != kVersion) {
    SetError(error, "unsupported container version " + std::to_string(version) +
                        " (this build reads version " + std::to_string(kVersion) + ")");
    return false;
  }
  uint64_t announced = 0;
  // Starts at the highest byte, so 00 10 followed by six zero bytes gives 0x10, then 0x1000, or
  // 4096.
  for (int i = 7; i >= 0; --i) announced = (announced << 8) | packed[8 + i];
  // Must precede the allocation, whose size comes straight from the header.
  if (announced > kMaxUnpackedSize) {
    SetError(error, "container announces " + std::to_string(announced) +
                        " bytes, beyond the accepted maximum");
    return false;
  }
  std::vector<uint8_t> image(static_cast<size_t>(announced));
  uLongf inflated = static_cast<uLongf>(announced);
  // uncompress wants a non-null destination even for an empty image.
  Bytef dummy = 0;
  const int rc = uncompress(image.empty() ? &dummy : image.data(), &inflated,
                            packed.data() + kHeaderSize,
                            static_cast<uLong>(packed.size() - kHeaderSize));
  if (rc != Z_OK) {
    SetError(error, std::string("cannot inflate the database container: ") + zError(rc));
    return false;
  }
  // A stream longer than announced already fails above with Z_BUF_ERROR; a shorter one returns
  // Z_OK and is caught only here.
  if (inflated != announced) {
    SetError(error, "container announces " + std::to_string(announced) +
                        " bytes but inflated to " + std::to_string(inflated));
    return false;
  }
  *out = std::move(image);
  return true;
}

bool DatabasePack::Pack(const std::vector<uint8_t>& image, std::vector<uint8_t>* out,
                        std::string* error) {
  if (!out) {
    SetError(error, "no output buffer");
    return false;
  }
  const uLong bound = compressBound(static_cast<uLong>(image.size()));
  std::vector<uint8_t> packed(kHeaderSize + bound);
  uLongf compressed = bound;
  const Bytef empty = 0;
  const int rc = compress2(packed.data() + kHeaderSize, &compressed,
                           image.empty() ? &empty : image.data(),
                           static_cast<uLong>(image.size()), Z_BEST_COMPRESSION);
  if (rc != Z_OK) {
    SetError(error, std::string("cannot deflate the database: ") + zError(rc));
    return false;
  }
  // Bytes 5 to 7 stay zero from the vector's initialisation.
  std::memcpy(packed.data(), kMagic, sizeof kMagic);
  packed[4] = kVersion;
  uint64_t size = image.size();
  for (int i = 0; i < 8; ++i) packed[8 + i] = static_cast<uint8_t>(size >> (8 * i));
  // Cuts the unused part of the worst-case bound.
  packed.resize(kHeaderSize + compressed);
  *out = std::move(packed);
  return true;
}

}  // namespace kestrune
