/*
 * Paints the title band: a gradient with an accent rule beneath, the mark and title at the left,
 * and the database version and model count aligned to the right.
 */
#include "catalog/search_header_band.h"

namespace cinema {

Bool HeaderBand::GetMinSize(Int32& w, Int32& h) {
  w = 320;
  h = 44;
  return true;
}

void HeaderBand::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  BeginPaint(pal.panel);
  const Int32 w = GetWidth();
  const Int32 h = GetHeight();
  const Int32 cy = h / 2;
  paint.Gradient(0, 0, w, h, pal.raised, pal.panel);
  if (w > 0) paint.HLine(0, w - 1, h - 1, widgets::kAccent700);
  // The mark: a projector body with its beam widening to the right.
  const Int32 lx = S(14);
  const Int32 ly = cy - 9;
  paint.FillOrdered(lx + 1, ly + 4, lx + 9, ly + 13, widgets::kAccent);
  // Each entry is an x offset and the first and last y of one vertical stroke, relative to lx and
  // ly: {10, 6, 12} is the narrow end, {17, 2, 16} the wide one.
  const Int32 beam[][3] = {{10, 6, 12}, {11, 6, 12}, {12, 5, 13}, {13, 5, 13}, {14, 4, 14},
                           {15, 4, 14}, {16, 3, 15}, {17, 2, 16}};
  for (const auto& b : beam) paint.VLine(lx + b[0], ly + b[1], ly + b[2], widgets::kAccent2);
  Font(FONT_LIST_BOLD);
  paint.Text(S(38), cy - lineHeight / 2, "Projector Search", pal.textHi, pal.panel);
  Font(FONT_CAPTION);
  std::string facts = "DATABASE";
  if (!dbVersion.empty()) facts += " v" + dbVersion;
  facts += " \u00B7 " + Count(modelCount) + " MODELS";
  paint.TextRight(w - S(14), cy - lineHeight / 2, facts, pal.textDim, pal.panel);
  Font(FONT_LIST);
}

}  // namespace cinema
