// The base of a drawn area whose content may be larger than the area: scroll offsets, the
// wheel, the vertical scrollbar strip at the right (below a caption) and, when asked, a
// horizontal one along the bottom, and a press anywhere else handed to OnClick. Main
// thread only.
#pragma once

#include "widgets/painter.h"
#include "widgets/scrollbar.h"

namespace cinema::widgets {

class ScrollArea : public GeUserArea {
public:
  // The width of the strip at the right (or bottom) that a press drags the bar in.
  static constexpr int kBarStrip = 12;

  Bool InputEvent(const BaseContainer& msg) override;
  // Keeps the scroll offsets inside the content.
  void ClampScroll();
  // A press at (x, y) on the vertical (or horizontal) bar, then its drag.
  void DragScrollbar(bool vertical, int x, int y);
  // The vertical (or horizontal) bar as the area stands now.
  ScrollbarOptions Bar(bool vertical, const Vector& colour) const;

  int scrollX = 0;
  int scrollY = 0;
  int contentW = 0;
  int contentH = 0;
  int barInsetRight = 0;  // the vertical bar's strip ends this far from the right edge
  int barInsetTop = 0;    // and starts this far down
  int lineHeight = 16;    // a wheel notch scrolls two lines
  bool horizontalBar = false;  // content wider than the area scrolls along the bottom
  bool wholeNotches = false;   // the wheel's value counts in whole notches

protected:
  // A left or right press that hit no scrollbar, in area pixels.
  virtual void OnClick(int x, int y, bool doubleClick, bool right);
};

} // namespace cinema::widgets
