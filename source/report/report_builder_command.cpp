// "Installation Report": the command is registered here; the window belongs to the
// report subsystems, the command-line switches to report_selftest_run.cpp.
#include "ground/plugin_registrations.h"
#include "ground/command_icons.h"
#include "ground/plugin_ids.h"
#include "report/report_builder_window.h"

#include <new>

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

} // namespace cinema
