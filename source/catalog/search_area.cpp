#include "catalog/search_area.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace cinema {
namespace {

Vector Mix(const Vector& a, double wa, const Vector& b, double wb) { return a * wa + b * wb; }

// The inset of a rounded corner's row: r - round(sqrt(r^2 - (d - 0.5)^2)).
Int32 CornerInset(Int32 r, Int32 d) {
  const double q = double(r) * r - (d - 0.5) * (d - 0.5);
  return r - Int32(std::floor(std::sqrt(std::max(0.0, q)) + 0.5));
}

Int32 RowInset(Int32 i, Int32 h, Int32 r) {
  if (i < r) return CornerInset(r, r - i);
  if (i >= h - r) return CornerInset(r, i - (h - r) + 1);
  return 0;
}

void LimitRadius(Int32 w, Int32 h, Int32& r) {
  if (h < 2 * r) r = h / 2;
  if (w < 2 * r) r = w / 2;
}

}  // namespace

SearchPalette MakeSearchPalette(bool haveBg, Vector bg, bool haveText, Vector text) {
  const Vector b = haveBg ? bg : Vector(0.145, 0.145, 0.145);
  Vector t = haveText ? text * 0.5 : Vector(0.447, 0.447, 0.451);
  const bool dark = (b.x + b.y + b.z) < 1.5;
  if (dark) t = t + Vector(0.5);
  SearchPalette p;
  p.bg = b;
  p.text = t;
  p.panel = b * (dark ? 0.8 : 0.91);
  p.band = b * (dark ? 0.6 : 0.83);
  p.stripe = Mix(b, 0.95, t, 0.05);
  p.raised = Mix(b, 0.89, t, 0.11);
  p.line = Mix(b, 0.87, t, 0.13);
  p.textHi = Mix(b, 0.04, t, 0.96);
  p.textMain = Mix(b, 0.12, t, 0.88);
  p.textDim = Mix(b, 0.25, t, 0.75);
  p.textFaint = Mix(b, 0.58, t, 0.42);
  p.selFill = Mix(b, 0.8, kAccent, 0.2);
  p.accentWash = Mix(b, 0.9, kAccent, 0.1);
  return p;
}

void SearchArea::SyncPalette() {
  Int32 r = 0, g = 0, b = 0;
  const bool haveBg = GetColorRGB(THEME_BACKGROUND, r, g, b);
  const Vector bg(r / 255.0, g / 255.0, b / 255.0);
  const bool haveText = GetColorRGB(THEME_TEXT, r, g, b);
  pal = MakeSearchPalette(haveBg, bg, haveText, Vector(r / 255.0, g / 255.0, b / 255.0));
}

Bool SearchArea::LineBarSize(Int32& w, Int32& h, Int32 width, Int32 padding) {
  Font(FONT_LIST);
  w = width;
  h = lineH + padding;
  return true;
}

void SearchArea::BeginPaint(const Vector& ground) {
  OffScreenOn();
  SyncPalette();
  hits.clear();
  const Int32 w = GetWidth(), h = GetHeight();
  if (w > 0 && h > 0) Fill(0, 0, w - 1, h - 1, ground);
}

void SearchArea::Font(Int32 id) {
  DrawSetFont(id);
  font = id;
  lineH = DrawGetFontHeight();
}

Int32 SearchArea::FontH(Int32 id) {
  const Int32 was = font;
  DrawSetFont(id);
  const Int32 h = DrawGetFontHeight();
  DrawSetFont(was);
  return h;
}

Int32 SearchArea::S(Int32 n) {
  const Int32 was = font;
  DrawSetFont(FONT_LIST);
  const Int32 u = std::max<Int32>(1, DrawGetTextWidth(String("0")));
  DrawSetFont(was);
  return (n * u + 3) / 7;
}

void SearchArea::Fill(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const Vector& c) {
  if (x2 < x1 || y2 < y1) return;
  DrawSetPen(c);
  DrawRectangle(x1, y1, x2, y2);
}

void SearchArea::HLine(Int32 x1, Int32 x2, Int32 y, const Vector& c) {
  if (x2 < x1) return;
  DrawSetPen(c);
  DrawLine(x1, y, x2, y);
}

void SearchArea::VLine(Int32 x, Int32 y1, Int32 y2, const Vector& c) {
  if (y2 < y1) return;
  DrawSetPen(c);
  DrawLine(x, y1, x, y2);
}

void SearchArea::GradientBand(Int32 x, Int32 y, Int32 w, Int32 h, const Vector& top,
                              const Vector& bottom) {
  if (h <= 0 || w < 1) return;
  for (Int32 i = 0; i < h; ++i) {
    const double t = h == 1 ? 0.0 : double(i) / double(h - 1);
    HLine(x, x + w - 1, y + i, top * (1.0 - t) + bottom * t);
  }
}

