// Modal message boxes.
#pragma once

#include <maxon/string.h>

namespace cinema {

// Shows an information box with one OK button and returns once the user closed it.
// Main thread only: a caller on another thread posts a job that calls it.
void MessageDialog(const maxon::String& text);

// The status bar of the main window: one line of text, replaced by the next.
void StatusSetText(const maxon::String& text);
void StatusClear();

} // namespace cinema
