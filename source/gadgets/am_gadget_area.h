// What the three Attribute Manager gadgets share to draw themselves: the theme palette
// they mix their colours from, the drawing helpers and the text shortening. Main thread
// only, like every user area. Internal to the gadgets' sources.
#pragma once

#include <cinema/cinema.h>
#include <cinema/customgui.h>
#include <cinema/userarea.h>

#include <string>

namespace cinema::gadgets {

// Two accents of the gadgets, beside the theme's own colours.
inline const Vector kAccentLift(0.498, 0.525, 0.784);
inline const Vector kAccent(0.329, 0.353, 0.6);

// A theme colour, or fallback when the theme does not define it.
Vector ThemeColour(Int32 id, const Vector& fallback);

// The theme's background B and text T, and the mixes the gadgets draw with.
struct Palette {
  Vector background;  // B
  Vector text;        // T
  Vector wash05;      // 0.05 T + 0.95 B
  Vector wash09;
  Vector wash15;
  Vector text60;      // 0.6 T + 0.4 B
  Vector text95;
  Vector text38;
};

// printf of one number, locale-free for the formats the gadgets use ("%.2f" and kin).
std::string Format(const char* format, double v);

// Reads a typed decimal number from the start of text (digits, one '.', a leading '-'),
// whatever the process locale. False when no number starts the text.
bool ParseTypedNumber(const std::string& text, double& value);

class GadgetArea : public GeUserArea {
public:
  // Reads the theme afresh (it may change between drawings) and remembers B and T.
  Palette ReadPalette();
  Vector Mix(double t) const { return text * t + background * (1.0 - t); }
  void Fill(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const Vector& colour);
  // A one-pixel outline of the w by h box at (x, y).
  void StrokeRect(Int32 x, Int32 y, Int32 w, Int32 h, const Vector& colour);
  // Text in the current font with its right edge at right.
  void TextRight(const std::string& s, Int32 right, Int32 top);
  void Text(const std::string& s, Int32 x, Int32 top) { DrawText(String(s.c_str()), x, top); }
  Int32 TextWidth(const std::string& s) const { return DrawGetTextWidth(String(s.c_str())); }
  // s when it fits width in the current font; else its longest start (whole characters)
  // that fits with "..." after it, or "..." alone; empty for a width below 1.
  std::string Fit(const std::string& s, Int32 width) const;
  // One timer tick of a field being edited: the caret blinks every eighth tick. False when
  // the area has lost the focus it had: the user went on and the edit should be committed.
  bool EditTick() {
    if (HasFocus()) {
      hadFocus = true;
    } else if (hadFocus) {
      return false;
    }
    if (blinkTicks >= 7) {
      blinkTicks = 0;
      caretVisible = !caretVisible;
      Redraw();
    } else {
      ++blinkTicks;
    }
    return true;
  }

  Vector background, text;
  bool caretVisible = true;
  bool hadFocus = false;
  Int32 blinkTicks = 0;
};

// A custom GUI that shows one record of its data type in one user area filling it. The
// area calls back into Derived (its owner) with the user's edits; Derived may replace
// Valid to correct a record as it comes in.
template <class Derived, class Data, class Area, Int32 kDataId, Int32 kHeight>
class RecordGui : public iCustomGui {
public:
  RecordGui(const BaseContainer& settings, CustomGuiData* plugin) : iCustomGui(settings, plugin) {}
  Bool CreateLayout() override {
    GroupBorderSpace(0, 0, 0, 0);
    AddUserArea(1000, BFH_SCALEFIT | BFV_SCALEFIT);
    AttachUserArea(area, 1000, USERAREAFLAGS::COREMESSAGE);
    area.owner = static_cast<Derived*>(this);
    area.gadgetId = 1000;
    return true;
  }
  Bool InitValues() override {
    area.data = data;
    area.mixed = mixed;
    area.Redraw();
    return true;
  }
  Int32 CustomGuiWidth() override { return 150; }
  Int32 CustomGuiHeight() override { return kHeight; }
  Bool SetData(const TriState<GeData>& value) override {
    if (const auto* d = static_cast<const Data*>(value.GetValue().GetCustomDataType(kDataId)))
      data = Derived::Valid(*d);
    mixed = value.GetTri();
    return InitValues();
  }
  TriState<GeData> GetData() override { return TriState<GeData>(GeData(kDataId, data), mixed); }
  static Data Valid(const Data& d) { return d; }

  // Shows the record and hands it to the Attribute Manager as the user's edit; without
  // dragging the message carries no drag flag.
  void SendRecord(const bool* dragging) {
    mixed = false;
    area.data = data;
    area.mixed = false;
    area.Redraw();
    BaseContainer msg(BFM_ACTION);
    msg.SetInt32(BFM_ACTION_ID, GetId());
    msg.SetData(BFM_ACTION_VALUE, GeData(kDataId, data));
    if (dragging) msg.SetBool(BFM_ACTION_INDRAG, *dragging);
    SendParentMessage(msg);
  }

  Area area;
  Data data;
  bool mixed = false;
};

} // namespace cinema::gadgets
