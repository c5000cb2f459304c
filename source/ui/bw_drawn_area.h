// The drawn-area toolkit of the custom-drawn windows: a user area with a palette taken
// from the host's theme, UTF-8 text with ellipsis fitting, cards, click rectangles that
// send 'bACT' actions to the dialog, wheel scrolling and a scrollbar drag; and a list
// area whose metrics scale with the width of a digit. Main thread only.
#pragma once

#include <cinema/cinema.h>

#include <string>
#include <vector>

namespace cinema {

inline constexpr Vector kBwAccent400{0.341, 0.647, 0.918};

// The action message and its keys.
enum : Int32 {
  BW_ACTION_MESSAGE = FourCC("bACT"),
  BW_ACTION_GADGET = FourCC("meid"),
  BW_ACTION = FourCC("psac"),
  BW_ACTION_VALUE = FourCC("psvl"),
  BW_ACTION_VALUE2 = FourCC("psv2"),
  BW_ACTION_VALUE3 = FourCC("psv3"),
  BW_ACTION_DOUBLE = FourCC("psdb"),
  BW_ACTION_RIGHT = FourCC("psrg"),
};

class BwDrawnArea : public GeUserArea {
public:
  struct HitRect {
    int x0, y0, x1, y1;  // left and top inclusive, right and bottom exclusive
    int action, value, value2;
  };

  ~BwDrawnArea() override = default;
  Bool InputEvent(const BaseContainer& msg) override;
  // A click that hit no rectangle.
  virtual void OnMissedClick(int x, int y, bool right);

  void DragScrollbar(int x, int y);
  void PostAction(int action, int value, int value2, bool doubleClick, bool rightClick, int value3);
  void SyncPalette();
  int Label(int x, int y, const std::string& text, const Vector& colour, const Vector& background);
  int LabelRight(int x, int y, const std::string& text, const Vector& colour, const Vector& background);
  int TextW(const std::string& text);
  std::string Fit(const std::string& text, int width);
  void Card(int x, int y, int w, int h, const Vector& colour);
  // Keeps the scroll offsets inside the content.
  void ClampScroll();

  Vector bg, text, shade, shadeDeep, mix5, mix11, mix13, mix96, mix88, mix75, mix42, accent;
  std::vector<HitRect> hitRects;
  int font = 1;
  int lineHeight = 16;
  int gadgetId = 0;
  int scrollY = 0;
  int scrollX = 0;
  int contentW = 0;
  int contentH = 0;
  int barInsetRight = 0;
  int barInsetTop = 0;
};

class PickerListArea : public BwDrawnArea {
public:
  int RowH();
  int CaptionH();
  int RowsThatFitScreen();
  void ApplyReveal(int captionHeight, int rowHeight);
  void DrawRow(int y, int width, int height, int index, const std::string& label, const std::string& detail,
               bool selected);
  void DrawBand(int width, int height, const std::string& caption, const std::string& right);

  // n sevenths of a digit's width, to the nearest pixel.
  int S(unsigned n);

  int revealRow = -1;

private:
  unsigned DigitUnit();
};

} // namespace cinema
