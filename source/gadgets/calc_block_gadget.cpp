// The calculation block gadget: four tabs choose the driving quantity, its value box
// takes drags, arrow clicks and typing, and a table shows the quantities now and as the
// asked value would make them. Every change goes to the projector as a whole record; the
// projector applies it and hands back a fresh one. Main thread only.
#include "gadgets/calc_block_gadget.h"

#include "gadgets/am_gadget_area.h"
#include "widgets/button.h"
#include "widgets/field.h"
#include "widgets/hit.h"

#include <cinema/basedraw.h>
#include <cinema/customgui.h>
#include <cinema/dialogs.h>
#include <cinema/general.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace cinema {
namespace calcblock {

namespace {

// How each quantity is typed, dragged and shown.
struct Quantity {
  // The asked value, which dragging, stepping and typing change.
  double CalcBlockData::*input;
  // The same quantity as the scene has it now.
  double CalcBlockData::*scene;
  // Change per pixel of pointer travel, in stored units: 10 pixels on the width add 10 cm.
  double dragPerPixel;
  double arrowStep;
  // Lowest value OnValueDragged lets through, in stored units.
  double minimum;
  double typedScale;  // metres typed, centimetres stored
};
// Indexed by mode - 1: width, distance, pixel size, illuminance. The distance has no separate
// asked field; its input is throwDistance itself.
const Quantity kQuantities[4] = {
    {&CalcBlockData::widthInput, &CalcBlockData::sceneWidth, 1.0, 10.0, 0.01, 100.0},
    {&CalcBlockData::throwDistance, &CalcBlockData::distanceForWidth, 1.0, 10.0, 1.0, 100.0},
    {&CalcBlockData::pixelSizeInput, &CalcBlockData::scenePixelSize, 0.005, 0.05, 0.001, 1.0},
    {&CalcBlockData::illuminanceInput, &CalcBlockData::sceneIlluminance, 5.0, 10.0, 0.1, 1.0},
};

// An index out of range falls back to the distance row, so the table is never read outside its
// bounds.
const Quantity& Of(int q) { return kQuantities[q >= 0 && q < 4 ? q : 1]; }

std::string Shown(int q, double v) {
  switch (q) {
    case 0:
    // Lengths are stored in centimetres: 250 is shown as "2.50 m".
    case 1: return gadgets::Format("%.2f m", v / 100.0);
    case 2: return gadgets::Format("%.2f mm", v);
    default: return gadgets::Format("%.0f lux", v);
  }
}

// The width the asked value gives (H); g and r scale the scene to it.
void Honoured(const CalcBlockData& d, double& h, double& g, double& r) {
  // Mode 2 asks for a distance, which leaves the width as the scene has it, so it takes the
  // default branch.
  switch (ValidMode(d.mode)) {
    case 1: h = d.widthInput; break;
    // Pixel size grows in step with the width: 400 wide with 2 mm pixels, asked for 1 mm, gives
    // 200. A scene pixel size near zero cannot be divided by, and the width then stays.
    case 3: h = d.scenePixelSize > 0.001 ? d.sceneWidth * d.pixelSizeInput / d.scenePixelSize : d.sceneWidth; break;
    case 4:
      // Illuminance falls with the square of the width, hence the root: 400 wide at 100 lux, asked
      // for 400 lux, gives 400 * sqrt(0.25) = 200.
      h = d.illuminanceInput > 0.001 ? d.sceneWidth * std::sqrt(d.sceneIlluminance / d.illuminanceInput) : d.sceneWidth;
      break;
    default: h = d.sceneWidth; break;
  }
  // g is the new width over the old, r the throw distance per unit of width. Without a usable
  // width, g = 1 leaves the other quantities unscaled and r = 0 makes the distance 0.
  if (d.sceneWidth > 0.001) {
    g = h / d.sceneWidth;
    r = d.throwDistance / d.sceneWidth;
  } else {
    g = 1.0;
    r = 0.0;
  }
}

} // namespace

const char* QtyLabel(int q) {
  static const char* const labels[] = {"Screen width", "Distance from target", "Pixel size", "Illuminance"};
  return labels[q >= 0 && q < 4 ? q : 0];
}

const char* TabLabel(int q) {
  static const char* const labels[] = {"SW", "L", "Pixel", "Lux"};
  return labels[q >= 0 && q < 4 ? q : 0];
}

// Modes count from 1 and quantities from 0, so a valid mode less one is safe as an index into the
// four-entry tables.
int ValidMode(int mode) { return mode >= 1 && mode <= 4 ? mode : 1; }

std::string ValueFor(const CalcBlockData& d, int column, int q) {
  if (column == 0) return Shown(q, d.*Of(q).input);
  // Column 1 shows throwDistance whatever q is; q then chooses only the unit. DrawMsg asks for
  // this column only with the distance.
  if (column == 1) return Shown(q, d.throwDistance);
  return Shown(q, d.*Of(q).scene);
}

std::string Honour(const CalcBlockData& d, int q) {
  // Asking for a distance changes no other quantity, so the column stays empty and DrawCellValue
  // draws dashes.
  if (ValidMode(d.mode) == 2) return {};
  double h = 0.0, g = 1.0, r = 0.0;
  Honoured(d, h, g, r);
  switch (q) {
    case 0: return gadgets::Format("%.2f m", h / 100.0);
    // With a throw distance of 800 at width 400, r is 2; an asked width of 200 then needs 400,
    // shown as "4.00 m".
    case 1: return gadgets::Format("%.2f m", r * h / 100.0);
    case 2: return gadgets::Format("%.2f mm", g * d.scenePixelSize);
    // Half the width (g = 0.5) spreads the light over a quarter of the area, so 100 lux becomes
    // 400. A g near zero gives 0 instead of a division by it.
    default: return gadgets::Format("%.0f lux", g > 0.001 ? d.sceneIlluminance / (g * g) : 0.0);
  }
}

// Puts the driving quantity in the first row: mode 3 gives 2, 1, 0, 3. The caller's array needs
// room for four entries.
void RowOrder(int mode, int order[4]) {
  static const int orders[4][4] = {{0, 1, 2, 3}, {1, 0, 2, 3}, {2, 1, 0, 3}, {3, 1, 0, 2}};
  std::copy(orders[ValidMode(mode) - 1], orders[ValidMode(mode) - 1] + 4, order);
}

} // namespace calcblock

