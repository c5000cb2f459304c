// User areas: framebuffer, draw log, input helpers, theme colours and the screen.
#include <cinema/bitmap.h>
#include <cinema/clipmap.h>
#include <cinema/userarea.h>

#include "../draw/draw_hooks.h"
#include "gui_state.h"
#include "detail/window_records.h"

#include <cinema/general.h>
#include <maxon/jobs.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

namespace cinema {

namespace {

struct Theme {
  std::mutex lock;  // guards every member
  bool initialised = false;
  std::map<Int32, std::array<int, 3>> colours;
  // The upper left corner belongs to the work area; the lower right one serves the work area and
  // the whole screen alike.
  int sx1 = 0, sy1 = 25, sx2 = 1920, sy2 = 1080;
  bool screenKnown = true;
};
// One instance, made at first use and not deleted, so it can still be used while other static
// objects are being destroyed.
Theme& TheTheme() {
  static Theme* t = new Theme();
  return *t;
}
// The caller holds the lock. The assignment replaces the whole map, so colours set earlier are
// dropped too.
void DefaultTheme(Theme& t) {
  t.colours = {{THEME_BACKGROUND, {51, 51, 51}}, {THEME_TEXT, {217, 217, 217}}};
  t.initialised = true;
}

// The caption font labels body text, so it is the smaller one.
Float FontSize(Int32 font) { return font == FONT_CAPTION ? 9.0 : 11.0; }

// The bold face's description, or an empty container when no bold face is installed.
const BaseContainer& BoldFace() {
  // The search runs once and its result is kept, even an empty one. It accepts the Bold style of
  // this one family; a bold face of another family still leaves the container empty.
  static const BaseContainer bold = [] {
    BaseContainer all;
    BaseContainer found;
    if (!GeClipMap::EnumerateFonts(&all)) return found;
    for (Int32 i = 0; i < all.GetCount(); ++i) {
      const GeData* family = all.GetIndexData(i);
      if (!family || family->GetType() != DA_CONTAINER) continue;
      const BaseContainer fam = *family->GetContainer();
      if (fam.GetString(FONT_FAMILY).GetUtf8() != "DejaVu Sans") continue;
      for (Int32 j = 0; j < fam.GetCount(); ++j) {
        const GeData* style = fam.GetIndexData(j);
        if (!style || style->GetType() != DA_CONTAINER) continue;
        const BaseContainer face = *style->GetContainer();
        if (face.GetString(FONT_STYLE).GetUtf8() == "Bold") return face;
      }
    }
    return found;
  }();
  return bold;
}

// Rounds, then limits to a byte: 0.5 becomes 127.5 and so 128, while 1.2 becomes 306 and so 255.
int Channel(Float v) { return std::clamp(int(std::lround(v * 255.0)), 0, 255); }

// "#rrggbb" in lower case, written directly: every logged drawing call makes one.
std::string Hex(const Vector& c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // The string starts as seven '#' and positions 1 to 6 are overwritten, so (1, 0.5, 0) gives
  // #ff8000. Channel's limits keep both digit indices below 16.
  std::string out(7, '#');
  const int channels[] = {Channel(c.x), Channel(c.y), Channel(c.z)};
  for (int i = 0; i < 3; ++i) {
    out[size_t(1 + 2 * i)] = kDigits[channels[i] >> 4];
    out[size_t(2 + 2 * i)] = kDigits[channels[i] & 15];
  }
  return out;
}

} // namespace

namespace hostgui {

// Sets face and size together. A bold id without a bold face falls through to the default face at
// the same size.
void SelectFont(GeClipMap* cm, Int32 font) {
  const bool bold = font == FONT_UI_BOLD || font == FONT_LIST_BOLD;
  if (bold && BoldFace().GetCount() > 0) {
    cm->SetFont(&BoldFace(), FontSize(font));
    return;
  }
  // The font library is scanned once, so its default face is read once.
  static const BaseContainer desc = [] {
    BaseContainer d;
    GeClipMap::GetDefaultFont(GE_FONT_DEFAULT_SYSTEM, &d);
    return d;
  }();
  cm->SetFont(&desc, FontSize(font));
}

// A clip map with the area's font selected, for measuring.
struct ClipMapDeleter {
  void operator()(GeClipMap* cm) const { GeClipMap::Free(cm); }
};

// Gives a clip map private to the calling thread, so measuring needs neither a framebuffer nor a
// lock. The result may be null and stays owned here: callers must not free it or set its font, or
// the remembered id would no longer match.
GeClipMap* Measurer(Int32 font) {
  thread_local std::unique_ptr<GeClipMap, ClipMapDeleter> measurer = [] {
    std::unique_ptr<GeClipMap, ClipMapDeleter> m(GeClipMap::Alloc());
    if (m) (void)m->Init(1, 1, 32);
    return m;
  }();
  // Only this function selects the measurer's font, and a font id always selects the same
  // face and size: a measure in the font measured last selects nothing.
  thread_local std::optional<Int32> selected;
  GeClipMap* cm = measurer.get();
  if (cm && selected != font) {
    SelectFont(cm, font);
    selected = font;
  }
  return cm;
}

// Turns the theme's 0 to 255 values into 0 to 1. The fallback is returned as it is when the theme
// lacks the id.
Vector ThemeColour(Int32 id, const Vector& fallback) {
  Int32 r = 0, g = 0, b = 0;
  if (!GetColorRGB(id, r, g, b)) return fallback;
  return Vector(r / 255.0, g / 255.0, b / 255.0);
}

// Runs one drawing of the area, with or without a framebuffer. The clip rectangle is reset on both
// sides, so a region that DrawMsg leaves set cuts neither the next drawing nor other uses of the
// framebuffer.
void DrawArea(GeUserArea& area) {
  UserAreaState& s = UserAreaAccess::State(area);
  if (s.drawing) return;  // a Redraw from inside Draw is already being answered
  s.drawing = true;
  // Cleared before drawing: a Redraw made during it and outside an event can then post a new
  // drawing instead of being taken for this one.
  s.redrawPosted = false;
  if (s.fb) {
    s.fb->BeginDraw();
    s.fb->ResetClipRect();
  }
  area.DrawMsg(0, 0, s.w - 1, s.h - 1, BaseContainer());
  if (s.fb) {
    s.fb->ResetClipRect();
    s.fb->EndDraw();
  }
  s.drawing = false;
  // Called once drawing is false again, so a drawing started from the callback is not turned away.
  if (s.onDrawn) s.onDrawn();
}

// Repeats by arming a new single timer after each run of job, so the interval counts from the end
// of the job. It goes on while token lives and *current still equals generation; raising the
// counter is how an owner stops it.
void StartRepeatingTimer(Int32 ms, std::weak_ptr<int> token, const int* current, int generation,
                         std::function<void()> job) {
  auto tick = std::make_shared<std::function<void()>>();
  *tick = [ms, token, current, generation, job]() mutable {
    // The token comes first because current points into the owner's state, which is gone once the
    // token has expired.
    if (token.expired() || *current != generation) return;
    job();
    // The job itself may have deleted the owner or set another timer, so both are tested again
    // before arming.
    if (token.expired() || *current != generation) return;
    StartRepeatingTimer(ms, token, current, generation, job);
  };
  // A timer that fell due runs its job at the next pump; it is let go only after that,
  // so that another area's tick re-arming first cannot drop it on the way.
  auto ran = std::make_shared<bool>(false);
  auto timer = AddWindowTimer(maxon::Milliseconds(Float(ms)), [tick, ran] {
    *ran = true;
    (*tick)();
  });
  // Without a timer there is nothing to hold, and the repetition ends here.
  if (!timer) return;
  // The timer fires only while referenced: keep it with the token's owner alive.
  using Held = std::pair<maxon::TimerRef, std::shared_ptr<bool>>;
  // Shared by the timers of all areas. Entries whose timer has run are dropped when the next one
  // is armed. The list has no lock, so timers must be armed from one thread.
  static std::vector<Held>* held = new std::vector<Held>();
  held->erase(std::remove_if(held->begin(), held->end(), [](const Held& t) { return *t.second; }), held->end());
  held->push_back({timer.GetValue(), ran});
}

} // namespace hostgui

namespace {
using hostgui::Measurer;
using hostgui::SelectFont;
} // namespace

// r, g and b are written only when the colour is found. The defaults are filled in at the first
// use, under the lock.
Bool GetColorRGB(Int32 colorId, Int32& r, Int32& g, Int32& b) {
  Theme& t = TheTheme();
  std::lock_guard guard(t.lock);
  if (!t.initialised) DefaultTheme(t);
  auto it = t.colours.find(colorId);
  if (it == t.colours.end()) return false;
  r = it->second[0];
  g = it->second[1];
  b = it->second[2];
  return true;
}

// The point is not used: there is one screen. With the default values the whole screen is 0, 0,
// 1920, 1080 and the work area starts at y 25. Null outputs are skipped, and an unknown screen
// returns false with the outputs untouched.
Bool GeGetScreenDimensions(Int32 x, Int32 y, Bool wholeScreen, Int32* sx1, Int32* sy1, Int32* sx2, Int32* sy2) {
  (void)x;
  (void)y;
  Theme& t = TheTheme();
  std::lock_guard guard(t.lock);
  if (!t.screenKnown) return false;
  if (sx1) *sx1 = wholeScreen ? 0 : t.sx1;
  if (sy1) *sy1 = wholeScreen ? 0 : t.sy1;
  if (sx2) *sx2 = t.sx2;
  if (sy2) *sy2 = t.sy2;
  return true;
}

GeUserArea::GeUserArea() : _state(std::make_unique<UserAreaState>()) {}

// The area is forgotten first, while its state still exists. The framebuffer is a plain pointer
// inside that state, so it is freed by hand before the state goes.
GeUserArea::~GeUserArea() {
  hostgui::ForgetArea(*this);
  if (_state->fb) GeClipMap::Free(_state->fb);
}

// The default passes the rectangle on to Draw. A class that overrides DrawMsg, as the tree does,
// takes over the whole drawing.
void GeUserArea::DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer& msg) {
  (void)msg;
  Draw(x1, y1, x2, y2);
}

