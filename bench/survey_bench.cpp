// The planning run's survey step (where each picture lands, then the lux over every
// surface) over the demo hall as it stands, with its front wall's face made of 20,000
// uneven quads (each corner up to 3 cm off the plane, as a scanned wall's), of 1,000,000
// flat quads, and of 500,000 and 1,000,000 quads finely rough (each a steep flank of a
// regular pattern 6 cm deep, the front pictures said square on it at both: the counter
// front_wall_deg); and with 199 copies of Front Centre where it stands, a crowd whose
// pictures all land on one another. Each mesh's faces are found once per survey and
// sampled by area, so the walls of many polygons cost a few times the demo; each beam is
// read only over the cells it may reach, a cell wholly inside it taken whole. Figures
// per iteration, one thread.
//
// A mesh of 1,000,000 small triangles (1.4 x 0.8 cm halves of quads) 20 cm before the
// front wall, over the whole wall: connected, and as a soup (each triangle with points of
// its own, wound either way at random, up to 2 cm before or behind). The soup's faces are
// found as the connected mesh's are. Its counter received_lm is what the soup and the
// wall receive of the 45,000 lm the three front pictures send (cracks between triangles at
// different depths let some reach the wall). Planned whole by the host program before the
// soup was joined: 334 s and 1.26 GB, 33,934 lm accounted for; after: 58 s and 785 MB
// against the connected mesh's 26 s and 381 MB, 45,000 lm accounted for.
//
// The front wall torn: 1,000 x 500 quads, each with points of its own, its third corner
// pulled 0.3 cm towards the hall, the wall 10 m wide so that the outer pictures run off
// its ends. Where a picture's edge leaves it, whether the light slips between its quads
// (within its outline) was found by walking every polygon, 37-41 ms a sample; the
// survey asked 58 times, 2.4 s of a 26-30 s survey (load average 25). With the polygons
// in a grid, made once per survey in 0.23 s, each answer takes a few microseconds, the
// same answers for all 58 (checked one by one). 14 m wide, only one sample asks: 16 ms
// before, the grid's 0.2 s after.
#include "plugin_bench_setup.h"

#include "lux/lux_survey.h"
#include "planning/picture_survey.h"
#include "settings/projector_manager_state.h"
#include "test_meshes.h"

#include <cinema/documentio.h>
#include <cinema/polygon.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <tuple>

namespace {

using namespace cinema;

// The demo hall evaluated, its front wall's face of cols x rows quads bumped by `bump`
// cm (none: the demo's own wall): at random, or, `fine`, point (i, j) of the face
// ((7 i + 13 j) mod 5) x `bump` cm off; and `copies` copies of Front Centre where it stands.
// With `torn`, the wall is those quads alone, 10 m wide, each with points of its own, its
// third corner pulled `torn` cm towards the hall.
BaseDocument* Hall(int cols, int rows, double bump, bool fine = false, int copies = 0, double torn = 0.0) {
  static bool registered = benchsetup::RegisterProjectorPlugins();
  if (!registered) return nullptr;
  static std::map<std::tuple<int, int, double, bool, int, double>, BaseDocument*> halls;
  BaseDocument*& doc = halls[{cols, rows, bump, fine, copies, torn}];
  if (doc) return doc;
  doc = LoadDocument(Filename((std::string(BW_SOURCE_DIR) + "/tests/projector/fixtures/demo_hall.bws").c_str()),
                     SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr, nullptr);
  if (!doc) return nullptr;
  SetActiveDocument(doc);
  if (cols > 0)
    for (BaseObject* op = doc->GetFirstObject(); op; op = op->GetNext())
      if (op->GetName().ToStdString() == "Front Wall" && op->GetType() == Opolygon) {
        PolygonObject* wall = static_cast<PolygonObject*>(op);
        if (torn != 0.0) {
          // 10 m wide: the outer pictures run off its ends.
          bwtest::PulledQuads(wall, cols, rows, torn, 2);
          Vector* p = wall->GetPointW();
          for (Int32 k = 0; k < wall->GetPointCount(); ++k) p[k].x *= 500.0 / 700.0;
        } else if (fine)
          bwtest::RebuildDemoWallAs(wall, cols, rows, [&](double x, double y) {
            const long i = std::lround((x + 700.0) * cols / 1400.0), j = std::lround((y + 200.0) * rows / 400.0);
            return bump * double((7 * i + 13 * j) % 5);
          });
        else
          bwtest::RebuildDemoWall(wall, cols, rows, bump);
      }
  if (BaseObject* centre = doc->SearchObject(String("Front Centre")))
    for (int k = 0; k < copies; ++k)
      if (auto* copy = static_cast<BaseObject*>(centre->GetClone(COPYFLAGS::NONE))) {
        copy->SetName(String(("Copy " + std::to_string(k + 1)).c_str()));
        doc->InsertObject(copy, nullptr, centre);
      }
  for (int k = 0; k < 3; ++k) doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
  return doc;
}

// The demo hall evaluated with 1,000,000 triangles before its front wall, connected or
// as a soup; each triangle's depth is drawn from a fixed seed.
BaseDocument* HallWithTriangles(bool soup) {
  static bool registered = benchsetup::RegisterProjectorPlugins();
  if (!registered) return nullptr;
  static std::map<bool, BaseDocument*> halls;
  BaseDocument*& doc = halls[soup];
  if (doc) return doc;
  doc = LoadDocument(Filename((std::string(BW_SOURCE_DIR) + "/tests/projector/fixtures/demo_hall.bws").c_str()),
                     SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr, nullptr);
  if (!doc) return nullptr;
  SetActiveDocument(doc);
  constexpr int cols = 1000, rows = 500;
  const auto at = [](int i, int j) { return Vector(-700.0 + 1400.0 * i / cols, 400.0 * j / rows, 1580.0); };
  const Int32 triangles = 2 * cols * rows;
  PolygonObject* mesh = PolygonObject::Alloc(soup ? 3 * triangles : (cols + 1) * (rows + 1), triangles);
  Vector* p = mesh->GetPointW();
  CPolygon* f = mesh->GetPolygonW();
  std::mt19937_64 draw(7);
  std::uniform_real_distribution<double> depth(-2.0, 2.0);
  Int32 k = 0, n = 0;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) {
      const int corners[2][3][2] = {{{i, j}, {i + 1, j}, {i + 1, j + 1}}, {{i, j}, {i + 1, j + 1}, {i, j + 1}}};
      for (const auto& t : corners) {
        Int32 ids[3];
        const Vector shift(0.0, 0.0, soup ? depth(draw) : 0.0);
        for (int c = 0; c < 3; ++c) {
          if (soup) {
            p[n] = at(t[c][0], t[c][1]) + shift;
            ids[c] = n++;
          } else {
            ids[c] = Int32(t[c][1] * (cols + 1) + t[c][0]);
          }
        }
        f[k++] = soup && (draw() & 1) ? CPolygon(ids[2], ids[1], ids[0]) : CPolygon(ids[0], ids[1], ids[2]);
      }
    }
  if (!soup)
    for (int j = 0; j <= rows; ++j)
      for (int i = 0; i <= cols; ++i) p[j * (cols + 1) + i] = at(i, j);
  mesh->SetName(String("Triangles"));
  doc->InsertObject(mesh, nullptr, doc->SearchObject(String("Floor")));
  for (int c = 0; c < 3; ++c) doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
  return doc;
}