namespace {

using namespace gadgets;
using calcblock::Of;

// Declared ahead because the area points to its owner while the owner contains the area; the
// methods that call the owner are defined after both classes.
class CalcBlockGui;

// What a press on the block means.
enum class CalcBlockAction { None, Tab, StepDown, StepUp, Value };

// Draws the block and turns mouse, keyboard and timer events into edits. Its data and mixed are
// copies that RecordGui refreshes; the area only reads them and passes changes to the owner, which
// sends them on and writes the new record back here.
class CalcBlockArea : public GadgetArea {
public:
  Bool Init() override {
    // A tick every 60 ms drives the hover test and, while typing, the caret: eight ticks make a
    // blink phase of about half a second.
    SetTimer(60);
    return GadgetArea::Init();
  }
  Bool GetMinSize(Int32& w, Int32& h) override {
    w = 150;
    // 26 for the tabs, 28 for the value row, 18 for the column heads and four rows of 24; the same
    // 168 is given to RecordGui as the gadget's height.
    h = 168;
    return true;
  }
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override;
  Bool InputEvent(const BaseContainer& msg) override;
  void Timer(const BaseContainer& msg) override;
  Int32 Message(const BaseContainer& msg, BaseContainer& result) override;

  CalcBlockGui* owner = nullptr;
  CalcBlockData data;
  bool mixed = false;
  Int32 gadgetId = -1;
  bool editing = false;

private:
  Int32 BoxLeft() const { return labelWidth + (GetWidth() - labelWidth) / 2; }
  // What BoxLeft's halving leaves over, so an odd width loses no pixel: 87 beside the labels
  // splits into 43 and 44.
  Int32 BoxW() const { return (GetWidth() - labelWidth) - (GetWidth() - labelWidth) / 2; }
  Int32 Mode() const { return calcblock::ValidMode(data.mode); }
  void Measure();
  void DrawCellValue(Int32 x, Int32 y, Int32 w, const std::string& text, const Vector& colour);
  void DrawInputBox();
  // The action of a press at (x, y) with the columns as they are; a tab's value is its index.
  widgets::Hit<CalcBlockAction> PressAt(Int32 x, Int32 y) const;
  // The rows 26 to 53 have to agree with the band painted in DrawMsg and the rectangles in
  // PressAt.
  bool InValueBox(Int32 x, Int32 y) const { return y >= 26 && y <= 53 && x >= BoxLeft() && x < GetWidth(); }
  bool MouseEvent(const BaseContainer& msg);
  bool KeyEvent(const BaseContainer& msg);
  void DragValue(Int32 x);
  void DragCaretFrom(Int32 x);
  void BeginEdit(Int32 index);
  void CommitEdit();
  void CancelEdit();
  void EndEdit();
  void Backspace();
  void DeleteForward();
  void TypeChar(char c);
  void InsertChar(char c);
  bool PointerLocal(Int32& x, Int32& y) const;

