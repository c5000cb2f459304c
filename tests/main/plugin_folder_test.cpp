// The laid-out plug-in folder, loaded by the host program as an installed plug-in.
#include <cinema/cinema.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host_run.h"

namespace {

namespace fs = std::filesystem;

// The host program's start-up sync must not leave the machine: nothing listens on this
// loopback port.
[[maybe_unused]] const bool g_updateServerOffline = setenv("BW_UPDATE_SERVER", "127.0.0.1:1", 1) == 0;

using bwtest::HostRun;

HostRun Host(const std::string& args) {
  const std::string prefs = std::string(BW_TEST_OUTPUT_DIR) + "/plugin_folder_" + std::to_string(::getpid()) + ".bwp";
  HostRun r = bwtest::RunHostProgram(BWHOST_RUN,
                                     "--plugin \"" + std::string(BW_PLUGIN_DIR) + "\" --prefs \"" + prefs + "\" " + args,
                                     std::string(BW_TEST_OUTPUT_DIR) + "/plugin_folder");
  std::remove(prefs.c_str());
  return r;
}

TEST(PluginFolder, HoldsWhatTheInstalledPluginNeeds) {
  const fs::path root(BW_PLUGIN_DIR);
  for (const char* file : {"beamwright.so", "res/fonts/DejaVuSans.ttf", "res/description/projectorprefs.json",
                           "modules/kestrune/data/db/projectors.db.enc", "modules/kestrune/data/db/projectors.manifest"})
    EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
  EXPECT_TRUE(fs::is_directory(root / "res/icons"));
}

TEST(PluginFolder, TheHostListsTheTwentyRegistrationsInOrder) {
  const HostRun r = Host("--list");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> names = {
      "\"Custom Projector\"", "\"Tarsel Engine\"", "\"Projector Interaction\"", "\"Lux Meter\"", "\"OpenBox\"",
      "\"Lens Generator\"", "\"Frame\"", "\"Sonde\"", "\"Projector Builder\"", "\"Projector Catalog\"",
      "\"Projector Search\"", "\"Force Database Update\"", "\"Projector Configuration\"", "\"Test Pattern\"",
      "\"Projector DB Texture\"", "\"Luma Map\"", "\"Set Up Viewport And Render\"", "\"Projector Manager\"",
      "\"Installation Report\""};
  size_t at = r.out.find("\"Projector Throw Ratio Scale\"");
  ASSERT_NE(at, std::string::npos);
  for (const auto& name : names) {
    const size_t next = r.out.find(name, at);
    ASSERT_NE(next, std::string::npos) << name << " missing or out of order";
    at = next;
  }
  EXPECT_EQ(r.out.find("REFUSED"), std::string::npos);
}

// The README says how many registrations the main job lists; it lists them all.
TEST(PluginFolder, TheReadmeCountsTheRegistrationsTheHostLists) {
  const HostRun r = Host("--list");
  ASSERT_EQ(r.status, 0) << r.err;
  size_t listed = 0;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) listed += line.empty() ? 0 : 1;
  std::ifstream in(std::string(BW_SOURCE_DIR) + "/README.md");
  std::stringstream readme;
  readme << in.rdbuf();
  std::smatch m;
  const std::string text = readme.str();
  ASSERT_TRUE(std::regex_search(text, m, std::regex("lists the ([0-9]+) registrations in order")));
  EXPECT_EQ(std::stoul(m[1]), listed) << r.out;
}

TEST(PluginFolder, StartsAndShowsItsStartupMessages) {
  const HostRun r = Host("--time-limit 30");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Plugin path: " + std::string(BW_PLUGIN_DIR)), std::string::npos);
  EXPECT_NE(r.err.find("[Projector] db sync -- plugin root: " + std::string(BW_PLUGIN_DIR)), std::string::npos);
}

TEST(PluginFolder, LoadsTheDemoHallAndSavesItsBuiltProjectors) {
  const std::string demo = std::string(BW_SOURCE_DIR) + "/tests/projector/fixtures/demo_hall.bws";
  const std::string out = std::string(BW_TEST_OUTPUT_DIR) + "/demo_hall_saved_" + std::to_string(::getpid()) + ".bws";
  std::remove(out.c_str());
  const HostRun r = Host("--time-limit 30 --scene \"" + demo + "\" --save-scene \"" + out + "\"");
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  const std::string saved = text.str();
  // Every projector comes back built: its beam origin (60016) is written by its build.
  for (const char* name : {"\"Front Left\"", "\"Front Centre\"", "\"Front Right\"", "\"Side Stack\""})
    EXPECT_NE(saved.find(name), std::string::npos) << name;
  size_t built = 0;
  for (size_t at = saved.find("\"id\":60016"); at != std::string::npos; at = saved.find("\"id\":60016", at + 1)) ++built;
  EXPECT_EQ(built, 4u);
  // Their slide materials were made on the host's main thread and saved with them.
  EXPECT_NE(saved.find("\"Diapositive_Front Left\""), std::string::npos);
  EXPECT_EQ(r.err.find("not found; built from"), std::string::npos) << "every catalogue record is there";
  std::remove(out.c_str());
}

