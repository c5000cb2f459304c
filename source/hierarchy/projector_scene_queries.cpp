/*
 * Answers questions about a document's object tree on behalf of projector generators, and keeps
 * their mapping cameras and shadow clearance in step with it. SceneBounds and
 * UpdateShadowGateClearance both go through CurrentBounds, which walks the tree only when the
 * document's change count has moved, and both hold the one cache lock while they use the entry.
 * The clearance is the scene's box measured along the lights in the projector's cache, rounded up
 * to a step. For camera mapping, the cameras in a generator's cache are listed by unit number and
 * their placement is copied to marked child cameras, but only where a comparison finds a
 * difference.
 */
#include "hierarchy/projector_scene_queries.h"

#include "hierarchy/projector_beams.h"
#include "settings/projector_params.h"
#include "settings/projector_id_keys.h"
#include "settings/projector_prefs.h"
#include "materials/slide_material.h"
#include "settings/projector_values.h"
#include "ground/plugin_ids.h"
#include "shader/testpattern_shader.h"

#include <cinema/polygon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace cinema {
namespace {

// The scene's bounds of the few documents measured last, each with the document's change
// count it was measured at: every projector of a pass shares one walk, and any change of
// the document's objects (moved, added, removed, hidden, rebuilt) makes the next question
// walk again. A render copy evaluating beside the open document keeps its own entry.
struct BoundsEntry {
  // Only compared, never followed, so it may outlive the document. A new document can get the
  // address of a closed one, which is why the GUID is compared too.
  const BaseDocument* document = nullptr;
  UInt64 guid = 0;
  UInt32 changes = 0;
  // The cache's use counter at the last request. Entries that were never used hold 0 and are
  // therefore filled before a used one is replaced.
  UInt64 used = 0;
  Vector min;
  Vector max;
  Bool valid = false;
};

// The lock covers the entries and both counters. CurrentBounds hands out a reference into the
// array, so that reference is good only while the lock is held.
struct BoundsCache {
  std::mutex lock;
  std::array<BoundsEntry, 4> entries;
  UInt64 uses = 0;
  UInt64 walks = 0;
};

BoundsCache& Bounds() {
  static BoundsCache cache;
  return cache;
}

// Object data, matrices and hierarchy are what the box depends on. A change outside these groups
// does not make the kept box stale.
constexpr HDIRTYFLAGS kSceneChanges = HDIRTYFLAGS::OBJECT | HDIRTYFLAGS::OBJECT_MATRIX | HDIRTYFLAGS::OBJECT_HIERARCHY;

// The entry of doc as it stands now, walked again when the document changed since; called
// with the cache locked.
BoundsEntry& CurrentBounds(BoundsCache& cache, BaseDocument* doc) {
  const UInt64 guid = doc->GetGUID();
  const UInt32 changes = doc->GetHDirty(kSceneChanges);
  BoundsEntry* slot = nullptr;
  for (BoundsEntry& e : cache.entries)
    if (e.document == doc && e.guid == guid) slot = &e;
  // No entry for this document: the least recently used one gives way. With use counts 7, 3, 9 and
  // 5 the second entry is taken.
  if (!slot) {
    slot = &cache.entries[0];
    for (BoundsEntry& e : cache.entries)
      if (e.used < slot->used) slot = &e;
    // Forces the walk below. The replaced entry may carry the same address under another GUID and,
    // by chance, the same change count, and its old box would then pass as current.
    slot->document = nullptr;
  }
  if (slot->document != doc || slot->changes != changes) {
    slot->document = doc;
    slot->guid = guid;
    slot->changes = changes;
    // With valid off, the first Widen overwrites min and max, so the old box needs no clearing.
    slot->valid = false;
    ++cache.walks;
    AccumulateSceneBounds(doc->GetFirstObject(), slot->min, slot->max, slot->valid);
  }
  slot->used = ++cache.uses;
  return *slot;
}

// Types whose own size is kept out of the scene's box. Their children are still walked and
// counted.
Bool IsEnvironment(Int32 type) {
  return type == 5104 || type == 5105 || type == 5106 || type == 5121 || type == 5122;
}

// Until valid is set, min and max hold nothing meaningful, so the first box is taken as it is
// instead of being merged. A single point goes in as lo equal to hi.
void Widen(Vector& min, Vector& max, const Vector& lo, const Vector& hi, Bool& valid) {
  if (!valid) {
    min = lo;
    max = hi;
    valid = true;
    return;
  }
  min = Vector(std::min(min.x, lo.x), std::min(min.y, lo.y), std::min(min.z, lo.z));
  max = Vector(std::max(max.x, hi.x), std::max(max.y, hi.y), std::max(max.z, hi.z));
}

// Bounds of a tree in the space of the object it hangs under.
void LocalTreeBounds(BaseObject* first, const Matrix& into, Vector& min, Vector& max, Bool& valid) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    const Matrix m = into * op->GetMl();
    Vector c, r;
    if (ObjectBounds(op, c, r)) {
      // The three low bits of i choose the sign on x, y and z: i = 5 (binary 101) is the corner
      // +x, -y, +z. All eight are transformed because a rotation can make any of them the
      // outermost.
      for (Int32 i = 0; i < 8; ++i) {
        const Vector corner(c.x + ((i & 1) ? r.x : -r.x), c.y + ((i & 2) ? r.y : -r.y), c.z + ((i & 4) ? r.z : -r.z));
        const Vector p = m * corner;
        Widen(min, max, p, p, valid);
      }
    }
    LocalTreeBounds(op->GetDown(), m, min, max, valid);
  }
}

