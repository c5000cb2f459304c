/*
 * Lays out and paints a right-aligned row of buttons and highlights the one under the pointer.
 * Painting records a rectangle per button; the timer tests the pointer against these and asks for
 * a redraw when the highlighted index changes. Enabled buttons are also added to the base's click
 * targets, so a disabled one is drawn but takes no click.
 */
#include "catalog/search_button_bar.h"

#include <algorithm>

#include "widgets/round_button.h"

namespace cinema {

// Does not redraw; the result tells the caller whether a repaint is needed.
bool ButtonBar::SetEnabled(SearchAction action, bool enabled) {
  bool changed = false;
  for (Btn& b : buttons) {
    if (b.action == action && b.enabled != enabled) {
      b.enabled = enabled;
      changed = true;
    }
  }
  return changed;
}

Bool ButtonBar::Init() {
  SetTimer(70);
  return true;
}

// The pointer is polled: a button under it is drawn highlighted.
void ButtonBar::Timer(const BaseContainer&) {
  BaseContainer state;
  if (!GetInputState(INPUT_DEVICE_MOUSE, INPUT_MOUSE_LEFT, state)) return;
  Int32 x = Int32(state.GetFloat(INPUT_X));
  Int32 y = Int32(state.GetFloat(INPUT_Y));
  Global2Local(&x, &y);
  Int32 next = -1;
  if (x >= 0 && y >= 0 && x < GetWidth() && y < GetHeight()) {
    // The rectangles date from the last paint while the button list may have changed since, hence
    // both bounds. A disabled button under the pointer ends the search with no highlight.
    for (size_t i = 0; i < buttonRects.size() && i < buttons.size(); ++i) {
      if (!buttonRects[i].Contains(x, y)) continue;
      next = buttons[i].enabled ? Int32(i) : -1;
      break;
    }
  }
  // Without this test the bar would be repainted on every timer tick.
  if (next == hover) return;
  hover = next;
  Redraw();
}

Bool ButtonBar::GetMinSize(Int32& w, Int32& h) {
  Font(FONT_LIST);
  w = 0;
  // The label plus S(28), and the S(8) gap, must match the layout in DrawMsg. The status text is
  // not counted; it is fitted to whatever is left.
  for (const Btn& b : buttons) w += paint.TextWidth(b.label) + S(28) + S(8);
  h = lineHeight + S(12) + 2;
  return true;
}

void ButtonBar::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  BeginPaint(pal.bg);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  Font(FONT_LIST);
  const Int32 fh = lineHeight;
  buttonRects.clear();
  Int32 r = w;
  // Runs from the last button to the first, as the right edge is the fixed one; r is the right
  // edge of the next button to place.
  for (Int32 k = Int32(buttons.size()) - 1; k >= 0; --k) {
    const Btn& b = buttons[size_t(k)];
    const Int32 bw = paint.TextWidth(b.label) + S(28);
    const Int32 x = r - bw;
    const Int32 bh = fh + S(12);
    const Int32 y = (h - bh) / 2;
    const bool hovered = hover == k && b.enabled;
    Vector fill = pal.bg, outline = pal.line, text = pal.textFaint;
    if (b.enabled && b.primary) {
      fill = hovered ? pal.bg * 0.55 + widgets::kAccent * 0.45 : pal.accentWash;
      outline = hovered ? widgets::kAccent400 : widgets::kAccent;
      text = widgets::kAccent100;
    } else if (b.enabled) {
      fill = hovered ? pal.raised : pal.bg;
      outline = hovered ? pal.textDim : pal.line;
      text = hovered ? pal.textHi : pal.textMain;
    }
    widgets::RoundButton(paint, {.x = x, .y = y, .w = bw, .h = bh, .radius = std::min(bh / 3, 5),
                                 .label = b.label, .font = std::nullopt, .fill = fill,
                                 .border = outline, .ink = text});
    const HitRect rect{x, y, r, y + bh, b.action, 0};
    // Inserted at the front because the loop runs backwards, so that buttonRects[i] belongs to
    // buttons[i] as Timer expects.
    buttonRects.insert(buttonRects.begin(), rect);
    if (b.enabled) hits.Add(rect);
    r = x - S(8);
  }
  if (!status.empty()) paint.Text(0, (h - fh) / 2, paint.Fit(status, r - S(8)), kBad, pal.bg);
}

}  // namespace cinema
