// Loading a saved scene of 10,000 database projectors, including what the projectors do
// when they hear of the load: once with their slide materials saved, once without (each
// projector makes its material while the scene loads). Goal: under 2 s.
// Then the same scene loaded and evaluated until it rests (the projectors' materials,
// caches and the scene hook's passes), as a user opens it. Goal: under 3 s.
//
// RelWithDebInfo, one pinned core (taskset), shared machine; CPU time per load:
//   savedMaterials:1 (file about 100 MB)  before 2.25-2.32 s, now 1.59-1.76 s
//   savedMaterials:0 (file about 52 MB)   before 1.30-1.45 s, now 0.97-1.09 s
// Most of the time went to the general-purpose JSON parser building and copying every
// token; the rest is container lookups and the projectors' own work on load.
//
// Load and evaluate, loaded 8-core machine (other builds running), CPU time per load:
// before 7.9-8.2 s, now 9.0-9.7 s (load averages 30 and 42; not comparable); at 2,000
// projectors, measured minutes apart, 1.99 s before and 1.54 s now. The time went to the
// view redraw the projectors ask for once their materials are made (the host recorded
// every drawn polygon), the catalogue's freshness check (a stat per use), the scene
// hook's material clean-up walk on every pass, and the load itself.
// Since: the host keeps a bounded share of its own polygons in the display list, the
// catalogue file is looked at once per pass, projectors alike share one record and the
// clean-up resolves each kind of projector once. At 2,000 projectors (callgrind, load
// and evaluate, two rounds) 9.65 G instructions before, 9.38 G after; at 10,000 the
// redraw no longer writes gigabytes of display items. What remains: the load (its
// parser, the projectors' Init writing every default and info text), the caches the
// projectors and lenses build, and the host's rasterising of every polygon.
// Since: a container's id list grows by doubling (it grew one slot per value, so every
// projector's Init and every loaded container copied its ids once per value). At 500
// projectors (callgrind, load and evaluate, timed part) 2.49 G instructions before,
// 2.38 G after: the load 58% (its parser and entry reading about 43%, the projectors'
// Init 6%), the caches 19% (projector build 12%, lens 7%), the deferred redraw 19%.
// Since: valid text is taken whole into a String (it was copied code point by code
// point); lens meshes alike are built once and copied (the lens generator keeps the last
// few by their exact parameters); a new projector or test card takes its defaults as one
// copy of a prepared container (each default written alone searched the entries before
// it); projectors alike share their datasheet texts, and the projection formula answers a
// question asked again from its last answers; the view passes over a mesh wholly behind
// the camera or wholly past one edge of the picture once the display list holds its share
// of the host's polygons (each polygon was transformed and shaded first, then drawn as
// nothing), and clips only polygons that cross the near plane; the scene reader tells an
// entry's fields and the common keys apart without copying them, scans plain text by
// table, moves each entry's value into its container, walks a container once under one
// lock to list its ids, and keeps its open containers as bytes. Pixels unchanged (the view
// of the 10,000 projectors hashes the same with and without the passing over).
// Timed part, load and evaluate (callgrind): 500 projectors 2.38 G instructions before,
// 1.67 G after; 2,000 projectors 8.96 G before, 5.75 G after. The load is now about 70% of
// it (its reader and entry reading most of that, the projectors' Init 3%), the projectors'
// builds 13%, the deferred redraw 7%.
// Pinned, median of 3, 10,000 projectors, savedMaterials:1: load 1.12 s, load and evaluate
// 2.98 s (load average 1.4-2.7; the same run before this round, on the busier machine at
// load average 5.6-8.8: 2.34 s and 6.10 s).
// Since: a container moves (the source left empty and usable), and the reader moves each
// read container into its node instead of copying it. The projectors' Init runs once per
// loaded projector; the further third a callgrind run of this program shows is the scene
// this program builds and saves before it times anything. Timed part at 500 projectors
// (callgrind, as above): 1.672 G instructions before, 1.650 G after. Pinned, median of 3,
// 10,000 projectors, savedMaterials:1, before and after taken in turn (load average 1.4-5.6):
// load 1.09-1.11 s before, 1.09-1.10 s after; load and evaluate 2.96-3.03 s before,
// 2.85-2.90 s after.
// Since: the scene's bounds the projectors' shadow gates read follow the document's own
// counters of its objects' changes instead of a 200 ms clock (once one walk of the scene
// took longer than that, every projector walked it again: 10,000 took about 5 s, 100,000
// did not finish in 10 minutes), so a pass walks it once for every projector
// (`bounds_walks`: 2 over the three passes, at any count); and a save writes the scene's
// text a piece at a time (it held the whole document as JSON values, several times the
// file's size). Load, evaluate and save (BM_LoadEvaluateAndSaveProjectors), one pinned
// core of the shared 8-core machine, CPU time and the timed part's peak memory: at load
// average 6-8, 10,000 projectors 9.5 s and 0.96 GB, 100,000 90.4 s and 8.6 GB in the same
// run (9.6 times); at load average 13-27, 20,000 with the bounds mended and the save as
// it was 34.3 s and 4.26 GB, with the save in pieces 20.0 s and 1.86 GB. 100,000 with the
// code as it was was not run: its save alone would have held some 20 GB.
// The load-and-evaluate case above now reads some 10-20 % slower (pinned, in turn with the
// code before: 3.2-3.7 s against 2.8-3.0 s): its own instructions are the same (callgrind,
// 1,000 projectors, timed part: 2.984 G before, 3.003 G after), but the scene it saves
// first no longer leaves gigabytes of freed JSON in the heap, so the load and the passes
// touch fresh pages (page faults in the timed part: about 13,000 before, 71,000 after),
// as a scene opened by a fresh program does.
#include <benchmark/benchmark.h>

