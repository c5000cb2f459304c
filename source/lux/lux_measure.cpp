#include "lux/lux_measure.h"

#include "lux/lux_flush.h"

#include "ground/hash_mix.h"
#include "ground/host_ptr.h"
#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"
#include "optics/projector_optics.h"
#include "projector/projector_services.h"
#include "hierarchy/light_stops.h"
#include "hierarchy/projector_scene_queries.h"
#include "lux/lux_mesh_faces.h"
#include "settings/projector_params.h"
#include "settings/projector_values.h"

#include <cinema/polygon.h>
#include <cinema/raycollider.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

namespace cinema {
namespace {

bool Finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// How much (cm) of a way from a lens nothing blocks: the lens's own mount, 0.1 % of the
// way but never more than a few cm. Past that, a wall a few metres from the lens stops
// the light however far the point beyond it lies.
constexpr double kMountCm = 5.0;
double PastMount(double length) { return std::min(0.001 * length, kMountCm); }
// How much (cm) of a way before its target nothing blocks: the surface the target lies on,
// which a ray test may meet a little before it (a bent quad's two triangles before the
// point sampled between its corners, a bump of an uneven wall). 0.1 % of the way but never
// more than a face's own band: past that, a panel 10 cm before a point kilometres from
// the lens stops its light.
double BeforeTarget(double length) { return std::min(0.001 * length, kLuxFaceCm); }

} // namespace

const BaseSelect* DiapoSelection(const BaseObject* op) {
  if (!op) return nullptr;
  for (BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext())
    if (tag->GetType() == Tpolygonselection && tag->GetName().ToStdString() == "diapo")
      return static_cast<const SelectionTag*>(tag)->GetBaseSelect();
  return nullptr;
}

void LuxCollectSources(BaseObject* first, LuxSceneSources& out) {
  std::vector<BaseObject*> projectors;
  CollectRenderingProjectors(first, projectors);
  for (BaseObject* op : projectors) {
    if (!op->GetDeformMode()) continue;
    ProjectorConeData cone;
    if (!ProjectorGetConeData(op, cone)) continue;
    out.sources.push_back(ProjectorConeToLightSource(cone));
    out.objects.push_back(op);
    const Float n = ProjectorFloat(op->GetDataInstance(), PROJ_OUT_RES_X, 0.0);
    out.resolutions.push_back(n >= 1.0 && n < 1e9 ? Int32(n) : 0);
  }
}

double LuxPixelPitch(const kestrune::ProjectorLightSource& s, const kestrune::Vector3D& point, Int32 n) {
  if (n <= 0 || !(s.throwDistance > 0.0)) return 0.0;
  kestrune::Matrix4x4 inverse;
  if (!s.transform.TryInverse(inverse)) return 0.0;
  const double z = inverse.TransformPoint(point).z;
  const double a = std::max(s.apertureSize, 0.0);
  const double w = a - (z / s.throwDistance) * (s.imageWidth - a);
  const double pitch = w > 0.0 ? w * 1000.0 / n : 0.0;
  return std::isfinite(pitch) ? pitch : 0.0;
}

// ---------------------------------------------------------------- occluder scene

namespace {

// Whether the ray from o along unit d meets the box within [0, reach] (a margin keeps
// hits on the box's faces).
bool RayMeetsBox(const Vector& o, const Vector& d, double reach, const Vector& lo, const Vector& hi) {
  double t0 = 0.0, t1 = reach;
  const double os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
  const double los[3] = {lo.x, lo.y, lo.z}, his[3] = {hi.x, hi.y, hi.z};
  for (int k = 0; k < 3; ++k) {
    const double margin = 1e-6 * (1.0 + std::abs(los[k]) + std::abs(his[k]));
    const double a = los[k] - margin, b = his[k] + margin;
    if (std::abs(ds[k]) < 1e-300) {
      if (os[k] < a || os[k] > b) return false;
      continue;
    }
    double ta = (a - os[k]) / ds[k], tb = (b - os[k]) / ds[k];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}


// A float keeps about seven digits: past this (cm) from a mesh's own origin, a collider
// places its points and the rays through them to more than a hundredth of a centimetre.
// Meshes that far out of at most this many polygons (a parametric box or plane kilometres
// across) are met polygon by polygon in doubles; larger ones keep their collider.
constexpr double kFloatFarCm = 1e5;
constexpr Int32 kExactMostPolygons = 4096;

// The nearest polygon of the mesh (world corners by mg) the ray from o along unit d meets
// within reach, those `skip` selects left out: its index and distance. False where none.
bool MeetPolygons(const PolygonObject& mesh, const Matrix& mg, const Vector& o, const Vector& d, double reach,
                  const BaseSelect* skip, Int32& face, double& t) {
  const Vector* p = mesh.GetPointR();
  const CPolygon* polys = mesh.GetPolygonR();
  const Int32 points = mesh.GetPointCount();
  bool met = false;
  for (Int32 i = 0; p && polys && i < mesh.GetPolygonCount(); ++i) {
    if (skip && skip->IsSelected(i)) continue;
    const CPolygon& q = polys[i];
    if (q.a < 0 || q.b < 0 || q.c < 0 || q.d < 0 || q.a >= points || q.b >= points || q.c >= points || q.d >= points)
      continue;
    const Vector corners[4] = {mg * p[q.a], mg * p[q.b], mg * p[q.c], mg * p[q.d]};
    const std::optional<double> at = LuxMeetPolygon(o, d, corners, q.IsTriangle() ? 3 : 4);
    if (at && *at <= reach && (!met || *at < t)) {
      met = true;
      face = i;
      t = *at;
    }
  }
  return met;
}

// The visibility rule of the ray tests: "off" hides, "on" shows, the default inherits.
bool HiddenBy(const BaseObject* op, bool parentHidden) {
  const Int32 mode = op->GetEditorMode();
  return mode == MODE_OFF ? true : mode == MODE_ON ? false : parentHidden;
}

BaseObject* CacheOf(const BaseObject* op) {
  BaseObject* cache = op->GetDeformCache();
  return cache ? cache : op->GetCache();
}

bool IsCandidate(const BaseObject* op) {
  return !op->GetBit(BIT_CONTROLOBJECT) && op->GetType() == Opolygon;
}

std::atomic<UInt64> g_sceneBuilds{0};
std::atomic<UInt64> g_documentWalks{0};

} // namespace

// The document's meshes as the ray tests see them: every polygon object that is shown
// (caches in place of their generators), with its placement, its box in world space and
// the objects it hangs under (generators of caches included), which a walk's excluded
// object and light source are looked up in. A tree of the boxes leads a ray to the few
// meshes it can meet; only those get a collider, and the colliders are kept for the
// next rays up to a limit.
namespace lux {

class OccluderScene {
public:
  struct Entry {
    BaseObject* mesh = nullptr;
    Matrix mg, inv;
    Vector lo, hi;  // world box
    // Its points lie so far from its own origin that a collider, which places them as
    // floats, could put a hit metres off: its polygons are met exactly instead.
    bool exact = false;
    UInt32 chainBegin = 0, chainEnd = 0;
    const BaseObject* named = nullptr;  // the object the user named it by
  };
  struct Node {
    Vector lo, hi;
    Int32 left = -1, right = -1;  // inner node
    UInt32 first = 0, count = 0;  // leaf: entries order[first, first + count)
  };


