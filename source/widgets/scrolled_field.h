// A single-line field whose text may be wider than its box: the text scrolls so the caret
// stays in view, and is clipped to the box inside its one-pixel border. Only the caret
// stops across the view (and one beyond each edge) are measured, so a redraw costs what
// the text's length does, not its square. The selected run is drawn on its own colours;
// the caret is a bar from the box's top to its bottom, two pixels in. The owner keeps the
// editing (BwInlineEdit), the box and the scroll between drawings. Main thread only.
#pragma once

#include "widgets/field.h"
#include "widgets/painter.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace cinema::widgets {

// A place the caret can stand: a byte offset between whole characters and its x.
struct CaretStop {
  int offset = 0;
  int x = 0;
};

struct ScrolledFieldOptions {
  int x = 0, y = 0, w = 0, h = 0;  // the box, its border included
  std::string text;                // UTF-8
  int caret = 0;                   // byte offsets into text
  int anchor = 0;
  bool caretVisible = true;
  int scroll = 0;                  // how far the text was scrolled left at the last drawing
  Int32 font = FONT_UI;
  int inset = 3;                   // from the box's left edge to the unscrolled text
  int caretWidth = 1;
  Vector ink;
  Vector background;
  Vector selection;
  Vector selectedInk;
};

struct ScrolledField {
  int scroll = 0;                  // the scroll this drawing used
  std::vector<CaretStop> stops;    // by offset; the caret's among them
  size_t measuredBytes = 0;        // the bytes measured to draw it
};

// The byte offsets between the whole characters of text, 0 and its length included.
inline std::vector<size_t> CharacterEnds(const std::string& text) {
  std::vector<size_t> ends{text.size()};
  for (size_t end = text.size(); end > 0;) ends.push_back(end = DropLastCharacter(text, end));
  std::reverse(ends.begin(), ends.end());
  return ends;
}

inline ScrolledField DrawScrolledField(const Painter& p, const ScrolledFieldOptions& o) {
  ScrolledField out;
  const std::string& text = o.text;
  p.Font(o.font);
  const int fh = p.FontHeight();
  const int top = o.y + (o.h - fh) / 2;
  const auto measure = [&](size_t from, size_t to) {
    out.measuredBytes += to - from;
    return to > from ? int(p.TextWidth(text.substr(from, to - from))) : 0;
  };
  const int size = int(text.size());
  const std::vector<size_t> ends = CharacterEnds(text);
  const size_t caretAt = size_t(std::clamp(o.caret, 0, size));
  const size_t caretIndex = size_t(std::upper_bound(ends.begin(), ends.end(), caretAt) - ends.begin()) - 1;
  const size_t caretOffset = ends[caretIndex];
  const int caretX = measure(0, caretOffset);
  const int view = std::max(o.w - 2 * o.inset, 1);
  const int textWidth = measure(0, text.size());
  int scroll = o.scroll;
  if (caretX - scroll > view) scroll = caretX - view;
  scroll = std::min(scroll, caretX);
  scroll = std::clamp(scroll, 0, std::max(textWidth - view, 0));
  out.scroll = scroll;
  const int origin = o.x + o.inset - scroll;
  constexpr size_t kMostStops = 512;  // per side, for texts of characters with no width
  std::vector<CaretStop> left;
  for (size_t k = caretIndex; k-- > 0 && left.size() < kMostStops;) {
    const int sx = caretX - measure(ends[k], caretOffset);
    left.push_back({int(ends[k]), sx + origin});
    if (sx < scroll) break;
  }
  out.stops.assign(left.rbegin(), left.rend());
  out.stops.push_back({int(caretOffset), caretX + origin});
  for (size_t k = caretIndex + 1; k < ends.size() && out.stops.size() < left.size() + 1 + kMostStops; ++k) {
    const int sx = caretX + measure(caretOffset, ends[k]);
    out.stops.push_back({int(ends[k]), sx + origin});
    if (sx > scroll + view) break;
  }

  GeUserArea& area = p.Area();
  area.SetClippingRegion(o.x + 1, o.y + 1, o.x + o.w - 2, o.y + o.h - 2);
  const size_t lo = size_t(std::clamp(std::min(o.caret, o.anchor), 0, size));
  const size_t hi = size_t(std::clamp(std::max(o.caret, o.anchor), 0, size));
  if (lo == hi) {
    p.Text(origin, top, text, o.ink, o.background);
  } else {
    int cx = p.Text(origin, top, text.substr(0, lo), o.ink, o.background);
    cx = p.Text(cx, top, text.substr(lo, hi - lo), o.selectedInk, o.selection);
    p.Text(cx, top, text.substr(hi), o.ink, o.background);
  }
  if (o.caretVisible && o.h > 4) {
    const int cx = origin + caretX;
    p.Fill(cx, o.y + 2, cx + o.caretWidth - 1, o.y + o.h - 3, o.ink);
  }
  area.ClearClippingRegion();
  return out;
}

// The offset of the stop nearest x (the first of equals), never beyond textSize.
inline int NearestCaretStop(const std::vector<CaretStop>& stops, int x, int textSize) {
  if (stops.empty()) return std::clamp(0, 0, textSize);
  const size_t best = NearestOf(
      size_t(0), stops.size() - 1, [](size_t i) { return i + 1; }, [&](size_t i) { return std::abs(stops[i].x - x); });
  return std::clamp(stops[best].offset, 0, textSize);
}

// While the button is held (pointerX answers false once it is up, else sets x), puts the
// caret at the stop nearest the pointer, redrawing on each move and resting otherwise.
template <class PointerX, class Nearest, class Redraw>
void FollowPointerWithCaret(int& caret, PointerX pointerX, Nearest nearest, Redraw redraw) {
  for (int x = 0; pointerX(x);) {
    const int stop = nearest(x);
    if (stop == caret) {
      GeSleep(1);
      continue;
    }
    caret = stop;
    redraw();
  }
}

} // namespace cinema::widgets
