// Test controls of user areas: placing and drawing them outside a window, their pixels and
// draw log, scripted drags, mouse events, and the theme and screen they see.
#include <cinema/bitmap.h>
#include <cinema/clipmap.h>

#include "gui/gui_state.h"
#include "host_testing_gui.h"

#include <algorithm>
#include <string>
#include <vector>

namespace hosttest {

using namespace cinema;

// Drives a user area outside a window and sets the theme and screen it sees. PlaceUserArea gives
// the area its rectangle and a new pixel buffer, DrawUserArea draws it, and the pixel and PNG
// readers look at that buffer. Place the area before drawing: without a buffer, pixels read as 0
// and saving fails.
void SetThemeColor(Int32 id, int r, int g, int b) { hostgui::SetThemeColor(id, r, g, b); }

void ClearThemeColor(Int32 id) { hostgui::ClearThemeColor(id); }

void ResetTheme() { hostgui::ResetTheme(); }

void SetScreenWorkArea(int x1, int y1, int x2, int y2, bool known) { hostgui::SetScreenWorkArea(x1, y1, x2, y2, known); }

BaseContainer MouseEvent(Int32 channel, int x, int y, Int32 wheel, Float fineScroll, bool doubleClick,
                         Int32 qualifiers) {
  return hostgui::MouseEvent(channel, x, y, wheel, fineScroll, doubleClick, qualifiers);
}

void PlaceUserArea(GeUserArea& area, int x, int y, int w, int h, int screenX, int screenY) {
  UserAreaState& s = UserAreaAccess::State(area);
  s.x = x;
  s.y = y;
  s.w = std::max(0, w);
  s.h = std::max(0, h);
  s.screenX = screenX;
  s.screenY = screenY;
  // The old buffer goes on each placing, even at the same size, so earlier pixels are lost. Free
  // also nulls the pointer, so an empty size or a failed Init leaves no buffer, which the readers
  // test for.
  if (s.fb) GeClipMap::Free(s.fb);
  if (s.w > 0 && s.h > 0) {
    s.fb = GeClipMap::Alloc();
    if (s.fb && s.fb->Init(s.w, s.h, 32) != IMAGERESULT::OK) GeClipMap::Free(s.fb);
  }
  // The area hears of its size last, when state and buffer are ready, and gets the clamped values:
  // a width of -5 arrives as 0.
  area.Sized(s.w, s.h);
}

void DrawUserArea(GeUserArea& area) { hostgui::DrawArea(area); }

int RedrawRequests(const GeUserArea& area) { return UserAreaAccess::State(area).redraws; }

UInt32 UserAreaPixel(const GeUserArea& area, int x, int y) {
  const UserAreaState& s = UserAreaAccess::State(area);
  if (!s.fb) return 0;
  Int32 r = 0, g = 0, b = 0, a = 0;
  s.fb->GetPixelRGBA(x, y, &r, &g, &b, &a);
  // Packs the colour as 0xRRGGBB, so 255, 128, 0 gives 0xFF8000. Alpha is dropped, and a black
  // pixel looks the same as a missing buffer.
  return (UInt32(r) << 16) | (UInt32(g) << 8) | UInt32(b);
}

bool SaveUserArea(const GeUserArea& area, const std::string& path) {
  const UserAreaState& s = UserAreaAccess::State(area);
  if (!s.fb || !s.fb->GetBitmap()) return false;
  return s.fb->GetBitmap()->Save(Filename(String(path)), FILTER_PNG, nullptr, SAVEBIT::NONE) == IMAGERESULT::OK;
}

std::vector<std::string> DrawLog(const GeUserArea& area) { return UserAreaAccess::State(area).log; }
void ClearDrawLog(GeUserArea& area) { UserAreaAccess::State(area).log.clear(); }
std::vector<BaseContainer> ParentMessages(const GeUserArea& area) { return UserAreaAccess::State(area).parentMessages; }
void ClearParentMessages(GeUserArea& area) { UserAreaAccess::State(area).parentMessages.clear(); }

void ScriptMouseDrag(GeUserArea& area, std::vector<DragStep> steps) {
  UserAreaState& s = UserAreaAccess::State(area);
  s.script = std::move(steps);
  // The new script replaces the old one and has to start at its first step, even if the old one
  // was partly played.
  s.scriptPos = 0;
}

int MouseDragsStarted(const GeUserArea& area) { return UserAreaAccess::State(area).dragsStarted; }

} // namespace hosttest
