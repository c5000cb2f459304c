// "Installation Report": the command is registered here; the window belongs to the
// report subsystems, the command-line switches to report_selftest_run.cpp.
#include "ground/plugin_ids.h"
#include "ground/plugin_registrations.h"
#include "report/report_builder_window.h"
#include "widgets/window_command.h"

namespace cinema {

Bool RegisterReportBuilderCommand() {
  return widgets::RegisterWindowCommand<ReportBuilderDialog>(
      {.id = ID_REPORT_BUILDER_COMMAND,
       .title = "Installation Report",
       .help = "Build a PDF report of the installation: a header, text, frames rendered from the scene and the "
               "projectors, and tables filled from the scene and the projector database.",
       .icon = BwIcon::REPORT,
       .width = 1320,
       .height = 880});
}

} // namespace cinema
