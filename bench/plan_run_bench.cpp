// The planning run over a hall of many projectors: 10 and 100 catalogue projectors side
// by side in rows of ten, one row above the other, each throwing its test card onto its own
// part of one long wall; the whole run, and its render step alone (each projector's view
// with every card, and the top view). Goal: each grows linearly with its projectors, 100
// within 12 times 10. Every view is one render of the scene with every card in it, so a
// render's setup must cost little per card once the card is made, and a point of the wall
// must cost the cards and beams over it, not every one in the scene.
//
// Figures are per iteration, wall time (the render workers' tracing included);
// `main_thread_cpu_s` is the main thread's CPU time in the timed part: every render's
// setup (the copy, the cards' texts and pictures, the scene built for the rays), the
// surveys, the checks and the export, the tracing on the workers left out. `renders`
// counts the pictures written.
//
// Shared 8-core machine, one run each:
//   before (every sample of a render tried each card on the wall in turn, and the lux
//   survey every beam at every sample of the wall), rows 380 apart: 100 projectors, the
//   render step 14.9 s of a 24 s run, 0.15 s a render.
//   after, load average 0-3, two runs: whole run 10 -> 1.8-1.9 s, 100 -> 17.6-20.7 s (9.8
//   to 10.8 times), of it the lux survey 0.35 -> 3.7 s, the render step 1.2 -> 11.1 s, the
//   export 0.2 -> 2.7 s; the render step alone 0.64-0.80 -> 6.75-7.03 s (8.4 to 10.9
//   times). At load average 20: 12.3 and 8.2 times.
// What still grows faster than the count: each render copies the scene and builds its rays'
// scene over every projector, a little per projector and render.
#include "plugin_bench_setup.h"

#include "report/report_frame_render.h"
#include "planning/plan_run.h"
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

// `count` projectors of one model in rows of ten on one plane, each throwing its 6.25 x
// 3.91 m picture square onto a wall at its throw of 5 m, as a venue of many projectors
// does: the pictures 600 apart, each blending into its neighbours in the row over a strip,
// and the rows 400 apart, each above the last. So every picture meets the same neighbours
// however many there are, and what a run does per projector stays the same. `onePlace`
// hangs them all at the first one's place instead, named alike unless `namedApart`.
BaseDocument* Hall(int count, bool onePlace = false, bool namedApart = true) {
  BaseDocument* doc = BaseDocument::Alloc();
  const double rows = double((count + kPerRow - 1) / kPerRow);
  const double right = 600.0 * (kPerRow - 1) + 400.0, top = 400.0 * rows + 400.0;
  doc->InsertObject(Quad("Wall", Vector(-400, 0, 500), Vector(-400, top, 500), Vector(right, top, 500),
                         Vector(right, 0, 500)),
                    nullptr, nullptr);
  const std::vector<BaseObject*> projectors = benchsetup::AddProjectorGrid(doc, count, kPerRow, [](BaseObject* op, int) {
    op->GetDataInstance()->SetInt32(PROJ_MODEL_ID, 1);
    op->GetDataInstance()->SetInt32(PROJ_LENS_ID, 1);
  });
  for (size_t i = 0; i < projectors.size(); ++i) {
    // Copies of one machine keep its name, and with it one card.
    projectors[i]->SetName(String(namedApart ? "Projector " + std::to_string(i + 1) : std::string("Projector")));
    projectors[i]->SetRelPos(onePlace ? Vector(0.0, 300.0, 0.0)
                                      : Vector(600.0 * double(i % kPerRow), 300.0 + 400.0 * double(i / kPerRow), 0.0));
    projectors[i]->SetRelRot(Vector());
  }
  return doc;
}

