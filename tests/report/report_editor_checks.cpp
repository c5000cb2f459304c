// Plays the report editor's host: runs the scripted editor checks and the
// snapshots of the default and demo reports, writes the log as
// report_test.txt into the folder it is given, and exits non-zero when any
// check failed.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "report/report_selftest.h"
#include "report_fixture.h"

int main(int argc, char** argv) {
  using namespace cinema;
  const std::filesystem::path out = argc > 1 ? argv[1] : "report_selftest";
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "cannot create %s: %s\n", out.string().c_str(), ec.message().c_str());
    return 2;
  }
  const RbSceneData scene = testing::RichScene();
  TestLog log;
  EditorChecks(log, scene);

  RbRenderCache cache;
  RbReport demo = RbDemoReport(scene);
  Snapshot(out, "default", RbDefaultReport(scene), scene, cache, 0, 0, log);
  Snapshot(out, "demo", demo, scene, cache, 0, 0, log);
  Snapshot(out, "demo_scrolled", demo, scene, cache, 1e6, 1e6, log);
  RbReport allVps = demo;
  allVps.sections.front().blocks.push_back(RbMakeBlock(allVps, RbBlockType::AllVps, scene));
  Snapshot(out, "demo_allvps", allVps, scene, cache, 0, 0, log);

  const std::string text = log.Finished();
  std::ofstream file(out / "report_test.txt", std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  std::fputs(text.c_str(), stdout);
  // A log that cannot be written is a failed run, whatever it says.
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", (out / "report_test.txt").string().c_str());
    return 2;
  }
  return log.ExitCode();
}
