// FitText's answer found by halving: the widths of a text's starts grow with their
// length, so the longest start that fits with the ellipsis takes about log2(n) measures
// instead of one per character dropped. For lists that fit many long names in one
// drawing. Host-free.
#pragma once

#include "widgets/text_fit.h"

#include <string>
#include <vector>

namespace cinema::widgets {

// text, which is known not to fit width, shortened to its longest start of whole characters
// that fits with mark after it, or mark alone.
inline std::string ShortenByHalving(const std::string& text, int width, const TextMeasure& measure,
                                    const std::string& mark) {
  // The starts that end between whole characters, longest first; the last is empty.
  std::vector<size_t> ends;
  for (size_t end = text.size(); end > 0;) ends.push_back(end = DropLastCharacter(text, end));
  if (ends.empty()) return mark;
  // The first (longest) start that fits with the mark; the empty one stands for the mark alone.
  size_t first = 0, last = ends.size() - 1;
  while (first < last) {
    const size_t mid = (first + last) / 2;
    if (measure(text.substr(0, ends[mid]) + mark) <= width) last = mid;
    else first = mid + 1;
  }
  return text.substr(0, ends[last]) + mark;
}

inline std::string FitTextByHalving(const std::string& text, int width, const TextMeasure& measure,
                                    const FitOptions& options = {}) {
  if (options.emptyBelowOnePixel && width < 1) return {};
  if (measure(text) <= width) return text;
  return ShortenByHalving(text, width, measure, options.ellipsis);
}

} // namespace cinema::widgets
