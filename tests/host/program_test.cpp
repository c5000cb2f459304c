// The host program end to end: it loads the test plug-in module from its folder and
// drives it through start-up, jobs, timers and shutdown.
#include <cinema/cinema.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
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

// Writes a scene file `name` into the folder `dir`, made afresh; the file's path.
std::string WriteScene(const std::string& dir, const std::string& name, const std::string& json) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/" + name;
  std::ofstream(path) << json;
  return path;
}

// A picture the host program wrote, freed at the end of the scope.
struct Picture {
  cinema::BaseBitmap* bmp = cinema::BaseBitmap::Alloc();
  Picture() = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  ~Picture() { cinema::BaseBitmap::Free(bmp); }
  cinema::IMAGERESULT Load(const std::string& path) { return bmp->Init(cinema::Filename(cinema::String(path))); }
  std::array<int, 3> At(int x, int y) const {
    cinema::UInt16 r, g, b;
    bmp->GetPixel(x, y, &r, &g, &b);
    return {r, g, b};
  }
};

// A colour expected at a place of a picture.
struct Probe {
  int x, y, r, g, b;
};

void ExpectPixels(const Picture& picture, std::initializer_list<Probe> probes) {
  for (const Probe& p : probes)
    EXPECT_EQ(picture.At(p.x, p.y), (std::array<int, 3>{p.r, p.g, p.b})) << p.x << "," << p.y;
}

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
      " 14 command        1999018 \"Test Modal\" help=\"Opens a modal window\"",
      " 15 command        1999019 \"Test Countdown\" help=\"Opens a window that closes itself\"",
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
      {kPlugin + " --scene", 1, "--scene needs a file"},
      {kPlugin + " --scene /nonexistent/hall.bws", 5,
       "cannot load the scene: cannot open \"/nonexistent/hall.bws\": No such file or directory"},
      {kPlugin + " --scene \"" BW_SOURCE_DIR "/tests/host/corpus/scene/bad_old_version.bws\"", 5,
       "cannot be loaded: scene file version -1 is not supported"},
      {kPlugin + " --scene \"" BW_SOURCE_DIR "/tests/host/corpus/scene/bad_not_an_object.bws\"", 5,
       "bad_not_an_object.bws\" is not a scene file\n"},
      {kPlugin + " --save-scene \"" BW_SOURCE_DIR "/README.md/inside.bws\"", 5, "cannot save the scene"},
      {kPlugin + " --view-png /proc/no-such-place", 6,
       "cannot write /proc/no-such-place/view-0.png: the folder /proc/no-such-place cannot be made: "},
      {kPlugin + " -bwtest_scene --render-png /proc/no-such-place", 6,
       "rendered, but cannot write /proc/no-such-place/render.png: the folder /proc/no-such-place cannot be made: "},
      {kPlugin + " --command 42", 7, "command 42 did not run"},
      {kPlugin + " --command 1999012 --window-png /proc/no-such-place", 6,
       "cannot write /proc/no-such-place/window-0.png: the folder /proc/no-such-place cannot be made: "},
      {kPlugin + " -bwtest_fail", 9, "the plug-in's run failed (it set exit code 3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const HostRun r = Host(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("(result 0)"), std::string::npos) << "a failure reads as success: " << r.err;
  }
}

// --help names the statuses the program returns: its pictures fail with 6 (the cases above).
TEST(HostProgram, HelpNamesTheStatusesTheProgramReturns) {
  const HostRun r = Host(kPlugin + " --help");
  EXPECT_EQ(r.status, 1);
  size_t pictures = 0;
  for (size_t at = r.err.find("(exit status 6 when that fails)"); at != std::string::npos;
       at = r.err.find("(exit status 6 when that fails)", at + 1))
    ++pictures;
  EXPECT_EQ(pictures, 3u) << r.err;
  EXPECT_EQ(r.err.find("exit status 5 when"), std::string::npos) << r.err;
  for (const char* status : {"5 scene not loaded or not saved", "6 the\nview, window or render pictures",
                             "8 no object carries a name given to --select", "9 the plug-in's run failed",
                             "10 memory ran out"})
    EXPECT_NE(r.err.find(status), std::string::npos) << status;
}

