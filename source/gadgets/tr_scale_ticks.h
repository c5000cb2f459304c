// The throw-ratio scale's ticks and their labels: a 1-2-5 step over a narrow range, the
// 1, 2, 3, 5, 7 of each decade over a wide one, both ends always. Pure, for the scale
// gadget and its tests.
#pragma once

#include <string>
#include <vector>

namespace cinema::trscale {

struct TickList {
  std::vector<double> values;  // ascending; both ends of the range included
  double step = 0.0;           // 0 when the range is wide (labels by TrFormatRatio)
};

TickList Ticks(double rangeMin, double rangeMax);
// The label of tick i: with a step, the ends get one decimal more, trimmed.
std::string Label(const TickList& ticks, size_t i);

std::string TrFormatFixed(double v, int decimals, bool trim);
std::string TrFormatRatio(double v);
// Text that a drawn label may show: at most 64 bytes, without a character cut short.
std::string LensName(const char* bytes, size_t capacity);

} // namespace cinema::trscale
