/*
 * Draws the panel's header band, specification card and eye toggles, and prepares the card's text
 * from the projector database. SpecCardCells turns a model's record into label and value pairs,
 * with an empty value where the catalogue has none; the card draws those as N.C. The areas read
 * the theme colours anew on each draw and mix their shades from background and text. An eye keeps
 * no state of its own: it asks the dialog when it draws and reports a click back to it.
 */
#include "ui/config_panel_areas.h"

#include "ground/plugin_ids.h"
#include "ui/projector_config_panel.h"

#include <cinema/description.h>

#include <ProjectorDatabase.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <utility>

namespace cinema {

namespace {

// The host gives channels from 0 to 255, while Vector colours run from 0 to 1. The fallback is
// taken whole when the lookup fails, so a half-read colour is not used.
Vector ThemeColour(Int32 id, const Vector& fallback) {
  Int32 r = 0, g = 0, b = 0;
  if (!GetColorRGB(id, r, g, b)) return fallback;
  return Vector(r / 255.0, g / 255.0, b / 255.0);
}

// The weights are not normalised: they have to add up to 1, or the result comes out brighter or
// darker than both colours.
Vector Mix(double a, const Vector& x, double b, const Vector& y) { return x * a + y * b; }

// Returns the length left after cutting the last UTF-8 character, so that a cut does not split
// one. Continuation bytes (10xxxxxx) are skipped back to their lead byte, which goes too: "caf"
// plus a two-byte e-acute is 5 bytes long and gives 3. An empty string gives 0.
size_t DropLastCharacter(const std::string& s) {
  size_t n = s.size();
  while (n > 0 && (static_cast<unsigned char>(s[n - 1]) & 0xC0) == 0x80) --n;
  return n > 0 ? n - 1 : 0;
}

String Format(const char* format, double a, double b = 0.0, double c = 0.0) {
  // Longer results are cut at 95 characters. Arguments that the format does not use are ignored,
  // which lets one function serve one to three numbers.
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return String(buffer);
}

// A catalogue id held as text: digits only, 1 or more, within int32; else none.
Int32 TextId(const std::string& text) {
  // The digit test comes first because from_chars would take a leading minus sign.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  Int32 id = 0;
  // A number too large for int32 sets ec, so "2147483648" gives 0, as does text that is no number.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return id;
}

} // namespace

void ConfigPanelTheme(Vector& background, Vector& text) {
  background = ThemeColour(THEME_BACKGROUND, Vector(0.086, 0.094, 0.149));
  text = ThemeColour(THEME_TEXT, Vector(0.914, 0.914, 0.929));
}

// Measures in the font now set on the area, so the caller sets the font before calling. Characters
// are dropped from the end until the text plus its dots fits. If none fits, the bare dots are
// returned whatever their width; a maxWidth below 1 gives an empty string.
String FitPanelText(GeUserArea& area, const String& text, int maxWidth) {
  if (maxWidth < 1) return String();
  if (area.DrawGetTextWidth(text) <= maxWidth) return text;
  std::string s = text.GetUtf8();
  while (!s.empty() && area.DrawGetTextWidth(String(s + "...")) > maxWidth) s.resize(DropLastCharacter(s));
  return String(s + "...");
}

// ---------------------------------------------------------------- header band

Bool ConfigHeaderArea::GetMinSize(Int32& w, Int32& h) {
  w = 320;
  h = 40;
  return true;
}

// Draws a label pill that ends at right and returns its left edge, from which the caller places
// the next one. With 7 pixels of padding on each side, a 40 pixel label at right 310 starts its
// text at 263 and returns 256.
int ConfigHeaderArea::DrawPill(int right, int cy, const String& label, const Vector& fill, const Vector& background,
                               const Vector& textColour) {
  DrawSetFont(FONT_UI);
  const int tw = DrawGetTextWidth(label);
  const int fh = DrawGetFontHeight();
  const int top = cy - (fh + 6) / 2;
  const Vector pill = Mix(0.22, fill, 0.78, background);
  DrawSetPen(pill);
  // Two rectangles, each one pixel shorter than the other in one direction, leave the corner
  // pixels out and so round the pill.
  DrawRectangle(right - tw - 13, top, right - 1, top + fh + 6);
  DrawRectangle(right - tw - 14, top + 1, right, top + fh + 5);
  DrawSetTextCol(Mix(0.35, textColour, 0.65, fill), pill);
  DrawText(label, right - tw - 7, top + 3);
  return right - tw - 14;
}

void ConfigHeaderArea::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  OffScreenOn();
  const int w = GetWidth(), h = GetHeight();
  const int cy = h / 2;
  Vector bg, text;
  ConfigPanelTheme(bg, text);
  const Vector muted = Mix(0.38, bg, 0.62, text);