// A picture that cannot be written says what the system said about its file.
TEST(HostProgram, APictureThatCannotBeWrittenSaysWhy) {
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/host_program_blocked";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/view-0.png");
  const HostRun r = Host(kPlugin + " --quiet --view-png \"" + dir + "\"");
  EXPECT_EQ(r.status, 6);
  EXPECT_NE(r.err.find("cannot write " + dir + "/view-0.png: Is a directory"), std::string::npos) << r.err;
}

// A scene with one test object: the host program loads it before start-up ends, lets
// the core loop evaluate it, and saves it evaluated.
TEST(HostProgram, LoadsASceneEvaluatesItAndSavesIt) {
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/host_program_scene";
  const std::string in = WriteScene(dir, "in.bws", R"({"format": "beamwright-scene", "version": 1,
 "document": {"type": 5996, "name": "", "marker": "0000000000000000000000000000d001", "bits": 0, "data": []},
 "objects": [
  {"type": 1999010, "name": "Stage left", "marker": "0000000000000000000000000000d002", "bits": 0, "data": [],
   "matrix": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], "editorMode": 0, "renderMode": 0},
  {"type": 5100, "name": "Wall", "marker": "0000000000000000000000000000d003", "bits": 0, "data": [],
   "matrix": [[0, 0, 500], [1, 0, 0], [0, 1, 0], [0, 0, 1]], "editorMode": 0, "renderMode": 0,
   "points": [[0, 0, 0], [400, 0, 0], [400, 300, 0], [0, 300, 0]], "polygons": [[0, 1, 2, 3]]}]})");
  // Into a folder that does not exist yet.
  const std::string saved = dir + "/out/evaluated.bws";
  const HostRun r = Host(kPlugin + " --scene \"" + in + "\" --save-scene \"" + saved + "\"");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(r.err);
  auto at = [&](const std::string& text) {
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }) -
           lines.begin();
  };
  const auto loaded = at("Scene loaded: " + in);
  const auto started = at("[Test] host started");
  const auto active = at("[Test] active document starts with \"Stage left\"");
  const auto savedLine = at("Scene saved: " + saved);
  ASSERT_LT(savedLine, Lines(r.err).size()) << r.err;
  EXPECT_LT(loaded, started);
  EXPECT_LT(started, active);
  EXPECT_LT(active, savedLine);

  // The saved scene: the object was built (once, by the core loop; the save's own
  // pass finds nothing changed) and the mesh came through whole.
  // The object's type is registered only in the host program: read the file as text.
  std::ifstream file(saved);
  const nlohmann::json j = nlohmann::json::parse(file);
  const auto& objects = j["objects"];
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]["name"], "Stage left");
  const auto& data = objects[0]["data"];
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0]["id"], 1);
  EXPECT_EQ(data[0]["value"], 1);
  EXPECT_EQ(objects[1]["points"].size(), 4u);
  EXPECT_EQ(objects[1]["polygons"][0], nlohmann::json::array({0, 1, 2, 3}));
}

// Paths are bytes: a scene in a folder whose name is not UTF-8, under a name that is not
// either, loads and saves there; a file named with the replacement character beside it
// stays. Under a file-size limit the save fails and says so; the program lives on to
// tell it, and leaves no temporary.
TEST(HostProgram, SavesUnderTheBytesGivenAndFailsPastAFileSizeLimit) {
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/host_program_bytes";
  const std::string folder = dir + "/\xfe\xff";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(folder);
  const std::string in = folder + "/\xff\xfe.bws";
  // Many objects: the saved scene is far larger than what the program says.
  std::string objects;
  for (int i = 0; i < 400; ++i) {
    char marker[40];
    std::snprintf(marker, sizeof marker, "%032x", 0xd002 + i);
    objects += std::string(i ? "," : "") + R"({"type": 5140, "name": ")" + (i ? "Null" : "Marker") +
               R"(", "marker": ")" + marker + R"(", "bits": 0, "data": [], "editorMode": 0, "renderMode": 0,
      "matrix": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]]})";
  }
  std::ofstream(in) << R"({"format": "beamwright-scene", "version": 1,
 "document": {"type": 5996, "name": "", "marker": "0000000000000000000000000000d001", "bits": 0, "data": []},
 "objects": [)" + objects + "]}";
  const std::string lookalike = folder + "/\xef\xbf\xbd\xef\xbf\xbd.bws";
  std::ofstream(lookalike) << "another scene";
  const std::string out = folder + "/\xff\xfe-saved.bws";
  const HostRun r = Host(kPlugin + " --scene \"" + in + "\" --save-scene \"" + out + "\"");
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream saved(out);
  ASSERT_TRUE(saved.good());
  EXPECT_EQ(nlohmann::json::parse(saved)["objects"][0]["name"], "Marker");
  std::ifstream other(lookalike);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(other)), std::istreambuf_iterator<char>()), "another scene");

  // 32 blocks of the shell's ulimit are at most 32 KB: more than the program says, less
  // than the scene takes.
  // Into folders made for it: they go again with the save.
  const HostRun limited = bwtest::RunHostProgram(
      "sh", "-c 'ulimit -f 32; exec \"" + std::string(BWHOST_RUN) + "\" " + kPlugin + " --scene \"" + in +
                "\" --save-scene \"" + folder + "/new/limited.bws\"'",
      std::string(BW_TEST_OUTPUT_DIR) + "/host_program");
  EXPECT_EQ(limited.status, 5) << limited.err;
  // The message shows the name's bytes that are not UTF-8 as U+FFFD.
  EXPECT_NE(limited.err.find("cannot save the scene: cannot write \""), std::string::npos) << limited.err;
  EXPECT_NE(limited.err.find("/limited.bws\": File too large"), std::string::npos) << limited.err;
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) entries += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 3u) << "the scene, its saved copy and the file beside them; no temporary";
  EXPECT_FALSE(std::filesystem::exists(folder + "/new")) << "a save that did not happen leaves no folder";
  std::filesystem::remove_all(dir);
}

