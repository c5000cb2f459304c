// The planning run over a hall of many projectors: 10 and 100 catalogue projectors side
// by side, in rows one above the other, each throwing onto one long wall. Goal: the run
// grows linearly with its projectors (100 within 12 times 10), since every step does the
// same work per projector; each projector's view is one render of the scene, so the
// renders grow as the square of the count only in what each render costs per projector.
//
// Figures are per iteration, wall time. `renders` counts the pictures the run wrote.
#include "plugin_bench_setup.h"

#include "report/report_plan_run.h"

#include <cinema/objects.h>
#include <cinema/polygon.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

constexpr int kPerRow = 10;

bool Register() {
  static const bool ok = benchsetup::RegisterProjectorPlugins();
  return ok;
}

// A quad from four corners, named.
PolygonObject* Quad(const char* name, const Vector& a, const Vector& b, const Vector& c, const Vector& d) {
  PolygonObject* q = PolygonObject::Alloc(4, 1);
  Vector* p = q->GetPointW();
  p[0] = a, p[1] = b, p[2] = c, p[3] = d;
  q->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  q->SetName(String(name));
  return q;
}

// `count` projectors 600 apart in rows of ten, the rows 400 apart, all looking along +z at
// a wall 1500 in front of them that takes every picture.
BaseDocument* Hall(int count) {
  BaseDocument* doc = BaseDocument::Alloc();
  const double rows = double((count + kPerRow - 1) / kPerRow);
  const double right = 600.0 * kPerRow + 600.0, top = 400.0 * rows + 800.0;
  doc->InsertObject(Quad("Wall", Vector(-1200, -400, 1500), Vector(-1200, top, 1500), Vector(right, top, 1500),
                         Vector(right, -400, 1500)),
                    nullptr, nullptr);
  const std::vector<BaseObject*> projectors = benchsetup::AddProjectorGrid(doc, count, kPerRow);
  for (size_t i = 0; i < projectors.size(); ++i) {
    projectors[i]->SetName(String("Projector " + std::to_string(i + 1)));
    projectors[i]->SetRelPos(Vector(600.0 * double(i % kPerRow), 200.0 + 400.0 * double(i / kPerRow), 0.0));
    projectors[i]->SetRelRot(Vector());
  }
  return doc;
}

void BM_PlanningRun(benchmark::State& state) {
  if (!Register()) return state.SkipWithError("no development catalogue");
  const int count = int(state.range(0));
  const fs::path folder = fs::temp_directory_path() / ("bw_plan_run_bench_" + std::to_string(::getpid()));
  int renders = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    BaseDocument* doc = Hall(count);
    for (int k = 0; k < 2; ++k) {
      doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
      hosttest::PumpMainThread();
    }
    state.ResumeTiming();
    const RbPlanRunResult run = RbRunPlanning(doc, folder);
    state.PauseTiming();
    if (run.summary.empty()) {
      BaseDocument::Free(doc);
      return state.SkipWithError(("the run did not plan: " + run.error).c_str());
    }
    renders = 0;
    for (size_t at = run.summary.find(".png\n"); at != std::string::npos; at = run.summary.find(".png\n", at + 1))
      ++renders;
    BaseDocument::Free(doc);
    hosttest::PumpMainThread();
    state.ResumeTiming();
  }
  state.counters["renders"] = double(renders);
  std::error_code ec;
  fs::remove_all(folder, ec);
}
BENCHMARK(BM_PlanningRun)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