  BaseDocument* doc = nullptr;
  UInt64 lastUse = 0;
  int users = 0;
  // Within one view draw: armed once the document said where it may change; fresh once a
  // measurement of the draw checked the scene; the light sources it collected then.
  bool drawArmed = false, drawFresh = false, drawSourcesValid = false;
  LuxSceneSources drawSources;

  void MarkStale() {
    drawArmed = true;
    drawFresh = false;
    drawSourcesValid = false;
    drawSources = LuxSceneSources();
  }

  // Brings the scene up to date with the document: one walk over it, a rebuild only
  // when something the ray tests depend on changed.
  void Update(BaseDocument* d) {
    ++g_documentWalks;
    const UInt64 signature = Signature(d->GetFirstObject(), false, kSeed);
    if (built_ && d == doc && signature == signature_) return;
    doc = d;
    signature_ = signature;
    Rebuild(d);
    built_ = true;
  }

  // The polygon of a mesh before entry `index` in the document whose corners are those of
  // polygon `polygon` of that entry, in any order and winding: a copy's face lies on it
  // wherever a ray meets either, whichever diagonal each quad is cut along. `takes` says
  // which entries may stand for it. False where none does.
  template <class Takes>
  bool EarlierTwin(UInt32 index, Int32 polygon, const Takes& takes, UInt32& twinIndex, Int32& twinPolygon) {
    if (index >= entries_.size()) return false;
    if (!twinsMade_) MakeTwins();
    Corners mine;
    if (!CornersOf(entries_[index], polygon, mine)) return false;
    const UInt64 key = KeyOf(mine);
    auto it = std::lower_bound(twins_.begin(), twins_.end(), key, [](const Twin& t, UInt64 k) { return t.key < k; });
    for (; it != twins_.end() && it->key == key && it->entry < index; ++it) {
      Corners theirs;
      if (!takes(entries_[it->entry]) || !CornersOf(entries_[it->entry], it->polygon, theirs) || theirs != mine)
        continue;
      twinIndex = it->entry;
      twinPolygon = it->polygon;
      return true;
    }
    return false;
  }

  // The entry first in the document of those whose meshes meet entry `index`'s flush
  // (lux_flush.h): found for the whole scene when first asked, kept until it is rebuilt.
  UInt32 FlushFirst(UInt32 index) {
    if (flushFirst_.size() != entries_.size()) {
      std::vector<LuxPlacedMesh> placed;
      placed.reserve(entries_.size());
      for (const Entry& e : entries_) placed.push_back({static_cast<const PolygonObject*>(e.mesh), e.mg});
      flushFirst_ = LuxFlushFirsts(placed);
    }
    return index < flushFirst_.size() ? flushFirst_[index] : index;
  }

  // The entry of a mesh; false for one the scene does not hold.
  bool EntryOf(const BaseObject* mesh, UInt32& index) {
    if (!twinsMade_) MakeTwins();
    const auto it = entryOf_.find(mesh);
    if (it == entryOf_.end()) return false;
    index = it->second;
    return true;
  }

  size_t EntryCount() const { return entries_.size(); }
  const Entry& At(UInt32 index) const { return entries_[index]; }

  // The entries alike to the one Traverse visits (itself first), in document order: the
  // same points, polygons, slide faces and placement, as copies of one machine hung at one
  // place are. A ray meets them all at one spot or none of them.
  std::span<const UInt32> Alike(UInt32 index) const {
    const Span& s = alikeOf_[index];
    return {alike_.data() + s.begin, s.end - s.begin};
  }
  size_t ColliderCount() const { return colliders_.size(); }

  // The flat faces of an entry's mesh, found when a ray first asks and kept, as its
  // collider is, while the mesh holds still: a rebuild for a change elsewhere finds none
  // again.
  const LuxMeshFaces& FacesOf(const Entry& e) {
    KeptFaces& kept = faces_[e.mesh];
    if (kept.build == builds_ && kept.faces) return *kept.faces;
    const UInt32 dirty = e.mesh->GetDirty(DIRTYFLAGS::DATA);
    if (!kept.faces || kept.made.ForceGetLink() != e.mesh || kept.dirty != dirty || kept.mg != e.mg) {
      kept.faces = std::make_unique<LuxMeshFaces>(e.mesh);
      kept.made.SetLink(e.mesh);
      kept.dirty = dirty;
      kept.mg = e.mg;
    }
    kept.build = builds_;
    return *kept.faces;
  }

  void FreeColliders() { colliders_.clear(); }

  // Every mesh whose world box the ray meets within reach, nearest boxes not first but
  // all of them, stopping when visit answers true. Of meshes alike (Alike), only the first
  // in the document is visited.
  template <typename Visit>
  void Traverse(const Vector& origin, const Vector& direction, const double& reach, Visit&& visit) const {
    if (nodes_.empty()) return;
    Int32 stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const Node& n = nodes_[size_t(stack[--top])];
      if (!RayMeetsBox(origin, direction, reach, n.lo, n.hi)) continue;
      if (n.left < 0) {
        for (UInt32 k = n.first; k < n.first + n.count; ++k) {
          const Entry& e = entries_[order_[k]];
          if (RayMeetsBox(origin, direction, reach, e.lo, e.hi) && visit(e, order_[k])) return;
        }
      } else if (top + 2 <= 128) {
        stack[top++] = n.right;
        stack[top++] = n.left;
      }
    }
  }

  // What each projector's lens was found lying on, for the lens it was found for; kept
  // until the scene is rebuilt.
  struct LensFound {
    Vector lens;
    LuxSceneRayHit hit;
  };
  std::unordered_map<const BaseObject*, LensFound> lenses;

  BwMeshChain ChainOf(const Entry& e) const { return {chains_.data() + e.chainBegin, chains_.data() + e.chainEnd}; }

  bool InChain(const Entry& e, const BaseObject* op) const {
    if (!op) return false;
    for (UInt32 k = e.chainBegin; k < e.chainEnd; ++k)
      if (chains_[k] == op) return true;
    return false;
  }

  // Trimmed only here, between rays: colliders a ray uses stay for all of it. Past the
  // limit, those the last ray did not use go; what it used stays.
  void BeginWalk() {
    ++walk_;
    if (colliders_.size() <= LuxSceneMeasure::kColliderLimit) return;
    for (auto it = colliders_.begin(); it != colliders_.end();) {
      if (it->second.lastWalk + 1 < walk_) {
        it = colliders_.erase(it);
      } else {
        ++it;
      }
    }
  }

