// Interface text from the plug-in's UTF-8 strings.
#pragma once

#include <maxon/string.h>

#include <string>

namespace cinema {

// Decodes UTF-8; an invalid sequence shows as U+FFFD rather than cutting the text.
inline maxon::String ToMaxonStr(const std::string& utf8) { return maxon::String(utf8); }

} // namespace cinema
