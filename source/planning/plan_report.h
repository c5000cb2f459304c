// The report a planning run exports: the one the scene keeps, or one built from the scene
// alone, and in either case the setups that do not hold said after the placement. Pure
// functions of their arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/report_model.h"

namespace cinema::planning {

// A report made of the scene's own facts only: its title from the document's name, a plan
// view, the surfaces, inventory and placement tables, each projector's view and the power
// budget. No venue, client, dates, version or prose: nothing the scene does not say.
RbReport SceneReport(RbSceneData const& scene);

// A projector whose setup does not hold, as the planning run's summary names it.
struct FailedSetup {
  std::string projector;              // "P3 Front Right"
  std::vector<std::string> problems;  // the verdict's sentences, none empty
};

// Adds `item` to a list said with commas, "a, b, c", or with the separator given.
void AppendListed(std::string& list, std::string const& item, std::string_view separator = ", ");

// A setup's verdict as the summary and the report both say it: "holds", or "does not hold: "
// and its problems, one after another.
std::string SetupText(std::vector<std::string> const& problems);

// Adds a section listing each failed setup with its problems, after the last section that
// holds a placement or rigs table (first, when none does), so that a reader of the
// placement meets it. Nothing changes when no setup failed.
void AddSetupChecks(RbReport& report, std::vector<FailedSetup> const& failed);

// What the load of the scene left out of it, as the summary and the report both say it.
inline constexpr const char* kLeftOutTitle = "Left out when the scene was loaded";
std::string LeftOutText(std::vector<std::string> const& leftOut);

// Adds a section naming what the scene's load left out, one line each, beside the failed
// setups: the plan is made without them. Nothing changes when nothing was left out.
void AddLeftOut(RbReport& report, std::vector<std::string> const& leftOut);

}  // namespace cinema::planning