  GeRayCollider* ColliderFor(BaseObject* op) {
    Cached& entry = colliders_[op];
    entry.lastWalk = walk_;
    if (!entry.collider) {
      entry.collider.reset(GeRayCollider::Alloc());
      if (!entry.collider) return nullptr;
    }
    entry.made.SetLink(op);
    return entry.collider->Init(op, false) ? entry.collider.get() : nullptr;
  }

private:
  static constexpr UInt64 kSeed = 0x2545F4914F6CDD1Dull;
  // A polygon's corners, each rounded to kTwinCm, sorted: the same for a copy of it.
  struct Corners {
    std::array<std::array<double, 3>, 4> at{};
    int n = 0;
    bool operator==(const Corners&) const = default;
  };
  static constexpr double kTwinCm = 1e-3;
  static bool CornersOf(const Entry& e, Int32 polygon, Corners& out) {
    Vector c[4];
    out = Corners();
    out.n = LuxPolygonCorners(*static_cast<const PolygonObject*>(e.mesh), e.mg, polygon, c);
    for (int k = 0; k < out.n; ++k)
      out.at[size_t(k)] = {std::round(c[k].x / kTwinCm), std::round(c[k].y / kTwinCm), std::round(c[k].z / kTwinCm)};
    for (int k = 1; k < out.n; ++k)
      for (int j = k; j > 0 && out.at[size_t(j)] < out.at[size_t(j - 1)]; --j)
        std::swap(out.at[size_t(j)], out.at[size_t(j - 1)]);
    return out.n > 0;
  }
  static UInt64 KeyOf(const Corners& corners) {
    UInt64 h = kSeed;
    for (int k = 0; k < corners.n; ++k)
      for (const double x : corners.at[size_t(k)]) h = HashMix(h, std::bit_cast<UInt64>(x == 0.0 ? 0.0 : x));
    return h;
  }
  struct Twin {
    UInt64 key;
    UInt32 entry;
    Int32 polygon;
  };
  // Every polygon of every mesh by its corners' key, then in the document's order: made
  // when a ray first asks, kept until the scene is rebuilt.
  void MakeTwins() {
    twinsMade_ = true;
    Corners corners;
    for (UInt32 i = 0; i < entries_.size(); ++i) {
      entryOf_.emplace(entries_[i].mesh, i);
      const Int32 count = static_cast<const PolygonObject*>(entries_[i].mesh)->GetPolygonCount();
      for (Int32 k = 0; k < count; ++k)
        if (CornersOf(entries_[i], k, corners)) twins_.push_back({KeyOf(corners), i, k});
    }
    std::sort(twins_.begin(), twins_.end(), [](const Twin& a, const Twin& b) {
      return a.key != b.key ? a.key < b.key : a.entry != b.entry ? a.entry < b.entry : a.polygon < b.polygon;
    });
  }
  std::vector<Twin> twins_;
  std::vector<UInt32> flushFirst_;  // per entry, once asked
  std::unordered_map<const BaseObject*, UInt32> entryOf_;
  bool twinsMade_ = false;
  struct Cached {
    HostPtr<GeRayCollider> collider;
    UInt64 lastWalk = 0;
    BaseLink made;  // the mesh it was made for: an address alone may be a new object's
  };
  struct KeptFaces {
    std::unique_ptr<LuxMeshFaces> faces;
    BaseLink made;
    UInt32 dirty = 0;
    Matrix mg;
    UInt64 build = 0;  // the rebuild it was last checked in
  };

  // Everything the entries are made from: which objects there are and where they hang,
  // their visibility, kind and change counters (data, placement, caches).
  static UInt64 Signature(const BaseObject* op, bool parentHidden, UInt64 h) {
    for (; op; op = op->GetNext()) {
      const bool hidden = HiddenBy(op, parentHidden);
      h = HashMix(h, UInt64(reinterpret_cast<std::uintptr_t>(op)));
      h = HashMix(h, op->GetGUID());
      h = HashMix(h, (UInt64(UInt32(op->GetType())) << 32) | (UInt64(op->GetEditorMode() & 0xff) << 8) |
                     (op->GetBit(BIT_CONTROLOBJECT) ? 2u : 0u) | (hidden ? 1u : 0u));
      h = HashMix(h, UInt64(op->GetDirty(DIRTYFLAGS::DATA | DIRTYFLAGS::MATRIX | DIRTYFLAGS::CACHE)));
      if (const BaseObject* cache = CacheOf(op)) {
        h = HashMix(h, 0xCAC4E);
        if (!hidden) h = Signature(cache, false, h);
      }
      if (const BaseObject* down = op->GetDown()) {
        h = HashMix(h, 0xD0);
        h = Signature(down, hidden, h);
      }
      h = HashMix(h, 0xE0D);
    }
    return h;
  }

  void Collect(BaseObject* op, bool parentHidden, std::vector<const BaseObject*>& chain) {
    for (; op; op = op->GetNext()) {
      const bool hidden = HiddenBy(op, parentHidden);
      chain.push_back(op);
      if (BaseObject* cache = CacheOf(op)) {
        if (!hidden) Collect(cache, false, chain);
      } else if (!hidden && IsCandidate(op)) {
        Add(op, chain);
      }
      if (BaseObject* down = op->GetDown()) Collect(down, hidden, chain);
      chain.pop_back();
    }
  }

  void Add(BaseObject* op, const std::vector<const BaseObject*>& chain) {
    const auto* mesh = static_cast<const PolygonObject*>(op);
    const Vector* p = mesh->GetPointR();
    const Int32 n = mesh->GetPointCount();
    if (!p || n <= 0 || mesh->GetPolygonCount() <= 0) return;
    Vector lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
    for (Int32 i = 0; i < n; ++i) {
      lo = Vector(std::min(lo.x, p[i].x), std::min(lo.y, p[i].y), std::min(lo.z, p[i].z));
      hi = Vector(std::max(hi.x, p[i].x), std::max(hi.y, p[i].y), std::max(hi.z, p[i].z));
    }
    Entry e;
    e.mesh = op;
    e.exact = std::max({std::abs(lo.x), std::abs(lo.y), std::abs(lo.z), std::abs(hi.x), std::abs(hi.y),
                        std::abs(hi.z)}) > kFloatFarCm &&
              mesh->GetPolygonCount() <= kExactMostPolygons;
    e.mg = op->GetMg();
    e.inv = ~e.mg;
    // The world box of the local box's eight corners.
    e.lo = Vector(1e300, 1e300, 1e300);
    e.hi = Vector(-1e300, -1e300, -1e300);
    for (int c = 0; c < 8; ++c) {
      const Vector w = e.mg * Vector(c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z);
      e.lo = Vector(std::min(e.lo.x, w.x), std::min(e.lo.y, w.y), std::min(e.lo.z, w.z));
      e.hi = Vector(std::max(e.hi.x, w.x), std::max(e.hi.y, w.y), std::max(e.hi.z, w.z));
    }
    // A mesh that is no number anywhere can be met by no ray.
    if (!Finite(e.lo) || !Finite(e.hi)) return;
    e.chainBegin = UInt32(chains_.size());
    chains_.insert(chains_.end(), chain.begin(), chain.end());
    e.chainEnd = UInt32(chains_.size());
    e.named = BwNamedBy(chain);
    entries_.push_back(e);
  }

