// Text shortened to a width with an ellipsis, cut only between whole UTF-8 characters.
// Host-free: the width of a text comes from the caller's measure, so the drawn windows
// fit with their font and the tests with any measure they like.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace cinema::widgets {

// The length of text without its last character: its continuation bytes and its lead
// byte go together (a stray continuation byte at the start goes alone).
size_t DropLastCharacter(const std::string& text, size_t length);
inline size_t DropLastCharacter(const std::string& text) { return DropLastCharacter(text, text.size()); }

using TextMeasure = std::function<int(const std::string&)>;

struct FitOptions {
  // The mark after a shortened text.
  const char* ellipsis = "...";
  // Below one pixel of room the answer is empty rather than the mark alone.
  bool emptyBelowOnePixel = false;
};

// text when it fits width; else its longest start of whole characters that fits with the
// ellipsis after it, or the ellipsis alone.
std::string FitText(const std::string& text, int width, const TextMeasure& measure, const FitOptions& options = {});

} // namespace cinema::widgets