#include "plugin_bench_setup.h"
#include "hierarchy/projector_scene_queries.h"
#include "lux/lux_measure.h"
#include "lux/sonde_generator.h"
#include "materials/slide_material.h"

#include <cinema/documentio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

// BW_BENCH_PROJECTORS sets a smaller count for profiling (a run under callgrind).
int ProjectorCount() {
  static const int n = benchsetup::CountFromEnvironment("BW_BENCH_PROJECTORS", 10000);
  return n;
}

bool Register() {
  static const bool ok = benchsetup::RegisterProjectorPlugins();
  return ok;
}

// Writes the scene of `count` projectors (the benchmark's own count when 0), in a grid or,
// `onePlace`, all where the first stands; empty when the catalogue is missing or a step fails.
std::string SavedScene(bool withMaterials, int count = 0, bool onePlace = false) {
  if (!Register()) return std::string();
  {
    BaseDocument* doc = BaseDocument::Alloc();
    benchsetup::AddProjectorGrid(doc, count > 0 ? count : ProjectorCount(), 100, [&](BaseObject* op, int i) {
      op->SetName(String("Projector " + std::to_string(i + 1)));
      if (onePlace) op->SetRelPos(Vector(0.0, 400.0, 0.0));
      if (withMaterials) RefreshSlideMaterialForProjector(op, doc);
    });
    const std::string out =
        (fs::temp_directory_path() / ("bw_scene_load_bench_" + std::to_string(::getpid()) + (withMaterials ? "_m" : "") +
                                      (count > 0 ? "_" + std::to_string(count) : std::string()) + (onePlace ? "_one" : "") + ".bws"))
            .string();
    const bool saved = SaveDocument(doc, Filename(String(out)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE);
    BaseDocument::Free(doc);
    return saved ? out : std::string();
  }
}

void BM_LoadTenThousandProjectors(benchmark::State& state) {
  const std::string path = SavedScene(state.range(0) != 0);
  if (path.empty()) {
    state.SkipWithError("no development catalogue, or the scene could not be saved");
    return;
  }
  for (auto _ : state) {
    BaseDocument* doc = LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr);
    if (!doc) {
      state.SkipWithError("the scene did not load");
      return;
    }
    state.PauseTiming();
    BaseDocument::Free(doc);
    state.ResumeTiming();
  }
  std::error_code ec;
  fs::remove(path, ec);
}
BENCHMARK(BM_LoadTenThousandProjectors)->ArgName("savedMaterials")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// The saved scene loaded as the active document and evaluated until it rests: the first
// pass makes what is missing, the ones after find everything in place. Null when it does
// not load.
BaseDocument* LoadAndEvaluate(const std::string& path) {
  BaseDocument* doc = LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr);
  if (!doc) return nullptr;
  InsertBaseDocument(doc);
  SetActiveDocument(doc);
  for (int k = 0; k < 3; ++k) {
    doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
    hosttest::PumpMainThread();
  }
  return doc;
}

