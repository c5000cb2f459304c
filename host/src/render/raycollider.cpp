// GeRayCollider on an Embree scene of the object's meshes (object space).
#include <cinema/raycollider.h>

#include "scene_geometry.h"
#include "render_access.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

namespace {
// Scene builds in this process, failed commits included; an Init answered from the scene it
// already has adds nothing.
std::atomic<cinema::Int64> g_builds{0};
} // namespace

namespace cinema {

using hostrender::SceneMesh;

namespace {

// What a build was made from: each mesh by identity, data counter and placement.
struct Source {
  BaseLink link;
  // Intersect reads points and polygons through this pointer, so the mesh must still exist,
  // unchanged, when a ray is cast.
  const PolygonObject* mesh = nullptr;
  UInt32 dirty = 0;
  Matrix m;
};

// One raw hit as Embree reports it; geom is also the index of its mesh in
// RayColliderState::sources.
struct Hit {
  unsigned geom = 0;
  unsigned prim = 0;
  float t = 0, u = 0, v = 0;
};

// The context an intersect query hands its filter: every hit is kept and refused, so
// that the traversal goes on to the next.
struct CollectContext {
  // Must stay the first member: Embree passes the filter a pointer to it, which CollectAll casts
  // back to the whole struct.
  RTCIntersectContext base;
  std::vector<Hit>* hits;
};

void CollectAll(const RTCFilterFunctionNArguments* args) {
  auto* ctx = reinterpret_cast<CollectContext*>(args->context);
  for (unsigned i = 0; i < args->N; ++i) {
    // Embree marks a live entry with -1; writing 0 below refuses the hit, so the ray is not
    // shortened to it.
    if (args->valid[i] != -1) continue;
    Hit h;
    h.geom = RTCHitN_geomID(args->hit, args->N, i);
    h.prim = RTCHitN_primID(args->hit, args->N, i);
    h.u = RTCHitN_u(args->hit, args->N, i);
    h.v = RTCHitN_v(args->hit, args->N, i);
    // While a filter runs, the ray's tfar holds the distance of the hit on offer.
    h.t = RTCRayN_tfar(args->ray, args->N, i);
    ctx->hits->push_back(h);
    args->valid[i] = 0;
  }
}

} // namespace

// What one collider keeps between calls: the scene with the sources it was built from, and the
// results of the last Intersect, which stay readable until the next Init or Intersect.
struct RayColliderState {
  BaseLink goal;
  std::vector<Source> sources;
  RTCScene scene = nullptr;
  std::vector<GeRayColResult> results;
  std::vector<Hit> hits;  // the last Intersect's, kept to reuse their memory

