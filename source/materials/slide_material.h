// Each projector's slide material: found, adopted, cloned or created on the main thread,
// with its picture shader (test card, slide image or flat colour) in the slot of the
// current camera-mapping mode.
#pragma once

#include <cinema/cinema.h>
// The picture goes in MAT_LUMINANCE_SHADER with camera mapping, else in MAT_TRANSPARENCY_SHADER.
#include <cinema/material_channels.h>

namespace cinema {

// Shared slide materials a projector without one of its own takes over.
inline constexpr const char* STANDARD_SLIDE_MATERIAL_NAME = "Diapositive_Matrice_Standard";
inline constexpr const char* REDSHIFT_SLIDE_MATERIAL_NAME = "Diapositive_Matrice_RS";

String SlideMaterialNameFor(const BaseObject* projector);
// The projector's own slide material; off the main thread only what already exists.
BaseMaterial* EnsureSlideMaterialForProjector(BaseObject* projector, BaseDocument* doc);
// Forgets the remembered search for shared slide materials (materials arrived from a file).
void ForgetSlideMaterialScan();
void ApplySlideChannels(BaseMaterial* material, Bool useLuminance, Float intensity);
void ApplySlideMode(BaseObject* projector, BaseMaterial* material);
// Main thread only: the material, its name, channels, picture, and the card's texts, size
// and test-card preferences.
void RefreshSlideMaterialForProjector(BaseObject* projector, BaseDocument* doc);
// Main thread, projectors in a document with a linked slide material: mode, intensity
// and picture pushed into the material without a refresh of the card.
void ProjectorSyncSlideAppearance(BaseObject* object);
// Refreshes the slide material when its card shows an old name or an old layout.
void ProjectorSyncSlideName(BaseObject* object);

// What the viewport's slide preview shows: the intensity 5013 in [0, 1] (1 without a
// container), the slide image file, and the card background (the projector colour).
Float ProjectorViewportIntensity(const BaseContainer* bc);
Filename ProjectorSlideImage(const BaseObject* projector);
Vector SlidePatternBackgroundColor(const BaseObject* projector);

} // namespace cinema