Int32 GeUserArea::GetWidth() const { return _state->w; }
Int32 GeUserArea::GetHeight() const { return _state->h; }
// Draws at once inside an event on the main thread; otherwise it posts one drawing to the main
// thread, and further requests join it until it starts. Each request is counted, whatever comes of
// it.
void GeUserArea::Redraw(Bool threaded) {
  (void)threaded;
  UserAreaState& s = *_state;
  ++s.redraws;
  if (s.inEvent > 0 && GeIsMainThread()) {
    hostgui::DrawArea(*this);
    return;
  }
  // A loose area shows nowhere: the request is only counted.
  if (s.redrawPosted || !s.dialog || !s.dialog->IsOpen()) return;
  s.redrawPosted = true;
  // The posted job may run after the area is deleted, so it asks this token before it uses the
  // area's pointer.
  std::weak_ptr<int> token = s.alive;
  // When the job cannot be queued the flag is taken back, or later requests would wait for a
  // drawing that never comes.
  if (!maxon::ExecuteOnMainThread([this, token] {
        if (!token.expired()) hostgui::DrawArea(*this);
      }))
    s.redrawPosted = false;
}

void GeUserArea::LayoutChanged() { hostgui::AreaLayoutChanged(*this); }

void GeUserArea::SetTimer(Int32 ms) {
  UserAreaState& s = *_state;
  s.timerMs = ms;
  // Raised even when ms is 0 or less: that is what stops the running timer. With a positive ms it
  // retires the old timer before the new one starts.
  ++s.timerGeneration;
  if (ms <= 0) return;
  hostgui::StartRepeatingTimer(ms, s.alive, &s.timerGeneration, s.timerGeneration, [this] {
    BaseContainer msg(BFM_TIMER_MESSAGE);
    // Counts as an event, so a Redraw made in Timer draws at once instead of being posted.
    ++_state->inEvent;
    Timer(msg);
    --_state->inEvent;
  });
}

