// "Installation Report": the command is registered here, and the self-test switches are
// read from the command line; the window and the self-test belong to the report subsystems.
#include "ground/plugin_registrations.h"
#include "report/report_plan_run.h"
#include "ground/command_icons.h"
#include "report/report_builder_window.h"

#include <new>
#include <sstream>
#include <string>

namespace cinema {
namespace {

// The window is a member: the command opens the same window object for the plug-in's life.
class ReportBuilderCommand : public CommandData {
public:
  ~ReportBuilderCommand() override = default;
  Bool Execute(BaseDocument*, GeDialog*) override {
    return window.Open(DLG_TYPE::ASYNC, ID_REPORT_BUILDER_COMMAND, -1, -1, 1320, 880, 0);
  }
  Int32 GetState(BaseDocument*, GeDialog*) override { return CMD_ENABLED; }
  Bool RestoreLayout(void* secret) override { return window.RestoreLayout(ID_REPORT_BUILDER_COMMAND, 0, secret); }
  ReportBuilderDialog window;
};

// Main thread only (the host's messages).
struct SelfTestRequest {
  std::string outputFolder;
  std::string sceneFile;
  bool render = false;
  bool hostStarted = false;
  std::string planFolder;  // a planning run of the active document into this folder
};
SelfTestRequest g_selfTest;

void RunPlanning() {
  const std::string folder = std::move(g_selfTest.planFolder);
  g_selfTest.planFolder.clear();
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

Bool RegisterReportBuilderCommand() {
  auto* command = new (std::nothrow) ReportBuilderCommand();
  if (!command) return false;
  const BwIconPtr icon(BwMakeCommandIcon(BwIcon::REPORT));
  return RegisterCommandPlugin(
      ID_REPORT_BUILDER_COMMAND, String("Installation Report"), 0, icon.get(),
      String("Build a PDF report of the installation: a header, text, frames rendered from the scene and the "
             "projectors, and tables filled from the scene and the projector database."),
      command);
}

Bool RunReportBuilderCommandLine(Int32 count, char** vector) {
  for (Int32 i = 0; vector && i < count; ++i) {
    if (!vector[i]) continue;
    if (SwitchValue(vector, count, i, "-bw_report_test", g_selfTest.outputFolder)) continue;
    if (SwitchValue(vector, count, i, "-bw_report_scene", g_selfTest.sceneFile)) continue;
    if (SwitchValue(vector, count, i, "-bw_plan_run", g_selfTest.planFolder)) continue;
    if (std::string(vector[i]) == "-bw_report_render") g_selfTest.render = true;
  }
  if (g_selfTest.hostStarted) (void)RunReportBuilderPendingTest();
  return !g_selfTest.outputFolder.empty();
}

Bool RunReportBuilderPendingTest() {
  g_selfTest.hostStarted = true;
  if (!g_selfTest.planFolder.empty()) RunPlanning();
  // The self-test runs with the report window, which is not part of this build.
  return false;
}

} // namespace cinema
