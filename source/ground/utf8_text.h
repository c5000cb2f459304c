// UTF-8 text cut to a length without splitting a character. Pure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cinema {

// Whether byte c continues a UTF-8 sequence rather than starting a character.
inline bool Utf8Continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of text's longest start, at most `bytes` long, that ends between whole
// characters. Reads no further than `bytes`, however long the text.
inline size_t Utf8Fit(std::string_view text, size_t bytes) {
  if (text.size() <= bytes) return text.size();
  while (bytes > 0 && Utf8Continues(text[bytes])) --bytes;
  return bytes;
}

// Names longer than this (characters) are cut in a sentence, as lists longer than a few
// names are: a reader learns nothing more from the rest.
inline constexpr size_t kSaidNameChars = 80;

// A name as a sentence says it: whole, or its first kSaidNameChars characters and "…".
inline std::string SaidName(std::string_view name) {
  size_t chars = 0;
  for (size_t i = 0; i < name.size(); ++i)
    if (!Utf8Continues(name[i]) && chars++ == kSaidNameChars) return std::string(name.substr(0, i)) + "\u2026";
  return std::string(name);
}

}  // namespace cinema
