// The report's one character model: its UTF-8 text as the Windows-1252 bytes that the
// PDF's standard fonts show. Pure.
#pragma once

#include <string>

#include "ground/utf8_text.h"

namespace cinema {

// A character the bytes cannot hold shows as "?", a damaged UTF-8 sequence as one "?".
std::string RbToWinAnsi(std::string const& utf8);

namespace report_text {

// Whether byte c continues a UTF-8 sequence rather than starting a character.
inline bool IsContinuation(char c) { return Utf8Continues(c); }

}  // namespace report_text

}  // namespace cinema