  // Set by Measure from the font and the width; painting and hit tests both build on it.
  Int32 labelWidth = 64;
  // Kept up to date by Timer; shows the arrows and selects the resize cursor.
  bool hover = false;
  // The quantity being typed, fixed when the edit begins, so a commit reaches that quantity; -1
  // without an edit.
  Int32 editRow = -1;
  // Byte offsets into editText. TypeChar lets only ASCII through, so one byte is one character
  // here.
  Int32 caret = 0;
  Int32 anchor = 0;
  std::string editText;
  // Filled when the field is drawn and used to turn a pointer position into a caret offset; empty
  // outside an edit.
  std::vector<Int32> caretStops;
};

// Owns the record and is the one place where the user's edits change it. Both edit methods ignore
// a mixed selection, for which there is no single record to send.
class CalcBlockGui : public gadgets::RecordGui<CalcBlockGui, CalcBlockData, CalcBlockArea, ID_CALC_BLOCK_DATA, 168> {
public:
  using RecordGui::RecordGui;
  // Called by RecordGui::SetData in place of its own Valid, so a record from outside comes in with
  // a mode from 1 to 4.
  static CalcBlockData Valid(CalcBlockData d) {
    d.mode = calcblock::ValidMode(d.mode);
    return d;
  }

  // A tab: the record goes back with the new driving input and the inputs as they were.
  void OnModeClicked(Int32 mode) {
    // A click on the tab that is already active sends nothing.
    if (mode < 1 || mode > 4 || mixed || mode == data.mode) return;
    data.mode = mode;
    SendRecord(nullptr);
  }
  // A new value of quantity index (dragged, stepped or typed), raised to its minimum.
  void OnValueDragged(Int32 index, double value, bool dragging) {
    if (mixed) return;
    const calcblock::Quantity& q = Of(index);
    // A width dragged down to -5 is stored as 0.01, so a typed minus sign also ends at the
    // minimum.
    data.*q.input = std::max(value, q.minimum);
    SendRecord(&dragging);
  }
};

void CalcBlockArea::Measure() {
  DrawSetFont(FONT_LIST);
  Int32 widest = paint.TextWidth("INPUT");
  for (int q = 0; q < 4; ++q) widest = std::max(widest, paint.TextWidth(calcblock::QtyLabel(q)));
  // At least 40 pixels and otherwise at most half the area: in a width of 150, a widest label of
  // 100 gives min(75, 116) = 75. In a very narrow area the 40 wins.
  labelWidth = std::max<Int32>(40, std::min<Int32>(GetWidth() / 2, 16 + widest));
}

void CalcBlockArea::DrawCellValue(Int32 x, Int32 y, Int32 w, const std::string& value, const Vector& colour) {
  if (!value.empty()) {
    DrawSetFont(FONT_LIST_BOLD);
    DrawSetTextCol(colour, palette.background);
    paint.PutRight(x + w - 8, y + (24 - DrawGetFontHeight()) / 2, paint.Fit(value, w - 12, kFit));
    return;
  }
  // An empty value, as Honour gives in mode 2, is drawn as a faint dash in the middle of the cell.
  DrawSetFont(FONT_LIST);
  DrawSetTextCol(palette.text * 0.22 + palette.background * 0.78, palette.background);
  paint.Put(x + (w - paint.TextWidth("-")) / 2, y + (24 - DrawGetFontHeight()) / 2, "-");
}

void CalcBlockArea::DrawInputBox() {
  const Int32 boxLeft = BoxLeft(), boxW = BoxW();
  const Vector box = widgets::ThemeColour(THEME_EDIT_BACKGROUND, Vector(0.03, 0.03, 0.04));
  if (boxW >= 5) paint.Fill(boxLeft + 2, 29, boxLeft + boxW - 3, 50, box);
  DrawSetFont(FONT_LIST_BOLD);
  const Int32 ty = 29 + (22 - DrawGetFontHeight()) / 2;
  // Outside an edit the box shows the asked value. Hovering widens the reserved space from 12 to
  // 38 pixels, so the text does not run under the arrows.
  if (!(editing && editRow == Mode() - 1)) {
    DrawSetTextCol(palette.Mix(0.95), COLOR_TRANS);
    paint.PutRight(boxLeft + boxW - 8, ty,
                   paint.Fit(calcblock::ValueFor(data, 0, Mode() - 1), boxW - (hover ? 38 : 12), kFit));
    if (hover) {
      paint.Put(boxLeft + 7, ty, "<");
      paint.PutRight(boxLeft + boxW - 7, ty, ">");
    }
    paint.Frame(boxLeft + 2, 29, boxW - 4, 22, widgets::kIndigoLift);
    return;
  }
  const Vector selection = widgets::ThemeColour(THEME_SELECTION, Vector(0.2, 0.45, 0.95));
  const widgets::FieldOptions field{
      .x = boxLeft + 2, .y = 29, .w = boxW - 4, .h = 22, .text = editText, .caret = caret, .anchor = anchor,
      .caretVisible = caretVisible, .inset = 5, .ink = widgets::ThemeColour(THEME_EDIT_TEXT, palette.Mix(0.95)),
      .selection = selection, .selectedInk = widgets::ThemeColour(THEME_SELECTED_TEXT, Vector(1, 1, 1)),
      .style = widgets::FieldStyle::Overlay};
  // Kept in the member before drawing, so that later presses and drags find the same stops as the
  // field on screen.
  caretStops = widgets::FieldStops(paint, field);
  widgets::DrawField(paint, field, caretStops);
  // The field's frame while typing, two pixels thick.
  if (boxW > 6) {
    paint.Fill(boxLeft + 3, 29, boxLeft + boxW - 4, 30, selection);
    paint.Fill(boxLeft + 3, 49, boxLeft + boxW - 4, 50, selection);
  }
  paint.Fill(boxLeft + 2, 30, boxLeft + 3, 49, selection);
  paint.Fill(boxLeft + boxW - 4, 30, boxLeft + boxW - 3, 49, selection);
}

void CalcBlockArea::DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) {
  // Draws into a buffer first, so the area does not flicker.
  OffScreenOn();
  // Comes before the other drawing steps, because DrawCellValue and DrawInputBox read the palette
  // member that it refreshes.
  const widgets::Palette& p = ReadPalette();
  const Vector& back = p.background;
  const Vector label = p.Mix(0.6), value = p.Mix(0.95), wash = p.Mix(0.15);
  const Int32 w = GetWidth(), h = GetHeight();
  if (w > 0 && h > 0) paint.Fill(0, 0, w - 1, h - 1, back);
  Measure();
  DrawSetFont(FONT_LIST);
  // With differing records in the selection there is no single value to show, so the tabs, box and
  // table are left out.
  if (mixed) {
    DrawSetTextCol(p.Mix(0.38), back);
    paint.Put(8, (26 - DrawGetFontHeight()) / 2, "Selection differs");
    return;
  }
  DrawSetFont(FONT_CAPTION);
  DrawSetTextCol(label, back);
  paint.Put(8, (26 - DrawGetFontHeight()) / 2, "INPUT");

  // Tabs.
  const Int32 colW = (w - labelWidth) / 4;
  for (int i = 0; i < 4; ++i) {
    const bool active = i == Mode() - 1;
    const Int32 start = labelWidth + i * colW;
    // The last tab takes the remainder of the division: 86 pixels make three tabs of 21 and one of
    // 23.
    const Int32 width = i == 3 ? w - start : colW;
    widgets::Button(paint, {.x = start + 2, .y = 3, .w = width - 4, .h = 20, .label = calcblock::TabLabel(i),
                            .fill = active ? back * 0.78 + widgets::kIndigo * 0.22 : p.Mix(0.09),
                            .ink = active ? p.text * 0.5 + widgets::kIndigoLift * 0.5 : label,
                            .outline = active ? widgets::kIndigoLift : wash});
  }

  // The driving quantity and its value box.
  const Vector row = back * 0.86 + widgets::kIndigo * 0.14;
  if (w > 0) paint.Fill(0, 26, w - 1, 53, row);
  paint.Fill(0, 26, 1, 53, widgets::kIndigo);
  DrawSetFont(FONT_LIST);
  DrawSetTextCol(value, row);
  paint.Put(8, 26 + (28 - DrawGetFontHeight()) / 2, paint.Fit(calcblock::QtyLabel(Mode() - 1), labelWidth - 12, kFit));
  DrawInputBox();

  // Column heads.
  const Int32 boxLeft = BoxLeft();
  DrawSetFont(FONT_CAPTION);
  DrawSetTextCol(label, back);
  const Int32 headTop = 54 + (18 - DrawGetFontHeight()) / 2;
  paint.PutRight(boxLeft - 8, headTop, "FROM SCENE");
  paint.PutRight(w - 8, headTop, "TO HONOUR IT");
  if (w > 0) paint.Fill(0, 71, w - 1, 71, wash);

  int order[4];
  calcblock::RowOrder(Mode(), order);
  for (int i = 0; i < 4; ++i) {
    const int q = order[i];
    const Int32 y = 72 + 24 * i;
    if (i > 0 && w > 0) paint.Fill(0, y, w - 1, y, back * 0.5 + wash * 0.5);
    DrawSetFont(FONT_LIST);
    DrawSetTextCol(label, back);
    paint.Put(8, y + (24 - DrawGetFontHeight()) / 2, paint.Fit(calcblock::QtyLabel(q), labelWidth - 12, kFit));
    // The distance row shows the actual throw distance (column 1), not distanceForWidth, which
    // column 2 would give.
    DrawCellValue(labelWidth, y, boxLeft - labelWidth, calcblock::ValueFor(data, q == 1 ? 1 : 2, q), value);
    DrawCellValue(boxLeft, y, w - boxLeft, calcblock::Honour(data, q), value);
  }
}

