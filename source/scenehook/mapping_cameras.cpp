/*
 * Keeps hidden, marked cameras under a projector in step with the cameras of its cache, and
 * gathers the objects a beam may fall on with their change signatures and drawn bounds.
 * CamMapCamerasFor pairs cameras by unit number, removes stale ones, creates those it lacks and
 * passes each to CamMapAlign, which marks and places it. Writes happen only where a value differs,
 * and changed is set but never cleared, so one flag can gather the result of several calls.
 */
#include "scenehook/mapping_cameras.h"

#include "ground/plugin_ids.h"
#include "hierarchy/projector_scene_queries.h"
#include "settings/projector_params.h"
#include "settings/projector_id_keys.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace cinema {

namespace {

constexpr Int32 kMarkerId = PLUGIN_MADE_MARK;  // 1067157, the projector's plug-in id
constexpr Int32 kCameraParams[] = {CAMERA_APERTURE, CAMERA_FOCAL_LENGTH, CAMERA_FILM_OFFSET_X, CAMERA_FILM_OFFSET_Y};

kestrune::Vector3D K(const Vector& v) { return {v.x, v.y, v.z}; }

} // namespace

// Exact bit pattern for hashing: even 0.0 and -0.0 give different values.
UInt64 CamMapBits(Float value) {
  UInt64 bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

Bool CamMapMarked(const BaseList2D* node) {
  const BaseContainer* bc = node ? node->GetDataInstance() : nullptr;
  return bc && bc->FindIndex(kMarkerId) >= 0 && bc->GetInt32(kMarkerId) == 1;
}

void CamMapMark(BaseList2D* node) {
  if (!node) return;
  if (BaseContainer* bc = node->GetDataInstance()) bc->SetInt32(kMarkerId, 1);
  if (!node->GetNBit(NBIT::EHIDE)) node->ChangeNBit(NBIT::EHIDE, NBITCONTROL::SET);
  if (!node->GetNBit(NBIT::OHIDE)) node->ChangeNBit(NBIT::OHIDE, NBITCONTROL::SET);
}

Bool CamMapSetFloat(BaseTag* tag, Int32 id, Float value) {
  if (!tag) return false;
  const Float have = tag->GetDataInstance()->GetFloat(id);
  // Skipping near-equal values keeps a repeated pass from altering the tag and reporting a change
  // each time.
  if (std::abs(have - value) < 1e-9) return false;
  tag->SetParameter(DescID(id), GeData(value), DESCFLAGS_SET::NONE);
  return true;
}

// Matches by unit, not by position. With units 0 and 2 listed and marked children 0, 0, 1, the
// first 0 stays, the second 0 and the 1 are deleted, and a camera for 2 is made. Unmarked cameras
// are left alone.
void CamMapCamerasFor(BaseObject* projector, const std::vector<std::pair<Int32, BaseObject*>>& cacheCameras,
                      std::vector<std::pair<BaseObject*, BaseObject*>>& out, Bool& changed) {
  out.clear();
  if (!projector) return;
  std::map<Int32, BaseObject*> byUnit;
  auto listed = [&](Int32 unit) {
    return std::any_of(cacheCameras.begin(), cacheCameras.end(), [&](const auto& p) { return p.first == unit; });
  };
  for (BaseObject* child = projector->GetDown(); child;) {
    // Read before the child may be deleted, since its sibling link goes with it.
    BaseObject* next = child->GetNext();
    if (child->GetType() == Ocamera && CamMapMarked(child)) {
      const BaseContainer* bc = child->GetDataInstance();
      const Int32 unit = bc ? bc->GetInt32(STACK_MAP_CAMERA_KEY, 0) : 0;
      if (!listed(unit) || byUnit.count(unit)) {
        TakeOut(child).reset();
        changed = true;
      } else {
        byUnit[unit] = child;
      }
    }
    child = next;
  }
  for (const auto& [unit, source] : cacheCameras) {
    BaseObject* camera = nullptr;
    if (auto it = byUnit.find(unit); it != byUnit.end()) camera = it->second;
    if (!camera) {
      camera = BaseObject::Alloc(Ocamera);
      // A failed allocation drops just this unit, so out can be shorter than cacheCameras.
      if (!camera) continue;
      camera->SetName(String(unit == 0 ? kMapCameraName : kMapUnitCameraName));
      camera->GetDataInstance()->SetInt32(STACK_MAP_CAMERA_KEY, unit);
      camera->InsertUnder(projector);
      changed = true;
    }
    // Runs after InsertUnder because SetMg works out the local matrix from the current parent. It
    // also sets the mark, without which the loop above would not find a new camera in the next
    // pass.
    CamMapAlign(camera, source, changed);
    out.emplace_back(camera, source);
  }
}

void CamMapAlign(BaseObject* camera, BaseObject* source, Bool& changed) {
  if (!camera || !source) return;
  if (!(CamMapMarked(camera) && camera->GetNBit(NBIT::EHIDE) && camera->GetNBit(NBIT::OHIDE))) {
    CamMapMark(camera);
    changed = true;
  }
  const Matrix want = source->GetMg();
  if (!CamMapHoldsPlacement(camera, want, false)) {
    camera->SetMg(want);
    changed = true;
  }
  for (Int32 id : kCameraParams) {
    const Float value = source->GetDataInstance()->GetFloat(id);
    if (!CamMapSameFloat(camera->GetDataInstance()->GetFloat(id), value)) {
      camera->SetParameter(DescID(id), GeData(value), DESCFLAGS_SET::NONE);
      changed = true;
    }
  }
}

void CamMapCollect(BaseObject* first, std::vector<BaseObject*>& candidates, std::vector<BaseObject*>& receivers) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    // Skips the projector's whole subtree, mapping cameras included.
    if (op->GetType() == ID_PROJECTOR_GENERATOR) continue;
    candidates.push_back(op);
    const Int32 kind = op->GetInfo() & (OBJECT_GENERATOR | OBJECT_INPUT);
    // An object with both flags set is no receiver unless it is a polygon object, but its children
    // are still walked and may be receivers.
    if (op->IsInstanceOf(Opolygon) || kind == OBJECT_GENERATOR) receivers.push_back(op);
    // A generator that does not consume its children draws them itself: they are not
    // receivers of their own.
    if (kind != OBJECT_GENERATOR) CamMapCollect(op->GetDown(), candidates, receivers);
  }
}