  const Vector top = Mix(0.93, bg, 0.07, text);
  // The gradient runs from top to bg and leaves the last row for the accent line. At h = 40 it
  // covers rows 0 to 38, with t = 0.5 at row 19. At h = 2 the divisor would be 0, so t stays 0.
  for (int r = 0; r <= h - 2; ++r) {
    const double t = h - 2 > 0 ? double(r) / (h - 2) : 0.0;
    DrawSetPen(Mix(1.0 - t, top, t, bg));
    DrawLine(0, r, w - 1, r);
  }
  if (h >= 1) {
    DrawSetPen(Mix(0.45, bg, 0.55, kConfigAccentLift));
    DrawLine(0, h - 1, w - 1, h - 1);
  }

  // The mark: a bold letter A.
  DrawSetPen(hasProjector ? kConfigAccentLift : muted);
  DrawLine(10, cy + 6, 16, cy - 6);
  DrawLine(16, cy - 6, 22, cy + 6);
  DrawLine(13, cy, 19, cy);
  // The same legs one pixel to the right and the bar one pixel lower thicken the strokes.
  DrawLine(11, cy + 6, 17, cy - 6);
  DrawLine(17, cy - 6, 23, cy + 6);
  DrawLine(13, cy + 1, 19, cy + 1);

  if (!hasProjector) {
    DrawSetFont(FONT_LIST);
    DrawSetTextCol(muted, bg);
    DrawText(String("No projector selected"), 34, cy - DrawGetFontHeight() / 2);
    return;
  }
  // x is the right limit of the free space and moves left with each pill, so the pills are placed
  // before the name is fitted.
  int x = w - 10;
  if (!modeTag.IsEmpty()) x = DrawPill(x, cy, modeTag, kConfigAccent, bg, text) - 6;
  if (selectionCount >= 2)
    x = DrawPill(x, cy, String(std::to_string(selectionCount) + " selected"), muted, bg, text) - 6;
  DrawSetFont(FONT_LIST_BOLD);
  DrawSetTextCol(text, bg);
  // The name starts at 34 and may be x - 42 wide, which keeps 8 pixels clear before x. At w = 320
  // without pills, x is 310 and the name gets 268.
  DrawText(Fit(name, x - 42), 34, cy - DrawGetFontHeight() / 2);
}

// ---------------------------------------------------------------- datasheet card

String SpecNumber(double x, const char* format) {
  // A negative number counts as not given and yields an empty string, while 0 is a value and is
  // shown. SpecInt differs: there 0 is empty too.
  if (x < 0.0) return String();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, x);
  return String(buffer);
}

String SpecInt(Int32 v, const char* suffix) {
  if (v <= 0) return String();
  return String(std::to_string(v) + suffix);
}

// The unit is added when both numbers are known: 3000 and 2800 give "3000 / 2800 lm", but 3000 and
// -1 give "3000 / N.C". With neither, the string is empty and the card draws a single N.C.
String SpecPair(double a, double b, const char* unit) {
  const String first = SpecNumber(a, "%.0f");
  const String second = SpecNumber(b, "%.0f");
  if (!first.IsEmpty() && !second.IsEmpty()) return first + String(" / ") + second + String(unit);
  if (!first.IsEmpty()) return first + String(" / N.C");
  if (!second.IsEmpty()) return String("N.C / ") + second;
  return String();
}

