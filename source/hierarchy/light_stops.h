// What stops a projector's light: one rule, read by the picture survey, the lux survey and
// the render's projection lights, so that the three never disagree. Every mesh the scene
// shows stops a projector's light but those its light leaves from: its body, lens and a
// stack's machines, and its beam boxes, whose slides let light through. Its frame and
// anything else of its rig that stands in its beam stop it as any other mesh does; so do
// the casings of a projector switched off, which still stands where it is. A mesh that
// stops light is named as the user named it: by the projector whose own it is, else by
// the top-level object that holds or made it.
#pragma once

#include <cinema/cinema.h>

#include <span>
#include <vector>

namespace cinema {

// The objects a mesh hangs under, from the document's top level down to the mesh itself,
// the generators of caches included.
using BwMeshChain = std::span<const BaseObject* const>;

// Whether the mesh is one the projector's light leaves from (under one of its marked
// casings or beam boxes), which never stops that light; false for no projector.
bool BwIsOwnMesh(BwMeshChain chain, const BaseObject* projector);

// Marks what a projector's light leaves from, as the assembly builds it: the casings (see
// BwOwnCasings) and the beam boxes. The mark is stored in the object's container, so that
// copies of the document keep it.
void BwMarkLightLeavesFrom(BaseObject* op);

// Whether the mesh is a light meter's body or hangs under one: a Sonde measures the light
// and is no part of the venue, so no projector's light stops at it.
bool BwIsLightMeter(BwMeshChain chain);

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
