// The three Attribute Manager gadgets: their data types (how a record is copied, compared
// and stored), their custom GUIs and the drawn areas those show.
#include "projector/gadget_data.h"

#include "projector/bw_inline_edit.h"

#include "main/plugin_registrations.h"
#include <cinema/files.h>

#include <cinema/customgui.h>
#include <cinema/dialogs.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace cinema {
namespace {

bool ReadInt(HyperFile* hf, Int32& v) { return hf->ReadInt32(&v); }
bool ReadReal(HyperFile* hf, double& v) {
  Float f = 0.0;
  if (!hf->ReadFloat(&f)) return false;
  v = f;
  return true;
}

// The stored form of each record: only what a saved document needs; the optics refill the
// rest on the next evaluation. Fields not read keep the fresh record's defaults.
bool Write(const InfoSheetData& d, HyperFile* hf) {
  return hf->WriteInt32(d.modelId) && hf->WriteInt32(d.lensId) && hf->WriteInt32(d.frameCode);
}
bool Read(InfoSheetData& d, HyperFile* hf, Int32 level) {
  if (!ReadInt(hf, d.modelId) || !ReadInt(hf, d.lensId)) return false;
  return level == 0 || ReadInt(hf, d.frameCode);  // level 0 files predate the frame
}
bool Write(const CalcBlockData& d, HyperFile* hf) {
  return hf->WriteInt32(d.mode) && hf->WriteFloat(d.outWidth) && hf->WriteFloat(d.outDistance) &&
         hf->WriteFloat(d.outPixelSize) && hf->WriteFloat(d.outIlluminance);
}
bool Read(CalcBlockData& d, HyperFile* hf, Int32) {
  return ReadInt(hf, d.mode) && ReadReal(hf, d.outWidth) && ReadReal(hf, d.outDistance) &&
         ReadReal(hf, d.outPixelSize) && ReadReal(hf, d.outIlluminance);
}
bool Write(const TrScaleData& d, HyperFile* hf) { return hf->WriteFloat(d.currentRatio); }
bool Read(TrScaleData& d, HyperFile* hf, Int32) { return ReadReal(hf, d.currentRatio); }

// Non-zero order of two unequal records (the host only asks for equal or not, except for
// the scale, which orders by throw ratio).
Int32 Order(const InfoSheetData&, const InfoSheetData&) { return 1; }
Int32 Order(const CalcBlockData&, const CalcBlockData&) { return 1; }
Int32 Order(const TrScaleData& a, const TrScaleData& b) { return b.currentRatio <= a.currentRatio ? 1 : -1; }

const Char* DataSymbol(Int32 id) {
  switch (id) {
    case ID_INFO_SHEET_DATA: return "BWINFOSHEET";
    case ID_CALC_BLOCK_DATA: return "BWCALCBLOCK";
    default: return "BWTRSCALE";
  }
}

template <typename Record>
class GadgetDataClass : public CustomDataTypeClass {
public:
  explicit GadgetDataClass(Int32 id) : _id(id) {}
  Int32 GetId() override { return _id; }
  CustomDataType* AllocData() override { return new (std::nothrow) Record(); }
  void FreeData(CustomDataType* data) override { delete static_cast<Record*>(data); }
  Bool CopyData(const CustomDataType* src, CustomDataType* dst, AliasTrans*) override {
    const auto* s = dynamic_cast<const Record*>(src);
    auto* d = dynamic_cast<Record*>(dst);
    if (!s || !d) return false;
    *d = *s;
    return true;
  }
  Int32 Compare(const CustomDataType* a, const CustomDataType* b) override {
    const auto* x = dynamic_cast<const Record*>(a);
    const auto* y = dynamic_cast<const Record*>(b);
    if (!x || !y || *x == *y) return 0;
    return Order(*x, *y);
  }
  Bool WriteData(const CustomDataType* data, HyperFile* hf) override {
    const auto* d = dynamic_cast<const Record*>(data);
    return d && hf && Write(*d, hf);
  }
  Bool ReadData(CustomDataType* data, HyperFile* hf, Int32 level) override {
    auto* d = dynamic_cast<Record*>(data);
    if (!d || !hf) return false;
    if (level < 0) return true;
    Record read;
    if (!Read(read, hf, level)) return false;
    *d = read;
    return true;
  }
  const Char* GetResourceSym() override { return DataSymbol(_id); }

private:
  Int32 _id;
};

CustomDataTypeClass* MakeGadgetDataClass(Int32 id) {
  switch (id) {
    case ID_CALC_BLOCK_DATA: return new (std::nothrow) GadgetDataClass<CalcBlockData>(id);
    case ID_TR_SCALE_DATA: return new (std::nothrow) GadgetDataClass<TrScaleData>(id);
    case ID_INFO_SHEET_DATA: return new (std::nothrow) GadgetDataClass<InfoSheetData>(id);
    default: return nullptr;
  }
}

// ---------------------------------------------------------------- drawing

Vector ThemeColour(Int32 id, const Vector& fallback) {
  Int32 r = 0, g = 0, b = 0;
  if (!GetColorRGB(id, r, g, b)) return fallback;
  return Vector(r / 255.0, g / 255.0, b / 255.0);
}

// The gadgets' drawing base: the theme's background and text and their mixes.
class GadgetArea : public GeUserArea {
public:
  void ReadPalette() {
    background = ThemeColour(THEME_BACKGROUND, Vector(0.16, 0.16, 0.16));
    text = ThemeColour(THEME_TEXT, Vector(0.86, 0.86, 0.86));
  }
  Vector Mix(double t) const { return text * t + background * (1.0 - t); }
  void Fill(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const Vector& colour) {
    DrawSetPen(colour);
    DrawRectangle(x1, y1, x2, y2);
  }
  void StrokeRect(Int32 x, Int32 y, Int32 w, Int32 h, const Vector& colour) {
    DrawSetPen(colour);
    if (w > 0) {
      DrawRectangle(x, y, x + w - 1, y);
      DrawRectangle(x, y + h - 1, x + w - 1, y + h - 1);
    }
    if (h > 0) {
      DrawRectangle(x, y, x, y + h - 1);
      DrawRectangle(x + w - 1, y, x + w - 1, y + h - 1);
    }
  }
  // Text whose right edge is at right.
  void TextRight(const std::string& s, Int32 right, Int32 top) {
    const String t(s.c_str());
    DrawText(t, right - DrawGetTextWidth(t), top);
  }
  // The longest start of s, with an ellipsis, that fits width.
  std::string Fit(const std::string& s, Int32 width) const {
    if (DrawGetTextWidth(String(s.c_str())) <= width) return s;
    std::string cut = s;
    while (!cut.empty()) {
      // One whole UTF-8 character: its continuation bytes, then its lead byte.
      while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
      if (!cut.empty()) cut.pop_back();
      const std::string shown = cut + "...";
      if (DrawGetTextWidth(String(shown.c_str())) <= width) return shown;
    }
    return {};
  }

