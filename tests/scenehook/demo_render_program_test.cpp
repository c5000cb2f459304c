// Renders of the demo hall through the host program, read against the planning run's
// figures: the three front pictures of the blended wall render alike, a copy of a
// projector that keeps the light order of the one it was copied from changes nothing in
// its neighbours' pictures, and a pillar put in a front projector's beam shows the light
// the lux survey counts on its face, with its shadow dark on the wall beside it.
#include "plugin_fixture.h"

#include "host_run.h"

#include "scenehook/light_mapping_sync.h"
#include "settings/projector_params.h"

#include <cinema/bitmap.h>
#include <cinema/documentio.h>
#include <cinema/objects.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";
const fs::path kOut = fs::path(BW_TEST_OUTPUT_DIR) / "demo_render_program";
constexpr Float kWallZ = 1600;  // the front wall's face

// Where the scene's audience camera sees a world point, in pixels of a w x h render.
struct AudienceView {
  Matrix inv;
  Float tx = 0.5, ty = 0.5;
  Int32 w = 0, h = 0;
  bool Project(const Vector& p, Int32& x, Int32& y) const {
    const Vector c = inv * p;
    if (!(c.z > 1e-6)) return false;
    x = Int32((c.x / (c.z * 2 * tx) + 0.5) * w);
    y = Int32((0.5 - c.y / (c.z * 2 * ty)) * h);
    return x >= 0 && y >= 0 && x < w && y < h;
  }
};

// The brightest tenth of a window's pixels (luma 0-255): the card's white, not its lines
// and letters.
int BrightLuma(const BaseBitmap* bmp, Int32 cx, Int32 cy, Int32 half = 8) {
  std::vector<int> luma;
  for (Int32 y = std::max(0, cy - half); y <= std::min(bmp->GetBh() - 1, cy + half); ++y)
    for (Int32 x = std::max(0, cx - half); x <= std::min(bmp->GetBw() - 1, cx + half); ++x) {
      UInt16 r, g, b;
      bmp->GetPixel(x, y, &r, &g, &b);
      luma.push_back((299 * r + 587 * g + 114 * b) / 1000);
    }
  if (luma.empty()) return -1;
  std::sort(luma.begin(), luma.end());
  return luma[luma.size() * 9 / 10];
}

class DemoRenderProgram : public ::testing::Test {
protected:
  void SetUp() override {
    // The start-up sync must not leave the machine.
    setenv("BW_UPDATE_SERVER", "127.0.0.1:1", 1);
    bwtest::RegisterBuildPlugins(folder.path(), kDevDb);
    if (HasFatalFailure()) return;
    fs::create_directories(kOut);
  }
  void TearDown() override {
    projector_db_detail::SetDevelopmentCandidates({});
    projector_db_detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }

  // The audience's render of a scene into kOut/name, with the planning run beside it when
  // asked.
  void RenderAudience(const fs::path& scene, const std::string& name, bool plan = false) {
    const fs::path out = kOut / name;
    fs::remove_all(out);
    const bwtest::HostRun r = bwtest::RunHostProgram(
        BWHOST_RUN,
        "--plugin \"" + std::string(BW_PLUGIN_DIR) + "\" --prefs \"" + (folder.path() / "prefs.bwp").string() +
            "\" --time-limit 300 --scene \"" + scene.string() + "\" --render-png \"" + out.string() +
            "\" --render-camera Audience" + (plan ? " -bw_plan_run \"" + out.string() + "\"" : std::string()),
        (folder.path() / "run").string());
    EXPECT_EQ(r.status, 0) << r.err;
  }