// A save into folders not there yet makes them by the same walk as the file: through a
// link another user planted in a shared folder it is refused before anything is made, in
// the folder the link leads to or anywhere else.
TEST(HostProgram, ASaveThroughAPlantedLinkMakesNoFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "making links of other users needs the superuser";
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/host_program_planted";
  const std::string in = WriteScene(dir, "in.bws", R"({"format": "beamwright-scene", "version": 1,
 "document": {"type": 5996, "name": "", "marker": "0000000000000000000000000000d001", "bits": 0, "data": []},
 "objects": []})");
  const std::string victim = dir + "/victim", out = dir + "/out";
  std::filesystem::create_directories(victim);
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(out.c_str(), 01777), 0);
  std::filesystem::create_symlink(victim, out + "/sub");
  ASSERT_EQ(::lchown((out + "/sub").c_str(), 65534, 65534), 0);
  const HostRun r = Host(kPlugin + " --quiet --scene \"" + in + "\" --save-scene \"" + out + "/sub/new1/new2/saved.bws\"");
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_NE(r.err.find("cannot save the scene: the folder \"" + out + "/sub/new1/new2\" cannot be made: it is a link "
                       "another user made in a shared folder, which the system does not follow"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(victim)) << "nothing is made where the link leads";
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(out)) entries += entry.path().filename() == "sub" ? 0 : 1;
  EXPECT_EQ(entries, 0u) << "nor beside it";
  std::filesystem::remove_all(dir);
}

TEST(HostProgram, AnUnreadablePluginFolderSaysWhy) {
  const std::filesystem::path folder = std::filesystem::path(BW_TEST_OUTPUT_DIR) /
                                       ("host_unreadable_plugin_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::none);
  // Permissions do not stop the superuser: the program then runs as nobody.
  const std::string program = ::geteuid() == 0 ? "setpriv" : BWHOST_RUN;
  const std::string asNobody = ::geteuid() == 0 ? std::string("--reuid=65534 --regid=65534 --clear-groups \"") +
                                                      BWHOST_RUN + "\" "
                                                : std::string();
  const HostRun r = bwtest::RunHostProgram(program, asNobody + "--plugin \"" + folder.string() + "\"",
                                           std::string(BW_TEST_OUTPUT_DIR) + "/host_program");
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  std::filesystem::remove(folder);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot read the plug-in folder " + folder.string() + ": Permission denied"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("plug-in modules"), std::string::npos) << r.err;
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
  Picture view;
  ASSERT_EQ(view.Load(dir + "/view-0.png"), cinema::IMAGERESULT::OK);
  EXPECT_EQ(view.bmp->GetBw(), 640);
  EXPECT_EQ(view.bmp->GetBh(), 480);
  // The editor camera looks at the origin: the floor fills the middle, the corner is background.
  const std::array<int, 3> centre = view.At(320, 240);
  EXPECT_GT(centre[0], 75);
  EXPECT_EQ(centre[0], centre[1]);
  EXPECT_LT(view.At(2, 2)[0], 70);
}

// --select picks objects by name before the commands run; a name that is not there ends
// the run before any command, saying which.
TEST(HostProgram, SelectsObjectsByNameBeforeTheCommandsRun) {
  const HostRun none = Host(kPlugin + " --command 1999012 -bwtest_scene");
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_NE(none.err.find("[Test] command runs with the selection: none"), std::string::npos) << none.err;

  const HostRun r = Host(kPlugin + " --command 1999012 --select Floor -bwtest_scene");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("bwhost-run: selected 1 object named \"Floor\""), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("[Test] command runs with the selection: Floor"), std::string::npos) << r.err;

  const HostRun missing = Host(kPlugin + " --command 1999012 --select Floor --select \"No such thing\" -bwtest_scene");
  EXPECT_EQ(missing.status, 8);
  EXPECT_NE(missing.err.find("no object named \"No such thing\" in the active document"), std::string::npos)
      << missing.err;
  EXPECT_EQ(missing.err.find("[Test] command runs"), std::string::npos) << "no command ran";
  EXPECT_EQ(Host(kPlugin + " --select").status, 1);
}

