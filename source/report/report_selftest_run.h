// The report self-test's start-up run: the switches that ask for it, the fixed scene it
// checks the model on, the checks of the model, layout, tables and of a loaded scene's
// rigs, and the run itself. Main thread only.
#pragma once

#include <cinema/cinema.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "report/report_model.h"
#include "report/report_selftest.h"

namespace cinema {

class BaseBitmap;

// The switches of a self-test still to run; read from the command line, and the output
// folder taken (emptied) by the run that starts from them.
extern std::string g_testOutDir;
extern std::string g_testScene;
extern bool g_testRender;
// Set by the first "program started" message: from then on a new switch starts its run at once.
extern bool g_programStarted;

// A probe render of the loaded scene, through its first projector.
struct RbProbeRender {
  const char* label;
  RbQuality quality;
  int engine;  // 0 the host's standard renderer; -1 as the quality decides
  bool pattern;
};
inline constexpr RbProbeRender kProbeRenders[] = {
    {"standard renderer, content", RbQuality::Realistic, 0, false},
    {"viewport renderer, content", RbQuality::Viewport, -1, false},
    {"standard renderer, test pattern", RbQuality::Realistic, 0, true},
    {"viewport renderer, test pattern", RbQuality::Viewport, -1, true},
};

// "x / y / z" with one decimal each.
std::string Vec3Text(maxon::Vec3 const& v);
// A fingerprint of a picture from every third pixel of every third row.
std::uint64_t PictureHash(BaseBitmap const* bitmap);

// The in-memory scene the model checks run on: four projectors, two of them rigs.
RbSceneData RbSelfTestFixedScene();

// Number format, text encoding, metrics, wrapping, frame layout, rig tables and the
// report's storage in a document.
void UnitChecks(TestLog& log, RbSceneData const& fixedScene);
// The rigs a loaded scene built against the snapshot's machine lines; `scene` is
// RbGatherScene(doc).
void SceneRigChecks(TestLog& log, BaseDocument* doc, RbSceneData const& scene);

// The progress file of the scene phase: each line is on disk before the run goes on.
class RbSelfTestProgress {
public:
  // Starts the clock.
  explicit RbSelfTestProgress(std::filesystem::path file);
  void WriteProgress(std::string const& text) const;

private:
  std::filesystem::path file;
  double start = 0.0;
};

// Hands the loaded scene to the host and the report window, which carries the test on.
void OpenReportWindowForSelfTest(BaseDocument* doc, std::filesystem::path const& outDir,
                                 RbSelfTestProgress const& progress, TestLog& log);
// Closes and frees the window a run left open.
void FreeReportSelfTestWindow();

struct RbSelfTestRequest {
  std::string outDir;
  std::string scene;  // empty for none
  bool render = false;
};

struct RbSelfTestOutcome {
  bool folderMade = false;  // the output folder is there
  bool logWritten = false;  // report_test.txt holds the log
  int failures = 0;
};

// The whole start-up run; what could not be written is also said on the console.
RbSelfTestOutcome RbRunSelfTest(RbSelfTestRequest const& request);

}  // namespace cinema
