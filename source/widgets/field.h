// A single-line field: its text, the caret and the selection, drawn in one of two styles,
// and the caret stops a press is mapped to. The editing itself is the owner's.
#pragma once

#include "widgets/painter.h"

#include <string>
#include <vector>

namespace cinema::widgets {

// How the selection of a field shows. Overlay: a selection band under the whole text, the
// selected part drawn again in the selected-text colour, no caret while something is
// selected. Segments: the text in three runs, the selected one on the selection colour,
// and the caret always.
enum class FieldStyle { Overlay, Segments };

struct FieldOptions {
  int x = 0, y = 0, w = 0, h = 0;  // the box; the text is centred in its height
  std::string text;                // UTF-8
  int caret = 0;                   // byte offsets into text
  int anchor = 0;
  bool caretVisible = true;
  Int32 font = FONT_LIST_BOLD;
  Align align = Align::Left;
  int inset = 6;                   // from the box's left (or right) edge to the text
  Vector ink;
  Vector background;               // behind the text (Segments)
  Vector selection;
  Vector selectedInk;              // the selected text (Overlay)
  FieldStyle style = FieldStyle::Overlay;
};
// The x of the caret before each byte of text (and after the last), in the field's font.
std::vector<int> FieldStops(const Painter& p, const FieldOptions& o);
// The text, its selection and caret at the stops FieldStops gave; leaves the field's font set.
void DrawField(const Painter& p, const FieldOptions& o, const std::vector<int>& stops);
// Among the caret stops from first to last, each reached from the one before by next, the
// one whose distance answers least; the first of equals. Stops are offsets or indexes.
template <class Stop, class Next, class Distance>
Stop NearestOf(Stop first, Stop last, Next next, Distance distance) {
  Stop best = first;
  auto bestDistance = distance(first);
  for (Stop s = first; s < last;) {
    s = next(s);
    const auto d = distance(s);
    if (d < bestDistance) {
      best = s;
      bestDistance = d;
    }
  }
  return best;
}
// The stop nearest x (the first of equals), never beyond the text's end.
int NearestStop(const std::vector<int>& stops, int x, int textSize);

} // namespace cinema::widgets