Bool GeUserArea::HasFocus() const { return hostgui::AreaHasFocus(*this); }
GeDialog* GeUserArea::GetDialog() const { return _state->dialog; }
Int32 GeUserArea::GetId() const { return _state->gadgetId; }

// Leaves an entry in the log and does nothing else.
void GeUserArea::OffScreenOn() { _state->log.push_back("offscreen"); }

// The colour is looked up now, so a later theme change does not alter a pen already set. An id the
// theme lacks gives the default Vector.
void GeUserArea::DrawSetPen(Int32 colorId) { _state->pen = hostgui::ThemeColour(colorId, Vector()); }

// As in the other drawing calls, the log entry is written before the framebuffer is tested, so an
// area without one still records what it was told to draw.
void GeUserArea::DrawLine(Int32 x1, Int32 y1, Int32 x2, Int32 y2) {
  UserAreaState& s = *_state;
  s.log.push_back("line " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
                  std::to_string(y2) + " " + Hex(s.pen));
  if (!s.fb) return;
  s.fb->SetColor(Channel(s.pen.x), Channel(s.pen.y), Channel(s.pen.z));
  s.fb->Line(x1, y1, x2, y2);
}

namespace {
// %g keeps six significant digits and drops trailing zeros: 3.0 is logged as 3 and 2.5 as 2.5.
std::string Num(Float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
} // namespace

// The log holds the coordinates as given, while the framebuffer gets them rounded, halves away
// from zero: 2.5 is logged and 3 is drawn.
void GeUserArea::DrawEllipseFill(Float x1, Float y1, Float x2, Float y2) {
  UserAreaState& s = *_state;
  s.log.push_back("ellipsefill " + Num(x1) + " " + Num(y1) + " " + Num(x2) + " " + Num(y2) + " " + Hex(s.pen));
  if (!s.fb) return;
  s.fb->SetColor(Channel(s.pen.x), Channel(s.pen.y), Channel(s.pen.z));
  s.fb->FillEllipse(Int32(std::lround(x1)), Int32(std::lround(y1)), Int32(std::lround(x2)), Int32(std::lround(y2)));
}

void GeUserArea::DrawEllipseLine(Float x1, Float y1, Float x2, Float y2) {
  UserAreaState& s = *_state;
  s.log.push_back("ellipse " + Num(x1) + " " + Num(y1) + " " + Num(x2) + " " + Num(y2) + " " + Hex(s.pen));
  if (!s.fb) return;
  s.fb->SetColor(Channel(s.pen.x), Channel(s.pen.y), Channel(s.pen.z));
  s.fb->Ellipse(Int32(std::lround(x1)), Int32(std::lround(y1)), Int32(std::lround(x2)), Int32(std::lround(y2)));
}

// Copies the source rectangle pixel by pixel. The log shows the size asked for, before the
// cropping below. Pixels outside the source or the framebuffer are passed over, so a partly
// visible bitmap draws its visible part.
void GeUserArea::DrawBitmap(const BaseBitmap* bmp, Int32 x, Int32 y, Int32 w, Int32 h, Int32 sx, Int32 sy, Int32 sw,
                            Int32 sh, Int32 flags) {
  UserAreaState& s = *_state;
  s.log.push_back("bitmap " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                  std::to_string(h) + " " + std::to_string(flags));
  if (!s.fb || !bmp || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  const bool scale = (flags & BMP_SCALE) != 0;
  const bool alpha = (flags & BMP_ALLOWALPHA) != 0 && bmp->GetInternalChannel();
  if (!scale) {
    // Unscaled drawing is one to one, so the target is cut to the source rectangle rather than
    // read beyond it.
    w = std::min(w, sw);
    h = std::min(h, sh);
  }
  for (Int32 ty = 0; ty < h; ++ty) {
    for (Int32 tx = 0; tx < w; ++tx) {
      // Nearest source pixel to the target pixel's centre.
      const Int32 px = scale ? sx + Int32((tx + 0.5) * sw / w) : sx + tx;
      // Enlarging 2 source rows to 4 reads rows 0, 0, 1, 1; shrinking 4 to 2 reads rows 1 and 3.
      const Int32 py = scale ? sy + Int32((ty + 0.5) * sh / h) : sy + ty;
      if (px < 0 || py < 0 || px >= bmp->GetBw() || py >= bmp->GetBh()) continue;
      UInt16 r = 0, g = 0, b = 0, a = 255;
      bmp->GetPixel(px, py, &r, &g, &b);
      if (alpha) bmp->GetAlphaPixel(bmp->GetInternalChannel(), px, py, &a);
      const Int32 X = x + tx, Y = y + ty;
      if (X < 0 || Y < 0 || X >= s.fb->GetBw() || Y >= s.fb->GetBh()) continue;
      Int32 dr = 0, dg = 0, db = 0, da = 0;
      s.fb->GetPixelRGBA(X, Y, &dr, &dg, &db, &da);
      const Int32 k = alpha ? Int32(a) : 255;
      // Blends by alpha, rounded to the nearest: 200 over 100 with alpha 128 gives 38427 / 255, so
      // 150. Alpha 255 gives back the source value exactly.
      auto mix = [k](Int32 src, Int32 dst) { return (src * k + dst * (255 - k) + 127) / 255; };
      s.fb->SetPixelRGBA(X, Y, mix(r, dr), mix(g, dg), mix(b, db), 255);
    }
  }
}

void GeUserArea::SetClippingRegion(Int32 x1, Int32 y1, Int32 x2, Int32 y2) {
  _state->log.push_back("clip " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
                        std::to_string(y2));
  if (_state->fb) _state->fb->SetClipRect(x1, y1, x2, y2);
}

void GeUserArea::ClearClippingRegion() {
  _state->log.push_back("clip off");
  if (_state->fb) _state->fb->ResetClipRect();
}

void GeUserArea::DrawSetTextCol(Int32 foregroundId, Int32 backgroundId) {
  _state->textFg = hostgui::ThemeColour(foregroundId, Vector(1, 1, 1));
  _state->textBgNone = backgroundId == COLOR_TRANS;
  // With COLOR_TRANS the old background colour stays stored, but DrawText does not read it while
  // textBgNone is set.
  if (!_state->textBgNone) _state->textBg = hostgui::ThemeColour(backgroundId, Vector());
}

void GeUserArea::DrawSetTextCol(const Vector& foreground, Int32 backgroundId) {
  _state->textFg = foreground;
  _state->textBgNone = backgroundId == COLOR_TRANS;
  if (!_state->textBgNone) _state->textBg = hostgui::ThemeColour(backgroundId, Vector());
}

void GeUserArea::DrawSetPen(const Vector& colour) { _state->pen = colour; }

// The corners are inclusive and may come in either order; they are sorted for the framebuffer but
// logged as given.
void GeUserArea::DrawRectangle(Int32 x1, Int32 y1, Int32 x2, Int32 y2) {
  UserAreaState& s = *_state;
  s.log.push_back("rect " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
                  std::to_string(y2) + " " + Hex(s.pen));
  if (!s.fb) return;
  s.fb->SetColor(Channel(s.pen.x), Channel(s.pen.y), Channel(s.pen.z));
  s.fb->FillRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

// Stores the id without selecting a font: DrawText selects it on the framebuffer, and the
// measuring calls select it on their own clip map.
void GeUserArea::DrawSetFont(Int32 fontId) {
  _state->font = fontId;
  _state->log.push_back("font " + std::to_string(fontId));
}

// Measures on the thread's clip map, so a height is available before the area has a framebuffer.
// It is 0 when there is no clip map.
Int32 GeUserArea::DrawGetFontHeight() const {
  GeClipMap* cm = Measurer(_state->font);
  return cm ? cm->GetTextHeight() : 0;
}

Int32 GeUserArea::DrawGetTextWidth(const String& text) const {
  GeClipMap* cm = Measurer(_state->font);
  return cm ? cm->GetTextWidth(text) : 0;
}

void GeUserArea::DrawSetTextCol(const Vector& foreground, const Vector& background) {
  _state->textFg = foreground;
  _state->textBg = background;
  _state->textBgNone = false;
}

// x and y are the upper left corner of the background box. The font is selected on the framebuffer
// here, since DrawSetFont does not do it.
void GeUserArea::DrawText(const String& text, Int32 x, Int32 y, Int32 flags) {
  (void)flags;
  UserAreaState& s = *_state;
  s.log.push_back("text " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(s.font) + " " +
                  Hex(s.textFg) + " " + (s.textBgNone ? std::string("none") : Hex(s.textBg)) + " " + text.GetUtf8());
  if (!s.fb) return;
  SelectFont(s.fb, s.font);
  const Int32 w = s.fb->GetTextWidth(text);
  // Text 30 wide at x 10 fills 10 to 39. Text without width is left out, as its box would end
  // before it starts.
  if (w > 0 && !s.textBgNone) {
    s.fb->SetColor(Channel(s.textBg.x), Channel(s.textBg.y), Channel(s.textBg.z));
    s.fb->FillRect(x, y, x + w - 1, y + s.fb->GetTextHeight() - 1);
  }
  s.fb->SetColor(Channel(s.textFg.x), Channel(s.textFg.y), Channel(s.textFg.z));
  s.fb->TextAt(x, y, text);
}

// Window coordinates become the area's own: x 130 in an area that starts at 100 gives 30. Either
// pointer may be null.
Bool GeUserArea::Global2Local(Int32* x, Int32* y) const {
  if (x) *x -= _state->x;
  if (y) *y -= _state->y;
  return true;
}

Bool GeUserArea::Local2Global(Int32* x, Int32* y) const {
  if (x) *x += _state->x;
  if (y) *y += _state->y;
  return true;
}

// Adds two offsets: the area's place in its window and the stored screen offset.
Bool GeUserArea::Local2Screen(Int32* x, Int32* y) const {
  if (x) *x += _state->x + _state->screenX;
  if (y) *y += _state->y + _state->screenY;
  return true;
}

Bool GeUserArea::MouseDragStart(Int32 button, Float mx, Float my, MOUSEDRAGFLAGS flags) {
  (void)button;
  (void)flags;
  UserAreaState& s = *_state;
  s.dragging = true;
  ++s.dragsStarted;
  // Without a drag script of its own the area reads the shared pointer device, whose
  // positions are window coordinates.
  s.dragOnDevice = s.script.empty();
  // Kept in window coordinates, so the first pointer sample can be subtracted without converting
  // it.
  s.dragX = mx + s.x;
  s.dragY = my + s.y;
  s.dragResult = MOUSEDRAGRESULT::CONTINUE;
  return true;
}

// Gives one step of a drag, from the pointer device or from the area's script. The outputs are
// cleared first, so a drag that finishes or is escaped reports no movement.
MOUSEDRAGRESULT GeUserArea::MouseDrag(Float* mx, Float* my, BaseContainer* channels) {
  UserAreaState& s = *_state;
  if (channels) channels->FlushAll();
  if (mx) *mx = 0;
  if (my) *my = 0;
  // Once a drag has ended, further calls repeat its result without reading another sample.
  if (s.dragging && s.dragResult != MOUSEDRAGRESULT::CONTINUE) return s.dragResult;
  if (s.dragging && s.dragOnDevice) {
    // Each step waits on the host's clock for the next sample; a script that ran out has
    // the button up, so no loop can hang.
    const hostdraw::PointerSample p = hostdraw::NextInput();
    if (!p.valid || !(p.buttons & 1)) return s.dragResult = MOUSEDRAGRESULT::FINISHED;
    if (p.escape) return s.dragResult = MOUSEDRAGRESULT::ESCAPE;
    // The movement is the old position minus the new one: from 120 to 125 reports -5. Callers
    // subtract it to follow the pointer.
    if (mx) *mx = s.dragX - p.x;
    if (my) *my = s.dragY - p.y;
    s.dragX = p.x;
    s.dragY = p.y;
    if (channels) channels->SetInt32(INPUT_QUALIFIER_KEYS, p.qualifiers);
    return MOUSEDRAGRESULT::CONTINUE;
  }
  if (!s.dragging || s.scriptPos >= s.script.size()) {
    // The button is up once the script ran out: no loop can hang.
    s.script.clear();
    s.scriptPos = 0;
    return MOUSEDRAGRESULT::FINISHED;
  }
  const hostdetail::DragStep step = s.script[s.scriptPos++];
  if (step.escape) {
    // Emptying the script also means that the next drag reads the pointer device, unless a new
    // script is set.
    s.script.clear();
    s.scriptPos = 0;
    return s.dragResult = MOUSEDRAGRESULT::ESCAPE;
  }
  // Negated to match the sign of the device path above.
  if (mx) *mx = -step.dx;
  if (my) *my = -step.dy;
  return MOUSEDRAGRESULT::CONTINUE;
}

Bool GeUserArea::MouseDragEnd() {
  _state->dragging = false;
  _state->dragOnDevice = false;
  return true;
}

Bool GeUserArea::SendParentMessage(const BaseContainer& msg) {
  // Recorded in any case; delivery needs a dialog.
  _state->parentMessages.push_back(msg);
  if (_state->dialog) hostgui::DeliverParentMessage(*this, msg);
  return true;
}

} // namespace cinema

namespace cinema::hostgui {

void SetThemeColor(Int32 id, int r, int g, int b) {
  Theme& t = TheTheme();
  std::lock_guard guard(t.lock);
  // The defaults must be in place first. Otherwise the first lookup would fill them in later and
  // wipe out the colour set here.
  if (!t.initialised) DefaultTheme(t);
  t.colours[id] = {r, g, b};
}

void ClearThemeColor(Int32 id) {
  Theme& t = TheTheme();
  std::lock_guard guard(t.lock);
  // For the same reason, an erased default would come back at the first lookup.
  if (!t.initialised) DefaultTheme(t);
  t.colours.erase(id);
}

void ResetTheme() {
  Theme& t = TheTheme();
  std::lock_guard guard(t.lock);
  DefaultTheme(t);
  t.sx1 = 0;
  t.sy1 = 25;
  t.sx2 = 1920;
  t.sy2 = 1080;
  t.screenKnown = true;
}

// With known false the numbers are still stored, but GeGetScreenDimensions reports failure.
void SetScreenWorkArea(int x1, int y1, int x2, int y2, bool known) {
  Theme& t = TheTheme();
  std::lock_guard guard(t.lock);
  t.sx1 = x1;
  t.sy1 = y1;
  t.sx2 = x2;
  t.sy2 = y2;
  t.screenKnown = known;
}

// Builds the message that InputEvent reads. x and y are window coordinates, which an area converts
// with Global2Local. The wheel value goes in for any channel, and the tree view takes 120 as one
// step.
BaseContainer MouseEvent(Int32 channel, int x, int y, Int32 wheel, Float fineScroll, bool doubleClick,
                         Int32 qualifiers) {
  BaseContainer bc(INPUT_EVENT);
  bc.SetInt32(INPUT_DEVICE, INPUT_DEVICE_MOUSE);
  bc.SetInt32(INPUT_CHANNEL, channel);
  bc.SetInt32(INPUT_X, x);
  bc.SetInt32(INPUT_Y, y);
  bc.SetInt32(INPUT_VALUE, wheel);
  // Left out when 0, so a receiver can tell a missing fine scroll from a given one.
  if (fineScroll != 0.0) bc.SetFloat(INPUT_SCROLL, fineScroll);
  bc.SetBool(INPUT_DOUBLECLICK, doubleClick);
  bc.SetInt32(INPUT_QUALIFIER_KEYS, qualifiers);
  return bc;
}

} // namespace cinema::hostgui