// Works from coordinates alone and changes nothing, so labelWidth has to be current when it is
// called; MouseEvent runs Measure just before.
widgets::Hit<CalcBlockAction> CalcBlockArea::PressAt(Int32 x, Int32 y) const {
  const Int32 w = GetWidth();
  if (y < 0) return {};
  if (y <= 25) {
    // The width test also keeps the division below from having a zero divisor.
    if (x < labelWidth || w <= labelWidth) return {};
    // With w = 150 and labelWidth = 64, x = 100 gives 4 * 36 / 86 = 1, the second tab.
    const Int32 tab = std::min<Int32>(3, 4 * (x - labelWidth) / (w - labelWidth));
    return {labelWidth, 0, w, 26, CalcBlockAction::Tab, tab};
  }
  if (!InValueBox(x, y)) return {};
  const Int32 boxLeft = BoxLeft(), boxW = BoxW();
  const Int32 lx = x - boxLeft;
  // The outer 13 pixels at each end are the arrows, and they work whether or not the arrows are
  // drawn.
  if (lx < 13) return {boxLeft, 26, boxLeft + 13, 54, CalcBlockAction::StepDown};
  if (lx >= boxW - 13) return {boxLeft + boxW - 13, 26, w, 54, CalcBlockAction::StepUp};
  return {boxLeft + 13, 26, boxLeft + boxW - 13, 54, CalcBlockAction::Value};
}

