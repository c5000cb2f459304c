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
#include <string>
#include <tuple>

namespace {

using namespace cinema;

// The demo hall evaluated, its front wall's face of cols x rows quads bumped by `bump`
// cm (none: the demo's own wall): at random, or, `fine`, point (i, j) of the face
// ((7 i + 13 j) mod 5) x `bump` cm off; and `copies` copies of Front Centre where it stands.
BaseDocument* Hall(int cols, int rows, double bump, bool fine = false, int copies = 0) {
  static bool registered = benchsetup::RegisterProjectorPlugins();
  if (!registered) return nullptr;
  static std::map<std::tuple<int, int, double, bool, int>, BaseDocument*> halls;
  BaseDocument*& doc = halls[{cols, rows, bump, fine, copies}];
  if (doc) return doc;
  doc = LoadDocument(Filename((std::string(BW_SOURCE_DIR) + "/tests/projector/fixtures/demo_hall.bws").c_str()),
                     SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr, nullptr);
  if (!doc) return nullptr;
  SetActiveDocument(doc);
  if (cols > 0)
    for (BaseObject* op = doc->GetFirstObject(); op; op = op->GetNext())
      if (op->GetName().ToStdString() == "Front Wall" && op->GetType() == Opolygon) {
        PolygonObject* wall = static_cast<PolygonObject*>(op);
        if (fine)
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

// The most from square (degrees) the surveys find a picture meeting the front wall at:
// the demo's front pictures meet it square however finely its face is meshed or rough.
double FrontWallDeg(const std::vector<planning::PictureSurvey>& pictures) {
  double most = 0.0;
  for (const planning::PictureSurvey& p : pictures)
    if (p.surface && p.surface->GetName().ToStdString() == "Front Wall") most = std::max(most, p.squareDeg);
  return most;
}

void Survey(benchmark::State& state, int cols, int rows, double bump, bool fine = false, int copies = 0) {
  BaseDocument* doc = Hall(cols, rows, bump, fine, copies);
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

}  // namespace

BENCHMARK(BM_SurveyDemo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SurveyUnevenWall20k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SurveyFlatSheet1M)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SurveyCrowd200)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SurveyFinelyRoughWall1M)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SurveyFinelyRoughWall500k)->Unit(benchmark::kMillisecond)->Iterations(1);