  void Rebuild(BaseDocument* d) {
    ++g_sceneBuilds;
    lenses.clear();
    entries_.clear();
    chains_.clear();
    nodes_.clear();
    order_.clear();
    twins_.clear();
    flushFirst_.clear();
    entryOf_.clear();
    twinsMade_ = false;
    alike_.clear();
    alikeOf_.clear();
    std::vector<const BaseObject*> chain;
    Collect(d->GetFirstObject(), false, chain);
    entries_.shrink_to_fit();
    chains_.shrink_to_fit();
    GroupAlike();
    // Colliders of meshes that are gone (or were another document's) go with them.
    std::unordered_set<const BaseObject*> meshes;
    meshes.reserve(entries_.size());
    for (const Entry& e : entries_) meshes.insert(e.mesh);
    for (auto it = colliders_.begin(); it != colliders_.end();) {
      if (meshes.count(it->first) && it->second.made.ForceGetLink() == it->first) {
        ++it;
      } else {
        it = colliders_.erase(it);
      }
    }
    ++builds_;
    for (auto it = faces_.begin(); it != faces_.end();) {
      if (meshes.count(it->first)) {
        ++it;
      } else {
        it = faces_.erase(it);
      }
    }
    if (!entries_.empty()) BuildNode(0, UInt32(order_.size()), 0);
  }

  // Sorts the entries into groups of alike ones; the tree holds the first of each group
  // (order_), so a ray walks a pile of copies once instead of once per copy.
  void GroupAlike() {
    alikeOf_.assign(entries_.size(), Span{});
    std::unordered_map<UInt64, std::vector<UInt32>> firstsByKey;
    std::vector<std::vector<UInt32>> groups;
    std::vector<UInt32> groupOf(entries_.size(), 0);
    for (UInt32 i = 0; i < entries_.size(); ++i) {
      std::vector<UInt32>& firsts = firstsByKey[AlikeKey(entries_[i])];
      const auto same = std::find_if(firsts.begin(), firsts.end(),
                                     [&](UInt32 f) { return AreAlike(entries_[f], entries_[i]); });
      if (same != firsts.end()) {
        groupOf[i] = groupOf[*same];
        groups[groupOf[i]].push_back(i);
        continue;
      }
      firsts.push_back(i);
      groupOf[i] = UInt32(groups.size());
      groups.push_back({i});
      order_.push_back(i);
    }
    alike_.reserve(entries_.size());
    for (const std::vector<UInt32>& g : groups) {
      const Span s{UInt32(alike_.size()), UInt32(alike_.size() + g.size())};
      alike_.insert(alike_.end(), g.begin(), g.end());
      alikeOf_[g.front()] = s;
    }
  }
  static UInt64 AlikeKey(const Entry& e) {
    const auto* mesh = static_cast<const PolygonObject*>(e.mesh);
    UInt64 h = kSeed;
    const auto mix = [&](double x) { h = HashMix(h, std::bit_cast<UInt64>(x == 0.0 ? 0.0 : x)); };
    for (const Vector& v : {e.mg.off, e.mg.v1, e.mg.v2, e.mg.v3}) mix(v.x), mix(v.y), mix(v.z);
    h = HashMix(h, (UInt64(UInt32(mesh->GetPointCount())) << 32) | UInt32(mesh->GetPolygonCount()));
    const Vector* p = mesh->GetPointR();
    for (Int32 i = 0; p && i < mesh->GetPointCount(); ++i) mix(p[i].x), mix(p[i].y), mix(p[i].z);
    if (const BaseSelect* slides = DiapoSelection(e.mesh))
      for (const Int32 k : slides->GetIndices()) h = HashMix(h, UInt64(UInt32(k)) | (1ull << 40));
    return h;
  }
  static bool AreAlike(const Entry& a, const Entry& b) {
    const auto* ma = static_cast<const PolygonObject*>(a.mesh);
    const auto* mb = static_cast<const PolygonObject*>(b.mesh);
    const auto sameVector = [](const Vector& u, const Vector& v) { return u.x == v.x && u.y == v.y && u.z == v.z; };
    if (a.exact != b.exact || !sameVector(a.mg.off, b.mg.off) || !sameVector(a.mg.v1, b.mg.v1) ||
        !sameVector(a.mg.v2, b.mg.v2) || !sameVector(a.mg.v3, b.mg.v3))
      return false;
    const Int32 points = ma->GetPointCount(), polygons = ma->GetPolygonCount();
    if (points != mb->GetPointCount() || polygons != mb->GetPolygonCount()) return false;
    const Vector *pa = ma->GetPointR(), *pb = mb->GetPointR();
    for (Int32 i = 0; i < points; ++i)
      if (!sameVector(pa[i], pb[i])) return false;
    const CPolygon *qa = ma->GetPolygonR(), *qb = mb->GetPolygonR();
    for (Int32 i = 0; i < polygons; ++i)
      if (qa[i].a != qb[i].a || qa[i].b != qb[i].b || qa[i].c != qb[i].c || qa[i].d != qb[i].d) return false;
    const BaseSelect* sa = DiapoSelection(a.mesh);
    const BaseSelect* sb = DiapoSelection(b.mesh);
    if (!sa || !sb) return !sa && !sb;
    return sa->GetIndices() == sb->GetIndices();
  }

