/*
 * Draws three small areas of the panel, a header band, a datasheet card and an eye toggle, and
 * turns catalogue records into the text the card shows. SpecCardCells reads a projector record and
 * passes its fields through the Spec helpers, where an empty String means the value is missing.
 * That convention carries through to SpecCardArea, which draws N.C for an empty value. The eye
 * holds no state of its own: it asks the dialog while drawing and hands left clicks back to it.
 */
#include "configpanel/config_panel_areas.h"

#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"
#include "optics/projector_optics.h"
#include "configpanel/projector_config_panel.h"
#include "widgets/painter.h"

#include <cinema/description.h>

#include <ProjectorDatabase.h>

#include <algorithm>
#include <charconv>
#include <utility>

namespace cinema {

namespace {

using widgets::Blend;

// Datasheet numbers keep '.' as their decimal mark whatever the process locale.
String Format(const char* format, double a, double b = 0.0, double c = 0.0) { return String(FormatText(format, a, b, c)); }

// A catalogue id held as text: digits only, 1 or more, within int32; else none.
Int32 TextId(const std::string& text) {
  // The digit test rejects signs, spaces and decimals before parsing. 0 stands for none, so the
  // text "0" also reads as none.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  Int32 id = 0;
  // Digits alone can still overflow: "2147483648" passes the test above, then from_chars reports
  // an error in ec and the result is 0.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return id;
}

} // namespace

String FitPanelText(GeUserArea& area, const String& text, int maxWidth) {
  return String(widgets::Painter(area).Fit(text.GetUtf8(), maxWidth, {.emptyBelowOnePixel = true}));
}

// ---------------------------------------------------------------- header band

Bool ConfigHeaderArea::GetMinSize(Int32& w, Int32& h) {
  w = 320;
  h = 40;
  return true;
}

// Draws a pill whose right edge is given and returns its left edge, so a caller can chain pills
// from right to left. With right = 310 and a text 50 wide, the left edge is 246 and the text
// starts at 253, 7 pixels inside each end.
int ConfigHeaderArea::DrawPill(int right, int cy, const String& label, const Vector& fill, const Vector& background,
                               const Vector& textColour) {
  const widgets::Painter p(*this);
  // The font has to be set before the label is measured, since the pill's size follows from the
  // text width and font height.
  p.Font(FONT_UI);
  const int tw = DrawGetTextWidth(label);
  const int fh = p.FontHeight();
  const int top = cy - (fh + 6) / 2;
  const Vector pill = Blend(fill, 0.22, background, 0.78);
  p.Card(right - tw - 14, top, tw + 15, fh + 7, pill);
  // The pill colour is passed again as the text's background, so it must match the fill drawn just
  // above.
  DrawSetTextCol(Blend(textColour, 0.35, fill, 0.65), pill);
  DrawText(label, right - tw - 7, top + 3);
  return right - tw - 14;
}

void ConfigHeaderArea::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  OffScreenOn();
  const widgets::Painter p(*this);
  const int w = GetWidth(), h = GetHeight();
  const int cy = h / 2;
  const widgets::Palette palette = ConfigPanelPalette();
  const Vector& bg = palette.background;
  const Vector& text = palette.text;
  const Vector muted = palette.Percent(62);

  p.Gradient(0, 0, w, h - 1, palette.Percent(7), bg);
  if (h >= 1) {
    DrawSetPen(Blend(bg, 0.45, widgets::kIndigoLift, 0.55));
    DrawLine(0, h - 1, w - 1, h - 1);
  }

  // The mark: a bold letter A.
  DrawSetPen(hasProjector ? widgets::kIndigoLift : muted);
  // Bold comes from drawing the letter twice: the second set repeats the diagonals one pixel to
  // the right and the crossbar one pixel lower.
  DrawLine(10, cy + 6, 16, cy - 6);
  DrawLine(16, cy - 6, 22, cy + 6);
  DrawLine(13, cy, 19, cy);
  DrawLine(11, cy + 6, 17, cy - 6);
  DrawLine(17, cy - 6, 23, cy + 6);
  DrawLine(13, cy + 1, 19, cy + 1);

  // Without a projector the band ends here, so the mode tag and selection count are not shown even
  // if they are set.
  if (!hasProjector) {
    DrawSetFont(FONT_LIST);
    DrawSetTextCol(muted, bg);
    DrawText(String("No projector selected"), 34, cy - DrawGetFontHeight() / 2);
    return;
  }
  // x is the right limit of the free space. Each pill moves it left by the pill's width plus a gap
  // of 6, so the mode tag sits outermost and the selection count beside it.
  int x = w - 10;
  if (!modeTag.IsEmpty()) x = DrawPill(x, cy, modeTag, widgets::kIndigo, bg, text) - 6;
  if (selectionCount >= 2)
    x = DrawPill(x, cy, String(std::to_string(selectionCount) + " selected"), muted, bg, text) - 6;
  DrawSetFont(FONT_LIST_BOLD);
  DrawSetTextCol(text, bg);
  // The name is drawn last because it gets what the pills leave. It starts at 34 and stops 8
  // pixels short of x: with w = 320 and no pills, x is 310 and the name may be 268 wide.
  DrawText(Fit(name, x - 42), 34, cy - DrawGetFontHeight() / 2);
}