  Vector background, text;
};

std::string Format(const char* format, double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), format, v);
  return buffer;
}

std::string TrFormatRatio(double v) { return Format(v < 1.0 ? "%.2f" : v < 10.0 ? "%.1f" : "%.0f", v); }

// ---------------------------------------------------------------- throw-ratio scale

class TrScaleGui;

const Vector kAccentLift(0.498, 0.525, 0.784);
const Vector kDefaultLensColour(0.64, 0.79, 0.94);

class TrScaleArea : public GadgetArea {
public:
  Bool GetMinSize(Int32& w, Int32& h) override {
    w = 150;
    h = 72;
    return true;
  }
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
  Bool InputEvent(const BaseContainer& msg) override;

  // Where a throw ratio sits on the track, and the ratio under x.
  Int32 XOf(double v) const;
  double ValueAt(Int32 x) const;

  TrScaleGui* owner = nullptr;
  TrScaleData data;
  bool mixed = false;
  BwInlineEdit edit;

private:
  void BeginEdit();
  void CommitEdit();
  void CloseEdit();
  void DragCaret(Int32 x, bool extend);
  void DrawEditText(Int32 x, Int32 y, Int32 w, Int32 h, const Vector& background, const Vector& colour);
  Bool KeyEvent(const BaseContainer& msg);
  // What the field may take besides digits: one decimal point.
  bool HasPointOutsideSelection() const;

