/*
 * Shortens a text by dropping characters from its end, measuring each cut with the mark already on
 * it.
 */
#include "widgets/text_fit.h"

namespace cinema::widgets {

size_t DropLastCharacter(const std::string& text, size_t n) {
  while (n > 0 && (static_cast<unsigned char>(text[n - 1]) & 0xC0) == 0x80) --n;  // continuation bytes
  // Takes the lead byte: a two-byte character at the start brings n from 2 to 0.
  return n > 0 ? n - 1 : 0;
}

std::string FitText(const std::string& text, int width, const TextMeasure& measure, const FitOptions& options) {
  if (options.emptyBelowOnePixel && width < 1) return {};
  if (measure(text) <= width) return text;
  const std::string mark = options.ellipsis;
  size_t end = text.size();
  while (end > 0) {
    end = DropLastCharacter(text, end);
    std::string cut = text.substr(0, end) + mark;
    if (measure(cut) <= width) return cut;
  }
  // Returned even when wider than width.
  return mark;
}

} // namespace cinema::widgets
