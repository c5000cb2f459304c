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

// The action codes an area sends to the window.
enum SearchAction : Int32 {
  kActRemoveChip = 1,
  kActShowPage = 2,
  kActSelectProjector = 3,
  kActTogglePin = 4,
  kActUnpin = 5,
  kActSelectLens = 6,
  kActSort = 7,
  kActRemoveLevel = 8,
  kActAddLevel = 9,
  kActToggleGroup = 10,
  kActDiffsOnly = 11,
  kActBackground = 12,
  kActColumnWidth = 13,
  kActResizePanel = 14,
  kActPreviewPanel = 15,
  kActClose = 16,
  kActAddToScene = 17,
  kActFields = 18,
  kActReset = 19,
};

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

// Edge flags of PanelEdges.
enum : Int32 {
  kEdgeLeft = 1, kEdgeRight = 2, kEdgeTop = 4, kEdgeBottom = 8,
  kRoundTopLeft = 16, kRoundTopRight = 32, kRoundBottomLeft = 64, kRoundBottomRight = 128,
};

class SearchArea : public GeUserArea {
public:
  struct HitRect {
    Int32 x0 = 0, y0 = 0, x1 = 0, y1 = 0, action = 0, value = 0;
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
  void PostAction(Int32 action, Int32 value, Int32 value2 = 0, bool doubleClick = false,
                  bool right = false);

protected:
  void SyncPalette();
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
  Int32 ChipLeft(Int32 x, Int32 cy, const std::string& text, const Vector& fill,
                 const Vector& outline, const Vector& textColour, Int32 padX, Int32 extraW);
  void RoundRect(Int32 x, Int32 y, Int32 w, Int32 h, Int32 r, const Vector& c);
  void RoundOutline(Int32 x, Int32 y, Int32 w, Int32 h, Int32 r, const Vector& c);
  void Card(Int32 x, Int32 y, Int32 w, Int32 h, const Vector& c);
  void Outline(Int32 x, Int32 y, Int32 w, Int32 h, const Vector& c);
  void PanelEdges(Int32 flags, Int32 r, const Vector& c);
  void PinDot(Int32 cx, Int32 cy, bool pinned);
  void RangeBar(Int32 x, Int32 y, Int32 w, Int32 h, double lo, double hi, double from, double to,
                const Vector& track, const Vector& outline, const Vector& span);
  void CloseCross(Int32 x, Int32 cy, const Vector& c);
  void ScrollThumbs();
  void ClampScroll();
  void DragScrollbar(bool vertical, Int32 x, Int32 y);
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