  // A node over order_[first, end): leaves of up to four meshes, else split at the median
  // of the box centres along the widest axis.
  Int32 BuildNode(UInt32 first, UInt32 end, int depth) {
    const Int32 index = Int32(nodes_.size());
    nodes_.emplace_back();
    Vector lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300), clo = lo, chi = hi;
    for (UInt32 k = first; k < end; ++k) {
      const Entry& e = entries_[order_[k]];
      lo = Vector(std::min(lo.x, e.lo.x), std::min(lo.y, e.lo.y), std::min(lo.z, e.lo.z));
      hi = Vector(std::max(hi.x, e.hi.x), std::max(hi.y, e.hi.y), std::max(hi.z, e.hi.z));
      const Vector c = (e.lo + e.hi) * 0.5;
      clo = Vector(std::min(clo.x, c.x), std::min(clo.y, c.y), std::min(clo.z, c.z));
      chi = Vector(std::max(chi.x, c.x), std::max(chi.y, c.y), std::max(chi.z, c.z));
    }
    nodes_[size_t(index)].lo = lo;
    nodes_[size_t(index)].hi = hi;
    // The depth stays within the walk's stack: a balanced split halves every level.
    if (end - first <= 4 || depth >= 60) {
      nodes_[size_t(index)].first = first;
      nodes_[size_t(index)].count = end - first;
      return index;
    }
    const Vector span = chi - clo;
    const int axis = span.x >= span.y && span.x >= span.z ? 0 : span.y >= span.z ? 1 : 2;
    const auto centre = [&](UInt32 i) {
      const Entry& e = entries_[i];
      return axis == 0 ? e.lo.x + e.hi.x : axis == 1 ? e.lo.y + e.hi.y : e.lo.z + e.hi.z;
    };
    const UInt32 mid = first + (end - first) / 2;
    std::nth_element(order_.begin() + first, order_.begin() + mid, order_.begin() + end,
                     [&](UInt32 a, UInt32 b) { return centre(a) < centre(b); });
    const Int32 left = BuildNode(first, mid, depth + 1);
    const Int32 right = BuildNode(mid, end, depth + 1);
    nodes_[size_t(index)].left = left;
    nodes_[size_t(index)].right = right;
    return index;
  }

  std::vector<Entry> entries_;
  std::vector<const BaseObject*> chains_;
  std::vector<Node> nodes_;
  std::vector<UInt32> order_;
  struct Span {
    UInt32 begin = 0, end = 0;
  };
  std::vector<UInt32> alike_;   // the groups of alike entries, one after the other
  std::vector<Span> alikeOf_;   // by an entry first of its group: where the group lies in alike_
  std::unordered_map<BaseObject*, Cached> colliders_;
  std::unordered_map<const BaseObject*, KeptFaces> faces_;
  UInt64 builds_ = 0;
  UInt64 walk_ = 0;
  UInt64 signature_ = 0;
  bool built_ = false;
};

} // namespace lux

namespace {

// The main thread's scenes, one per document, shared by that document's measurers. A
// scene no measurer uses stays for a while (a measurer made for one reading finds it
// again); past a few documents those go, least recently used first.
struct SharedScenes {
  std::vector<std::unique_ptr<lux::OccluderScene>> scenes;
  UInt64 clock = 0;
};
constexpr size_t kKeptUnusedScenes = 4;

SharedScenes& Shared() {
  // Never destroyed: its colliders must not be freed after the host that made them.
  static SharedScenes* shared = new SharedScenes();
  return *shared;
}

void TrimShared() {
  SharedScenes& s = Shared();
  size_t unused = 0;
  for (const auto& scene : s.scenes) unused += scene->users == 0;
  while (unused > kKeptUnusedScenes) {
    auto oldest = s.scenes.end();
    for (auto it = s.scenes.begin(); it != s.scenes.end(); ++it)
      if ((*it)->users == 0 && (oldest == s.scenes.end() || (*it)->lastUse < (*oldest)->lastUse)) oldest = it;
    s.scenes.erase(oldest);
    --unused;
  }
}

} // namespace

// ---------------------------------------------------------------- measurer

struct LuxSceneMeasure::Walk {
  bool slideAware = false;
  const BaseObject* exclude = nullptr;
  const BaseObject* sourceObject = nullptr;
  Vector origin, direction;
  double reach = 1e20;  // world length along the ray that matters
  bool anyHit = false;  // an occlusion test: the first hit within reach settles it
  // A survey's ray of the projector's light: a light meter's body and what hangs under it
  // let it through (hierarchy/light_stops.h).
  bool throughMeters = false;
  // Faces lying on one another: hits within this (cm) of the nearest are one place, and the
  // mesh first in the document takes it; where `twins`, a polygon a mesh before it in the
  // document holds too (a copy's) is met as that mesh's, however far apart the two
  // diagonals they are cut along lie.
  double tieCm = 0.0;
  bool twins = false;
};

namespace {

// The walk of one ray through a scene: every mesh it may meet, tested as the rules of
// exclusion, light sources and slides say. Ties keep the mesh first in the document.
void RayTest(lux::OccluderScene& scene, const LuxSceneMeasure::Walk& walk, LuxSceneRayHit& hit);

} // namespace

LuxSceneMeasure::LuxSceneMeasure() = default;

LuxSceneMeasure::~LuxSceneMeasure() { Release(); }

size_t LuxSceneMeasure::ColliderCount() const { return _scene ? _scene->ColliderCount() : 0; }
size_t LuxSceneMeasure::OccluderCount() const { return _scene ? _scene->EntryCount() : 0; }
size_t LuxSceneMeasure::SharedSceneCount() { return Shared().scenes.size(); }
UInt64 LuxSceneMeasure::SceneBuilds() { return g_sceneBuilds.load(); }
UInt64 LuxSceneMeasure::DocumentWalks() { return g_documentWalks.load(); }

void LuxSceneMeasure::DocumentMayChange(BaseDocument* doc) {
  if (!doc || !GeIsMainThread()) return;
  SharedScenes& s = Shared();
  for (const auto& scene : s.scenes)
    if (scene->doc == doc) return scene->MarkStale();
  // Made here, built by the first measurement: the first draw is armed too.
  auto made = std::make_unique<lux::OccluderScene>();
  made->doc = doc;
  made->lastUse = ++s.clock;
  made->MarkStale();
  s.scenes.push_back(std::move(made));
  TrimShared();
}

void LuxSceneMeasure::Release() {
  if (_scene && _scene != _own.get()) {
    --_scene->users;
    TrimShared();
  }
  _scene = nullptr;
  _own.reset();
}

void LuxSceneMeasure::FreeColliders() {
  if (_scene) _scene->FreeColliders();
}

void LuxSceneMeasure::Clear() {
  _doc = nullptr;
  Release();
  _rows.clear();
  _totalLux = 0.0;
  _panel.MarkDirty();
}

lux::OccluderScene* LuxSceneMeasure::Follow(BaseDocument* doc) {
  if (!doc) return nullptr;
  const bool main = GeIsMainThread();
  if (doc != _doc || !_scene || (main != (_scene != _own.get()))) {
    _heldFresh = false;
    Release();
    _doc = doc;
    if (main) {
      SharedScenes& s = Shared();
      for (const auto& scene : s.scenes)
        if (scene->doc == doc) _scene = scene.get();
      if (!_scene) {
        auto made = std::make_unique<lux::OccluderScene>();
        made->doc = doc;
        _scene = made.get();
        s.scenes.push_back(std::move(made));
      }
      ++_scene->users;
    } else {
      _own = std::make_unique<lux::OccluderScene>();
      _scene = _own.get();
    }
  }
  if (_scene != _own.get()) _scene->lastUse = ++Shared().clock;
  // In a view draw, once the document said where it may change, one check serves the draw.
  const bool drawShared = _inViewDraw && _scene != _own.get() && _scene->drawArmed;
  if (!(_held && _heldFresh) && !(drawShared && _scene->drawFresh)) {
    _scene->Update(doc);
    if (drawShared) _scene->drawFresh = true;
  }
  _heldFresh = true;
  return _scene;
}

