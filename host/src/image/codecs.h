// Image file codecs on bytes in memory. Each loader checks what it reads and answers
// false with a reason for anything it cannot take; none trusts the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostimg {

// Decoded pixels: 8-bit RGB, plus 8-bit alpha when the file has it.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  std::vector<std::uint8_t> alpha;  // empty without alpha
};

// Largest image the host decodes: 32768 per side and 2^28 pixels in all.
constexpr int kMaxSide = 32768;
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 28;
bool SizeAcceptable(std::uint64_t w, std::uint64_t h);

enum class Format { UNKNOWN, PNG, JPEG, TIFF };
Format Detect(const std::vector<char>& bytes);

bool DecodePng(const std::vector<char>& bytes, Image& out, std::string& error);
bool DecodeJpeg(const std::vector<char>& bytes, Image& out, std::string& error);
bool DecodeTiff(const std::vector<char>& bytes, Image& out, std::string& error);
bool Decode(const std::vector<char>& bytes, Image& out, std::string& error);

bool EncodePng(const Image& img, std::vector<char>& out, std::string& error);
// quality 1..100; alpha is dropped.
bool EncodeJpeg(const Image& img, int quality, std::vector<char>& out, std::string& error);
bool EncodeTiff(const Image& img, std::vector<char>& out, std::string& error);

} // namespace hostimg
