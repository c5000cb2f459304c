// Drawing a view of 1280 x 720: a room of meshes drawn by the host, 64 projector-like
// objects with translucent faded cones, edges, dashed previews and image planes, and the
// screen-space gadgets (gauge bars, labels, icons) of the selected one. Display list and
// raster together; the goal is under 16 ms per frame on one core.
// Release build, best of 5 on a shared 8-core machine: 21-23 ms per frame before the
// rasteriser's vectorised runs, 12-14 ms after (the same pixels); 8.9-9.7 ms with the fills
// and lines in AVX2 vectors and the overlay cleared and composed by tiles.
// RelWithDebInfo build, one pinned core, load average about 18 on 8 cores, best of 5: 18.3 ms
// before the pixel loops were vectorised at -O2 too and the fade ramps blended by rows in
// AVX2, 15.3 ms after. One pinned core of a quiet machine, median of 3: 14.1 ms, then 11.7 ms
// with the opaque flat runs and the ramps' depth writes in AVX2 too (142 M to 116 M
// instructions a frame).
#include <cinema/cinema.h>

#include "host_testing.h"
#include "host_testing_view.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace cinema;

constexpr Int32 kBeam = 1090201;

BaseBitmap* Ramp() {
  static BaseBitmap* ramp = [] {
    BaseBitmap* b = BaseBitmap::Alloc();
    b->Init(4, 256, 32);
    for (Int32 y = 0; y < 256; ++y)
      for (Int32 x = 0; x < 4; ++x) {
        b->SetPixel(x, y, 255, 255, 255);
        b->SetAlphaPixel(b->GetInternalChannel(), x, y, 120 - y * 110 / 255);
      }
    return b;
  }();
  return ramp;
}

BaseBitmap* Icon() {
  static BaseBitmap* icon = [] {
    BaseBitmap* b = BaseBitmap::Alloc();
    b->Init(28, 28, 32);
    for (Int32 y = 0; y < 28; ++y)
      for (Int32 x = 0; x < 28; ++x) {
        b->SetPixel(x, y, 90, 170, 240);
        b->SetAlphaPixel(b->GetInternalChannel(), x, y, (x - 14) * (x - 14) + (y - 14) * (y - 14) < 150 ? 255 : 0);
      }
    return b;
  }();
  return icon;
}

