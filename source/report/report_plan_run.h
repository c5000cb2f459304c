// A planning run without a user at the screen: the scene evaluated, each projector's
// view and the top view rendered, the installation report filled from the scene with
// its frames rendered and exported as a PDF, and a short summary. Main thread only.
#pragma once

#include <cinema/cinema.h>

#include <filesystem>
#include <string>

namespace cinema {

struct RbPlanRunResult {
  bool ok = false;
  std::string summary;  // the lines printed at the end, also written to summary.txt
  std::string error;    // the first thing that went wrong, when not ok
};

// Gather, survey, check, render, export, summary.
RbPlanRunResult RbRunPlanning(BaseDocument* doc, const std::filesystem::path& folder);

// The command line's "-bw_plan_run DIR" (or "-bw_plan_run=DIR"), kept until the host has
// started; then the run of the active document, its summary on the console. A run asked
// without a folder, or one that fails, sets a failing exit status.
void RbReadPlanRunSwitch(Int32 count, char** argv);
void RbRunAskedPlanning();

}  // namespace cinema
