// Keys of an element's settings that only the host itself reads.
#pragma once

#include <cinema/types.h>

namespace cinema::hostgui {

// Bool: the node reads the value clamped where it uses it, so a stored value outside the
// range (or below the parameter it may not be below) loads as it was stored.
constexpr Int32 kDescKeepStored = 990001;

} // namespace cinema::hostgui
