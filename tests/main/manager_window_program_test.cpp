// The Projector Manager opened by the host program on the demo hall from the installed
// plug-in folder: the run ends idle although the window's timers repeat, and the window
// is pictured with the hall's projectors on its list.
#include <cinema/cinema.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host_run.h"

namespace {

namespace fs = std::filesystem;

TEST(ManagerWindowProgram, OpensOnTheDemoHallAndIsPictured) {
  setenv("BW_UPDATE_SERVER", "127.0.0.1:1", 1);
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/manager/program";
  fs::remove_all(dir);
  const std::string prefs = dir + ".bwp";
  const std::string demo = std::string(BW_SOURCE_DIR) + "/tests/projector/fixtures/demo_hall.bws";
  const bwtest::HostRun r = bwtest::RunHostProgram(
      BWHOST_RUN,
      "--plugin \"" + std::string(BW_PLUGIN_DIR) + "\" --prefs \"" + prefs + "\" --time-limit 30 --scene \"" + demo +
          "\" --quiet --command 1069967 --window-png \"" + dir + "\"",
      std::string(BW_TEST_OUTPUT_DIR) + "/manager_window_program");
  std::remove(prefs.c_str());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"Projector Manager\" written to"), std::string::npos) << r.out;
  cinema::BaseBitmap* bmp = cinema::BaseBitmap::Alloc();
  ASSERT_EQ(bmp->Init(cinema::Filename(cinema::String(dir + "/window-0.png"))), cinema::IMAGERESULT::OK);
  EXPECT_EQ(bmp->GetBw(), 500);
  EXPECT_EQ(bmp->GetBh(), 560);
  auto near = [](int pr, int pg, int pb, int wr, int wg, int wb) {
    return std::abs(pr - wr) <= 1 && std::abs(pg - wg) <= 1 && std::abs(pb - wb) <= 1;
  };
  // The header band ends on its accent line; four rows carry a green active check.
  int accentRows = 0;
  for (int y = 0; y < 60; ++y) {
    cinema::UInt16 cr = 0, cg = 0, cb = 0;
    bmp->GetPixel(250, y, &cr, &cg, &cb);
    if (near(cr, cg, cb, 28, 63, 107)) ++accentRows;
  }
  EXPECT_EQ(accentRows, 1);
  int checkedRows = 0;
  for (int y = 40; y < 300; ++y) {
    bool green = false;
    for (int x = 300; x < 420 && !green; ++x) {
      cinema::UInt16 cr = 0, cg = 0, cb = 0;
      bmp->GetPixel(x, y, &cr, &cg, &cb);
      green = near(cr, cg, cb, 127, 191, 106);
    }
    if (green) ++checkedRows;
  }
  EXPECT_GE(checkedRows, 4 * 4);  // a check is several pixels tall on each of four rows
  cinema::BaseBitmap::Free(bmp);
}

}  // namespace