Bool IsProjector(const BaseObject* op) {
  return op && op->GetType() == ID_PROJECTOR_GENERATOR && op->GetNodeData<ObjectData>();
}

} // namespace

// The result speaks for the object position alone. The handle index and the two flags are filled
// in even when it returns false; only a null container leaves every output untouched.
Bool LoadPositionsFromContainer(const BaseContainer* bc, Vector& position, Int32& handleIndex, Vector* anchor,
                                Bool* hasAnchor, Vector* target, Bool* hasTarget) {
  if (!bc) return false;
  const BaseContainer* saved = bc->GetContainerInstance(PROJ_SAVED_POSITIONS);
  // Stands in for a missing sub-container, so the handle index and the flags are still set and no
  // stale value stays with the caller.
  BaseContainer empty;
  if (!saved) saved = &empty;
  handleIndex = saved->GetInt32(SAVED_LAST_HANDLE);
  if (anchor && hasAnchor) {
    *hasAnchor = saved->FindIndex(SAVED_AIM_POINT) >= 0;
    // The point is written only when its key exists; callers have to look at the flag before they
    // use it.
    if (*hasAnchor) *anchor = BoundedPosition(ProjectorVector(saved, SAVED_AIM_POINT, Vector()));
  }
  if (target && hasTarget) {
    *hasTarget = saved->FindIndex(SAVED_LENS_PIN) >= 0;
    if (*hasTarget) *target = BoundedPosition(ProjectorVector(saved, SAVED_LENS_PIN, Vector()));
  }
  if (saved->FindIndex(SAVED_OBJECT_POSITION) < 0) return false;
  position = BoundedPosition(ProjectorVector(saved, SAVED_OBJECT_POSITION, Vector()));
  return true;
}

// Tries real points first, then the cube's size, then the cache; on false the outputs are left
// alone. Points from x = -10 to x = 30 give a centre of 10 and a radius of 20. A polygon object
// without points falls through to the later cases.
Bool ObjectBounds(BaseObject* op, Vector& centre, Vector& radius) {
  if (!op) return false;
  if (auto* poly = dynamic_cast<PolygonObject*>(op); poly && poly->GetPointCount() > 0) {
    const Vector* p = poly->GetPointR();
    Vector lo = p[0], hi = p[0];
    for (Int32 i = 1; i < poly->GetPointCount(); ++i) {
      lo = Vector(std::min(lo.x, p[i].x), std::min(lo.y, p[i].y), std::min(lo.z, p[i].z));
      hi = Vector(std::max(hi.x, p[i].x), std::max(hi.y, p[i].y), std::max(hi.z, p[i].z));
    }
    centre = (lo + hi) * 0.5;
    radius = (hi - lo) * 0.5;
    return true;
  }
  if (op->GetType() == Ocube) {
    centre = Vector();
    radius = op->GetDataInstance()->GetVector(PRIM_CUBE_LEN, Vector(200, 200, 200)) * 0.5;
    return true;
  }
  // ObjectBounds and LocalTreeBounds call each other, so a generator inside a generator's cache is
  // resolved too. Starting from the identity keeps the box in the space of op.
  if (BaseObject* cache = op->GetCache()) {
    Vector min, max;
    Bool valid = false;
    LocalTreeBounds(cache, Matrix(), min, max, valid);
    if (!valid) return false;
    centre = (min + max) * 0.5;
    radius = (max - min) * 0.5;
    return true;
  }
  return false;
}