  std::string startText;
  std::vector<Int32> caretStops;
  Int32 pendingCaretX = -1;
  bool caretVisible = true;
  double LnMin() const { return std::log(std::max(data.scaleMin, 1e-6)); }
  double LnTop() const {
    const double top = std::log(std::max(data.scaleMax, 1.0001 * data.scaleMin));
    return top > LnMin() ? top : LnMin() + 0.001;
  }
  Int32 Span() const { return std::max<Int32>(GetWidth(), 21) - 20; }
  void DrawTrack(Int32 x2);
  std::vector<double> Ticks() const;
};

class TrScaleGui : public iCustomGui {
public:
  TrScaleGui(const BaseContainer& settings, CustomGuiData* plugin) : iCustomGui(settings, plugin) {}
  Bool CreateLayout() override {
    GroupBorderSpace(0, 0, 0, 0);
    AddUserArea(1000, BFH_SCALEFIT | BFV_SCALEFIT);
    AttachUserArea(area, 1000, USERAREAFLAGS::COREMESSAGE);
    area.owner = this;
    return true;
  }
  Bool InitValues() override {
    area.data = data;
    area.mixed = mixed;
    area.Redraw();
    return true;
  }
  Int32 CustomGuiWidth() override { return 150; }
  Int32 CustomGuiHeight() override { return 72; }
  Bool SetData(const TriState<GeData>& value) override {
    if (const auto* d = static_cast<const TrScaleData*>(value.GetValue().GetCustomDataType(ID_TR_SCALE_DATA)))
      data = *d;
    mixed = value.GetTri();
    return InitValues();
  }
  TriState<GeData> GetData() override { return TriState<GeData>(GeData(ID_TR_SCALE_DATA, data), mixed); }

  // The one way a new throw ratio leaves the gadget. A drag over mixed values does
  // nothing until its release.
  void OnTrDragged(double ratio, bool dragging) {
    if (dragging && mixed) return;
    mixed = false;
    data.currentRatio = ratio > 0.0 ? ratio : 0.001;
    area.data = data;
    area.mixed = false;
    area.Redraw();
    BaseContainer msg(BFM_ACTION);
    msg.SetInt32(BFM_ACTION_ID, 1000);
    msg.SetData(BFM_ACTION_VALUE, GeData(ID_TR_SCALE_DATA, data));
    msg.SetBool(BFM_ACTION_INDRAG, dragging);
    SendParentMessage(msg);
  }

  TrScaleArea area;
  TrScaleData data;
  bool mixed = false;
};

Int32 TrScaleArea::XOf(double v) const {
  const double t = std::clamp((std::log(std::max(v, 1e-6)) - LnMin()) / (LnTop() - LnMin()), 0.0, 1.0);
  return Int32(10 + Span() * t);
}

double TrScaleArea::ValueAt(Int32 x) const {
  const double t = std::clamp(double(x - 10) / Span(), 0.0, 1.0);
  const double v = std::exp(LnMin() + (LnTop() - LnMin()) * t);
  return std::clamp(v, data.scaleMin, std::max(data.scaleMin, data.scaleMax));
}

void TrScaleArea::DrawTrack(Int32 x2) {
  Fill(10, 32, x2, 49, background * 0.93 + text * 0.07);
  Fill(10, 41, x2, 41, background * 0.68 + text * 0.32);
}

