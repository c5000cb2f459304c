// Host strings as the report's UTF-8 text.
#pragma once

#include <string>

#include <maxon/string.h>

namespace cinema {

// The host's own UTF-8 copy of text; empty when the host yields none.
std::string Utf8(maxon::String const& text);

}  // namespace cinema
