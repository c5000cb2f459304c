// GeUserArea: a gadget its owner draws itself. Drawing goes into the area's own
// framebuffer (and a log of the calls); input arrives as BFM containers; the mouse-drag
// loop and the parent message are the host's.
//
// Fonts: 1 (default, 11 px), 4 (body, 11 px) and 7 (captions, 13 px) in DejaVu Sans;
// 2 and 5 are the bold faces of 1 and 4.
// Rectangles include both corners. Text is drawn with its top-left at (x, y), its
// background colour filling the text's box first.
#pragma once

#include <cinema/basecontainer.h>

#include <memory>

namespace cinema {

constexpr Int32 FourCC(const char (&c)[5]) {
  return Int32((UInt32(UChar(c[0])) << 24) | (UInt32(UChar(c[1])) << 16) | (UInt32(UChar(c[2])) << 8) |
               UInt32(UChar(c[3])));
}

// Keys and values of an input event container.
enum : Int32 {
  INPUT_EVENT = FourCC("inpt"),
  INPUT_DEVICE = FourCC("ipdv"),
  INPUT_DEVICE_MOUSE = FourCC("mous"),
  INPUT_CHANNEL = FourCC("ipca"),
  INPUT_X = FourCC("ipvx"),
  INPUT_Y = FourCC("ipvy"),
  INPUT_VALUE = FourCC("ipva"),
  INPUT_SCROLL = FourCC("ivsc"),
  INPUT_DOUBLECLICK = FourCC("ipdb"),
  INPUT_MOUSE_LEFT = 1,
  INPUT_MOUSE_RIGHT = 2,
  INPUT_MOUSE_MIDDLE = 3,
  INPUT_MOUSE_WHEEL = 100,
};

// Theme colours.
// 999 is no colour: a text background of 999 leaves what lies under the text.
enum : Int32 {
  COLOR_TRANS = 999,
  THEME_BACKGROUND = 1000,
  THEME_EDIT_BACKGROUND = 1001,
  THEME_SELECTION = 1002,
  THEME_TEXT = 1003,
  THEME_EDIT_TEXT = 1004,
  THEME_SELECTED_TEXT = 1157,
};
// Answers a theme colour (0..255 per channel); false when the theme does not define it.
BWHOST_API Bool GetColorRGB(Int32 colorId, Int32& r, Int32& g, Int32& b);

// The bounds of the screen holding (x, y): its usable work area unless wholeScreen.
BWHOST_API Bool GeGetScreenDimensions(Int32 x, Int32 y, Bool wholeScreen, Int32* sx1, Int32* sy1, Int32* sx2, Int32* sy2);

enum class MOUSEDRAGRESULT : Int32 { ESCAPE = 1, FINISHED = 2, CONTINUE = 3 };
enum class MOUSEDRAGFLAGS : Int32 { NONE = 0, DONTHIDEMOUSE = 1 };

enum : Int32 { FONT_UI = 1, FONT_UI_BOLD = 2, FONT_LIST = 4, FONT_LIST_BOLD = 5, FONT_CAPTION = 7 };

// Keys of a keyboard event besides those of the pointer.
enum : Int32 {
  INPUT_DEVICE_KEYBOARD_EVENT = FourCC("keyb"),
  INPUT_QUALIFIER_KEYS = FourCC("ipqu"),
  INPUT_ASCII = FourCC("csak"),
};

// Key codes of keyboard events in dialogs and user areas.
enum : Int32 {
  KEY_BACKSPACE = 61704,
  KEY_ENTER = 61709,
  KEY_ESCAPE = 61723,
  KEY_DELETE = 61823,
  KEY_UP_ARROW = 61824,
  KEY_DOWN_ARROW = 61825,
  KEY_LEFT_ARROW = 61826,
  KEY_RIGHT_ARROW = 61827,
  KEY_HOME = 61830,
  KEY_END = 61831,
};
enum : Int32 { QUALIFIER_SHIFT_KEY = 1, QUALIFIER_CTRL_KEY = 2 };

// Bitmap drawing: 1 scales the source into the target, 256 blends by the bitmap's alpha.
enum : Int32 { BMP_SCALE = 1, BMP_ALLOWALPHA = 256 };

class BaseBitmap;
class GeDialog;

struct UserAreaState;

class BWHOST_API GeUserArea {
public:
  GeUserArea();
  virtual ~GeUserArea();
  GeUserArea(const GeUserArea&) = delete;
  GeUserArea& operator=(const GeUserArea&) = delete;

