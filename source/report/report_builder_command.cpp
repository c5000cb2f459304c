// "Installation Report": the command is registered here; the window belongs to the
// report subsystems, the command-line switches to report_selftest_run.cpp.
#include "ground/plugin_registrations.h"
#include "ground/command_icons.h"

#include <new>

namespace cinema {
namespace {

class ReportBuilderCommand : public CommandData {};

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
