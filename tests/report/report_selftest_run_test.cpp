// The report self-test's switches, its helpers, its fixed scene and model checks, and
// the start-up run without a scene, in the plug-in's own process.
#include "report/report_selftest_run.h"

#include <gtest/gtest.h>

#include <cinema/exit_code.h>
#include <cinema/general.h>
#include <cinema/bitmap.h>
#include <cinema/filename.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <vector>

#include "ground/plugin_registrations.h"
#include "plugin_fixture.h"
#include "report/report_scene.h"
#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"

#include <cinema/documentio.h>
#include <functional>

namespace cinema {
namespace {

namespace fs = std::filesystem;

// Empties the named folder but does not make it again, so the run under test has to create it. A
// test that needs the folder beforehand calls create_directories itself. Asking twice for one name
// wipes what the first call's user wrote, so each use takes its own name.
fs::path Out(std::string const& name) {
  const fs::path dir = fs::path(BW_TEST_OUTPUT_DIR) / "report_selftest_run" / name;
  fs::remove_all(dir);
  return dir;
}

// Binary mode keeps each byte as written. A file that cannot be opened reads as an empty string,
// so callers check for content before they take the log apart.
std::string ReadAll(fs::path const& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The switches are globals that outlive a test in this process. g_programStarted matters most:
// left true, it would make the next directory read from a command line run the self-test at once
// instead of waiting.
void ResetSwitches() {
  g_testOutDir.clear();
  g_testScene.clear();
  g_testRender = false;
  g_programStarted = false;
}

// Passes the vector's size as the argument count and adds no closing null entry. The const_cast
// only fits the char** parameter. The vector borrows its strings, so they must live until the call
// returns.
bool ReadCommandLine(std::vector<const char*> args) {
  return RunReportBuilderCommandLine(Int32(args.size()), const_cast<char**>(args.data()));
}

// One command line and the switch values it must leave behind. The expected return value has no
// field, because the loop derives it from dir.
struct SwitchCase {
  const char* what;
  std::vector<const char*> args;
  std::string dir;
  std::string scene;
  bool render;
};

TEST(ReportSelfTestSwitches, EachFormAsItReads) {
  const SwitchCase cases[] = {
      {"directory after the switch", {"host", "-bw_report_test", "D"}, "D", "", false},
      {"directory after =", {"host", "-bw_report_test=D"}, "D", "", false},
      {"= and nothing after it", {"host", "-bw_report_test="}, "", "", false},
      {"switch as the last argument", {"host", "-bw_report_test"}, "", "", false},
      {"next argument taken whatever it holds", {"host", "-bw_report_test", "-bw_report_render"},
       "-bw_report_render", "", false},
      {"the later directory wins", {"host", "-bw_report_test", "A", "-bw_report_test=B"}, "B", "", false},
      {"scene after the switch, then render", {"host", "-bw_report_scene", "S", "-bw_report_render"}, "", "S", true},
      {"scene after =", {"host", "-bw_report_scene=S.bws", "-bw_report_test", "D"}, "D", "S.bws", false},
      {"scene switch as the last argument", {"host", "-bw_report_scene"}, "", "", false},
      {"a null entry is skipped", {"host", nullptr, "-bw_report_test", "D"}, "D", "", false},
      {"a longer switch name is no switch", {"host", "-bw_report_testing", "D", "-bw_report_render=1"}, "", "", false},
      {"index 0 is read too", {"-bw_report_render"}, "", "", true},
  };
  for (SwitchCase const& c : cases) {
    SCOPED_TRACE(c.what);
    // Needed for each row, since reading a command line leaves alone the switches it does not
    // name; one row's directory would otherwise show up in the next.
    ResetSwitches();
    // The return value tells whether a directory is waiting, not whether a switch was recognised:
    // the row with scene S and render sets two switches and still expects false.
    EXPECT_EQ(ReadCommandLine(c.args), !c.dir.empty());
    EXPECT_EQ(g_testOutDir, c.dir);
    EXPECT_EQ(g_testScene, c.scene);
    EXPECT_EQ(g_testRender, c.render);
    // Reading must not mark the program as started. That is also why the directory is still there
    // to compare: it waits for the start instead of being run and consumed.
    EXPECT_FALSE(g_programStarted);
  }
  ResetSwitches();
}

TEST(ReportSelfTestSwitches, ReadingNeverClearsASwitch) {
  ResetSwitches();
  ReadCommandLine({"host", "-bw_report_test", "D", "-bw_report_scene", "S", "-bw_report_render"});
  // This line names only the scene, with an empty value, so the scene S is replaced by nothing
  // while directory and render stay. It returns true because the directory D from the first line
  // is still waiting.
  EXPECT_TRUE(ReadCommandLine({"host", "-bw_report_scene="}));
  EXPECT_EQ(g_testOutDir, "D");
  EXPECT_EQ(g_testScene, "");
  EXPECT_TRUE(g_testRender);
  ResetSwitches();
}

TEST(ReportSelfTestSwitches, NothingPendingRunsNothing) {
  ResetSwitches();
  // With no directory waiting the call reports false, yet it still sets g_programStarted, which
  // changes how a later command line is handled.
  EXPECT_FALSE(RunReportBuilderPendingTest());
  EXPECT_TRUE(g_programStarted);
  ResetSwitches();
}

// A directory that arrives once the program has started runs at once, and only once.
TEST(ReportSelfTestRun, AfterProgramStartRunsAtOnceWithoutScene) {
  ResetSwitches();
  const fs::path dir = Out("after_start");
  // Stands for the program start: nothing is waiting, so nothing runs, but from here on a
  // directory is acted on as soon as it is read.
  EXPECT_FALSE(RunReportBuilderPendingTest());
  // True although the directory is already used up when the call returns; the empty g_testOutDir
  // on the next line shows that the run took place inside this call.
  EXPECT_TRUE(ReadCommandLine({"host", "-bw_report_test", dir.c_str()}));
  EXPECT_TRUE(g_testOutDir.empty());

  const std::string log = ReadAll(dir / "report_test.txt");
  ASSERT_FALSE(log.empty());
  EXPECT_FALSE(fs::exists(dir / "report_progress.txt"));
  EXPECT_EQ(log.find("FAIL  "), std::string::npos) << log;
  // The expected ending is 12 characters long, two newlines around the ten of ALL PASSED. Without
  // this guard a shorter log would make the unsigned subtraction below wrap round and substr
  // throw.
  ASSERT_GE(log.size(), 12u);
  EXPECT_EQ(log.substr(log.size() - 12), "\nALL PASSED\n");
  // In order: model checks, font report, the four snapshots.
  const std::vector<std::string> marks = {
      "PASS  RbFixed(12.5, 2) == 12.50\n",
      "PASS  new ids stay clear of the loaded ones\n",
      "font ",
      "PASS  default.png written\n",
      "PASS  demo.pdf well formed \n",
      "PASS  demo_scrolled.pdf written \n",
      "PASS  demo_allvps.pdf well formed \n",
  };
  // Each search starts where the last mark was found, so a mark that stands too early counts as
  // missing. On a miss the position stays put, and one lost mark does not make the following ones
  // fail as well.
  std::size_t at = 0;
  for (std::string const& mark : marks) {
    const std::size_t found = log.find(mark, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << mark;
    if (found != std::string::npos) at = found;
  }
  for (const char* name : {"default", "demo", "demo_scrolled", "demo_allvps"}) {
    // The six blanks are the indent of a note line, and the leading [1-9] refuses a count of zero
    // pages.
    EXPECT_TRUE(std::regex_search(log, std::regex(std::string("\n      ") + name + ": [1-9][0-9]* page\\(s\\)\n")))
        << name;
    BaseBitmap* picture = BaseBitmap::Alloc();
    ASSERT_EQ(picture->Init(Filename(String((dir / (std::string(name) + ".png")).string()))), IMAGERESULT::OK);
    EXPECT_EQ(picture->GetBw(), 1332);
    EXPECT_EQ(picture->GetBh(), 1212);
    BaseBitmap::Free(picture);
    EXPECT_TRUE(fs::exists(dir / (std::string(name) + "_page1@2x.png")));
  }

  // A second "program started" finds the directory consumed.
  fs::remove(dir / "report_test.txt");
  // The log was deleted just before, so its absence afterwards proves that no second run took
  // place, rather than that one left the old file alone.
  EXPECT_FALSE(RunReportBuilderPendingTest());
  EXPECT_FALSE(fs::exists(dir / "report_test.txt"));
  ResetSwitches();
}

// A folder that cannot be made is said, not lost: the outcome and the console tell it.
TEST(ReportSelfTestRun, FolderThatCannotBeMadeIsReported) {
  const fs::path base = Out("not_a_folder");
  fs::create_directories(base);
  // The temporary stream closes at the end of this statement, so the file exists before the run.
  // No folder can be made beneath a regular file, which makes the failure certain without touching
  // permissions.
  std::ofstream(base / "file") << "a file, not a folder";
  RbSelfTestRequest request;
  request.outDir = (base / "file" / "out").string();
  const RbSelfTestOutcome outcome = RbRunSelfTest(request);
  EXPECT_FALSE(outcome.folderMade);
  EXPECT_FALSE(outcome.logWritten);
  EXPECT_GT(outcome.failures, 0);
  // Only the start of the line is compared; the reason that follows the colon is left open.
  EXPECT_TRUE(bwtest::ConsoleHasPrefix("Report self-test: the folder " + request.outDir + " cannot be made: "));
  EXPECT_TRUE(bwtest::ConsoleHasPrefix("Report self-test: " + request.outDir + "/report_test.txt could not be written"));
}

// Paths with control characters: each log line stays one line, and no escape sequence
// reaches a file or the console.
TEST(ReportSelfTestHelpers, PrintableEscapesControlCharacters) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain/path é.bws", "plain/path é.bws"},
      {"a\nb", "a\\x0ab"},
      {"\x1b[2J", "\\x1b[2J"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"tab\tdel\x7f", "tab\\x09del\\x7f"},
      {"c1 \xc2\x9b" "31m", "c1 \\u009b31m"},
      {"\xc2\xa0 kept", "\xc2\xa0 kept"},
      {"cut \xc2", "cut \xc2"},
  };
  for (auto const& c : cases) EXPECT_EQ(RbPrintable(c.in), c.out) << c.out;
}

TEST(ReportSelfTestRun, ControlCharactersInPathsAreEscapedInTheLogsAndTheConsole) {
  ResetSwitches();
  // The folder's own name holds an escape sequence and a newline, so the run has to create and use
  // the raw path while printing only the escaped one.
  const fs::path dir = Out("control") / "run\x1b[31m\nred";
  RbSelfTestRequest request;
  request.outDir = dir.string();
  // The scene does not exist, which brings its path into both files: the progress line for loading
  // it and the failed check in the log.
  request.scene = (Out("control_scene") / "missing\n\x1b[2J.bws").string();
  const RbSelfTestOutcome outcome = RbRunSelfTest(request);
  ASSERT_TRUE(outcome.logWritten);
  const std::string log = ReadAll(dir / "report_test.txt");
  const std::string progress = ReadAll(dir / "report_progress.txt");
  // Only the escape byte is searched for, because newlines rightly end the lines. That the path's
  // newline did not split a line is shown by the escaped text and the whole-file match below.
  for (std::string const* text : {&log, &progress}) EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
  EXPECT_NE(log.find("FAIL  scene loads: " + RbPrintable(request.scene)), std::string::npos) << log;
  EXPECT_NE(log.find("missing\\x0a\\x1b[2J.bws"), std::string::npos) << log;
  // One progress line, whole.
  EXPECT_TRUE(std::regex_match(progress, std::regex("[0-9]+\\.[0-9] s  loading [^\n]*missing\\\\x0a\\\\x1b\\[2J\\.bws\n")))
      << progress;

  // The loop at the end looks at every recorded console line, so the record is emptied here to
  // hold just what the blocked run says.
  hosttest::ClearConsole();
  const fs::path base = Out("control_file");
  fs::create_directories(base);
  std::ofstream(base / "file") << "a file, not a folder";
  RbSelfTestRequest blocked;
  blocked.outDir = (base / "file" / "x\n\x1b[2J").string();
  EXPECT_FALSE(RbRunSelfTest(blocked).logWritten);
  EXPECT_TRUE(bwtest::ConsoleHasPrefix("Report self-test: the folder " + RbPrintable(blocked.outDir) + " cannot be made: "));
  for (std::string const& line : hosttest::ConsoleTexts()) EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
}

// A run whose log cannot be written asks the application for a failing exit status.
TEST(ReportSelfTestRun, ALogThatCannotBeWrittenAsksForAFailingExitStatus) {
  ResetSwitches();
  // The exit status belongs to the whole process, so it starts from a known zero and is put back
  // before the test ends.
  SetExitCode(0);
  const fs::path base = Out("no_log");
  fs::create_directories(base);
  std::ofstream(base / "file") << "a file, not a folder";
  ASSERT_TRUE(ReadCommandLine({"host", "-bw_report_test", (base / "file" / "out").c_str()}));
  // Reading the switch only stored the directory, as ResetSwitches had cleared g_programStarted.
  // The status can change only with the run on the next line.
  EXPECT_EQ(hosttest::ExitCode(), 0);
  // True means that a waiting run was carried out, not that it succeeded; the failure shows in the
  // exit status alone.
  EXPECT_TRUE(RunReportBuilderPendingTest());
  EXPECT_NE(hosttest::ExitCode(), 0);
  SetExitCode(0);
  // A run that writes its log leaves the status alone.
  ResetSwitches();
  // The temporary path lives only until the end of this statement, so the switch must keep its own
  // copy of the text for the run that follows.
  ASSERT_TRUE(ReadCommandLine({"host", "-bw_report_test", Out("log_written").c_str()}));
  EXPECT_TRUE(RunReportBuilderPendingTest());
  EXPECT_EQ(hosttest::ExitCode(), 0);
  ResetSwitches();
}

// The exit status follows the checks: a run whose log is written but holds a failed check
// fails too, keeps the log's closing line, and says why on the console.
TEST(ReportSelfTestRun, FailedChecksAskForAFailingExitStatus) {
  struct Case {
    const char* what;
    bool sceneMissing;
    Int32 status;
    const char* lastLine;
  } const cases[] = {
      {"clean", false, 0, "ALL PASSED"},
      {"scene that does not load", true, 1, "1 FAILURE(S)"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSwitches();
    SetExitCode(0);
    hosttest::ClearConsole();
    // Each row gets its own folder, so the log read below cannot be one left by the other row. The
    // missing scene is named beside these folders, not inside one.
    const fs::path dir = Out(std::string("status_") + (c.sceneMissing ? "failed" : "clean"));
    const std::string missing = (dir.parent_path() / "missing.bws").string();
    // The entries point into dir and missing, which are both declared before the vector and
    // outlive the call.
    std::vector<const char*> args = {"host", "-bw_report_test", dir.c_str()};
    if (c.sceneMissing) args.insert(args.end(), {"-bw_report_scene", missing.c_str()});
    ASSERT_TRUE(ReadCommandLine(args));
    EXPECT_TRUE(RunReportBuilderPendingTest());
    EXPECT_EQ(hosttest::ExitCode(), c.status);
    const std::string log = ReadAll(dir / "report_test.txt");
    // Searching backwards from size - 2 steps over the closing newline and finds the one before
    // the last line; adding 1 drops it. For a log ending in a blank line and ALL PASSED the result
    // is that text with its newline. An empty log gives an empty string, which fails the
    // comparison.
    EXPECT_EQ(log.substr(log.rfind('\n', log.size() - 2) + 1), std::string(c.lastLine) + "\n");
    const std::string said = "Report self-test: 1 check(s) failed; see " + (dir / "report_test.txt").string();
    // Checked in both directions: the message must appear when the scene is missing and must stay
    // away after the clean run.
    EXPECT_EQ(bwtest::ConsoleHasPrefix(said), c.sceneMissing);
  }
  SetExitCode(0);
  ResetSwitches();
}

TEST(ReportSelfTestHelpers, Vec3Text) {
  EXPECT_EQ(Vec3Text(maxon::Vec3(-600, 300, 4200)), "-600.0 / 300.0 / 4200.0");
  // 0.25 is exact in binary, so it is a true tie, and it must go up to 0.3 where printf's usual
  // rounding gives 0.2. -0.04 rounds to zero and must print without a minus sign.
  EXPECT_EQ(Vec3Text(maxon::Vec3(0.25, -0.04, 1234.56)), "0.3 / 0.0 / 1234.6");
}

TEST(ReportSelfTestHelpers, PictureHashKnownAnswers) {
  // A null picture has a fixed hash of its own. The expected values are literals, so a change to
  // the hash or to the order of reading fails here even if equal pictures still hash alike.
  EXPECT_EQ(PictureHash(nullptr), 0x14650FB0739D0383ull);
  BaseBitmap* one = BaseBitmap::Alloc();
  ASSERT_EQ(one->Init(1, 1, 24), IMAGERESULT::OK);
  one->SetPixel(0, 0, 1, 2, 3);
  EXPECT_EQ(PictureHash(one), 0x43bb28d472168c80ull);
  BaseBitmap::Free(one);

  // A black 4 x 4 picture is read at (0,0), (3,0), (0,3) and (3,3) only.
  BaseBitmap* four = BaseBitmap::Alloc();
  ASSERT_EQ(four->Init(4, 4, 24), IMAGERESULT::OK);
  four->Clear(0, 0, 0);
  EXPECT_EQ(PictureHash(four), 0x315446a086a23133ull);
  // Neither this pixel nor the one at (2,3) is among the four that are read, although (2,3) lies
  // in a row that is, so the hash must not move.
  four->SetPixel(1, 1, 255, 255, 255);
  four->SetPixel(2, 3, 255, 0, 0);
  EXPECT_EQ(PictureHash(four), 0x315446a086a23133ull);
  // The smallest possible change, one step in one channel of a pixel that is read, has to change
  // the hash.
  four->SetPixel(3, 3, 0, 0, 1);
  EXPECT_NE(PictureHash(four), 0x315446a086a23133ull);
  BaseBitmap::Free(four);
}

TEST(ReportSelfTestFixedScene, ProjectorsCamerasAndRigs) {
  const RbSceneData scene = RbSelfTestFixedScene();
  EXPECT_EQ(scene.documentName, "halle_v12.c4d");
  EXPECT_EQ(scene.databaseVersion, "2026.09");
  // These two stop the test on a wrong size, because the lines below index up to the fourth
  // projector and the seventh camera.
  ASSERT_EQ(scene.projectors.size(), 4u);
  ASSERT_EQ(scene.cameras.size(), 7u);
  const char* keys[] = {"top", "view", "cam:audience", "proj:design1", "proj:design2", "proj:design3", "proj:design4"};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(scene.cameras[i].key, keys[i]);
  EXPECT_EQ(scene.cameras[6].menu, "Camera: from P4");
  EXPECT_EQ(scene.cameras[6].shortLabel, "From P4");
  EXPECT_EQ(scene.cameras[6].width, 1920);
  EXPECT_EQ(scene.cameras[6].height, 1200);
  EXPECT_EQ(scene.projectors[2].model, "PX-20K Laser");
  EXPECT_EQ(scene.projectors[3].hpb.y, -90);
  EXPECT_EQ(scene.projectors[3].group, "S3");

  RbProjectorInfo const& p1 = scene.projectors[0];
  // The product would accept two units side by side as well; it is the row of the second unit,
  // checked below, that makes this a stack.
  EXPECT_EQ(p1.rows * p1.columns, 2);
  EXPECT_TRUE(p1.rigConverges);
  ASSERT_EQ(p1.units.size(), 2u);
  EXPECT_EQ(p1.units[1].row, 1);
  // Compared exactly, so the scene has to hold these very numbers and not a computed result close
  // to them.
  EXPECT_EQ(p1.units[1].shiftY, 13.33);
  EXPECT_EQ(p1.units[1].hpb.y, 4.1);

  RbProjectorInfo const& p2 = scene.projectors[1];
  EXPECT_FALSE(p2.rigConverges);
  ASSERT_EQ(p2.units.size(), 2u);
  // The second rig covers the mixed case: its first unit falls 25.5 cm short in x while its
  // neighbour in column 1 does not. The third projector, further down, covers having no unit
  // lines.
  EXPECT_TRUE(p2.units[0].fallsShort);
  EXPECT_EQ(p2.units[0].shortfallCm, 25.5);
  EXPECT_TRUE(p2.units[0].shortX);
  EXPECT_EQ(p2.units[1].column, 1);
  EXPECT_FALSE(p2.units[1].fallsShort);
  EXPECT_TRUE(scene.projectors[2].units.empty());
}

// Counts the lines that begin with a check's prefix. rfind with position 0 can match only at the
// start of a line, so indented notes and a PASS inside a text are not counted.
int CheckLines(std::string const& log) {
  int n = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("PASS  ", 0) == 0 || line.rfind("FAIL  ", 0) == 0) ++n;
  return n;
}

TEST(ReportSelfTestUnitChecks, AllPassOnTheFixedScene) {
  TestLog log;
  UnitChecks(log, RbSelfTestFixedScene());
  // No failures would also be the result if a group of checks were never run, so the number of
  // lines is compared too.
  EXPECT_EQ(log.failures, 0) << log.output;
  // 3 number, 2 encoding, 1 metrics, 2 wrap, 6 frame, 5 rig table, 3 storage.
  EXPECT_EQ(CheckLines(log.output), 22) << log.output;
  EXPECT_EQ(log.output.rfind("PASS  RbFixed(12.5, 2) == 12.50\n", 0), 0u);
  EXPECT_NE(log.output.find("PASS  a single frame through a 1920 x 1080 projector has exactly its 16:9 shape\n"),
            std::string::npos);
}

TEST(ReportSelfTestSceneChecks, NoProjectorObjectsNoLines) {
  BaseDocument* doc = BaseDocument::Alloc();
  ASSERT_NE(doc, nullptr);
  TestLog log;
  // The scene passed in lists four projectors, two of them with unit lines, but the document is
  // empty. That no line appears shows that the checks follow the objects in the document, not the
  // table.
  SceneRigChecks(log, doc, RbSelfTestFixedScene());
  EXPECT_TRUE(log.output.empty());
  BaseDocument::Free(doc);
}

// The demo installation's two-high stack, read and then spoilt one way at a time: each
// way must fail the check that names it, and only the checks it spoils.
class SceneRigChecksTest : public ::testing::Test {
protected:
  void SetUp() override {
    bwtest::RegisterBuildPlugins(folder.path(), fs::path(BW_DEV_DB_DIR) / "projectors.db");
  }
  // These three settings belong to the process, not to the fixture, and would reach the tests that
  // follow. The scratch folder is a member and is destroyed only after this has run.
  void TearDown() override {
    projector_db_detail::SetDevelopmentCandidates({});
    projector_db_detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }

  bwtest::ScratchFolder folder{"selftest_rigs"};
};

using Spoil = std::function<void(std::vector<BaseObject*> const& machines, RbSceneData& scene)>;

// The machines the stack's generator built, in cache order.
std::vector<BaseObject*> BuiltMachines(BaseObject* projector) {
  // Stays empty for a null projector or one whose cache has not been built. The pointers belong to
  // that cache, so they must not be used after another build.
  std::vector<BaseObject*> machines;
  BaseObject* root = projector ? projector->GetCache() : nullptr;
  // Looks at the direct children of the cache's root only. A child counts as a machine if its
  // container holds STACK_UNIT_ROW; FindIndex gives a negative index when the entry is absent.
  for (BaseObject* child = root ? root->GetDown() : nullptr; child; child = child->GetNext())
    if (child->GetDataInstance()->FindIndex(STACK_UNIT_ROW) >= 0) machines.push_back(child);
  return machines;
}

TEST_F(SceneRigChecksTest, EachFaultFailsItsOwnCheck) {
  struct Case {
    const char* what;
    // Receives both sides of the comparison, so a row can alter either the built objects or the
    // table and leave the other as it was.
    Spoil spoil;
    std::vector<std::string> failed;  // the texts of the failed checks, in order
  };
  // In the count's message only machines that match a table line are built ones. A machine moved
  // to row 5 therefore fails twice: it has no line of its own, and the count drops to 1 against 2
  // lines.
  const Case cases[] = {
      {"as built", [](auto const&, RbSceneData&) {}, {}},
      {"a machine 1 cm off its lens exit (the rig faces along x)",
       [](auto const& m, RbSceneData&) {
         // The shift is along the machine's parent axis x. The rig has a heading of 90, so in the
         // world it shows in z, 400.0 becoming 399.0, while x stays at -244.0.
         Matrix ml = m[0]->GetMl();
         ml.off.x += 1.0;
         m[0]->SetMl(ml);
       },
       {"P4.0,0 lens exit is where the cache puts it: table -244.0 / 200.0 / 400.0 cache -244.0 / 200.0 / 399.0"}},
      {"a machine turned against the rig",
       [](auto const& m, RbSceneData&) {
         // A quarter turn about y. The offset is not touched, so the lens exit check still passes
         // and only the direction is found wrong.
         Matrix ml = m[1]->GetMl();
         ml.v1 = maxon::Vec3(0, 0, -1);
         ml.v3 = maxon::Vec3(1, 0, 0);
         m[1]->SetMl(ml);
       },
       {"P4.1,0 stands parallel to the rig"}},
      {"a machine line that points elsewhere",
       [](auto const&, RbSceneData& s) { s.projectors[3].units[0].hpb.y = 2.0; },
       {"P4.0,0 points where the rig points: table HPB 90.0 / 2.0 / 0.0 rig HPB 90.0 / 0.0 / 0.0"}},
      {"a built machine without its slot",
       [](auto const& m, RbSceneData&) { m[1]->GetDataInstance()->RemoveData(STACK_UNIT_ROW); },
       {"P4: one built machine per table line (1 built, 2 lines)"}},
      {"a built machine in a slot the table lacks",
       [](auto const& m, RbSceneData&) { m[1]->GetDataInstance()->SetInt32(STACK_UNIT_ROW, 5); },
       {"P4.5,0 built machine has a line in the table", "P4: one built machine per table line (1 built, 2 lines)"}},
      {"machine lines for a projector that built none",
       [](auto const&, RbSceneData& s) { s.projectors[0].units = s.projectors[3].units; },
       {"P1: one built machine per table line (0 built, 2 lines)"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    String error;
    // Loaded afresh for each row, because the spoiling changes the cached objects and would carry
    // over into the next case.
    bwtest::DocPtr doc(bwtest::LoadDemoHall(&error));
    ASSERT_TRUE(doc) << error.GetUtf8();
    // Builds the caches. Without this pass GetCache would have nothing to give and BuiltMachines
    // would find no machine.
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    RbSceneData scene = RbGatherScene(doc.get());
    const std::vector<BaseObject*> projectors = BwCollectProjectors(doc.get());
    ASSERT_EQ(projectors.size(), 4u);
    ASSERT_EQ(scene.projectors.size(), 4u);
    const std::vector<BaseObject*> machines = BuiltMachines(projectors[3]);
    ASSERT_EQ(machines.size(), 2u);
    // Comes after the scene has been gathered, so table and cache agree until one of them is
    // changed. No further pass may run before the checks, as it could rebuild the machines and
    // undo the change.
    c.spoil(machines, scene);

    TestLog log;
    SceneRigChecks(log, doc.get(), scene);
    std::vector<std::string> failed;
    std::istringstream lines(log.output);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("FAIL  ", 0) == 0) failed.push_back(line.substr(6));
    // Comparing the whole list also catches a check that fails without being named in the row, and
    // failures in the wrong order.
    EXPECT_EQ(failed, c.failed) << log.output;
    EXPECT_EQ(log.failures, int(c.failed.size()));
    EXPECT_NE(log.output.find("PASS  P4: the rig has been built\n"), std::string::npos) << log.output;
  }
}

}  // namespace
}  // namespace cinema