std::vector<double> TrScaleArea::Ticks() const {
  const double lo = data.scaleMin, hi = data.scaleMax;
  std::vector<double> ticks{lo};
  if (lo > 0.0 && lo < hi) {
    if (3.0 * lo >= hi) {
      const double raw = (hi - lo) / 8.0;
      const double base = std::pow(10.0, std::floor(std::log10(raw)));
      const double f = raw / base;
      const double step = base * (f <= 1.0 ? 1.0 : f <= 2.0 ? 2.0 : f <= 5.0 ? 5.0 : 10.0);
      for (double k = std::ceil(lo / step); k * step < hi; k += 1.0)
        if (k * step > lo + 0.05 * step && k * step < hi - 0.05 * step) ticks.push_back(k * step);
    } else {
      for (int i = int(std::floor(std::log10(lo))); i <= int(std::ceil(std::log10(hi))); ++i)
        for (int m : {1, 2, 3, 5, 7}) {
          const double v = m * std::pow(10.0, i);
          if (v >= 0.999 * lo && v <= 1.001 * hi) ticks.push_back(v);
        }
    }
  }
  ticks.push_back(hi);
  std::sort(ticks.begin(), ticks.end());
  return ticks;
}

void TrScaleArea::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  ReadPalette();
  const Int32 w = GetWidth(), h = GetHeight();
  Fill(0, 0, w - 1, h - 1, background);
  const bool editable = data.distanceDriven != 0;
  const Int32 h0 = DrawGetFontHeight();
  DrawSetFont(FONT_LIST_BOLD);
  DrawSetTextCol(editable ? Mix(0.95) : Mix(0.38), background);
  const String heading("Throw Ratio");
  const Int32 tw = DrawGetTextWidth(heading);
  DrawText(heading, 10, (24 - h0) / 2);
  const Int32 x2 = w < 22 ? 10 : w - 11;
  const Vector box = ThemeColour(THEME_EDIT_BACKGROUND, Vector(0.03, 0.03, 0.04));

  const Vector fieldText = ThemeColour(THEME_EDIT_TEXT, Mix(0.95));
  if (mixed) {
    if (editable || edit.active) Fill(w - 86, 2, w - 11, 21, box);
    if (edit.active) {
      DrawEditText(w - 86, 2, 76, 20, box, fieldText);
    } else {
      DrawSetFont(FONT_LIST);
      DrawSetTextCol(Mix(0.38), COLOR_TRANS);
      TextRight("Mixed", w - 16, (20 - DrawGetFontHeight()) / 2 + 2);
    }
    if (editable || edit.active) StrokeRect(w - 86, 2, 76, 20, kAccentLift);
    DrawTrack(x2);
    return;
  }

  // The value.
  DrawSetFont(FONT_LIST_BOLD);
  const std::string value = Format("%.3f", data.currentRatio);
  if (edit.active) {
    Fill(w - 86, 2, w - 11, 21, box);
    DrawEditText(w - 86, 2, 76, 20, box, fieldText);
    StrokeRect(w - 86, 2, 76, 20, kAccentLift);
  } else if (editable) {
    Fill(w - 86, 2, w - 11, 21, box);
    DrawSetTextCol(Mix(0.95), COLOR_TRANS);
    TextRight(value, w - 16, (20 - DrawGetFontHeight()) / 2 + 2);
    StrokeRect(w - 86, 2, 76, 20, kAccentLift);
  } else {
    DrawSetTextCol(Mix(0.38), background);
    TextRight(value, w - 10, (24 - h0) / 2);
  }

  const std::string name(data.lensLabel.data());
  if (!name.empty()) {
    DrawSetFont(FONT_CAPTION);
    DrawSetTextCol(Mix(0.6), background);
    const std::string shown = Fit(name, w - tw - 118);
    if (!shown.empty()) DrawText(String(shown.c_str()), tw + 26, (24 - DrawGetFontHeight()) / 2);
  }

  DrawTrack(x2);

  // One bar per lens; a fixed lens is two pixels wide.
  const Int32 count = std::clamp<Int32>(data.slotCount, 0, TrScaleData::kSlots);
  auto span = [&](const TrScaleSlot& s, Int32& xl, Int32& xh) {
    const double a = s.minRatio > 0.0 ? s.minRatio : s.maxRatio;
    if (!(a > 0.0)) return false;
    const double b = s.maxRatio > 0.0 ? s.maxRatio : a;
    xl = XOf(std::min(a, b));
    xh = XOf(std::max(a, b));
    return true;
  };
  for (Int32 i = 0; i < count; ++i) {
    const TrScaleSlot& s = data.slots[size_t(i)];
    Int32 xl = 0, xh = 0;
    if (!span(s, xl, xh)) continue;
    Vector c = count >= 2 ? Vector(s.colour[0], s.colour[1], s.colour[2]) : kDefaultLensColour;
    if (!editable) {
      const double g = 0.85 * (0.3 * c.x + 0.59 * c.y + 0.11 * c.z);
      c = Vector(g, g, g) + c * 0.15;
    }
    if (xh - xl < 2) Fill(xl - 1, 35, xl, 45, c);
    else Fill(xl, 35, xh - 1, 45, c);
  }

  const Vector marker = editable ? Vector(1, 1, 1) : Mix(0.55);
  if (count >= 2) {
    for (Int32 i = 0; i < count; ++i) {
      const TrScaleSlot& s = data.slots[size_t(i)];
      if (!s.isCurrent) continue;
      Int32 xl = 0, xh = 0;
      if (span(s, xl, xh)) {
        if (xh - xl <= 5) {
          const Int32 c = (xl + xh) / 2;
          xl = c - 3;
          xh = c + 3;
        }
        StrokeRect(xl - 1, 31, xh - xl + 2, 20, marker);
      }
      break;
    }
  }

  const Int32 x = XOf(data.currentRatio);
  Fill(x - 1, 26, x, 51, marker);
  Fill(x - 4, 25, x + 3, 26, marker);

  // Ticks: labels that would overlap the one before are left out.
  DrawSetFont(FONT_CAPTION);
  DrawSetTextCol(Mix(0.6), background);
  Int32 lastRight = -1000;
  for (double t : Ticks()) {
    const Int32 tx = XOf(t);
    Fill(tx, 51, tx, 54, Mix(0.6));
    const String label(TrFormatRatio(t).c_str());
    const Int32 lw = DrawGetTextWidth(label);
    const Int32 lx = std::clamp<Int32>(tx - lw / 2, 0, std::max<Int32>(0, w - lw));
    if (lx <= lastRight + 3) continue;
    DrawText(label, lx, 55);
    lastRight = lx + lw;
  }
}

