// The drawn list the configuration panel picks a series or a model from: a caption band,
// rows of a label and a detail on alternating stripes, the selected row tinted and marked,
// a scrollbar, and metrics that scale with the width of a digit. A click on a row sends
// the panel the row's PickerAction. Main thread only.
#pragma once

#include "widgets/drawn_area.h"
#include "widgets/palette.h"

#include <string>

namespace cinema {

enum class PickerAction : int { None = 0, Series = 1, Model = 2 };

struct PickerRow {
  std::string label;
  std::string detail;  // set at the right, or empty
  bool selected = false;
  int value = 0;       // what a click on the row sends
};

class PickerListArea : public widgets::DrawnArea<PickerAction> {
public:
  int RowH();
  int CaptionH();
  int RowsThatFitScreen();
  void ApplyReveal(int captionHeight, int rowHeight);
  // Row index (its stripe) at y, width by height.
  void DrawRow(int y, int width, int height, int index, const PickerRow& row);
  void DrawBand(int width, int height, const std::string& caption, const std::string& right);

  // n sevenths of a digit's width, to the nearest pixel.
  int S(unsigned n);
  // Reads the theme afresh (it may change between drawings).
  void SyncPalette() { palette = widgets::ThemePalette(widgets::ThemeReading::Lifted); }
  Vector SelectionFill() const { return widgets::ListSelection(palette); }

  widgets::Palette palette;
  int revealRow = -1;
  int font = 1;

private:
  unsigned DigitUnit();
};

} // namespace cinema
