/*
 * Paints the lenses of a projector under a frozen head of two lines, each lens's throw range as a
 * bar on one shared axis. DrawMsg settles the scrolling, has LayoutColumns divide the usable
 * width, then draws the rows and after them the head, which covers rows scrolled under it. The
 * layout is kept in columns, which the row and head drawing both read, so it must be computed
 * before either. Each drawn row also registers its own hit area.
 */
#include "catalog/search_lens_table.h"

#include <algorithm>

#include "optics/projector_optics.h"

namespace cinema {

void LensTable::SetData(const LensTableData& d, bool keepScroll) {
  data = d;
  // A different projector starts at the top; an update of the same one can keep its place.
  if (!keepScroll) scrollY = 0;
  Redraw();
}

Bool LensTable::GetMinSize(Int32& w, Int32& h) {
  w = width > 0 ? width : S(340) + (showLoss ? S(130) : 0);
  h = 200;
  return true;
}

LensTable::Columns LensTable::LayoutColumns(Int32 uw) {
  Int32 nameNat = S(96);
  for (const LensLine& l : data.lines) nameNat = std::max(nameNat, paint.TextWidth(l.name) + S(8));
  const Int32 rangeTW = paint.TextWidth("00.00 - 00.00");
  Int32 lossW = 0, lossCol = 0;
  if (showLoss) {
    Font(FONT_CAPTION);
    const Int32 head = paint.TextWidth("LUMINOSITY LOSS") + S(6);
    Font(FONT_LIST);
    // Room for two figures side by side, or for the heading if that is wider; the heading is
    // measured in the caption font it is drawn with.
    lossW = std::max(2 * (paint.TextWidth("100.0 %") + S(10)), head);
    lossCol = lossW + S(10);
  }
  // Names get their natural width up to two fifths of the table. Taking S() as 1:1, uw = 500, a
  // natural width of 158, range text 90 wide and no loss column, nameEnd is 14 + 158 + 10 = 182
  // and the bar gets 500 - 302 = 198.
  Int32 nameEnd = S(14) + std::min(2 * uw / 5, nameNat) + S(10);
  Int32 barW = uw - (rangeTW + lossCol + S(6) + S(14) + nameEnd + S(10));
  if (barW < S(40)) {
    // Too narrow for the bars: the numbers keep their room and the names take what the
    // bars leave; the loss column goes too when the names would have almost none.
    barW = 0;
    const auto noBarNameEnd = [&] { return uw - (rangeTW + lossCol + S(6) + S(14)); };
    nameEnd = noBarNameEnd();
    // S(30) is what DrawLine also takes off nameEnd, so this tests the width the name would really
    // have.
    if (lossW > 0 && nameEnd - S(30) < S(40)) {
      lossW = 0;
      lossCol = 0;
      nameEnd = noBarNameEnd();
    }
  }
  const Int32 rangeRight = uw - S(14) - lossCol;
  return {nameEnd, barW, rangeRight, uw - (S(14) + lossW), lossW, rangeRight};
}

void LensTable::DrawLoss(const LensLine& l, const Vector& ground, Int32 ty) {
  const Int32 lossX = columns.lossX, lossW = columns.lossW;
  // A negative loss stands for no figure and is shown as a dash.
  const auto loss = [](double v) { return v < 0 ? std::string("-") : FormatText("%.1f %%", v); };
  const std::string a = loss(l.lossW), b = loss(l.lossT);
  const Vector inkW = l.lossW >= 0 ? pal.textMain : pal.textDim;
  // One figure for both ends of the zoom when they agree, else wide and tele side by side.
  if (a == b) {
    // The formatted texts are compared, not the numbers: 12.31 and 12.34 both read "12.3 %" and
    // are shown once, as are two dashes.
    paint.Text(lossX + (lossW - paint.TextWidth(a)) / 2, ty, a, inkW, ground);
    return;
  }
  paint.Text(lossX + (lossW / 2 - paint.TextWidth(a)) / 2, ty, a, inkW, ground);
  paint.Text(lossX + lossW / 2 + (lossW / 2 - paint.TextWidth(b)) / 2, ty, b,
        l.lossT >= 0 ? pal.textMain : pal.textDim, ground);
}

void LensTable::DrawLine(const LensLine& l, const Vector& c, Int32 uw, Int32 y, Int32 rh) {
  paint.FillOrdered(0, y, uw - 1, y + rh - 1, c);
  if (l.selected) paint.FillOrdered(0, y, 1, y + rh - 1, widgets::kAccent);
  hits.Add({0, y, uw, y + rh, SearchAction::SelectLens, l.lensId});
  const Int32 fh4 = lineHeight;
  const Int32 ty = y + (rh - fh4) / 2;
  const Int32 nameEnd = columns.nameEnd;
  Font(l.selected ? FONT_LIST_BOLD : FONT_LIST);
  // The name starts at S(14) and stops S(16) short of nameEnd, which leaves room for the default
  // dot centred 8 pixels before it.
  paint.Text(S(14), ty, paint.Fit(l.name, nameEnd - S(30)), l.selected ? pal.textHi : pal.textMain, c);
  Font(FONT_LIST);
  // Keeps the leftmost start among the range texts drawn so far.
  columns.rangeLeft =
      std::min(columns.rangeLeft, paint.TextRight(columns.rangeRight, ty, l.ratioText, pal.textDim, c));
  if (columns.lossW > 0) DrawLoss(l, c, ty);
  if (columns.barW > 0)
    RangeBar({.x = nameEnd, .y = y + rh / 2 - 3, .w = columns.barW, .lo = data.domainMin,
              .hi = data.domainMax, .from = l.ratioMin, .to = l.ratioMax,
              .span = l.selected ? widgets::kAccent100 : kLensSpan});
  if (l.isDefault) {
    // The catalogue's default lens for this projector.
    DrawSetPen(widgets::kAccent600);
    DrawEllipseFill(nameEnd - 8 - 2.5, y + rh / 2 - 2.5, nameEnd - 8 + 2.5, y + rh / 2 + 2.5);
  }
}

void LensTable::DrawHead(Int32 uw, Int32 rh) {
  const Int32 fh4 = lineHeight;
  const Int32 fh7 = FontH(FONT_CAPTION);
  paint.FillOrdered(0, 0, uw - 1, rh - 1, pal.panel);
  paint.HLine(0, uw - 1, rh - 1, pal.line);
  Font(FONT_CAPTION);
  const Int32 end = paint.Text(S(14), (rh - fh7) / 2, "LENSES", pal.textMain, pal.panel);
  Font(FONT_LIST);
  paint.Text(end + 8, (rh - fh4) / 2, Count(Int32(data.lines.size())), pal.textHi, pal.panel);
  paint.TextRight(uw - S(14), (rh - fh4) / 2, data.rangeText, pal.textMain, pal.panel);
  paint.FillOrdered(0, rh, uw - 1, 2 * rh - 1, pal.band);
  paint.HLine(0, uw - 1, 2 * rh - 1, pal.line);
  Font(FONT_CAPTION);
  const Int32 ty = rh + (rh - fh7) / 2;
  paint.Text(S(14), ty, "MODEL", pal.textMain, pal.band);
  const std::string lo = FormatText("%.2f", data.domainMin), hi = FormatText("%.2f", data.domainMax);
  const Int32 nameEnd = columns.nameEnd, barW = columns.barW;
  if (barW > 0) {
    paint.Text(nameEnd, ty, lo, pal.textMain, pal.band);
    paint.TextRight(nameEnd + barW, ty, hi, pal.textMain, pal.band);
    const Int32 tw = paint.TextWidth("THROW RATIO");
    // The heading appears only with more than 16 pixels to spare between the two axis ends.
    if (barW - paint.TextWidth(lo) - paint.TextWidth(hi) - tw > 16)
      paint.Text(nameEnd + (barW - tw) / 2, ty, "THROW RATIO", pal.textMain, pal.band);
  }
  paint.TextRight(columns.rangeRight, ty, "RANGE", pal.textMain, pal.band);
  if (columns.lossW > 0)
    paint.Text(columns.lossX + (columns.lossW - paint.TextWidth("LUMINOSITY LOSS")) / 2, ty, "LUMINOSITY LOSS",
          pal.textMain, pal.band);
  Font(FONT_LIST);
}

void LensTable::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  BeginPaint(pal.bg);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  Font(FONT_LIST);
  const Int32 rh = lineHeight + 13;
  const Int32 hh = 2 * rh;
  const auto& lines = data.lines;
  // The two extra rows are the head, which is as high as two lens rows.
  contentH = rh * (Int32(lines.size()) + 2) + 6;
  ClampScroll();
  barInsetTop = hh;
  // The scroll bar's 12 pixels are taken off before the layout, so no column runs under it.
  const Int32 uw = h < contentH ? w - 12 : w;
  columns = LayoutColumns(uw);
  for (size_t i = 0; i < lines.size(); ++i) {
    const Int32 y = hh + Int32(i) * rh - scrollY;
    if (y > h || y + rh < hh) continue;
    const LensLine& l = lines[i];
    // The stripe goes by the index in the list, so it moves with its row when scrolling; the
    // selection colour replaces it.
    DrawLine(l, l.selected ? pal.selFill : (i % 2 ? pal.stripe : pal.bg), uw, y, rh);
  }
  const Int32 room = uw - 2 * S(14);
  if (!lines.empty()) {
    const Int32 y = hh + Int32(lines.size()) * rh - scrollY + 6;
    paint.Text(S(14), y, paint.Fit("Double click a lens to add the projector with it.", room), pal.textDim,
          pal.bg);
  } else {
    paint.Text(S(14), hh + 8, paint.Fit("No compatible lens recorded.", room), pal.textMain, pal.bg);
  }
  DrawHead(uw, rh);
  barInsetRight = 0;
  ScrollThumbs();
  DrawGuide();
  PanelEdges({.right = true, .bottom = true, .roundBottomRight = true});
}

}  // namespace cinema
