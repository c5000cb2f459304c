// The report self-test's command-line switches and its start-up run.
#include "report/report_selftest_run.h"

#include "ground/hash_mix.h"
#include "ground/host_extras.h"
#include "ground/plugin_registrations.h"
#include "report/report_frame_render.h"
#include "report/report_builder_window.h"
#include "report/report_host_text.h"
#include "report/report_scene.h"

#include <cinema/general.h>
#include <cinema/bitmap.h>
#include <cinema/documentio.h>
#include <cinema/general.h>

#include <exception>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace cinema {

// Main thread only (the host's messages).
std::string g_testOutDir;
// Kept after a run, as is g_testRender: only the output folder is emptied, and the folder alone
// decides whether a run is pending.
std::string g_testScene;
bool g_testRender = false;
bool g_programStarted = false;

namespace {

namespace fs = std::filesystem;

// "-name value" (the next argument, whatever it holds) or "-name=value" (possibly empty).
// False when argv[i] is neither; a bare switch with nothing after it is neither.
bool ValueSwitch(char** argv, Int32 count, Int32& i, std::string_view name, std::string& out) {
  // argv[i] must not be null; ReadSwitches skips null entries before it calls here.
  const std::string_view a = argv[i];
  if (a == name) {
    if (i + 1 >= count || !argv[i + 1]) return false;
    // Moves the caller's index onto the value, so that the loop's own step goes past it and a
    // value that looks like a switch is not read as one.
    out = argv[++i];
    return true;
  }
  // The longer size keeps a[name.size()] in range, and the '=' test keeps a longer switch with the
  // same beginning from matching. "-bw_report_test=" passes with nothing after the sign and stores
  // an empty folder, which withdraws a pending run.
  if (a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=') {
    out = std::string(a.substr(name.size() + 1));
    return true;
  }
  return false;
}

// Goes through the arguments once, so a repeated value switch keeps its last value. A null vector
// reads nothing, and arguments that match no switch are passed over.
void ReadSwitches(Int32 count, char** vector) {
  for (Int32 i = 0; vector && i < count; ++i) {
    if (!vector[i]) continue;
    if (ValueSwitch(vector, count, i, "-bw_report_test", g_testOutDir)) continue;
    if (ValueSwitch(vector, count, i, "-bw_report_scene", g_testScene)) continue;
    // Matched as a whole word without a value; the command line can turn rendering on but not off
    // again.
    if (std::string_view(vector[i]) == "-bw_report_render") {
      g_testRender = true;
      continue;
    }
    // The planning run's folder is its own, whatever it holds: the run reads its switch.
    if (std::string_view(vector[i]) == "-bw_plan_run") ++i;
  }
}

// ---- the fixed scene ----

struct FixtureProjector {
  const char* model;
  double lumens;
  int resX, resY;
  double throwMin, throwMax;
  double powerW;
  maxon::Vec3 lens;
  // Degrees; the fixed scene stores it both as the projector's tilt and as the second component of
  // its HPB.
  double tilt;
  double throwCm, widthCm, heightCm;
  double lux;
  const char* group;
};

// The order counts: the entries become P1 to P4, and the fixed scene turns the first two into rigs
// by position. Each throw over its width lies within the entry's own throw range: 4200 / 1300 =
// 3.23 in 2.9 to 4.2, 3860 / 800 = 4.83 in 4.2 to 7.0, and 850 / 1000 = 0.85 in 0.75 to 0.95.
constexpr FixtureProjector kFixtureProjectors[] = {
    {"PX-30K Laser", 30000, 3840, 2400, 2.9, 4.2, 1150, {-600, 300, 4200}, 4.1, 4200, 1300, 810, 192, "S1 left"},
    {"PX-30K Laser", 30000, 3840, 2400, 2.9, 4.2, 1150, {600, 300, 4200}, 4.1, 4200, 1300, 810, 192, "S1 right"},
    {"PX-20K Laser", 20000, 3840, 2400, 4.2, 7.0, 850, {1800, 300, 3800}, 11.7, 3860, 800, 500, 178, "S2"},
    {"PX-12K Laser", 12000, 1920, 1200, 0.75, 0.95, 480, {0, 850, 900}, -90, 850, 1000, 625, 200, "S3"},
};

// Fills in the slot, offsets, shifts and HPB; the lens position and the shortfall fields keep
// their defaults, and a machine that falls short has those set by the caller.
RbStackUnit Machine(int index, int row, int column, double offsetX, double offsetY, double shiftX, double shiftY,
                    maxon::Vec3 const& hpb) {
  RbStackUnit u;
  u.index = index;
  u.row = row;
  u.column = column;
  u.offsetX = offsetX;
  u.offsetY = offsetY;
  u.shiftX = shiftX;
  u.shiftY = shiftY;
  u.hpb = hpb;
  return u;
}

// ---- the scene phase ----

double Seconds(double fromMs, double toMs) { return (toMs - fromMs) / 1000.0; }

void ProjectorNotes(TestLog& log, RbProjectorInfo const& p) {
  std::string line = p.label + " " + p.name + " | " + p.brand + " " + p.model + " | " + p.lens + " | " +
                     std::to_string(p.resX) + "x" + std::to_string(p.resY) + " | lux " + RbFixed(p.lux, 0) +
                     " | tilt " + RbFixed(p.tiltDeg, 1) + " | lens " + Vec3Text(p.position) + " cm | HPB " +
                     Vec3Text(p.hpb) + " | shift " + RbFixed(p.rigShiftX, 2) + " / " + RbFixed(p.rigShiftY, 2) +
                     " %" + " | rig " + std::to_string(p.rows) + "x" + std::to_string(p.columns) +
                     (p.rigConverges ? " fits" : " does not fit") + (p.rigCircleValid ? "" : ", no image circle");
  log.Note(line);
  // A projector that is no rig has nothing to add to its own line; from two machines on, each gets
  // a line below it.
  if (p.units.size() < 2) return;
  for (RbStackUnit const& u : p.units) {
    // Machines past z have no letter of their own; their index stands in.
    const std::string letter = u.index >= 0 && u.index < 26 ? std::string(1, char('a' + u.index))
                                                            : "#" + std::to_string(u.index);
    std::string m = "  " + p.label + "." + letter + " slot " + std::to_string(u.row) + "," +
                    std::to_string(u.column) + " | offset " + RbFixed(u.offsetX, 1) + " / " + RbFixed(u.offsetY, 1) +
                    " | lens " + Vec3Text(u.position) + " cm | HPB " + Vec3Text(u.hpb) + " | shift " +
                    RbFixed(u.shiftX, 2) + " / " + RbFixed(u.shiftY, 2) + " %";
    if (u.fallsShort) m += " | lands " + RbFixed(u.shortfallCm, 1) + " cm off";
    if (u.shortX) m += " H short";
    if (u.shortY) m += " V short";
    log.Note(m);
  }
}

// Renders one probe.
HostPtr<BaseBitmap> Probe(BaseDocument* doc, report::FrameRequest request, std::string& error) {
  // The request is taken by value, so the limit of 45 seconds holds for every probe without
  // touching what the caller passed.
  request.timeLimitSeconds = 45.0;
  return RbRenderFrame(doc, request, error);
}

// Needs at least one projector, since the camera is the first one's key; ScenePhase checks this
// before it calls.
void ProbeRenders(BaseDocument* doc, RbSceneData const& scene, fs::path const& outDir,
                  RbSelfTestProgress const& progress, TestLog& log) {
  const std::string camera = scene.projectors.front().key;
  int k = 0;
  for (RbProbeRender const& probe : kProbeRenders) {
    // Counted whether or not a picture comes back, so probe_3.png belongs to the third entry of
    // kProbeRenders even when the second gave none.
    ++k;
    // Written before the render starts: if the host hangs or dies in it, the last line of the
    // progress file names the probe.
    progress.WriteProgress(std::string("probe ") + probe.label + " from " + camera);
    std::string error;
    const double before = GeGetMilliSeconds();
    const HostPtr<BaseBitmap> picture =
        Probe(doc,
              {.cameraKey = camera,
               .width = 320,
               .height = 200,
               .quality = probe.quality,
               .patternKeys = probe.pattern ? std::vector<std::string>{camera} : std::vector<std::string>{},
               .engine = probe.engine},
              error);
    const std::string took = RbFixed(Seconds(before, GeGetMilliSeconds()), 2) + " s";
    const std::string got = picture ? "picture" : "no picture";
    progress.WriteProgress("  " + got + " in " + took + (error.empty() ? "" : " -- " + error));
    log.Note(std::string("probe ") + probe.label + ": " + got + " in " + took +
             (error.empty() ? "" : " (" + error + ")"));
    if (picture) SavePng(picture.get(), outDir / ("probe_" + std::to_string(k) + ".png"));
  }

  progress.WriteProgress("probe test pattern on / off from " + camera);
  std::string error;
  const HostPtr<BaseBitmap> card =
      Probe(doc, {.cameraKey = camera, .width = 320, .height = 200, .patternKeys = {camera}}, error);
  const HostPtr<BaseBitmap> content =
      Probe(doc, {.cameraKey = camera, .width = 320, .height = 200, .contentKeys = {camera}}, error);
  const bool both = card && content;
  // Both pictures must exist before their hashes count. A missing one hashes to the bare start
  // value, which would differ from a real picture's and let the check pass.
  log.Check(both && PictureHash(card.get()) != PictureHash(content.get()),
            "renders: 'Show test pattern' changes the picture (card vs content)");
  if (card) SavePng(card.get(), outDir / "probe_card.png");
  if (content) SavePng(content.get(), outDir / "probe_content.png");
  progress.WriteProgress(both ? std::string("  two pictures") : "  missing picture -- " + error);

  progress.WriteProgress("probe top view");
  // Emptied so that a message left by the card or content render is not reported again for the top
  // view.
  error.clear();
  const HostPtr<BaseBitmap> top = Probe(doc, {.cameraKey = "top", .width = 480, .height = 300}, error);
  const std::string report = RbTopViewReport();
  progress.WriteProgress(std::string("  ") + (top ? "picture" : "no picture") + " -- " + report +
                         (error.empty() ? "" : " -- " + error));
  log.Note("probe top view: " + report);
  if (top) SavePng(top.get(), outDir / "probe_top.png");
}

// Loads the scene, reads it as the report does and checks what it built; then either a
// snapshot of its demo report or the probe renders and the window. The document is
// freed here unless the window took it over.
void ScenePhase(RbSelfTestRequest const& request, fs::path const& outDir, TestLog& log) {
  // The log is written out only at the end of the whole run, so this file is what tells how far a
  // run got that never reached that point.
  const RbSelfTestProgress progress(outDir / "report_progress.txt");
  progress.WriteProgress("loading " + request.scene);
  String error;
  HostPtr<BaseDocument> doc(
      LoadDocument(Filename(String(request.scene)), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr, &error));
  const std::string why = Utf8(error);
  log.Check(doc != nullptr, "scene loads: " + request.scene + (!doc && !why.empty() ? " (" + why + ")" : ""));
  // The failed check is already counted, and returning here still lets RbRunSelfTest write the
  // log.
  if (!doc) return;

  progress.WriteProgress("loaded; building caches");
  // Runs animation, expressions and caches over the whole document. It has to come before
  // RbGatherScene and the rig checks, which read what the scene's objects built.
  doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE);
  progress.WriteProgress("caches built");