Bool TrScaleArea::InputEvent(const BaseContainer& msg) {
  if (!owner) return false;
  if (msg.GetInt32(INPUT_DEVICE) == INPUT_DEVICE_KEYBOARD_EVENT) return edit.active ? KeyEvent(msg) : false;
  if (msg.GetInt32(INPUT_DEVICE) != INPUT_DEVICE_MOUSE || msg.GetInt32(INPUT_CHANNEL) != INPUT_MOUSE_LEFT)
    return false;
  if (data.distanceDriven == 0) return false;
  Int32 x = Int32(msg.GetFloat(INPUT_X));
  Int32 y = Int32(msg.GetFloat(INPUT_Y));
  Global2Local(&x, &y);
  const Int32 w = GetWidth();
  const bool doubleClick = msg.GetBool(INPUT_DOUBLECLICK);
  if (x >= w - 86 && x < w - 10 && y >= 2 && y <= 21) {
    if (!edit.active) BeginEdit();
    if (doubleClick) {
      edit.anchor = 0;
      edit.caret = Int32(edit.text.size());
      Redraw();
    } else {
      DragCaret(x, (msg.GetInt32(INPUT_QUALIFIER_KEYS) & QUALIFIER_SHIFT_KEY) != 0);
    }
    return true;
  }
  if (edit.active) CommitEdit();
  // A drag cannot replace values that differ; only typing can.
  if (mixed || y < 28 || y > 54) return false;
  if (doubleClick) {
    BeginEdit();
    return true;
  }
  // The whole drag is one edit: every step says it is still under way, the release not.
  double fx = x;
  owner->OnTrDragged(ValueAt(Int32(fx)), true);
  MouseDragStart(INPUT_MOUSE_LEFT, fx, y, MOUSEDRAGFLAGS::DONTHIDEMOUSE);
  Float dx = 0.0, dy = 0.0;
  BaseContainer channels;
  while (MouseDrag(&dx, &dy, &channels) == MOUSEDRAGRESULT::CONTINUE) {
    if (dx == 0.0) continue;
    fx -= dx;
    owner->OnTrDragged(ValueAt(Int32(fx)), true);
  }
  MouseDragEnd();
  owner->OnTrDragged(ValueAt(Int32(fx)), false);
  return true;
}