// Adds to whatever box the caller passes in, so valid must be false before the first call. A
// hidden object is left out, but the walk still goes down to its children.
void AccumulateSceneBounds(BaseObject* first, Vector& min, Vector& max, Bool& valid) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    if (op->GetEditorMode() != MODE_OFF && !IsEnvironment(op->GetType())) {
      Vector c, r;
      if (ObjectBounds(op, c, r) && r.x + r.y + r.z > 0.0) {
        const Matrix mg = op->GetMg();
        const Vector centre = mg * c;
        // The half size along a world axis is the sum of the absolute axis components times the
        // radii. A box with radii 100, 10, 10 turned 90 degrees about Y gets the world half sizes
        // 10, 10, 100. This encloses the turned box without visiting its corners.
        const Vector extent(std::abs(mg.v1.x) * r.x + std::abs(mg.v2.x) * r.y + std::abs(mg.v3.x) * r.z,
                            std::abs(mg.v1.y) * r.x + std::abs(mg.v2.y) * r.y + std::abs(mg.v3.y) * r.z,
                            std::abs(mg.v1.z) * r.x + std::abs(mg.v2.z) * r.y + std::abs(mg.v3.z) * r.z);
        Widen(min, max, centre - extent, centre + extent, valid);
      }
    }
    AccumulateSceneBounds(op->GetDown(), min, max, valid);
  }
}

// Copies the box out while the lock is held. When the result is false, min and max hold no usable
// box.
Bool SceneBounds(BaseDocument* doc, Vector& min, Vector& max) {
  if (!doc) return false;
  BoundsCache& cache = Bounds();
  std::lock_guard lock(cache.lock);
  const BoundsEntry& e = CurrentBounds(cache, doc);
  min = e.min;
  max = e.max;
  return e.valid;
}

UInt64 SceneBoundsWalkCount() {
  BoundsCache& cache = Bounds();
  std::lock_guard lock(cache.lock);
  return cache.walks;
}

// For each light, finds how far the box reaches along the light's Z axis, and returns the largest
// distance. A light at the origin looking along Z at a box with centre z = 500 and half size 200
// gives 700. The result is 0 without lights, or when the box lies wholly behind them.
Float SceneDepthDownBeams(BaseObject* first, const Vector& min, const Vector& max) {
  const Vector c = (min + max) * 0.5;
  const Vector h = (max - min) * 0.5;
  Float depth = 0.0;
  for (BaseObject* op = first; op; op = op->GetNext()) {
    if (op->GetType() == Olight) {
      const Matrix mg = op->GetMg();
      const Float l = mg.v3.GetLength();
      // An axis of zero length gives a zero direction, hence an extent of 0, instead of a division
      // by zero.
      const Vector d = l > 0.0 ? mg.v3 / l : Vector();
      const Float extent =
          maxon::Dot(d, c - mg.off) + std::abs(d.x) * h.x + std::abs(d.y) * h.y + std::abs(d.z) * h.z;
      depth = std::max(depth, extent);
    }
    depth = std::max(depth, SceneDepthDownBeams(op->GetDown(), min, max));
  }
  return depth;
}

// Depth 2000 needs 1.1 and stays at the lowest step, 2. Depth 6000 needs 3.3: the steps 2, 2.3,
// 2.645 and 3.042 fall short, so about 3.498 is returned. Small changes in depth mostly land on
// the same step, and 25 is the ceiling.
Float ShadowGateStep(Float depth) {
  const Float need = std::max(depth / 2000.0, 1.0) * 1.1;
  Float t = 2.0;
  while (t < need && t < 25.0) t *= 1.15;
  return std::min(t, 25.0);
}

Bool UpdateShadowGateClearance(BaseObject* op, BaseDocument* doc) {
  if (!op || !doc) return false;
  BaseContainer* bc = op->GetDataInstance();
  if (!bc) return false;
  BoundsCache& cache = Bounds();
  std::lock_guard lock(cache.lock);
  BoundsEntry& bounds = CurrentBounds(cache, doc);
  if (!bounds.valid) return false;
  // The lights are looked for in the generator's cache. Before the first build there is none, the
  // depth is 0 and the stored clearance stays as it is.
  const Float depth = SceneDepthDownBeams(op->GetCache(), bounds.min, bounds.max);
  if (depth <= 0.0) return false;
  const Float desired = ShadowGateStep(depth);
  const Bool present = bc->FindIndex(PROJ_SHADOW_CLEARANCE) >= 0;
  // The upper limit in the test below is about 1.336 times the wanted step, so a clearance one or
  // two steps too large is kept and one three steps too large is lowered. A scene moving around a
  // step boundary thus does not cause a rebuild each time.
  const Float current = std::clamp(present ? ProjectorFloat(bc, PROJ_SHADOW_CLEARANCE) : 0.0, 2.0, 25.0);
  // It grows at once but shrinks only when well above the step it needs.
  if (present && (std::abs(desired - current) < 1e-6 ||
                  (current >= desired && current <= desired * 1.15 * 1.15 * 1.01)))
    return false;
  // Read without the clamp, so replacing a stored value outside 2 to 25 counts as a change. If the
  // unclamped value already equals the wanted one, the key is written but the object is not marked
  // dirty.
  const Float before = ProjectorFloat(bc, PROJ_SHADOW_CLEARANCE);
  bc->SetFloat(PROJ_SHADOW_CLEARANCE, desired);
  if (std::abs(before - desired) < 1e-6) return false;
  // The new clearance reaches the bounds only through the projector's next build, itself a
  // change; so the bounds stay those of the document as it now stands, and the projectors
  // after this one in the pass do not walk the scene again. (Nothing else edits a document
  // while it evaluates.)
  op->SetDirty(DIRTYFLAGS::DATA);
  // Read after SetDirty, so that the mark just set is part of the count the entry remembers.
  bounds.changes = doc->GetHDirty(kSceneChanges);
  return true;
}

