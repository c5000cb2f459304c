// Test controls of dialog windows: where the layout put each gadget, clicks and keys at
// window points, the composed window as pixels and PNG, modal scripts and the clipboard.
#pragma once

#include <cinema/gedialog.h>

#include "../src/detail/window_records.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hosttest {

using hostdetail::Rect;
// The gadget's rectangle in its window, as the last layout placed it (first gadget with
// the id, searched through sub-dialogs too). Scrolled content keeps its real place; the
// rectangle is marked visible when any part of it shows.
Rect GadgetRect(const cinema::GeDialog& dialog, cinema::Int32 id);
// The user area attached at gadget id (searched as GadgetRect does), or null.
cinema::GeUserArea* AttachedUserArea(const cinema::GeDialog& dialog, cinema::Int32 id);
// The window's size.
Rect WindowRect(const cinema::GeDialog& dialog);
// The number of gadgets the dialog holds (groups included), across sub-dialogs.
int GadgetCount(const cinema::GeDialog& dialog);

// ---- input at window points ----
// A click of the left (1) or right (2) button at a window point; answers whether it hit an
// enabled gadget. Buttons and check boxes act, a combo box takes the next queued choice,
// edit and number fields take the focus, a number field's arrows step its value, a slider
// jumps to the point, and a user area gets a mouse event (the dialog's Message sees it first).
// qualifiers (Shift 1, Ctrl 2) are held during the click: the events carry them and
// GetInputState reports them. The pointer moves to the point unless a pointer script is
// still running; the button is reported up unless that script holds it down.
bool Click(cinema::GeDialog& dialog, int x, int y, cinema::Int32 button = 1, bool doubleClick = false,
           cinema::Int32 qualifiers = 0);
// The entry a combo box chooses on its next click; none queued answers as a user who
// closes the list.
void QueueComboChoice(cinema::Int32 childId);
// The entries of the combo boxes opened so far, in order: "id text" per entry.
std::vector<std::vector<std::string>> ShownComboLists();
// Keys go to the dialog's Message ('bIPN') and, when not consumed there, to the gadget with
// the focus. text is the character the key types (empty for keys such as Enter).
void Key(cinema::GeDialog& dialog, cinema::Int32 keyCode, const std::string& text = {}, cinema::Int32 qualifiers = 0);
// Types each character of utf8 as a key.
void Type(cinema::GeDialog& dialog, const std::string& utf8);
// The pointer rests at a window point: asks the user area under it for its cursor
// ('cinf'); 0 when it gives none.
cinema::Int32 CursorAt(cinema::GeDialog& dialog, int x, int y);
// Wheel turned over a window point: scroll groups scroll, user areas get the event.
void Wheel(cinema::GeDialog& dialog, int x, int y, cinema::Int32 delta);
// The gadget with the keyboard focus (-1 none) and taking it away (another window got it).
cinema::Int32 FocusedGadget(const cinema::GeDialog& dialog);
void TakeFocusAway(cinema::GeDialog& dialog);
// The text typed into a number field not yet committed (empty when not typing).
std::string TypedText(const cinema::GeDialog& dialog, cinema::Int32 id);
// An edit field's caret as a byte offset into its text (-1 when there is no such field).
int EditCaret(const cinema::GeDialog& dialog, cinema::Int32 id);

// ---- tree views ----
using hostdetail::TreeRow;
// The rows the tree view at gadget id shows, asked of its functions now, in order.
std::vector<TreeRow> TreeRows(const cinema::GeDialog& dialog, cinema::Int32 id);
// Whether the tree view still holds a root (and with it the plug-in's functions and data).
bool TreeHasRoot(const cinema::GeDialog& dialog, cinema::Int32 id);

// ---- pictures ----
// Draws the whole window (gadgets and user areas) into its framebuffer.
void ComposeWindow(cinema::GeDialog& dialog);
// A pixel of the last composed window as 0xRRGGBB.
cinema::UInt32 WindowPixel(const cinema::GeDialog& dialog, int x, int y);
// Composes the window, then saves it as PNG; why not, when it is not, in why.
bool SaveWindow(cinema::GeDialog& dialog, const std::string& path, std::string* why = nullptr);
// Called after each drawing of the area (for frames inside a polling loop).
void OnAreaDrawn(cinema::GeUserArea& area, std::function<void()> callback);

// ---- windows ----
// The next modal Open runs script with the open dialog (it may click, type and Close);
// the window is closed after it returns. Without a script a modal window closes at once.
void QueueModalScript(std::function<void(cinema::GeDialog&)> script);
// What a modal window without a queued script does instead of closing at once (the host
// program pictures it); an empty function restores closing at once.
void SetDefaultModalScript(std::function<void(cinema::GeDialog&)> script);
// Open windows, in the order they opened.
std::vector<cinema::GeDialog*> OpenDialogs();
std::string WindowTitle(const cinema::GeDialog& dialog);
// Makes the next n base InitValues calls fail.
void FailNextDialogInitValues(int n);

} // namespace hosttest