  ~RayColliderState() { Release(); }
  // The scene and its sources go together, since geometry ids in the one index the other.
  void Release() {
    if (scene) rtcReleaseScene(scene);
    scene = nullptr;
    sources.clear();
  }
  // Compares the meshes in order, because a mesh's position is its geometry id: the same meshes in
  // another order need a new build.
  bool Matches(const BaseObject* op, const std::vector<SceneMesh>& meshes) const {
    if (!scene || goal.ForceGetLink() != op || meshes.size() != sources.size()) return false;
    for (size_t i = 0; i < meshes.size(); ++i) {
      const Source& s = sources[i];
      if (s.link.ForceGetLink() != meshes[i].object || s.mesh != meshes[i].object ||
          s.dirty != meshes[i].object->GetDirty(DIRTYFLAGS::DATA) || s.m != meshes[i].mg)
        return false;
    }
    return true;
  }
};

GeRayCollider::GeRayCollider() : _state(std::make_unique<RayColliderState>()) {}
GeRayCollider::~GeRayCollider() = default;

GeRayCollider* GeRayCollider::Alloc() {
  try {
    return new GeRayCollider();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void GeRayCollider::Free(GeRayCollider*& collider) {
  delete collider;
  collider = nullptr;
}

// Makes the scene ready for Intersect and returns whether there is one. Old results are dropped
// even when the scene is kept. A rebuild releases the old scene first, so after a failure no ray
// hits anything until a later Init succeeds.
Bool GeRayCollider::Init(BaseObject* goal, Bool force) {
  RayColliderState& s = *_state;
  s.results.clear();
  if (!goal) {
    s.Release();
    return false;
  }
  // The common case, a mesh asked for again unchanged, is answered without a walk.
  if (!force && s.scene && s.sources.size() == 1 && s.sources[0].mesh == goal && !goal->GetCache() &&
      s.goal.ForceGetLink() == goal && s.sources[0].link.ForceGetLink() == goal &&
      s.sources[0].dirty == goal->GetDirty(DIRTYFLAGS::DATA))
    return true;
  std::vector<SceneMesh> meshes = hostrender::CollectObjectMeshes(goal);
  if (!force && s.Matches(goal, meshes)) return true;
  s.Release();
  s.goal.SetLink(goal);
  if (meshes.empty()) return false;
  RTCDevice device = hostrender::EmbreeDevice();
  if (!device) return false;
  s.scene = rtcNewScene(device);
  if (!s.scene) return false;
  // Robust traversal: a ray through an edge shared by two polygons never slips between them.
  rtcSetSceneFlags(s.scene, RTC_SCENE_FLAG_ROBUST);
  bool any = false;
  for (size_t i = 0; i < meshes.size(); ++i) {
    const PolygonObject* mesh = meshes[i].object;
    Source src;
    src.link.SetLink(const_cast<PolygonObject*>(mesh));
    src.mesh = mesh;
    src.dirty = mesh->GetDirty(DIRTYFLAGS::DATA);
    src.m = meshes[i].mg;
    // Recorded before the geometry is made, so that a mesh skipped below still takes its index and
    // later ids keep matching their sources.
    s.sources.push_back(src);
    RTCGeometry geom = hostrender::MakeQuadGeometry(device, mesh->GetPointR(), mesh->GetPointCount(),
                                                    mesh->GetPolygonR(), mesh->GetPolygonCount(), meshes[i].mg);
    if (!geom) continue;
    rtcSetGeometryIntersectFilterFunction(geom, CollectAll);
    rtcCommitGeometry(geom);
    rtcAttachGeometryByID(s.scene, geom, unsigned(i));
    // The scene holds its own reference by now; this gives up the one from making the geometry.
    rtcReleaseGeometry(geom);
    any = true;
  }
  const bool built = hostrender::CommitScene(s.scene);
  ++g_builds;
  if (!any || !built) {
    s.Release();
    return false;
  }
  return true;
}

// Casts one ray and leaves its hits in results, nearest first. With only_test it answers yes or no
// and stores nothing, so GetIntersectionCount is 0 afterwards.
Bool GeRayCollider::Intersect(const Vector& ray_p, const Vector& ray_dir, Float distance, Bool only_test) {
  RayColliderState& s = *_state;
  s.results.clear();
  const Float len = ray_dir.GetLength();
  // Written as negated comparisons so that a NaN length or distance is refused too.
  if (!s.scene || !(len > 0) || !std::isfinite(len) || !(distance > 0)) return false;
  // With a unit direction, Embree's ray parameter is a distance in the same units as the distance
  // argument.
  const Vector dir = ray_dir / len;
  // A ray from where no float reaches meets nothing.
  if (!hostrender::RayFits(ray_p, dir)) return false;
  const float tfar = distance >= Float(FLT_MAX) ? FLT_MAX : float(distance);

  if (only_test) {
    // A plain context is enough here: CollectAll is set as the intersect filter alone, so an
    // occlusion query does not call it.
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRay ray = hostrender::MakeRay(ray_p, dir, 0, tfar);
    rtcOccluded1(s.scene, &ctx, &ray);
    // Embree sets tfar to minus infinity when something blocks the ray.
    return ray.tfar < 0;
  }

  std::vector<Hit>& hits = s.hits;
  hits.clear();
  CollectContext ctx;
  rtcInitIntersectContext(&ctx.base);
  ctx.hits = &hits;
  RTCRayHit rh = hostrender::MakeRayHit(ray_p, dir, 0, tfar);
  // rh itself comes back without a hit, as the filter refuses each one; the outcome is in hits.
  rtcIntersect1(s.scene, &ctx.base, &rh);
  if (hits.empty()) return false;

  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    // Ties in distance fall back to mesh and polygon index, so the order does not depend on how
    // Embree walked the scene.
    return a.t != b.t ? a.t < b.t : (a.geom != b.geom ? a.geom < b.geom : a.prim < b.prim);
  });
  for (const Hit& h : hits) {
    const Source& src = s.sources[h.geom];
    const PolygonObject* mesh = src.mesh;
    const CPolygon poly = mesh->GetPolygonR()[h.prim];
    // A ray through a quad's diagonal meets both of its triangles at one distance.
    bool seen = false;
    // The tolerance grows with distance: at 99 units it is 1e-5 * 100 = 0.001. A bent quad crossed
    // at two clearly different distances keeps both hits.
    for (const GeRayColResult& r : s.results)
      if (r.object == mesh && r.face_id == Int32(h.prim) && std::fabs(r.distance - h.t) <= 1e-5 * (1 + h.t)) seen = true;
    if (seen) continue;
    const Vector* pts = mesh->GetPointR();
    const Vector a = src.m * pts[poly.a], b = src.m * pts[poly.b], c = src.m * pts[poly.c], d = src.m * pts[poly.d];
    // Embree splits a quad into a, b, d and c, d, b, the second where u + v passes 1. For polygon
    // 5 hit at u = 0.7, v = 0.6 the sum is 1.3, so the normal comes from c, d, b and tri_face_id
    // is 11.
    const bool second = !poly.IsTriangle() && Float(h.u) + Float(h.v) > 1;
    Vector fn = poly.IsTriangle() ? maxon::Cross(b - a, c - a)
                                  : (second ? maxon::Cross(d - c, b - c) : maxon::Cross(b - a, d - a));
    fn = fn.GetNormalized();
    GeRayColResult r;
    r.face_id = Int32(h.prim);
    r.tri_face_id = 2 * Int32(h.prim) + (second ? 1 : 0);
    r.distance = h.t;
    r.hitpos = ray_p + dir * Float(h.t);
    r.f_normal = fn;
    // A quad's crossed diagonals give one normal for both its triangles, while f_normal belongs to
    // the triangle that was hit.
    r.s_normal = poly.IsTriangle() ? fn : maxon::Cross(c - a, d - b).GetNormalized();
    r.barrycoords = Vector(h.u, h.v, 0);
    // A ray running the same way as the face normal meets the polygon from behind.
    r.backface = maxon::Dot(dir, fn) > 0;
    r.object = mesh;
    s.results.push_back(r);
  }
  return !s.results.empty();
}

Int32 GeRayCollider::GetIntersectionCount() const { return Int32(_state->results.size()); }

Bool GeRayCollider::GetIntersection(Int32 number, GeRayColResult* res) const {
  if (!res || number < 0 || number >= GetIntersectionCount()) return false;
  *res = _state->results[size_t(number)];
  return true;
}

// Relies on Intersect's sorting: entry 0 is the nearest. With no results the range check in
// GetIntersection returns false and leaves res untouched.
Bool GeRayCollider::GetNearestIntersection(GeRayColResult* res) const { return GetIntersection(0, res); }

} // namespace cinema

namespace hostrender {

cinema::Int64 RayColliderBuilds() { return g_builds.load(); }

} // namespace hostrender
