// The throw-ratio scale gadget: the lens's throw-ratio range as a logarithmic track with
// ticks, the projector's ratio as a marker to drag, a value field to type into, and the
// lenses of a stack as coloured marks. Every change goes to the projector as a whole
// record. Main thread only.
#include "gadgets/tr_scale_gadget.h"

#include "gadgets/am_gadget_area.h"
#include "gadgets/bw_inline_edit.h"
#include "optics/gadget_data.h"
#include "gadgets/tr_scale_ticks.h"
#include "widgets/field.h"
#include "widgets/hit.h"

#include <cinema/basedraw.h>
#include <cinema/customgui.h>
#include <cinema/dialogs.h>
#include <cinema/general.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

namespace cinema {
namespace {

using gadgets::GadgetArea;
using gadgets::Format;
using gadgets::kFit;
using widgets::kIndigoLift;
using widgets::ThemeColour;

// The area keeps a pointer to the gui, while the gui's base class takes the area as a template
// argument, so one of them has to be declared ahead. The area methods that call through owner have
// their bodies below both classes.
class TrScaleGui;

// What a press on the scale means.
enum class TrScaleAction { None, Field, Track };

// The bar's colour when the record holds fewer than two lenses; from two on, each lens brings its
// own.
const Vector kDefaultLensColour(0.64, 0.79, 0.94);

// The part that is drawn and clicked. Drawing, mouse and keyboard all work on data, mixed and
// edit, and a new ratio leaves only through owner->OnTrDragged. Drawing is not passive: while an
// edit is active it also fills caretStops, which the mouse code needs to turn a pointer position
// into a caret.
class TrScaleArea : public GadgetArea {
public:
  Bool GetMinSize(Int32& w, Int32& h) override {
    w = 150;
    h = 72;
    return true;
  }
  Bool Init() override {
    // Timer is where an edit that the user has left gets committed, so it needs an interval to be
    // called at all.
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

  // While this is null, InputEvent refuses all input and CommitEdit closes the field without
  // sending.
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
  // The action of a press at (x, y): the value field, or the track a drag sets the ratio on.
  widgets::Hit<TrScaleAction> PressAt(Int32 x, Int32 y) const;
  Bool KeyEvent(const BaseContainer& msg);
  // What the field may take besides digits: one decimal point.
  bool HasPointOutsideSelection() const;

  std::string startText;
  // The pixel positions the caret can take, filled by DrawEditText. Empty from BeginEdit until the
  // next draw; a press in between waits in pendingCaretX, where -1 means none.
  std::vector<Int32> caretStops;
  Int32 pendingCaretX = -1;
  Int32 NearestStop(Int32 x) const { return widgets::NearestStop(caretStops, x, Int32(edit.text.size())); }
  // The pointer in area pixels; false once the left button is up.
  bool PointerDown(Int32& x) const;
  double LnMin() const { return std::log(std::max(data.rangeMin, 1e-6)); }
  // Kept strictly above LnMin, because XOf divides by the difference. A range of 2.0 to 2.0 is
  // treated as 2.0 to 2.0002; where even that gives nothing, as with a rangeMin of 0, the top is
  // LnMin plus 0.001.
  double LnTop() const {
    const double top = std::log(std::max(data.rangeMax, 1.0001 * data.rangeMin));
    return top > LnMin() ? top : LnMin() + 0.001;
  }
  // The track's length between margins of 10 pixels, at least 1 so that ValueAt can divide by it
  // before the area has a real width.
  Int32 Span() const { return std::max<Int32>(GetWidth(), 21) - 20; }
  bool LensSpan(const TrScaleLens& lens, Int32& xl, Int32& xh) const;
  void DrawValueField(const widgets::Palette& p, Int32 h0);
  void DrawTrack(Int32 x2);
  void DrawLenses(Int32 count);
  void DrawMarkers(Int32 count, const Vector& marker);
  void DrawTicks(const widgets::Palette& p);
};

class TrScaleGui : public gadgets::RecordGui<TrScaleGui, TrScaleData, TrScaleArea, ID_TR_SCALE_DATA, 72> {
public:
  using RecordGui::RecordGui;