// No value means there is no such model; a known model gives all twelve cells, even if each value
// is empty. Their order is the card's order, left to right and then down, and DrawMsg draws no
// more than twelve.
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
  // TextId gives 0 for text that is not a usable id, and the cell then stays empty, as it does
  // when the id has no record.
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
  if (DrawGetTextWidth(text) <= maxWidth) return text;
  std::string compact = text.GetUtf8();
  for (size_t at = compact.find(" / "); at != std::string::npos; at = compact.find(" / ", at + 1))
    compact.replace(at, 3, "/");
  if (DrawGetTextWidth(String(compact)) <= maxWidth) return String(compact);
  // The font stays changed on return, so the caller's DrawText uses the font this text was
  // measured in. DrawMsg sets the bold font again for the next filled cell.
  DrawSetFont(FONT_LIST);
  return Fit(String(compact), maxWidth);
}

Bool SpecCardArea::GetMinSize(Int32& w, Int32& h) {
  w = 320;
  // The strip takes 20 pixels and four rows of 34 take 136, which leaves 2 of the 158 over.
  h = 158;
  return true;
}

void SpecCardArea::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  OffScreenOn();
  const int w = GetWidth(), h = GetHeight();
  Vector bg, text;
  ConfigPanelTheme(bg, text);
  const Vector strip = Mix(0.95, bg, 0.05, text);
  const Vector grid = Mix(0.87, bg, 0.13, text);
  const Vector label = Mix(0.38, bg, 0.62, text);
  const Vector value = Mix(0.06, bg, 0.94, text);
  const Vector faint = Mix(0.62, bg, 0.38, text);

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
  for (size_t i = 0; i < cells.size() && i < 12; ++i) {
    // Three columns, filled row by row: at w = 320 a column is 106 wide, so cell 4 lands at x =
    // 106, y = 54.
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
      // The value gets the column less 10 pixels on the left and 8 on the right.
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
  const int w = GetWidth(), h = GetHeight();
  Vector bg, text;
  ConfigPanelTheme(bg, text);
  DrawSetPen(bg);
  if (w > 0 && h > 0) DrawRectangle(0, 0, w - 1, h - 1);
  const int cx = w / 2, cy = h / 2;
  auto polyline = [this](std::initializer_list<std::pair<int, int>> points) {
    const std::pair<int, int>* prev = nullptr;
    for (const auto& p : points) {
      if (prev) DrawLine(prev->first, prev->second, p.first, p.second);
      prev = &p;
    }
  };
  // Without a dialog the eye is drawn open. A closed eye is just the lower lid, an open one has
  // both lids and a pupil.
  if (!(dialog ? dialog->EyeState(eyeId) : true)) {
    DrawSetPen(Mix(0.68, bg, 0.32, text));
    polyline({{cx - 6, cy + 2}, {cx - 3, cy + 4}, {cx, cy + 5}, {cx + 3, cy + 4}, {cx + 6, cy + 2}});
    return;
  }
  DrawSetPen(Mix(0.22, bg, 0.78, text));
  polyline({{cx - 6, cy}, {cx - 3, cy - 2}, {cx, cy - 3}, {cx + 3, cy - 2}, {cx + 6, cy}});
  polyline({{cx - 6, cy}, {cx - 3, cy + 2}, {cx, cy + 3}, {cx + 3, cy + 2}, {cx + 6, cy}});
  DrawSetPen(Mix(0.06, bg, 0.94, text));
  // Two crossed rectangles, one wide and one tall, make a pupil without corners.
  DrawRectangle(cx - 2, cy - 1, cx + 2, cy + 1);
  DrawRectangle(cx - 1, cy - 2, cx + 1, cy + 2);
}

Bool EyeArea::InputEvent(const BaseContainer& msg) {
  // Returning false leaves other input, and clicks made while no dialog is set, unhandled.
  if (!dialog || msg.GetInt32(INPUT_DEVICE) != INPUT_DEVICE_MOUSE || msg.GetInt32(INPUT_CHANNEL) != INPUT_MOUSE_LEFT)
    return false;
  dialog->OnEyeToggled(eyeId);
  return true;
}

// Takes a label from the generator's description. The fallback is used when the description does
// not load, lacks the entry or has an empty label for it.
String AmGroupLabel(Int32 descriptionId, const String& fallback) {
  Description description;
  if (!description.LoadDescription(ID_PROJECTOR_GENERATOR)) return fallback;
  const DescriptionParameter* entry = description.Find(descriptionId);
  if (!entry || entry->label.IsEmpty()) return fallback;
  return entry->label;
}

} // namespace cinema