void SurveyTriangles(benchmark::State& state, bool soup) {
  BaseDocument* doc = HallWithTriangles(soup);
  if (!doc) return state.SkipWithError("the demo hall could not be loaded");
  const std::vector<BaseObject*> projectors = BwCollectProjectors(doc);
  double received = 0.0;
  for (auto _ : state) {
    const std::vector<planning::PictureSurvey> pictures = planning::SurveyPictures(doc, projectors);
    const std::vector<LuxSurfaceFigures> lux = LuxSurveySurfaces(doc);
    benchmark::DoNotOptimize(pictures.data());
    received = 0.0;
    for (const LuxSurfaceFigures& f : lux)
      if (f.name == "Triangles" || f.name == "Front Wall") received += f.meanLux * f.litArea;
  }
  state.counters["received_lm"] = received;
}

// The most from square (degrees) the surveys find a picture meeting the front wall at:
// the demo's front pictures meet it square however finely its face is meshed or rough.
double FrontWallDeg(const std::vector<planning::PictureSurvey>& pictures) {
  double most = 0.0;
  for (const planning::PictureSurvey& p : pictures)
    if (p.surface && p.surface->GetName().ToStdString() == "Front Wall") most = std::max(most, p.squareDeg);
  return most;
}

void Survey(benchmark::State& state, int cols, int rows, double bump, bool fine = false, int copies = 0,
            double torn = 0.0) {
  BaseDocument* doc = Hall(cols, rows, bump, fine, copies, torn);
  if (!doc) return state.SkipWithError("the demo hall could not be loaded");
  const std::vector<BaseObject*> projectors = BwCollectProjectors(doc);
  double frontDeg = 0.0;
  for (auto _ : state) {
    const std::vector<planning::PictureSurvey> pictures = planning::SurveyPictures(doc, projectors);
    const std::vector<LuxSurfaceFigures> lux = LuxSurveySurfaces(doc);
    benchmark::DoNotOptimize(pictures.data());
    benchmark::DoNotOptimize(lux.data());
    frontDeg = FrontWallDeg(pictures);
  }
  state.counters["front_wall_deg"] = frontDeg;
}

void BM_SurveyDemo(benchmark::State& state) { Survey(state, 0, 0, 0.0); }
void BM_SurveyUnevenWall20k(benchmark::State& state) { Survey(state, 200, 100, 3.0); }
void BM_SurveyFlatSheet1M(benchmark::State& state) { Survey(state, 1000, 1000, 0.0); }
void BM_SurveyCrowd200(benchmark::State& state) { Survey(state, 0, 0, 0.0, false, 199); }
void BM_SurveyFinelyRoughWall1M(benchmark::State& state) { Survey(state, 1581, 632, 1.5, true); }
void BM_SurveyFinelyRoughWall500k(benchmark::State& state) { Survey(state, 1118, 447, 1.5, true); }
void BM_SurveyTornWall500k(benchmark::State& state) { Survey(state, 1000, 500, 0.0, false, 0, 0.3); }
void BM_SurveyTriangles1M(benchmark::State& state) { SurveyTriangles(state, false); }
void BM_SurveyTriangleSoup1M(benchmark::State& state) { SurveyTriangles(state, true); }

}  // namespace

BENCHMARK(BM_SurveyDemo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SurveyUnevenWall20k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SurveyFlatSheet1M)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SurveyCrowd200)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SurveyFinelyRoughWall1M)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SurveyFinelyRoughWall500k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SurveyTornWall500k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SurveyTriangles1M)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SurveyTriangleSoup1M)->Unit(benchmark::kMillisecond)->Iterations(1);
