// The report self-test's command-line switches and its start-up run, and the planning
// run that the same command line can ask for.
#include "ground/plugin_registrations.h"
#include "report/report_plan_run.h"

#include <sstream>
#include <string>

namespace cinema {

// Main thread only (the host's messages).
std::string g_testOutDir;
std::string g_testScene;
bool g_testRender = false;
bool g_programStarted = false;

namespace {

std::string g_planFolder;  // a planning run of the active document into this folder

void RunPlanning() {
  const std::string folder = std::move(g_planFolder);
  g_planFolder.clear();
  const RbPlanRunResult run = RbRunPlanning(GetActiveDocument(), folder);
  std::istringstream lines(run.summary);
  for (std::string line; std::getline(lines, line);) maxon::ApplicationOutput("@", String(line.c_str()));
  if (!run.ok) maxon::ApplicationOutput("Planning run failed: @", String(run.error.c_str()));
}

// "-switch value" or "-switch=value"; false when argv[i] is not the switch.
bool SwitchValue(char** argv, Int32 count, Int32& i, const std::string& name, std::string& out) {
  const std::string a = argv[i] ? argv[i] : "";
  if (a == name) {
    if (i + 1 < count && argv[i + 1]) out = argv[++i];
    return true;
  }
  if (a.rfind(name + "=", 0) == 0) {
    out = a.substr(name.size() + 1);
    return true;
  }
  return false;
}

} // namespace

Bool RunReportBuilderCommandLine(Int32 count, char** vector) {
  for (Int32 i = 0; vector && i < count; ++i) {
    if (!vector[i]) continue;
    if (SwitchValue(vector, count, i, "-bw_report_test", g_testOutDir)) continue;
    if (SwitchValue(vector, count, i, "-bw_report_scene", g_testScene)) continue;
    if (SwitchValue(vector, count, i, "-bw_plan_run", g_planFolder)) continue;
    if (std::string(vector[i]) == "-bw_report_render") g_testRender = true;
  }
  if (g_programStarted) (void)RunReportBuilderPendingTest();
  return !g_testOutDir.empty();
}

Bool RunReportBuilderPendingTest() {
  g_programStarted = true;
  if (!g_planFolder.empty()) RunPlanning();
  // The self-test runs with the report window, which is not part of this build.
  return false;
}

} // namespace cinema
