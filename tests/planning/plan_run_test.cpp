// The planning run as the host program runs it for a user: a run that cannot be done
// says why and ends the program with a failure status; a run of the demo hall sums its
// lit areas as its images cover the walls.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_run.h"
#include "scene_json.h"

namespace {

namespace fs = std::filesystem;

// The start-up sync must not leave the machine: nothing listens on this loopback port.
[[maybe_unused]] const bool g_updateServerOffline = setenv("BW_UPDATE_SERVER", "127.0.0.1:1", 1) == 0;

const std::string kDemo = std::string(BW_SOURCE_DIR) + "/tests/projector/fixtures/demo_hall.bws";
const std::string kNoProjectors = std::string(BW_SOURCE_DIR) + "/tests/host/corpus/scene/ok_minimal.bws";
constexpr int kPluginRunFailed = 9;

fs::path Out(const std::string& name) {
  const fs::path dir = fs::path(BW_TEST_OUTPUT_DIR) / "plan_run_status" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

bwtest::HostRun Host(const fs::path& dir, const std::string& args) {
  return bwtest::RunHostProgram(BWHOST_RUN,
                                "--plugin \"" + std::string(BW_PLUGIN_DIR) + "\" --prefs \"" + (dir / "prefs.bwp").string() +
                                    "\" --time-limit 300 " + args,
                                (dir / "run").string());
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs that cannot plan: each says why after "Planning run failed:", writes no report,
// leaves no folder it made, and the host program ends with the plug-in's failure status.
TEST(PlanRun, ARunThatCannotPlanSaysWhyAndFails) {
  struct Case {
    std::string name;
    std::string args;  // after the folder is known as DIR
    std::string said;
  };
  const std::vector<Case> cases = {
      {"folder", "--scene \"" + kDemo + "\" -bw_plan_run \"" + std::string(BW_SOURCE_DIR) + "/README.md/plan\"",
       "Planning run failed: The folder " + std::string(BW_SOURCE_DIR) + "/README.md/plan cannot be made: Not a directory"},
      {"bare", "--scene \"" + kDemo + "\" -bw_plan_run",
       "Planning run failed: -bw_plan_run needs the folder to plan into (-bw_plan_run DIR)"},
      {"empty", "--scene \"" + kDemo + "\" -bw_plan_run=", "Planning run failed: -bw_plan_run needs the folder"},
      // The folders it made for the run go again.
      {"nothing", "--scene \"" + kNoProjectors + "\" -bw_plan_run DIR/new1/plan",
       "Planning run failed: Nothing to plan: the scene holds no projector."},
      // A quiet console keeps its other lines to itself, never the reason.
      {"nothing_quiet", "--quiet --scene \"" + kNoProjectors + "\" -bw_plan_run DIR",
       "Planning run failed: Nothing to plan: the scene holds no projector."},
      {"bare_quiet", "--quiet --scene \"" + kDemo + "\" -bw_plan_run",
       "Planning run failed: -bw_plan_run needs the folder to plan into (-bw_plan_run DIR)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Out(c.name);
    std::string args = c.args;
    if (const size_t at = args.find(" DIR"); at != std::string::npos) args.replace(at + 1, 3, "\"" + dir.string() + "\"");
    const bwtest::HostRun r = Host(dir, args);
    EXPECT_EQ(r.status, kPluginRunFailed) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bwhost-run: the plug-in's run failed"), std::string::npos) << r.err;
    const bool quiet = c.args.rfind("--quiet", 0) == 0;
    EXPECT_EQ(r.err.find("Scene loaded: ") != std::string::npos, !quiet) << r.err;
    EXPECT_FALSE(fs::exists(dir / "installation_report.pdf"));
    EXPECT_FALSE(fs::exists(dir / "summary.txt"));
    EXPECT_FALSE(fs::exists(dir / "new1"));
  }
}

// The summary's lit area of a surface, in m2; -1 when it has no such line.
double LitArea(const std::string& summary, const std::string& surface) {
  std::smatch m;
  if (!std::regex_search(summary, m, std::regex("\n  " + surface + ": ([0-9.]+) m2 lit of "))) return -1.0;
  return std::stod(m[1]);
}

// The demo hall planned into a folder where one picture cannot go: the run goes on, writes
// its report and summary, names the file and the reason, and fails. Its summary's lit areas
// are those of the images: three 5.20 x 2.925 m pictures tiling the 14 m front wall with
// 0.80 m blends, and the stack's 4.80 x 3.00 m picture on the side wall.
TEST(PlanRun, APictureThatCannotBeWrittenFailsTheRunAndTheLitAreasAreTheImages) {
  const fs::path dir = Out("blocked");
  fs::create_directories(dir / "render-top.png");
  const bwtest::HostRun r = Host(dir, "--quiet --scene \"" + kDemo + "\" -bw_plan_run \"" + dir.string() + "\"");
  EXPECT_EQ(r.status, kPluginRunFailed) << r.err;
  const std::string summary = ReadAll(dir / "summary.txt");
  ASSERT_FALSE(summary.empty()) << r.err;
  EXPECT_NE(summary.find("First problem: render-top.png cannot be written: Is a directory"), std::string::npos)
      << summary;
  EXPECT_TRUE(fs::exists(dir / "installation_report.pdf"));

  struct Surface {
    const char* name;
    double area;  // m2
  };
  for (const Surface& s : {Surface{"Front Wall", (3 * 5.20 - 2 * 0.80) * 5.20 * 9 / 16}, Surface{"Side Wall", 4.80 * 3.00}}) {
    SCOPED_TRACE(s.name);
    EXPECT_NEAR(LitArea(summary, s.name), s.area, s.area * 0.005) << summary;
  }
  // The two blends of the front wall, counted apart with their unblended lux.
  EXPECT_TRUE(std::regex_search(summary, std::regex("Front Wall: .*; blend overlap 4\\.6[6-9] m2: [0-9]+( to [0-9]+)? lx unblended")))
      << summary;
}

// A report that cannot be written fails the run with the reason the save gave; nothing
// opens the target to guess one, so a FIFO behind a link (which an open would wait on
// for ever) is refused at once and stays as it was.
TEST(PlanRun, AReportThatCannotBeWrittenSaysWhy) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& report)> arrange;
    std::string reason;
  };
  const Case cases[] = {
      {"folder", [](const fs::path& report) { fs::create_directories(report); }, "Is a directory"},
      {"fifo",
       [](const fs::path& report) {
         const fs::path fifo = report.parent_path() / "elsewhere" / "pipe";
         fs::create_directories(fifo.parent_path());
         ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
         fs::create_symlink(fifo, report);
       },
       "it is a FIFO (a named pipe), not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Out(std::string("report-") + c.name);
    const fs::path report = dir / "installation_report.pdf";
    c.arrange(report);
    const bwtest::HostRun r = Host(dir, "--scene \"" + kDemo + "\" -bw_plan_run \"" + dir.string() + "\"");
    EXPECT_EQ(r.status, kPluginRunFailed) << r.err;
    EXPECT_NE(r.err.find("Planning run failed: The report " + report.string() + " could not be written: " + c.reason +
                         "\n"),
              std::string::npos)
        << r.err;
    if (std::string(c.name) == "fifo") {
      EXPECT_TRUE(fs::is_fifo(dir / "elsewhere" / "pipe")) << "the FIFO stays";
    }
  }
}

// A run into a folder not there yet makes it by the same walk as its files: through a link
// another user planted in a shared folder it is refused before anything is made.
TEST(PlanRun, AFolderThroughAPlantedLinkIsNotMade) {
  if (::geteuid() != 0) GTEST_SKIP() << "making links of other users needs the superuser";
  const fs::path dir = Out("planted");
  const fs::path victim = dir / "victim", out = dir / "out";
  fs::create_directories(victim);
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(out.c_str(), 01777), 0);
  fs::create_symlink(victim, out / "sub");
  ASSERT_EQ(::lchown((out / "sub").c_str(), 65534, 65534), 0);
  const fs::path plan = out / "sub" / "plan";
  const bwtest::HostRun r = Host(dir, "--quiet --scene \"" + kDemo + "\" -bw_plan_run \"" + plan.string() + "\"");
  EXPECT_EQ(r.status, kPluginRunFailed) << r.err;
  EXPECT_NE(r.err.find("Planning run failed: The folder " + plan.string() + " cannot be made: it is a link another user "
                       "made in a shared folder, which the system does not follow"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_empty(victim)) << "nothing is made where the link leads";
}

// Whether pdftotext runs here: without it a report's text cannot be read, and the checks of
// it are skipped, said so.
bool HavePdfToText() {
  static const bool have = std::system("command -v pdftotext >/dev/null 2>&1") == 0;
  return have;
}
constexpr const char* kNoPdfToText = "pdftotext is not installed: the report's text is not checked";

// The text of a PDF as pdftotext reads it, every run of white space one space; empty
// without pdftotext.
std::string PdfWords(const fs::path& pdf) {
  std::string text;
  if (std::FILE* p = popen(("pdftotext '" + pdf.string() + "' - 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
    pclose(p);
  }
  std::string words;
  for (char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) words += c;
    else if (!words.empty() && words.back() != ' ') words += ' ';
  }
  return words;
}

using Json = nlohmann::json;

using bwtest::NamedObject;

// The stored value of that id, added when the object stores none.
Json& Entry(Json& object, int id, const char* type) {
  for (Json& e : object["data"])
    if (e["id"] == id) return e["value"];
  object["data"].push_back({{"id", id}, {"type", type}, {"value", 0}});
  return object["data"].back()["value"];
}

// The projector as a custom one of that brightness (lm).
void CustomBrightness(Json& scene, const std::string& projector, double lumens) {
  Json& p = NamedObject(scene, projector);
  Entry(p, 5000, "long") = 1;
  Entry(p, 5003, "real") = lumens;
}

// The object placed at (x, y, z) cm, its axes kept.
void Place(Json& scene, const std::string& name, double x, double y, double z) {
  NamedObject(scene, name)["matrix"][0] = Json::array({x, y, z});
}

// The projector hung under a Null that moves it by (dx, dy, dz) cm.
void HangUnderAMove(Json& scene, const std::string& projector, double dx, double dy, double dz) {
  Json& objects = scene["objects"];
  for (Json& o : objects) {
    if (o["name"] != projector) continue;
    Json null = {{"type", 5140}, {"name", "Rig"}, {"bits", 0}, {"nbits", Json::array()}, {"data", Json::array()},
                 {"editorMode", 0}, {"renderMode", 0}, {"marker", "5269670000000000000000000000000b"},
                 {"matrix", Json::array({Json::array({dx, dy, dz}), Json::array({1.0, 0.0, 0.0}),
                                         Json::array({0.0, 1.0, 0.0}), Json::array({0.0, 0.0, 1.0})})},
                 {"rotation", Json::array({0.0, 0.0, 0.0})}, {"tags", Json::array()}, {"children", Json::array({o})}};
    o = null;
    return;
  }
  throw std::runtime_error("no " + projector);
}

// The projectors moved to the bottom of a chain of that many Nulls, "<name> 1" at the top.
void HangUnderAChain(Json& scene, const std::vector<std::string>& projectors, const std::string& name, int nulls) {
  Json& objects = scene["objects"];
  Json bottom = Json::array();
  for (const std::string& projector : projectors) {
    bottom.push_back(NamedObject(scene, projector));
    objects.erase(std::find_if(objects.begin(), objects.end(), [&](const Json& o) { return o["name"] == projector; }));
  }
  for (int i = nulls; i >= 1; --i) {
    char marker[40];
    std::snprintf(marker, sizeof marker, "%08x%024x", unsigned(std::hash<std::string>{}(name)), i);
    Json null = {{"type", 5140}, {"name", name + " " + std::to_string(i)}, {"bits", 0}, {"data", Json::array()},
                 {"editorMode", 0}, {"renderMode", 0}, {"marker", marker},
                 {"matrix", Json::array({Json::array({0.0, 0.0, 0.0}), Json::array({1.0, 0.0, 0.0}),
                                         Json::array({0.0, 1.0, 0.0}), Json::array({0.0, 0.0, 1.0})})},
                 {"children", std::move(bottom)}};
    bottom = Json::array({std::move(null)});
  }
  objects.push_back(std::move(bottom[0]));
}

// A scene whose load left objects out is planned without them, and says so where the plan
// is read, a quiet console or not: the summary and the report name them (and the projectors
// among them), and so does a save of the evaluated scene elsewhere, whose file lacks them
// too; a camera the evaluation builds again at the deepest level is named once. A save over
// the file the scene was loaded from is refused, and the file stays whole.
TEST(PlanRun, WhatTheLoadLeftOutIsNamedInTheSummaryAndTheReport) {
  const Json demo = Json::parse(ReadAll(kDemo));
  const struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string dropped;
  } cases[] = {
      {"bad_mesh",
       [](Json& scene) {
         scene["objects"].insert(scene["objects"].begin(), Json::parse(R"({"type": 5100, "name": "Bad mesh",
           "marker": "00000000000000000000000000bad001", "bits": 0, "data": [],
           "matrix": [[0, 240, 300], [1, 0, 0], [0, 1, 0], [0, 0, 1]], "editorMode": 0, "renderMode": 0,
           "points": [["nan", 0, 0], [100, 0, 0], [100, 100, 0], [0, 100, 0]], "polygons": [[0, 1, 2, 3]], "children": []})"));
       },
       "object \"Bad mesh\" (type 5100): point 0 is not finite"},
      // Two projectors and their cameras below a chain past the depth limit; one projector
      // at the deepest level a load keeps, its camera one below it.
      {"deep",
       [](Json& scene) {
         HangUnderAChain(scene, {"Front Left", "Front Centre"}, "Deep", 205);
         HangUnderAChain(scene, {"Front Right"}, "Limit", 200);
       },
       "object \"Deep 202\" (type 5140): nested more than 200 levels deep, with the 7 objects below it, 2 of them "
       "Custom Projector objects; object \"BW_MapCamera\" (type 5103): nested more than 200 levels deep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Out(std::string("left_out_") + c.name);
    Json scene = demo;
    c.change(scene);
    const fs::path file = dir / "left_out.bws";
    std::ofstream(file) << scene.dump();
    const bwtest::HostRun r = Host(dir, "--quiet --scene \"" + file.string() + "\" --save-scene \"" +
                                            (dir / "saved.bws").string() + "\" -bw_plan_run \"" + dir.string() + "\"");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string summary = ReadAll(dir / "summary.txt");
    EXPECT_NE(summary.find("\nLeft out when the scene was loaded: " + c.dropped + "\n"), std::string::npos) << summary;
    if (HavePdfToText()) {
      const std::string pdf = PdfWords(dir / "installation_report.pdf");
      EXPECT_NE(pdf.find("Left out when the scene was loaded"), std::string::npos) << pdf;
      EXPECT_NE(pdf.find(c.dropped.substr(0, c.dropped.find(';'))), std::string::npos) << pdf;
    }
    const std::string saved = "Scene \"saved.bws\" saved without ";
    EXPECT_NE(r.err.find(saved + "what its load left out: " + c.dropped + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(saved), r.err.rfind(saved)) << "said once: " << r.err;

    const std::string before = ReadAll(file);
    const bwtest::HostRun over =
        Host(dir, "--quiet --scene \"" + file.string() + "\" --save-scene \"" + file.string() + "\"");
    EXPECT_EQ(over.status, 5) << over.err;
    EXPECT_NE(over.err.find("bwhost-run: cannot save the scene: cannot write \"" + file.string() +
                            "\": the scene was loaded from it without " + c.dropped +
                            ": saved over, the file would lose that for good; save the scene to another file\n"),
              std::string::npos)
        << over.err;
    EXPECT_EQ(ReadAll(file), before) << "the file stays as it was";
  }
  if (!HavePdfToText()) GTEST_SKIP() << kNoPdfToText;
}

struct Planned {
  std::string summary, console, pdf;
};

// The scene planned through the host program as tools/run-main plans the demo; the PDF
// as PdfWords reads it.
Planned PlanScene(const Json& scene, const std::string& name) {
  const fs::path dir = Out(name);
  const fs::path file = dir / "scene.bws";
  std::ofstream(file) << scene.dump();
  const bwtest::HostRun r = Host(dir, "--scene \"" + file.string() + "\" -bw_plan_run \"" + (dir / "plan").string() + "\"");
  EXPECT_EQ(r.status, 0) << r.err;
  return {ReadAll(dir / "plan" / "summary.txt"), r.err, PdfWords(dir / "plan" / "installation_report.pdf")};
}

// The summary's line that starts with `start` after its indent, without the indent.
std::string LineOf(const std::string& summary, const std::string& start) {
  const size_t at = summary.find("\n  " + start);
  if (at == std::string::npos) return "(no line " + start + ")";
  return summary.substr(at + 3, summary.find('\n', at + 3) - at - 3);
}

// The setup check's line of the projector, after its name.
std::string SetupOf(const std::string& summary, const std::string& projector) {
  const size_t setups = summary.find("\nSetups:\n");
  return setups == std::string::npos ? "(no setups)" : LineOf(summary.substr(setups), projector + ": ");
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every figure of a projector and of the lux lines follows the light the projector gives:
// a custom brightness of 0 lm or below is said at load and in its setup, and lights its
// image with 0 lx in the summary and the report; a Sonde that reads nothing says why; a
// picture no lens makes, or too thin for a surface to show, is planned in the lux lines
// that read its light as it is in its projector's line.
TEST(PlanRun, EveryFigureFollowsTheLightTheProjectorGives) {
  const Json demo = Json::parse(std::ifstream(kDemo));
  // Front Left of no brightness; the Sonde at the blend 1 m behind the front wall's face,
  // the other out of every beam behind the projectors.
  Json dark = demo;
  CustomBrightness(dark, "Front Left", 0.0);
  Place(dark, "Sonde Front Blend", -220.0, 240.0, 1700.0);
  Place(dark, "Sonde Side Wall", 0.0, 200.0, 100.0);
  // Front Left below nothing; Front Centre 0.50 m from the wall, 0.10:1 for its 5.20 m,
  // where its lens makes 1.5 x 0.50 / 0.48 = 1.5625:1 at the least: 32.0 x 18.0 cm.
  Json near = demo;
  CustomBrightness(near, "Front Left", -5000.0);
  Place(near, "Front Centre", 0.0, 240.0, 1550.0);
  // Front Left a chip of 1,000,000 x 1 pixels: 5.55 m x 5.55 um; Front Right under a Null
  // that moves it 1 m nearer the wall, 1.41:1 for its 5.20 m, where its 1.50-2.00:1 lens
  // makes the 1.50:1 the catalogue lists at the least: 488.0 x 274.5 cm at 1,120 lx.
  Json thin = demo;
  CustomBrightness(thin, "Front Left", 5000.0);
  Entry(NamedObject(thin, "Front Left"), 5001, "long") = 1000000;
  Entry(NamedObject(thin, "Front Left"), 5002, "long") = 1;
  HangUnderAMove(thin, "Front Right", 0.0, 0.0, 100.0);

  std::future<Planned> runs[] = {std::async(std::launch::async, PlanScene, dark, "figures-dark"),
                                 std::async(std::launch::async, PlanScene, near, "figures-near"),
                                 std::async(std::launch::async, PlanScene, thin, "figures-thin")};
  const Planned d = runs[0].get(), n = runs[1].get(), t = runs[2].get();
  {
    SCOPED_TRACE("no brightness");
    EXPECT_EQ(Count(d.console, "[Projector] Front Left: its brightness 0 lm gives no light\n"), 1u) << d.console;
    EXPECT_TRUE(Has(LineOf(d.summary, "P1 Front Left: "), ", 0 lx on the image")) << d.summary;
    EXPECT_TRUE(Has(SetupOf(d.summary, "P1 Front Left"), "its brightness 0 lm gives no light")) << d.summary;
    EXPECT_EQ(LineOf(d.summary, "Sonde Front Blend at "), "Sonde Front Blend at (-2.20, 2.40, 17.00) m: 0.0 lx (behind \"Front Wall\")")
        << d.summary;
    EXPECT_EQ(LineOf(d.summary, "Sonde Side Wall at "), "Sonde Side Wall at (0.00, 2.00, 1.00) m: 0.0 lx (in no projector's beam)")
        << d.summary;
  }
  {
    SCOPED_TRACE("below nothing, and the picture its lens makes 0.50 m from the wall");
    EXPECT_EQ(Count(n.console, "[Projector] Front Left: its brightness -5000 lm lies below 0; read as 0 lm, it gives no light\n"),
              1u)
        << n.console;
    EXPECT_TRUE(Has(LineOf(n.summary, "P1 Front Left: "), ", 0 lx on the image")) << n.summary;
    // The wall receives all of Front Centre's 15,000 lm on the picture its lens makes,
    // 0.0576 m2 at 260,417 lx, beside Front Right's 15.21 m2 at 986 lx.
    EXPECT_TRUE(Has(LineOf(n.summary, "P2 Front Centre: "),
                    "; throw 0.50 m (1.56:1), image 0.32 m x 0.18 m, 260417 lx on the image"))
        << n.summary;
    const std::string wall = LineOf(n.summary, "Front Wall: ");
    EXPECT_EQ(wall, "Front Wall: 15.27 m2 lit of 115.60 m2 of faces, 1965 lx average (30,000 lm received), 986 to "
                    "260417 lx")
        << wall;
    EXPECT_FALSE(Has(LineOf(n.summary, "Side Wall: "), "planned")) << n.summary;
  }
  {
    SCOPED_TRACE("a picture too thin to show, and the one its lens makes under a Null");
    EXPECT_TRUE(Has(SetupOf(t.summary, "P1 Front Left"), "its picture, 5.55 m wide, is under 1 cm high: it gives no usable picture"))
        << t.summary;
    EXPECT_TRUE(Has(LineOf(t.summary, "P1 Front Left: "), "; planned: throw ")) << t.summary;
    EXPECT_TRUE(Has(LineOf(t.summary, "P3 Front Right: "),
                    "; throw 7.32 m (1.50:1), image 4.88 m x 2.75 m, 1120 lx on the image"))
        << t.summary;
    // Front Right's light as its lens makes it; the thin picture's is the plan's.
    const std::string wall = LineOf(t.summary, "Front Wall: ");
    EXPECT_EQ(wall.rfind("Front Wall: planned: ", 0), 0u) << wall;
    EXPECT_TRUE(Has(wall, "; with the planned light of P1 Front Left (see Setups)")) << wall;
    EXPECT_FALSE(Has(wall, "P3 Front Right")) << wall;
    // The Sonde at the blend stands in both pictures.
    const std::string sonde = LineOf(t.summary, "Sonde Front Blend at ");
    EXPECT_TRUE(Has(sonde, " m: planned: ")) << sonde;
    EXPECT_TRUE(Has(sonde, "; with the planned light of P1 Front Left")) << sonde;
  }
  if (!HavePdfToText()) GTEST_SKIP() << kNoPdfToText;
  SCOPED_TRACE("no brightness, in the report");
  EXPECT_TRUE(Has(d.pdf, "~0 ")) << d.pdf;
  EXPECT_TRUE(Has(d.pdf, "its brightness 0 lm gives no light")) << d.pdf;
}

// Names too long for a file: a render's file name is cut to the 255 bytes one name in a
// folder may hold, each projector's its own by its label; the summary and the console say a
// long name by its first 80 characters, so that a huge one costs neither the run nor a
// console of its size.
TEST(PlanRun, ANameTooLongForAFileIsCutAndEachRenderKeepsItsOwn) {
  const auto times = [](const std::string& part, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += part;
    return out;
  };
  const std::string kana = "\u3042";  // three bytes
  struct Case {
    const char* name;
    std::string centre, right;  // the names of P2 and P3; empty: as the demo has it
  };
  const Case cases[] = {
      {"250 bytes", times(kana, 85), ""},
      {"huge", std::string(size_t(32) << 20, 'x'), ""},
      {"alike after the cut", times(kana, 100) + "1", times(kana, 100) + "2"},
  };
  const Json demo = Json::parse(std::ifstream(kDemo));
  std::vector<std::future<Planned>> runs;
  for (const Case& c : cases) {
    Json scene = demo;
    NamedObject(scene, "Front Centre")["name"] = c.centre;
    if (!c.right.empty()) NamedObject(scene, "Front Right")["name"] = c.right;
    runs.push_back(std::async(std::launch::async, PlanScene, scene, std::string("long names ") + c.name));
  }
  // A render's file name: "render-", the label, a byte of the name for each byte (a
  // letter or a digit kept, "_" for what a file name should not hold), as far as 255
  // bytes hold with ".png".
  const auto file = [](const std::string& label, char each) {
    return "render-" + label + " " + std::string(255 - std::string("render-P2 .png").size(), each) + ".png";
  };
  const std::string said = times(kana, 80) + "\u2026";
  const std::set<std::string> files[] = {
      {file("P2", '_'), "render-P1 Front Left.png", "render-P3 Front Right.png", "render-P4 Side Stack.png", "render-top.png"},
      {file("P2", 'x'), "render-P1 Front Left.png", "render-P3 Front Right.png", "render-P4 Side Stack.png", "render-top.png"},
      {file("P2", '_'), file("P3", '_'), "render-P1 Front Left.png", "render-P4 Side Stack.png", "render-top.png"},
  };
  const std::string sayings[][2] = {{"P2 " + said, ""}, {"P2 " + std::string(80, 'x') + "\u2026", ""}, {"P2 " + said, "P3 " + said}};
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    const Planned run = runs[k].get();
    const fs::path plan = fs::path(BW_TEST_OUTPUT_DIR) / "plan_run_status" / (std::string("long names ") + c.name) / "plan";
    std::set<std::string> written;
    for (const fs::directory_entry& e : fs::directory_iterator(plan))
      if (e.path().extension() == ".png") written.insert(e.path().filename().string());
    EXPECT_EQ(written, files[k]);
    for (const std::string& name : files[k]) EXPECT_TRUE(Has(run.summary, "\n  " + (plan / name).string() + "\n")) << name;
    for (const std::string& projector : sayings[k])
      if (!projector.empty()) {
        EXPECT_EQ(LineOf(run.summary, projector + ": ").rfind(projector + ": Veltrix", 0), 0u) << run.summary;
        EXPECT_EQ(SetupOf(run.summary, projector), projector + ": holds") << run.summary;
      }
    // The demo's summary is under 2 kB: a long name adds no more than its cut form.
    EXPECT_LT(run.summary.size(), 8000u);
    EXPECT_LT(run.console.size(), 32000u);
  }
}

// --select takes the label the summary prints as well as the object's name.
TEST(PlanRun, SelectTakesTheSummarysLabel) {
  const fs::path dir = Out("select");
  const bwtest::HostRun r = Host(dir, "--scene \"" + kDemo + "\" --select \"P1 Front Left\" --select \"P4 Side Stack\"");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("selected \"Front Left\" labelled \"P1 Front Left\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("selected \"Side Stack\" labelled \"P4 Side Stack\""), std::string::npos) << r.out;
  EXPECT_EQ(Host(dir, "--scene \"" + kDemo + "\" --select \"P2 Front Left\"").status, 8);
}

}  // namespace
