/*
 * Paints a caption strip with a rule along its bottom and left; the minimum height follows the
 * list font plus 13 pixels, and the caption is centred vertically.
 */
#include "catalog/search_detail_head.h"

namespace cinema {

Bool DetailHead::GetMinSize(Int32& w, Int32& h) {
  w = S(320);
  h = FontH(FONT_LIST) + 13;
  return true;
}

void DetailHead::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  BeginPaint(pal.panel);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  paint.HLine(0, w - 1, h - 1, pal.line);
  paint.VLine(0, 0, h - 1, pal.line);
  Font(FONT_CAPTION);
  paint.Text(S(14), (h - lineHeight) / 2, "SPECIFICATIONS", pal.textMain, pal.panel);
  PanelEdges({.right = true});
  Font(FONT_LIST);
}

}  // namespace cinema
