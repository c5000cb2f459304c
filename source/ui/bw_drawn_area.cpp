/*
 * Turns clicks into action messages and forwards measuring, text and card drawing to a painter
 * built for each call. A click is looked up in hitRects: a match goes out through PostAction under
 * gadgetId, a miss goes to the virtual OnMissedClick, which does nothing here. SyncPalette copies
 * the theme's Lifted reading into the colour members, so a theme change reaches them when it is
 * called again.
 */
#include "ui/bw_drawn_area.h"

#include "widgets/painter.h"

namespace cinema {

void BwDrawnArea::SyncPalette() {
  const widgets::Palette p = widgets::ThemePalette(widgets::ThemeReading::Lifted);
  bg = p.background;
  text = p.text;
  shade = p.Panel();
  shadeDeep = p.Band();
  mix5 = p.Percent(5);
  mix11 = p.Percent(11);
  mix13 = p.Percent(13);
  mix96 = p.Percent(96);
  mix88 = p.Percent(88);
  mix75 = p.Percent(75);
  mix42 = p.Percent(42);
  accent = widgets::ListSelection(p);
}

void BwDrawnArea::OnClick(int x, int y, bool doubleClick, bool right) {
  // Searched from the back, so where rectangles overlap the one later in the list wins. With a row
  // pushed first and a button on it second, a click on the button sends the button's action.
  for (auto it = hitRects.rbegin(); it != hitRects.rend(); ++it) {
    if (it->Contains(x, y)) {
      PostAction(it->action, it->value, it->value2, doubleClick, right, 0);
      return;
    }
  }
  OnMissedClick(x, y, right);
}

void BwDrawnArea::OnMissedClick(int x, int y, bool right) {
  (void)x;
  (void)y;
  (void)right;
}

void BwDrawnArea::PostAction(int action, int value, int value2, bool doubleClick, bool rightClick, int value3) {
  widgets::PostAction(*this, gadgetId,
                      widgets::ActionEvent<int>{.action = action, .value = value, .value2 = value2, .value3 = value3,
                                                .doubleClick = doubleClick, .right = rightClick});
}

int BwDrawnArea::TextW(const std::string& s) { return widgets::Painter(*this).TextWidth(s); }

int BwDrawnArea::Label(int x, int y, const std::string& s, const Vector& colour, const Vector& background) {
  return widgets::Painter(*this).Text(x, y, s, colour, background);
}

int BwDrawnArea::LabelRight(int x, int y, const std::string& s, const Vector& colour, const Vector& background) {
  return widgets::Painter(*this).TextRight(x, y, s, colour, background);
}

std::string BwDrawnArea::Fit(const std::string& s, int width) { return widgets::Painter(*this).Fit(s, width); }

void BwDrawnArea::Card(int x, int y, int w, int h, const Vector& colour) { widgets::Painter(*this).Card(x, y, w, h, colour); }

} // namespace cinema
