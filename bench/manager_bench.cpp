// The Projector Manager on a large installation: 200 catalogue projectors in 20 groups.
// Opening the window (rows built, first picture), a refresh after a switch changed, and
// one draw of the list area, at the window's size and tall enough to show every row.
// One core: the host's parallel work runs on the calling thread only.
#include "plugin_bench_setup.h"

#include "host_testing_gui.h"
#include "host_testing_window.h"
#include "manager/manager_dialog.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace cinema;

constexpr int kProjectors = 200;
constexpr int kGroups = 20;

struct Hall {
  Hall() {
    hosttest::SetParallelThreads(1);
    if (!benchsetup::RegisterProjectorPlugins()) return;
    doc = BaseDocument::Alloc();
    InsertBaseDocument(doc);
    SetActiveDocument(doc);
    projectors = benchsetup::AddProjectorGrid(doc, kProjectors, 20);
    std::vector<BwGroup> groups;
    for (int g = 0; g < kGroups; ++g) groups.push_back({"Group " + std::to_string(g + 1), g % 4 == 3});
    for (int i = 0; i < kProjectors; ++i) {
      BwSetGroup(projectors[size_t(i)], groups[size_t(i % kGroups)].name);
      projectors[size_t(i)]->SetName(String(("P" + std::to_string(i + 1)).c_str()));
    }
    BwWriteGroups(doc, groups);
    doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
  }
  BaseDocument* doc = nullptr;
  std::vector<BaseObject*> projectors;
};

Hall& TheHall() {
  static Hall hall;
  return hall;
}

void BM_ManagerOpen(benchmark::State& state) {
  Hall& hall = TheHall();
  if (!hall.doc) return state.SkipWithError("no development catalogue");
  ProjectorManagerDialog dialog;
  for (auto _ : state) {
    dialog.Open(DLG_TYPE::ASYNC, ID_PROJECTOR_MANAGER_COMMAND, -1, -1, 500, 560);
    hosttest::ComposeWindow(dialog);
    benchmark::DoNotOptimize(dialog.Rows().size());
    dialog.Close();
  }
  state.counters["rows"] = double(dialog.Rows().size());
}
BENCHMARK(BM_ManagerOpen)->Unit(benchmark::kMillisecond);

void BM_ManagerRefreshAfterChange(benchmark::State& state) {
  Hall& hall = TheHall();
  if (!hall.doc) return state.SkipWithError("no development catalogue");
  ProjectorManagerDialog dialog;
  dialog.Open(DLG_TYPE::ASYNC, ID_PROJECTOR_MANAGER_COMMAND, -1, -1, 500, 560);
  bool on = false;
  size_t i = 0;
  for (auto _ : state) {
    BwSetSwitch(hall.projectors[i++ % hall.projectors.size()], BW_SWITCH_LAMP, on = !on);
    dialog.Refresh();
    benchmark::DoNotOptimize(dialog.Header().onCount);
  }
  dialog.Close();
}
BENCHMARK(BM_ManagerRefreshAfterChange)->Unit(benchmark::kMillisecond);

void BM_ManagerListDraw(benchmark::State& state) {
  Hall& hall = TheHall();
  if (!hall.doc) return state.SkipWithError("no development catalogue");
  ProjectorManagerDialog dialog;
  dialog.Refresh();
  ManagerList& list = dialog.List();
  // The window's list area, or one tall enough for every row (all 220 drawn).
  hosttest::PlaceUserArea(list, 0, 0, 500, int(state.range(0)));
  for (auto _ : state) hosttest::DrawUserArea(list);
  state.counters["rows"] = double(list.rows.size());
}
BENCHMARK(BM_ManagerListDraw)->Arg(480)->Arg(4200)->Unit(benchmark::kMillisecond);

// A projector renamed in place with a 16,000-byte name: one redraw of the list, as a key or
// a caret blink asks for, with the caret moving along the name.
void BM_ManagerRenameLongName(benchmark::State& state) {
  Hall& hall = TheHall();
  if (!hall.doc) return state.SkipWithError("no development catalogue");
  ProjectorManagerDialog dialog;
  dialog.Refresh();
  ManagerList& list = dialog.List();
  hosttest::PlaceUserArea(list, 0, 0, 500, 480);
  std::vector<ManagerRow> rows = list.rows;
  int row = 0;
  while (row < int(rows.size()) && !rows[size_t(row)].IsProjector()) ++row;
  if (row == int(rows.size())) return state.SkipWithError("no projector row");
  rows[size_t(row)].name = std::string(16000, 'm');
  list.SetRows(rows);
  list.BeginEdit(row);
  Int32 caret = 0;
  for (auto _ : state) {
    list.edit.caret = list.edit.anchor = caret;
    caret = (caret + 997) % 16000;
    hosttest::DrawUserArea(list);
  }
  list.CancelEdit();
}
BENCHMARK(BM_ManagerRenameLongName)->Unit(benchmark::kMillisecond);

} // namespace