// The demo hall's picture from the host program: the loaded scene is framed, so its walls,
// floor and beams fill the view (the default camera alone would show a corner of it).
TEST(PluginFolder, TheDemoHallsPictureShowsTheHall) {
  const std::string demo = std::string(BW_SOURCE_DIR) + "/tests/projector/fixtures/demo_hall.bws";
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/demo_hall_view";
  fs::remove_all(dir);
  const HostRun r = Host("--time-limit 30 --scene \"" + demo + "\" --view-png \"" + dir + "\"");
  ASSERT_EQ(r.status, 0) << r.err;
  cinema::BaseBitmap* bmp = cinema::BaseBitmap::Alloc();
  ASSERT_EQ(bmp->Init(cinema::Filename(cinema::String(dir + "/view-0.png"))), cinema::IMAGERESULT::OK);
  int scene = 0, samples = 0;
  for (int y = 0; y < bmp->GetBh(); y += 8)
    for (int x = 0; x < bmp->GetBw(); x += 8) {
      cinema::UInt16 pr, pg, pb;
      bmp->GetPixel(x, y, &pr, &pg, &pb);
      scene += pr > 75 ? 1 : 0;  // lighter than the background (61)
      ++samples;
    }
  cinema::BaseBitmap::Free(bmp);
  EXPECT_GT(scene, samples / 4) << "the hall takes a good part of the picture";
}

// Width and height from a PNG file's header, 0 when it is none.
std::pair<unsigned, unsigned> PngSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[24] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head) || head[1] != 'P' || head[2] != 'N' || head[3] != 'G')
    return {0, 0};
  auto be = [&](int at) { return unsigned(head[at]) << 24 | unsigned(head[at + 1]) << 16 | unsigned(head[at + 2]) << 8 | head[at + 3]; };
  return {be(16), be(20)};
}

// The panel as the README shows it: the demo hall loaded, one of its projectors selected
// by name before the command runs. Its datasheet card shows the model's figures in bright
// text where an unbound panel shows a dim "No model selected".
TEST(PluginFolder, TheConfigurationPanelBindsToADemoProjectorSelectedByName) {
  const std::string demo = std::string(BW_SOURCE_DIR) + "/tests/projector/fixtures/demo_hall.bws";
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/config_window_bound_" + std::to_string(::getpid());
  fs::remove_all(dir);
  const HostRun r = Host("--time-limit 30 --scene \"" + demo + "\" --select \"Front Left\" --command 1069549 --window-png \"" +
                         dir + "\"");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("selected 1 object named \"Front Left\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("window 0 \"Projector Configuration\""), std::string::npos) << r.out;
  auto brightTextIn = [](const std::string& path) {
    cinema::BaseBitmap* bmp = cinema::BaseBitmap::Alloc();
    int bright = 0;
    if (bmp->Init(cinema::Filename(cinema::String(path))) == cinema::IMAGERESULT::OK)
      for (int y = 236; y < 264; ++y)
        for (int x = 12; x < 120; ++x) {
          cinema::UInt16 pr, pg, pb;
          bmp->GetPixel(x, y, &pr, &pg, &pb);
          bright += pr > 200 && pg > 200 && pb > 200 ? 1 : 0;
        }
    cinema::BaseBitmap::Free(bmp);
    return bright;
  };
  EXPECT_GT(brightTextIn(dir + "/window-0.png"), 20) << "the resolution of the bound projector's model";
  const HostRun unbound = Host("--time-limit 30 --command 1069549 --window-png \"" + dir + "/unbound\"");
  ASSERT_EQ(unbound.status, 0) << unbound.err;
  EXPECT_EQ(brightTextIn(dir + "/unbound/window-0.png"), 0);
  fs::remove_all(dir);
}

TEST(PluginFolder, TheConfigurationCommandOpensItsPanelWhosePictureIsWritten) {
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/config_window_" + std::to_string(::getpid());
  fs::remove_all(dir);
  const HostRun r = Host("--time-limit 30 --command 1069549 --window-png \"" + dir + "\"");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("window 0 \"Projector Configuration\""), std::string::npos) << r.out;
  const auto [w, h] = PngSize(dir + "/window-0.png");
  EXPECT_EQ(w, 380u);
  EXPECT_GE(h, 360u);
  EXPECT_FALSE(fs::exists(dir + "/window-1.png"));
  fs::remove_all(dir);
}

// A modal window: the host program lets it settle, pictures it and closes it as Cancel.
TEST(PluginFolder, TheCatalogueCommandsModalWindowIsPictured) {
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/catalog_window_" + std::to_string(::getpid());
  fs::remove_all(dir);
  const HostRun r = Host("--time-limit 30 --command 1068745 --window-png \"" + dir + "\"");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("window 0 \"Projector Catalog\""), std::string::npos) << r.out;
  const auto [w, h] = PngSize(dir + "/window-0.png");
  EXPECT_EQ(w, 380u);
  EXPECT_EQ(h, 460u);
  EXPECT_FALSE(fs::exists(dir + "/window-1.png"));  // closed before the run ended
  fs::remove_all(dir);
}

} // namespace
