// The three Attribute Manager gadgets: their data types (how a record is copied, compared
// and stored), their custom GUIs and the drawn areas those show.
#include "projector/gadget_data.h"

#include "projector/am_gadget_area.h"
#include "projector/bw_inline_edit.h"
#include "projector/calc_block_gadget.h"
#include "projector/info_sheet_gadget.h"
#include "projector/projector_optics.h"
#include "projector/tr_scale_ticks.h"

#include "main/plugin_registrations.h"
#include <cinema/files.h>

#include <cinema/basedraw.h>
#include <cinema/customgui.h>
#include <cinema/dialogs.h>
#include <cinema/general.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace cinema {
namespace {

bool ReadInt(HyperFile* hf, Int32& v) { return hf->ReadInt32(&v); }
// The value goes through a local Float, so v keeps what it held when the read fails.
bool ReadReal(HyperFile* hf, double& v) {
  Float f = 0.0;
  if (!hf->ReadFloat(&f)) return false;
  v = f;
  return true;
}

// The stored form of each record: only what a saved document needs; the optics refill the
// rest on the next evaluation. Fields not read keep the fresh record's defaults.
bool Write(const InfoSheetData& d, HyperFile* hf) {
  // The order of the writes is the file layout: Read has to take the values back in the same
  // order, and a new value needs a higher disk level.
  return hf->WriteInt32(d.projectorId) && hf->WriteInt32(d.lensId) && hf->WriteInt32(d.frameId);
}
bool Read(InfoSheetData& d, HyperFile* hf, Int32 level) {
  if (!ReadInt(hf, d.projectorId) || !ReadInt(hf, d.lensId)) return false;
  return level == 0 || ReadInt(hf, d.frameId);  // level 0 files predate the frame
}
// widthInput, pixelSizeInput, illuminanceInput and throwDistance are not written, though Order
// compares them, so records that differ only there are stored alike.
bool Write(const CalcBlockData& d, HyperFile* hf) {
  return hf->WriteInt32(d.mode) && hf->WriteFloat(d.sceneWidth) && hf->WriteFloat(d.distanceForWidth) &&
         hf->WriteFloat(d.scenePixelSize) && hf->WriteFloat(d.sceneIlluminance);
}
bool Read(CalcBlockData& d, HyperFile* hf, Int32) {
  if (!ReadInt(hf, d.mode) || !ReadReal(hf, d.sceneWidth) || !ReadReal(hf, d.distanceForWidth) ||
      !ReadReal(hf, d.scenePixelSize) || !ReadReal(hf, d.sceneIlluminance))
    return false;
  // A damaged file must not hand the projector a driving input it does not have.
  d.mode = calcblock::ValidMode(d.mode);
  return true;
}
bool Write(const TrScaleData& d, HyperFile* hf) { return hf->WriteFloat(d.throwRatio); }
bool Read(TrScaleData& d, HyperFile* hf, Int32) { return ReadReal(hf, d.throwRatio); }

// The order of two unequal records: the first field that differs decides.
Int32 Order(const InfoSheetData& a, const InfoSheetData& b) {
  // Member pointers let one loop test the fields in order of weight. With equal projectorId, a
  // lensId of 3 against 5 gives -1 and frameId is never looked at.
  for (const auto field : {&InfoSheetData::projectorId, &InfoSheetData::lensId, &InfoSheetData::frameId})
    if (a.*field != b.*field) return a.*field > b.*field ? 1 : -1;
  return 0;
}
Int32 Order(const CalcBlockData& a, const CalcBlockData& b) {
  if (a.mode != b.mode) return a.mode > b.mode ? 1 : -1;
  for (const auto field : {&CalcBlockData::sceneWidth, &CalcBlockData::distanceForWidth, &CalcBlockData::scenePixelSize,
                           &CalcBlockData::sceneIlluminance, &CalcBlockData::widthInput, &CalcBlockData::pixelSizeInput,
                           &CalcBlockData::illuminanceInput, &CalcBlockData::throwDistance}) {
    const double x = a.*field, y = b.*field;
    if (x == y) continue;
    // A NaN on either side gives 1, whichever way round the two records come.
    return y <= x || std::isnan(x) || std::isnan(y) ? 1 : -1;
  }
  return 1;  // unequal only through a NaN
}
// Equal ratios, as when the records differ in another field, give 1, so the result is never 0. A
// NaN makes the comparison false and gives -1.
Int32 Order(const TrScaleData& a, const TrScaleData& b) { return b.throwRatio <= a.throwRatio ? 1 : -1; }

// Ids other than the first two get the scale's symbol. MakeGadgetDataClass builds classes for
// three ids only, so in practice that is the scale itself.
const Char* DataSymbol(Int32 id) {
  switch (id) {
    case ID_INFO_SHEET_DATA: return "BWINFOSHEET";
    case ID_CALC_BLOCK_DATA: return "BWCALCBLOCK";
    default: return "BWTRSCALE";
  }
}

// Fits a plain record to the host's interface for custom data. The overloads of Write, Read and
// Order are picked by the Record type, so a further record type needs all three, an equality
// operator and a case in MakeGadgetDataClass.
template <typename Record>
class GadgetDataClass : public CustomDataTypeClass {
public:
  explicit GadgetDataClass(Int32 id) : _id(id) {}
  Int32 GetId() override { return _id; }
  // With nothrow, a failed allocation reaches the host as null and not as an exception.
  CustomDataType* AllocData() override { return new (std::nothrow) Record(); }
  void FreeData(CustomDataType* data) override { delete static_cast<Record*>(data); }
  // The casts yield null for a null pointer as well as for a record of another type, so both are
  // refused before dst is touched.
  Bool CopyData(const CustomDataType* src, CustomDataType* dst, AliasTrans*) override {
    const auto* s = dynamic_cast<const Record*>(src);
    auto* d = dynamic_cast<Record*>(dst);
    if (!s || !d) return false;
    *d = *s;
    return true;
  }
  // Zero means equal, and is also the answer when either side is null or of another type. Order is
  // reached only with two unequal records.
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
    // A negative level reads nothing, leaves the record as it is and still counts as success.
    if (level < 0) return true;
    // Reading into a fresh record and assigning it only at the end means that a stream that breaks
    // off halfway leaves the old data whole. It also gives fields that are not stored their
    // defaults.
    Record read;
    if (!Read(read, hf, level)) return false;
    *d = read;
    return true;
  }
  const Char* GetResourceSym() override { return DataSymbol(_id); }

private:
  Int32 _id;
};

