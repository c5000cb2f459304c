// Modal message boxes.
#pragma once

#include <cinema/basecontainer.h>
#include <cinema/types.h>
#include <maxon/string.h>

namespace cinema {

// Shows an information box with one OK button and returns once the user closed it.
// Main thread only: a caller on another thread posts a job that calls it.
BWHOST_API void MessageDialog(const maxon::String& text);

// The status bar of the main window: one line of text, replaced by the next, and a busy
// spinner shown from StatusSetSpin until StatusClear (which also clears the text).
BWHOST_API void StatusSetText(const maxon::String& text);
BWHOST_API void StatusSetSpin();
BWHOST_API void StatusClear();

// A question box with Yes and No: answers true for Yes. Main thread only.
BWHOST_API Bool QuestionDialog(const maxon::String& text);
// The colour chooser, opened on colour: answers false when the user cancels (colour is
// left as it was). flags are the chooser's options.
BWHOST_API Bool GeChooseColor(maxon::Vec3* colour, Int32 flags = 0);
// The rename box, opened on *text: answers true with the new text in *text, false when the
// user cancels (text is left as it was). Main thread only.
BWHOST_API Bool RenameDialog(maxon::String* text);

// The system clipboard's text.
BWHOST_API Bool CopyStringToClipboard(const maxon::String& text);
BWHOST_API Bool GetStringFromClipboard(maxon::String& text);

// Popup menus. The menu container holds its entries in order: an item is a string under
// its command id (ids from 2 on), a separator is an empty string under id 0 (added with
// InsData), and a sub-menu is a container stored under its own id with its title as a
// string under POPUP_SUBMENU_TITLE and its entries after it. MOUSEPOS for both
// coordinates opens the menu at the pointer. Answers the chosen item's id, 0 when the
// user dismissed it. Main thread only.
enum : Int32 { MOUSEPOS = 2147483647 };
enum : Int32 { POPUP_SUBMENU_TITLE = 1 };
enum : Int32 { POPUP_BELOW = 8, POPUP_CENTERHORIZ = 64, POPUP_ALLOW_FILTERING = 512 };
class GeDialog;
BWHOST_API Int32 ShowPopupMenu(GeDialog* parent, Int32 x, Int32 y, const BaseContainer& menu,
                               Int32 flags = POPUP_BELOW | POPUP_CENTERHORIZ);

} // namespace cinema
