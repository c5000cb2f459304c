// A planning run without a user at the screen: the scene evaluated, each projector's
// view and the top view rendered, the installation report filled from the scene with
// its frames rendered and exported as a PDF, and a short summary. Main thread only.
#pragma once

#include <cinema/cinema.h>

#include <filesystem>
#include <string>

namespace cinema::planning {

struct RunResult {
  bool ok = false;
  std::string summary;  // the lines printed at the end, also written to summary.txt
  std::string error;    // the first thing that went wrong, when not ok
};

// Gather, survey, check, the projectors' lines, render, export, summary.
RunResult Run(BaseDocument* doc, const std::filesystem::path& folder);

// What the command line asked of a planning run ("-bw_plan_run DIR" or "-bw_plan_run=DIR"),
// kept by the plug-in's entry until the host has started.
struct RunAsk {
  bool asked = false;
  std::string folder;  // empty: none named, and the run says it needs one
};
// Reads the command line's switches into `ask`; a later switch replaces an earlier one.
void ReadRunSwitch(Int32 count, char** argv, RunAsk& ask);
// The run of the active document, its summary on the console; nothing when none was
// asked. A run asked without a folder, or one that fails, sets a failing exit status.
void RunAsked(const RunAsk& ask);

}  // namespace cinema::planning