namespace {

bool TestMesh(lux::OccluderScene& scene, const lux::OccluderScene::Entry& e, const LuxSceneMeasure::Walk& walk,
              const BaseSelect* slides, LuxSceneRayHit& hit, UInt32 index, UInt32& hitIndex) {
  if (e.exact) {
    Int32 face = -1;
    double d = 0.0;
    if (!MeetPolygons(*static_cast<const PolygonObject*>(e.mesh), e.mg, walk.origin, walk.direction, walk.reach,
                      walk.slideAware ? slides : nullptr, face, d))
      return false;
    if (walk.anyHit && !(d < walk.reach)) return false;
    if (!hit.hit || d < hit.distance || (d == hit.distance && index < hitIndex)) {
      hit = {true, walk.origin + walk.direction * d, d, e.mesh, e.named, face};
      hitIndex = index;
    }
    return true;
  }
  GeRayCollider* collider = scene.ColliderFor(e.mesh);
  if (!collider) return false;
  const Vector localOrigin = e.inv * walk.origin;
  Vector localDirection = e.inv.TransformVector(walk.direction);
  const Float len = localDirection.GetLength();
  // A scaled mesh can carry a finite ray to where no number is.
  if (!(len > 1e-9) || !std::isfinite(len) || !Finite(localOrigin)) return false;
  localDirection = localDirection * (1.0 / len);
  // The world reach in the object's units: a scaled object stretches lengths.
  const Float localReach = walk.reach >= 1e19 ? 1e20 : walk.reach * len;
  bool accepted = false;
  const auto accept = [&](const GeRayColResult& r) {
    const Vector world = e.mg * r.hitpos;
    const double d = (world - walk.origin).GetLength();
    if (walk.anyHit && !(d < walk.reach)) return;
    accepted = true;
    if (!hit.hit || d < hit.distance || (d == hit.distance && index < hitIndex)) {
      hit = {true, world, d, e.mesh, e.named, r.face_id};
      hitIndex = index;
    }
  };
  if (!collider->Intersect(localOrigin, localDirection, localReach, false)) return false;
  GeRayColResult r;
  if (walk.slideAware && slides) {
    const Int32 n = collider->GetIntersectionCount();
    for (Int32 i = 0; i < n; ++i)
      if (collider->GetIntersection(i, &r) && !slides->IsSelected(r.face_id)) accept(r);
  } else if (collider->GetNearestIntersection(&r)) {
    accept(r);
  }
  return accepted;
}

// Whether the walk tests the mesh at all.
bool Walked(const lux::OccluderScene& scene, const lux::OccluderScene::Entry& e, const LuxSceneMeasure::Walk& walk) {
  if (scene.InChain(e, walk.exclude)) return false;
  // The light's own meshes never stop it.
  if (BwIsOwnMesh(scene.ChainOf(e), walk.sourceObject)) return false;
  return !(walk.throughMeters && BwIsLightMeter(scene.ChainOf(e)));
}

void RayTest(lux::OccluderScene& scene, const LuxSceneMeasure::Walk& walk, LuxSceneRayHit& hit) {
  // Every query comes through here: a ray that is no ray meets nothing.
  if (!Finite(walk.origin) || !Finite(walk.direction)) return;
  scene.BeginWalk();
  UInt32 hitIndex = 0;
  // Boxes beyond the nearest hit so far (and the tie past it) hold nothing nearer.
  double reach = walk.reach;
  const bool ties = !walk.anyHit && (walk.tieCm > 0.0 || walk.twins);
  // Where ties count: each mesh's nearest hit, with its entry.
  std::vector<std::pair<LuxSceneRayHit, UInt32>> met;
  scene.Traverse(walk.origin, walk.direction, reach, [&](const lux::OccluderScene::Entry&, UInt32 first) {
    // Alike meshes meet the ray at one spot: the first the walk takes stands for them all
    // (the others could only tie with it, and a tie keeps the one first in the document).
    UInt32 index = 0;
    const lux::OccluderScene::Entry* taken = nullptr;
    for (const UInt32 k : scene.Alike(first))
      if (Walked(scene, scene.At(k), walk)) {
        index = k;
        taken = &scene.At(k);
        break;
      }
    if (!taken) return false;
    const lux::OccluderScene::Entry& e = *taken;
    const BaseSelect* slides = DiapoSelection(e.mesh);
    if (ties) {
      LuxSceneRayHit own;
      UInt32 ownIndex = 0;
      if (!TestMesh(scene, e, walk, slides, own, index, ownIndex)) return false;
      met.emplace_back(own, index);
      if (!hit.hit || own.distance < hit.distance) hit = own;
      reach = std::min(reach, hit.distance * (1.0 + 1e-9) + 1e-9 + walk.tieCm);
      return false;
    }
    if (!TestMesh(scene, e, walk, slides, hit, index, hitIndex)) return false;
    if (walk.anyHit) return true;
    reach = std::min(reach, hit.distance * (1.0 + 1e-9) + 1e-9);
    return false;
  });
  if (!ties || !hit.hit) return;
  const double nearest = hit.distance;
  UInt32 first = 0;
  // The first in the document takes the tie; meshes meeting flush stand where the first of
  // them does, so that a face cut into two objects keeps its place.
  const auto before = [&](UInt32 a, UInt32 b) {
    if (a == b) return false;
    const UInt32 fa = scene.FlushFirst(a), fb = scene.FlushFirst(b);
    return fa != fb ? fa < fb : a < b;
  };
  hit = LuxSceneRayHit();
  for (auto& [h, index] : met) {
    if (h.distance > nearest * (1.0 + 1e-9) + 1e-9 + walk.tieCm) continue;
    UInt32 twin = 0;
    Int32 polygon = -1;
    if (walk.twins &&
        scene.EarlierTwin(index, h.polygon, [&](const lux::OccluderScene::Entry& e) { return Walked(scene, e, walk); },
                          twin, polygon)) {
      const lux::OccluderScene::Entry& e = scene.At(twin);
      h.object = e.mesh, h.named = e.named, h.polygon = polygon, index = twin;
    }
    if (!hit.hit || before(index, first) || (index == first && h.distance < hit.distance)) hit = h, first = index;
  }
}

// The nearest mesh the walk takes that stands in the way of light from its origin to `to`
// as the plane an uneven face of it stands for (LuxMeshFaces::UnevenBetween, or
// UnevenBehind for a mesh `to` may lie on); no hit where none does. Of meshes alike, the
// first the walk takes stands for them all.
template <class FacesOf>
LuxSceneRayHit UnevenStop(lux::OccluderScene& scene, const LuxSceneMeasure::Walk& walk, const Vector& to,
                          const FacesOf& facesOf) {
  LuxSceneRayHit stop;
  const double reach = (to - walk.origin).GetLength();
  scene.Traverse(walk.origin, walk.direction, reach, [&](const lux::OccluderScene::Entry&, UInt32 first) {
    for (const UInt32 k : scene.Alike(first)) {
      const lux::OccluderScene::Entry& e = scene.At(k);
      if (!Walked(scene, e, walk)) continue;
      // A mesh whose box holds the target may be the surface it lies on, whose own bumps
      // shade nothing: of its faces, only those the target lies behind stop the light.
      const bool holds =
          to.x >= e.lo.x && to.y >= e.lo.y && to.z >= e.lo.z && to.x <= e.hi.x && to.y <= e.hi.y && to.z <= e.hi.z;
      const LuxMeshFaces& faces = facesOf(e);
      double at = 0.0;
      const LuxMeshFace* face = !faces.AnyUneven() ? nullptr
                                : holds            ? faces.UnevenBehind(walk.origin, to, at)
                                                   : faces.UnevenBetween(walk.origin, to, at);
      if (face && (!stop.hit || at < stop.distance)) {
        const Vector point = walk.origin + walk.direction * at;
        const std::optional<UInt32> under = face->Locate(point);
        stop = {true, point, at, e.mesh, e.named, under ? face->polygons[*under] : -1};
      }
      return walk.anyHit && stop.hit;
    }
    return false;
  });
  return stop;
}

} // namespace

