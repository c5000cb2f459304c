/*
 * Derives the thumb from the offset for drawing, and a signed pixel step from a wheel event.
 */
#include "widgets/scrollbar.h"

#include <algorithm>

namespace cinema::widgets {

Thumb ThumbOf(const ScrollbarOptions& o) {
  Thumb t;
  const int track = o.trackLength;
  if (o.visible <= 0 || o.visible >= o.content || track < o.minTrack) return t;
  const auto [len, travel] = ThumbAlong(o.visible, track, o.content, kLeastThumb);
  t.shown = true;
  // With 200 of 800 visible, a track of 200 and offset 300, the length is 50 and the travel 150,
  // so the thumb starts 75 + 2 along.
  t.start = o.trackStart + int((long long)travel * o.offset / std::max(o.content - o.visible, 1)) + 2;
  t.length = len - 4;
  return t;
}

void DrawScrollbar(const Painter& p, const ScrollbarOptions& o) {
  const Thumb t = ThumbOf(o);
  if (!t.shown) return;
  if (o.vertical)
    p.Card(o.across, t.start, 6, t.length, o.colour);
  else
    p.Card(t.start, o.across, t.length, 6, o.colour);
}

int WheelStep(const BaseContainer& msg, int lineHeight, bool wholeNotches) {
  double notches = msg.GetFloat(INPUT_SCROLL, 0.0);
  // Used only when INPUT_SCROLL gives nothing: a value of 180 is 1 whole notch, or 1.5.
  if (notches == 0.0) notches = wholeNotches ? double(msg.GetInt32(INPUT_VALUE) / 120) : msg.GetInt32(INPUT_VALUE) / 120.0;
  notches = std::clamp(notches, -3.0, 3.0);
  return int(lineHeight * notches * 2.0);
}

} // namespace cinema::widgets
