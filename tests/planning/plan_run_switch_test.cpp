// The planning run's switch as the command line gives it: each form, what a later switch
// does to an earlier one, and that reading never runs anything.
#include <gtest/gtest.h>

#include "ground/host_extras.h"
#include "host_testing.h"
#include "planning/plan_run.h"

#include <string>
#include <vector>

namespace {

using namespace cinema;

planning::RunAsk Read(std::vector<const char*> args, planning::RunAsk ask = {}) {
  planning::ReadRunSwitch(Int32(args.size()), const_cast<char**>(args.data()), ask);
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
    const planning::RunAsk ask = Read(c.args);
    EXPECT_EQ(ask.asked, c.asked);
    EXPECT_EQ(ask.folder, c.folder);
  }
}

TEST(PlanRunSwitch, ALineWithoutTheSwitchKeepsWhatWasAsked) {
  const planning::RunAsk ask = Read({"host", "-bw_report_test", "D"}, {true, "A"});
  EXPECT_TRUE(ask.asked);
  EXPECT_EQ(ask.folder, "A");
}

// Not asked, the run does not look for a document at all (no host is set up here): it says
// nothing and leaves the exit status alone. Asked without a folder, the same console and
// status show that it does say so.
TEST(PlanRunSwitch, NothingAskedRunsNothing) {
  struct Case {
    const char* what;
    planning::RunAsk ask;
    std::vector<std::string> said;
    Int32 status;
  };
  const Case cases[] = {
      {"nothing asked", {}, {}, 0},
      {"a folder but not asked", {false, "D"}, {}, 0},
      {"asked without a folder",
       {true, ""},
       {"Planning run failed: -bw_plan_run needs the folder to plan into (-bw_plan_run DIR)"},
       BW_HOST_EXTRAS ? 1 : 0},
  };
  hosttest::EchoConsole(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hosttest::ClearConsole();
    hosttest::ResetExitCode();
    planning::RunAsked(c.ask);
    EXPECT_EQ(hosttest::ConsoleTexts(), c.said);
    EXPECT_EQ(hosttest::ExitCode(), c.status);
  }
  hosttest::EchoConsole(true);
  hosttest::ResetExitCode();
  hosttest::ClearConsole();
}

}  // namespace