  virtual Bool Init() { return true; }
  virtual Bool InitValues() { return true; }
  virtual Bool GetMinSize(Int32& w, Int32& h) { w = h = 0; return false; }
  virtual void Sized(Int32 w, Int32 h) { (void)w; (void)h; }
  virtual void Draw(Int32 x1, Int32 y1, Int32 x2, Int32 y2) { (void)x1; (void)y1; (void)x2; (void)y2; }
  virtual void DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer& msg);
  virtual Bool InputEvent(const BaseContainer& msg) { (void)msg; return false; }
  virtual Bool CoreMessage(Int32 id, const BaseContainer& msg) { (void)id; (void)msg; return true; }
  virtual void Timer(const BaseContainer& msg) { (void)msg; }
  virtual Int32 Message(const BaseContainer& msg, BaseContainer& result) { (void)msg; (void)result; return 0; }

  Int32 GetWidth() const;
  Int32 GetHeight() const;
  // Draws the area again: at once while the host delivers it an event (so a polling loop
  // shows each step), otherwise at the host's next pump.
  void Redraw(Bool threaded = false);
  // Asks the dialog to measure the area again (GetMinSize) and lay the window out anew.
  void LayoutChanged();
  // Calls Timer every ms milliseconds of the host's clock; 0 stops.
  void SetTimer(Int32 ms);
  Bool HasFocus() const;
  // The dialog the area is attached to, or null.
  GeDialog* GetDialog() const;
  Bool IsInDialog() const { return GetDialog() != nullptr; }
  // The gadget id the area is attached at (-1 when not attached).
  Int32 GetId() const;

  // Drawing goes to an off-screen buffer shown when DrawMsg returns (the headless host
  // always draws so; the call is recorded).
  void OffScreenOn();
  void DrawSetPen(Int32 colorId);
  void DrawLine(Int32 x1, Int32 y1, Int32 x2, Int32 y2);
  // Ellipses inside the bounding box (x1, y1)-(x2, y2), corners included.
  void DrawEllipseFill(Float x1, Float y1, Float x2, Float y2);
  void DrawEllipseLine(Float x1, Float y1, Float x2, Float y2);
  // Draws the source rectangle (sx, sy, sw, sh) of bmp into (x, y, w, h): scaled with
  // BMP_SCALE, blended by the bitmap's alpha with BMP_ALLOWALPHA.
  void DrawBitmap(const BaseBitmap* bmp, Int32 x, Int32 y, Int32 w, Int32 h, Int32 sx, Int32 sy, Int32 sw, Int32 sh,
                  Int32 flags);
  // Limits drawing to the rectangle (corners included) until cleared.
  void SetClippingRegion(Int32 x1, Int32 y1, Int32 x2, Int32 y2);
  void ClearClippingRegion();
  void DrawSetTextCol(Int32 foregroundId, Int32 backgroundId);
  void DrawSetTextCol(const Vector& foreground, Int32 backgroundId);

  void DrawSetPen(const Vector& colour);
  void DrawRectangle(Int32 x1, Int32 y1, Int32 x2, Int32 y2);
  void DrawSetFont(Int32 fontId);
  Int32 DrawGetFontHeight() const;
  Int32 DrawGetTextWidth(const String& text) const;
  void DrawSetTextCol(const Vector& foreground, const Vector& background);
  void DrawText(const String& text, Int32 x, Int32 y, Int32 flags = 0);

  // Between the host window's coordinates (what input events carry) and the area's.
  Bool Global2Local(Int32* x, Int32* y) const;
  Bool Local2Global(Int32* x, Int32* y) const;
  Bool Local2Screen(Int32* x, Int32* y) const;

  // The drag loop: MouseDrag answers each step's movement negated, until the button is up.
  Bool MouseDragStart(Int32 button, Float mx, Float my, MOUSEDRAGFLAGS flags);
  MOUSEDRAGRESULT MouseDrag(Float* mx, Float* my, BaseContainer* channels);
  Bool MouseDragEnd();

  // Sends a message to the dialog holding the area.
  Bool SendParentMessage(const BaseContainer& msg);

private:
  std::unique_ptr<UserAreaState> _state;
  friend struct UserAreaAccess;
};

} // namespace cinema
