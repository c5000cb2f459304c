// The throw-ratio scale's ticks, their labels and the lens name it shows.
#include "gadgets/tr_scale_ticks.h"

#include "gadgets/am_gadget_area.h"
#include "optics/projector_optics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cinema {

namespace trscale {

std::string TrFormatFixed(double v, int decimals, bool trim) {
  std::string text = FormatText("%.*f", decimals, v);
  const size_t point = text.find('.');
  if (trim && point != std::string::npos)
    while (text.size() > point + 2 && text.back() == '0') text.pop_back();
  return text;
}

std::string TrFormatRatio(double v) { return gadgets::Format(v < 1.0 ? "%.2f" : v < 10.0 ? "%.1f" : "%.0f", v); }

TickList Ticks(double lo, double hi) {
  TickList t;
  t.values.push_back(lo);
  if (lo > 0.0 && lo < hi) {
    if (3.0 * lo >= hi) {
      const double raw = (hi - lo) / 8.0;
      const double base = std::pow(10.0, std::floor(std::log10(raw)));
      const double f = raw / base;
      t.step = base * (f <= 1.0 ? 1.0 : f <= 2.0 ? 2.0 : f <= 5.0 ? 5.0 : 10.0);
      // About eight steps fit; counted, so that a range too far out for a step to change
      // the tick still ends.
      const double first = std::ceil(lo / t.step);
      for (int j = 0; j < 12; ++j) {
        const double v = (first + j) * t.step;
        if (!(v < hi)) break;
        if (v > lo + 0.05 * t.step && v < hi - 0.05 * t.step && v > t.values.back()) t.values.push_back(v);
      }
    } else {
      for (int i = int(std::floor(std::log10(lo))); i <= int(std::ceil(std::log10(hi))); ++i)
        for (int m : {1, 2, 3, 5, 7}) {
          const double v = m * std::pow(10.0, i);
          if (v >= 0.999 * lo && v <= 1.001 * hi) t.values.push_back(v);
        }
    }
  }
  t.values.push_back(hi);
  std::sort(t.values.begin(), t.values.end());
  // A generated tick next to the top end gives way to the end itself, so that the range's
  // top keeps its label at the right end.
  const size_t n = t.values.size();
  if (n >= 3 && t.values[n - 1] <= 1.0001 * t.values[n - 2]) t.values.erase(t.values.end() - 2);
  return t;
}

std::string Label(const TickList& ticks, size_t i) {
  const double v = ticks.values[i];
  if (!(ticks.step > 0.0)) return TrFormatRatio(v);
  const int d = std::max(1, int(std::ceil(-1e-6 - std::log10(ticks.step))));
  const bool end = i == 0 || i + 1 == ticks.values.size();
  return end ? TrFormatFixed(v, d + 1, true) : TrFormatFixed(v, d, false);
}

std::string LensName(const char* bytes, size_t capacity) {
  std::string name(bytes, strnlen(bytes, capacity));
  // Drop a character the writer cut short.
  size_t lead = name.size();
  while (lead > 0 && (static_cast<unsigned char>(name[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    const unsigned char c = static_cast<unsigned char>(name[lead - 1]);
    const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (name.size() - (lead - 1) < need) name.erase(lead - 1);
  }
  return name;
}

} // namespace trscale

} // namespace cinema
