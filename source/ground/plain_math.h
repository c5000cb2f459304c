// Numbers and small helpers of plain arithmetic that every layer uses.
#pragma once

#include <numbers>

namespace cinema {

inline constexpr double kPi = std::numbers::pi;

// v when it is positive, else the fallback (a size or ratio not given, or not yet known).
constexpr double Positive(double v, double fallback) { return v > 0.0 ? v : fallback; }

} // namespace cinema