// --select also takes the label a plug-in's summary prints, "P<n> NAME": the object of that
// name that is the n-th of its type in the object tree.
TEST(HostProgram, SelectsAnObjectByItsLabel) {
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/host_program_labels";
  const auto object = [](int type, const std::string& name, int marker, const std::string& children = "") {
    return "{\"type\": " + std::to_string(type) + ", \"name\": \"" + name +
           "\", \"marker\": \"0000000000000000000000000000f0" + std::to_string(10 + marker) +
           "\", \"bits\": 0, \"data\": [], \"matrix\": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], "
           "\"editorMode\": 0, \"renderMode\": 0" +
           (type == 5100 ? ", \"points\": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], \"polygons\": [[0, 1, 2, 2]]" : "") +
           (children.empty() ? "" : ", \"children\": [" + children + "]") + "}";
  };
  const std::string scene = WriteScene(
      dir, "labels.bws",
      R"({"format": "beamwright-scene", "version": 1,
 "document": {"type": 5996, "name": "", "marker": "0000000000000000000000000000f001", "bits": 0, "data": []},
 "objects": [)" + object(5100, "Wall", 1, object(5103, "Cam", 2) + ", " + object(5100, "Floor", 3)) + ", " +
          object(5103, "Cam", 4) + ", " + object(5100, "Floor", 5) + "]}");
  struct Case {
    std::string label;
    int status;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"Floor", 0, "selected 2 objects named \"Floor\""},
      {"P2 Floor", 0, "selected \"Floor\" labelled \"P2 Floor\""},
      {"P3 Floor", 0, "selected \"Floor\" labelled \"P3 Floor\""},
      {"P1 Wall", 0, "selected \"Wall\" labelled \"P1 Wall\""},
      {"P2 Cam", 0, "selected \"Cam\" labelled \"P2 Cam\""},
      {"P1 Floor", 8, "no object named \"P1 Floor\""},
      {"P4 Floor", 8, "no object named \"P4 Floor\""},
      {"P3 Cam", 8, "no object named \"P3 Cam\""},
      {"Q2 Floor", 8, "no object named \"Q2 Floor\""},
      {"P Floor", 8, "no object named \"P Floor\""},
      {"P2  Floor", 8, "no object named \"P2  Floor\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const HostRun r = Host(kPlugin + " --scene \"" + scene + "\" --command 1999012 --select \"" + c.label + "\"");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.said), std::string::npos) << r.out << r.err;
    if (c.status == 0) {
      EXPECT_NE(r.err.find("[Test] command runs with the selection: " + c.label.substr(c.label.find(' ') + 1)), std::string::npos) << r.err;
    }
  }
}

