/*
 * Turns mouse input into scroll offsets. InputEvent applies a wheel event itself and sorts a press
 * into the bottom strip, the right strip or OnClick, while Bar describes a thumb from the current
 * fields. Both ways of scrolling change the offset first, then clamp it, then redraw.
 */
#include "widgets/scroll_area.h"

#include <algorithm>

namespace cinema::widgets {

void ScrollArea::ClampScroll() {
  // Content 500 high in an area of 200 allows 0 to 300; content that fits allows only 0.
  scrollY = std::clamp(scrollY, 0, std::max(0, contentH - GetHeight()));
  scrollX = std::clamp(scrollX, 0, std::max(0, contentW - GetWidth()));
}

ScrollbarOptions ScrollArea::Bar(bool vertical, const Vector& colour) const {
  const int w = GetWidth(), h = GetHeight();
  if (vertical)
    return {.visible = h, .content = contentH, .offset = scrollY, .trackStart = barInsetTop,
            .trackLength = h - barInsetTop, .across = w - barInsetRight - 9, .colour = colour};
  return {.vertical = false, .visible = w, .content = contentW, .offset = scrollX, .trackStart = 0,
          .trackLength = w, .across = h - 9, .minTrack = 0, .colour = colour};
}

void ScrollArea::DragScrollbar(bool vertical, int x, int y) {
  int& offset = vertical ? scrollY : scrollX;
  // The bar is measured once, at the press; its colour plays no part in a drag.
  widgets::DragScrollbar(*this, Bar(vertical, Vector()), x, y, [&](int to) {
    offset = to;
    ClampScroll();
    Redraw();
  });
}

Bool ScrollArea::InputEvent(const BaseContainer& msg) {
  if (msg.GetInt32(INPUT_DEVICE) != INPUT_DEVICE_MOUSE) return false;
  const Int32 channel = msg.GetInt32(INPUT_CHANNEL);
  const int w = GetWidth(), h = GetHeight();
  const bool wide = horizontalBar && contentW > w;
  if (channel == INPUT_MOUSE_WHEEL) {
    if (contentH <= h && !wide) return false;
    const int step = WheelStep(msg, lineHeight, wholeNotches);
    // Height comes first: the wheel moves sideways only when the content's height fits.
    if (contentH > h)
      scrollY -= step;
    else
      scrollX -= step;
    ClampScroll();
    Redraw();
    return true;
  }
  if (channel != INPUT_MOUSE_LEFT && channel != INPUT_MOUSE_RIGHT) return false;
  Int32 x = static_cast<Int32>(msg.GetFloat(INPUT_X));
  Int32 y = static_cast<Int32>(msg.GetFloat(INPUT_Y));
  Global2Local(&x, &y);
  // Tested before the vertical strip, so a press in the corner they share drags the horizontal
  // bar.
  if (wide && y >= h - kBarStrip) {
    DragScrollbar(false, x, y);
    return true;
  }
  if (contentH > h && y >= barInsetTop && x >= w - barInsetRight - kBarStrip && x < w - barInsetRight) {
    DragScrollbar(true, x, y);
    return true;
  }
  OnClick(x, y, msg.GetBool(INPUT_DOUBLECLICK), channel == INPUT_MOUSE_RIGHT);
  return true;
}

void ScrollArea::OnClick(int, int, bool, bool) {}

} // namespace cinema::widgets
