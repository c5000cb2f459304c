// The drawn areas of the Projector Configuration panel that show without being edited
// (the header band naming the bound projector, the datasheet card of the picked
// model) and the eye toggles beside its fields. Colours come from the host's theme with
// fixed fallbacks; everything is drawn off-screen, whole. Main thread only.
#pragma once

#include "widgets/palette.h"

#include <cinema/cinema.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrune {
class ProjectorDatabase;
}

namespace cinema {

class ProjectorQuickConfigDialog;

// The panel's colours: the theme's background and text as they are, with fixed fallbacks.
inline widgets::Palette ConfigPanelPalette() { return widgets::ThemePalette(widgets::ThemeReading::Plain); }

// The longest start of text that fits maxWidth in the area's current font, "..." added
// when shortened; empty below 1 pixel.
String FitPanelText(GeUserArea& area, const String& text, int maxWidth);

class ConfigHeaderArea : public GeUserArea {
public:
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer& msg) override;
  // Draws a pill whose right edge is at right; answers its left edge.
  int DrawPill(int right, int cy, const String& text, const Vector& fill, const Vector& background, const Vector& textColour);
  String Fit(const String& text, int maxWidth) { return FitPanelText(*this, text, maxWidth); }

  String name;
  String modeTag;
  Int32 selectionCount = 0;
  bool hasProjector = false;
};

struct SpecCardCell {
  String label;
  String value;  // empty when the catalogue gives nothing
};

// Datasheet texts; an absent value (stored as -1, or 0 for counts) gives an empty text.
String SpecNumber(double x, const char* format);
String SpecInt(Int32 v, const char* suffix);
String SpecPair(double a, double b, const char* unit);
// The twelve cells of a model, or nothing when the catalogue lacks the model.
std::optional<std::vector<SpecCardCell>> SpecCardCells(const kestrune::ProjectorDatabase* db, Int32 modelId);

class SpecCardArea : public GeUserArea {
public:
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer& msg) override;
  String Fit(const String& text, int maxWidth) { return FitPanelText(*this, text, maxWidth); }
  // The value as the card sets it in maxWidth, leaving the font it is set in selected.
  String FitCardValue(const String& text, int maxWidth);

  std::vector<SpecCardCell> cells;
  Int32 emptyCount = 0;
  bool hasModel = false;
};

// An eye beside a field: open while the field shows in the Attribute Manager. A press of
// the left button toggles it through the panel.
class EyeArea : public GeUserArea {
public:
  EyeArea() = default;
  EyeArea(ProjectorQuickConfigDialog* owner, Int32 id) : dialog(owner), eyeId(id) {}
  Bool GetMinSize(Int32& w, Int32& h) override;
  void DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer& msg) override;
  Bool InputEvent(const BaseContainer& msg) override;

  ProjectorQuickConfigDialog* dialog = nullptr;
  Int32 eyeId = 0;
};

// The name of a parameter or group on the Custom Projector's page, else fallback.
String AmGroupLabel(Int32 descriptionId, const String& fallback);

} // namespace cinema
