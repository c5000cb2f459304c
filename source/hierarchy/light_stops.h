// What stops a projector's light: one rule, read by the picture survey, the lux survey and
// the render's projection lights, so that the three never disagree. Every mesh the scene
// shows stops a projector's light but the projector's own: all it holds or makes (its
// body, lens, frame, rig, a stack's machines); and the slide of a beam box lets light
// through. A mesh that stops light is named as the user named it: by the projector whose
// own it is, else by the top-level object that holds or made it.
#pragma once

#include <cinema/cinema.h>

#include <span>
#include <vector>

namespace cinema {

// The objects a mesh hangs under, from the document's top level down to the mesh itself,
// the generators of caches included.
using BwMeshChain = std::span<const BaseObject* const>;

// Whether the mesh is the projector's own, which never stops its light; false for no
// projector.
bool BwIsOwnMesh(BwMeshChain chain, const BaseObject* projector);

// The object the user named the mesh by.
const BaseObject* BwNamedBy(BwMeshChain chain);

// What a projection light of a projector leaves out, each with all it holds, so that its
// own casings (body, lens, a stack's machines) never stop it. Its beam boxes stay: the
// render's light passes through their slides, which colour it with the picture.
// This is narrower than the rule above because a light leaves what it excludes unlit as
// well as unshadowed: only the casings it shines out of go, so that a frame or rig the
// render shows still takes the light that falls on it.
std::vector<BaseObject*> BwOwnCasings(BaseObject* body, BaseObject* lens, const std::vector<BaseObject*>* clones);

} // namespace cinema
