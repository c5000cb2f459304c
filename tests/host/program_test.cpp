// The host program end to end: it loads the test plug-in module from its folder and
// drives it through start-up, jobs, timers and shutdown.
#include <cinema/cinema.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <sstream>
#include <string>
#include <vector>

#include "host_run.h"

namespace {

using bwtest::HostRun;

HostRun Host(const std::string& args) {
  return bwtest::RunHostProgram(BWHOST_RUN, args, std::string(BW_TEST_OUTPUT_DIR) + "/host_program");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  return lines;
}

const std::string kPlugin = std::string("--plugin \"") + BWHOST_TEST_PLUGIN + "\"";

TEST(HostProgram, ListsRegistrationsInOrder) {
  const HostRun r = Host(kPlugin + " --list --quiet");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> expected = {
      "  1 datatype       1999001 \"Test Record\" disklevel=1",
      "  2 customgui      1999002 \"Test Record GUI\"",
      "  3 library        1999003 info=0x3e8",
      "  4 object         1999010 \"Test Object\" info=0x4 description=\"otest\" disklevel=1 icon",
      "  5 tag            1999011 \"Test Tag\" description=\"ttest\"",
      "  6 command        1999012 \"Test Command\" help=\"Runs nothing\" icon",
      "  7 tool           1999013 \"Test Tool\" help=\"Measures nothing\"",
      "  8 shader         1999014 \"Test Shader\" description=\"xtest\"",
      "  9 icon           1999014 icon",
      " 10 scenehook      1999015 \"Test Hook\" priority=3000 disklevel=1",
      " 11 videopost      1999016 \"Test Post\" description=\"vptest\" priority=500",
      " 12 description    1999017 \"testprefs\" description=\"testprefs\"",
      " 13 preferences    1999017 \"Test Preferences\" description=\"testprefs\"",
  };
  EXPECT_EQ(Lines(r.out), expected);
}

TEST(HostProgram, RunsStartUpJobsTimersAndShutdownInOrder) {
  const HostRun r = Host(kPlugin + " -bwtest_job g_bwtest_flag=true");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> test;
  for (const auto& l : Lines(r.err))
    if (l.rfind("[Test]", 0) == 0 || l.rfind("Plugin path:", 0) == 0) test.push_back(l);
  const std::vector<std::string> expected = {
      std::string("Plugin path: ") + BWHOST_TEST_PLUGIN,
      std::string("[Test] command line: --plugin ") + BWHOST_TEST_PLUGIN + " -bwtest_job g_bwtest_flag=true",
      "[Test] host started; flag true",
      "[Test] parallel sum 5050",
      "[Test] job ran on the main thread: true",
      "[Test] timer fired",
      "[Test] end of activity",
      "[Test] end",
  };
  EXPECT_EQ(test, expected);
}

TEST(HostProgram, ExitStatusTellsWhatFailed) {
  struct Case {
    std::string args;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", 1, "no plug-in given"},
      {"--plugin /nonexistent/plugin", 2, "no plug-in at /nonexistent/plugin"},
      {"--plugin \"" BW_SOURCE_DIR "/host\"", 2, "holds 0 plug-in modules"},
      {kPlugin + " --fail-registration 5 --list", 3, "the plug-in failed to start"},
      {kPlugin + " -bwtest_forever --time-limit 0.5", 4, "time limit reached"},
      {kPlugin + " --bogus", 1, "unknown option --bogus"},
      {kPlugin + " --view-png /proc/no-such-place", 5, "cannot write /proc/no-such-place/view-0.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const HostRun r = Host(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(HostProgram, AFailedRegistrationEndsTheChain) {
  const HostRun r = Host(kPlugin + " --fail-registration 5 --list --quiet");
  EXPECT_EQ(r.status, 3);
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_NE(lines[4].find("1999011 \"Test Tag\""), std::string::npos);
  EXPECT_NE(lines[4].find("REFUSED"), std::string::npos);
}

TEST(HostProgram, WritesEveryViewAsPngAfterTheRun) {
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/host_program/views";
  std::filesystem::remove_all(dir);
  const HostRun r = Host(kPlugin + " --quiet --view-png \"" + dir + "\" -bwtest_scene");
  ASSERT_EQ(r.status, 0) << r.err;
  cinema::BaseBitmap* bmp = cinema::BaseBitmap::Alloc();
  ASSERT_EQ(bmp->Init(cinema::Filename(cinema::String(dir + "/view-0.png"))), cinema::IMAGERESULT::OK);
  EXPECT_EQ(bmp->GetBw(), 640);
  EXPECT_EQ(bmp->GetBh(), 480);
  // The editor camera looks at the origin: the floor fills the middle, the corner is background.
  cinema::UInt16 cr, cg, cb, br, bg, bb;
  bmp->GetPixel(320, 240, &cr, &cg, &cb);
  bmp->GetPixel(2, 2, &br, &bg, &bb);
  EXPECT_GT(cr, 75);
  EXPECT_EQ(cr, cg);
  EXPECT_LT(br, 70);
  cinema::BaseBitmap::Free(bmp);
}

} // namespace
