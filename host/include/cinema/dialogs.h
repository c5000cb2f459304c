// Modal message boxes.
#pragma once

#include <maxon/string.h>

namespace cinema {

// Shows an information box with one OK button and returns once the user closed it.
// Main thread only: a caller on another thread posts a job that calls it.
void MessageDialog(const maxon::String& text);

} // namespace cinema