// Follows two links, from the projector to its slide material and from there to the transparency
// shader. A missing link or a shader of another type gives null.
BaseShader* FindSlideTestPattern(BaseObject* op, BaseDocument* doc) {
  const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  if (!bc || !doc) return nullptr;
  BaseList2D* mat = bc->GetLink(PROJ_SLIDE_MATERIAL, doc);
  if (!mat) return nullptr;
  BaseList2D* sh = mat->GetDataInstance()->GetLink(MAT_TRANSPARENCY_SHADER, doc);
  if (!sh || sh->GetType() != ID_TESTPATTERN_SHADER) return nullptr;
  return static_cast<BaseShader*>(sh);
}

Bool ProjectorCamMapEnabled() { return ProjectorCamMapPref(); }

// With the preference on, an object that is null or has no container counts as using camera
// mapping.
Bool ProjectorUsesCamMap(const BaseObject* op) {
  if (!ProjectorCamMapPref()) return false;
  const BaseContainer* bc = op ? op->GetDataInstance() : nullptr;
  return !bc || !bc->GetBool(PROJ_HOLDS_LIGHT);
}

// Takes the first match in depth-first order, and the name need only contain the text:
// "ProjectorCamera.1" matches as well.
BaseObject* FindProjectorCameraInCache(BaseObject* first) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    if (op->GetName().Find(String("ProjectorCamera")) >= 0) return op;
    if (BaseObject* found = FindProjectorCameraInCache(op->GetDown())) return found;
  }
  return nullptr;
}

// Appends without clearing. A camera without the key reads as unit 0 and is left out, so the list
// holds positive numbers only.
void CamMapCollectUnitCameras(BaseObject* first, std::vector<std::pair<Int32, BaseObject*>>& out) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    if (op->GetType() == Ocamera) {
      const Int32 unit = op->GetDataInstance()->GetInt32(STACK_MAP_CAMERA_KEY);
      if (unit > 0) out.emplace_back(unit, op);
    }
    CamMapCollectUnitCameras(op->GetDown(), out);
  }
}

// Without numbered cameras the list gets the one named camera as unit 0, which is also what a
// child camera without the key reads as. If no camera carries the name, the list stays empty.
void CamMapCacheCameras(BaseObject* cacheRoot, std::vector<std::pair<Int32, BaseObject*>>& out) {
  out.clear();
  BaseObject* camera = FindProjectorCameraInCache(cacheRoot);
  if (!camera) return;
  CamMapCollectUnitCameras(cacheRoot, out);
  if (out.empty()) out.emplace_back(0, camera);
}

Bool CamMapSameFloat(Float have, Float want) { return have == want || (std::isnan(have) && std::isnan(want)); }

namespace {

Bool FiniteVector(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Bool SameVector(const Vector& a, const Vector& b) {
  return CamMapSameFloat(a.x, b.x) && CamMapSameFloat(a.y, b.y) && CamMapSameFloat(a.z, b.z);
}

} // namespace

Bool CamMapSamePosition(const Vector& have, const Vector& want) {
  // The difference of two equal infinities is not a number and would never pass the distance test,
  // so such positions are compared coordinate by coordinate.
  if (!FiniteVector(have) || !FiniteVector(want)) return SameVector(have, want);
  const auto size = [](const Vector& v) { return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}); };
  // 1e-13 of the size is some hundreds of units in the last place of a double.
  const Float allowance = 1e-4 + 1e-13 * std::max(size(have), size(want));
  return (have - want).GetLength() <= allowance;
}

