// Test controls of the host's user areas, descriptions and preferences pages.
#pragma once

#include <cinema/cinema.h>
#include <cinema/userarea.h>

#include "../src/detail/window_records.h"

#include <memory>
#include <string>
#include <vector>

namespace hosttest {

// ---- resources ----
// A plug-in folder whose "res" the host searches for description resources (the host
// adds each plug-in's folder when its resources are initialised).
void AddResourceFolder(const std::string& folder);
void ClearResourceFolders();

// ---- preferences pages ----
// A fresh page object of a registered preferences page, or null.
std::unique_ptr<cinema::NodeData> AllocPrefsPage(cinema::Int32 id);

// ---- theme and screen ----
// Sets a theme colour; ClearThemeColor makes GetColorRGB fail for it. ResetTheme restores the defaults.
void SetThemeColor(cinema::Int32 id, int r, int g, int b);
void ClearThemeColor(cinema::Int32 id);
void ResetTheme();
// The screen's work area; with known false, screen queries fail.
void SetScreenWorkArea(int x1, int y1, int x2, int y2, bool known = true);

// ---- user areas ----
// Places the area in its window: its top-left in window coordinates, its size, and the
// window's top-left on the screen. Resizes the framebuffer and calls Sized.
void PlaceUserArea(cinema::GeUserArea& area, int x, int y, int w, int h, int screenX = 0, int screenY = 0);
// Runs the area's Draw over the whole area into its framebuffer.
void DrawUserArea(cinema::GeUserArea& area);
int RedrawRequests(const cinema::GeUserArea& area);
// The framebuffer pixel at (x, y) as 0xRRGGBB.
cinema::UInt32 UserAreaPixel(const cinema::GeUserArea& area, int x, int y);
// Saves the framebuffer as PNG.
bool SaveUserArea(const cinema::GeUserArea& area, const std::string& path);
// Each drawing call since the last ClearDrawLog, e.g. "rect 0 0 9 9 #112233",
// "text 4 10 2 #ffffff #000000 abc", "font 4".
std::vector<std::string> DrawLog(const cinema::GeUserArea& area);
void ClearDrawLog(cinema::GeUserArea& area);
// Messages the area sent to its dialog, in order.
std::vector<cinema::BaseContainer> ParentMessages(const cinema::GeUserArea& area);
void ClearParentMessages(cinema::GeUserArea& area);

// A mouse event in window coordinates: channel 1 left, 2 right, 100 wheel; qualifiers are
// QUALIFIER_SHIFT_KEY and QUALIFIER_CTRL_KEY bits.
cinema::BaseContainer MouseEvent(cinema::Int32 channel, int x, int y, cinema::Int32 wheel = 0,
                                 cinema::Float fineScroll = 0.0, bool doubleClick = false,
                                 cinema::Int32 qualifiers = 0);
// Movements (dx, dy) the next drag loop of this area reports, one per step, without moving
// the host's clock; the button is released after the last. A step with escape ends the
// loop there as Escape. With no steps scripted, drags read the shared pointer device
// (ScriptInput, ScriptPointerDrag).
using hostdetail::DragStep;
void ScriptMouseDrag(cinema::GeUserArea& area, std::vector<DragStep> steps);
// Drags started on the area so far.
int MouseDragsStarted(const cinema::GeUserArea& area);

// A pointer drag on the shared device, in window coordinates: the left button goes down at
// (x, y) now, then the pointer visits each point, one every stepMs of the host's clock, with
// the qualifiers held; the button comes up one step after the last point. A point with
// escape has Escape pressed there. Area drag loops (MouseDrag) take one point per step and
// move the clock to it; loops polling GetInputState see the point due at the clock. Start
// it with a Click at (x, y) on the area.
struct DragPoint {
  int x = 0;
  int y = 0;
  bool escape = false;
};
void ScriptPointerDrag(int x, int y, const std::vector<DragPoint>& path, cinema::Int32 qualifiers = 0,
                       cinema::Int64 stepMs = 10);

} // namespace hosttest