// Null stands for an unknown id as well as for a failed allocation; both registration functions
// treat it as failure.
CustomDataTypeClass* MakeGadgetDataClass(Int32 id) {
  switch (id) {
    case ID_CALC_BLOCK_DATA: return new (std::nothrow) GadgetDataClass<CalcBlockData>(id);
    case ID_TR_SCALE_DATA: return new (std::nothrow) GadgetDataClass<TrScaleData>(id);
    case ID_INFO_SHEET_DATA: return new (std::nothrow) GadgetDataClass<InfoSheetData>(id);
    default: return nullptr;
  }
}

using gadgets::GadgetArea;
using gadgets::Format;
using gadgets::ThemeColour;
using gadgets::kAccentLift;

// ---------------------------------------------------------------- throw-ratio scale

class TrScaleGui;

// Used when the record lists fewer than two lenses; from two on, each bar takes its lens's own
// colour.
const Vector kDefaultLensColour(0.64, 0.79, 0.94);

// Draws the scale and turns mouse and key input into throw ratios. It does not change the ratio in
// its own record: a new one goes to owner->OnTrDragged. Drawing and input depend on each other,
// because DrawEditText measures the caret positions that the mouse code needs.
class TrScaleArea : public GadgetArea {
public:
  Bool GetMinSize(Int32& w, Int32& h) override {
    w = 150;
    h = 72;
    return true;
  }
  Bool Init() override {
    // The timer runs every 60 milliseconds from the start; Timer does nothing until an edit is
    // active.
    SetTimer(60);
    return GadgetArea::Init();
  }
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
  Bool InputEvent(const BaseContainer& msg) override;
  void Timer(const BaseContainer& msg) override;
  Int32 Message(const BaseContainer& msg, BaseContainer& result) override;

  // Where a throw ratio sits on the track, and the ratio under x.
  Int32 XOf(double v) const;
  double ValueAt(Int32 x) const;

  TrScaleGui* owner = nullptr;
  TrScaleData data;
  bool mixed = false;
  Int32 gadgetId = -1;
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