  const RbSceneData scene = RbGatherScene(doc.get());
  const std::string counts = std::to_string(scene.projectors.size()) + " projector(s), " +
                             std::to_string(scene.cameras.size()) + " camera choice(s)";
  log.Note("scene: " + counts + ", database " +
           (scene.databaseVersion.empty() ? std::string("unknown") : scene.databaseVersion));
  for (RbProjectorInfo const& p : scene.projectors) ProjectorNotes(log, p);
  SceneRigChecks(log, doc.get(), scene);
  progress.WriteProgress("scene read: " + counts);
  const RbReport demo = RbDemoReport(scene);

  // Without rendering, the phase ends with a snapshot of the demo report, and the return frees the
  // document through its HostPtr.
  if (!request.render) {
    progress.WriteProgress("snapshot");
    RbRenderCache cache;
    Snapshot(outDir, "scene", demo, scene, cache, 0, 0, log);
    return;
  }
  if (!scene.projectors.empty()) ProbeRenders(doc.get(), scene, outDir, progress, log);
  // Comes last because release() gives up ownership: from here on this function no longer holds
  // the document, so the probes that need it must be finished.
  OpenReportWindowForSelfTest(doc.release(), outDir, progress, log);
}

// The whole run, its failures caught: the host's message handler is no place for them.
RbSelfTestOutcome RunGuarded(RbSelfTestRequest const& request) {
  try {
    return RbRunSelfTest(request);
  } catch (std::exception const& e) {
    BwCriticalOutput("Report self-test stopped: @", String(RbPrintable(e.what())));
  } catch (...) {
    BwCriticalOutput("Report self-test stopped by an unknown error");
  }
  // A default outcome has logWritten false, so a run that threw is treated by
  // RunReportBuilderPendingTest like one without a log and sets the exit code.
  return {};
}

}  // namespace