// Asks for the pointer as it is now, not as an event reported it. False once the left button is up
// or the state cannot be read, which is what ends both drag loops.
bool CalcBlockArea::PointerLocal(Int32& x, Int32& y) const {
  BaseContainer state;
  if (!GetInputState(INPUT_DEVICE_MOUSE, INPUT_MOUSE_LEFT, state)) return false;
  x = Int32(state.GetFloat(INPUT_X));
  y = Int32(state.GetFloat(INPUT_Y));
  Global2Local(&x, &y);
  return state.GetInt32(INPUT_VALUE) != 0;
}

Bool CalcBlockArea::InputEvent(const BaseContainer& msg) {
  if (!owner || mixed) return false;
  // Without an edit the keys are left to the host, so its shortcuts keep working.
  if (msg.GetInt32(INPUT_DEVICE) == INPUT_DEVICE_KEYBOARD_EVENT) return editing && KeyEvent(msg);
  if (msg.GetInt32(INPUT_DEVICE) != INPUT_DEVICE_MOUSE || msg.GetInt32(INPUT_CHANNEL) != INPUT_MOUSE_LEFT)
    return false;
  return MouseEvent(msg);
}

bool CalcBlockArea::MouseEvent(const BaseContainer& msg) {
  Int32 x = Int32(msg.GetFloat(INPUT_X));
  Int32 y = Int32(msg.GetFloat(INPUT_Y));
  Global2Local(&x, &y);
  const Int32 w = GetWidth();
  if (w <= 0 || x < 0 || x > w - 1) return false;
  Measure();  // the columns as the area is wide now, drawn or not
  const widgets::Hit<CalcBlockAction> press = PressAt(x, y);
  if (editing) {
    if (InValueBox(x, y)) {
      // Caret and anchor start together, so the press clears the old selection; the drag that
      // follows moves only the caret.
      caret = anchor = widgets::NearestStop(caretStops, x, Int32(editText.size()));
      caretVisible = true;
      Redraw();
      DragCaretFrom(x);
      return true;
    }
    // Committed before the press is acted on, so a click on another tab first sends the typed
    // value under the old mode.
    CommitEdit();
  }
  const Int32 index = Mode() - 1;
  const calcblock::Quantity& q = Of(index);
  switch (press.action) {
    case CalcBlockAction::None: return false;
    // Tabs count from 0 and modes from 1.
    case CalcBlockAction::Tab: owner->OnModeClicked(press.value + 1); return true;
    case CalcBlockAction::StepDown: owner->OnValueDragged(index, data.*q.input - q.arrowStep, false); return true;
    case CalcBlockAction::StepUp: owner->OnValueDragged(index, data.*q.input + q.arrowStep, false); return true;
    case CalcBlockAction::Value:
      // A double click opens the box for typing; a single press starts a drag, which sends nothing
      // if the pointer does not move.
      if (msg.GetBool(INPUT_DOUBLECLICK))
        BeginEdit(index);
      else
        DragValue(x);
      return true;
  }
  return false;
}

