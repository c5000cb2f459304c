// The planning run over a hall of many projectors: 10 and 100 catalogue projectors side
// by side in rows of ten, one row above the other, each throwing its test card onto one
// long wall; the whole run, and its render step alone (each projector's view with every
// card, and the top view). Goal: each grows linearly with its projectors, 100 within 12
// times 10. Every view is one render of the scene with every card in it, so a render's
// setup must cost little per card once the card is made.
//
// Figures are per iteration, wall time (the render workers' tracing included);
// `main_thread_cpu_s` is the main thread's CPU time in the timed part: every render's
// setup (the copy, the cards' texts and pictures, the scene built for the rays), the
// surveys, the checks and the export, the tracing on the workers left out. `renders`
// counts the pictures written.
//
// Shared 8-core machine at load average 20-27 (seven builds running), one run each:
//   before (each render made every card's texts again once the cards outgrew the text
//   cache's 192 MB, about 3.3 MB a card here): 100 projectors, renders 2.4-3.8 s each,
//   2.1-3.6 s of it the setup of the cards;
//   after (the run keeps the cards' rasters), load average 20-27: render step 10 -> 4.2 s,
//   100 -> 94.6 s wall, main thread 1.5 s -> 15.5 s CPU; whole run 100 -> 194 s wall.
//   After, quieter machine minutes later: render step 10 -> 1.09 s, 100 -> 15.6 s wall
//   (14.3 times), main thread 1.09 s -> 11.9 s (10.9 times); whole run 10 -> 2.3 s,
//   100 -> 82 s wall (35 times), main thread 2.1 s -> 71.6 s (34 times).
// What still grows faster than the count: the survey steps (most of the 100-projector run,
// on the main thread), and the tracing, whose shading looks through a wall's camera-mapped
// cards one by one at every sample (one per projector on the wall).
#include "plugin_bench_setup.h"

#include "report/report_frame_render.h"
#include "report/report_plan_run.h"
#include "report/report_scene.h"
#include "shader/testpattern_shader.h"

#include <cinema/bitmap.h>
#include <cinema/objects.h>
#include <cinema/polygon.h>

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

constexpr int kPerRow = 10;

// CPU seconds this thread has used: the main thread's share of a run (the setup of every
// render, the surveys, the checks, the export), the render workers' tracing left out.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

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
  double mainThread = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    BaseDocument* doc = Hall(count);
    for (int k = 0; k < 2; ++k) {
      doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
      hosttest::PumpMainThread();
    }
    state.ResumeTiming();
    const double cpu = ThreadCpuSeconds();
    const RbPlanRunResult run = RbRunPlanning(doc, folder);
    mainThread = ThreadCpuSeconds() - cpu;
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
  state.counters["main_thread_cpu_s"] = mainThread;
  std::error_code ec;
  fs::remove_all(folder, ec);
}
// The run's render step alone, as the run does it: each projector's view with every test
// card, then the top view, the cards' texts and pictures kept for the whole step.
void BM_RenderStep(benchmark::State& state) {
  if (!Register()) return state.SkipWithError("no development catalogue");
  const int count = int(state.range(0));
  int renders = 0;
  double mainThread = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    BaseDocument* doc = Hall(count);
    for (int k = 0; k < 2; ++k) {
      doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
      hosttest::PumpMainThread();
    }
    const RbSceneData scene = RbGatherScene(doc);
    std::vector<std::string> keys;
    for (const RbProjectorInfo& p : scene.projectors) keys.push_back(p.key);
    keys.push_back("top");
    state.ResumeTiming();
    renders = 0;
    const double cpu = ThreadCpuSeconds();
    {
      const MireRasterKeep cards;
      for (const std::string& key : keys) {
        std::string error;
        const bool top = key == "top";
        const HostPtr<BaseBitmap> bmp =
            RbRenderFrame(doc,
                          {.cameraKey = key,
                           .width = 1280,
                           .height = top ? 800 : 720,
                           .quality = RbQuality::Realistic,
                           .patternKeys = top ? std::vector<std::string>{} : std::vector<std::string>(keys.begin(), keys.end() - 1)},
                          error);
        renders += bmp ? 1 : 0;
      }
    }
    mainThread = ThreadCpuSeconds() - cpu;
    state.PauseTiming();
    BaseDocument::Free(doc);
    hosttest::PumpMainThread();
    state.ResumeTiming();
  }
  state.counters["renders"] = double(renders);
  state.counters["main_thread_cpu_s"] = mainThread;
}
BENCHMARK(BM_RenderStep)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK(BM_PlanningRun)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
