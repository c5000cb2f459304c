// What a projector reads beyond its own parameters, and the small services the rest of
// the plug-in calls on projectors: saved positions, the scene's bounds and the
// shadow-gate clearance, the cameras and machines of a generator
// cache, and the walks over object trees (depth first: an object, its children, then its
// next sibling).
#pragma once

#include <cinema/cinema.h>

#include <utility>
#include <vector>

namespace cinema {

// Reads the saved-positions sub-container. Entries count as present by their key, so a
// position at the world origin is restored too.
Bool LoadPositionsFromContainer(const BaseContainer* bc, Vector& position, Int32& handleIndex, Vector* anchor,
                                Bool* hasAnchor, Vector* target, Bool* hasTarget);

// The scene's bounds, shared by every projector until the document's objects change.
Bool SceneBounds(BaseDocument* doc, Vector& min, Vector& max);
// How many times the scene's bounds were walked since the program started.
UInt64 SceneBoundsWalkCount();
void AccumulateSceneBounds(BaseObject* first, Vector& min, Vector& max, Bool& valid);
Float SceneDepthDownBeams(BaseObject* first, const Vector& min, const Vector& max);
// The clearance the scene's depth along the projector's beams asks for, in 15 % steps.
Float ShadowGateStep(Float depth);
// True when it changed the stored clearance (the object is then data-dirty); the caller
// asks for the redraw.
Bool UpdateShadowGateClearance(BaseObject* op, BaseDocument* doc);
// Bounding box (centre, half extents) of an object in its own space: from its points,
// a cube's size, or its generator cache.
Bool ObjectBounds(BaseObject* op, Vector& centre, Vector& radius);

BaseShader* FindSlideTestPattern(BaseObject* op, BaseDocument* doc);

// Camera mapping and generator caches.
Bool ProjectorCamMapEnabled();
Bool ProjectorUsesCamMap(const BaseObject* op);
BaseObject* FindProjectorCameraInCache(BaseObject* first);
void CamMapCollectUnitCameras(BaseObject* first, std::vector<std::pair<Int32, BaseObject*>>& out);
void CamMapCacheCameras(BaseObject* cacheRoot, std::vector<std::pair<Int32, BaseObject*>>& out);
void CamMapFollowCacheCamera(BaseObject* projector);
// Whether a mapping camera at `have` already stands where the camera it follows stands
// (`want`, both world positions in cm). A matrix written far from the origin reads back a
// few units in the last place off, so the allowance grows with the distance: a fixed one
// would rewrite the camera on every pass. Coordinates that are not finite are the same
// when they are equal or both not a number.
Bool CamMapSamePosition(const Vector& have, const Vector& want);
// Equal, or both not a number: a value that is no number must not count as changed on
// every pass.
Bool CamMapSameFloat(Float have, Float want);
// Whether writing `want` as the camera's world matrix would leave it as it stands: it
// stands there already, the local matrix the write would store is the one it holds (a
// placement that is no number, or that its parent's inverse cannot carry back, reads back
// otherwise on every pass), or that matrix would hold a coordinate that is no number.
// The Y axes are compared only when asked.
Bool CamMapHoldsPlacement(const BaseObject* camera, const Matrix& want, Bool withYAxis);
Int32 ProjectorBuiltMachineCount(BaseObject* projector);
void CollectRenderingProjectors(BaseObject* first, std::vector<BaseObject*>& out);
void DirtyProjectorDescriptions(BaseObject* first);
void RefreshProjectorSlides(BaseObject* first);

} // namespace cinema