bool TrScaleArea::HasPointOutsideSelection() const {
  const size_t lo = size_t(std::min(edit.caret, edit.anchor)), hi = size_t(std::max(edit.caret, edit.anchor));
  for (size_t i = 0; i < edit.text.size(); ++i)
    if ((i < lo || i >= hi) && (edit.text[i] == '.' || edit.text[i] == ',')) return true;
  return false;
}

Bool TrScaleArea::KeyEvent(const BaseContainer& msg) {
  const Int32 channel = msg.GetInt32(INPUT_CHANNEL);
  const Int32 qualifiers = msg.GetInt32(INPUT_QUALIFIER_KEYS);
  if (channel == KEY_ESCAPE) {
    CloseEdit();
    return true;
  }
  if (channel == KEY_ENTER) {
    CommitEdit();
    return true;
  }
  const size_t lo = size_t(std::min(edit.caret, edit.anchor)), hi = size_t(std::max(edit.caret, edit.anchor));
  if (qualifiers & QUALIFIER_CTRL_KEY) {
    const bool copy = channel == 'C' || channel == 'c', cut = channel == 'X' || channel == 'x';
    const bool paste = channel == 'V' || channel == 'v';
    if ((copy || cut) && hi > lo) {
      CopyStringToClipboard(String(edit.text.substr(lo, hi - lo).c_str()));
      if (cut) edit.Replace({});
    } else if (paste) {
      String clip;
      std::string kept;
      bool point = HasPointOutsideSelection();
      if (GetStringFromClipboard(clip)) {
        for (char c : clip.GetUtf8()) {
          if (kept.size() >= 16) break;
          if (c >= '0' && c <= '9') kept += c;
          else if ((c == '.' || c == ',') && !point) {
            kept += c;
            point = true;
          }
        }
      }
      if (!kept.empty()) edit.Replace(kept);
    }
    if (copy || cut || paste) {
      caretVisible = true;
      Redraw();
      return true;
    }
  }
  const std::string typed = msg.GetString(INPUT_ASCII).GetUtf8();
  std::string allowed;
  if (!typed.empty()) {
    const char c = typed[0];
    if ((c >= '0' && c <= '9') || ((c == '.' || c == ',') && !HasPointOutsideSelection())) allowed = std::string(1, c);
  }
  edit.Key(channel, qualifiers, allowed);
  caretVisible = true;
  Redraw();
  return true;
}

void TrScaleArea::BeginEdit() {
  edit.text = mixed ? std::string() : Format("%.3f", data.currentRatio);
  edit.active = true;
  edit.anchor = 0;
  edit.caret = Int32(edit.text.size());
  startText = edit.text;
  caretStops.clear();
  pendingCaretX = -1;
  caretVisible = true;
  if (GeDialog* dialog = GetDialog()) dialog->Activate(GetId());
  Redraw();
}

void TrScaleArea::CloseEdit() {
  edit = BwInlineEdit();
  startText.clear();
  caretStops.clear();
  pendingCaretX = -1;
  Redraw();
}

void TrScaleArea::CommitEdit() {
  if (!edit.active) return;
  if (edit.text != startText && owner) {
    std::string text = edit.text;
    std::replace(text.begin(), text.end(), ',', '.');
    if (std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      double v = std::strtod(text.c_str(), nullptr);
      if (v > 0.0) {
        // A value typed over differing projectors goes out as typed.
        if (!mixed) v = std::clamp(v, data.scaleMin, std::max(data.scaleMin, data.scaleMax));
        CloseEdit();
        owner->OnTrDragged(v, false);
        return;
      }
    }
  }
  CloseEdit();
}