std::string Vec3Text(maxon::Vec3 const& v) {
  return RbFixed(v.x, 1) + " / " + RbFixed(v.y, 1) + " / " + RbFixed(v.z, 1);
}

std::uint64_t PictureHash(BaseBitmap const* bitmap) {
  // Also the result for a null bitmap or one without rows, so callers must tell a missing picture
  // apart themselves.
  std::uint64_t h = 0x14650FB0739D0383ull;
  if (!bitmap || bitmap->GetBh() <= 0) return h;
  const Int32 w = bitmap->GetBw(), height = bitmap->GetBh();
  // Steps of three in both directions: a picture of 320 by 200 gives 107 columns and 67 rows, 7169
  // pixels. A change confined to the pixels between them does not alter the hash.
  for (Int32 y = 0; y < height; y += 3) {
    for (Int32 x = 0; x < w; x += 3) {
      UInt16 r = 0, g = 0, b = 0;
      bitmap->GetPixel(x, y, &r, &g, &b);
      const std::uint64_t v = (std::uint64_t(r) << 16) | (std::uint64_t(g) << 8) | std::uint64_t(b);
      h = FnvStep(h, v);
    }
  }
  return h;
}

RbSceneData RbSelfTestFixedScene() {
  RbSceneData scene;
  scene.documentName = "halle_v12.c4d";
  scene.databaseVersion = "2026.09";
  // These three come first, and the loop below adds one camera per projector, seven in all. A
  // projector's camera carries the projector's own key, the same key the probe renders pass as
  // cameraKey.
  scene.cameras = {{"top", "Camera: top view", "Top view", 0, 0},
                   {"view", "Camera: current viewport", "Viewport", 0, 0},
                   {"cam:audience", "Camera: audience view", "Audience view", 0, 0}};
  int n = 0;
  for (FixtureProjector const& f : kFixtureProjectors) {
    ++n;
    RbProjectorInfo p;
    p.label = "P" + std::to_string(n);
    p.name = "Projector " + std::to_string(n);
    p.key = "proj:design" + std::to_string(n);
    p.custom = false;
    p.model = f.model;
    p.lumens = f.lumens;
    p.resX = f.resX;
    p.resY = f.resY;
    p.throwMin = f.throwMin;
    p.throwMax = f.throwMax;
    p.powerW = f.powerW;
    p.position = f.lens;
    p.hasTilt = true;
    p.tiltDeg = f.tilt;
    p.hpb = maxon::Vec3(0, f.tilt, 0);
    p.throwCm = f.throwCm;
    p.widthCm = f.widthCm;
    p.heightCm = f.heightCm;
    p.lux = f.lux;
    p.group = f.group;
    p.active = true;
    p.emits = true;
    scene.projectors.push_back(p);
    scene.cameras.push_back({p.key, "Camera: from " + p.label, "From " + p.label, f.resX, f.resY});
  }

  // References into the vector are taken only after the loop, as a later push_back could move the
  // elements and leave them dangling.
  RbProjectorInfo& p1 = scene.projectors[0];
  p1.rows = 2;
  p1.columns = 1;
  p1.rigCircleValid = true;
  p1.rigShiftX = 12.0;
  p1.rigShiftY = 18.5;
  // Two rows, 42 apart in offset. Their vertical shifts lie about 5.2 either side of the rig's
  // 18.5: 23.66 for the offset of -21 and 13.33 for 21.
  p1.units = {Machine(0, 0, 0, 0, -21, 12.0, 23.66, p1.hpb), Machine(1, 1, 0, 0, 21, 12.0, 13.33, p1.hpb)};

  RbProjectorInfo& p2 = scene.projectors[1];
  p2.rows = 1;
  p2.columns = 2;
  p2.rigConverges = false;
  p2.rigCircleValid = true;
  p2.rigShiftX = -12.0;
  p2.rigShiftY = 18.5;
  // The machine that cannot reach. The other one's -5.07 is 6.93 from the rig's -12, so the
  // mirrored shift here would be -18.93. It stops at -15, 3.93 % short, and 3.93 % of half the
  // 1300 cm picture width is about the 25.5 cm entered below.
  RbStackUnit a = Machine(0, 0, 0, -45, 0, -15.0, 18.5, p2.hpb);
  a.fallsShort = true;
  a.shortfallCm = 25.5;
  a.shortX = true;
  p2.units = {a, Machine(1, 0, 1, 45, 0, -5.07, 18.5, p2.hpb)};
  return scene;
}

