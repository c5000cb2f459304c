// What the "Set Up Viewport And Render" command reads, for its menu tick and its tests.
#pragma once

#include <cinema/cinema.h>

namespace cinema {

// A view parameter as an int32 (0) or a bool (false) when it cannot be read.
Int32 ViewportSetupDrawInt32(BaseDraw* bd, Int32 id);
bool ViewportSetupDrawBool(BaseDraw* bd, Int32 id);
// The active render settings' anti-aliasing, or -1 without render settings or a value.
Int32 ViewportSetupRenderAntialiasing(BaseDocument* doc);
// The projectors of the document's registry that still exist.
Int32 ViewportSetupProjectorCount(BaseDocument* doc);
// The light ceiling every projector needs: at least 30.
Int32 ViewportSetupLightCeiling(BaseDocument* doc);
// Whether every setting the command makes already holds (its menu tick).
bool ViewportSetupHolds(BaseDocument* doc);

} // namespace cinema