  // The text the field opened with. CommitEdit sends nothing while the text still equals it, so
  // opening and leaving the field does not round the ratio to three decimals.
  std::string startText;
  // The x position before each character and after the last, so one entry more than the text has
  // characters. Empty means that nothing has been measured since the edit began.
  std::vector<Int32> caretStops;
  // Where a click fell before the stops were measured, kept for the next draw; -1 when none is
  // waiting.
  Int32 pendingCaretX = -1;
  Int32 NearestStop(Int32 x) const;
  // The pointer in area pixels; false once the left button is up.
  bool PointerDown(Int32& x) const;
  // The track is logarithmic, so doubling the ratio moves the marker equally far anywhere on it.
  // The floor of 1e-6 keeps the logarithm finite for a zero or negative minimum.
  double LnMin() const { return std::log(std::max(data.rangeMin, 1e-6)); }
  // The result lies above LnMin even for an empty or reversed range, because XOf divides by the
  // difference of the two.
  double LnTop() const {
    const double top = std::log(std::max(data.rangeMax, 1.0001 * data.rangeMin));
    return top > LnMin() ? top : LnMin() + 0.001;
  }
  // The track's width between margins of 10 pixels. It is at least 1, since ValueAt divides by it.
  Int32 Span() const { return std::max<Int32>(GetWidth(), 21) - 20; }
  void DrawTrack(Int32 x2);
  void DrawTicks(const gadgets::Palette& p);
};

class TrScaleGui : public gadgets::RecordGui<TrScaleGui, TrScaleData, TrScaleArea, ID_TR_SCALE_DATA, 72> {
public:
  using RecordGui::RecordGui;

  // The one way a new throw ratio leaves the gadget. A drag over mixed values does
  // nothing until its release.
  void OnTrDragged(double ratio, bool dragging) {
    if (dragging && mixed) return;
    // Zero, negative and NaN ratios all fail the test and become 0.001, so the ratio sent is
    // positive.
    data.throwRatio = ratio > 0.0 ? ratio : 0.001;
    SendRecord(&dragging);
  }
};

// Maps by the share of the logarithmic range. With a width of 220 (Span 200) and a range of 1 to
// 4, a ratio of 2 lies halfway, at pixel 110. Ratios outside the range land on the nearer end.
Int32 TrScaleArea::XOf(double v) const {
  const double t = std::clamp((std::log(std::max(v, 1e-6)) - LnMin()) / (LnTop() - LnMin()), 0.0, 1.0);
  return Int32(10 + Span() * t);
}

// The inverse of XOf: in the same example pixel 110 gives 2 again.
double TrScaleArea::ValueAt(Int32 x) const {
  const double t = std::clamp(double(x - 10) / Span(), 0.0, 1.0);
  const double v = std::exp(LnMin() + (LnTop() - LnMin()) * t);
  // Brings the result back into the record's own range after the rounding of exp and the limits in
  // LnMin and LnTop. The inner max keeps the bounds in order for a reversed range, as std::clamp
  // is undefined otherwise.
  return std::clamp(v, data.rangeMin, std::max(data.rangeMin, data.rangeMax));
}

void TrScaleArea::DrawTrack(Int32 x2) {
  Fill(10, 32, x2, 49, background * 0.93 + text * 0.07);
  Fill(10, 41, x2, 41, background * 0.68 + text * 0.32);
}

void TrScaleArea::DrawTicks(const gadgets::Palette& p) {
  const trscale::TickList ticks = trscale::Ticks(data.rangeMin, data.rangeMax);
  const size_t n = ticks.values.size();
  const Int32 w = GetWidth();
  DrawSetFont(FONT_CAPTION);
  // Room kept at the right end for the last label.
  const Int32 maxW = TextWidth(trscale::Label(ticks, n - 1));
  Int32 prevRight = 0;
  for (size_t i = 0; i < n; ++i) {
    const double v = ticks.values[i];
    // The list can hold the low end twice: for 1 to 10 it starts 1, 1, 2. A value within 0.01
    // percent of the one before is the same tick.
    if (i > 0 && v <= 1.0001 * ticks.values[i - 1]) continue;
    const Int32 x = XOf(v);
    Fill(x, 51, x, 54, p.text60);
    const std::string label = trscale::Label(ticks, i);
    const Int32 lw = TextWidth(label);
    // The label is centred on its tick and then pushed inside the area. Applying the 0 limit last
    // lets a label wider than the area start at its left edge.
    const Int32 lx = std::max<Int32>(0, std::min<Int32>(x - lw / 2, w - lw));
    // The two end labels are exempt. One in between needs more than 4 pixels to the last label
    // drawn and to the room kept at the right. Its tick mark is already painted, so only the text
    // is left out.
    if (i != 0 && i != n - 1 && !(lx > prevRight + 4 && lx + lw + 4 < w - maxW)) continue;
    const double decade = v > 0.0 ? std::log10(v) : 0.5;
    // Powers of ten get the brighter text. The tolerance is in decades: 9.8 still counts as 10,
    // 9.5 does not.
    const bool power = v > 0.0 && std::abs(decade - std::round(decade)) <= 0.02;
    DrawSetTextCol(power ? p.text95 : p.text38, p.background);
    Text(label, lx, 55);
    prevRight = lx + lw;
  }
}

