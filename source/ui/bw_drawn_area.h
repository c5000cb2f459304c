// The drawn-area base of the manager's list, kept as a thin layer over the widget layer
// until the manager moves onto it: the palette under its former names, hit rectangles
// with plain action numbers sent as the widget layer's action message, and the text,
// label and card helpers. Main thread only.
#pragma once

#include "widgets/action_message.h"
#include "widgets/hit.h"
#include "widgets/palette.h"
#include "widgets/scroll_area.h"

#include <cinema/cinema.h>

#include <string>
#include <vector>

namespace cinema {

inline constexpr Vector kBwAccent400 = widgets::kAccent400;

// The action message and its keys.
enum : Int32 {
  BW_ACTION_MESSAGE = widgets::kActionMessage,
  BW_ACTION_GADGET = widgets::kActionGadget,
  BW_ACTION = widgets::kAction,
  BW_ACTION_VALUE = widgets::kActionValue,
  BW_ACTION_VALUE2 = widgets::kActionValue2,
  BW_ACTION_VALUE3 = widgets::kActionValue3,
  BW_ACTION_DOUBLE = widgets::kActionDouble,
  BW_ACTION_RIGHT = widgets::kActionRight,
};

class BwDrawnArea : public widgets::ScrollArea {
public:
  using HitRect = widgets::Hit<int>;

  ~BwDrawnArea() override = default;
  // A click that hit no rectangle.
  virtual void OnMissedClick(int x, int y, bool right);

  void DragScrollbar(int x, int y) { ScrollArea::DragScrollbar(true, x, y); }
  void PostAction(int action, int value, int value2, bool doubleClick, bool rightClick, int value3);
  void SyncPalette();
  int Label(int x, int y, const std::string& text, const Vector& colour, const Vector& background);
  int LabelRight(int x, int y, const std::string& text, const Vector& colour, const Vector& background);
  int TextW(const std::string& text);
  std::string Fit(const std::string& text, int width);
  void Card(int x, int y, int w, int h, const Vector& colour);

  Vector bg, text, shade, shadeDeep, mix5, mix11, mix13, mix96, mix88, mix75, mix42, accent;
  std::vector<HitRect> hitRects;
  int font = 1;
  int gadgetId = 0;

protected:
  void OnClick(int x, int y, bool doubleClick, bool right) override;
};

} // namespace cinema
