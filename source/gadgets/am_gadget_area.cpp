/*
 * Turns numbers into text for the gadgets and typed text back into numbers, leaving the caller's
 * value untouched when the reading fails.
 */
#include "gadgets/am_gadget_area.h"

#include "optics/projector_optics.h"

#include <charconv>
#include <cmath>

namespace cinema::gadgets {

std::string Format(const char* format, double v) { return FormatText(format, v); }

bool ParseTypedNumber(const std::string& text, double& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes no leading '+', and neither does the field.
  double v = 0.0;
  // Reading stops at the first character that does not fit: "12.5x" gives 12.5.
  const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::fixed);
  if (ec != std::errc() || end == first || !std::isfinite(v)) return false;
  value = v;
  return true;
}

} // namespace cinema::gadgets
