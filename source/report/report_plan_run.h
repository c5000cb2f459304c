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

RbPlanRunResult RbRunPlanning(BaseDocument* doc, const std::filesystem::path& folder);

}  // namespace cinema
