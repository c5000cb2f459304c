#include "ui/bw_drawn_area.h"

#include <algorithm>

namespace cinema {
namespace {

constexpr int kBarWidth = 12;

Vector HostColour(Int32 id, const Vector& fallback, double scale) {
  Int32 r = 0, g = 0, b = 0;
  if (!GetColorRGB(id, r, g, b)) return fallback;
  return Vector(r / 255.0, g / 255.0, b / 255.0) * scale;
}

Vector Mix(const Vector& text, const Vector& bg, int percent) {
  return text * (percent / 100.0) + bg * ((100 - percent) / 100.0);
}

// The length of the UTF-8 text without its last character.
size_t DropLastCharacter(const std::string& s) {
  size_t n = s.size();
  while (n > 0 && (static_cast<unsigned char>(s[n - 1]) & 0xC0) == 0x80) --n;  // continuation bytes
  return n > 0 ? n - 1 : 0;
}

} // namespace

// ---------------------------------------------------------------- BwDrawnArea

void BwDrawnArea::SyncPalette() {
  bg = HostColour(THEME_BACKGROUND, Vector(0.145, 0.145, 0.145), 1.0);
  text = HostColour(THEME_TEXT, Vector(0.447, 0.447, 0.451), 0.5);
  const bool dark = bg.x + bg.y + bg.z < 1.5;
  if (dark) text = text + Vector(0.5, 0.5, 0.5);
  shade = bg * (dark ? 0.8 : 0.91);
  shadeDeep = bg * (dark ? 0.6 : 0.83);
  mix5 = Mix(text, bg, 5);
  mix11 = Mix(text, bg, 11);
  mix13 = Mix(text, bg, 13);
  mix96 = Mix(text, bg, 96);
  mix88 = Mix(text, bg, 88);
  mix75 = Mix(text, bg, 75);
  mix42 = Mix(text, bg, 42);
  accent = bg * 0.8 + Vector(0.0368, 0.0996, 0.1694);
}

void BwDrawnArea::ClampScroll() {
  scrollY = std::clamp(scrollY, 0, std::max(0, contentH - GetHeight()));
  scrollX = std::clamp(scrollX, 0, std::max(0, contentW - GetWidth()));
}

Bool BwDrawnArea::InputEvent(const BaseContainer& msg) {
  if (msg.GetInt32(INPUT_DEVICE) != INPUT_DEVICE_MOUSE) return false;
  const Int32 channel = msg.GetInt32(INPUT_CHANNEL);
  if (channel == INPUT_MOUSE_WHEEL) {
    if (contentH <= GetHeight()) return false;
    const Float fine = msg.GetFloat(INPUT_SCROLL, 0.0);
    double notches = fine != 0.0 ? fine : msg.GetInt32(INPUT_VALUE) / 120.0;
    notches = std::clamp(notches, -3.0, 3.0);
    scrollY -= static_cast<int>(lineHeight * notches * 2.0);
    ClampScroll();
    Redraw();
    return true;
  }
  if (channel != INPUT_MOUSE_LEFT && channel != INPUT_MOUSE_RIGHT) return false;
  Int32 x = static_cast<Int32>(msg.GetFloat(INPUT_X));
  Int32 y = static_cast<Int32>(msg.GetFloat(INPUT_Y));
  Global2Local(&x, &y);
  const int w = GetWidth();
  if (contentH > GetHeight() && y >= barInsetTop && x >= w - barInsetRight - kBarWidth && x < w - barInsetRight) {
    DragScrollbar(x, y);
    return true;
  }
  const bool right = channel == INPUT_MOUSE_RIGHT;
  for (auto it = hitRects.rbegin(); it != hitRects.rend(); ++it) {
    if (x >= it->x0 && x < it->x1 && y >= it->y0 && y < it->y1) {
      PostAction(it->action, it->value, it->value2, msg.GetBool(INPUT_DOUBLECLICK), right, 0);
      return true;
    }
  }
  OnMissedClick(x, y, right);
  return true;
}

void BwDrawnArea::OnMissedClick(int x, int y, bool right) {
  (void)x;
  (void)y;
  (void)right;
}

void BwDrawnArea::DragScrollbar(int x, int y) {
  const int h = GetHeight();
  if (h <= 0 || h >= contentH) return;
  const int diff = contentH - h;
  const int track = h - barInsetTop;
  if (track < 13) return;
  const int thumb = std::max(26, int(unsigned(h) * unsigned(track) / unsigned(contentH)));
  int range = track - thumb;
  if (range < 2) range = 1;
  int pos = int((long long)scrollY * range / diff);
  const int press = y - barInsetTop;
  if (press < pos || press >= pos + thumb) {
    pos = std::clamp(press - thumb / 2, 0, range);
    scrollY = int((long long)pos * diff / range);
    ClampScroll();
    Redraw();
  }
  MouseDragStart(INPUT_MOUSE_LEFT, x, y, MOUSEDRAGFLAGS::DONTHIDEMOUSE);
  double total = 0.0;
  Float dx = 0.0, dy = 0.0;
  BaseContainer channels;
  while (MouseDrag(&dx, &dy, &channels) == MOUSEDRAGRESULT::CONTINUE) {
    total -= dy;
    const int p = std::clamp(static_cast<int>(total) + pos, 0, range);
    scrollY = p == 0 ? 0 : int((long long)p * diff / range);
    ClampScroll();
    Redraw();
  }
  MouseDragEnd();
}

void BwDrawnArea::PostAction(int action, int value, int value2, bool doubleClick, bool rightClick, int value3) {
  BaseContainer msg(BW_ACTION_MESSAGE);
  msg.SetInt32(BW_ACTION_GADGET, gadgetId);
  msg.SetInt32(BW_ACTION, action);
  msg.SetInt32(BW_ACTION_VALUE, value);
  msg.SetInt32(BW_ACTION_VALUE2, value2);
  msg.SetInt32(BW_ACTION_VALUE3, value3);
  msg.SetBool(BW_ACTION_DOUBLE, doubleClick);
  msg.SetBool(BW_ACTION_RIGHT, rightClick);
  SendParentMessage(msg);
}

int BwDrawnArea::TextW(const std::string& s) { return DrawGetTextWidth(String(s)); }

int BwDrawnArea::Label(int x, int y, const std::string& s, const Vector& colour, const Vector& background) {
  DrawSetTextCol(colour, background);
  DrawText(String(s), x, y);
  return x + TextW(s);
}

int BwDrawnArea::LabelRight(int x, int y, const std::string& s, const Vector& colour, const Vector& background) {
  const int left = x - TextW(s);
  DrawSetTextCol(colour, background);
  DrawText(String(s), left, y);
  return left;
}

std::string BwDrawnArea::Fit(const std::string& s, int width) {
  if (TextW(s) <= width) return s;
  std::string shortened = s;
  while (!shortened.empty() && TextW(shortened + "...") > width) shortened.resize(DropLastCharacter(shortened));
  return shortened + "...";
}

void BwDrawnArea::Card(int x, int y, int w, int h, const Vector& colour) {
  if (w <= 0 || h <= 0) return;
  DrawSetPen(colour);
  if (w >= 3 && h >= 3) {
    DrawRectangle(x + 1, y, x + w - 2, y + h - 1);
    DrawRectangle(x, y + 1, x + w - 1, y + h - 2);
  } else {
    DrawRectangle(x, y, x + w - 1, y + h - 1);
  }
}

// ---------------------------------------------------------------- PickerListArea

unsigned PickerListArea::DigitUnit() {
  DrawSetFont(4);
  const int u = TextW("0");
  DrawSetFont(font);
  return u < 2 ? 1u : unsigned(u);
}

int PickerListArea::S(unsigned n) { return int((n * DigitUnit() + 3u) / 7u); }

int PickerListArea::RowH() {
  const int s26 = S(26), s9 = S(9);
  font = 4;
  DrawSetFont(font);
  lineHeight = DrawGetFontHeight();
  return std::max(s26, lineHeight + s9);
}

int PickerListArea::CaptionH() {
  const int s20 = S(20), s6 = S(6);
  font = 7;
  DrawSetFont(font);
  return std::max(s20, DrawGetFontHeight() + s6);
}

int PickerListArea::RowsThatFitScreen() {
  Int32 x = 0, y = 0;
  Local2Screen(&x, &y);
  Int32 x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (GeGetScreenDimensions(x, y, false, &x1, &y1, &x2, &y2) && y2 > y1) {
    const int s400 = S(400);
    const int row = RowH();
    return row > 0 ? (y2 - y1 - s400) / row : 16;
  }
  return 16;
}

void PickerListArea::ApplyReveal(int captionHeight, int rowHeight) {
  if (revealRow < 0) return;
  const int top = revealRow * rowHeight;
  revealRow = -1;
  const int visible = GetHeight() - captionHeight;
  if (top >= scrollY && top + rowHeight <= scrollY + visible) return;
  scrollY = top > scrollY ? top + rowHeight - visible : top;
  ClampScroll();
}

void PickerListArea::DrawRow(int y, int width, int height, int index, const std::string& label,
                             const std::string& detail, bool selected) {
  const Vector fill = selected ? accent : (index % 2 != 0 ? mix5 : bg);
  if (width > 0 && height > 0) {
    DrawSetPen(fill);
    DrawRectangle(0, y, width - 1, y + height - 1);
  }
  const int s3 = S(3), s8 = S(8), s10 = S(10), s12 = S(12);
  DrawSetFont(4);
  const bool digitWide = TextW("0") >= 2;
  DrawSetFont(font);
  if (selected && height > 0 && digitWide) {
    DrawSetPen(kBwAccent400);
    DrawRectangle(0, y, s3 - 1, y + height - 1);
  }
  font = 4;
  DrawSetFont(font);
  lineHeight = DrawGetFontHeight();
  const int textTop = y + (height - lineHeight) / 2;
  int margin = s10;
  if (!detail.empty()) {
    LabelRight(width - s10, textTop, detail, selected ? mix88 : mix42, fill);
    margin = s10 + s8 + TextW(detail);
  }
  Label(s12, textTop, Fit(label, width - s12 - margin), selected ? text : mix88, fill);
}

void PickerListArea::DrawBand(int width, int height, const std::string& caption, const std::string& right) {
  if (width > 0 && height > 0) {
    DrawSetPen(shadeDeep);
    DrawRectangle(0, 0, width - 1, height - 1);
  }
  const int s10 = S(10);
  font = 7;
  DrawSetFont(font);
  const int textTop = (height - DrawGetFontHeight()) / 2;
  Label(s10, textTop, caption, mix75, shadeDeep);
  if (!right.empty()) LabelRight(width - s10, textTop, right, mix42, shadeDeep);
}

} // namespace cinema