// Held down in the value box: the value follows the pointer's horizontal travel.
void CalcBlockArea::DragValue(Int32 xStart) {
  const Int32 index = Mode() - 1;
  const calcblock::Quantity& q = Of(index);
  // Copied, because data changes with each value sent. Working from the start value and the whole
  // travel keeps clamping from adding up: coming back to the start restores the value.
  const double vStart = data.*q.input;
  Int32 last = xStart;
  bool moved = false;
  for (;;) {
    Int32 x = 0, y = 0;
    if (!PointerLocal(x, y)) break;
    // A resting pointer sends nothing, and the short sleep keeps the loop from taking a whole
    // processor core.
    if (x == last) {
      GeSleep(1);
      continue;
    }
    last = x;
    moved = true;
    owner->OnValueDragged(index, vStart + (x - xStart) * q.dragPerPixel, true);
  }
  // The last value goes out once more without the drag state, which tells the receiver that the
  // drag is over.
  if (moved) owner->OnValueDragged(index, vStart + (last - xStart) * q.dragPerPixel, false);
}

// Held down while typing: the caret follows the pointer and the anchor stays (a selection).
void CalcBlockArea::DragCaretFrom(Int32) {
  for (;;) {
    Int32 x = 0, y = 0;
    if (!PointerLocal(x, y)) break;
    // The text does not change during the drag, so the stops from the last drawing still fit.
    const Int32 stop = widgets::NearestStop(caretStops, x, Int32(editText.size()));
    if (stop != caret) {
      caret = stop;
      Redraw();
    } else {
      GeSleep(1);
    }
  }
}

