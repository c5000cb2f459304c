// What the dialogs and the user areas of the headless host share.
#pragma once

#include <cinema/clipmap.h>
#include <cinema/customgui.h>
#include <cinema/gedialog.h>
#include <cinema/userarea.h>
#include <maxon/jobs.h>

#include "detail/view_records.h"
#include "detail/window_records.h"
#include "detail/testing_api.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cinema {

struct UserAreaState {
  Int32 x = 0, y = 0, w = 0, h = 0;  // in its window
  Int32 screenX = 0, screenY = 0;
  GeClipMap* fb = nullptr;
  Vector pen;
  Vector textFg{1, 1, 1};
  Vector textBg;
  bool textBgNone = false;  // background 999: text over what is there
  Int32 font = FONT_UI;
  int redraws = 0;
  std::vector<std::string> log;
  std::vector<BaseContainer> parentMessages;
  std::vector<hostdetail::DragStep> script;
  size_t scriptPos = 0;
  bool dragging = false;
  int dragsStarted = 0;
  // A drag without a script of its own reads the shared pointer device: the last pointer
  // position (window coordinates) and the loop's result once it stopped.
  bool dragOnDevice = false;
  Float dragX = 0, dragY = 0;
  MOUSEDRAGRESULT dragResult = MOUSEDRAGRESULT::CONTINUE;

  GeDialog* dialog = nullptr;  // attached to; null when loose or flushed
  Int32 gadgetId = -1;
  bool coreMessages = false;
  int inEvent = 0;          // > 0 while the host delivers an event: Redraw draws at once
  bool drawing = false;     // inside DrawMsg
  bool redrawPosted = false;
  Int32 timerMs = 0;
  int timerGeneration = 0;
  std::shared_ptr<int> alive = std::make_shared<int>(0);
  std::function<void()> onDrawn;  // test hook after each drawing
};

struct UserAreaAccess {
  static UserAreaState& State(const GeUserArea& area) { return *area._state; }
};

namespace hostgui {

// Draws the area into its framebuffer now (DrawMsg over the whole area).
BWHOST_TESTING_API void DrawArea(GeUserArea& area);
// Font selection and metrics shared by user areas and gadgets.
void SelectFont(GeClipMap* cm, Int32 font);
GeClipMap* Measurer(Int32 font);
// A theme colour, or the fallback when the theme lacks it.
Vector ThemeColour(Int32 id, const Vector& fallback);
// Whether the area holds its window's keyboard focus.
bool AreaHasFocus(const GeUserArea& area);
// Lays the area's window out again (the area's minimum size changed).
void AreaLayoutChanged(GeUserArea& area);
// The area is going away before its window (a member of the dialog that holds it):
// the window forgets it.
void ForgetArea(GeUserArea& area);
// Runs job on the host's clock every ms milliseconds while generation stays equal to
// *current and the token lives.
void StartRepeatingTimer(Int32 ms, std::weak_ptr<int> token, const int* current, int generation,
                         std::function<void()> job);
// A one-shot timer of a window's repeating tick: it runs like any other timer, but the
// host counts it as idle time (an open window with a timer never ends its work).
maxon::Result<maxon::TimerRef> AddWindowTimer(maxon::TimeValue delay, std::function<void()> job);
// While a scripted click or key is delivered, the pointer device holds its qualifiers (and
// for a click, a pointer without a script of its own stands at the click). Nests.
class HeldInput {
public:
  HeldInput(Int32 qualifiers, bool movePointer, Float x, Float y);
  ~HeldInput();
  HeldInput(const HeldInput&) = delete;
  HeldInput& operator=(const HeldInput&) = delete;

private:
  Int32 _previous;
};
// Plug-in folders whose "res" the host searches for description resources.
BWHOST_TESTING_API void AddResourceFolder(const std::string& folder);
BWHOST_TESTING_API void ClearResourceFolders();
// The pointer and keyboard device: a script of samples on the host's clock, how many of
// them are still to come, the cursor the last hover asked for, and playing what is due into
// the active document's view (presses, drags and hovers).
BWHOST_TESTING_API void ScriptInput(const std::vector<hostdetail::InputSample>& samples);
BWHOST_TESTING_API int PendingInput();
BWHOST_TESTING_API Int32 LastCursor();
BWHOST_TESTING_API int PlayInput();
// The theme's colours and the screen's work area.
BWHOST_TESTING_API void SetThemeColor(Int32 id, int r, int g, int b);
BWHOST_TESTING_API void ClearThemeColor(Int32 id);
BWHOST_TESTING_API void ResetTheme();
BWHOST_TESTING_API void SetScreenWorkArea(int x1, int y1, int x2, int y2, bool known);
// A mouse event in window coordinates (channel 1 left, 2 right, 100 wheel).
BWHOST_TESTING_API BaseContainer MouseEvent(Int32 channel, int x, int y, Int32 wheel = 0, Float fineScroll = 0.0,
                                            bool doubleClick = false, Int32 qualifiers = 0);
// The rows a tree view at gadget id shows, and whether it still holds a root.
BWHOST_TESTING_API std::vector<hostdetail::TreeRow> TreeRows(const GeDialog& dialog, Int32 id);
BWHOST_TESTING_API bool TreeHasRoot(const GeDialog& dialog, Int32 id);
// The custom GUIs the host brings itself (the tree view), or null.
CustomGuiData* BuiltInCustomGui(Int32 id);
// The sub-dialog (custom GUI) at gadget id of the dialog or its sub-dialogs, or null.
SubDialog* SubDialogAt(const GeDialog& dialog, Int32 id);

} // namespace hostgui
} // namespace cinema

namespace cinema::hostgui {
// A 'bACT' or 'fLAY' message of an attached area reaches its dialog.
void DeliverParentMessage(GeUserArea& area, const BaseContainer& msg);
} // namespace cinema::hostgui
