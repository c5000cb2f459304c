// Services through which windows, tools and the scene hook arm a Custom Projector's
// handles without reaching into its node. Each does nothing for an object that is not a
// Custom Projector with its node data. Main thread.
#pragma once

#include <cinema/cinema.h>

namespace cinema {

// The lens-shift drag begins: the tile is drawn highlighted and the current shift
// (2009, 2010) is kept as the drag's start.
void ProjectorArmMatrixHandleHighlight(BaseObject* op);
// Prepares a drag of the target: the origin moves onto it and the lens is pinned.
void ProjectorAimAtTarget(BaseObject* op);
// Prepares a drag of the whole rig (lens and target together) by its middle.
void ProjectorArmRigHandle(BaseObject* op);

} // namespace cinema
