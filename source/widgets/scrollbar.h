// A scrollbar's thumb: where it lies, how it is drawn, and the drag that moves it; and the
// scroll distance of a wheel event.
#pragma once

#include "widgets/mouse_drag.h"
#include "widgets/painter.h"

#include <algorithm>
#include <type_traits>

namespace cinema::widgets {

// The least length of a thumb along its track, in pixels at scale 1.
constexpr int kLeastThumb = 26;

struct ScrollbarOptions {
  bool vertical = true;
  int visible = 0;      // the area's extent along the bar
  int content = 0;      // the content's extent along the bar
  int offset = 0;       // how far the content is scrolled
  int trackStart = 0;   // where the track starts along the bar (below a caption)
  int trackLength = 0;  // its length
  int across = 0;       // the thumb's left (vertical) or top (horizontal) edge
  int minTrack = 13;    // a shorter track shows no thumb
  Vector colour;
};

// A thumb's length along its track and how far it travels. Whole pixels (the share taken
// by integer division) or fractions, as the window draws; a window places the thumb along
// the travel in its own arithmetic.
template <class T>
struct ThumbSpan {
  T length{};  // the visible share of the track, at least the least length
  T travel{};  // the track less the thumb, at least 1
};
template <class T>
ThumbSpan<T> ThumbAlong(T visible, T trackLength, T content, T least) {
  using Wide = std::conditional_t<std::is_integral_v<T>, long long, T>;
  const T length = std::max(T(Wide(visible) * trackLength / content), least);
  return {length, std::max(trackLength - length, T(1))};
}

struct Thumb {
  bool shown = false;
  int start = 0;   // along the bar, in area pixels
  int length = 0;  // the thumb's extent: at least kLeastThumb, less the 2-pixel margins drawn off
};
// Where the thumb lies; not shown when the content fits or the track is too short.
Thumb ThumbOf(const ScrollbarOptions& o);
// A 6-pixel card for the thumb, inset 2 pixels at each end.
void DrawScrollbar(const Painter& p, const ScrollbarOptions& o);
// A press at (x, y) on the bar: a press off the thumb brings its middle there first, then
// the thumb follows the pointer until the button is up. Each new offset goes to setOffset,
// which keeps it inside the content and redraws.
template <class SetOffset>
void DragScrollbar(GeUserArea& area, const ScrollbarOptions& o, int x, int y, SetOffset setOffset);
// The scroll distance of a wheel event: lineHeight x 2 per notch, at most 3 notches.
// wholeNotches counts the wheel's value in whole notches, as a window may have done.
int WheelStep(const BaseContainer& msg, int lineHeight, bool wholeNotches = false);

template <class SetOffset>
void DragScrollbar(GeUserArea& area, const ScrollbarOptions& o, int x, int y, SetOffset setOffset) {
  const int track = o.trackLength;
  if (o.visible < 1 || o.visible >= o.content || track < 13) return;  // too short to drag, whatever minTrack says
  const ThumbSpan<int> span = ThumbAlong(o.visible, track, o.content, kLeastThumb);
  const int len = span.length, travel = span.travel;
  const int range = o.content - o.visible;
  int pos = int((long long)travel * o.offset / range);
  const int press = (o.vertical ? y : x) - o.trackStart;
  if (press < pos || press >= pos + len) {
    pos = std::clamp(press - len / 2, 0, travel);
    setOffset(int((long long)pos * range / travel));
  }
  FollowDrag(area, x, y, [&](double ax, double ay) {
    const int t = std::clamp(pos + int(o.vertical ? ay : ax), 0, travel);
    setOffset(t == 0 ? 0 : int((long long)t * range / travel));
  });
}

} // namespace cinema::widgets
