// What the windows, the catalogue and the scene hook ask of a Custom Projector object by
// its node: the slide and material pass after an insertion, the point its panels start
// from, and a screen width set from outside the object.
#pragma once

#include <cinema/cinema.h>

namespace cinema {

// The slide material of a projector (after it was inserted or granted a light), then
// the projector's material pass. Any other object: nothing.
void EnsureProjectorSlideMaterial(BaseObject* object);
// The aim point the panels start from; false for any other object.
Bool ProjectorGetTargetWorld(BaseObject* op, Vector& out);
// A typed or dragged screen width; false when nothing changed.
Bool ProjectorApplyScreenWidth(BaseObject* op, Float widthCm);

} // namespace cinema
