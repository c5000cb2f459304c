// Each projector's slide material: found, adopted, cloned or created on the main thread,
// with its picture shader (test card, slide image or flat colour) in the slot of the
// current camera-mapping mode.
#pragma once

#include <cinema/cinema.h>

namespace cinema {

constexpr Int32 MAT_SLOT_LUMINANCE_PICTURE = 8002;
constexpr Int32 MAT_SLOT_TRANSPARENCY_PICTURE = 8003;

String SlideMaterialNameFor(const BaseObject* projector);
// The projector's own slide material; off the main thread only what already exists.
BaseMaterial* EnsureSlideMaterialForProjector(BaseObject* projector, BaseDocument* doc);
void ApplySlideChannels(BaseMaterial* material, Bool useLuminance, Float intensity);
void ApplySlideMode(BaseObject* projector, BaseMaterial* material);
// Main thread only: the material, its name, channels, picture and card size.
void RefreshSlideMaterialForProjector(BaseObject* projector, BaseDocument* doc);

} // namespace cinema
