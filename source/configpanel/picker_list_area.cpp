/*
 * Derives the row, caption and padding sizes of a drawn list from the measured width of a digit,
 * then paints rows and the caption band with them. Measuring and drawing share the font member,
 * which the row and caption methods switch to the font they use and leave set.
 */
#include "configpanel/picker_list_area.h"

#include "widgets/painter.h"

#include <algorithm>

namespace cinema {

// Measures in the list font and then selects the previous font again, so S can be called between
// drawing steps without disturbing the text that follows.
unsigned PickerListArea::DigitUnit() {
  const widgets::Painter p(*this);
  p.Font(FONT_LIST);
  const int u = p.TextWidth("0");
  p.Font(font);
  return u < 2 ? 1u : unsigned(u);
}

// Adding 3 before dividing rounds to the nearest pixel: with a digit 9 wide, S(26) is (234 + 3) /
// 7 = 33.
int PickerListArea::S(unsigned n) { return int((n * DigitUnit() + 3u) / 7u); }

int PickerListArea::RowH() {
  const int s26 = S(26), s9 = S(9);
  font = FONT_LIST;
  DrawSetFont(font);
  lineHeight = DrawGetFontHeight();
  return std::max(s26, lineHeight + s9);
}

int PickerListArea::CaptionH() {
  const int s20 = S(20), s6 = S(6);
  font = FONT_CAPTION;
  DrawSetFont(font);
  return std::max(s20, DrawGetFontHeight() + s6);
}

int PickerListArea::RowsThatFitScreen() {
  Int32 x = 0, y = 0;
  Local2Screen(&x, &y);
  Int32 x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (GeGetScreenDimensions(x, y, false, &x1, &y1, &x2, &y2) && y2 > y1) {
    // With a digit 7 wide, a screen 1080 high and rows of 26, this gives (1080 - 400) / 26 = 26
    // rows.
    const int s400 = S(400);
    const int row = RowH();
    return row > 0 ? (y2 - y1 - s400) / row : 16;
  }
  return 16;
}

// A reveal request is used up by the first call, so later scrolling by the user is not undone. A
// row above the view lands at its top, one below at its bottom: row 10 of height 26 in a view of
// 130 sets scrollY to 260 + 26 - 130 = 156.
void PickerListArea::ApplyReveal(int captionHeight, int rowHeight) {
  if (revealRow < 0) return;
  const int top = revealRow * rowHeight;
  revealRow = -1;
  const int visible = GetHeight() - captionHeight;
  if (top >= scrollY && top + rowHeight <= scrollY + visible) return;
  scrollY = top > scrollY ? top + rowHeight - visible : top;
  ClampScroll();
}

void PickerListArea::DrawRow(int y, int width, int height, int index, const PickerRow& row) {
  const widgets::Painter p(*this);
  const Vector fill = row.selected ? SelectionFill() : (index % 2 != 0 ? palette.Percent(5) : palette.background);
  if (width > 0 && height > 0) p.Fill(0, y, width - 1, y + height - 1, fill);
  const int s3 = S(3), s8 = S(8), s10 = S(10), s12 = S(12);
  p.Font(FONT_LIST);
  const bool digitWide = p.TextWidth("0") >= 2;
  p.Font(font);
  if (row.selected && height > 0 && digitWide) p.Fill(0, y, s3 - 1, y + height - 1, widgets::kAccent400);
  font = FONT_LIST;
  p.Font(font);
  lineHeight = p.FontHeight();
  const int textTop = y + (height - lineHeight) / 2;
  int margin = s10;
  if (!row.detail.empty()) {
    p.TextRight(width - s10, textTop, row.detail, row.selected ? palette.Percent(88) : palette.Percent(42), fill);
    // The label is cut to end before the detail, with a gap of S(8) between them.
    margin = s10 + s8 + p.TextWidth(row.detail);
  }
  p.Text(s12, textTop, p.Fit(row.label, width - s12 - margin), row.selected ? palette.text : palette.Percent(88), fill);
}

void PickerListArea::DrawBand(int width, int height, const std::string& caption, const std::string& right) {
  const widgets::Painter p(*this);
  const Vector band = palette.Band();
  if (width > 0 && height > 0) p.Fill(0, 0, width - 1, height - 1, band);
  const int s10 = S(10);
  font = FONT_CAPTION;
  p.Font(font);
  const int textTop = (height - p.FontHeight()) / 2;
  p.Text(s10, textTop, caption, palette.Percent(75), band);
  if (!right.empty()) p.TextRight(width - s10, textTop, right, palette.Percent(42), band);
}

} // namespace cinema
