// What the three Attribute Manager gadgets share to draw themselves: the widget layer's
// palette in the theme's plain reading, its painter, the caret blink of a field being
// edited, and the custom GUI that holds one record. Main thread only, like every user
// area. Internal to the gadgets' sources.
#pragma once

#include "widgets/painter.h"
#include "widgets/palette.h"

#include <cinema/cinema.h>
#include <cinema/customgui.h>
#include <cinema/userarea.h>

#include <string>

namespace cinema::gadgets {

// Text shortened by the gadgets: nothing at all below one pixel of room.
inline constexpr widgets::FitOptions kFit{.emptyBelowOnePixel = true};

// printf of one number, locale-free for the formats the gadgets use ("%.2f" and kin).
std::string Format(const char* format, double v);

// Reads a typed decimal number from the start of text (digits, one '.', a leading '-'),
// whatever the process locale. False when no number starts the text.
bool ParseTypedNumber(const std::string& text, double& value);

class GadgetArea : public GeUserArea {
public:
  // Reads the theme afresh (it may change between drawings) and keeps it for the drawing.
  const widgets::Palette& ReadPalette() {
    palette = widgets::ThemePalette(widgets::ThemeReading::Plain);
    return palette;
  }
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

  const widgets::Painter paint{*this};
  widgets::Palette palette;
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