// Paints from back to front, so the order of the steps decides what covers what. With mixed values
// it stops after the value box and a bare track: lenses, marker and ticks are not drawn.
void TrScaleArea::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  OffScreenOn();
  const gadgets::Palette palette = ReadPalette();
  const Int32 w = GetWidth(), h = GetHeight();
  Fill(0, 0, w - 1, h - 1, background);
  const bool editable = data.editable != 0;
  const Int32 h0 = DrawGetFontHeight();
  DrawSetFont(FONT_LIST_BOLD);
  DrawSetTextCol(editable ? Mix(0.95) : Mix(0.38), background);
  const String heading("Throw Ratio");
  const Int32 tw = DrawGetTextWidth(heading);
  DrawText(heading, 10, (24 - h0) / 2);
  // The last pixel of the track, inclusive: a width of 220 gives 10 to 209, the 200 pixels that
  // Span counts.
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
  const std::string value = Format("%.3f", data.throwRatio);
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

  const std::string name = trscale::LensName(data.lensName.data(), data.lensName.size());
  if (!name.empty()) {
    DrawSetFont(FONT_CAPTION);
    DrawSetTextCol(Mix(0.6), background);
    Text(Fit(name, w - tw - 118), tw + 26, (24 - DrawGetFontHeight()) / 2);
  }

  DrawTrack(x2);

  // One bar per lens; a fixed lens is two pixels wide.
  const Int32 count = std::clamp<Int32>(data.lensCount, 0, TrScaleData::kMaxLenses);
  // Gives a lens's bar in pixels, or false when it has no positive ratio. A missing end is taken
  // from the other: 0 and 1.5 make a fixed lens at 1.5. Swapped ends are put in order.
  auto span = [&](const TrScaleLens& s, Int32& xl, Int32& xh) {
    const double a = s.ratioMin > 0.0 ? s.ratioMin : s.ratioMax;
    if (!(a > 0.0)) return false;
    const double b = s.ratioMax > 0.0 ? s.ratioMax : a;
    xl = XOf(std::min(a, b));
    xh = XOf(std::max(a, b));
    return true;
  };
  for (Int32 i = 0; i < count; ++i) {
    const TrScaleLens& s = data.lenses[size_t(i)];
    Int32 xl = 0, xh = 0;
    if (!span(s, xl, xh)) continue;
    Vector c = count >= 2 ? Vector(s.color[0], s.color[1], s.color[2]) : kDefaultLensColour;
    if (!editable) {
      // A read-only scale keeps 15 percent of the colour and takes the rest from its brightness.
      // Pure red has g = 0.255 and becomes (0.405, 0.255, 0.255).
      const double g = 0.85 * (0.3 * c.x + 0.59 * c.y + 0.11 * c.z);
      c = Vector(g, g, g) + c * 0.15;
    }
    if (xh - xl < 2) Fill(xl - 1, 35, xl, 45, c);
    else Fill(xl, 35, xh - 1, 45, c);
  }

  const Vector marker = editable ? Vector(1, 1, 1) : Mix(0.55);
  if (count >= 2) {
    for (Int32 i = 0; i < count; ++i) {
      const TrScaleLens& s = data.lenses[size_t(i)];
      if (!s.isCurrent) continue;
      Int32 xl = 0, xh = 0;
      if (span(s, xl, xh)) {
        // A narrow bar gets a wider frame around its middle so that the outline does not cover it:
        // 100 to 102 becomes 98 to 104.
        if (xh - xl <= 5) {
          const Int32 c = (xl + xh) / 2;
          xl = c - 3;
          xh = c + 3;
        }
        StrokeRect(xl - 1, 31, xh - xl + 2, 20, marker);
      }
      // Only the first lens marked as current counts, even if it has no usable ratio and so gets
      // no frame.
      break;
    }
  }

  // Comes after the bars and the frame so that the marker lies on top of them.
  const Int32 x = XOf(data.throwRatio);
  Fill(x - 1, 26, x, 51, marker);
  Fill(x - 4, 25, x + 3, 26, marker);

  DrawTicks(palette);
}