Int32 SearchArea::Label(Int32 x, Int32 y, const std::string& text, const Vector& colour,
                        const Vector& back) {
  DrawSetTextCol(colour, back);
  DrawText(String(text.c_str()), x, y, 0);
  return x + TextW(text);
}

Int32 SearchArea::LabelRight(Int32 x, Int32 y, const std::string& text, const Vector& colour,
                             const Vector& back) {
  const Int32 w = TextW(text);
  Label(x - w, y, text, colour, back);
  return x - w;
}

Int32 SearchArea::TextW(const std::string& text) { return DrawGetTextWidth(String(text.c_str())); }

std::string SearchArea::Fit(const std::string& text, Int32 width) {
  if (TextW(text) <= width) return text;
  size_t end = text.size();
  while (end > 0) {
    // Step back over one whole UTF-8 character.
    do {
      --end;
    } while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
    const std::string cut = text.substr(0, end) + "...";
    if (TextW(cut) <= width) return cut;
  }
  return "...";
}

std::string SearchArea::Upper(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x80) c = char(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

Int32 SearchArea::ChipLeft(const ChipLook& chip) {
  const Int32 h = lineH + 8;
  const Int32 top = chip.cy - h / 2;
  const Int32 w = TextW(chip.text) + 2 * chip.padX + chip.extraW;
  const Int32 r = std::min(h / 3, 4);
  RoundRect(chip.x, top, w, h, r, chip.fill);
  RoundOutline(chip.x, top, w, h, r, chip.outline);
  Label(chip.x + chip.padX, top + 4, chip.text, chip.ink, chip.fill);
  if (chip.cross) CloseCross(chip.x + w - 15, chip.cy, pal.textFaint);
  if (chip.action != SearchAction::None)
    hits.push_back({chip.x, top, chip.x + w, top + h, chip.action, chip.value});
  return chip.x + w;
}

void SearchArea::RoundRect(Int32 x, Int32 y, Int32 w, Int32 h, Int32 r, const Vector& c) {
  if (h <= 0 || w <= 0) return;
  LimitRadius(w, h, r);
  for (Int32 i = 0; i < h; ++i) {
    const Int32 k = RowInset(i, h, r);
    HLine(x + k, x + w - 1 - k, y + i, c);
  }
}

void SearchArea::RoundOutline(Int32 x, Int32 y, Int32 w, Int32 h, Int32 r, const Vector& c) {
  if (h <= 2 || w <= 2) return;
  LimitRadius(w, h, r);
  Int32 previous = RowInset(0, h, r);
  HLine(x + previous, x + w - 1 - previous, y, c);
  for (Int32 i = 1; i < h - 1; ++i) {
    const Int32 k = RowInset(i, h, r);
    const Int32 to = std::max(k, previous);
    HLine(x + k, x + std::max(to, k), y + i, c);
    HLine(x + w - 1 - std::max(to, k), x + w - 1 - k, y + i, c);
    previous = k;
  }
  const Int32 last = RowInset(h - 1, h, r);
  HLine(x + last, x + w - 1 - last, y + h - 1, c);
}

void SearchArea::Card(Int32 x, Int32 y, Int32 w, Int32 h, const Vector& c) {
  if (w <= 0 || h <= 0) return;
  if (w <= 2 || h <= 2) {
    Fill(x, y, x + w - 1, y + h - 1, c);
    return;
  }
  HLine(x + 1, x + w - 2, y, c);
  Fill(x, y + 1, x + w - 1, y + h - 2, c);
  HLine(x + 1, x + w - 2, y + h - 1, c);
}

void SearchArea::Outline(Int32 x, Int32 y, Int32 w, Int32 h, const Vector& c) {
  if (w <= 2 || h <= 2) return;
  HLine(x + 1, x + w - 2, y, c);
  HLine(x + 1, x + w - 2, y + h - 1, c);
  VLine(x, y + 1, y + h - 2, c);
  VLine(x + w - 1, y + 1, y + h - 2, c);
}

void SearchArea::PanelEdges(const FrameSides& sides) {
  const Vector& c = kAccent600;
  Int32 r = 6;
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  if (h < 2 || w < 3) return;
  LimitRadius(w, h, r);
  auto inset = [&](Int32 row, bool left) {
    bool round = false;
    if (row < r) round = left ? sides.roundTopLeft : sides.roundTopRight;
    else if (row >= h - r) round = left ? sides.roundBottomLeft : sides.roundBottomRight;
    return round ? RowInset(row, h, r) : 0;
  };
  for (Int32 row = 0; row < h; ++row) {
    for (bool left : {true, false}) {
      if (!(left ? sides.left : sides.right)) continue;
      const Int32 k = inset(row, left);
      const Int32 prev = row == 0 ? k : inset(row - 1, left);
      const Int32 to = std::max(k, prev);
      if (left) HLine(k, to, row, c);
      else HLine(w - 1 - to, w - 1 - k, row, c);
    }
  }
  if (sides.top) HLine(inset(0, true), w - 1 - inset(0, false), 0, c);
  if (sides.bottom) HLine(inset(h - 1, true), w - 1 - inset(h - 1, false), h - 1, c);
}

Int32 SearchArea::BeginPanelBar(const char* caption, const FrameSides& sides) {
  BeginPaint(pal.panel);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  HLine(0, w - 1, h - 1, pal.line);
  PanelEdges(sides);
  Font(FONT_CAPTION);
  Label(S(11), h / 2 - lineH / 2, caption, pal.textMain, pal.panel);
  const Int32 captionW = TextW(caption);
  Font(FONT_LIST);
  return S(11) + captionW + S(12);
}

void SearchArea::EmptyNote(Int32 x, Int32 y, const std::string& title, const std::string& hint,
                           Int32 room) {
  Label(x, y, Fit(title, room), pal.textMain, pal.bg);
  Label(x, y + lineH + 4, Fit(hint, room), pal.textDim, pal.bg);
}

void SearchArea::Figure(const FigureText& figure) {
  Font(FONT_LIST);
  if (figure.missing) {
    Label(figure.x, figure.y, "N.C", pal.textFaint, pal.bg);
    return;
  }
  Font(FONT_LIST_BOLD);
  const Int32 end = Label(figure.x, figure.y, Fit(figure.value, figure.room), pal.textHi, pal.bg);
  Font(FONT_LIST);
  if (!figure.unit.empty()) Label(end + 4, figure.y, figure.unit, pal.textDim, pal.bg);
}

void SearchArea::DrawGuide() {
  if (guideX >= 0 && guideX < GetWidth()) VLine(guideX, 0, GetHeight() - 1, kAccent);
}

void SearchArea::PinDot(Int32 cx, Int32 cy, bool pinned) {
  const double radius = std::max<Int32>(9, S(11)) / 2.0;
  DrawSetPen(pinned ? kAccent : pal.panel);
  DrawEllipseFill(cx - radius, cy - radius, cx + radius, cy + radius);
  DrawSetPen(pinned ? kAccent400 : pal.line);
  DrawEllipseLine(cx - radius, cy - radius, cx + radius, cy + radius);
}

void SearchArea::RangeBar(const RangeBarLook& bar) {
  const Int32 x = bar.x, y = bar.y, w = bar.w, h = bar.h;
  Card(x, y, w, h, bar.track);
  Outline(x, y, w, h, bar.outline);
  if (w < 3 || !(bar.lo < bar.hi) || !(bar.to > 0) || h <= 0) return;
  const double scale = bar.hi - bar.lo;
  const Int32 s = std::max<Int32>(0, Int32(std::trunc((bar.from - bar.lo) / scale * w)));
  const Int32 e = std::min<Int32>(w, Int32(std::trunc((bar.to - bar.lo) / scale * w)));
  const Int32 end = e - s >= 2 ? x + e : x + s + 2;
  if (end > x + s) Fill(x + s, y, end - 1, y + h - 1, bar.span);
}

void SearchArea::CloseCross(Int32 x, Int32 cy, const Vector& c) {
  DrawSetPen(c);
  DrawLine(x, cy - 3, x + 6, cy + 3);
  DrawLine(x, cy + 3, x + 6, cy - 3);
}

void SearchArea::ClampScroll() {
  scrollY = std::clamp<Int32>(scrollY, 0, std::max<Int32>(0, contentH - GetHeight()));
  scrollX = std::clamp<Int32>(scrollX, 0, std::max<Int32>(0, contentW - GetWidth()));
}

void SearchArea::ScrollThumbs() {
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  const Int32 track = h - barTop;
  if (h > 0 && h < contentH && track > 12) {
    const Int32 len = std::max<Int32>(26, h * track / contentH);
    Card(w - barInsetR - 9,
         barTop + std::max<Int32>(1, track - len) * scrollY / std::max<Int32>(1, contentH - h) + 2,
         6, len - 4, pal.textFaint);
  }
  if (w > 0 && w < contentW) {
    const Int32 len = std::max<Int32>(26, w * w / contentW);
    Card(std::max<Int32>(1, w - len) * scrollX / std::max<Int32>(1, contentW - w) + 2, h - 9,
         len - 4, 6, pal.textFaint);
  }
}

void SearchArea::DragScrollbar(bool vertical, Int32 x, Int32 y) {
  const Int32 visible = vertical ? GetHeight() : GetWidth();
  const Int32 content = vertical ? contentH : contentW;
  const Int32 track = vertical ? visible - barTop : visible;
  const Int32 origin = vertical ? barTop : 0;
  if (visible < 1 || visible >= content || track < 13) return;
  const Int32 len = std::max<Int32>(26, Int32(UInt32(visible) * UInt32(track) / UInt32(content)));
  const Int32 travel = std::max<Int32>(1, track - len);
  const Int32 range = content - visible;
  Int32& offset = vertical ? scrollY : scrollX;
  Int32 pos = Int32(Int64(travel) * offset / std::max<Int32>(1, range));
  const Int32 p = (vertical ? y : x) - origin;
  if (p < pos || p >= pos + len) {
    // A press on the track brings the thumb's middle to the pointer first.
    pos = std::clamp<Int32>(p - len / 2, 0, travel);
    offset = Int32(Int64(pos) * range / travel);
    ClampScroll();
    Redraw();
  }
  RunDrag(x, y, [&](double ax, double ay) {
    const Int32 t = std::min<Int32>(pos + Int32(std::trunc(vertical ? ay : ax)), travel);
    offset = t <= 0 ? 0 : Int32(Int64(t) * range / travel);
    ClampScroll();
    Redraw();
  });
}

bool SearchArea::LeftPress(const BaseContainer& msg, Int32& x, Int32& y) const {
  if (msg.GetInt32(INPUT_DEVICE) != INPUT_DEVICE_MOUSE ||
      msg.GetInt32(INPUT_CHANNEL) != INPUT_MOUSE_LEFT)
    return false;
  x = Int32(msg.GetFloat(INPUT_X));
  y = Int32(msg.GetFloat(INPUT_Y));
  Global2Local(&x, &y);
  return true;
}

bool SearchArea::CursorQuery(const BaseContainer& msg, Int32& x, Int32& y) const {
  if (msg.GetId() != BFM_GETCURSORINFO) return false;
  x = msg.GetInt32(BFM_CURSORINFO_X);
  y = msg.GetInt32(BFM_CURSORINFO_Y);
  Global2Local(&x, &y);
  return true;
}

Int32 SearchArea::ResizeCursor(BaseContainer& result) {
  result = BaseContainer(BFM_GETCURSORINFO);
  result.SetInt32(RESULT_CURSOR, MOUSE_RESIZE_H);
  return 1;
}

void SearchArea::PostAction(SearchAction action, Int32 value, Int32 value2, bool doubleClick,
                            bool right) {
  BaseContainer msg(BFM_ACTION);
  msg.SetInt32(BFM_ACTION_ID, gadgetId);
  msg.SetInt32(kMsgAction, static_cast<Int32>(action));
  msg.SetInt32(kMsgValue, value);
  if (value2 != 0) msg.SetInt32(kMsgValue2, value2);
  msg.SetBool(kMsgDouble, doubleClick);
  msg.SetBool(kMsgRight, right);
  SendParentMessage(msg);
}
Bool SearchArea::InputEvent(const BaseContainer& msg) {
  if (msg.GetInt32(INPUT_DEVICE) != INPUT_DEVICE_MOUSE) return false;
  const Int32 channel = msg.GetInt32(INPUT_CHANNEL);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  if (channel == INPUT_MOUSE_WHEEL) {
    if (!(contentH > h) && !(contentW > w)) return false;
    double n = msg.GetFloat(INPUT_SCROLL);
    if (n == 0.0) n = msg.GetInt32(INPUT_VALUE) / 120;
    n = std::clamp(n, -3.0, 3.0);
    const Int32 step = Int32(std::trunc(lineH * n * 2));
    if (contentH > h) scrollY -= step;
    else scrollX -= step;
    ClampScroll();
    Redraw();
    return true;
  }
  if (channel != INPUT_MOUSE_LEFT && channel != INPUT_MOUSE_RIGHT) return false;
  Int32 x = Int32(msg.GetFloat(INPUT_X));
  Int32 y = Int32(msg.GetFloat(INPUT_Y));
  Global2Local(&x, &y);
  if (contentW > w && y >= h - 12) {
    DragScrollbar(false, x, y);
    return true;
  }
  if (contentH > h && y >= barTop && x >= w - barInsetR - 12 && x < w - barInsetR) {
    DragScrollbar(true, x, y);
    return true;
  }
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    if (!it->Contains(x, y)) continue;
    PostAction(it->action, it->value, 0, msg.GetBool(INPUT_DOUBLECLICK),
               channel == INPUT_MOUSE_RIGHT);
    break;
  }
  return true;
}

}  // namespace cinema
