/*
 * Shared base for the window's custom-drawn areas: palette, fonts, scaled measures, common shapes
 * and mouse input. A paint starts with BeginPaint, which refreshes the palette and empties the hit
 * list; shapes such as DrawChip then add their clickable rectangles while drawing. Font keeps font
 * and lineHeight in step, and the measuring helpers rely on that to restore the current font.
 * Clicks leave through PostAction under the area's gadget id.
 */
#include "catalog/search_area.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "widgets/round_button.h"
#include "widgets/rounded_box.h"
#include "widgets/scrollbar.h"

namespace cinema {

using widgets::kAccent400;

SearchPalette MakeSearchPalette(const widgets::Palette& theme) {
  const Vector& b = theme.background;
  SearchPalette p;
  p.bg = b;
  p.text = theme.text;
  p.panel = theme.Panel();
  p.band = theme.Band();
  p.stripe = theme.Percent(5);
  p.raised = theme.Percent(11);
  p.line = theme.Percent(13);
  p.textHi = theme.Percent(96);
  p.textMain = theme.Percent(88);
  p.textDim = theme.Percent(75);
  p.textFaint = theme.Percent(42);
  p.selFill = widgets::Blend(b, 0.8, widgets::kAccent, 0.2);
  p.accentWash = widgets::Blend(b, 0.9, widgets::kAccent, 0.1);
  return p;
}

// Builds the palette from given colours instead of the current theme, through the same derivation,
// so both ways give matching shades.
SearchPalette MakeSearchPalette(bool haveBg, Vector bg, bool haveText, Vector text) {
  return MakeSearchPalette(
      widgets::MakePalette(widgets::ThemeReading::Lifted, haveBg, bg, haveText, text));
}

SearchArea::SearchArea() {
  // Content wider than the area scrolls along the bottom, and the wheel counts
  // its value in whole notches.
  horizontalBar = true;
  wholeNotches = true;
}

void SearchArea::SyncPalette() {
  pal = MakeSearchPalette(widgets::ThemePalette(widgets::ThemeReading::Lifted));
}

Bool SearchArea::LineBarSize(Int32& w, Int32& h, Int32 width, Int32 padding) {
  Font(FONT_LIST);
  // Font has just set lineHeight, so the bar's height follows the list font and not the font used
  // last.
  w = width;
  h = lineHeight + padding;
  return true;
}

void SearchArea::BeginPaint(const Vector& ground) {
  OffScreenOn();
  // The ground colour is often passed as a reference into pal, as BeginPanelBar does. Refreshing
  // pal in place before the fill therefore paints with the current theme's colour.
  SyncPalette();
  // Without this, rectangles from the last paint would still answer clicks after their chips had
  // moved or gone.
  hits.Clear();
  const Int32 w = GetWidth(), h = GetHeight();
  if (w > 0 && h > 0) paint.Fill(0, 0, w - 1, h - 1, ground);
}

void SearchArea::Font(Int32 id) {
  paint.Font(id);
  font = id;
  lineHeight = paint.FontHeight();
}

// Measures another font and then sets the current one again, leaving font and lineHeight
// untouched.
Int32 SearchArea::FontH(Int32 id) {
  paint.Font(id);
  const Int32 h = paint.FontHeight();
  paint.Font(font);
  return h;
}

// Scales a measure laid out for a list font whose "0" is 7 pixels wide, rounding to the nearest
// pixel for positive n. At 7 pixels S(11) stays 11; at 9 it is (99 + 3) / 7 = 14.
Int32 SearchArea::S(Int32 n) {
  paint.Font(FONT_LIST);
  const Int32 u = std::max<Int32>(1, paint.TextWidth("0"));
  paint.Font(font);
  return (n * u + 3) / 7;
}

std::string SearchArea::Upper(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // Bytes from 0x80 up are parts of multi-byte UTF-8 characters and must pass unchanged, or the
    // text would be broken.
    if (static_cast<unsigned char>(c) < 0x80) c = char(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// Draws a chip centred on cy and returns its right edge, from which the caller can place the next.
// It becomes clickable only if it carries an action; extraW widens it, for example to make room
// for the cross.
Int32 SearchArea::DrawChip(const ChipLook& chip) {
  const Int32 h = lineHeight + 8;
  const Int32 top = chip.cy - h / 2;
  const Int32 w = paint.TextWidth(chip.text) + 2 * chip.padX + chip.extraW;
  widgets::RoundButton(paint, {.x = chip.x, .y = top, .w = w, .h = h, .radius = std::min(h / 3, 4),
                               .label = chip.text, .font = std::nullopt, .fill = chip.fill,
                               .border = chip.outline, .ink = chip.ink, .align = widgets::Align::Left,
                               .padX = chip.padX});
  if (chip.cross) CloseCross(chip.x + w - 15, chip.cy, pal.textFaint);
  if (chip.action != SearchAction::None)
    hits.Add({chip.x, top, chip.x + w, top + h, chip.action, chip.value});
  return chip.x + w;
}

void SearchArea::PanelEdges(const FrameSides& sides) {
  const Vector& c = widgets::kAccent600;
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  if (h < 2 || w < 3) return;
  const Int32 r = widgets::FittedRadius(w, h, 6);
  auto inset = [&](Int32 row, bool left) {
    bool round = false;
    if (row < r) round = left ? sides.roundTopLeft : sides.roundTopRight;
    else if (row >= h - r) round = left ? sides.roundBottomLeft : sides.roundBottomRight;
    return round ? widgets::RoundedInset(row, h, r) : 0;
  };
  // Each side row by row, from the row's inset to the previous row's; the straight rows
  // between the corners as one line.
  for (bool left : {true, false}) {
    if (!(left ? sides.left : sides.right)) continue;
    Int32 straightFrom = -1;
    for (Int32 row = 0; row <= h; ++row) {
      // The extra turn at row == h gives -1, which is not 0, so a straight line still open is
      // drawn before the loop ends.
      const Int32 k = row < h ? inset(row, left) : -1;
      // Reaching back to the previous row's inset keeps the curve closed. Insets of 4, 2, 1, 0
      // draw pixels 4, then 2 to 4, 1 to 2 and 0 to 1; the next row gives 0 and starts the
      // straight part.
      const Int32 to = row < h ? std::max(k, row == 0 ? k : inset(row - 1, left)) : -1;
      if (to == 0) {
        if (straightFrom < 0) straightFrom = row;
        continue;
      }
      if (straightFrom >= 0) paint.VLine(left ? 0 : w - 1, straightFrom, row - 1, c);
      straightFrom = -1;
      if (row == h) break;
      if (left) paint.HLine(k, to, row, c);
      else paint.HLine(w - 1 - to, w - 1 - k, row, c);
    }
  }
  if (sides.top) paint.HLine(inset(0, true), w - 1 - inset(0, false), 0, c);
  if (sides.bottom) paint.HLine(inset(h - 1, true), w - 1 - inset(h - 1, false), h - 1, c);
}

// Paints the bar's ground, edges and caption, and returns the x where its content may start. With
// S at scale 1 and a caption 50 wide that is 11 + 50 + 12 = 73. The list font is current
// afterwards.
Int32 SearchArea::BeginPanelBar(const char* caption, const FrameSides& sides) {
  BeginPaint(pal.panel);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  paint.HLine(0, w - 1, h - 1, pal.line);
  PanelEdges(sides);
  Font(FONT_CAPTION);
  paint.Text(S(11), h / 2 - lineHeight / 2, caption, pal.textMain, pal.panel);
  // Must be measured before the switch back to the list font, which would give another width.
  const Int32 captionW = paint.TextWidth(caption);
  Font(FONT_LIST);
  return S(11) + captionW + S(12);
}

void SearchArea::EmptyNote(Int32 x, Int32 y, const std::string& title, const std::string& hint,
                           Int32 room) {
  paint.Text(x, y, paint.Fit(title, room), pal.textMain, pal.bg);
  paint.Text(x, y + lineHeight + 4, paint.Fit(hint, room), pal.textDim, pal.bg);
}

// The value is cut to fit its room, and the unit follows 4 pixels after where the text really
// ended. Both paths leave the list font set.
void SearchArea::Figure(const FigureText& figure) {
  Font(FONT_LIST);
  if (figure.missing) {
    paint.Text(figure.x, figure.y, "N.C", pal.textFaint, pal.bg);
    return;
  }
  Font(FONT_LIST_BOLD);
  const Int32 end =
      paint.Text(figure.x, figure.y, paint.Fit(figure.value, figure.room), pal.textHi, pal.bg);
  Font(FONT_LIST);
  if (!figure.unit.empty()) paint.Text(end + 4, figure.y, figure.unit, pal.textDim, pal.bg);
}

void SearchArea::DrawGuide() {
  // A guideX of -1 means no guide, and a position past the right edge draws nothing.
  if (guideX >= 0 && guideX < GetWidth()) paint.VLine(guideX, 0, GetHeight() - 1, widgets::kAccent);
}

void SearchArea::PinDot(Int32 cx, Int32 cy, bool pinned) {
  const double radius = std::max<Int32>(9, S(11)) / 2.0;
  DrawSetPen(pinned ? widgets::kAccent : pal.panel);
  DrawEllipseFill(cx - radius, cy - radius, cx + radius, cy + radius);
  DrawSetPen(pinned ? kAccent400 : pal.line);
  DrawEllipseLine(cx - radius, cy - radius, cx + radius, cy + radius);
}

void SearchArea::RangeBar(const RangeBarLook& bar) {
  const Int32 x = bar.x, y = bar.y, w = bar.w, h = bar.h;
  paint.Card(x, y, w, h, bar.track);
  // The outline leaves the four corner pixels out, as the track does.
  if (w > 2 && h > 2) {
    paint.HLine(x + 1, x + w - 2, y, bar.outline);
    paint.HLine(x + 1, x + w - 2, y + h - 1, bar.outline);
    paint.VLine(x, y + 1, y + h - 2, bar.outline);
    paint.VLine(x + w - 1, y + 1, y + h - 2, bar.outline);
  }
  // The negated comparisons also turn away NaN, which fails every ordering test.
  if (w < 3 || !(bar.lo < bar.hi) || !(bar.to > 0) || h <= 0) return;
  const double scale = bar.hi - bar.lo;
  // Maps the span to pixels and cuts it to the bar. On a scale of 0 to 100 and a width of 200, 20
  // to 60 gives s = 40 and e = 120.
  const Int32 s = std::max<Int32>(0, Int32(std::trunc((bar.from - bar.lo) / scale * w)));
  const Int32 e = std::min<Int32>(w, Int32(std::trunc((bar.to - bar.lo) / scale * w)));
  // A span under 2 pixels is drawn 2 wide, so a single value such as 50 to 50 can still be seen.
  const Int32 end = e - s >= 2 ? x + e : x + s + 2;
  if (end > x + s) paint.FillOrdered(x + s, y, end - 1, y + h - 1, bar.span);
}

void SearchArea::CloseCross(Int32 x, Int32 cy, const Vector& c) {
  DrawSetPen(c);
  DrawLine(x, cy - 3, x + 6, cy + 3);
  DrawLine(x, cy + 3, x + 6, cy - 3);
}

void SearchArea::ScrollThumbs() {
  widgets::DrawScrollbar(paint, Bar(true, pal.textFaint));
  widgets::DrawScrollbar(paint, Bar(false, pal.textFaint));
}

// On false, x and y are left untouched; on true they are in the area's own coordinates, as the hit
// rectangles are.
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

// The return value 1 lets a message handler pass it straight back to say that the cursor query was
// answered.
Int32 SearchArea::ResizeCursor(BaseContainer& result) {
  result = BaseContainer(BFM_GETCURSORINFO);
  result.SetInt32(RESULT_CURSOR, MOUSE_RESIZE_H);
  return 1;
}

// The gadget id must have been set before, since the dialog finds the sender by it.
void SearchArea::PostAction(SearchAction action, Int32 value, Int32 value2) {
  widgets::PostAction(*this, gadgetId,
                      widgets::ActionEvent<SearchAction>{.action = action, .value = value, .value2 = value2});
}

}  // namespace cinema
