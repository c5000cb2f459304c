// What the layers above the node ask of a Custom Projector object by its node: the slide
// and material pass after an insertion, the point its panels start from, a screen width
// set from outside the object, its beam, its stack rig and its stacking texts.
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

// The stacking texts 7010, 7011, 7012, 7031 and the machine lines 7020-7027.
void UpdateStackInfoStrings(BaseObject* op);

} // namespace cinema
