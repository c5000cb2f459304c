// The Projector Search window opened by the host program from the installed
// plug-in folder: it finds the installed catalogue and is pictured.
#include <cinema/cinema.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host_run.h"

namespace {

namespace fs = std::filesystem;

TEST(SearchWindowProgram, OpensOnTheInstalledCatalogueAndIsPictured) {
  // The start-up sync must not leave the machine.
  setenv("BW_UPDATE_SERVER", "127.0.0.1:1", 1);
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/search_window/program";
  fs::remove_all(dir);
  const std::string prefs = dir + ".bwp";
  const bwtest::HostRun r = bwtest::RunHostProgram(
      BWHOST_RUN,
      "--plugin \"" + std::string(BW_PLUGIN_DIR) + "\" --prefs \"" + prefs +
          "\" --quiet --command 1069548 --window-png \"" + dir + "\"",
      std::string(BW_TEST_OUTPUT_DIR) + "/search_window_program");
  std::remove(prefs.c_str());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"Projector Search  [v7 - search and compare]\" written to"), std::string::npos)
      << r.out;
  cinema::BaseBitmap* bmp = cinema::BaseBitmap::Alloc();
  ASSERT_EQ(bmp->Init(cinema::Filename(cinema::String(dir + "/window-0.png"))), cinema::IMAGERESULT::OK);
  EXPECT_EQ(bmp->GetBw(), 1240);
  EXPECT_EQ(bmp->GetBh(), 860);
  // The header band ends on its accent line, and the first result is selected.
  auto near = [](int pr, int pg, int pb, int wr, int wg, int wb) {
    return std::abs(pr - wr) <= 1 && std::abs(pg - wg) <= 1 && std::abs(pb - wb) <= 1;
  };
  int accentRows = 0;
  int selectedRows = 0;
  for (int y = 0; y < 860; ++y) {
    cinema::UInt16 cr = 0, cg = 0, cb = 0;
    bmp->GetPixel(600, y, &cr, &cg, &cb);
    if (near(cr, cg, cb, 28, 63, 107)) ++accentRows;
  }
  for (int y = 240; y < 420; ++y) {
    cinema::UInt16 cr = 0, cg = 0, cb = 0;
    bmp->GetPixel(400, y, &cr, &cg, &cb);
    // The selection fill: the window's grey tinted a fifth towards the accent.
    if (cb > cr + 12) ++selectedRows;
  }
  EXPECT_EQ(accentRows, 1);
  EXPECT_GT(selectedRows, 15);
  cinema::BaseBitmap::Free(bmp);
}

}  // namespace