// A loaded scene keeps no editor camera: its picture frames the scene's objects, here a
// wall far from where the default camera looks.
TEST(HostProgram, TheViewOfALoadedSceneFramesItsObjects) {
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/host_program_framed";
  const std::string in = WriteScene(dir, "far.bws", R"({"format": "beamwright-scene", "version": 1,
 "document": {"type": 5996, "name": "", "marker": "0000000000000000000000000000f001", "bits": 0, "data": []},
 "objects": [
  {"type": 5100, "name": "Far wall", "marker": "0000000000000000000000000000f002", "bits": 0, "data": [],
   "matrix": [[-9000, 2000, 12000], [1, 0, 0], [0, 1, 0], [0, 0, 1]], "editorMode": 0, "renderMode": 0,
   "points": [[0, 0, 0], [800, 0, 0], [800, 600, 0], [0, 600, 0]], "polygons": [[0, 1, 2, 3]]}]})");
  const HostRun r = Host(kPlugin + " --quiet --scene \"" + in + "\" --view-png \"" + dir + "\"");
  ASSERT_EQ(r.status, 0) << r.err;
  Picture view;
  ASSERT_EQ(view.Load(dir + "/view-0.png"), cinema::IMAGERESULT::OK);
  // The wall fills the middle of the picture; the corners show the background.
  int lit = 0;
  for (int y = 0; y < 480; y += 8)
    for (int x = 0; x < 640; x += 8) lit += view.At(x, y)[0] > 90 ? 1 : 0;
  EXPECT_GT(view.At(320, 240)[0], 90);
  EXPECT_LT(view.At(2, 2)[0], 70);
  EXPECT_GT(lit, 80 * 60 / 4) << "the wall takes a good part of the picture";
}

TEST(HostProgram, WritesEveryOpenWindowAsPngAfterTheRun) {
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/host_program/windows";
  std::filesystem::remove_all(dir);
  const HostRun r = Host(kPlugin + " --quiet --command 1999012 --window-png \"" + dir + "\"");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("window 0 \"Test Panel\" written to"), std::string::npos) << r.out;
  Picture window;
  ASSERT_EQ(window.Load(dir + "/window-0.png"), cinema::IMAGERESULT::OK);
  EXPECT_EQ(window.bmp->GetBw(), 200);
  // The swatch sits inside the window's border, its own size; the button below it.
  ExpectPixels(window, {{4, 4, 0, 128, 255}, {63, 33, 0, 128, 255}, {64, 4, 51, 51, 51}});
  EXPECT_GT(window.bmp->GetBh(), 30 + 8 + 10);
}

// --evaluate-on-worker: the passes after changes and before saving run off the main
// thread, as during playback; without it every pass runs on the main thread.
TEST(HostProgram, EvaluatesOnAWorkerThreadWhenAsked) {
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/host_program/worker_views";
  for (const bool worker : {true, false}) {
    SCOPED_TRACE(worker ? "worker" : "main");
    const HostRun r = Host(kPlugin + (worker ? " --evaluate-on-worker" : "") + " --view-png \"" + dir +
                           "\" --save-scene \"" + dir + "/saved.bws\" -bwtest_scene -bwtest_hook");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string offMain = "[Test] pass on the main thread: false";
    const std::string onMain = "[Test] pass on the main thread: true";
    EXPECT_EQ(r.err.find(offMain) != std::string::npos, worker) << r.err;
    EXPECT_NE(r.err.find(onMain), std::string::npos) << "the redraw's pass: " << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir + "/view-0.png"));
  }
}

