// Keys of an element's settings that only the host itself reads.
#pragma once

#include <cinema/types.h>

namespace cinema::hostgui {

// Bool: the node reads the value clamped where it uses it, so a stored value outside the
// range (or below the parameter it may not be below) loads as it was stored.
constexpr Int32 kDescKeepStored = 990001;
// Bool: the range is every value the node has, so a stored value outside it loads as the
// nearest of them rather than as the default.
constexpr Int32 kDescNearest = 990002;
// Bool: the node checks a stored value of the parameter's type itself when it loads and
// says what it makes of it, so the value loads as stored, whatever number it holds.
constexpr Int32 kDescNodeChecks = 990003;

} // namespace cinema::hostgui