bool CalcBlockArea::KeyEvent(const BaseContainer& msg) {
  const Int32 key = msg.GetInt32(INPUT_CHANNEL);
  const Int32 qualifiers = msg.GetInt32(INPUT_QUALIFIER_KEYS);
  // Taken before the key acts; only the cases that leave the text alone use it.
  const Int32 size = Int32(editText.size());
  auto move = [&](Int32 to) {
    caret = std::clamp<Int32>(to, 0, size);
    // With Shift the anchor stays behind and the selection grows or shrinks.
    if (!(qualifiers & QUALIFIER_SHIFT_KEY)) anchor = caret;
  };
  switch (key) {
    // Enter and Escape return at once, because ending the edit already redraws the area.
    case KEY_ENTER: CommitEdit(); return true;
    case KEY_ESCAPE: CancelEdit(); return true;
    case KEY_BACKSPACE: Backspace(); break;
    case KEY_DELETE: DeleteForward(); break;
    case KEY_LEFT_ARROW: move(caret - 1); break;
    case KEY_RIGHT_ARROW: move(caret + 1); break;
    case KEY_HOME: move(0); break;
    case KEY_END: move(size); break;
    default:
      if ((qualifiers & QUALIFIER_CTRL_KEY) && (key == 'A' || key == 'a')) {
        anchor = 0;
        caret = size;
      } else {
        const std::string typed = msg.GetString(INPUT_ASCII).GetUtf8();
        // Only the first byte is looked at; the lead byte of a multi-byte character matches
        // nothing in TypeChar and is dropped.
        if (!typed.empty()) TypeChar(typed[0]);
      }
      break;
  }
  caretVisible = true;
  Redraw();
  // During an edit each key counts as handled, even one that typed nothing, so it does not also
  // trigger a host shortcut.
  return true;
}

void CalcBlockArea::BeginEdit(Int32 index) {
  editing = true;
  editRow = index;
  const double v = data.*Of(index).input;
  // Starts from the unit the user types: 250 cm becomes "2.50". The pixel size gets three decimals
  // because its minimum is 0.001.
  editText = index <= 1 ? Format("%.2f", v / 100.0) : index == 2 ? Format("%.3f", v) : Format("%.0f", v);
  // The whole text starts out selected, so the first digit typed replaces it.
  anchor = 0;
  caret = Int32(editText.size());
  caretVisible = true;
  // EditTick reports a loss only after focus has been seen, so the edit is not committed while the
  // focus is still on its way.
  hadFocus = false;
  blinkTicks = 0;
  if (GeDialog* dialog = GetDialog(); dialog && gadgetId >= 0) dialog->Activate(gadgetId);
  Redraw();
}

void CalcBlockArea::EndEdit() {
  editing = false;
  editRow = -1;
  hadFocus = false;
  editText.clear();
  caretStops.clear();
  Redraw();
}