RbSelfTestProgress::RbSelfTestProgress(fs::path path) : file(std::move(path)), start(GeGetMilliSeconds()) {}

void RbSelfTestProgress::WriteProgress(std::string const& text) const { AppendProgressLine(file, start, text); }

// The window the run opened carries the test on after the run returned; it lives until the
// next run or the end of the plug-in's activity. One that did not open is freed at once.
namespace {
std::unique_ptr<ReportBuilderDialog> g_testWindow;
}  // namespace

void OpenReportWindowForSelfTest(BaseDocument* doc, fs::path const& outDir, RbSelfTestProgress const& progress,
                                 TestLog& log) {
  progress.WriteProgress("opening the Report Builder window");
  // From here on the host owns the scene.
  InsertBaseDocument(doc);
  SetActiveDocument(doc);
  // The window of an earlier run is closed and freed before the new one is created, so at most one
  // test window exists.
  FreeReportSelfTestWindow();
  // Without memory this gives null instead of throwing, which the check below then records as a
  // failed opening.
  auto window = std::unique_ptr<ReportBuilderDialog>(new (std::nothrow) ReportBuilderDialog());
  const bool opened = window && window->Open(DLG_TYPE::ASYNC, 0, -1, -1, 1332, 1212, 0);
  log.Check(opened, "window: the Report Builder opens on the scene");
  if (opened) {
    window->StartSelfTest(outDir);
    // An asynchronous window is still open when this function returns, so its dialog object must
    // outlive the local pointer.
    g_testWindow = std::move(window);
  }
  log.Note("renders run in the window: see dialog_test.txt and dialog_progress.txt");
}