  // The planning run of a scene with the audience's render beside it; its summary.
  std::string PlanAndRender(const fs::path& scene, const std::string& name) {
    RenderAudience(scene, name, true);
    std::ifstream file(kOut / name / "summary.txt");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // The audience's render of a run, and the camera that made it, read from the scene.
  BaseBitmap* LoadRender(const std::string& name, BaseDocument* scene, AudienceView& view) {
    BaseBitmap* bmp = BaseBitmap::Alloc();
    const fs::path file = kOut / name / "render-Audience.png";
    EXPECT_EQ(bmp->Init(Filename(file.string().c_str())), IMAGERESULT::OK) << file;
    BaseObject* cam = scene->SearchObject(String("Audience"));
    EXPECT_NE(cam, nullptr);
    if (!cam) return bmp;
    const BaseContainer* bc = cam->GetDataInstance();
    view.inv = ~cam->GetMg();
    view.tx = bc->GetFloat(CAMERA_APERTURE) / (2 * bc->GetFloat(CAMERA_FOCAL_LENGTH));
    view.w = bmp->GetBw();
    view.h = bmp->GetBh();
    view.ty = view.tx * Float(view.h) / Float(view.w);
    return bmp;
  }

  bwtest::ScratchFolder folder{"demo_render_program"};
};

// The three front projectors throw equal light on the same wall: their cards' white
// renders alike from the audience, away from the blends.
TEST_F(DemoRenderProgram, TheThreeFrontPicturesRenderAlike) {
  PlanAndRender(bwtest::kDemoHall, "demo");
  String error;
  bwtest::DocPtr doc(bwtest::LoadDemoHall(&error));
  ASSERT_TRUE(doc) << error.ToStdString();
  AudienceView view;
  HostPtr<BaseBitmap> bmp(LoadRender("demo", doc.get(), view));
  ASSERT_GT(view.w, 0);
  std::vector<int> white;
  for (const char* name : {"Front Left", "Front Centre", "Front Right"}) {
    SCOPED_TRACE(name);
    BaseObject* op = doc->SearchObject(String(name));
    ASSERT_NE(op, nullptr);
    // Above the card's middle, where no neighbour's blend reaches.
    Int32 x, y;
    ASSERT_TRUE(view.Project(Vector(op->GetMg().off.x, 340, kWallZ), x, y));
    white.push_back(BrightLuma(bmp.get(), x, y, 12));
    EXPECT_GT(white.back(), 150) << "the card is seen";
  }
  ASSERT_EQ(white.size(), 3u);
  EXPECT_LE(std::abs(white[0] - white[1]), 3) << white[0] << " " << white[1];
  EXPECT_LE(std::abs(white[2] - white[1]), 3) << white[2] << " " << white[1];
  std::printf("front cards' white from the audience: left %d, centre %d, right %d\n", white[0], white[1], white[2]);
}

// A copy of Front Centre keeps the light order it was copied with, so the viewport's budget
// of three real lights goes to Front Left, Front Centre and the copy, and Front Right shows
// its slide by camera mapping there. The audience's render gives every projector its
// light: Front Right's picture and its blend band with Front Centre render as they do
// without the copy. The copy stands 1.5 m before the wall's middle, its small picture and
// its shadow on Front Centre's, well clear of Front Right's picture and the band.
TEST_F(DemoRenderProgram, ACopyKeepingItsLightOrderChangesNoNeighboursPicture) {
  const fs::path scene = kOut / "light_order_copy.bws";
  {
    String error;
    bwtest::DocPtr doc(bwtest::LoadDemoHall(&error));
    ASSERT_TRUE(doc) << error.ToStdString();
    BaseObject* centre = doc->SearchObject(String("Front Centre"));
    ASSERT_NE(centre, nullptr);
    auto* copy = static_cast<BaseObject*>(centre->GetClone(COPYFLAGS::NONE));
    ASSERT_NE(copy, nullptr);
    copy->SetName(String("Front Centre Copy"));
    BaseContainer* bc = copy->GetDataInstance();
    ASSERT_EQ(bc->GetInt32(PROJ_LIGHT_ORDER), centre->GetDataInstance()->GetInt32(PROJ_LIGHT_ORDER));
    const Vector place(0, 240, 1450);
    if (BaseContainer* saved = bc->GetContainerInstance(PROJ_SAVED_POSITIONS)) saved->SetVector(SAVED_OBJECT_POSITION, place);
    doc->InsertObject(copy, nullptr, centre);
    copy->SetRelPos(place);
    ASSERT_TRUE(SaveDocument(doc.get(), Filename(scene.string().c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
    // The viewport's budget leaves Front Right out.
    Bool changed = false;
    LightMappingSync().UpdateLightProjectors(doc.get(), changed);
    EXPECT_TRUE(bc->GetBool(PROJ_HOLDS_LIGHT));
    EXPECT_FALSE(doc->SearchObject(String("Front Right"))->GetDataInstance()->GetBool(PROJ_HOLDS_LIGHT));
  }
  RenderAudience(bwtest::kDemoHall, "light_order_plain");
  RenderAudience(scene, "light_order_copy");

  String error;
  bwtest::DocPtr doc(bwtest::LoadDemoHall(&error));
  ASSERT_TRUE(doc) << error.ToStdString();
  AudienceView view, same;
  HostPtr<BaseBitmap> plain(LoadRender("light_order_plain", doc.get(), same));
  HostPtr<BaseBitmap> withCopy(LoadRender("light_order_copy", doc.get(), view));
  ASSERT_GT(view.w, 0);
  ASSERT_EQ(plain->GetBw(), withCopy->GetBw());
  ASSERT_EQ(plain->GetBh(), withCopy->GetBh());

  // Windows on the wall, in cm: Front Right's picture (its middle, its upper right, its lower
  // left past the band) and the middle 60 cm of the band about x = 220, top to bottom.
  struct Window {
    const char* what;
    Vector a, b;
  };
  const Window windows[] = {{"Front Right's middle", {400, 200, kWallZ}, {480, 280, kWallZ}},
                            {"Front Right's upper right", {560, 300, kWallZ}, {660, 360, kWallZ}},
                            {"Front Right's lower left", {280, 120, kWallZ}, {360, 160, kWallZ}},
                            {"the blend band", {190, 110, kWallZ}, {250, 370, kWallZ}}};
  for (const Window& w : windows) {
    SCOPED_TRACE(w.what);
    Int32 x0, y0, x1, y1;
    ASSERT_TRUE(view.Project(w.a, x0, y1));
    ASSERT_TRUE(view.Project(w.b, x1, y0));
    int worst = 0, differ = 0, pixels = 0;
    for (Int32 y = y0; y <= y1; ++y)
      for (Int32 x = x0; x <= x1; ++x) {
        UInt16 r0, g0, b0, r1, g1, b1;
        plain->GetPixel(x, y, &r0, &g0, &b0);
        withCopy->GetPixel(x, y, &r1, &g1, &b1);
        const int d = std::max({std::abs(r0 - r1), std::abs(g0 - g1), std::abs(b0 - b1)});
        worst = std::max(worst, d);
        differ += d > 2 ? 1 : 0;
        ++pixels;
      }
    ASSERT_GT(pixels, 100);
    EXPECT_LE(worst, 2) << differ << " of " << pixels << " pixels differ, in x " << x0 << "-" << x1 << ", y " << y0
                        << "-" << y1;
  }
  // Front Right's card as bright as Front Left's, which holds its light either way.
  Int32 lx, ly, rx, ry;
  ASSERT_TRUE(view.Project(Vector(-440, 340, kWallZ), lx, ly));
  ASSERT_TRUE(view.Project(Vector(440, 340, kWallZ), rx, ry));
  const int left = BrightLuma(withCopy.get(), lx, ly, 12), right = BrightLuma(withCopy.get(), rx, ry, 12);
  EXPECT_LE(std::abs(left - right), 3) << "left " << left << ", right " << right;
  std::printf("cards' white with the copy: left %d, right %d\n", left, right);
}

// A pillar in Front Left's beam, its face some 4.3 m from the lens: the survey counts the
// light on its face (square to the beam, so the projector's lux at that distance, some
// 3,400 lx, where the side the beam grazes gets a tenth of it), and the audience sees that
// face lit, and the pillar's shadow on the wall dark beside it, where the wall around is
// lit.
TEST_F(DemoRenderProgram, APillarInABeamShowsItsLitFaceAndItsShadow) {
  const Vector centre(-370, 200, 1222), size(50, 400, 40);
  const fs::path scene = kOut / "pillar.bws";
  {
    String error;
    bwtest::DocPtr doc(bwtest::LoadDemoHall(&error));
    ASSERT_TRUE(doc) << error.ToStdString();
    BaseObject* pillar = BaseObject::Alloc(Ocube);
    ASSERT_NE(pillar, nullptr);
    pillar->SetName(String("Pillar"));
    pillar->GetDataInstance()->SetVector(PRIM_CUBE_LEN, size);
    pillar->SetRelPos(centre);
    doc->InsertObject(pillar, nullptr, nullptr);
    ASSERT_TRUE(SaveDocument(doc.get(), Filename(scene.string().c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  }
  const std::string summary = PlanAndRender(scene, "pillar");
  std::smatch lux;
  ASSERT_TRUE(std::regex_search(
      summary, lux, std::regex(R"(Pillar: ([0-9.]+) m2 lit of [^,]*, ([0-9,]+) lx average \([^)]*\), ([0-9,]+) to ([0-9,]+) lx)")))
      << summary;
  EXPECT_GT(std::stod(lux[1].str()), 0.5) << "its face is lit";
  const auto number = [&](int i) { return std::stoi(std::regex_replace(lux[i].str(), std::regex(","), "")); };
  EXPECT_GT(number(4), 3000) << "its face";
  EXPECT_LT(number(3), 1000) << "its grazed side";
  EXPECT_LT(number(2), number(4));

  String error;
  bwtest::DocPtr doc(LoadDocument(Filename(scene.string().c_str()), SCENEFILTER::OBJECTS, nullptr, &error));
  ASSERT_TRUE(doc) << error.ToStdString();
  BaseObject* left = doc->SearchObject(String("Front Left"));
  ASSERT_NE(left, nullptr);
  AudienceView view;
  HostPtr<BaseBitmap> bmp(LoadRender("pillar", doc.get(), view));
  ASSERT_GT(view.w, 0);
  // The face's middle at the lens's height, where the shadow of that point falls, and the
  // wall lit left of the shadow.
  const Vector lens = left->GetMg().off;
  const Vector face(centre.x, lens.y, centre.z - size.z / 2);
  const Vector shadow = lens + (face - lens) * ((kWallZ - lens.z) / (face.z - lens.z));
  const Vector wall(shadow.x - 120, lens.y, kWallZ);
  Int32 fx, fy, sx, sy, wx, wy;
  ASSERT_TRUE(view.Project(face, fx, fy));
  ASSERT_TRUE(view.Project(shadow, sx, sy));
  ASSERT_TRUE(view.Project(wall, wx, wy));
  const int lit = BrightLuma(bmp.get(), fx, fy), dark = BrightLuma(bmp.get(), sx, sy), plain = BrightLuma(bmp.get(), wx, wy);
  EXPECT_GT(lit, dark + 60) << "face " << lit << " at " << fx << "," << fy << ", shadow " << dark << " at " << sx << ","
                            << sy;
  EXPECT_GT(plain, dark + 60) << "wall " << plain << ", shadow " << dark;
  std::printf("pillar: %d lx average counted; face %d, its shadow on the wall %d, the wall beside %d\n", number(2), lit,
              dark, plain);
}

}  // namespace