// Scripted pointer steps drive the active tool through the active view: from the command
// line and from a script file, in order; bad steps are refused before anything runs.
TEST(HostProgram, HoversAndClicksInTheActiveViewDriveTheActiveTool) {
  const HostRun r = Host(kPlugin + " --tool 1999013 --hover \"10,20 30.5,40\" --click 50,60");
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t a = r.err.find("[Test] tool hover 10, 20");
  const size_t b = r.err.find("[Test] tool hover 30, 40");
  const size_t c = r.err.find("[Test] tool click 50, 60 with qualifiers 0");
  ASSERT_NE(a, std::string::npos) << r.err;
  ASSERT_NE(b, std::string::npos) << r.err;
  ASSERT_NE(c, std::string::npos) << r.err;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_NE(r.out.find("bwhost-run: hover at 30.5, 40 (cursor 4)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("bwhost-run: click at 50, 60 (cursor 4)"), std::string::npos) << r.out;

  const std::string script = std::string(BW_TEST_OUTPUT_DIR) + "/host_program/pointer.txt";
  std::filesystem::create_directories(std::string(BW_TEST_OUTPUT_DIR) + "/host_program");
  std::ofstream(script) << "# a hover, then a click with Shift\nhover 5 6\n\nclick 7 8 shift  # on the floor\n";
  const HostRun s = Host(kPlugin + " --tool 1999013 --pointer-script \"" + script + "\"");
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.err.find("[Test] tool hover 5, 6"), std::string::npos) << s.err;
  EXPECT_NE(s.err.find("[Test] tool click 7, 8 with qualifiers 1"), std::string::npos) << s.err;

  // Without --tool the host's move tool has the pointer: no tool of the plug-in hears it.
  const HostRun move = Host(kPlugin + " --click 50,60");
  ASSERT_EQ(move.status, 0) << move.err;
  EXPECT_EQ(move.err.find("[Test] tool"), std::string::npos) << move.err;

  std::ofstream(script) << "hover 5\n";
  const std::vector<std::string> bad = {
      " --hover 10", " --hover \"10,x\"", " --click", " --click nan,4", " --tool 1999013 --pointer-script \"" + script + "\"",
      " --pointer-script /no/such/file",
  };
  for (const std::string& args : bad) EXPECT_EQ(Host(kPlugin + args).status, 1) << args;
  EXPECT_EQ(Host(kPlugin + " --tool 1999099 --hover 1,1").status, 1);
}

// A modal window blocks its command: the host program lets it settle (its timer ticking),
// pictures it, and closes it; the run still ends idle although the window has a timer.
TEST(HostProgram, PicturesAModalWindowWithATimerAndEndsIdle) {
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/host_program/modal";
  std::filesystem::remove_all(dir);
  const HostRun r = Host(kPlugin + " --command 1999018 --window-png \"" + dir + "\" --time-limit 20");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("window 0 \"Test Modal\" written to"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("[Test] modal closed after some ticks"), std::string::npos) << r.err;
  Picture window;
  ASSERT_EQ(window.Load(dir + "/window-0.png"), cinema::IMAGERESULT::OK);
  EXPECT_EQ(window.bmp->GetBw(), 160);
  // The tree's border, the first row on the list's ground, the second selected.
  ExpectPixels(window, {{150, 8, 8, 8, 10}, {150, 29, 51, 115, 242}, {4, 4, 134, 134, 134}});
}

// A window left open counts as idle, unless the run is to wait for the windows to close.
// The time limit holds inside a message that runs long: the program ends while the
// message still runs, with the time-limit status.
TEST(HostProgram, TheTimeLimitEndsTheRunInsideALongMessage) {
  const HostRun r = Host(kPlugin + " -bwtest_stall --time-limit 1");
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("[Test] stall began"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("[Test] stall ended"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("time limit reached with work left"), std::string::npos) << r.err;
}

TEST(HostProgram, WaitsForAWindowToCloseItselfWhenAsked) {
  const HostRun waited = Host(kPlugin + " --command 1999019 --until-windows-close --time-limit 20");
  ASSERT_EQ(waited.status, 0) << waited.err;
  EXPECT_NE(waited.err.find("[Test] countdown closed itself"), std::string::npos) << waited.err;
  const HostRun idle = Host(kPlugin + " --command 1999019 --time-limit 20");
  ASSERT_EQ(idle.status, 0) << idle.err;
  EXPECT_EQ(idle.err.find("[Test] countdown closed itself"), std::string::npos) << idle.err;
}

} // namespace

// Renders through a named camera of a loaded scene into PNGs; an unknown name fails.
TEST(HostProgram, RendersTheSceneThroughANamedCamera) {
  const std::string dir = std::string(BW_TEST_OUTPUT_DIR) + "/host_program_render";
  const std::string in = WriteScene(dir, "in.bws", R"({"format": "beamwright-scene", "version": 1,
 "document": {"type": 5996, "name": "", "marker": "0000000000000000000000000000e001", "bits": 0, "data": []},
 "objects": [
  {"type": 5103, "name": "Cam", "marker": "0000000000000000000000000000e002", "bits": 0, "data": [],
   "matrix": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], "editorMode": 0, "renderMode": 0},
  {"type": 5100, "name": "Wall", "marker": "0000000000000000000000000000e003", "bits": 0, "data": [],
   "matrix": [[0, 0, 500], [1, 0, 0], [0, 1, 0], [0, 0, 1]], "editorMode": 0, "renderMode": 0,
   "points": [[-100, 100, 0], [100, 100, 0], [100, -100, 0], [-100, -100, 0]], "polygons": [[0, 1, 2, 3]]}]})");
  const HostRun r = Host(kPlugin + " --quiet --scene \"" + in + "\" --render-png \"" + dir + "\" --render-camera Cam");
  ASSERT_EQ(r.status, 0) << r.err;
  {
    Picture render;
    ASSERT_EQ(render.Load(dir + "/render-Cam.png"), cinema::IMAGERESULT::OK);
    EXPECT_EQ(render.bmp->GetBw(), 1280);
    EXPECT_EQ(render.bmp->GetBh(), 720);
    // The wall (200 units at 500, the frame 500 units across) fills the middle 512 pixels.
    EXPECT_EQ(render.At(640, 360)[0], 204);  // 0.8 grey lit head-on
    EXPECT_EQ(render.At(640 + 250, 360)[0], 204);
    EXPECT_EQ(render.At(640 + 262, 360)[0], 0);
  }

  // Without a name: through the render view's own camera.
  const HostRun plain = Host(kPlugin + " --quiet --scene \"" + in + "\" --render-png \"" + dir + "\"");
  ASSERT_EQ(plain.status, 0) << plain.err;
  Picture render;
  EXPECT_EQ(render.Load(dir + "/render.png"), cinema::IMAGERESULT::OK);
  EXPECT_EQ(render.bmp->GetBw(), 1280);

  const HostRun missing = Host(kPlugin + " --quiet --scene \"" + in + "\" --render-png \"" + dir + "\" --render-camera Nope");
  EXPECT_EQ(missing.status, 6);
  EXPECT_NE(missing.err.find("no camera named Nope"), std::string::npos) << missing.err;
}