void TrScaleArea::DragCaret(Int32 x, bool extend) {
  if (caretStops.empty()) {
    pendingCaretX = x;
    Redraw();
    return;
  }
  Int32 best = 0;
  for (Int32 i = 1; i < Int32(caretStops.size()); ++i)
    if (std::abs(caretStops[size_t(i)] - x) < std::abs(caretStops[size_t(best)] - x)) best = i;
  edit.caret = std::min(best, Int32(edit.text.size()));
  if (!extend) edit.anchor = edit.caret;
  caretVisible = true;
  Redraw();
}

void TrScaleArea::DrawEditText(Int32 x, Int32 y, Int32 w, Int32 h, const Vector& back, const Vector& colour) {
  DrawSetFont(FONT_LIST_BOLD);
  const Int32 fh = DrawGetFontHeight();
  auto width = [&](size_t n) { return DrawGetTextWidth(String(edit.text.substr(0, n).c_str())); };
  const Int32 x0 = x + w - width(edit.text.size()) - 6;
  const Int32 ty = y + (h - fh) / 2;
  caretStops.clear();
  for (size_t i = 0; i <= edit.text.size(); ++i) caretStops.push_back(x0 + width(i));
  if (pendingCaretX >= 0) {
    const Int32 px = pendingCaretX;
    pendingCaretX = -1;
    Int32 best = 0;
    for (Int32 i = 1; i < Int32(caretStops.size()); ++i)
      if (std::abs(caretStops[size_t(i)] - px) < std::abs(caretStops[size_t(best)] - px)) best = i;
    edit.caret = edit.anchor = best;
  }
  const size_t lo = size_t(std::min(edit.caret, edit.anchor)), hi = size_t(std::max(edit.caret, edit.anchor));
  const Vector selection = back * 0.45 + kAccentLift * 0.55;
  const std::pair<size_t, size_t> parts[] = {{0, lo}, {lo, hi}, {hi, edit.text.size()}};
  for (int i = 0; i < 3; ++i) {
    const auto [a, b] = parts[i];
    if (b <= a) continue;
    DrawSetTextCol(colour, i == 1 ? selection : back);
    DrawText(String(edit.text.substr(a, b - a).c_str()), caretStops[a], ty);
  }
  if (fh > 0 && caretVisible) Fill(caretStops[size_t(edit.caret)], ty, caretStops[size_t(edit.caret)], ty + fh - 1, colour);
}

// ---------------------------------------------------------------- info sheet and block

// The datasheet and the calculation block keep the shared pattern; their areas show the
// theme's background until their drawing lands.
template <typename Record, Int32 kType, Int32 kWidth, Int32 kHeight>
class PlainGui : public iCustomGui {
public:
  class Area : public GadgetArea {
  public:
    Bool GetMinSize(Int32& w, Int32& h) override {
      w = kWidth;
      h = kHeight;
      return true;
    }
    void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override {
      ReadPalette();
      Fill(0, 0, GetWidth() - 1, GetHeight() - 1, background);
    }
    Record data;
    bool mixed = false;
  };

  PlainGui(const BaseContainer& settings, CustomGuiData* plugin) : iCustomGui(settings, plugin) {}
  Bool CreateLayout() override {
    GroupBorderSpace(0, 0, 0, 0);
    AddUserArea(1000, BFH_SCALEFIT | BFV_SCALEFIT);
    AttachUserArea(area, 1000, USERAREAFLAGS::COREMESSAGE);
    return true;
  }
  Bool InitValues() override {
    area.data = data;
    area.mixed = mixed;
    area.Redraw();
    return true;
  }
  Int32 CustomGuiWidth() override { return kWidth; }
  Int32 CustomGuiHeight() override { return kHeight; }
  Bool SetData(const TriState<GeData>& value) override {
    if (const auto* d = static_cast<const Record*>(value.GetValue().GetCustomDataType(kType))) data = *d;
    mixed = value.GetTri();
    return InitValues();
  }
  TriState<GeData> GetData() override { return TriState<GeData>(GeData(kType, data), mixed); }

