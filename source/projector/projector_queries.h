// What the layers above the node ask of a Custom Projector object: its beam, its stack rig
// and its stacking texts, each with the records its node holds.
#pragma once

#include <cinema/cinema.h>

#include "optics/projector_optics.h"

namespace cinema {

// False for anything but an emitting Custom Projector whose lens can make its picture.
bool ProjectorGetConeData(BaseObject* op, ProjectorConeData& cone);

// False, with the defaults, for anything but a Custom Projector with a container.
bool ProjectorGetStackRig(BaseObject* op, ProjectorStackRig& rig);

// The stacking texts 7010, 7011, 7012, 7031 and the machine lines 7020-7027.
void UpdateStackInfoStrings(BaseObject* op);

} // namespace cinema