void PlanningRun(benchmark::State& state, bool onePlace) {
  if (!Register()) return state.SkipWithError("no development catalogue");
  const int count = int(state.range(0));
  const fs::path folder = fs::temp_directory_path() / ("bw_plan_run_bench_" + std::to_string(::getpid()));
  int renders = 0;
  double mainThread = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    BaseDocument* doc = Hall(count, onePlace);
    for (int k = 0; k < 2; ++k) {
      doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
      hosttest::PumpMainThread();
    }
    state.ResumeTiming();
    const double cpu = ThreadCpuSeconds();
    const planning::RunResult run = planning::Run(doc, folder);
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
void BM_PlanningRun(benchmark::State& state) { PlanningRun(state, false); }
// The run's render step alone, as the run does it: each projector's view with every test
// card, then the top view, the cards' texts and pictures kept for the whole step.
void RenderStep(benchmark::State& state, bool onePlace, bool namedApart = true) {
  if (!Register()) return state.SkipWithError("no development catalogue");
  const int count = int(state.range(0));
  int renders = 0;
  double mainThread = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    BaseDocument* doc = Hall(count, onePlace, namedApart);
    for (int k = 0; k < 2; ++k) {
      doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
      hosttest::PumpMainThread();
    }
    const RbSceneData scene = RbGatherScene(doc);
    std::vector<std::string> keys;
    std::vector<RbView> views;
    for (const RbProjectorInfo& p : scene.projectors) {
      keys.push_back(p.key);
      views.push_back({p.key, 1280, 720});
    }
    state.ResumeTiming();
    renders = 0;
    const double cpu = ThreadCpuSeconds();
    {
      const MireRasterKeep cards;
      RbRenderViews(doc, {.quality = RbQuality::Realistic, .patternKeys = keys}, views,
                    [&](size_t, BaseBitmap* bmp, const std::string&) {
                      renders += bmp ? 1 : 0;
                      return true;
                    });
      std::string error;
      const HostPtr<BaseBitmap> top =
          RbRenderFrame(doc, {.cameraKey = "top", .width = 1280, .height = 800, .quality = RbQuality::Realistic}, error);
      renders += top ? 1 : 0;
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
// One projector throwing its 6.25 x 3.91 m picture onto a wall at 5 m, with `count` quads
// in its beam 0.5 m before the wall: each a full sheet across the whole beam, stacked 1 mm
// apart (`stacked`), or strips side by side that share the beam between them. Both put
// `count` objects in one beam; a stack hides all but the first from the lens.
BaseDocument* PileUp(int count, bool stacked) {
  BaseDocument* doc = Hall(1);
  const double w = 700.0, h = 460.0, x0 = -350.0, y0 = 300.0 - 230.0;
  BaseObject* last = nullptr;
  for (int i = 0; i < count; ++i) {
    const std::string name = (stacked ? "Sheet " : "Strip ") + std::to_string(i + 1);
    PolygonObject* q = nullptr;
    if (stacked) {
      const double z = 450.0 - 0.1 * i;
      q = Quad(name.c_str(), Vector(x0, y0, z), Vector(x0, y0 + h, z), Vector(x0 + w, y0 + h, z), Vector(x0 + w, y0, z));
    } else {
      const double a = x0 + w * i / count, b = x0 + w * (i + 1) / count;
      q = Quad(name.c_str(), Vector(a, y0, 450), Vector(a, y0 + h, 450), Vector(b, y0 + h, 450), Vector(b, y0, 450));
    }
    doc->InsertObject(q, nullptr, last);
    last = q;
  }
  return doc;
}

// The planning run over a pile-up: full sheets stacked in the beam, against the same count
// of strips side by side. Goal: the stack within a few times the strips.
// BW_BENCH_PILEUP_OBJECTS sets another count for both.
// Main thread's CPU time, shared 8-core machine at load average 30: 200 objects, strips
// 5.0 s, stack 12.7 s; 300, stack 24.7 s; 600, strips 7.9 s, stack 48.0 s. The stack grows
// with its sheets, not faster: a ray meets about one mesh however many are stacked (the
// lux survey's light-blocker rays, counted: 7.3 million at 50 sheets and strips, 12.7
// million at 100, each testing 0.9 meshes). Each hidden sheet is a surface of its own and
// is sampled as a whole picture is, its cells along the beam's outline sixteen by sixteen
// times, where the strips share one outline between them. Since a cell wholly in one
// object's shadow is read by its centre (load average 60): 200 objects, strips 4.7 s, stack
// 1.2 s (15.2 s before); 600, strips 10.6 s, stack 3.6 s.
void BM_PlanningRunPileUp(benchmark::State& state) {
  if (!Register()) return state.SkipWithError("no development catalogue");
  const int count = benchsetup::CountFromEnvironment("BW_BENCH_PILEUP_OBJECTS", int(state.range(1)));
  const fs::path folder = fs::temp_directory_path() / ("bw_plan_run_pileup_" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    BaseDocument* doc = PileUp(count, state.range(0) != 0);
    for (int k = 0; k < 2; ++k) {
      doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
      hosttest::PumpMainThread();
    }
    state.ResumeTiming();
    const planning::RunResult run = planning::Run(doc, folder);
    state.PauseTiming();
    BaseDocument::Free(doc);
    hosttest::PumpMainThread();
    if (run.summary.empty()) return state.SkipWithError(("the run did not plan: " + run.error).c_str());
    state.ResumeTiming();
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
}

void BM_RenderStep(benchmark::State& state) { RenderStep(state, false); }
BENCHMARK(BM_RenderStep)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// The same with every projector at one place (copies of one machine hung together), all
// lighting one picture. Goal: about what the same count side by side costs.
// Shared 8-core machine at load average 30, process CPU time (/usr/bin/time), 10 projectors:
// side by side 12.2 s; at one place 77.9 s while each shadow ray passed every other
// machine's slide, 74.5 s since it passes its own machine's alone. What remains is the
// light itself: every view shows all ten pictures on one spot, each sample lit by ten
// lights whose shadow rays each read their test card (the shader's footprint work most of
// it), where side by side a sample sees one or two.
// Since each shadow ray looks through its own machine's slide alone (not every slide there,
// each refused in turn) and the test card finds its light among the lights' distinct places
// (one here, not all of them), load average 40-48, process CPU time: 10 at one place 84.2 s
// before, 61.5 s after (side by side 13.6 s); 30 at one place 474.7 s after. What
// stays grows with the count squared: each of the n views shows the n pictures on one spot,
// each sample lit by n lights, each through its own slide.
// Those figures had each copy named apart, so each card showed its own name. Copies keep
// their machine's name, and then their lights are alike in all that decides their light
// (place, cone, brightness, colour, shadows, the slides and bodies that stop them): the
// renderer now shades one of them per sample and counts it for each, the same pixels.
// Copies named alike, load average 20-69, process CPU time: 10 at one place 58.6 s before,
// 15.4 s after; 30 at one place 491.0 s before, 55.8 s after; side by side 10 12.7 s, 30
// 46.7 s. Named apart, each sample still reads each copy's card, as it must.
// But each view of them is one picture: its camera is the same (each machine looks through
// its own lens at the one place), and so is the copy it renders. The run renders it once
// for every view whose camera's place and settings and picture size are the first's, pixels
// the same, and the report's view from each projector likewise. Process CPU time, one run each: before, load average
// 23-28, 10 at one place named apart 59.8 s, 30 527.5 s (profiled at 10: the test card's
// shadow-ray footprint and card reads about 40 %, Embree's rays 32 %, the host's shading
// 23 %: sharing the rays' part between copies alone would leave n card reads per sample
// in each of n views). After, load average 20-28: named apart 10 6.4 s, 30 18.0 s; named
// alike 10 2.2 s, 30 2.7 s; side by side 10 14.0 s, 30 49.4 s. The whole planning run of
// 30 at one place named apart (BM_PlanningRunOnePlace), load average 36: 144.3 s with the
// render step's views shared and the report's rendered one by one, 27.5 s with both
// shared; 30 side by side (the same run over Hall(30)) 69.4 s.
void BM_RenderStepOnePlace(benchmark::State& state) { RenderStep(state, true, state.range(1) != 0); }
BENCHMARK(BM_RenderStepOnePlace)
    ->ArgNames({"projectors", "named_apart"})
    ->ArgsProduct({{10, 30}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK(BM_PlanningRun)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// The planning run of copies at one place, named apart: about what as many side by side cost.
void BM_PlanningRunOnePlace(benchmark::State& state) { PlanningRun(state, true); }
BENCHMARK(BM_PlanningRunOnePlace)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlanningRunPileUp)
    ->ArgNames({"stacked", "objects"})
    ->Args({0, 200})
    ->Args({1, 200})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