  Area area;
  Record data;
  bool mixed = false;
};

using InfoSheetGui = PlainGui<InfoSheetData, ID_INFO_SHEET_DATA, 380, 120>;
using CalcBlockGui = PlainGui<CalcBlockData, ID_CALC_BLOCK_DATA, 150, 168>;

// ---------------------------------------------------------------- GUI plug-ins

template <typename Gui>
class GadgetGuiData : public CustomGuiData {
public:
  GadgetGuiData(Int32 id, Int32 dataType, const Char* symbol) : _id(id), _dataType(dataType), _symbol(symbol) {}
  Int32 GetId() override { return _id; }
  iCustomGui* Alloc(const BaseContainer& settings) override { return new (std::nothrow) Gui(settings, this); }
  void Free(iCustomGui* gui, void*) override { delete gui; }
  const Char* GetResourceSym() override { return _symbol; }
  Int32 GetResourceDataType(Int32*& table) override {
    table = &_dataType;
    return 1;
  }

private:
  Int32 _id;
  Int32 _dataType;
  const Char* _symbol;
};

CustomGuiData* MakeGuiData(Int32 gui) {
  switch (gui) {
    case ID_INFO_SHEET_GUI:
      return new (std::nothrow) GadgetGuiData<InfoSheetGui>(gui, ID_INFO_SHEET_DATA, "BWINFOSHEETGUI");
    case ID_CALCULATION_BLOCK_GUI:
      return new (std::nothrow) GadgetGuiData<CalcBlockGui>(gui, ID_CALC_BLOCK_DATA, "BWCALCBLOCKGUI");
    default: return new (std::nothrow) GadgetGuiData<TrScaleGui>(gui, ID_TR_SCALE_DATA, "BWTRSCALEGUI");
  }
}

struct Gadget {
  const char* name;
  Int32 dataType;
  Int32 gui;
  Int32 diskLevel;
  C4DLibrary* library;
};

} // namespace

Bool RegisterGadgetDataTypes() {
  for (Int32 id : {ID_INFO_SHEET_DATA, ID_CALC_BLOCK_DATA, ID_TR_SCALE_DATA}) {
    CustomDataTypeClass* type = MakeGadgetDataClass(id);
    // The sheet's frame came with disk level 1.
    const Int32 level = id == ID_INFO_SHEET_DATA ? 1 : 0;
    if (!type || !RegisterCustomDataTypePlugin(String("Projector gadget data"), 0, type, level)) return false;
  }
  return true;
}

Bool RegisterAmGadgets() {
  static C4DLibrary infoLib, calcLib, trScaleLib;
  const Gadget gadgets[] = {
      {"Projector Info Sheet", ID_INFO_SHEET_DATATYPE, ID_INFO_SHEET_GUI, 1, &infoLib},
      {"Projector Calculation Block", ID_CALCULATION_BLOCK_DATATYPE, ID_CALCULATION_BLOCK_GUI, 0, &calcLib},
      {"Projector Throw Ratio Scale", ID_THROW_RATIO_SCALE_DATATYPE, ID_THROW_RATIO_SCALE_GUI, 0, &trScaleLib},
  };
  constexpr Int32 kLibrarySize = 520;
  Bool ok = false;
  for (const Gadget& g : gadgets) {
    *g.library = C4DLibrary();
    if (!InstallLibrary(g.gui, g.library, 1000, kLibrarySize)) return false;
    CustomDataTypeClass* type = MakeGadgetDataClass(g.dataType);
    if (!type || !RegisterCustomDataTypePlugin(String(g.name), kLibrarySize, type, g.diskLevel)) return false;
    CustomGuiData* gui = MakeGuiData(g.gui);
    if (!gui) return false;
    ok = RegisterCustomGuiPlugin(String(g.name), 0, gui);
    if (!ok) return false;
  }
  return ok;
}

} // namespace cinema
