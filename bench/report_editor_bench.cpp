// The report editor on a long report: a full repaint of the editable sheet, a
// scroll step, and the pages view scrolled from top to bottom with the memory
// its page pictures hold.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "report/report_editor.h"
#include "report_fixture.h"

namespace {

using namespace cinema;

// The demo report of the rich scene in an editor painted off screen.
struct EditedReport {
  EditedReport() : scene(testing::RichScene()), report(RbDemoReport(scene)) {}
  void Bind() {
    editor.Bind(&report, &scene, &cache, nullptr);
    Relayout();
  }
  void Relayout() {
    pages = RbLayoutReport(report, scene, {});
    sheet = RbLayoutSheet(report, scene, {});
    editor.SetLayout(&pages, &sheet);
  }
  void Paint(double scale = 1.0) {
    const int w = int(1332 * scale), h = int(1212 * scale);
    canvas.Begin(w, h);
    editor.Paint(canvas, w, h, scale);
    canvas.End();
  }
  RbSceneData scene;
  RbReport report;
  RbRenderCache cache;
  std::vector<RbPage> pages;
  RbSheet sheet;
  RbCanvas canvas;
  RbEditor editor;
};

// The demo content repeated until the report runs to about twenty pages.
struct LongReport : EditedReport {
  LongReport() {
    const RbReport demo = report;
    while (RbLayoutReport(report, scene, {}).size() < 20) {
      for (RbSection s : demo.sections) {
        s.id = report.nextId++;
        for (RbBlock& b : s.blocks) b.id = report.nextId++;
        report.sections.push_back(s);
      }
    }
    Bind();
  }
};

void BM_SheetRepaint(benchmark::State& state) {
  const double scale = double(state.range(0));
  LongReport r;
  r.Paint(scale);
  for (auto _ : state) r.Paint(scale);
  state.counters["pages"] = double(r.pages.size());
}
BENCHMARK(BM_SheetRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SheetScrollStep(benchmark::State& state) {
  const double scale = double(state.range(0));
  LongReport r;
  r.Paint(scale);
  for (auto _ : state) {
    if (r.editor.Wheel(0, 0, -1) == false) r.editor.scroll[0] = 0;
    r.Paint(scale);
  }
}
BENCHMARK(BM_SheetScrollStep)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One pass from the first page to the last, one wheel step at a time.
void BM_PagesScrollThrough(benchmark::State& state) {
  const double scale = double(state.range(0));
  std::size_t peak = 0;
  int steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    LongReport r;
    r.editor.mode = report::EditorMode::Pages;
    r.Paint(scale);
    state.ResumeTiming();
    steps = 0;
    while (r.editor.Wheel(0, 0, -1)) {
      r.Paint(scale);
      peak = std::max(peak, r.editor.PageBitmapBytes());
      ++steps;
    }
  }
  state.counters["steps"] = steps;
  state.counters["peak_MB"] = double(peak) / (1 << 20);
}

// A report whose first section title is 20,000 bytes on one line, or whose summary is a
// 60 kB paragraph without spaces, edited in place: one click in the field, or one key
// typed, then the repaint the window makes after it.
struct LongField : EditedReport {
  explicit LongField(bool paragraph) {
    if (paragraph)
      report.meta.summary = std::string(60000, 'x');
    else
      report.sections[0].title = std::string(20000, 'm');
    Bind();
    Paint();
    double x = 0.0, y = 0.0;
    const char* action = paragraph ? "field_summary" : "field_section_title";
    for (int i = 0; i < 10 && !editor.ActionCenter(action, 0, x, y); ++i) {
      editor.scroll[0] = 400.0 * i;
      Relayout();
      Paint();
    }
    editor.MouseDown(x, y, false);
    editor.MouseUp();
    Paint();
  }
};

void BM_ClickInLongField(benchmark::State& state) {
  LongField f(false);
  if (!f.editor.Editing()) return state.SkipWithError("the field did not open");
  const double x0 = f.editor.Fields().editTextX, y = f.editor.Fields().editTextY + 5;
  int step = 0;
  for (auto _ : state) {
    f.editor.MouseDown(x0 + 40 + 60 * (step++ % 8), y, false);
    f.editor.MouseUp();
    f.Paint();
  }
}
BENCHMARK(BM_ClickInLongField)->Unit(benchmark::kMillisecond);

void BM_KeyInLongParagraph(benchmark::State& state) {
  LongField f(true);
  if (!f.editor.Editing()) return state.SkipWithError("the field did not open");
  for (auto _ : state) {
    f.editor.Key('a', 0, "a");
    f.Paint();
  }
}
BENCHMARK(BM_KeyInLongParagraph)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PagesScrollThrough)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