void FreeReportSelfTestWindow() {
  // Closed before it is freed, so the host is not left with an open window whose object is gone.
  // Does nothing when no window was kept.
  if (g_testWindow && g_testWindow->IsOpen()) g_testWindow->Close();
  g_testWindow.reset();
}

// Runs the checks on the fixed scene first, then its snapshots, then the loaded scene if one was
// asked for, all into one log that is written last. A folder that cannot be made counts as a
// failure but does not stop the checks.
RbSelfTestOutcome RbRunSelfTest(RbSelfTestRequest const& request) {
  RbSelfTestOutcome outcome;
  const fs::path outDir(request.outDir);
  std::error_code made;
  fs::create_directories(outDir, made);
  std::error_code seen;
  // Decides by what is there, not by the result of the creation: a folder that already existed is
  // fine, while a plain file of that name is not and gives the "not a folder" message.
  outcome.folderMade = fs::is_directory(outDir, seen);
  if (!outcome.folderMade)
    BwCriticalOutput("Report self-test: the folder @ cannot be made: @", String(RbPrintable(request.outDir)),
                     String(made ? made.message() : std::string("it is not a folder")));

  TestLog log;
  if (!outcome.folderMade) log.Check(false, "output folder " + request.outDir + " can be made");
  const RbSceneData fixed = RbSelfTestFixedScene();
  EditorChecks(log, fixed);
  UnitChecks(log, fixed);
  {
    RbCanvas canvas;
    // The tiny canvas is begun only for the font report it leaves, which goes into the log; End is
    // called only after a Begin that succeeded.
    if (canvas.Begin(4, 4)) canvas.End();
    log.output += canvas.fontReport;
  }
  {
    RbRenderCache cache;
    RbReport demo = RbDemoReport(fixed);
    // The version text holds a long dash, so the demo snapshots also carry a character outside
    // ASCII.
    demo.meta.version = "v1.2 \u2014 13 Sept 2026";
    Snapshot(outDir, "default", RbDefaultReport(fixed), fixed, cache, 0, 0, log);
    Snapshot(outDir, "demo", demo, fixed, cache, 0, 0, log);
    Snapshot(outDir, "demo_scrolled", demo, fixed, cache, 700, 860, log);
    // A copy, so the extra block does not change the demo report; without a section there is
    // nowhere to add it, and the snapshot shows the plain demo.
    RbReport allVps = demo;
    if (!allVps.sections.empty())
      allVps.sections.front().blocks.push_back(RbMakeBlock(allVps, RbBlockType::AllVps, fixed));
    Snapshot(outDir, "demo_allvps", allVps, fixed, cache, 520, 0, log);
  }
  if (!request.scene.empty()) ScenePhase(request, outDir, log);

  // Read after every phase has reported, so it covers the fixed scene, the snapshots and the
  // loaded scene together.
  outcome.failures = log.failures;
  const fs::path file = outDir / "report_test.txt";
  outcome.logWritten = log.WriteTo(file);
  if (outcome.logWritten && log.failures > 0)
    BwCriticalOutput("Report self-test: @ check(s) failed; see @", String(std::to_string(log.failures)),
                     String(RbPrintable(file.string())));
  if (!outcome.logWritten)
    BwCriticalOutput("Report self-test: @ could not be written (@ failure(s))",
                     String(RbPrintable(file.string())), String(std::to_string(log.failures)));
  return outcome;
}