void CalcBlockArea::CommitEdit() {
  if (!editing) return;
  // Copied because EndEdit clears editText; the row is saved below for the same reason.
  std::string typed = editText;
  // ParseTypedNumber takes only a point, while the field also accepts a comma.
  std::replace(typed.begin(), typed.end(), ',', '.');
  const Int32 row = editRow;
  double v = 0.0;
  const bool digit = std::any_of(typed.begin(), typed.end(), [](char c) { return c >= '0' && c <= '9'; });
  const bool send = owner && digit && ParseTypedNumber(typed, v);
  // Closed before sending, so anything the message sets off finds no edit open and cannot commit a
  // second time.
  EndEdit();
  // "3,5" typed for the width becomes 3.5 * 100 = 350 cm. Text without a number, such as a lone
  // minus, closes the edit and sends nothing.
  if (send) owner->OnValueDragged(row, v * Of(row).typedScale, false);
}

void CalcBlockArea::CancelEdit() {
  if (editing) EndEdit();
}

void CalcBlockArea::Backspace() {
  if (caret != anchor) {
    const Int32 lo = std::min(caret, anchor), hi = std::max(caret, anchor);
    editText.erase(size_t(lo), size_t(hi - lo));
    caret = anchor = lo;
  } else if (caret > 0) {
    editText.erase(size_t(caret - 1), 1);
    caret = anchor = caret - 1;
  }
}

void CalcBlockArea::DeleteForward() {
  // With a selection, Backspace removes just that, which is what Delete should do as well.
  if (caret != anchor) Backspace();
  else if (caret < Int32(editText.size())) editText.erase(size_t(caret), 1);
}

// Digits; one decimal point or comma; a minus sign only in front.
void CalcBlockArea::TypeChar(char c) {
  if (c >= '0' && c <= '9') {
    InsertChar(c);
  } else if (c == '.' || c == ',') {
    if (editText.find_first_of(".,") == std::string::npos) InsertChar(c);
  } else if (c == '-') {
    // The smaller offset is the place where the character will land once the selection is gone.
    if (std::min(caret, anchor) == 0 && editText.find('-') == std::string::npos) InsertChar(c);
  }
}

void CalcBlockArea::InsertChar(char c) {
  if (caret != anchor) Backspace();
  editText.insert(size_t(caret), 1, c);
  caret = anchor = caret + 1;
}

void CalcBlockArea::Timer(const BaseContainer&) {
  if (editing) {
    // A lost focus counts as the end of typing and keeps the value; only Escape throws it away.
    if (!EditTick()) CommitEdit();
    return;
  }
  if (mixed) return;
  // The hover test needs the current columns, also when the area was resized since the last
  // drawing.
  Measure();
  Int32 x = 0, y = 0;
  BaseContainer state;
  if (!GetInputState(INPUT_DEVICE_MOUSE, INPUT_MOUSE_LEFT, state)) return;
  x = Int32(state.GetFloat(INPUT_X));
  y = Int32(state.GetFloat(INPUT_Y));
  Global2Local(&x, &y);
  // Polled on each tick, so the arrows also vanish when the pointer has left the area.
  const bool over = GetWidth() >= 1 && InValueBox(x, y);
  if (over != hover) {
    hover = over;
    Redraw();
  }
}

Int32 CalcBlockArea::Message(const BaseContainer& msg, BaseContainer& result) {
  // The horizontal resize cursor hints at dragging, so it is left out while typing and for a mixed
  // selection.
  if (msg.GetId() == BFM_GETCURSORINFO && !mixed && hover && !editing) {
    result = BaseContainer(BFM_GETCURSORINFO);
    result.SetInt32(RESULT_CURSOR, MOUSE_RESIZE_H);
    return true;
  }
  return GadgetArea::Message(msg, result);
}

} // namespace

iCustomGui* NewCalcBlockGui(const BaseContainer& settings, CustomGuiData* plugin) {
  return new (std::nothrow) CalcBlockGui(settings, plugin);
}

} // namespace cinema
