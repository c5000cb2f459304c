// A saved scene of 5,000 Sondes on a floor lit by four catalogue projectors, every Sonde
// showing its readout with the occlusion test on: loaded, evaluated until it rests, its
// view drawn (every Sonde measures) and rendered at 640 x 360. Goal: under 5 s for all
// four steps together, and under 1 GB of memory at the peak.
//
// Figures are per iteration on one thread. `peak_rss_bytes` is the process's peak resident
// size in bytes after the iterations (it includes the benchmark's own scene, saved once);
// the goal of 1 GB is 10^9 bytes (bench/goals.txt compares it in MB of 10^6 bytes).
// `colliders` is how many ray colliders the Sondes' shared scene holds after the draw,
// `scene_builds` how many times a ray-test scene was made from the document.
//
// Loaded 8-core machine (other builds running), CPU time per iteration: first 13.5 s and
// 1,443 MB; then 7.5-9.7 s and 1,048 MB, most of it the view's display list recording
// every drawn polygon (1.3 million bodies' polygons) at 424 bytes an item; with the list
// packed, 4.7-5.7 s and 693 MB.
#include "plugin_bench_setup.h"

#include "host_testing_view.h"
#include "lux/lux_measure.h"
#include "lux/sonde_generator.h"

#include <cinema/basedraw.h>
#include <cinema/bitmap.h>
#include <cinema/documentio.h>
#include <cinema/polygon.h>
#include <cinema/render.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

// BW_BENCH_SONDES sets a smaller count for profiling (a run under callgrind).
int SondeCount() {
  static const int n = benchsetup::CountFromEnvironment("BW_BENCH_SONDES", 5000);
  return n;
}

bool Register() {
  static const bool ok = benchsetup::RegisterProjectorPlugins() && RegisterSondeGenerator();
  return ok;
}

// ru_maxrss counts kibibytes.
double PeakRssBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) * 1024.0;
}

// Four projectors 600 up looking down at a 6000 x 6000 floor, the Sondes on it in a
// grid 80 apart; empty when the catalogue is missing or the scene cannot be saved.
std::string SavedScene() {
  if (!Register()) return std::string();
  BaseDocument* doc = BaseDocument::Alloc();
  PolygonObject* floor = PolygonObject::Alloc(4, 1);
  Vector* p = floor->GetPointW();
  p[0] = Vector(-3000, 0, -3000), p[1] = Vector(-3000, 0, 3000), p[2] = Vector(3000, 0, 3000),
  p[3] = Vector(3000, 0, -3000);
  floor->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  floor->SetName(String("Floor"));
  doc->InsertObject(floor, nullptr, nullptr);
  const std::vector<BaseObject*> projectors = benchsetup::AddProjectorGrid(doc, 4, 2);
  for (size_t i = 0; i < projectors.size(); ++i) {
    projectors[i]->SetRelPos(Vector(-1500.0 + 3000.0 * double(i % 2), 600.0, -1500.0 + 3000.0 * double(i / 2)));
    projectors[i]->SetRelRot(Vector(0, -M_PI / 2, 0));
  }
  for (int i = 0, n = SondeCount(); i < n; ++i) {
    BaseObject* sonde = BaseObject::Alloc(ID_SONDE);
    sonde->SetName(String("Sonde " + std::to_string(i + 1)));
    sonde->GetDataInstance()->SetBool(SONDE_ALWAYS_SHOW, true);
    sonde->SetRelPos(Vector(-2800.0 + 80.0 * double(i % 71), 8.0, -2800.0 + 80.0 * double(i / 71)));
    doc->InsertObject(sonde, nullptr, nullptr);
  }
  const std::string out =
      (fs::temp_directory_path() / ("bw_sonde_scene_bench_" + std::to_string(::getpid()) + ".bws")).string();
  const bool saved = SaveDocument(doc, Filename(String(out)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE);
  BaseDocument::Free(doc);
  return saved ? out : std::string();
}

void BM_FiveThousandSondes(benchmark::State& state) {
  const std::string path = SavedScene();
  if (path.empty()) return state.SkipWithError("no development catalogue, or the scene could not be saved");
  size_t colliders = 0, rows = 0;
  const UInt64 builds = LuxSceneMeasure::SceneBuilds();
  for (auto _ : state) {
    BaseDocument* doc = LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr);
    if (!doc) return state.SkipWithError("the scene did not load");
    InsertBaseDocument(doc);
    SetActiveDocument(doc);
    for (int k = 0; k < 4; ++k) {
      doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
      hosttest::PumpMainThread();
    }
    BaseDraw* bd = doc->GetActiveBaseDraw();
    hosttest::SetViewSize(bd, 640, 360);
    hosttest::LookAt(bd, Vector(0, 4000, -4000), Vector(0, 0, 0));
    if (!hosttest::DrawView(bd)) return state.SkipWithError("the view did not draw");
    BaseBitmap* bmp = BaseBitmap::Alloc();
    bmp->Init(640, 360, 24);
    BaseContainer rd = doc->GetActiveRenderData()->GetData();
    rd.SetInt32(RDATA_XRES, 640);
    rd.SetInt32(RDATA_YRES, 360);
    const RENDERRESULT rendered = RenderDocument(doc, rd, nullptr, nullptr, bmp, RENDERFLAGS::EXTERNAL, nullptr);
    BaseBitmap::Free(bmp);
    if (rendered != RENDERRESULT::OK) return state.SkipWithError("the scene did not render");
    state.PauseTiming();
    for (BaseObject* op = doc->GetFirstObject(); op; op = op->GetNext())
      if (op->GetType() == ID_SONDE) {
        const LuxSceneMeasure& m = op->GetNodeData<SondeGenerator>()->Measure();
        colliders = m.ColliderCount();
        rows += m.Rows().size();
      }
    SetActiveDocument(nullptr);
    KillDocument(doc);
    hosttest::PumpMainThread();
    state.ResumeTiming();
  }
  state.counters["colliders"] = double(colliders);
  state.counters["rows_per_sonde"] = double(rows) / double(SondeCount()) / double(state.iterations());
  state.counters["scene_builds"] = double(LuxSceneMeasure::SceneBuilds() - builds) / double(state.iterations());
  state.counters["peak_rss_bytes"] = PeakRssBytes();
  std::error_code ec;
  fs::remove(path, ec);
}
BENCHMARK(BM_FiveThousandSondes)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
