// Icons of the plug-in's commands, tools, objects and shaders: a PNG from the plug-in's
// "res/icons" folder, or, for most of them, a small icon painted in code.
#pragma once

#include <cinema/cinema.h>

#include "ground/host_ptr.h"

#include <memory>

namespace cinema {

enum class BwIcon : Int32 {
  CATALOG = 0,
  SEARCH = 1,
  DB_UPDATE = 2,
  CONFIGURE = 4,
  MANAGER = 5,
  VIEWPORT_SETUP = 6,
  REPORT = 7,
  GENERATOR = 8,
  STACK = 9,
  SONDE = 10,
  LUX_METER = 11,
  TEST_PATTERN = 12,
  DB_TEXTURE = 13,
};

// Frees an icon once the host's registration has copied it.
using BwIconPtr = HostPtr<BaseBitmap>;

// A new 32 x 32 bitmap, or null when the icon has neither a file nor a painting, or no
// bitmap could be made. Main thread.
BwIconPtr BwMakeCommandIcon(BwIcon icon);

} // namespace cinema
