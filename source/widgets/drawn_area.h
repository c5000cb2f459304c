// A scrolling drawn area whose clicks mean the actions of one window: it keeps the hit
// rectangles of its last drawing and sends the dialog the action of the topmost one under
// a press (ActionMessage), or calls OnMissedClick. Main thread only.
#pragma once

#include "widgets/action_message.h"
#include "widgets/hit.h"
#include "widgets/scroll_area.h"

namespace cinema::widgets {

template <class Action>
class DrawnArea : public ScrollArea {
public:
  HitList<Action> hits;
  Int32 gadgetId = 0;

protected:
  // A click that hit no rectangle.
  virtual void OnMissedClick(int x, int y, bool right) {
    (void)x;
    (void)y;
    (void)right;
  }
  void OnClick(int x, int y, bool doubleClick, bool right) override {
    if (const Hit<Action>* hit = hits.At(x, y)) {
      PostAction(*this, gadgetId,
                 ActionEvent<Action>{.action = hit->action, .value = hit->value, .value2 = hit->value2,
                                     .doubleClick = doubleClick, .right = right});
      return;
    }
    OnMissedClick(x, y, right);
  }
};

} // namespace cinema::widgets
