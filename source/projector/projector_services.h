// What the layers above the node ask of a Custom Projector object by its node: the slide
// and material pass after an insertion, the point its panels start from, a screen width
// set from outside the object, its beam, its stack rig and its stacking texts; its display
// switches, its custom frame, and what follows a changed preference.
#pragma once

#include <cinema/cinema.h>

#include "optics/projector_optics.h"

namespace cinema {

// The slide material of a projector (after it was inserted or granted a light), then
// the projector's material pass. Any other object: nothing.
void EnsureProjectorSlideMaterial(BaseObject* object);
// The aim point the panels start from; false for any other object.
Bool ProjectorGetTargetWorld(BaseObject* op, Vector& out);
// A typed or dragged screen width; false when nothing changed.
Bool ProjectorApplyScreenWidth(BaseObject* op, Float widthCm);

// False for anything but an emitting Custom Projector whose lens can make its picture.
bool ProjectorGetConeData(BaseObject* op, ProjectorConeData& cone);

// False, with the defaults, for anything but a Custom Projector with a container.
bool ProjectorGetStackRig(BaseObject* op, ProjectorStackRig& rig);
// Whether its lens can hold the shift (x, y) (image widths) as the projector is set now;
// a shift within slack of an edge counts as held. True for anything but a Custom Projector.
bool ProjectorShiftWithinReach(BaseObject* op, double x, double y, double slack);

// The stacking texts 7010, 7011, 7012, 7031 and the machine lines 7020-7027.
void UpdateStackInfoStrings(BaseObject* op);

// The sixteen display switches: the projector's eight and its slide shader's eight layers.
void CountDisplayToggles(const BaseObject* object, int& on, int& total);

// Fits the custom frame around the body: 1.2 times each body size (80, 40, 110 cm in place
// of sizes not above 0), and records the body size it was fitted to.
void FitCustomFrameToBody(BaseContainer& bc, const Vector& body);
// The body size the custom frame is fitted to, from the container.
Vector CustomBodySize(const BaseContainer& bc);

// Each does nothing unless document is set and the call runs on the main thread.
void ProjectorLensLightLossPrefChanged(BaseDocument* document);
void ProjectorMirePrefsChanged(BaseDocument* document);

} // namespace cinema