Bool RunReportBuilderCommandLine(Int32 count, char** vector) {
  // A switch that cannot be stored ends the reading; the run still starts, after it.
  try {
    ReadSwitches(count, vector);
  } catch (...) {
    maxon::ApplicationOutput("Report self-test: the command line could not be read whole");
  }
  // Taken before the run below, which empties the folder; read afterwards, it would report nothing
  // pending.
  const bool pending = !g_testOutDir.empty();
  if (g_programStarted) (void)RunReportBuilderPendingTest();
  return pending;
}

Bool RunReportBuilderPendingTest() {
  // Set even when no run is pending, so that switches arriving later start theirs from
  // RunReportBuilderCommandLine.
  g_programStarted = true;
  if (g_testOutDir.empty()) return false;
  RbSelfTestRequest request;
  request.outDir = g_testOutDir;
  request.scene = g_testScene;
  request.render = g_testRender;
  // Emptied before the run starts, so that a further call, even one made during the run, does not
  // start it again; the request holds its own copy.
  g_testOutDir.clear();
  // A run whose log is missing, or whose checks failed, must not pass for a clean one.
  const RbSelfTestOutcome outcome = RunGuarded(request);
  // Success leaves the exit code as it was. The return value below only says that a run took
  // place, not that it passed.
  if (!outcome.logWritten || outcome.failures > 0) BwSetExitCode(1);
  return true;
}

}  // namespace cinema