// Keys are taken only while the field is open; otherwise false leaves them to the host. The left
// button works the value box or the track, and neither while the record is read-only.
Bool TrScaleArea::InputEvent(const BaseContainer& msg) {
  if (!owner) return false;
  if (msg.GetInt32(INPUT_DEVICE) == INPUT_DEVICE_KEYBOARD_EVENT) return edit.active ? KeyEvent(msg) : false;
  if (msg.GetInt32(INPUT_DEVICE) != INPUT_DEVICE_MOUSE || msg.GetInt32(INPUT_CHANNEL) != INPUT_MOUSE_LEFT)
    return false;
  if (data.editable == 0) return false;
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
  // What was typed is sent before the same click goes on to start a drag on the track.
  if (edit.active) CommitEdit();
  // A drag cannot replace values that differ; only typing can.
  if (mixed || y < 28 || y > 54) return false;
  if (doubleClick) {
    BeginEdit();
    return true;
  }
  // The whole drag is one edit: every step says it is still under way, the release not.
  owner->OnTrDragged(ValueAt(x), true);
  // The loop holds the call until the button is released and sends a step only when the pointer
  // has moved, sleeping in between so as not to keep a core busy. The closing call repeats the
  // last ratio, so a plain click also ends its edit.
  Int32 last = x;
  for (Int32 now = x; PointerDown(now);) {
    if (now == last) {
      GeSleep(1);
      continue;
    }
    last = now;
    owner->OnTrDragged(ValueAt(now), true);
  }
  owner->OnTrDragged(ValueAt(last), false);
  return true;
}

bool TrScaleArea::PointerDown(Int32& x) const {
  BaseContainer state;
  // A failed query counts as a release, so the loops that poll this cannot hang on it. x is then
  // left unchanged.
  if (!GetInputState(INPUT_DEVICE_MOUSE, INPUT_MOUSE_LEFT, state) || state.GetInt32(INPUT_VALUE) == 0) return false;
  x = Int32(state.GetFloat(INPUT_X));
  Int32 y = Int32(state.GetFloat(INPUT_Y));
  Global2Local(&x, &y);
  return true;
}

// On a tie the left stop wins: with stops at 10 and 18, x = 14 gives index 0. The final min is
// needed because the stops belong to the last draw and the text may have become shorter since.
Int32 TrScaleArea::NearestStop(Int32 x) const {
  Int32 best = 0;
  for (Int32 i = 1; i < Int32(caretStops.size()); ++i)
    if (std::abs(caretStops[size_t(i)] - x) < std::abs(caretStops[size_t(best)] - x)) best = i;
  return std::min(best, Int32(edit.text.size()));
}

void TrScaleArea::Timer(const BaseContainer&) {
  if (edit.active && !EditTick()) CommitEdit();  // the user went on to another field: what was typed counts
}

Int32 TrScaleArea::Message(const BaseContainer& msg, BaseContainer& result) {
  // These conditions match the ones under which InputEvent starts a drag, including the band from
  // 28 to 54; change them together, or the cursor will promise a drag that does not come.
  if (msg.GetId() == BFM_GETCURSORINFO && !mixed && data.editable != 0 && !edit.active) {
    Int32 x = msg.GetInt32(3), y = msg.GetInt32(4);
    Global2Local(&x, &y);
    if (x >= 0 && x < GetWidth() && y >= 28 && y <= 54) {
      result = BaseContainer(BFM_GETCURSORINFO);
      result.SetInt32(RESULT_CURSOR, 16);
      return true;
    }
  }
  return GadgetArea::Message(msg, result);
}

// Selected characters do not count because typing replaces them: with all of 1.500 selected a new
// point is allowed, with only a caret in it none is. A comma counts as a point, since CommitEdit
// turns it into one.
bool TrScaleArea::HasPointOutsideSelection() const {
  const size_t lo = size_t(std::min(edit.caret, edit.anchor)), hi = size_t(std::max(edit.caret, edit.anchor));
  for (size_t i = 0; i < edit.text.size(); ++i)
    if ((i < lo || i >= hi) && (edit.text[i] == '.' || edit.text[i] == ',')) return true;
  return false;
}