LuxSceneRayHit LuxSceneMeasure::Cast(BaseDocument* doc, Walk& walk) {
  LuxSceneRayHit hit;
  if (!doc || !Finite(walk.origin) || !Finite(walk.direction)) return hit;
  lux::OccluderScene* scene = Follow(doc);
  if (!scene) return hit;
  RayTest(*scene, walk, hit);
  return hit;
}

LuxSceneRayHit LuxSceneMeasure::CastRay(BaseDocument* doc, const Vector& origin, const Vector& direction,
                                        bool slideAware, const BaseObject* exclude) {
  Walk walk;
  walk.slideAware = slideAware;
  walk.exclude = exclude;
  walk.origin = origin;
  walk.direction = direction;
  return Cast(doc, walk);
}

LuxSceneRayHit LuxSceneMeasure::CastLightRay(BaseDocument* doc, const Vector& origin, const Vector& direction,
                                             const BaseObject* projector) {
  Walk walk;
  walk.slideAware = true;
  walk.sourceObject = projector;
  walk.throughMeters = true;
  walk.tieCm = kLyingOnCm;
  walk.twins = true;
  walk.origin = origin;
  walk.direction = direction;
  return Cast(doc, walk);
}

LuxSceneRayHit LuxSceneMeasure::CastViewRay(BaseDocument* doc, BaseDraw* bd, double x, double y) {
  if (!doc || !bd) return {};
  const Vector nearPoint = bd->SW(Vector(x, y, 0.0));
  const Vector farPoint = bd->SW(Vector(x, y, 1000.0));
  const Vector span = farPoint - nearPoint;
  const Float len = span.GetLength();
  if (!(len >= 1e-9) || !std::isfinite(len)) return {};
  const Vector direction = span / len;
  // A parallel view sees what lies behind its plane too.
  const Vector origin = bd->IsPerspective() ? nearPoint : nearPoint - direction * 1000000.0;
  return CastRay(doc, origin, direction, false, nullptr);
}

LuxSceneRayHit LuxSceneMeasure::LensSurfaceNoDocCheck(lux::OccluderScene& scene, const Vector& lens,
                                                      const BaseObject* projector) {
  if (!projector || !Finite(lens)) return {};
  if (auto found = scene.lenses.find(projector); found != scene.lenses.end() && found->second.lens == lens)
    return found->second.hit;
  // A short stretch through the lens along each axis: a surface it meets lies within
  // reach of the lens, whichever way the surface turns.
  LuxSceneRayHit on;
  const double reach = kLensOnSurfaceCm;
  for (const Vector& axis : {Vector(0, 1, 0), Vector(1, 0, 0), Vector(0, 0, 1)}) {
    Walk walk;
    walk.slideAware = true;
    walk.sourceObject = projector;
    walk.origin = lens - axis * reach;
    walk.direction = axis;
    walk.reach = 2.0 * reach;
    RayTest(scene, walk, on);
    if (on.hit && on.distance <= 2.0 * reach) break;
    on = LuxSceneRayHit();
  }
  scene.lenses[projector] = {lens, on};
  return on;
}

LuxSceneRayHit LuxSceneMeasure::LensSurface(BaseDocument* doc, const Vector& lens, const BaseObject* projector) {
  lux::OccluderScene* scene = Follow(doc);
  return scene ? LensSurfaceNoDocCheck(*scene, lens, projector) : LuxSceneRayHit();
}

bool LuxSceneMeasure::OccludedNoDocCheck(lux::OccluderScene& scene, const Vector& from, const Vector& to,
                                         const BaseObject* exclude, const BaseObject* sourceObject,
                                         LuxSceneRayHit* first) {
  // A projector's light from a lens lying on a surface is stopped there.
  if (sourceObject) {
    if (const LuxSceneRayHit on = LensSurfaceNoDocCheck(scene, from, sourceObject); on.hit) {
      if (first) *first = on;
      return true;
    }
  }
  const Vector span = to - from;
  const Float length = span.GetLength();
  if (!(length > 1e-6) || !std::isfinite(length)) return false;
  Walk walk;
  walk.slideAware = true;
  walk.exclude = exclude;
  walk.sourceObject = sourceObject;
  walk.direction = span / length;
  walk.origin = from + walk.direction * PastMount(length);
  // Hits on the target's own surface never block it: nothing beyond needs finding.
  const double reach = length - PastMount(length) - BeforeTarget(length);
  walk.reach = reach;
  walk.anyHit = true;
  LuxSceneRayHit hit;
  RayTest(scene, walk, hit);
  bool blocked = hit.hit && hit.distance < reach;
  if (blocked && first) {
    // The first hit found need not be the nearest: only a blocked segment pays for the rest.
    walk.anyHit = false;
    *first = LuxSceneRayHit();
    RayTest(scene, walk, *first);
    if (!(first->hit && first->distance < reach)) *first = hit;
  }
  // Light that finds its way between the polygons of a soup or a rough mesh meets the
  // surface the mesh stands for, as the lux survey has it.
  if (!blocked || first) {
    walk.anyHit = !first;
    const auto facesOf = [&](const lux::OccluderScene::Entry& e) -> const LuxMeshFaces& {
      return _faces ? _faces->Of(e.mesh) : scene.FacesOf(e);
    };
    const LuxSceneRayHit uneven = UnevenStop(scene, walk, to, facesOf);
    if (uneven.hit && first && (!blocked || uneven.distance < first->distance)) *first = uneven;
    blocked = blocked || uneven.hit;
  }
  return blocked;
}