// A null camera counts as in place, since there is nothing to write. The tolerant test on world
// axes comes first; the exact one on local matrices handles what the tolerance cannot settle.
Bool CamMapHoldsPlacement(const BaseObject* camera, const Matrix& want, Bool withYAxis) {
  if (!camera) return true;
  const Matrix have = camera->GetMg();
  const auto sameAxis = [](const Vector& a, const Vector& b) {
    return FiniteVector(a) && FiniteVector(b) ? (a - b).GetLength() <= 1e-7 : SameVector(a, b);
  };
  if (CamMapSamePosition(have.off, want.off) && sameAxis(have.v1, want.v1) &&
      (!withYAxis || sameAxis(have.v2, want.v2)) && sameAxis(have.v3, want.v3))
    return true;
  // The local matrix that SetMg would have to store: the parent's inverse applied to the wanted
  // world matrix.
  const Matrix ml = camera->GetMl(), written = ~camera->GetUpMg() * want;
  // A write that would store no number is left undone: the camera keeps a placement that is one.
  for (const Vector& v : {written.off, written.v1, written.v2, written.v3})
    if (!FiniteVector(v)) return true;
  return SameVector(ml.off, written.off) && SameVector(ml.v1, written.v1) && SameVector(ml.v2, written.v2) &&
         SameVector(ml.v3, written.v3);
}

// Only direct child cameras that carry the plug-in's mark are moved; others are left alone. The
// cache is searched once, at the first marked child, so a projector without such children costs no
// search.
void CamMapFollowCacheCamera(BaseObject* projector) {
  if (!projector) return;
  std::vector<std::pair<Int32, BaseObject*>> cached;
  Bool listed = false;
  for (BaseObject* child = projector->GetDown(); child; child = child->GetNext()) {
    if (child->GetType() != Ocamera || child->GetDataInstance()->GetInt32(PLUGIN_MADE_MARK) != 1) continue;
    if (!listed) {
      listed = true;
      CamMapCacheCameras(projector->GetCache(), cached);
    }
    if (cached.empty()) return;
    const Int32 unit = child->GetDataInstance()->GetInt32(STACK_MAP_CAMERA_KEY);
    const auto it = std::find_if(cached.begin(), cached.end(), [&](const auto& p) { return p.first == unit; });
    // A child whose unit is no longer in the cache keeps its last placement and lens values.
    if (it == cached.end()) continue;
    BaseObject* source = it->second;
    const Matrix target = source->GetMg();
    if (!CamMapHoldsPlacement(child, target, true)) child->SetMg(target);
    for (Int32 id : {Int32(CAMERA_APERTURE), Int32(CAMERA_FOCAL_LENGTH), Int32(CAMERA_FILM_OFFSET_X), Int32(CAMERA_FILM_OFFSET_Y)}) {
      const Float want = source->GetDataInstance()->GetFloat(id);
      if (!CamMapSameFloat(child->GetDataInstance()->GetFloat(id), want)) child->GetDataInstance()->SetFloat(id, want);
    }
  }
}

// Counts the nulls directly under the cache root that carry a unit row key. A single machine need
// not carry one, so no cache, no match and one match all give 1.
Int32 ProjectorBuiltMachineCount(BaseObject* projector) {
  BaseObject* root = projector ? projector->GetCache() : nullptr;
  Int32 count = 0;
  for (BaseObject* c = root ? root->GetDown() : nullptr; c; c = c->GetNext())
    if (c->GetType() == Onull && c->GetDataInstance()->FindIndex(STACK_UNIT_ROW) >= 0) ++count;
  return count < 2 ? 1 : count;
}

// Appends every projector generator in the tree, whatever its visibility, and does not clear the
// list first.
void CollectRenderingProjectors(BaseObject* first, std::vector<BaseObject*>& out) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    if (op->GetType() == ID_PROJECTOR_GENERATOR) out.push_back(op);
    CollectRenderingProjectors(op->GetDown(), out);
  }
}

void DirtyProjectorDescriptions(BaseObject* first) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    if (op->GetType() == ID_PROJECTOR_GENERATOR) op->SetDirty(DIRTYFLAGS::DESCRIPTION | DIRTYFLAGS::DATA);
    DirtyProjectorDescriptions(op->GetDown());
  }
}

// Stricter than the two walks above: the object must also have its node data before its slide
// material is refreshed.
void RefreshProjectorSlides(BaseObject* first) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    if (IsProjector(op)) RefreshSlideMaterialForProjector(op, nullptr);
    RefreshProjectorSlides(op->GetDown());
  }
}

} // namespace cinema
