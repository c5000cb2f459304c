// The report window's user area: paint, scale and input.
#include "report/report_area.h"

#include "report/report_host_text.h"

#include <cinema/basedraw.h>
#include <cinema/general.h>

#include <algorithm>

namespace cinema {

double RbUiScaleFor(int zeroWidth) {
  const double t = zeroWidth >= 2 ? double(zeroWidth) : 1.0;
  return std::clamp(t / 7.0, 0.8, 3.0);
}

double RbWheelSteps(double amount, int value) {
  const double delta = amount != 0.0 ? amount : double(value) / 120.0;
  return std::clamp(delta, -3.0, 3.0);
}

Bool ReportArea::GetMinSize(Int32& w, Int32& h) {
  w = 760;
  h = 480;
  return true;
}

void ReportArea::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  OffScreenOn();
  const int w = GetWidth(), h = GetHeight();
  // The editor grows with the host's interface text.
  DrawSetFont(FONT_LIST);
  uiScale = RbUiScaleFor(DrawGetTextWidth(String("0")));
  if (w < 1 || h < 1) return;
  if (!canvas.Begin(w, h)) return;
  // A change of the host's colour theme shows at the next draw.
  editor.Ui().palette = report::ThemeColours();
  editor.Paint(canvas, w, h, uiScale);
  canvas.End();
  DrawBitmap(canvas.Bitmap(), 0, 0, w, h, 0, 0, w, h, 0);
}

Bool ReportArea::InputEvent(const BaseContainer& msg) {
  const Int32 device = msg.GetInt32(INPUT_DEVICE);
  if (device == INPUT_DEVICE_MOUSE) return Mouse(msg);
  if (device != INPUT_DEVICE_KEYBOARD_EVENT) return false;
  // Keys belong to the host unless a text field is being edited.
  if (!editor.Editing()) return false;
  const bool handled = editor.Key(msg.GetInt32(INPUT_CHANNEL), msg.GetInt32(INPUT_QUALIFIER_KEYS),
                                  Utf8(msg.GetString(INPUT_ASCII)));
  if (handled) Redraw();
  return handled;
}

bool ReportArea::Mouse(const BaseContainer& msg) {
  Int32 x = Int32(msg.GetFloat(INPUT_X)), y = Int32(msg.GetFloat(INPUT_Y));
  Global2Local(&x, &y);
  switch (msg.GetInt32(INPUT_CHANNEL)) {
    case INPUT_MOUSE_LEFT: {
      const bool dragging = editor.MouseDown(x, y, msg.GetBool(INPUT_DOUBLECLICK));
      Redraw();
      if (dragging) DragLoop();
      editor.MouseUp();
      return true;
    }
    case INPUT_MOUSE_WHEEL:
      if (editor.Wheel(x, y, RbWheelSteps(msg.GetFloat(INPUT_SCROLL), msg.GetInt32(INPUT_VALUE)))) Redraw();
      return true;
    default:
      return false;
  }
}

bool ReportArea::PolledPointer(Int32& x, Int32& y, bool& down) const {
  BaseContainer state;
  if (!GetInputState(INPUT_DEVICE_MOUSE, INPUT_MOUSE_LEFT, state)) return false;
  x = Int32(state.GetFloat(INPUT_X));
  y = Int32(state.GetFloat(INPUT_Y));
  Global2Local(&x, &y);
  down = state.GetInt32(INPUT_VALUE) != 0;
  return true;
}

void ReportArea::DragLoop() {
  // Ends when the button is up, when the host gives no state, or after a long time, so a
  // release the host never reports cannot hold the window for ever.
  const double start = GeGetMilliSeconds();
  for (;;) {
    Int32 x = 0, y = 0;
    bool down = false;
    if (!PolledPointer(x, y, down) || !down) return;
    if (GeGetMilliSeconds() - start > kDragLimitMs) return;
    if (editor.MouseDrag(x, y))
      Redraw();
    else
      GeSleep(1);
  }
}

bool ReportArea::PollHover() {
  Int32 x = -1, y = -1;
  bool down = false;
  if (!PolledPointer(x, y, down) || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) x = y = -1;
  return editor.Hover(x, y);
}

}  // namespace cinema