// Every path returns true, so no key is passed back to the host while the field is open.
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
    // Without a selection the clipboard stays as it is, but the key is still consumed below.
    if ((copy || cut) && hi > lo) {
      CopyStringToClipboard(String(edit.text.substr(lo, hi - lo).c_str()));
      if (cut) edit.Replace({});
    } else if (paste) {
      String clip;
      std::string kept;
      bool point = HasPointOutsideSelection();
      if (GetStringFromClipboard(clip)) {
        // Characters that do not fit are dropped one by one, not the whole paste: "f/1,8 m" leaves
        // "1,8". At most 16 are kept.
        for (char c : clip.GetUtf8()) {
          if (kept.size() >= 16) break;
          if (c >= '0' && c <= '9') kept += c;
          else if ((c == '.' || c == ',') && !point) {
            kept += c;
            point = true;
          }
        }
      }
      // When nothing usable was pasted, the selection stays and is not wiped.
      if (!kept.empty()) edit.Replace(kept);
    }
    if (copy || cut || paste) {
      caretVisible = true;
      blinkTicks = 0;
      Redraw();
      return true;
    }
  }
  const std::string typed = msg.GetString(INPUT_ASCII).GetUtf8();
  std::string allowed;
  if (!typed.empty()) {
    // Looking at the first byte is enough: digits and points are single bytes, and no byte of a
    // longer UTF-8 character can match them. Other keys reach edit.Key with no text to insert.
    const char c = typed[0];
    if ((c >= '0' && c <= '9') || ((c == '.' || c == ',') && !HasPointOutsideSelection())) allowed = std::string(1, c);
  }
  edit.Key(channel, qualifiers, allowed);
  caretVisible = true;
  blinkTicks = 0;
  Redraw();
  return true;
}

void TrScaleArea::BeginEdit() {
  // Differing values open an empty field. startText is then empty too, so leaving without typing
  // changes none of them.
  edit.text = mixed ? std::string() : Format("%.3f", data.throwRatio);
  edit.active = true;
  // Anchor at the start and caret at the end select the whole text, so the first key typed
  // replaces it.
  edit.anchor = 0;
  edit.caret = Int32(edit.text.size());
  startText = edit.text;
  // The old stops belong to another text. While the list is empty, DragCaret waits for the next
  // draw.
  caretStops.clear();
  pendingCaretX = -1;
  caretVisible = true;
  hadFocus = false;
  blinkTicks = 0;
  if (GeDialog* dialog = GetDialog(); dialog && gadgetId >= 0) dialog->Activate(gadgetId);
  Redraw();
}

// Discards the text without sending it, which is all Escape does.
void TrScaleArea::CloseEdit() {
  edit = BwInlineEdit();
  hadFocus = false;
  startText.clear();
  caretStops.clear();
  pendingCaretX = -1;
  Redraw();
}

void TrScaleArea::CommitEdit() {
  if (!edit.active) return;
  if (edit.text != startText && owner) {
    std::string typed = edit.text;
    std::replace(typed.begin(), typed.end(), ',', '.');
    if (std::any_of(typed.begin(), typed.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      double v = 0.0;
      if (gadgets::ParseTypedNumber(typed, v) && v > 0.0) {
        // A value typed over differing projectors goes out as typed.
        if (!mixed) v = std::clamp(v, data.rangeMin, std::max(data.rangeMin, data.rangeMax));
        // The edit is closed before the ratio is sent, so that nothing set off by OnTrDragged
        // finds it active and commits it a second time.
        CloseEdit();
        owner->OnTrDragged(v, false);
        return;
      }
    }
  }
  CloseEdit();
}

void TrScaleArea::DragCaret(Int32 x, bool extend) {
  // On the click that opens the field no text has been measured yet. The position is kept for
  // DrawEditText, and selecting by drag needs another press.
  if (caretStops.empty()) {
    pendingCaretX = x;
    Redraw();
    return;
  }
  edit.caret = NearestStop(x);
  // With Shift the anchor stays where it was, so the click extends the selection.
  if (!extend) edit.anchor = edit.caret;
  caretVisible = true;
  Redraw();
  // Held down, the caret follows the pointer and the anchor stays: a selection.
  for (Int32 now = x; PointerDown(now);) {
    const Int32 stop = NearestStop(now);
    if (stop != edit.caret) {
      edit.caret = stop;
      Redraw();
    } else {
      GeSleep(1);
    }
  }
}

// Draws the text right-aligned and records caretStops on the way; the mouse code has no other
// source for them. Counting bytes as characters works because the text holds only ASCII.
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
    // Moving the anchor as well undoes the full selection that BeginEdit made.
    edit.caret = edit.anchor = best;
  }
  const size_t lo = size_t(std::min(edit.caret, edit.anchor)), hi = size_t(std::max(edit.caret, edit.anchor));
  const Vector selection = back * 0.45 + kAccentLift * 0.55;
  // Text before, inside and after the selection. With characters 2 to 5 of "1.500" selected these
  // are 0-2, 2-5 and an empty rest, which is skipped; without a selection the middle part is
  // empty.
  const std::pair<size_t, size_t> parts[] = {{0, lo}, {lo, hi}, {hi, edit.text.size()}};
  for (int i = 0; i < 3; ++i) {
    const auto [a, b] = parts[i];
    if (b <= a) continue;
    DrawSetTextCol(colour, i == 1 ? selection : back);
    DrawText(String(edit.text.substr(a, b - a).c_str()), caretStops[a], ty);
  }
  if (fh > 0 && caretVisible) Fill(caretStops[size_t(edit.caret)], ty, caretStops[size_t(edit.caret)], ty + fh - 1, colour);
}

