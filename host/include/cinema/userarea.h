// GeUserArea: a gadget its owner draws itself. Drawing goes into the area's own
// framebuffer (and a log of the calls); input arrives as BFM containers; the mouse-drag
// loop and the parent message are the host's.
//
// Fonts: 1 (default, 11 px), 4 (list rows, 11 px) and 7 (captions, 13 px), all DejaVu Sans.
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
enum : Int32 { THEME_BACKGROUND = 1000, THEME_TEXT = 1003 };
// Answers a theme colour (0..255 per channel); false when the theme does not define it.
Bool GetColorRGB(Int32 colorId, Int32& r, Int32& g, Int32& b);

// The bounds of the screen holding (x, y): its usable work area unless wholeScreen.
Bool GeGetScreenDimensions(Int32 x, Int32 y, Bool wholeScreen, Int32* sx1, Int32* sy1, Int32* sx2, Int32* sy2);

enum class MOUSEDRAGRESULT : Int32 { ESCAPE = 1, FINISHED = 2, CONTINUE = 3 };
enum class MOUSEDRAGFLAGS : Int32 { NONE = 0, DONTHIDEMOUSE = 1 };

enum : Int32 { FONT_UI = 1, FONT_LIST = 4, FONT_CAPTION = 7 };

struct UserAreaState;

class GeUserArea {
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
  // Asks the host to draw the area again.
  void Redraw(Bool threaded = false);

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

  // Host side.
  UserAreaState& HostState() const { return *_state; }

private:
  std::unique_ptr<UserAreaState> _state;
};

} // namespace cinema