  // The one way a new throw ratio leaves the gadget. A drag over mixed values does
  // nothing until its release.
  void OnTrDragged(double ratio, bool dragging) {
    if (dragging && mixed) return;
    // Zero, a negative number and NaN all fail this test and go out as 0.001, so the record is
    // never sent with a ratio that has no logarithm.
    data.throwRatio = ratio > 0.0 ? ratio : 0.001;
    SendRecord(&dragging);
  }
};

// Equal factors take equal distances. With a range of 1 to 4 and a width of 220, Span is 200 and a
// ratio of 2 lies at t = 0.5, so x = 110. Values outside the range land on the nearer end.
Int32 TrScaleArea::XOf(double v) const {
  const double t = std::clamp((std::log(std::max(v, 1e-6)) - LnMin()) / (LnTop() - LnMin()), 0.0, 1.0);
  return Int32(10 + Span() * t);
}

// The inverse of XOf: in the same range, x = 110 gives 2 again. The last clamp is needed because
// exp of a log can round past an end and LnTop may lie above rangeMax; its inner max keeps the
// bounds in order, which std::clamp requires.
double TrScaleArea::ValueAt(Int32 x) const {
  const double t = std::clamp(double(x - 10) / Span(), 0.0, 1.0);
  const double v = std::exp(LnMin() + (LnTop() - LnMin()) * t);
  return std::clamp(v, data.rangeMin, std::max(data.rangeMin, data.rangeMax));
}

void TrScaleArea::DrawTrack(Int32 x2) {
  paint.Fill(10, 32, x2, 49, palette.background * 0.93 + palette.text * 0.07);
  paint.Fill(10, 41, x2, 41, palette.background * 0.68 + palette.text * 0.32);
}

void TrScaleArea::DrawTicks(const widgets::Palette& p) {
  const trscale::TickList ticks = trscale::Ticks(data.rangeMin, data.rangeMax);
  const size_t n = ticks.values.size();
  const Int32 w = GetWidth();
  DrawSetFont(FONT_CAPTION);
  // Room kept at the right end for the last label.
  const Int32 maxW = paint.TextWidth(trscale::Label(ticks, n - 1));
  // The right edge of the last label drawn, not of the last tick: a tick whose label is left out
  // keeps its line and takes no room.
  Int32 prevRight = 0;
  for (size_t i = 0; i < n; ++i) {
    const double v = ticks.values[i];
    // Ticks always holds both ends, so a range of no width yields the same value twice; the second
    // is skipped.
    if (i > 0 && v <= 1.0001 * ticks.values[i - 1]) continue;
    const Int32 x = XOf(v);
    paint.Fill(x, 51, x, 54, p.Mix(0.6));
    const std::string label = trscale::Label(ticks, i);
    const Int32 lw = paint.TextWidth(label);
    const Int32 lx = std::max<Int32>(0, std::min<Int32>(x - lw / 2, w - lw));
    // The first and last labels are always drawn. One in between needs more than 4 pixels to the
    // label before it and to the room kept for the last one.
    if (i != 0 && i != n - 1 && !(lx > prevRight + 4 && lx + lw + 4 < w - maxW)) continue;
    // Powers of ten are drawn brighter. The tolerance is on the logarithm, so an end at 1.04
    // (0.017) still counts as 1 and one at 1.06 (0.025) does not. Without a logarithm, 0.5 stands
    // in as a value far from any whole number.
    const double decade = v > 0.0 ? std::log10(v) : 0.5;
    const bool power = v > 0.0 && std::abs(decade - std::round(decade)) <= 0.02;
    DrawSetTextCol(power ? p.Mix(0.95) : p.Mix(0.38), p.background);
    paint.Put(lx, 55, label);
    prevRight = lx + lw;
  }
}

// A missing end takes the value of the other: ratioMin 0 with ratioMax 1.5 is drawn as a fixed
// lens at 1.5. With neither given there is nothing to draw and xl and xh stay as they were. Ends
// in the wrong order are swapped.
bool TrScaleArea::LensSpan(const TrScaleLens& s, Int32& xl, Int32& xh) const {
  const double a = s.ratioMin > 0.0 ? s.ratioMin : s.ratioMax;
  if (!(a > 0.0)) return false;
  const double b = s.ratioMax > 0.0 ? s.ratioMax : a;
  xl = XOf(std::min(a, b));
  xh = XOf(std::max(a, b));
  return true;
}

void TrScaleArea::DrawValueField(const widgets::Palette& p, Int32 h0) {
  const Int32 w = GetWidth();
  const bool editable = data.editable != 0;
  const Vector box = ThemeColour(THEME_EDIT_BACKGROUND, Vector(0.03, 0.03, 0.04));
  const Vector fieldText = ThemeColour(THEME_EDIT_TEXT, p.Mix(0.95));
  // No number is shown for differing values, but the field still opens for typing, since a typed
  // value may replace them all.
  if (mixed) {
    if (editable || edit.active) paint.Fill(w - 86, 2, w - 11, 21, box);
    if (edit.active) {
      DrawEditText(w - 86, 2, 76, 20, box, fieldText);
    } else {
      DrawSetFont(FONT_LIST);
      DrawSetTextCol(p.Mix(0.38), COLOR_TRANS);
      paint.PutRight(w - 16, (20 - DrawGetFontHeight()) / 2 + 2, "Mixed");
    }
    if (editable || edit.active) paint.Frame(w - 86, 2, 76, 20, kIndigoLift);
    return;
  }
  DrawSetFont(FONT_LIST_BOLD);
  const std::string value = Format("%.3f", data.throwRatio);
  if (edit.active) {
    paint.Fill(w - 86, 2, w - 11, 21, box);
    DrawEditText(w - 86, 2, 76, 20, box, fieldText);
    paint.Frame(w - 86, 2, 76, 20, kIndigoLift);
  } else if (editable) {
    paint.Fill(w - 86, 2, w - 11, 21, box);
    DrawSetTextCol(p.Mix(0.95), COLOR_TRANS);
    paint.PutRight(w - 16, (20 - DrawGetFontHeight()) / 2 + 2, value);
    paint.Frame(w - 86, 2, 76, 20, kIndigoLift);
  } else {
    DrawSetTextCol(p.Mix(0.38), p.background);
    paint.PutRight(w - 10, (24 - h0) / 2, value);
  }
}

// One bar per lens; a fixed lens is two pixels wide. Greyed when the ratio cannot be set.
void TrScaleArea::DrawLenses(Int32 count) {
  for (Int32 i = 0; i < count; ++i) {
    const TrScaleLens& s = data.lenses[size_t(i)];
    Int32 xl = 0, xh = 0;
    if (!LensSpan(s, xl, xh)) continue;
    Vector c = count >= 2 ? Vector(s.color[0], s.color[1], s.color[2]) : kDefaultLensColour;
    // The grey carries 85 percent of the colour's brightness and the colour itself the other 15,
    // so lenses keep their relative brightness. Pure red becomes (0.405, 0.255, 0.255).
    if (data.editable == 0) {
      const double g = 0.85 * (0.3 * c.x + 0.59 * c.y + 0.11 * c.z);
      c = Vector(g, g, g) + c * 0.15;
    }
    if (xh - xl < 2) paint.Fill(xl - 1, 35, xl, 45, c);
    else paint.Fill(xl, 35, xh - 1, 45, c);
  }
}

// The current lens of a stack framed, and the projector's ratio as a T-shaped marker.
void TrScaleArea::DrawMarkers(Int32 count, const Vector& marker) {
  if (count >= 2) {
    for (Int32 i = 0; i < count; ++i) {
      const TrScaleLens& s = data.lenses[size_t(i)];
      if (!s.isCurrent) continue;
      Int32 xl = 0, xh = 0;
      if (LensSpan(s, xl, xh)) {
        // A narrow lens would vanish under the marker, so its frame is widened about the middle:
        // xl = xh = 100 becomes 97 to 103.
        if (xh - xl <= 5) {
          const Int32 c = (xl + xh) / 2;
          xl = c - 3;
          xh = c + 3;
        }
        paint.Frame(xl - 1, 31, xh - xl + 2, 20, marker);
      }
      break;
    }
  }
  // XOf clamps, so a ratio outside the range puts the marker at an end while the value field still
  // shows the true number.
  const Int32 x = XOf(data.throwRatio);
  paint.Fill(x - 1, 26, x, 51, marker);
  paint.Fill(x - 4, 25, x + 3, 26, marker);
}

void TrScaleArea::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  OffScreenOn();
  const widgets::Palette& p = ReadPalette();
  const Vector& background = p.background;
  const Int32 w = GetWidth(), h = GetHeight();
  paint.Fill(0, 0, w - 1, h - 1, background);
  const bool editable = data.editable != 0;
  const Int32 h0 = DrawGetFontHeight();
  DrawSetFont(FONT_LIST_BOLD);
  DrawSetTextCol(editable ? p.Mix(0.95) : p.Mix(0.38), background);
  const String heading("Throw Ratio");
  const Int32 tw = DrawGetTextWidth(heading);
  DrawText(heading, 10, (24 - h0) / 2);
  const Int32 x2 = w < 22 ? 10 : w - 11;
  DrawValueField(p, h0);
  // One lens name, one set of bars or one marker cannot stand for differing projectors, so only
  // the empty track is drawn.
  if (mixed) {
    DrawTrack(x2);
    return;
  }
  const std::string name = trscale::LensName(data.lensName.data(), data.lensName.size());
  if (!name.empty()) {
    DrawSetFont(FONT_CAPTION);
    DrawSetTextCol(p.Mix(0.6), background);
    // The name starts at tw + 26 and may be w - tw - 118 wide, so it ends at w - 92, 6 pixels
    // before the value field.
    paint.Put(tw + 26, (24 - DrawGetFontHeight()) / 2, paint.Fit(name, w - tw - 118, kFit));
  }
  DrawTrack(x2);
  const Int32 count = std::clamp<Int32>(data.lensCount, 0, TrScaleData::kMaxLenses);
  DrawLenses(count);
  DrawMarkers(count, editable ? Vector(1, 1, 1) : p.Mix(0.55));
  DrawTicks(p);
}

widgets::Hit<TrScaleAction> TrScaleArea::PressAt(Int32 x, Int32 y) const {
  const Int32 w = GetWidth();
  if (x >= w - 86 && x < w - 10 && y >= 2 && y <= 21) return {w - 86, 2, w - 10, 22, TrScaleAction::Field};
  // x is not tested: a press in the margins counts as the track, and ValueAt turns it into the
  // nearer end.
  if (y >= 28 && y <= 54) return {0, 28, w, 55, TrScaleAction::Track};
  return {};
}

Bool TrScaleArea::InputEvent(const BaseContainer& msg) {
  if (!owner) return false;
  if (msg.GetInt32(INPUT_DEVICE) == INPUT_DEVICE_KEYBOARD_EVENT) return edit.active ? KeyEvent(msg) : false;
  if (msg.GetInt32(INPUT_DEVICE) != INPUT_DEVICE_MOUSE || msg.GetInt32(INPUT_CHANNEL) != INPUT_MOUSE_LEFT)
    return false;
  if (data.editable == 0) return false;
  Int32 x = Int32(msg.GetFloat(INPUT_X));
  Int32 y = Int32(msg.GetFloat(INPUT_Y));
  Global2Local(&x, &y);
  const bool doubleClick = msg.GetBool(INPUT_DOUBLECLICK);
  const TrScaleAction press = PressAt(x, y).action;
  if (press == TrScaleAction::Field) {
    // BeginEdit empties caretStops, so after a first press DragCaret only notes the position and
    // the next draw places the caret.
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
  // A press outside the field ends typing first, so that the typed value is sent before any drag
  // starts from this press.
  if (edit.active) CommitEdit();
  // A drag cannot replace values that differ; only typing can.
  if (mixed || press != TrScaleAction::Track) return false;
  if (doubleClick) {
    BeginEdit();
    return true;
  }
  // The whole drag is one edit: every step says it is still under way, the release not.
  owner->OnTrDragged(ValueAt(x), true);
  Int32 last = x;
  for (Int32 now = x; PointerDown(now);) {
    if (now == last) {
      GeSleep(1);
      continue;
    }
    last = now;
    owner->OnTrDragged(ValueAt(now), true);
  }
  // PointerDown gives no position once the button is up, so the last one seen is sent again. This
  // goes out even if the pointer never moved, as it is what ends the edit the first step began.
  owner->OnTrDragged(ValueAt(last), false);
  return true;
}

bool TrScaleArea::PointerDown(Int32& x) const {
  BaseContainer state;
  if (!GetInputState(INPUT_DEVICE_MOUSE, INPUT_MOUSE_LEFT, state) || state.GetInt32(INPUT_VALUE) == 0) return false;
  x = Int32(state.GetFloat(INPUT_X));
  Int32 y = Int32(state.GetFloat(INPUT_Y));
  Global2Local(&x, &y);
  return true;
}

void TrScaleArea::Timer(const BaseContainer&) {
  if (edit.active && !EditTick()) CommitEdit();  // the user went on to another field: what was typed counts
}

Int32 TrScaleArea::Message(const BaseContainer& msg, BaseContainer& result) {
  // The resize cursor appears only where a drag would be accepted, so these tests have to follow
  // the refusals in InputEvent.
  if (msg.GetId() == BFM_GETCURSORINFO && !mixed && data.editable != 0 && !edit.active) {
    Int32 x = msg.GetInt32(BFM_CURSORINFO_X), y = msg.GetInt32(BFM_CURSORINFO_Y);
    Global2Local(&x, &y);
    if (x >= 0 && x < GetWidth() && PressAt(x, y).action == TrScaleAction::Track) {
      result = BaseContainer(BFM_GETCURSORINFO);
      result.SetInt32(RESULT_CURSOR, MOUSE_RESIZE_H);
      return true;
    }
  }
  return GadgetArea::Message(msg, result);
}

// What is typed replaces the selection, so a point inside it does not count. With all of "1.250"
// selected a new point is allowed; with only the caret after it, not.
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
      // The paste is reduced to digits and one point, at most 16 characters: "1.8 m" becomes
      // "1.8". A comma is kept here and turned into a point by CommitEdit.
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
      // A clipboard with nothing usable leaves the text and the selection alone.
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
  // Differing values start from an empty field. Otherwise the whole text is selected, so the first
  // key replaces it.
  edit.text = mixed ? std::string() : Format("%.3f", data.throwRatio);
  edit.active = true;
  edit.anchor = 0;
  edit.caret = Int32(edit.text.size());
  // The text is rounded to three decimals. Comparing with it on commit keeps an untouched 1.23456
  // from being sent back as 1.235.
  startText = edit.text;
  caretStops.clear();
  pendingCaretX = -1;
  caretVisible = true;
  hadFocus = false;
  blinkTicks = 0;
  if (GeDialog* dialog = GetDialog(); dialog && gadgetId >= 0) dialog->Activate(gadgetId);
  Redraw();
}

// Drops the edit without sending anything; Escape comes straight here, and CommitEdit passes
// through as well.
void TrScaleArea::CloseEdit() {
  edit = BwInlineEdit();
  hadFocus = false;
  startText.clear();
  caretStops.clear();
  pendingCaretX = -1;
  Redraw();
}

// Unchanged text, text without a digit and numbers not above zero just close the field, and the
// old ratio stays. In a range of 1.2 to 1.8, a typed "2,5" is read as 2.5 and sent as 1.8.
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
        // Closed before sending: should the send lead back to CommitEdit, it finds no active edit
        // and the value is not sent twice.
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
  edit.caret = NearestStop(x);
  // With Shift the anchor stays where it was, so the press extends the selection instead of
  // starting a new one.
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

void TrScaleArea::DrawEditText(Int32 x, Int32 y, Int32 w, Int32 h, const Vector& back, const Vector& colour) {
  widgets::FieldOptions field{.x = x, .y = y, .w = w, .h = h, .text = edit.text, .caret = edit.caret,
                              .anchor = edit.anchor, .caretVisible = caretVisible, .align = widgets::Align::Right,
                              .inset = 6, .ink = colour, .background = back,
                              .selection = back * 0.45 + kIndigoLift * 0.55, .style = widgets::FieldStyle::Segments};
  // Measured anew at each draw, since the text may have changed; the mouse code uses these
  // positions until the next draw.
  caretStops = widgets::FieldStops(paint, field);
  // field was filled from edit above, so a waiting press has to move the caret in both, or this
  // draw would still show the old one.
  if (pendingCaretX >= 0) {
    // A press before the stops were known lands now.
    edit.caret = edit.anchor = field.caret = field.anchor = NearestStop(pendingCaretX);
    pendingCaretX = -1;
  }
  widgets::DrawField(paint, field, caretStops);
}

} // namespace

// Gives null when memory runs out, rather than throwing into the caller.
iCustomGui* NewTrScaleGui(const BaseContainer& settings, CustomGuiData* plugin) {
  return new (std::nothrow) TrScaleGui(settings, plugin);
}

} // namespace cinema
