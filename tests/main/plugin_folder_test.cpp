// The laid-out plug-in folder, loaded by the host program as an installed plug-in.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

TEST(PluginFolder, StartsAndShowsItsStartupMessages) {
  const HostRun r = Host("--time-limit 30");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Plugin path: " + std::string(BW_PLUGIN_DIR)), std::string::npos);
  EXPECT_NE(r.err.find("[Projector] db sync -- plugin root: " + std::string(BW_PLUGIN_DIR)), std::string::npos);
}

} // namespace
