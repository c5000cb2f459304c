// The host renderer on a 1280 x 720 frame of a room of about 100,000 triangles lit by four
// rectangular spot lights that project pictures through transparent slides (hard shadows),
// beside bare Embree queries of the same kind of rays (a camera ray per pixel and a shadow
// ray per light from each hit) in the same run.
// Figures: rays_per_second of each (goal: the renderer at 0.6 or more of bare Embree's on
// one thread), the time per frame on 1 and 4 threads (goal: 3x or more on 4), and the
// part of a frame that does not depend on its size (RenderSetUp).
#include <cinema/cinema.h>
#include <cinema/material_channels.h>

#include "host_testing.h"
#include "host_testing_render.h"
#include "test_meshes.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <cmath>
#include <vector>

namespace {

using namespace cinema;
using bwtest::BumpyBall;
using bwtest::TexturedQuad;

constexpr Int32 kW = 1280, kH = 720;

// The room: floor, back and side walls (quads), four balls of 24,000 triangles, four
// projectors (light and slide) on the front wall aiming at the back wall, a camera.
BaseDocument* Room() {
  static BaseDocument* doc = [] {
    BaseDocument* d = BaseDocument::Alloc();
    const Float s = 1000;
    d->InsertObject(TexturedQuad(Vector(-s, 0, s), Vector(s, 0, s), Vector(s, 0, -s), Vector(-s, 0, -s)), nullptr, nullptr);
    d->InsertObject(TexturedQuad(Vector(-s, 800, s), Vector(s, 800, s), Vector(s, 0, s), Vector(-s, 0, s)), nullptr, nullptr);
    d->InsertObject(TexturedQuad(Vector(-s, 800, -s), Vector(-s, 800, s), Vector(-s, 0, s), Vector(-s, 0, -s)), nullptr, nullptr);
    for (int i = 0; i < 4; ++i) {
      PolygonObject* ball = BumpyBall(24000, 120);
      ball->SetRelPos(Vector(-600 + 400 * i, 150, 300 + 100 * (i % 2)));
      d->InsertObject(ball, nullptr, nullptr);
    }
    BaseMaterial* mat = BaseMaterial::Alloc(Mmaterial);
    SetMaterialChannelState(mat, CHANNEL_COLOR, false);
    SetMaterialChannelState(mat, CHANNEL_TRANSPARENCY, true);
    BaseShader* colour = BaseShader::Alloc(Xcolor);
    colour->GetDataInstance()->SetVector(COLORSHADER_COLOR, Vector(1, 0.9, 0.6));
    mat->InsertShader(colour);
    mat->GetDataInstance()->SetLink(MAT_TRANSPARENCY_SHADER, colour);
    d->InsertMaterial(mat);
    const Float tanX = 0.45, aspect = 0.5625;
    for (int i = 0; i < 4; ++i) {
      BaseObject* light = BaseObject::Alloc(Olight);
      BaseContainer* bc = light->GetDataInstance();
      bc->SetInt32(LIGHT_TYPE, LIGHT_TYPE_RECT_SPOT);
      bc->SetInt32(LIGHT_SHADOW_TYPE, LIGHT_SHADOW_HARD);
      bc->SetFloat(LIGHT_BRIGHTNESS, 0.5);
      bc->SetFloat(LIGHT_OUTER_ANGLE, 2 * std::atan(tanX * 1.02));
      bc->SetFloat(LIGHT_INNER_ANGLE, 2 * std::atan(tanX * 1.02));
      bc->SetFloat(LIGHT_ASPECT_RATIO, aspect);
      const Vector at(-450 + 300 * i, 400, -900);
      light->SetRelPos(at);
      d->InsertObject(light, nullptr, nullptr);
      const Float hx = 10 * tanX, hy = hx * aspect;
      PolygonObject* slide = TexturedQuad(at + Vector(-hx, hy, 10), at + Vector(hx, hy, 10), at + Vector(hx, -hy, 10),
                                          at + Vector(-hx, -hy, 10));
      auto* tag = static_cast<TextureTag*>(slide->MakeTag(Ttexture));
      tag->SetMaterial(mat);
      d->InsertObject(slide, nullptr, nullptr);
    }
    BaseObject* cam = BaseObject::Alloc(Ocamera);
    cam->SetRelPos(Vector(0, 400, -980));
    d->InsertObject(cam, nullptr, nullptr);
    d->GetRenderBaseDraw()->SetSceneCamera(cam);
    return d;
  }();
  return doc;
}

void RenderFrame(benchmark::State& state) {
  BaseDocument* doc = Room();
  hosttest::SetParallelThreads(int(state.range(0)));
  BaseBitmap* bmp = BaseBitmap::Alloc();
  bmp->Init(kW, kH, 24);
  BaseContainer rd;
  rd.SetInt32(RDATA_XRES, kW);
  rd.SetInt32(RDATA_YRES, kH);
  Int64 rays = 0;
  for (auto _ : state) {
    if (RenderDocument(doc, rd, nullptr, nullptr, bmp, RENDERFLAGS::EXTERNAL, nullptr) != RENDERRESULT::OK)
      state.SkipWithError("render failed");
    const auto c = hosttest::LastRenderCounters();
    rays += c.cameraRays + c.shadowRays;
    state.counters["triangles"] = Float(c.triangles);
  }
  state.counters["rays_per_second"] = benchmark::Counter(Float(rays), benchmark::Counter::kIsRate);
  hosttest::SetParallelThreads(0);
  BaseBitmap::Free(bmp);
}

// What a frame costs besides its rays: the copy, its evaluation and the scene's build
// (a render of one pixel).
void RenderSetUp(benchmark::State& state) {
  BaseDocument* doc = Room();
  BaseBitmap* bmp = BaseBitmap::Alloc();
  bmp->Init(1, 1, 24);
  BaseContainer rd;
  rd.SetInt32(RDATA_XRES, 1);
  rd.SetInt32(RDATA_YRES, 1);
  for (auto _ : state)
    if (RenderDocument(doc, rd, nullptr, nullptr, bmp, RENDERFLAGS::EXTERNAL, nullptr) != RENDERRESULT::OK)
      state.SkipWithError("render failed");
  BaseBitmap::Free(bmp);
}

// The same triangles in a bare Embree scene, a camera ray per pixel and a shadow ray per
// light from each hit, on one thread.
void BareEmbreeFrame(benchmark::State& state) {
  BaseDocument* doc = Room();
  RTCDevice device = rtcNewDevice(nullptr);
  RTCScene scene = rtcNewScene(device);
  std::vector<Vector> lights;
  for (BaseObject* op = doc->GetFirstObject(); op; op = op->GetNext()) {
    if (op->GetType() == Olight) lights.push_back(op->GetMg().off);
    auto* mesh = dynamic_cast<PolygonObject*>(op);
    if (!mesh) continue;
    const Matrix mg = mesh->GetMg();
    RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    const Int32 pc = mesh->GetPointCount();
    std::vector<std::array<unsigned, 3>> tris;
    for (Int32 k = 0; k < mesh->GetPolygonCount(); ++k) {
      const CPolygon& q = mesh->GetPolygonR()[k];
      tris.push_back({unsigned(q.a), unsigned(q.b), unsigned(q.c)});
      if (!q.IsTriangle()) tris.push_back({unsigned(q.a), unsigned(q.c), unsigned(q.d)});
    }
    auto* vb = static_cast<float*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, size_t(pc)));
    auto* ib = static_cast<unsigned*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, tris.size()));
    for (Int32 k = 0; k < pc; ++k) {
      const Vector p = mg * mesh->GetPointR()[k];
      vb[3 * k] = float(p.x), vb[3 * k + 1] = float(p.y), vb[3 * k + 2] = float(p.z);
    }
    for (size_t k = 0; k < tris.size(); ++k)
      for (int j = 0; j < 3; ++j) ib[3 * k + size_t(j)] = tris[k][size_t(j)];
    rtcCommitGeometry(g);
    rtcAttachGeometry(scene, g);
    rtcReleaseGeometry(g);
  }
  rtcCommitScene(scene);
  const Vector eye(0, 400, -980);
  Int64 rays = 0;
  for (auto _ : state) {
    for (Int32 y = 0; y < kH; ++y)
      for (Int32 x = 0; x < kW; ++x) {
        const Vector dir = Vector((x + 0.5) / kW - 0.5, (0.5 - (y + 0.5) / kH) * kH / kW, 1).GetNormalized();
        RTCIntersectContext ctx;
        rtcInitIntersectContext(&ctx);
        RTCRayHit rh{};
        rh.ray.org_x = float(eye.x), rh.ray.org_y = float(eye.y), rh.ray.org_z = float(eye.z);
        rh.ray.dir_x = float(dir.x), rh.ray.dir_y = float(dir.y), rh.ray.dir_z = float(dir.z);
        rh.ray.tfar = 1e30f;
        rh.ray.mask = ~0u;
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene, &ctx, &rh);
        ++rays;
        if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) continue;
        const Vector p = eye + dir * Float(rh.ray.tfar);
        for (const Vector& l : lights) {
          const Vector d = l - p;
          const Float len = d.GetLength();
          RTCRay r{};
          r.org_x = float(p.x), r.org_y = float(p.y), r.org_z = float(p.z);
          r.dir_x = float(d.x / len), r.dir_y = float(d.y / len), r.dir_z = float(d.z / len);
          r.tnear = 0.1f;
          r.tfar = float(len - 0.1);
          r.mask = ~0u;
          rtcOccluded1(scene, &ctx, &r);
          ++rays;
        }
      }
  }
  state.counters["rays_per_second"] = benchmark::Counter(Float(rays), benchmark::Counter::kIsRate);
  rtcReleaseScene(scene);
  rtcReleaseDevice(device);
}

} // namespace

BENCHMARK(RenderFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderSetUp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareEmbreeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