// ---------------------------------------------------------------- GUI plug-ins

using NewGui = iCustomGui* (*)(const BaseContainer&, CustomGuiData*);

iCustomGui* NewTrScaleGui(const BaseContainer& settings, CustomGuiData* plugin) {
  return new (std::nothrow) TrScaleGui(settings, plugin);
}

// One class serves all three GUIs, which differ only in the values passed in and in the function
// that creates them.
class GadgetGuiData : public CustomGuiData {
public:
  GadgetGuiData(Int32 id, Int32 dataType, const Char* symbol, NewGui make)
      : _id(id), _dataType(dataType), _symbol(symbol), _make(make) {}
  Int32 GetId() override { return _id; }
  iCustomGui* Alloc(const BaseContainer& settings) override { return _make(settings, this); }
  void Free(iCustomGui* gui, void*) override { delete gui; }
  const Char* GetResourceSym() override { return _symbol; }
  Int32 GetResourceDataType(Int32*& table) override {
    // The host gets the address of a member, so the table lives as long as this object.
    table = &_dataType;
    return 1;
  }

private:
  Int32 _id;
  Int32 _dataType;
  const Char* _symbol;
  NewGui _make;
};

// Any id other than the first two gives the scale's GUI, so null here can only mean a failed
// allocation.
CustomGuiData* MakeGuiData(Int32 gui) {
  switch (gui) {
    case ID_INFO_SHEET_GUI:
      return new (std::nothrow) GadgetGuiData(gui, ID_INFO_SHEET_DATA, "BWINFOSHEETGUI", NewInfoSheetGui);
    case ID_CALCULATION_BLOCK_GUI:
      return new (std::nothrow) GadgetGuiData(gui, ID_CALC_BLOCK_DATA, "BWCALCBLOCKGUI", NewCalcBlockGui);
    default: return new (std::nothrow) GadgetGuiData(gui, ID_TR_SCALE_DATA, "BWTRSCALEGUI", NewTrScaleGui);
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
  // Static because the installed libraries have to outlive this call.
  static C4DLibrary infoLib, calcLib, trScaleLib;
  const Gadget gadgets[] = {
      {"Projector Info Sheet", ID_INFO_SHEET_DATATYPE, ID_INFO_SHEET_GUI, 1, &infoLib},
      {"Projector Calculation Block", ID_CALCULATION_BLOCK_DATATYPE, ID_CALCULATION_BLOCK_GUI, 0, &calcLib},
      {"Projector Throw Ratio Scale", ID_THROW_RATIO_SCALE_DATATYPE, ID_THROW_RATIO_SCALE_GUI, 0, &trScaleLib},
  };
  constexpr Int32 kLibrarySize = 520;
  Bool ok = false;
  // Each gadget installs its library, then its data type, then its GUI. The first failure ends the
  // whole run and leaves what was registered before it in place.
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

namespace trscale {

std::string TrFormatFixed(double v, int decimals, bool trim) {
  std::string text = FormatText("%.*f", decimals, v);
  const size_t point = text.find('.');
  // One decimal always remains: "2.500" becomes "2.5" and "2.000" becomes "2.0".
  if (trim && point != std::string::npos)
    while (text.size() > point + 2 && text.back() == '0') text.pop_back();
  return text;
}

// The choice is made on the unrounded value, so 9.96 prints as "10.0" while 10 prints as "10".
std::string TrFormatRatio(double v) { return gadgets::Format(v < 1.0 ? "%.2f" : v < 10.0 ? "%.1f" : "%.0f", v); }

// Returns the ends and the ticks between them in rising order. There are always at least two
// values, so DrawTicks may ask for the last one. A range that is empty or does not start above
// zero gets just its ends.
TickList Ticks(double lo, double hi) {
  TickList t;
  t.values.push_back(lo);
  if (lo > 0.0 && lo < hi) {
    // A range of up to a factor of 3 gets even steps, a wider one gets round numbers in each
    // decade.
    if (3.0 * lo >= hi) {
      const double raw = (hi - lo) / 8.0;
      const double base = std::pow(10.0, std::floor(std::log10(raw)));
      const double f = raw / base;
      // Rounds the step up to 1, 2, 5 or 10 times a power of ten. For 1.2 to 2.4 the raw step is
      // 0.15, so f is 1.5 and the step 0.2, with ticks at 1.4, 1.6 and so on up to 2.2.
      t.step = base * (f <= 1.0 ? 1.0 : f <= 2.0 ? 2.0 : f <= 5.0 ? 5.0 : 10.0);
      // About eight steps fit; counted, so that a range too far out for a step to change
      // the tick still ends.
      const double first = std::ceil(lo / t.step);
      for (int j = 0; j < 12; ++j) {
        const double v = (first + j) * t.step;
        if (!(v < hi)) break;
        // Ticks within a twentieth of a step of either end are left out, as is one that does not
        // rise above the tick before it.
        if (v > lo + 0.05 * t.step && v < hi - 0.05 * t.step && v > t.values.back()) t.values.push_back(v);
      }
    } else {
      // 0.5 to 5 gives 0.5, 0.7, 1, 2, 3 and 5. The small tolerance lets a tick that rounding
      // moved just past an end still count. The step is not set here, which makes Label use
      // TrFormatRatio.
      for (int i = int(std::floor(std::log10(lo))); i <= int(std::ceil(std::log10(hi))); ++i)
        for (int m : {1, 2, 3, 5, 7}) {
          const double v = m * std::pow(10.0, i);
          if (v >= 0.999 * lo && v <= 1.001 * hi) t.values.push_back(v);
        }
    }
  }
  t.values.push_back(hi);
  std::sort(t.values.begin(), t.values.end());
  // A generated tick next to the top end gives way to the end itself, so that the range's
  // top keeps its label at the right end.
  const size_t n = t.values.size();
  if (n >= 3 && t.values[n - 1] <= 1.0001 * t.values[n - 2]) t.values.erase(t.values.end() - 2);
  return t;
}

std::string Label(const TickList& ticks, size_t i) {
  const double v = ticks.values[i];
  if (!(ticks.step > 0.0)) return TrFormatRatio(v);
  // As many decimals as the step needs: 0.2 gives 1, 0.05 gives 2. The tiny offset keeps rounding
  // noise in the logarithm from giving a step of 0.1 a second decimal.
  const int d = std::max(1, int(std::ceil(-1e-6 - std::log10(ticks.step))));
  const bool end = i == 0 || i + 1 == ticks.values.size();
  // The ends need not be multiples of the step, so they get one more decimal, trimmed if it is
  // zero: with a step of 0.2, 1.25 stays "1.25" and 1.2 prints as "1.2".
  return end ? TrFormatFixed(v, d + 1, true) : TrFormatFixed(v, d, false);
}

std::string LensName(const char* bytes, size_t capacity) {
  // strnlen stops at the capacity, because a full buffer may have no terminating zero.
  std::string name(bytes, strnlen(bytes, capacity));
  // Drop a character the writer cut short.
  size_t lead = name.size();
  while (lead > 0 && (static_cast<unsigned char>(name[lead - 1]) & 0xC0) == 0x80) --lead;
  // lead - 1 is now the first byte of the last UTF-8 character. That byte tells how many bytes
  // belong to it; if fewer are there, the remainder is removed. An "é" cut after its first byte
  // needs 2 and has 1, so it goes.
  if (lead > 0) {
    const unsigned char c = static_cast<unsigned char>(name[lead - 1]);
    const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (name.size() - (lead - 1) < need) name.erase(lead - 1);
  }
  return name;
}

} // namespace trscale

} // namespace cinema