// ---------------------------------------------------------------- datasheet card

String SpecNumber(double x, const char* format) {
  // Only a negative number counts as missing; zero is a real value and is printed. The format must
  // take exactly one double.
  if (x < 0.0) return String();
  return String(FormatText(format, x));
}

// Unlike SpecNumber, zero counts as missing here too.
String SpecInt(Int32 v, const char* suffix) {
  if (v <= 0) return String();
  return String(std::to_string(v) + suffix);
}

// Two values give "7000 / 6500 lm". With only one, the other side reads N.C and the unit is
// dropped; with neither, the result is empty, so the card shows a single N.C.
String SpecPair(double a, double b, const char* unit) {
  const String first = SpecNumber(a, "%.0f");
  const String second = SpecNumber(b, "%.0f");
  if (!first.IsEmpty() && !second.IsEmpty()) return first + String(" / ") + second + String(unit);
  if (!first.IsEmpty()) return first + String(" / N.C");
  if (!second.IsEmpty()) return String("N.C / ") + second;
  return String();
}

// Returns nullopt when there is no database, no positive id or no matching record. Otherwise it
// returns twelve cells in a fixed order, with empty values kept, because the card places cells by
// index: adding or moving one shifts those after it.
std::optional<std::vector<SpecCardCell>> SpecCardCells(const kestrune::ProjectorDatabase* db, Int32 modelId) {
  if (!db || modelId <= 0) return std::nullopt;
  const kestrune::ProjectorRecord* r = db->GetProjectorById(modelId);
  if (!r) return std::nullopt;
  std::vector<SpecCardCell> cells;
  auto add = [&](const char* label, String value) { cells.push_back({String(label), std::move(value)}); };

  String resolution;
  if (r->MatrixH > 0 && r->MatrixV > 0)
    resolution = String(std::to_string(r->MatrixH) + " x " + std::to_string(r->MatrixV));
  add("RESOLUTION", resolution);
  add("RATIO", r->ImageRatioH > 0 && r->ImageRatioV > 0 ? Format("%.2f:1", r->ImageRatioH / r->ImageRatioV) : String());
  String chip;
  // The chip id is stored as text. An unreadable id skips the lookup, and an id without a record
  // also leaves the value empty.
  if (const Int32 id = TextId(r->IdChipTechnology); id >= 1)
    if (const kestrune::ChipTechnologyRecord* c = db->GetChipTechnologyById(id)) chip = String(c->Label);
  add("CHIP", chip);
  add("LUMENS (ISO / ANSI)", SpecPair(r->LumensNormalISO, r->LumensNormalANSI, " lm"));
  add("ECO (ISO / ANSI)", SpecPair(r->LumensEcoISO, r->LumensEcoANSI, " lm"));
  add("CONTRAST", SpecInt(r->ContrastRatio, ":1"));
  add("WEIGHT", SpecNumber(r->Weight, "%.1f kg"));
  add("POWER", SpecNumber(r->PowerNormal220, "%.0f W"));
  add("REFRESH", SpecNumber(r->RefreshRate, "%.0f Hz"));
  add("MAX STACK", SpecInt(r->StackMaxWNF, ""));
  add("TILT", SpecNumber(r->VInclination, "%.0f deg"));
  // The catalogue holds the body in metres; the caption promises centimetres.
  add("SIZE (CM)", r->Width > 0 && r->Height > 0 && r->Depth > 0
                       ? Format("%.0f x %.0f x %.0f", r->Width * 100.0, r->Height * 100.0, r->Depth * 100.0)
                       : String());
  return cells;
}

// A value keeps its unit: when it does not fit as given, a pair closes up around its
// slash, then it is set in the plain font, and only then is it shortened.
String SpecCardArea::FitCardValue(const String& text, int maxWidth) {
  // Widths are measured in the font already set, so the caller must select the bold one first.
  if (DrawGetTextWidth(text) <= maxWidth) return text;
  std::string compact = text.GetUtf8();
  for (size_t at = compact.find(" / "); at != std::string::npos; at = compact.find(" / ", at + 1))
    compact.replace(at, 3, "/");
  if (DrawGetTextWidth(String(compact)) <= maxWidth) return String(compact);
  // This font stays selected after the return, so the caller's DrawText uses the same font the
  // text was fitted in.
  DrawSetFont(FONT_LIST);
  return Fit(String(compact), maxWidth);
}

Bool SpecCardArea::GetMinSize(Int32& w, Int32& h) {
  w = 320;
  // The strip takes 20 pixels and four rows of 34 take 136, which makes 156 and leaves 2 spare.
  h = 158;
  return true;
}

