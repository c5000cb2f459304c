// The drawn areas of the Projector Search window share this base, a drawn area
// of the widget layer (the typed clickable rectangles of the last drawing, a
// click sent to the window as the layer's action message): the window's colours
// from the theme palette and the shapes only this window draws (chips, frames,
// range bars, pin dots).
#pragma once

#include <cinema/cinema.h>

#include <cstdint>
#include <string>
#include <vector>

#include "widgets/drawn_area.h"
#include "widgets/mouse_drag.h"
#include "widgets/painter.h"
#include "widgets/palette.h"

namespace cinema {

// What a click in one of the window's drawn areas asks the window to do. The
// numbers are what the action message carries.
enum class SearchAction : Int32 {
  None = 0,
  RemoveChip = 1,
  ShowPage = 2,
  SelectProjector = 3,
  TogglePin = 4,
  Unpin = 5,
  SelectLens = 6,
  Sort = 7,
  RemoveLevel = 8,
  AddLevel = 9,
  ToggleGroup = 10,
  DiffsOnly = 11,
  Background = 12,
  ColumnWidth = 13,
  ResizePanel = 14,
  PreviewPanel = 15,
  Close = 16,
  AddToScene = 17,
  Fields = 18,
  Reset = 19,
};

// The edge of the figures column a drag moves; posted as the value of the
// panel actions.
enum class PanelEdge : Int32 { None = -1, Left = 0, Right = 1 };

inline const Vector kLensTrack{0.216, 0.325, 0.435};
inline const Vector kLensSpan{0.639, 0.788, 0.937};
inline const Vector kBad{0.816, 0.353, 0.353};

// The window's colours by their roles, all mixes of the theme palette (the lists'
// reading of the theme), so that they can be checked without drawing.
struct SearchPalette {
  Vector bg, text, panel, band, stripe, raised, line, textHi, textMain, textDim, textFaint, selFill,
      accentWash;
};
SearchPalette MakeSearchPalette(const widgets::Palette& theme);
// From the theme's background and text colours (0..1); `haveBg`/`haveText`
// false take the fixed fallbacks.
SearchPalette MakeSearchPalette(bool haveBg, Vector bg, bool haveText, Vector text);

// The sides of the frame PanelEdges draws round a whole area, and which of its
// corners are rounded.
struct FrameSides {
  bool left = false, right = false, top = false, bottom = false;
  bool roundTopLeft = false, roundTopRight = false, roundBottomLeft = false,
       roundBottomRight = false;
};

// A bar showing the span [from, to] on the scale [lo, hi].
struct RangeBarLook {
  Int32 x = 0, y = 0, w = 0, h = 6;
  double lo = 0.0, hi = 0.0, from = 0.0, to = 0.0;
  Vector track = kLensTrack, outline = kLensTrack, span = kLensSpan;
};

// A rounded chip of one line of text: its left edge at x, its middle at cy.
// `extraW` is room at its right end for a glyph; `cross` draws the close
// cross there. A chip with an action is clickable over its whole box.
struct ChipLook {
  Int32 x = 0, cy = 0;
  std::string text;
  Vector fill, outline, ink;
  Int32 padX = 9, extraW = 0;
  bool cross = false;
  SearchAction action = SearchAction::None;
  Int32 value = 0;
};

// A projector's figure: bold, with its unit after it, or a faint "N.C" when
// the catalogue does not have it.
struct FigureText {
  Int32 x = 0, y = 0;
  const std::string& value;
  const std::string& unit;
  bool missing = false;
  Int32 room = 0;  // the widest the value may be drawn
};

class SearchArea : public widgets::DrawnArea<SearchAction> {
public:
  using HitRect = widgets::Hit<SearchAction>;

  SearchArea();

  void SetGadgetId(Int32 id) { gadgetId = id; }
  const std::vector<HitRect>& Hits() const { return hits.All(); }
  const SearchPalette& Palette() const { return pal; }
  Int32 guideX = -1;

  // Sends an action to the window as a left click would.
  void PostAction(SearchAction action, Int32 value, Int32 value2 = 0);

protected:
  void SyncPalette();
  // The least size of a bar one line of list text high: `width` wide, the line plus
  // `padding` high.
  Bool LineBarSize(Int32& w, Int32& h, Int32 width, Int32 padding);
  // The start of every paint: drawn off screen with the theme's palette, the click
  // targets of the last paint dropped, the whole area filled with `ground`.
  void BeginPaint(const Vector& ground);
  // Selects a font for the area's text; lineHeight follows it.
  void Font(Int32 id);
  Int32 FontH(Int32 id);
  Int32 S(Int32 n);
  static std::string Upper(const std::string& text);
  // Draws the chip and returns its right edge.
  Int32 DrawChip(const ChipLook& chip);
  void PanelEdges(const FrameSides& sides);
  // The start of a bar above a panel: the panel ground, its bottom line, its
  // frame and its caption; returns the x where the bar's chips begin.
  Int32 BeginPanelBar(const char* caption, const FrameSides& sides);
  // The two lines an empty panel shows, the second dimmer; each fitted to `room`.
  void EmptyNote(Int32 x, Int32 y, const std::string& title, const std::string& hint,
                 Int32 room = 1 << 30);
  void Figure(const FigureText& figure);
  // The guide line another panel's edge drag shows here.
  void DrawGuide();
  void PinDot(Int32 cx, Int32 cy, bool pinned);
  void RangeBar(const RangeBarLook& bar);
  void CloseCross(Int32 x, Int32 cy, const Vector& c);
  void ScrollThumbs();
  // The local point of a left button press; false for any other event.
  bool LeftPress(const BaseContainer& msg, Int32& x, Int32& y) const;
  // The local point the host asks the cursor for; false for any other message.
  bool CursorQuery(const BaseContainer& msg, Int32& x, Int32& y) const;
  // Answers the cursor query with the horizontal resize cursor.
  static Int32 ResizeCursor(BaseContainer& result);
  static std::string Count(Int32 n) { return std::to_string(n); }
  widgets::Painter paint{*this};
  SearchPalette pal;
  Int32 font = 1;
};

}  // namespace cinema