namespace {

// Runs the host program on a scene; its exit status and the peak memory it used, in MB.
std::pair<int, long> LoadPeak(const std::string& scene) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(BWHOST_RUN, BWHOST_RUN, "--plugin", BWHOST_TEST_PLUGIN, "--scene", scene.c_str(), "--quiet",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return {-1, 0};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss / 1024};
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Files of tens of millions of empty lists: limits are checked while parsing, so none
// costs much more memory than its bytes (before, 255 MB of them peaked at 6.4 GB).
TEST(HostProgram, AHugeFileOfEmptyListsCostsLittleMemory) {
  // The sanitizers' shadow memory and quarantine would be measured too.
  if (kSanitized) GTEST_SKIP() << "memory is not measured under the address sanitizer";
  const std::string scene = std::string(BW_TEST_OUTPUT_DIR) + "/empty_lists_" + std::to_string(::getpid()) + ".bws";
  const std::string head = R"({"format":"beamwright-scene","version":1,)";
  struct Case {
    const char* what;
    std::string open, close;
    int status;
  };
  const Case cases[] = {
      {"a list of lists", "[", "[]]", 5},
      {"an object list of lists", head + R"("objects":[)", "[]]}", 0},
      {"a container of lists", head + R"("document":{"type":5996,"name":"","marker":"00000000000000000000000000000001","bits":0,"data":[)", "[]]}}", 0},
  };
  constexpr size_t kLists = 16u << 20;  // 48 MB of "[],"
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::ofstream out(scene, std::ios::binary | std::ios::trunc);
      out << c.open;
      const std::string chunk = [] {
        std::string t;
        for (int i = 0; i < 4096; ++i) t += "[],";
        return t;
      }();
      for (size_t i = 0; i < kLists / 4096; ++i) out << chunk;
      out << c.close;
    }
    const auto [status, peakMb] = LoadPeak(scene);
    EXPECT_EQ(status, c.status);
    EXPECT_LT(peakMb, 300) << "MB at the peak";
  }
  std::remove(scene.c_str());
}

// Memory that runs out in a main-thread job or in an evaluation, and stays out while the
// host says so (as with a scene too large for the machine): the failure is named and the
// run ends with its own status, never an abort. The test module caps its own address space
// before it takes the memory, and gives it back in a job queued behind.
TEST(HostProgram, MemoryThatRunsOutIsNamedAndFailsTheRun) {
  // The sanitizers reserve address space of their own and stop at a failed allocation.
  if (kSanitized) GTEST_SKIP() << "the address space cannot be capped under the address sanitizer";
  struct Case {
    const char* where;
    const char* said;
  } const cases[] = {
      {"job", "host: a main-thread job failed: out of memory\n"},
      {"evaluation", "Evaluation stopped: out of memory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const HostRun r = Host(kPlugin + " --quiet -bwtest_exhaust_" + c.where);
    EXPECT_EQ(r.status, 10) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bwhost-run: the run ran out of memory\n"), std::string::npos) << r.err;
  }
}

} // namespace
