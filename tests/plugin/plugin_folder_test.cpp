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

namespace {

namespace fs = std::filesystem;

// The host program's start-up sync must not leave the machine: nothing listens on this
// loopback port.
[[maybe_unused]] const bool g_updateServerOffline = setenv("BW_UPDATE_SERVER", "127.0.0.1:1", 1) == 0;

// What one run of the host leaves behind. The status stays -1 unless the run ends with a normal
// exit, so a check for 0 also fails when there is no exit code.
struct HostRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Blocks until the host ends. The arguments go to the shell unquoted, so "--time-limit 30" arrives
// as two words.
HostRun Host(const std::string& args) {
  // The process id keeps test processes running side by side off each other's files.
  const std::string base = std::string(BW_TEST_OUTPUT_DIR) + "/plugin_folder_" + std::to_string(::getpid());
  const std::string cmd = std::string("\"") + BWHOST_RUN + "\" --plugin \"" + BW_PLUGIN_DIR + "\" --prefs \"" + base +
                          ".bwp\" " + args + " >\"" + base + ".out\" 2>\"" + base + ".err\"";
  HostRun r;
  const int raw = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code, so it has to be unpacked before it can
  // be compared with 0.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  auto slurp = [](const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  r.out = slurp(base + ".out");
  r.err = slurp(base + ".err");
  // Removed only after both outputs are read. Dropping the preferences too keeps one run's
  // settings from reaching the next, which uses the same names.
  for (const char* ext : {".out", ".err", ".bwp"}) std::remove((base + ext).c_str());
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
  // The first of the twenty; the nineteen names above must follow it.
  size_t at = r.out.find("\"Projector Throw Ratio Scale\"");
  ASSERT_NE(at, std::string::npos);
  for (const auto& name : names) {
    // Each search starts at the previous match, so a name printed too early counts as missing. The
    // quotes keep "Frame" from matching inside a longer name.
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
