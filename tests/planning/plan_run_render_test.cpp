// The planning run's renders through the host program: a render that runs out of memory
// says so and ends the run as every run short of memory ends, and the view of a projector
// whose generator is off shows the hall as its lens sees it, its own test card not lit.
#include "plugin_fixture.h"

#include "host_run.h"
#include "hierarchy/projector_scene_queries.h"

#include <cinema/bitmap.h>
#include <cinema/documentio.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";
constexpr int kOutOfMemory = 10;

class PlanRunRender : public bwtest::HostProgramTest {
protected:
  PlanRunRender() : HostProgramTest("plan_run_render", kDevDb) {}
  // A fresh folder for one run's files, kept below the test output to be looked at.
  static fs::path Out(const std::string& name) {
    const fs::path dir = fs::path(BW_TEST_OUTPUT_DIR) / "plan_run_render" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
  }
  static bwtest::HostRun Plan(const fs::path& scene, const fs::path& dir, const std::string& options = "") {
    return bwtest::RunHostProgram(BWHOST_RUN,
                                  "--plugin \"" + std::string(BW_PLUGIN_DIR) + "\" --prefs \"" +
                                      (dir / "prefs.bwp").string() + "\" --time-limit 300 --quiet " + options +
                                      " --scene \"" + scene.string() + "\" -bw_plan_run \"" + dir.string() + "\"",
                                  (dir / "run").string());
  }
};

// The first render of the run (Front Left's view) cannot take the memory for its image:
// the run names the picture and says memory ran out, once; it tries none of the renders
// after it (the same scene would run out again, each after its own copy and evaluation),
// still writes the report with its frames left empty, and the host program ends with its
// out-of-memory status.
TEST_F(PlanRunRender, ARenderThatRunsOutOfMemorySaysSoAndEndsTheRunAsOutOfMemory) {
  const fs::path dir = Out("memory");
  const bwtest::HostRun r = Plan(bwtest::kDemoHall, dir, "--fail-render-memory 1");
  EXPECT_EQ(r.status, kOutOfMemory) << r.err;
  // Four more views and the report's four frames.
  EXPECT_NE(r.err.find("Planning run failed: render-P1 Front Left.png cannot be rendered: Memory ran out while "
                       "rendering. The 8 renders after it were not tried.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Memory ran out"), r.err.rfind("Memory ran out")) << r.err;
  EXPECT_NE(r.err.find("bwhost-run: the run ran out of memory\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("(code "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "render-P1 Front Left.png"));
  EXPECT_FALSE(fs::exists(dir / "render-P2 Front Centre.png"));
  EXPECT_FALSE(fs::exists(dir / "render-top.png"));
  EXPECT_TRUE(fs::exists(dir / "installation_report.pdf"));
  std::ifstream summary(dir / "summary.txt");
  const std::string text((std::istreambuf_iterator<char>(summary)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(", 0 of 4 frames rendered;"), std::string::npos) << text;
}

// Wherever a render runs out of memory (its copy of the scene, the evaluation, the ray
// scene, a mesh's geometry, a row), the run says so for that picture and the host program
// ends with its out-of-memory status, not as a failed plug-in run.
TEST_F(PlanRunRender, EveryAllocationOfARenderThatFailsEndsTheRunAsOutOfMemory) {
  const char* sites[] = {"copy", "evaluation", "scene", "geometry", "row", "embree"};
  std::vector<std::future<bwtest::HostRun>> runs;
  for (const char* site : sites) {
    const fs::path dir = Out(std::string("memory-") + site);
    runs.push_back(std::async(std::launch::async, [dir, site] {
      return Plan(bwtest::kDemoHall, dir, std::string("--fail-render-memory 1 --fail-render-at ") + site);
    }));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(sites[i]);
    const bwtest::HostRun r = runs[i].get();
    EXPECT_EQ(r.status, kOutOfMemory) << r.err;
    EXPECT_NE(r.err.find("render-P1 Front Left.png cannot be rendered: Memory ran out while rendering."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("the plug-in's run failed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bwhost-run: the run ran out of memory\n"), std::string::npos) << r.err;
  }
}

// Front Left with its generator off: its view is rendered from its lens as the others are,
// and the wall where its card would land is dark. Front Centre's card, rendered in the same
// run, is lit at the same points of its own view, so the points do read a card where one
// is lit.
TEST_F(PlanRunRender, AGeneratorOffProjectorsViewShowsItsOwnCardUnlit) {
  const fs::path scene = folder.path() / "left_off.bws";
  {
    String error;
    bwtest::DocPtr doc(bwtest::LoadDemoHall(&error));
    ASSERT_TRUE(doc) << error.ToStdString();
    BaseObject* left = nullptr;
    for (BaseObject* op : BwCollectProjectors(doc.get()))
      if (op->GetName().ToStdString() == "Front Left") left = op;
    ASSERT_NE(left, nullptr);
    left->SetDeformMode(false);
    ASSERT_TRUE(SaveDocument(doc.get(), Filename(scene.string().c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  }
  const fs::path dir = Out("generator_off");
  const bwtest::HostRun r = Plan(scene, dir);
  ASSERT_EQ(r.status, 0) << r.err;

  const auto load = [&](const char* name) {
    HostPtr<BaseBitmap> bmp(BaseBitmap::Alloc());
    EXPECT_EQ(bmp->Init(Filename((dir / name).string().c_str())), IMAGERESULT::OK) << name;
    return bmp;
  };
  const HostPtr<BaseBitmap> off = load("render-P1 Front Left.png");
  const HostPtr<BaseBitmap> lit = load("render-P2 Front Centre.png");
  ASSERT_EQ(off->GetBw(), 1280);
  ASSERT_EQ(off->GetBh(), 720);  // 1280 x 3840 / 2160
  ASSERT_EQ(lit->GetBw(), 1280);
  const auto level = [](const BaseBitmap* bmp, int x, int y) {
    UInt16 red, green, blue;
    bmp->GetPixel(x, y, &red, &green, &blue);
    return std::array<int, 3>{red, green, blue};
  };
  // Points of the card's field away from its texts and marks, left of the blend at x 1083:
  // each view frames its own picture whole, so the same points fall on each projector's own
  // card. A lit card's field reads about 210 of 255; the wall lit by the house light alone
  // about (70, 63, 54).
  const std::array<std::array<int, 2>, 4> points = {{{320, 250}, {960, 250}, {320, 470}, {960, 470}}};
  for (const auto& [x, y] : points) {
    SCOPED_TRACE("(" + std::to_string(x) + ", " + std::to_string(y) + ")");
    const auto dark = level(off.get(), x, y), shown = level(lit.get(), x, y);
    EXPECT_LE(std::max({dark[0], dark[1], dark[2]}), 100) << dark[0] << " " << dark[1] << " " << dark[2];
    EXPECT_GE(std::min({shown[0], shown[1], shown[2]}), 150) << shown[0] << " " << shown[1] << " " << shown[2];
  }
}

}  // namespace