bool LuxSceneMeasure::IsOccluded(BaseDocument* doc, const Vector& from, const Vector& to, const BaseObject* exclude,
                                 const BaseObject* sourceObject) {
  lux::OccluderScene* scene = Follow(doc);
  if (!scene) return false;
  return OccludedNoDocCheck(*scene, from, to, exclude, sourceObject);
}

LuxSceneRayHit LuxSceneMeasure::Blocker(BaseDocument* doc, const Vector& from, const Vector& to,
                                        const BaseObject* exclude, const BaseObject* sourceObject) {
  LuxSceneRayHit first;
  lux::OccluderScene* scene = Follow(doc);
  if (!scene || !OccludedNoDocCheck(*scene, from, to, exclude, sourceObject, &first)) return {};
  return first;
}

LuxSceneRayHit LuxSceneMeasure::LightBlocker(BaseDocument* doc, const Vector& from, const Vector& to,
                                             const BaseObject* projector, double near,
                                             const std::function<bool(const LuxSceneRayHit&)>& passes) {
  lux::OccluderScene* scene = Follow(doc);
  const Vector span = to - from;
  const Float length = span.GetLength();
  if (!scene || !(length > 1e-6) || !std::isfinite(length)) return {};
  Walk walk;
  walk.slideAware = true;
  walk.sourceObject = projector;
  walk.throughMeters = true;
  walk.twins = true;
  walk.direction = span / length;
  // As the occlusion test, nothing on the lens's own mount.
  double at = PastMount(length);
  // A face's own bumps are few: past that many, the point counts as reached.
  for (int passed = 0; passed < 16; ++passed) {
    walk.origin = from + walk.direction * at;
    walk.reach = length - near - at;
    if (!(walk.reach > 0.0)) return {};
    walk.anyHit = true;
    LuxSceneRayHit hit;
    RayTest(*scene, walk, hit);
    if (!hit.hit) return {};
    // The first hit found need not be the nearest: only a blocked way pays for the rest.
    walk.anyHit = false;
    LuxSceneRayHit nearest;
    RayTest(*scene, walk, nearest);
    if (nearest.hit && nearest.distance < walk.reach) hit = nearest;
    hit.distance += at;
    if (!passes || !passes(hit)) return hit;
    at = hit.distance + 1e-3;
  }
  return {};
}

LuxSceneRayHit LuxSceneMeasure::LightSharer(BaseDocument* doc, const Vector& from, const Vector& at,
                                             const BaseObject* projector, double near, const BaseObject* own) {
  lux::OccluderScene* scene = Follow(doc);
  const Vector span = at - from;
  const Float length = span.GetLength();
  if (!scene || !(length > 1e-6) || !std::isfinite(length) || !(near > 0.0)) return {};
  Walk walk;
  walk.slideAware = true;
  walk.sourceObject = projector;
  walk.throughMeters = true;
  walk.direction = span / length;
  walk.origin = at - walk.direction * near;
  walk.reach = 2.0 * near;
  walk.tieCm = 2.0 * near;
  walk.twins = true;
  LuxSceneRayHit hit;
  RayTest(*scene, walk, hit);
  return hit.object == own ? LuxSceneRayHit() : hit;
}

const BaseObject* LuxSceneMeasure::FlushFirst(BaseDocument* doc, const BaseObject* mesh) {
  lux::OccluderScene* scene = Follow(doc);
  UInt32 index = 0;
  if (!scene || !scene->EntryOf(mesh, index)) return mesh;
  return scene->At(scene->FlushFirst(index)).mesh;
}

const BaseObject* LuxSceneMeasure::HeldBefore(BaseDocument* doc, const BaseObject* mesh, Int32 polygon) {
  lux::OccluderScene* scene = Follow(doc);
  UInt32 index = 0, twin = 0;
  Int32 twinPolygon = -1;
  if (!scene || !scene->EntryOf(mesh, index) ||
      !scene->EarlierTwin(index, polygon, [](const lux::OccluderScene::Entry&) { return true; }, twin, twinPolygon))
    return nullptr;
  return scene->At(twin).named;
}

void LuxSceneMeasure::MeasureAt(BaseDocument* doc, const Vector& point, bool occlusionCheck,
                                const BaseObject* exclude) {
  lux::OccluderScene* scene = Follow(doc);
  if (!scene) return;
  LuxSceneSources collected;
  const LuxSceneSources* found = nullptr;
  if (_inViewDraw && scene != _own.get() && scene->drawArmed && scene->drawFresh) {
    if (!scene->drawSourcesValid) {
      ++g_documentWalks;
      scene->drawSources = LuxSceneSources();
      LuxCollectSources(doc->GetFirstObject(), scene->drawSources);
      scene->drawSourcesValid = true;
    }
    found = &scene->drawSources;
  } else {
    ++g_documentWalks;
    LuxCollectSources(doc->GetFirstObject(), collected);
    found = &collected;
  }
  const LuxSceneSources& lights = *found;

  std::vector<LuxMeasureRow> rows;
  double total = 0.0;
  if (Finite(point)) {
    kestrune::LuxSkipPredicate skip;
    if (occlusionCheck)
      skip = [&](std::uint64_t i, const kestrune::ProjectorLightSource& s, const kestrune::Vector3D&) {
        const BaseObject* source = i < lights.objects.size() ? lights.objects[size_t(i)] : nullptr;
        return OccludedNoDocCheck(*scene, Centimetres(s.transform.GetPosition()), point, exclude, source);
      };
    const kestrune::Vector3D at = Metres(point);
    const kestrune::LuxMeasurement m = kestrune::MeasureIlluminance(lights.sources, at, skip);
    rows.reserve(m.contributions.size());
    for (const kestrune::LuxContribution& c : m.contributions) {
      // A degenerate frame can give a reading that is no number: it lights nothing. A
      // projector of no lumens still covers the point and is listed at 0 lux.
      if (!std::isfinite(c.lux) || c.lux < 0.0) continue;
      const size_t i = size_t(c.index);
      LuxMeasureRow row;
      row.projector = lights.objects[i];
      row.name = lights.objects[i]->GetName().ToStdString();
      row.lux = c.lux;
      row.distance = std::isfinite(c.distance) ? c.distance * 100.0 : 0.0;
      row.pixelPitch = LuxPixelPitch(lights.sources[i], at, lights.resolutions[i]);
      total += c.lux;
      rows.push_back(std::move(row));
    }
  }
  if (rows == _rows && total == _totalLux) return;
  _rows = std::move(rows);
  _totalLux = total;
  _panel.MarkDirty();
}

void LuxSceneMeasure::MeasureInViewDraw(BaseDocument* doc, const Vector& point, bool occlusionCheck,
                                        const BaseObject* exclude) {
  _inViewDraw = true;
  MeasureAt(doc, point, occlusionCheck, exclude);
  _inViewDraw = false;
}

} // namespace cinema