void SpecCardArea::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  OffScreenOn();
  const int w = GetWidth(), h = GetHeight();
  const widgets::Palette palette = ConfigPanelPalette();
  const Vector& bg = palette.background;
  const Vector strip = palette.Percent(5);
  const Vector grid = palette.Percent(13);
  const Vector label = palette.Percent(62);
  const Vector value = palette.Percent(94);
  const Vector faint = palette.Percent(38);

  DrawSetPen(bg);
  if (w > 0 && h > 0) DrawRectangle(0, 0, w - 1, h - 1);
  DrawSetPen(strip);
  DrawRectangle(0, 0, w, 19);
  DrawSetFont(FONT_UI);
  const int stripY = (20 - DrawGetFontHeight()) / 2;
  DrawSetTextCol(label, strip);
  DrawText(String("SPECIFICATIONS"), 12, stripY);
  if (hasModel && emptyCount > 0) {
    const String missing(std::to_string(emptyCount) + " N.C");
    DrawSetTextCol(faint, strip);
    DrawText(missing, w - DrawGetTextWidth(missing) - 12, stripY);
  }
  if (!hasModel || cells.empty()) {
    DrawSetFont(FONT_LIST);
    DrawSetTextCol(faint, bg);
    DrawText(String("No model selected"), 12, 32);
    return;
  }
  const int cw = w / 3;
  // Cells fill a grid of three columns and four rows, row by row; the limit of 12 matches the
  // minimum height. At w = 320 a column is 106 wide, so cell 7 lands in column 1, row 2, at x =
  // 106, y = 88.
  for (size_t i = 0; i < cells.size() && i < 12; ++i) {
    const int x = cw * int(i % 3);
    const int y = 20 + 34 * int(i / 3);
    DrawSetPen(grid);
    DrawLine(x, y, x, y + 33);
    DrawLine(0, y, w - 1, y);
    DrawSetFont(FONT_UI);
    DrawSetTextCol(label, bg);
    DrawText(cells[i].label, x + 10, y + 5);
    if (!cells[i].value.IsEmpty()) {
      DrawSetFont(FONT_LIST_BOLD);
      DrawSetTextCol(value, bg);
      // The value is fitted before DrawText runs, so a switch to the plain font takes effect for
      // this text. The next cell sets its fonts again.
      DrawText(FitCardValue(cells[i].value, cw - 18), x + 10, y + 18);
    } else {
      DrawSetFont(FONT_LIST);
      DrawSetTextCol(faint, bg);
      DrawText(String("N.C"), x + 10, y + 18);
    }
  }
}

// ---------------------------------------------------------------- eyes

Bool EyeArea::GetMinSize(Int32& w, Int32& h) {
  w = 20;
  h = 16;
  return true;
}

void EyeArea::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  OffScreenOn();
  const widgets::Painter p(*this);
  const int w = GetWidth(), h = GetHeight();
  const widgets::Palette palette = ConfigPanelPalette();
  DrawSetPen(palette.background);
  if (w > 0 && h > 0) DrawRectangle(0, 0, w - 1, h - 1);
  const int cx = w / 2, cy = h / 2;
  // Without a dialog the eye is drawn open. The closed eye is just a lower lid curve.
  if (!(dialog ? dialog->EyeState(eyeId) : true)) {
    DrawSetPen(palette.Percent(32));
    p.Polyline({{cx - 6, cy + 2}, {cx - 3, cy + 4}, {cx, cy + 5}, {cx + 3, cy + 4}, {cx + 6, cy + 2}});
    return;
  }
  DrawSetPen(palette.Percent(78));
  p.Polyline({{cx - 6, cy}, {cx - 3, cy - 2}, {cx, cy - 3}, {cx + 3, cy - 2}, {cx + 6, cy}});
  p.Polyline({{cx - 6, cy}, {cx - 3, cy + 2}, {cx, cy + 3}, {cx + 3, cy + 2}, {cx + 6, cy}});
  DrawSetPen(palette.Percent(94));
  // Two overlapping bars, one wide and one tall, make a roughly round pupil.
  DrawRectangle(cx - 2, cy - 1, cx + 2, cy + 1);
  DrawRectangle(cx - 1, cy - 2, cx + 1, cy + 2);
}

Bool EyeArea::InputEvent(const BaseContainer& msg) {
  // Returning false leaves other input unhandled; true marks the left click as consumed.
  if (!dialog || msg.GetInt32(INPUT_DEVICE) != INPUT_DEVICE_MOUSE || msg.GetInt32(INPUT_CHANNEL) != INPUT_MOUSE_LEFT)
    return false;
  dialog->OnEyeToggled(eyeId);
  return true;
}

String AmGroupLabel(Int32 descriptionId, const String& fallback) {
  // The description is loaded on each call and entry points into it, so the label is returned by
  // value. A failed load, an unknown id or an empty label gives the fallback.
  Description description;
  if (!description.LoadDescription(ID_PROJECTOR_GENERATOR)) return fallback;
  const DescriptionParameter* entry = description.Find(descriptionId);
  if (!entry || entry->label.IsEmpty()) return fallback;
  return entry->label;
}

} // namespace cinema
