// The projector's heads-up picking the scene hook's mouse input needs beside the view
// services. Main thread only.
#pragma once

#include <cinema/cinema.h>

namespace cinema {

// What of the image-circle overlays lies under (x, y) of bd: 2 on the first slot's grip
// (scales the overlay), 1 on any tile (moves it), else 0.
Int32 ProjectorPickIcOverlayPlace(BaseDocument* doc, BaseDraw* bd, double x, double y);

} // namespace cinema
