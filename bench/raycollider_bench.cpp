// Occlusion rays through GeRayCollider beside bare Embree occlusion queries on the same
// triangles and the same rays, at 100,000 and 1,000,000 triangles. The figure to read is
// items_per_second (rays per second on one thread); the goal is at least 0.8 of bare
// Embree's rate.
#include <cinema/cinema.h>
#include <cinema/raycollider.h>

#include "test_meshes.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace cinema;

struct Segment {
  Vector p, d;  // start, unit direction
  Float length;
};

// A bumpy sphere of radius 500 made of `triangles` triangles (lat-long grid), and rays
// between random points of a box around it: some pass, most are blocked.
struct Scene {
  PolygonObject* mesh = nullptr;
  std::vector<Segment> rays;
};

Scene& SceneOf(Int32 triangles) {
  static std::map<Int32, Scene> scenes;
  Scene& s = scenes[triangles];
  if (s.mesh) return s;
  s.mesh = bwtest::BumpyBall(triangles, 500);
  std::mt19937 rng(42);
  std::uniform_real_distribution<Float> u(-800, 800);
  for (int i = 0; i < 1 << 16; ++i) {
    const Vector a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng));
    const Float len = (b - a).GetLength();
    s.rays.push_back({a, (b - a) / len, len});
  }
  return s;
}

void ColliderOcclusion(benchmark::State& state) {
  Scene& s = SceneOf(Int32(state.range(0)));
  GeRayCollider* rc = GeRayCollider::Alloc();
  if (!rc->Init(s.mesh)) state.SkipWithError("collider init failed");
  size_t i = 0, blocked = 0;
  for (auto _ : state) {
    const Segment& r = s.rays[i++ & (s.rays.size() - 1)];
    blocked += rc->Intersect(r.p, r.d, r.length, true);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["blocked"] = Float(blocked) / Float(std::max<size_t>(i, 1));
  GeRayCollider::Free(rc);
}

// Init on an object that did not change: what every ray test of a measurement pays.
void ColliderInitUnchanged(benchmark::State& state) {
  Scene& s = SceneOf(100000);
  GeRayCollider* rc = GeRayCollider::Alloc();
  if (!rc->Init(s.mesh)) state.SkipWithError("collider init failed");
  for (auto _ : state) benchmark::DoNotOptimize(rc->Init(s.mesh));
  state.SetItemsProcessed(int64_t(state.iterations()));
  GeRayCollider::Free(rc);
}

void BareEmbreeOcclusion(benchmark::State& state) {
  Scene& s = SceneOf(Int32(state.range(0)));
  RTCDevice device = rtcNewDevice(nullptr);
  RTCScene scene = rtcNewScene(device);
  RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  const Int32 pc = s.mesh->GetPointCount(), tc = s.mesh->GetPolygonCount();
  auto* vb = static_cast<float*>(
      rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), size_t(pc)));
  auto* ib = static_cast<unsigned*>(
      rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), size_t(tc)));
  for (Int32 k = 0; k < pc; ++k) {
    const Vector& p = s.mesh->GetPointR()[k];
    vb[3 * k] = float(p.x);
    vb[3 * k + 1] = float(p.y);
    vb[3 * k + 2] = float(p.z);
  }
  for (Int32 k = 0; k < tc; ++k) {
    const CPolygon& q = s.mesh->GetPolygonR()[k];
    ib[3 * k] = unsigned(q.a);
    ib[3 * k + 1] = unsigned(q.b);
    ib[3 * k + 2] = unsigned(q.c);
  }
  rtcCommitGeometry(geom);
  rtcAttachGeometry(scene, geom);
  rtcReleaseGeometry(geom);
  rtcCommitScene(scene);
  size_t i = 0, blocked = 0;
  for (auto _ : state) {
    const Segment& r = s.rays[i++ & (s.rays.size() - 1)];
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRay ray{};
    ray.org_x = float(r.p.x);
    ray.org_y = float(r.p.y);
    ray.org_z = float(r.p.z);
    ray.dir_x = float(r.d.x);
    ray.dir_y = float(r.d.y);
    ray.dir_z = float(r.d.z);
    ray.tfar = float(r.length);
    ray.mask = ~0u;
    rtcOccluded1(scene, &ctx, &ray);
    blocked += ray.tfar < 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["blocked"] = Float(blocked) / Float(std::max<size_t>(i, 1));
  rtcReleaseScene(scene);
  rtcReleaseDevice(device);
}

} // namespace

BENCHMARK(ColliderOcclusion)->Arg(100000)->Arg(1000000);
BENCHMARK(BareEmbreeOcclusion)->Arg(100000)->Arg(1000000);
BENCHMARK(ColliderInitUnchanged);
