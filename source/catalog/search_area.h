// The drawn areas of the Projector Search window share this base: a palette
// taken from the host theme (apart from the manager's toolkit), the clickable
// rectangles of the last drawing, the drawing primitives, scroll offsets and
// one input handler that turns a click into an action message to the window.
#pragma once

#include <cinema/cinema.h>

#include <cstdint>
#include <string>
#include <vector>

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

// Keys of the action message.
enum : Int32 {
  kMsgAction = FourCC("sact"),
  kMsgValue = FourCC("sval"),
  kMsgValue2 = FourCC("sva2"),
  kMsgDouble = FourCC("sdbl"),
  kMsgRight = FourCC("srgt"),
};

inline const Vector kAccent700{0.11, 0.247, 0.42};
inline const Vector kAccent{0.184, 0.498, 0.847};
inline const Vector kAccent2{0.694, 0.247, 0.784};
inline const Vector kAccent600{0.149, 0.408, 0.69};
inline const Vector kAccent100{0.863, 0.918, 0.984};
inline const Vector kAccent400{0.341, 0.647, 0.918};
inline const Vector kLensTrack{0.216, 0.325, 0.435};
inline const Vector kLensSpan{0.639, 0.788, 0.937};
inline const Vector kOk{0.498, 0.749, 0.416};
inline const Vector kBad{0.816, 0.353, 0.353};

// The palette as plain numbers, so that it can be checked without drawing.
struct SearchPalette {
  Vector bg, text, panel, band, stripe, raised, line, textHi, textMain, textDim, textFaint, selFill,
      accentWash;
};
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

class SearchArea : public GeUserArea {
public:
  struct HitRect {
    Int32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    SearchAction action = SearchAction::None;
    Int32 value = 0;
    bool Contains(Int32 x, Int32 y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  };

  Bool InputEvent(const BaseContainer& msg) override;

  void SetGadgetId(Int32 id) { gadgetId = id; }
  const std::vector<HitRect>& Hits() const { return hits; }
  const SearchPalette& Palette() const { return pal; }
  Int32 scrollY = 0;
  Int32 scrollX = 0;
  Int32 guideX = -1;

  // Sends an action to the window as a click would.
  void PostAction(SearchAction action, Int32 value, Int32 value2 = 0, bool doubleClick = false,
                  bool right = false);

protected:
  void SyncPalette();
  // The least size of a bar one line of list text high: `width` wide, the line plus
  // `padding` high.
  Bool LineBarSize(Int32& w, Int32& h, Int32 width, Int32 padding);
  // The start of every paint: drawn off screen with the theme's palette, the click
  // targets of the last paint dropped, the whole area filled with `ground`.
  void BeginPaint(const Vector& ground);
  void Font(Int32 id);
  Int32 FontH(Int32 id);
  Int32 S(Int32 n);
  void Fill(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const Vector& c);
  void HLine(Int32 x1, Int32 x2, Int32 y, const Vector& c);
  void VLine(Int32 x, Int32 y1, Int32 y2, const Vector& c);
  void GradientBand(Int32 x, Int32 y, Int32 w, Int32 h, const Vector& top, const Vector& bottom);
  Int32 Label(Int32 x, Int32 y, const std::string& text, const Vector& colour, const Vector& back);
  Int32 LabelRight(Int32 x, Int32 y, const std::string& text, const Vector& colour,
                   const Vector& back);
  Int32 TextW(const std::string& text);
  std::string Fit(const std::string& text, Int32 width);
  static std::string Upper(const std::string& text);
  // Draws the chip and returns its right edge.
  Int32 ChipLeft(const ChipLook& chip);
  void RoundRect(Int32 x, Int32 y, Int32 w, Int32 h, Int32 r, const Vector& c);
  void RoundOutline(Int32 x, Int32 y, Int32 w, Int32 h, Int32 r, const Vector& c);
  void Card(Int32 x, Int32 y, Int32 w, Int32 h, const Vector& c);
  void Outline(Int32 x, Int32 y, Int32 w, Int32 h, const Vector& c);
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
  void ClampScroll();
  void DragScrollbar(bool vertical, Int32 x, Int32 y);
  // The local point of a left button press; false for any other event.
  bool LeftPress(const BaseContainer& msg, Int32& x, Int32& y) const;
  // The local point the host asks the cursor for; false for any other message.
  bool CursorQuery(const BaseContainer& msg, Int32& x, Int32& y) const;
  // Answers the cursor query with the horizontal resize cursor.
  static Int32 ResizeCursor(BaseContainer& result);
  static std::string Count(Int32 n) { return std::to_string(n); }
  // Runs the host's mouse drag from (x, y); `step` gets the horizontal and
  // vertical distance moved so far after every move.
  template <typename Step>
  void RunDrag(Int32 x, Int32 y, Step step) {
    MouseDragStart(INPUT_MOUSE_LEFT, Float(x), Float(y), MOUSEDRAGFLAGS::DONTHIDEMOUSE);
    double ax = 0.0, ay = 0.0;
    Float dx = 0.0, dy = 0.0;
    BaseContainer channels;
    while (MouseDrag(&dx, &dy, &channels) == MOUSEDRAGRESULT::CONTINUE) {
      ax -= dx;
      ay -= dy;
      step(ax, ay);
    }
    MouseDragEnd();
  }

  SearchPalette pal;
  std::vector<HitRect> hits;
  Int32 font = 1;
  Int32 lineH = 16;
  Int32 gadgetId = 0;
  Int32 contentW = 0;
  Int32 contentH = 0;
  Int32 barInsetR = 0;
  Int32 barTop = 0;
};

}  // namespace cinema