struct Beam : ObjectData {
  static NodeData* Alloc() { return new Beam(); }
  DRAWRESULT Draw(BaseObject* op, DRAWPASS pass, BaseDraw* bd, BaseDrawHelp*) override {
    const Matrix mg = op->GetMg();
    if (pass == DRAWPASS::HANDLES) {
      for (int i = 0; i < 3; ++i) {
        const Vector s = bd->WS(mg * Vector(0, 0, 100.0 * (i + 1)));
        bd->SetMatrixScreen();
        const Vector q[4] = {{s.x - 14, s.y - 14, 0}, {s.x + 14, s.y - 14, 0}, {s.x + 14, s.y + 14, 0}, {s.x - 14, s.y + 14, 0}};
        const Vector w[4] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
        const Vector uv[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        bd->DrawTexture(Icon(), q, w, nullptr, uv, 4, DRAW_ALPHA::NORMAL, DRAW_TEXTUREFLAGS::NONE);
      }
      return DRAWRESULT::OK;
    }
    if (pass != DRAWPASS::OBJECT) return DRAWRESULT::SKIP;
    bd->SetMatrixObject(op, mg);
    const Float d = 600, hw = 180, hh = 101.25;
    const Vector apex;
    const Vector c[4] = {{-hw, hh, d}, {hw, hh, d}, {hw, -hh, d}, {-hw, -hh, d}};
    // Translucent faded faces.
    bd->SetDrawParam(-1);
    const Vector tint[4] = {{1, 0.9, 0.6}, {1, 0.9, 0.6}, {1, 0.9, 0.6}, {1, 0.9, 0.6}};
    const Vector uv[4] = {{0.5, 0, 0}, {0.5, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i) {
      const Vector f[4] = {apex, apex, c[(i + 1) % 4], c[i]};
      bd->DrawTexture(Ramp(), f, tint, nullptr, uv, 4, DRAW_ALPHA::NORMAL, DRAW_TEXTUREFLAGS::INTERPOLATION_LINEAR);
    }
    bd->SetDrawParam(0);
    // Edges, image plane outline and a dashed preview rectangle nearer and farther.
    bd->SetPen(Vector(1, 0.85, 0.3));
    for (int i = 0; i < 4; ++i) {
      bd->DrawLine(apex, c[i]);
      bd->DrawLine(c[i], c[(i + 1) % 4]);
    }
    for (Float k : {0.7, 1.4})
      for (int i = 0; i < 4; ++i) {
        const Vector a = c[i] * k, b = c[(i + 1) % 4] * k;
        for (int j = 0; j < 5; j += 2) bd->DrawLine(a + (b - a) * (j / 5.0), a + (b - a) * ((j + 1) / 5.0));
      }
    if (op->GetBit(BIT_ACTIVE)) {
      // The gauge of the selected one: backdrop, bars, ticks, labels.
      bd->SetMatrixScreen();
      bd->SetTransparency(-60);
      const Vector box[4] = {{20, 500, 0}, {260, 500, 0}, {260, 700, 0}, {20, 700, 0}};
      const Vector dark[4] = {{0.05, 0.05, 0.07}, {0.05, 0.05, 0.07}, {0.05, 0.05, 0.07}, {0.05, 0.05, 0.07}};
      bd->DrawPolygon(box, dark, 4);
      bd->SetTransparency(0);
      for (int i = 0; i < 8; ++i) {
        const Float y = 510 + i * 22;
        const Vector bar[4] = {{60, y, 0}, {60 + 20.0 * (i + 2), y, 0}, {60 + 20.0 * (i + 2), y + 14, 0}, {60, y + 14, 0}};
        const Vector col(0.2 + 0.1 * i, 0.8 - 0.08 * i, 0.4);
        const Vector cols[4] = {col, col, col, col};
        bd->DrawPolygon(bar, cols, 4);
        bd->DrawLine(Vector(56, y + 7, 0), Vector(60, y + 7, 0));
      }
      for (int i = 0; i < 5; ++i) bd->DrawHUDText(24, 505 + i * 40, String(std::to_string(i + 1) + ".0"));
      bd->DrawHUDText(24, 680, String("TR"));
    }
    bd->SetMatrixWorld();
    return DRAWRESULT::OK;
  }
};

PolygonObject* Box(Float w, Float h, Float d, int divisions) {
  // A box of quads, each face divided into divisions^2 quads, facing inward.
  const int n = divisions + 1;
  PolygonObject* p = PolygonObject::Alloc(6 * n * n, 6 * divisions * divisions);
  Vector* pts = p->GetPointW();
  CPolygon* polys = p->GetPolygonW();
  int pi = 0, qi = 0;
  const Vector axes[6][3] = {
      {{w, 0, 0}, {0, h, 0}, {0, 0, -d}}, {{-w, 0, 0}, {0, h, 0}, {0, 0, d}}, {{0, 0, d}, {0, h, 0}, {-w, 0, 0}},
      {{0, 0, -d}, {0, h, 0}, {w, 0, 0}}, {{w, 0, 0}, {0, 0, d}, {0, -h, 0}}, {{w, 0, 0}, {0, 0, -d}, {0, h, 0}},
  };
  for (const auto& f : axes) {
    const int base = pi;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        pts[pi++] = f[2] * 0.5 + f[0] * (Float(i) / divisions - 0.5) + f[1] * (Float(j) / divisions - 0.5);
    for (int j = 0; j < divisions; ++j)
      for (int i = 0; i < divisions; ++i)
        polys[qi++] = CPolygon(base + j * n + i, base + j * n + i + 1, base + (j + 1) * n + i + 1, base + (j + 1) * n + i);
  }
  return p;
}

void BM_DrawViewWith64Projectors(benchmark::State& state) {
  hosttest::ClaimMainThread();
  RegisterObjectPlugin(kBeam, String("Beam"), 0, Beam::Alloc, String("beam"), nullptr, 0);
  BaseDocument* doc = BaseDocument::Alloc();
  PolygonObject* room = Box(4000, 800, 3000, 16);
  room->SetRelPos(Vector(0, 400, 0));
  doc->InsertObject(room, nullptr, nullptr);
  for (int i = 0; i < 64; ++i) {
    BaseObject* op = BaseObject::Alloc(kBeam);
    const Float x = -1600 + (i % 8) * 450, z = -1200 + (i / 8) * 300;
    op->SetMg(Matrix(Vector(x, 300, z), Vector(1, 0, 0), Vector(0, std::cos(0.3), std::sin(0.3)),
                     Vector(0, -std::sin(0.3), std::cos(0.3))));
    doc->InsertObject(op, nullptr, nullptr);
    if (i == 27) doc->SetActiveObject(op);
  }
  BaseDraw* bd = doc->GetActiveBaseDraw();
  hosttest::SetViewSize(bd, 1280, 720);
  hosttest::LookAt(bd, Vector(0, 1200, -3200), Vector(0, 200, 0));
  for (auto _ : state) {
    hosttest::DrawView(bd);
    benchmark::DoNotOptimize(hosttest::DisplayList(bd).size());
  }
  state.counters["items"] = double(hosttest::DisplayList(bd).size());
  BaseDocument::Free(doc);
}
BENCHMARK(BM_DrawViewWith64Projectors)->Unit(benchmark::kMillisecond);

} // namespace
