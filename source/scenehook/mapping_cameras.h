// The pieces camera mapping is made of: the hidden mapping cameras under each projector
// (one per camera of its generator cache), the marker that tells what camera mapping made
// from the user's own, which objects can receive a camera-mapped tag, and what a receiver
// draws (its signature and its box in the world).
#pragma once

#include <cinema/cinema.h>

#include "ground/hash_mix.h"
#include "ground/host_ptr.h"

#include <BeamSides.h>

#include <utility>
#include <vector>

namespace cinema {

// 64-bit signatures (HashMix): each value mixed in by its raw bits.
constexpr UInt64 kCamMapSigSeed = 0x14650FB0739D0383ull;
UInt64 CamMapBits(Float value);
inline UInt64 CamMapBits(const void* identity) { return UInt64(reinterpret_cast<uintptr_t>(identity)); }
inline UInt64 CamMapBits(Int32 value) { return UInt64(Int64(value)); }

constexpr const char* kMapCameraName = "BW_MapCamera";
constexpr const char* kMapUnitCameraName = "BW_MapCamera_Unit";

// Takes a node out of its list: the answer owns it, and frees it unless it is handed on.
template <class T>
[[nodiscard]] HostPtr<T> TakeOut(T* node) {
  node->Remove();
  return HostPtr<T>(node);
}

// Whether the node carries the camera-mapping marker in its container.
Bool CamMapMarked(const BaseList2D* node);
// Puts the marker on a camera or tag: 1067157 = 1, hidden in the views and the object list.
void CamMapMark(BaseList2D* node);
// Writes a float parameter only when it differs by 1e-9 or more; true when it wrote.
Bool CamMapSetFloat(BaseTag* tag, Int32 id, Float value);

// Makes, adopts, aligns and deletes the mapping cameras of one projector: out gets one
// (mapping camera, cache camera) pair per cache camera, in their order. Only children
// carrying the marker are adopted; a user's camera of the same name is left alone.
void CamMapCamerasFor(BaseObject* projector, const std::vector<std::pair<Int32, BaseObject*>>& cacheCameras,
                      std::vector<std::pair<BaseObject*, BaseObject*>>& out, Bool& changed);
// Marks the camera and makes it copy the source's placement and optics (1006, 500, 1118,
// 1119), writing only what differs.
void CamMapAlign(BaseObject* camera, BaseObject* source, Bool& changed);

// Candidates: every object outside projectors. Receivers: polygon objects and generators
// that do not consume their children.
void CamMapCollect(BaseObject* first, std::vector<BaseObject*>& candidates, std::vector<BaseObject*>& receivers);
// Changes when the object moves, its data or generated geometry changes, or its hierarchy does.
UInt64 CamMapReceiverSig(BaseObject* op);
// The eight world corners of what the object draws (bit 0 of the index for X, 1 for Y, 2 for Z).
void CamMapDrawnBounds(BaseObject* op, kestrune::Vector3D (&corners)[8]);
void CamMapWalkDrawn(BaseObject* node, Int32& count, kestrune::Vector3D (&corners)[8], kestrune::Vector3D& low,
                     kestrune::Vector3D& high);
void CamMapAddNodeBox(BaseObject* node, Int32& count, kestrune::Vector3D (&corners)[8], kestrune::Vector3D& low,
                      kestrune::Vector3D& high);

} // namespace cinema