UInt64 CamMapReceiverSig(BaseObject* op) {
  if (!op) return 0;
  UInt64 h = kCamMapSigSeed;
  const Matrix m = op->GetMg();
  // Global axes are hashed, so moving a parent changes the signature too.
  for (const Vector& v : {m.off, m.v1, m.v2, m.v3})
    for (Float c : {v.x, v.y, v.z}) h = HashMix(h, CamMapBits(c));
  h = HashMix(h, UInt64(op->GetDirty(DIRTYFLAGS::MATRIX | DIRTYFLAGS::DATA | DIRTYFLAGS::CACHE)));
  h = HashMix(h, UInt64(op->GetHDirty(HDIRTYFLAGS::OBJECT | HDIRTYFLAGS::OBJECT_MATRIX | HDIRTYFLAGS::OBJECT_HIERARCHY)));
  // A deformer can reshape the drawn points while the object's own data stays the same.
  if (BaseObject* deformed = op->GetDeformCache())
    h = HashMix(h, UInt64(deformed->GetDirty(DIRTYFLAGS::DATA | DIRTYFLAGS::CACHE)));
  return h;
}

void CamMapAddNodeBox(BaseObject* node, Int32& count, kestrune::Vector3D (&corners)[8], kestrune::Vector3D& low,
                      kestrune::Vector3D& high) {
  const Vector r = node->GetRad(), m = node->GetMp();
  // Only a box empty on all three axes is skipped; a flat plane still counts.
  if (r.x <= 0 && r.y <= 0 && r.z <= 0) return;
  const Matrix mg = node->GetMg();
  for (Int32 i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of i choose the sign of x, y and z: i = 5 gives +x, -y, +z.
    const Vector local = m + Vector(i & 1 ? r.x : -r.x, i & 2 ? r.y : -r.y, i & 4 ? r.z : -r.z);
    const kestrune::Vector3D w = K(mg * local);
    // Only the first box fills corners, which keeps its rotation; count rises after the loop so
    // that all eight are stored.
    if (count == 0) corners[i] = w;
    low = {std::min(low.x, w.x), std::min(low.y, w.y), std::min(low.z, w.z)};
    high = {std::max(high.x, w.x), std::max(high.y, w.y), std::max(high.z, w.z)};
  }
  ++count;
}

void CamMapWalkDrawn(BaseObject* node, Int32& count, kestrune::Vector3D (&corners)[8], kestrune::Vector3D& low,
                     kestrune::Vector3D& high) {
  for (; node; node = node->GetNext()) {
    // A cache stands in for the node's own box, the deformed one first. Without a cache, control
    // objects add no box, but children are walked in every case.
    if (BaseObject* drawn = node->GetDeformCache() ? node->GetDeformCache() : node->GetCache())
      CamMapWalkDrawn(drawn, count, corners, low, high);
    else if (!node->GetBit(BIT_CONTROLOBJECT))
      CamMapAddNodeBox(node, count, corners, low, high);
    CamMapWalkDrawn(node->GetDown(), count, corners, low, high);
  }
}

// One box keeps its oriented corners; two or more become a single box along the world axes. Boxes
// spanning x 0 to 10 and 20 to 30 give x 0 to 30, with corner 1 at high x, low y, low z.
void CamMapDrawnBounds(BaseObject* op, kestrune::Vector3D (&corners)[8]) {
  // Starts inverted so that the first corner replaces both limits.
  kestrune::Vector3D low(1e300, 1e300, 1e300), high(-1e300, -1e300, -1e300);
  Int32 count = 0;
  if (!op) {
    for (auto& c : corners) c = {};
    return;
  }
  if (BaseObject* drawn = op->GetDeformCache() ? op->GetDeformCache() : op->GetCache())
    CamMapWalkDrawn(drawn, count, corners, low, high);
  // Nothing drawn in a cache: the object's own box is used, and if that is empty too, all corners
  // fall on its position.
  if (count == 0) CamMapAddNodeBox(op, count, corners, low, high);
  if (count == 0) {
    for (auto& c : corners) c = K(op->GetMg().off);
  } else if (count >= 2) {
    for (Int32 i = 0; i < 8; ++i)
      corners[i] = {i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z};
  }
}

} // namespace cinema
