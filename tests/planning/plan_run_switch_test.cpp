// The planning run's switch as the command line gives it: each form, what a later switch
// does to an earlier one, and that reading never runs anything.
#include <gtest/gtest.h>

#include "planning/plan_run.h"

#include <string>
#include <vector>

namespace {

using namespace cinema;

RbPlanRunAsk Read(std::vector<const char*> args, RbPlanRunAsk ask = {}) {
  RbReadPlanRunSwitch(Int32(args.size()), const_cast<char**>(args.data()), ask);
  return ask;
}

TEST(PlanRunSwitch, EachFormAsItReads) {
  struct Case {
    const char* what;
    std::vector<const char*> args;
    bool asked;
    std::string folder;
  };
  const Case cases[] = {
      {"no switch", {"host", "--scene", "S"}, false, ""},
      {"folder after the switch", {"host", "-bw_plan_run", "D"}, true, "D"},
      {"folder after =", {"host", "-bw_plan_run=D"}, true, "D"},
      {"= and nothing after it", {"host", "-bw_plan_run="}, true, ""},
      {"switch as the last argument", {"host", "-bw_plan_run"}, true, ""},
      {"next argument taken whatever it holds", {"host", "-bw_plan_run", "-bw_report_test"}, true, "-bw_report_test"},
      {"the later folder wins", {"host", "-bw_plan_run", "A", "-bw_plan_run=B"}, true, "B"},
      {"a bare later switch keeps the folder", {"host", "-bw_plan_run", "A", "-bw_plan_run"}, true, "A"},
      {"a null entry is skipped", {"host", nullptr, "-bw_plan_run", "D"}, true, "D"},
      {"a null after the switch names none", {"host", "-bw_plan_run", nullptr}, true, ""},
      {"a longer switch name is no switch", {"host", "-bw_plan_running", "D", "-bw_plan_runX=D"}, false, ""},
      {"index 0 is read too", {"-bw_plan_run=D"}, true, "D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RbPlanRunAsk ask = Read(c.args);
    EXPECT_EQ(ask.asked, c.asked);
    EXPECT_EQ(ask.folder, c.folder);
  }
}

TEST(PlanRunSwitch, ALineWithoutTheSwitchKeepsWhatWasAsked) {
  const RbPlanRunAsk ask = Read({"host", "-bw_report_test", "D"}, {true, "A"});
  EXPECT_TRUE(ask.asked);
  EXPECT_EQ(ask.folder, "A");
}

TEST(PlanRunSwitch, NothingAskedRunsNothing) {
  // Not asked, the run does not look for a document at all: no host is set up here.
  RbRunAskedPlanning({});
  RbRunAskedPlanning({false, "D"});
}

}  // namespace
