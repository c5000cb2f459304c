/*
 * Measures, draws and hit-tests a field through one table of caret positions. FieldStops gives an
 * x for each byte offset, DrawField places text, selection and caret from that table, and
 * NearestStop maps a press back to an offset. The table must be measured from the same text and
 * font that are drawn.
 */
#include "widgets/field.h"

#include <algorithm>
#include <cstdlib>

namespace cinema::widgets {

std::vector<int> FieldStops(const Painter& p, const FieldOptions& o) {
  p.Font(o.font);
  const size_t n = o.text.size();
  std::vector<int> widths(n + 1);
  for (size_t i = 0; i <= n; ++i) widths[i] = p.TextWidth(o.text.substr(0, i));
  // Right-aligned text ends inset pixels before the right edge: x 10, w 100, inset 6 and a text 40
  // wide start at 64 and end at 104.
  const int x0 = o.align == Align::Right ? o.x + o.w - widths[n] - o.inset : o.x + o.inset;
  for (int& w : widths) w += x0;
  return widths;
}

void DrawField(const Painter& p, const FieldOptions& o, const std::vector<int>& stops) {
  p.Font(o.font);
  const int fh = p.FontHeight();
  const int ty = o.y + (o.h - fh) / 2;
  const int size = int(o.text.size());
  // Stops of another text length would be indexed out of range below, so nothing is drawn.
  if (stops.size() != o.text.size() + 1) return;
  // Caret 5 and anchor 2 select bytes 2 to 5; the clamp keeps stale offsets inside the text.
  const int lo = std::clamp(std::min(o.caret, o.anchor), 0, size);
  const int hi = std::clamp(std::max(o.caret, o.anchor), 0, size);
  const bool caretInside = o.caret >= 0 && o.caret <= size;
  GeUserArea& area = p.Area();
  if (o.style == FieldStyle::Segments) {
    const std::pair<int, int> runs[] = {{0, lo}, {lo, hi}, {hi, size}};
    for (int i = 0; i < 3; ++i) {
      const auto [a, b] = runs[i];
      if (b <= a) continue;
      area.DrawSetTextCol(o.ink, i == 1 ? o.selection : o.background);
      p.Put(stops[size_t(a)], ty, o.text.substr(size_t(a), size_t(b - a)));
    }
    if (fh > 0 && o.caretVisible && caretInside)
      p.Fill(stops[size_t(o.caret)], ty, stops[size_t(o.caret)], ty + fh - 1, o.ink);
    return;
  }
  const bool selected = lo < hi;
  // Fill includes both corners, so the band stops one pixel before the stop at hi.
  if (selected && fh > 0) p.Fill(stops[size_t(lo)], ty, stops[size_t(hi)] - 1, ty + fh - 1, o.selection);
  area.DrawSetTextCol(o.ink, COLOR_TRANS);
  p.Put(stops[0], ty, o.text);
  if (!selected && o.caretVisible && caretInside && fh > 0)
    p.Fill(stops[size_t(o.caret)], ty, stops[size_t(o.caret)], ty + fh - 1, o.ink);
  if (selected) {
    area.DrawSetTextCol(o.selectedInk, COLOR_TRANS);
    p.Put(stops[size_t(lo)], ty, o.text.substr(size_t(lo), size_t(hi - lo)));
  }
}

int NearestStop(const std::vector<int>& stops, int x, int textSize) {
  if (stops.empty()) return textSize;
  const int best = NearestOf(
      0, int(stops.size()) - 1, [](int i) { return i + 1; }, [&](int i) { return std::abs(stops[size_t(i)] - x); });
  return std::min(best, textSize);  // stops of a longer text not yet redrawn
}

} // namespace cinema::widgets