void BM_LoadAndEvaluateTenThousandProjectors(benchmark::State& state) {
  const std::string path = SavedScene(state.range(0) != 0);
  if (path.empty()) {
    state.SkipWithError("no development catalogue, or the scene could not be saved");
    return;
  }
  Int64 materials = 0;
  for (auto _ : state) {
    BaseDocument* doc = LoadAndEvaluate(path);
    if (!doc) {
      state.SkipWithError("the scene did not load");
      return;
    }
    state.PauseTiming();
    materials = 0;
    for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext()) ++materials;
    SetActiveDocument(nullptr);
    KillDocument(doc);
    hosttest::PumpMainThread();
    state.ResumeTiming();
  }
  state.counters["materials"] = double(materials);
  std::error_code ec;
  fs::remove(path, ec);
}
BENCHMARK(BM_LoadAndEvaluateTenThousandProjectors)->ArgName("savedMaterials")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

// The process's peak resident size since the last ResetPeakRss, in bytes (0 when unknown).
double PeakRssBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) * 1024.0;
  return 0.0;
}

void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// 10,000 and 100,000 projectors with their slide materials (for 100,000 a file of about
// 1 GB, written in the temp folder and removed after): loaded, evaluated until they rest
// and saved again, once. Goal: 100,000 in about ten times the time of 10,000.
// BW_BENCH_MANY_PROJECTORS sets another count for both (a run under a profiler).
// `peak_rss_bytes` is the peak resident size of the timed part alone, `bounds_walks` how
// many times the projectors' passes walked the scene for its bounds.
void LoadEvaluateAndSave(benchmark::State& state, int count, bool onePlace) {
  const std::string path = SavedScene(true, count, onePlace);
  if (path.empty()) {
    state.SkipWithError("no development catalogue, or the scene could not be saved");
    return;
  }
  const std::string saved = path + ".again.bws";
  Int64 materials = 0;
  UInt64 walks = 0;
  double peak = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetPeakRss();
    const UInt64 walksBefore = SceneBoundsWalkCount();
    state.ResumeTiming();
    BaseDocument* doc = LoadAndEvaluate(path);
    if (!doc) {
      state.SkipWithError("the scene did not load");
      break;
    }
    const bool ok = SaveDocument(doc, Filename(String(saved)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE);
    state.PauseTiming();
    peak = PeakRssBytes();
    walks = SceneBoundsWalkCount() - walksBefore;
    materials = 0;
    for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext()) ++materials;
    SetActiveDocument(nullptr);
    KillDocument(doc);
    hosttest::PumpMainThread();
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("the scene could not be saved again");
      break;
    }
  }
  state.counters["materials"] = double(materials);
  state.counters["bounds_walks"] = double(walks);
  state.counters["peak_rss_bytes"] = peak;
  std::error_code ec;
  fs::remove(path, ec);
  fs::remove(saved, ec);
}
void BM_LoadEvaluateAndSaveProjectors(benchmark::State& state) {
  LoadEvaluateAndSave(state, benchsetup::CountFromEnvironment("BW_BENCH_MANY_PROJECTORS", int(state.range(0))), false);
}
BENCHMARK(BM_LoadEvaluateAndSaveProjectors)->ArgName("projectors")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// 3,000 projectors spread over a grid and all standing at one place (copies of one machine
// hung together), loaded, evaluated and saved, once each. Goal: one place costs about what
// the grid does. BW_BENCH_PLACED_PROJECTORS sets another count.
// Shared 8-core machine at load average 30, CPU time of the timed part: 2,000 at one place
// 2.3 s; 6,000 spread 7.0 s, at one place 7.0 s. The host program loading and saving the
// demo hall with 3,000 copies of one projector (process CPU time): at one place 7.7 s (7.5 s
// with every copy keeping the one marker), spread 10.9 s; 10,000 at one place 28.8 s. Its
// scene has no light meter, so it misses the reading that grew with the count's square
// (BM_HallCrowdMeasure below).
void BM_ProjectorsByPlace(benchmark::State& state) {
  LoadEvaluateAndSave(state, benchsetup::CountFromEnvironment("BW_BENCH_PLACED_PROJECTORS", 3000), state.range(0) != 0);
}
BENCHMARK(BM_ProjectorsByPlace)->ArgName("onePlace")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The demo hall with `count` copies of its Front Left projector, all where it stands or in
// a grid 100 apart; empty when a step fails.
std::string SavedHallCrowd(int count, bool onePlace) {
  static const bool meters = RegisterSondeGenerator();
  if (!Register() || !meters) return std::string();
  BaseDocument* doc =
      LoadDocument(Filename(String(std::string(BW_SOURCE_DIR) + "/tests/projector/fixtures/demo_hall.bws")),
                   SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr);
  if (!doc) return std::string();
  BaseObject* first = doc->SearchObject(String("Front Left"));
  const int side = std::max(1, int(std::ceil(std::sqrt(double(count)))));
  for (int k = 0; first && k < count; ++k) {
    auto* copy = static_cast<BaseObject*>(first->GetClone(COPYFLAGS::NONE));
    if (!copy) break;
    copy->SetName(String("Crowd " + std::to_string(k + 1)));
    if (!onePlace) copy->SetRelPos(first->GetRelPos() + Vector(100.0 * (k % side), 0.0, -100.0 * (k / side)));
    doc->InsertObject(copy, nullptr, first);
  }
  const std::string out = (fs::temp_directory_path() / ("bw_scene_load_bench_hall_" + std::to_string(::getpid()) + "_" +
                                                        std::to_string(count) + (onePlace ? "_one" : "") + ".bws"))
                              .string();
  const bool saved = first && SaveDocument(doc, Filename(String(out)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE);
  BaseDocument::Free(doc);
  return saved ? out : std::string();
}

// The demo hall with 1,000 and 3,000 copies of one projector at one place and spread: one
// reading of the front light meter's point with the occlusion test, in a scene of the
// hall's meshes made afresh (off the main thread a measurer keeps its own), as every
// redraw of the hall's view makes while the copies' materials come in. Goal: one place
// costs about what spread does. A ray from one copy's lens passed through the bodies and
// slides of all the others at its place, one mesh and one collider at a time.
// Wall time of the reading, shared 8-core machine at load average 30-70:
//   before: 1,000 at one place 1.28 s, 3,000 52.2 s; spread 0.07 s and 0.23 s.
//   after (alike meshes are one place in the ray tests' tree): at one place 0.05 s and
//   0.25 s; spread 0.07 s and 0.35 s. Rows read: 1 at one place, 29 spread, both times.
// The host program loading and saving the same scenes (its view redrawn as the materials
// come in), process CPU time: before, 1,000 5.7 s at one place against 3.0 s spread, 3,000
// at one place 51.4 s; after, 1,000 2.2 s against 3.6 s, 3,000 6.1 s against 11.2 s.
// BM_ProjectorsByPlace above does not show it: its scene has no light meter.
void BM_HallCrowdMeasure(benchmark::State& state) {
  const std::string path = SavedHallCrowd(int(state.range(0)), state.range(1) != 0);
  BaseDocument* doc = path.empty() ? nullptr : LoadAndEvaluate(path);
  if (!doc) {
    state.SkipWithError("the scene could not be saved or loaded");
    return;
  }
  BaseObject* meter = doc->SearchObject(String("Sonde Front Blend"));
  size_t rows = 0;
  for (auto _ : state) {
    std::thread([&] {
      LuxSceneMeasure m;
      m.MeasureAt(doc, meter ? meter->GetMg().off : Vector(-220, 240, 1600), true, nullptr);
      rows = m.Rows().size();
    }).join();
  }
  state.counters["rows"] = double(rows);
  SetActiveDocument(nullptr);
  KillDocument(doc);
  hosttest::PumpMainThread();
  std::error_code ec;
  fs::remove(path, ec);
}
BENCHMARK(BM_HallCrowdMeasure)
    ->ArgNames({"copies", "onePlace"})
    ->ArgsProduct({{1000, 3000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
