// Modal message boxes.
#pragma once

#include <cinema/types.h>
#include <maxon/string.h>

namespace cinema {

// Shows an information box with one OK button and returns once the user closed it.
// Main thread only: a caller on another thread posts a job that calls it.
void MessageDialog(const maxon::String& text);

// The status bar of the main window: one line of text, replaced by the next.
void StatusSetText(const maxon::String& text);
void StatusClear();

// A question box with Yes and No: answers true for Yes. Main thread only.
Bool QuestionDialog(const maxon::String& text);
// The colour chooser, opened on colour: answers false when the user cancels (colour is
// left as it was). flags are the chooser's options.
Bool GeChooseColor(maxon::Vec3* colour, Int32 flags = 0);

// The system clipboard's text.
Bool CopyStringToClipboard(const maxon::String& text);
Bool GetStringFromClipboard(maxon::String& text);

} // namespace cinema
