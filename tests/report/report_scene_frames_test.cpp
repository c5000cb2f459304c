// The report read from a real scene: the snapshot of the demo installation, and its
// frames rendered through the host renderer into the render cache.
#include "plugin_fixture.h"

#include "host_testing_render.h"
#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"
#include "settings/projector_id_keys.h"
#include "hierarchy/projector_scene_queries.h"
#include "materials/slide_material.h"
#include "report/report_cache_pictures.h"
#include "report/report_frame_render.h"
#include "report/report_layout.h"
#include "report/report_render_cache.h"
#include "report/report_scene.h"
#include "scenehook/light_mapping_sync.h"
#include "shader/testpattern_shader.h"

#include <cinema/bitmap.h>
#include <cinema/documentio.h>
#include <cinema/material_channels.h>
#include <cinema/objects.h>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";
const fs::path kDemo = bwtest::kDemoHall;
const fs::path kOut = fs::path(BW_TEST_OUTPUT_DIR) / "report_frames";

class ReportSceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    bwtest::RegisterBuildPlugins(folder.path(), kDevDb);
    fs::create_directories(kOut);
  }
  void TearDown() override {
    hosttest::SetClockStepPerBreakPoll(0);
    projector_db_detail::SetDevelopmentCandidates({});
    projector_db_detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }
  // The demo as a user opens it: loaded and evaluated, never made the active document.
  static bwtest::DocPtr Demo() {
    String error;
    bwtest::DocPtr doc(bwtest::LoadDemoHall(&error));
    EXPECT_TRUE(doc) << error.ToStdString();
    if (!doc) return doc;
    // Every projector keeps a real light here, so that each frame shows its own card
    // whole, with no neighbour's camera-mapped picture laid over it.
    Int32 removed = 0;
    LightMappingSync::RemoveCameraMappingIn(doc->GetFirstObject(), removed);
    for (BaseObject* op : BwCollectProjectors(doc.get())) op->GetDataInstance()->SetBool(PROJ_HOLDS_LIGHT, true);
    EXPECT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    EXPECT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    return doc;
  }
  // The demo with three copies of its front left projector hung at its place, each named
  // apart, so that each card shows its own name; the last one's lens shifted up.
  static bwtest::DocPtr DemoWithCopiesOfTheLeft() {
    bwtest::DocPtr doc = Demo();
    if (!doc) return doc;
    BaseObject* left = BwCollectProjectors(doc.get())[0];
    BaseObject* last = left;
    for (const char* name : {"Left Copy A", "Left Copy B", "Left Shifted"}) {
      auto* copy = static_cast<BaseObject*>(left->GetClone(COPYFLAGS::NONE));
      copy->SetName(String(name));
      doc->InsertObject(copy, left->GetUp(), last);
      last = copy;
    }
    last->GetDataInstance()->SetFloat(PROJ_SHIFT_Y, 0.1);
    for (int pass = 0; pass < 2; ++pass) EXPECT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    return doc;
  }
  // How many pixels of two pictures differ; -1 for pictures of two sizes.
  static int Differing(const BaseBitmap* a, const BaseBitmap* b) {
    if (a->GetBw() != b->GetBw() || a->GetBh() != b->GetBh()) return -1;
    int n = 0;
    for (int y = 0; y < a->GetBh(); ++y)
      for (int x = 0; x < a->GetBw(); ++x) n += Pixel(a, x, y) != Pixel(b, x, y) ? 1 : 0;
    return n;
  }
  static std::array<int, 3> Pixel(const BaseBitmap* bmp, int x, int y) {
    UInt16 r, g, b;
    bmp->GetPixel(x, y, &r, &g, &b);
    return {r, g, b};
  }
  static int Brightness(const BaseBitmap* bmp, int x, int y) {
    const auto p = Pixel(bmp, x, y);
    return p[0] + p[1] + p[2];
  }
  static void Save(const BaseBitmap* bmp, const std::string& name) {
    ASSERT_EQ(bmp->Save(Filename((kOut / name).string().c_str()), FILTER_PNG, nullptr, SAVEBIT::NONE), IMAGERESULT::OK);
  }

  bwtest::ScratchFolder folder{"report_scene"};
};

TEST_F(ReportSceneTest, NullDocumentGivesAnEmptySnapshot) {
  const RbSceneData scene = RbGatherScene(nullptr);
  EXPECT_TRUE(scene.documentName.empty());
  EXPECT_TRUE(scene.projectors.empty());
  EXPECT_TRUE(scene.cameras.empty());
}

TEST_F(ReportSceneTest, DemoInstallationSnapshot) {
  bwtest::DocPtr doc = Demo();
  ASSERT_TRUE(doc);
  const RbSceneData scene = RbGatherScene(doc.get());
  EXPECT_EQ(scene.documentName, "demo_hall.bws");
  ASSERT_EQ(scene.projectors.size(), 4u);
  struct Plan {
    const char* name;
    double width, throwRatio;
    int rows;
  };
  const Plan plans[] = {{"Front Left", 520, 1.6, 1}, {"Front Centre", 520, 1.6, 1}, {"Front Right", 520, 1.6, 1},
                        {"Side Stack", 480, 0.95, 2}};
  for (size_t i = 0; i < 4; ++i) {
    const RbProjectorInfo& p = scene.projectors[i];
    SCOPED_TRACE(p.name);
    EXPECT_EQ(p.label, "P" + std::to_string(i + 1));
    EXPECT_EQ(p.name, plans[i].name);
    ASSERT_EQ(p.key.size(), 21u);
    EXPECT_EQ(p.key.rfind("proj:", 0), 0u);
    EXPECT_FALSE(p.custom);
    EXPECT_FALSE(p.brand.empty());
    EXPECT_FALSE(p.model.empty());
    EXPECT_FALSE(p.lens.empty());
    EXPECT_GT(p.lumens, 0.0);
    EXPECT_GT(p.resX, 0);
    EXPECT_GT(p.resY, 0);
    EXPECT_NEAR(p.widthCm, plans[i].width, 0.5);
    EXPECT_NEAR(p.throwCm / p.widthCm, plans[i].throwRatio, 0.01);
    EXPECT_NEAR(p.heightCm, p.widthCm * p.resY / p.resX, 1.0);
    EXPECT_LE(p.throwMin, plans[i].throwRatio + 1e-6);
    EXPECT_GE(p.throwMax, plans[i].throwRatio - 1e-6);
    EXPECT_GT(p.lux, 0.0);
    EXPECT_EQ(p.rows, plans[i].rows);
    EXPECT_EQ(p.columns, 1);
    EXPECT_EQ(p.units.size(), plans[i].rows > 1 ? 2u : 0u);
    // Level beams, aimed square to their walls.
    EXPECT_TRUE(p.hasTilt);
    EXPECT_NEAR(p.tiltDeg, 0.0, 0.5);
    EXPECT_TRUE(p.active);
    EXPECT_TRUE(p.emits);
  }
  // The front row stands 8.32 m from its wall, 4.40 m apart.
  EXPECT_NEAR(scene.projectors[0].position.x, -440.0, 1.0);
  EXPECT_NEAR(scene.projectors[2].position.x, 440.0, 1.0);
  EXPECT_NEAR(scene.projectors[1].position.z, 768.0, 30.0);
  for (const RbStackUnit& u : scene.projectors[3].units) EXPECT_EQ(u.index, u.row);

  // The hall's audience camera, then one choice per projector.
  ASSERT_EQ(scene.cameras.size(), 7u);
  EXPECT_EQ(scene.cameras[0].key, "top");
  EXPECT_EQ(scene.cameras[1].key, "view");
  EXPECT_EQ(scene.cameras[2].menu, "Camera: Audience");
  EXPECT_EQ(scene.cameras[2].key.rfind("cam:", 0), 0u);
  EXPECT_EQ(scene.cameras[4].key, scene.projectors[1].key);
  EXPECT_EQ(scene.cameras[4].menu, "Camera: from P2 \u00b7 Front Centre");
  EXPECT_EQ(scene.cameras[4].shortLabel, "From P2");
  EXPECT_EQ(scene.cameras[4].width, scene.projectors[1].resX);
  EXPECT_EQ(scene.FindCamera(scene.projectors[3].key), &scene.cameras[6]);
}

// The inventory's lens cell gives the range of the lens it names. A model swapped with the
// lens left to the automatic choice keeps its distance limits over every lens of the new
// model; the cell still gives that lens's own range, and a fixed lens its one ratio.
TEST_F(ReportSceneTest, LensCellsGiveTheNamedLensRangeAfterAModelSwap) {
  bwtest::DocPtr doc = Demo();
  ASSERT_TRUE(doc);
  const std::vector<BaseObject*> projectors = BwCollectProjectors(doc.get());
  ASSERT_EQ(projectors.size(), 4u);
  // As the Attribute Manager makes the edits: each write, then the object's follow-up.
  const auto edited = [](BaseObject* op, Int32 id) {
    DescID changed(id);
    op->Message(MSG_DESCRIPTION_POSTSETPARAMETER, &changed);
  };
  for (BaseObject* op : {projectors[0], projectors[3]}) {
    op->GetDataInstance()->SetBool(PROJ_LENS_FIXED, false);
    edited(op, PROJ_LENS_FIXED);
    op->GetDataInstance()->SetInt32(PROJ_MODEL_ID, 5);  // a model with a fixed lens and two zooms
    edited(op, PROJ_MODEL_ID);
  }
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));

  const RbSceneData scene = RbGatherScene(doc.get());
  const RbTable table = RbBuildTable(RbTableSource::Inventory, scene);
  ASSERT_EQ(table.rows.size(), 4u);
  const std::string dot = " \u00b7 ", to = "\u2013";
  const std::string cells[] = {
      "VX fixed short 0.80:1" + dot + "0,80:1",
      "VX zoom 1.50-2.00:1" + dot + "1,5" + to + "2,0:1",
      "VX zoom 1.50-2.00:1" + dot + "1,5" + to + "2,0:1",
      "VX wide zoom 0.90-1.10:1" + dot + "0,90" + to + "1,10:1",
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(scene.projectors[i].label);
    ASSERT_EQ(table.rows[i].cells.size(), 6u);
    EXPECT_EQ(table.rows[i].cells[4].text, cells[i]);
  }
}

// A user's camera is offered; the plug-in's camera-mapping cameras under a projector are not.
TEST_F(ReportSceneTest, CameraListSkipsMappingCameras) {
  bwtest::DocPtr doc = Demo();
  ASSERT_TRUE(doc);
  BaseObject* user = BaseObject::Alloc(Ocamera);
  user->SetName(String("Balcony"));
  doc->InsertObject(user, nullptr, nullptr);
  BaseObject* first = BwCollectProjectors(doc.get())[0];
  BaseObject* mapping = BaseObject::Alloc(Ocamera);
  mapping->SetName(String("Mapping"));
  mapping->GetDataInstance()->SetInt32(PLUGIN_MADE_MARK, 1);
  doc->InsertObject(mapping, first, nullptr);
  const RbSceneData scene = RbGatherScene(doc.get());
  ASSERT_EQ(scene.cameras.size(), 8u);
  EXPECT_EQ(scene.cameras[2].key, "cam:" + RbHexKey(user->GetGUID()));
  EXPECT_EQ(scene.cameras[2].menu, "Camera: Balcony");
  EXPECT_EQ(scene.cameras[3].menu, "Camera: Audience");
  EXPECT_EQ(scene.cameras[2].width, 0);
  for (const RbCameraChoice& c : scene.cameras) EXPECT_NE(c.shortLabel, "Mapping");
}

TEST_F(ReportSceneTest, FramesThatNameNoCamera) {
  bwtest::DocPtr doc = Demo();
  ASSERT_TRUE(doc);
  struct Case {
    const char* key;
    int w, h;
    const char* error;
  };
  const Case cases[] = {
      {"top", 0, 100, "Nothing to render."},
      {"TOP", 64, 36, "The camera of this frame is no longer in the scene."},
      {"cam:00000000deadbeef", 64, 36, "The camera of this frame is no longer in the scene."},
      {"proj:00000000deadbeef", 64, 36, "The camera of this frame is no longer in the scene."},
      {"elsewhere", 64, 36, "The camera of this frame is no longer in the scene."},
  };
  for (const Case& c : cases) {
    std::string error;
    HostPtr<BaseBitmap> bmp = RbRenderFrame(doc.get(), {.cameraKey = c.key, .width = c.w, .height = c.h}, error);
    EXPECT_EQ(bmp.get(), nullptr) << c.key;
    EXPECT_EQ(error, c.error) << c.key;
  }
  // The active view's camera always answers.
  std::string error;
  HostPtr<BaseBitmap> view = RbRenderFrame(doc.get(), {.cameraKey = "view", .width = 64, .height = 36}, error);
  EXPECT_NE(view.get(), nullptr) << error;
  EXPECT_EQ(RbRenderFrame(nullptr, {.cameraKey = "top", .width = 64, .height = 36}, error).get(), nullptr);
  EXPECT_EQ(error, "Nothing to render.");
}

TEST_F(ReportSceneTest, TopViewOfAnEmptyDocumentFramesTheDefaultBox) {
  bwtest::DocPtr doc(BaseDocument::Alloc());
  std::string error;
  HostPtr<BaseBitmap> bmp = RbRenderFrame(doc.get(), {.cameraKey = "top", .width = 480, .height = 300}, error);
  ASSERT_NE(bmp.get(), nullptr) << error;
  EXPECT_EQ(RbTopViewReport().rfind("bounds (-500, -500, -500) to (500, 500, 500), centre (0, 0, 0), camera at "
                                    "(0, 5300, 0) (4800 cm back), focal read back 100.0 mm, aperture 36.0 mm, "
                                    "looking along ",
                                    0),
            0u)
      << RbTopViewReport();
}

// The render polls its break once per row; with the clock moved a second per poll a
// 2 s limit stops it within a few rows.
TEST_F(ReportSceneTest, FrameTimeLimitStopsASlowRender) {
  bwtest::DocPtr doc = Demo();
  ASSERT_TRUE(doc);
  hosttest::SetClockStepPerBreakPoll(1000);
  std::string error;
  HostPtr<BaseBitmap> bmp =
      RbRenderFrame(doc.get(), {.cameraKey = "top", .width = 160, .height = 90, .timeLimitSeconds = 2.0}, error);
  EXPECT_EQ(bmp.get(), nullptr);
  EXPECT_EQ(error, "The render took longer than 2 s and was stopped.");
  EXPECT_LE(hosttest::LastRenderCounters().rows, 8);
  // No limit: the same slow render finishes.
  error.clear();
  bmp = RbRenderFrame(doc.get(), {.cameraKey = "top", .width = 160, .height = 90}, error);
  EXPECT_NE(bmp.get(), nullptr) << error;
}

// From the centre projector's own camera its test card fills the frame; solo, the other
// projectors of the copy go dark while the live document keeps every switch.
TEST_F(ReportSceneTest, ProjectorFramesAndSolo) {
  bwtest::DocPtr doc = Demo();
  ASSERT_TRUE(doc);
  const RbSceneData scene = RbGatherScene(doc.get());
  const std::string centre = scene.projectors[1].key;
  std::vector<std::string> all;
  for (const auto& p : scene.projectors) all.push_back(p.key);

  std::string error;
  HostPtr<BaseBitmap> pattern =
      RbRenderFrame(doc.get(), {.cameraKey = centre, .width = 320, .height = 180, .patternKeys = all}, error);
  ASSERT_NE(pattern.get(), nullptr) << error;
  Save(pattern.get(), "demo_from_p2_pattern.png");
  HostPtr<BaseBitmap> content =
      RbRenderFrame(doc.get(), {.cameraKey = centre, .width = 320, .height = 180, .contentKeys = all}, error);
  ASSERT_NE(content.get(), nullptr) << error;
  Save(content.get(), "demo_from_p2_content.png");
  // White light against the test card: the two differ somewhere in the picture.
  int differing = 0;
  for (int y = 0; y < 180; y += 6)
    for (int x = 0; x < 320; x += 6) differing += Pixel(pattern.get(), x, y) != Pixel(content.get(), x, y);
  EXPECT_GT(differing, 20);
  // Plain white light on the lit wall below the frame's centre.
  EXPECT_GT(Brightness(content.get(), 160, 150), 450);
  EXPECT_LT(Brightness(pattern.get(), 160, 150), Brightness(content.get(), 160, 150));

  HostPtr<BaseBitmap> top = RbRenderFrame(doc.get(), {.cameraKey = "top", .width = 480, .height = 300}, error);
  ASSERT_NE(top.get(), nullptr) << error;
  Save(top.get(), "demo_top.png");
  HostPtr<BaseBitmap> solo = RbRenderFrame(
      doc.get(), {.cameraKey = "top", .width = 480, .height = 300, .patternKeys = {centre}, .soloKey = centre}, error);
  ASSERT_NE(solo.get(), nullptr) << error;
  Save(solo.get(), "demo_top_solo_p2.png");
  // From above: the left and right projectors stand on the floor of the full view and
  // are gone from the solo one; the centre one stays.
  for (int x : {185, 339}) EXPECT_NE(Pixel(top.get(), x, 199), Pixel(solo.get(), x, 199)) << x;
  EXPECT_EQ(Pixel(top.get(), 262, 199), Pixel(solo.get(), 262, 199));
  for (BaseObject* op : BwCollectProjectors(doc.get())) EXPECT_TRUE(BwReadSwitches(op).active);
}

// Through a projector's own camera its test card fills the frame: the four corner marks
// sit in the frame's corners and the top of the picture is lit as well as the bottom. A
// shadow gate built above the lens instead of around the slide once left the upper half
// of every beam dark.
TEST_F(ReportSceneTest, ProjectorFrameShowsTheWholeTestCard) {
  bwtest::DocPtr doc = Demo();
  ASSERT_TRUE(doc);
  // The hall's warm house light out: the card's colours are the projectors' alone.
  if (BaseObject* house = doc->SearchObject(String("House Light"))) {
    house->Remove();
    BaseObject::Free(house);
  }
  const RbSceneData scene = RbGatherScene(doc.get());
  std::vector<std::string> all;
  for (const auto& p : scene.projectors) all.push_back(p.key);
  for (size_t i = 0; i < 4; ++i) {
    const RbProjectorInfo& p = scene.projectors[i];
    SCOPED_TRACE(p.name);
    const int kW = 640, kH = 640 * p.resY / p.resX;
    std::string error;
    HostPtr<BaseBitmap> bmp =
        RbRenderFrame(doc.get(), {.cameraKey = p.key, .width = kW, .height = kH, .patternKeys = all}, error);
    ASSERT_NE(bmp.get(), nullptr) << error;
    Save(bmp.get(), "demo_from_p" + std::to_string(i + 1) + "_card.png");
    // The corner marks are blue, also where a neighbour's light adds to them.
    for (auto [x, y] : {std::pair{3, 3}, {kW - 4, 3}, {3, kH - 4}, {kW - 4, kH - 4}}) {
      const auto px = Pixel(bmp.get(), x, y);
      EXPECT_GE(px[2] - std::max(px[0], px[1]), 25) << x << "," << y;
    }
    // Rows near the top and near the bottom are lit alike, across the whole width.
    for (int y : {kH / 12, kH / 2, kH - kH / 12}) {
      int lit = 0, samples = 0;
      for (int x = 8; x < kW - 8; x += 8, ++samples) lit += Brightness(bmp.get(), x, y) > 250;
      EXPECT_GE(lit, samples * 9 / 10) << "row " << y;
    }
  }
}

// Machines hung together, named apart so that each card shows its own name: their views,
// each through its own lens at the one place, are one picture, rendered once and the same
// to the bit as each rendered on its own. One there whose lens is shifted looks elsewhere,
// and a view of another size is another picture: each of those is rendered for itself.
TEST_F(ReportSceneTest, ViewsOfMachinesAtOnePlaceAreRenderedOnce) {
  bwtest::DocPtr doc = DemoWithCopiesOfTheLeft();
  ASSERT_TRUE(doc);
  const RbSceneData scene = RbGatherScene(doc.get());
  ASSERT_EQ(scene.projectors.size(), 7u);
  std::vector<std::string> all;
  for (const auto& p : scene.projectors) all.push_back(p.key);
  ASSERT_EQ(scene.projectors[3].name, "Left Shifted");
  const report::FrameRequest common{.patternKeys = all};
  // The four at the left's place, the centre one, then the left one's view again, larger.
  const std::vector<RbView> views = {{all[0], 320, 180}, {all[1], 320, 180}, {all[2], 320, 180},
                                     {all[3], 320, 180}, {all[4], 320, 180}, {all[0], 320, 200}};
  const auto alone = [&](const RbView& v) {
    report::FrameRequest request = common;
    request.cameraKey = v.cameraKey;
    request.width = v.width;
    request.height = v.height;
    std::string error;
    HostPtr<BaseBitmap> bmp = RbRenderFrame(doc.get(), request, error);
    EXPECT_NE(bmp.get(), nullptr) << error;
    return bmp;
  };
  std::vector<HostPtr<BaseBitmap>> expected;
  for (const RbView& v : views) expected.push_back(alone(v));
  for (const auto& e : expected) ASSERT_NE(e.get(), nullptr);
  // Four cards at one place: the shifted lens frames them lower, so its view differs; the
  // larger view shows more above and below.
  Save(expected[0].get(), "one_place_from_front_left.png");
  Save(expected[3].get(), "one_place_from_left_shifted.png");
  EXPECT_GT(Differing(expected[0].get(), expected[3].get()), 1000);
  EXPECT_NE(Pixel(expected[0].get(), 160, 20), Pixel(expected[3].get(), 160, 20));

  // Which render runs out of memory tells which views were rendered: with views 0 and 1 of
  // one picture, the second render is the shifted one's (3); with the first render failed,
  // view 1 renders its own and hands it on to view 2.
  struct Case {
    int failing;                 // the render that runs out of memory, counted from 1
    std::vector<int> pictured;   // the views that get a picture
  };
  const Case cases[] = {
      {0, {0, 1, 2, 3, 4, 5}},
      {2, {0, 1, 2, 4, 5}},
      {1, {1, 2, 3, 4, 5}},
      {3, {0, 1, 2, 3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("render " + std::to_string(c.failing) + " out of memory");
    hosttest::FailRenderImage(c.failing);
    std::vector<HostPtr<BaseBitmap>> got;
    RbRenderViews(doc.get(), common, views, [&](size_t i, BaseBitmap* bmp, const std::string& error) {
      EXPECT_EQ(i, got.size());
      EXPECT_EQ(bmp == nullptr, !error.empty()) << error;
      got.emplace_back(bmp ? bmp->GetClone() : nullptr);
      return true;
    });
    hosttest::FailRenderImage(0);
    ASSERT_EQ(got.size(), views.size());
    for (size_t i = 0; i < views.size(); ++i) {
      SCOPED_TRACE("view " + std::to_string(i));
      const bool pictured = std::find(c.pictured.begin(), c.pictured.end(), int(i)) != c.pictured.end();
      ASSERT_EQ(got[i] != nullptr, pictured);
      if (pictured) {
        EXPECT_EQ(Differing(got[i].get(), expected[i].get()), 0);
      }
    }
  }
  // Stopped by its taker, it renders no further: the second render from then on is the
  // next frame's.
  size_t taken = 0;
  hosttest::FailRenderImage(2);
  RbRenderViews(doc.get(), common, views, [&](size_t, BaseBitmap*, const std::string&) { return ++taken < 2; });
  EXPECT_EQ(taken, 2u);
  std::string error;
  EXPECT_EQ(RbRenderFrame(doc.get(), {.cameraKey = "top", .width = 32, .height = 18}, error).get(), nullptr);
  EXPECT_EQ(error, kRbRenderOutOfMemory);
  hosttest::FailRenderImage(0);
}

// The report's view from each projector, its frames rendered in turn by the render cache:
// of the four at one place, the three whose lenses see alike are rendered once where the
// document stays as it is meanwhile, the same to the bit as each rendered on its own.
TEST_F(ReportSceneTest, ReportFramesOfMachinesAtOnePlaceAreRenderedOnce) {
  bwtest::DocPtr doc = DemoWithCopiesOfTheLeft();
  ASSERT_TRUE(doc);
  const RbSceneData scene = RbGatherScene(doc.get());
  ASSERT_EQ(scene.projectors.size(), 7u);
  RbReport report;
  report.sections.push_back({});
  report.sections[0].id = report.nextId++;
  RbBlock views = RbMakeBlock(report, RbBlockType::AllVps, scene);
  views.allPattern = true;
  report.sections[0].blocks = {views};
  ASSERT_EQ(RbBlockFrameCount(views, scene), 7);
  const auto renderAll = [&](RbRenderCache& cache, RbAlikeFrames* alike) {
    cache.Queue(views, scene);
    std::string error;
    while (cache.RenderNext(doc.get(), report, scene, error, alike)) error.clear();
  };
  RbRenderCache apart;
  renderAll(apart, nullptr);
  // The second render is the shifted one's where the three before it are one picture.
  RbRenderCache once;
  RbAlikeFrames alike;
  hosttest::FailRenderImage(2);
  renderAll(once, &alike);
  hosttest::FailRenderImage(0);
  Save(apart.Get(views.id, 0), "one_place_report_frame.png");
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    ASSERT_NE(apart.Get(views.id, i), nullptr);
    if (i == 3) {
      EXPECT_EQ(once.Get(views.id, i), nullptr);
      continue;
    }
    ASSERT_NE(once.Get(views.id, i), nullptr);
    EXPECT_EQ(Differing(once.Get(views.id, i), apart.Get(views.id, i)), 0);
  }
  EXPECT_GT(Differing(apart.Get(views.id, 0), apart.Get(views.id, 3)), 100);

  // Solo, each shows its own card alone: each is rendered for itself.
  views.allSolo = true;
  report.sections[0].blocks = {views};
  RbRenderCache solo;
  RbAlikeFrames soloAlike;
  hosttest::FailRenderImage(2);
  renderAll(solo, &soloAlike);
  hosttest::FailRenderImage(0);
  EXPECT_NE(solo.Get(views.id, 0), nullptr);
  EXPECT_EQ(solo.Get(views.id, 1), nullptr);
  EXPECT_NE(solo.Get(views.id, 2), nullptr);
}

// A projector that maps its slide onto the wall through its own camera (a marked mapping
// camera under it and a camera-map tag on the wall) projects nothing in a frame where
// another projector is solo, while the live scene keeps its tag.
TEST_F(ReportSceneTest, SoloFrameDarkensTheOthersCameraMapping) {
  bwtest::DocPtr doc = Demo();
  ASSERT_TRUE(doc);
  const auto projectors = BwCollectProjectors(doc.get());
  BaseObject* left = projectors[0];
  const BaseObject* cached = FindProjectorCameraInCache(left->GetCache());
  ASSERT_NE(cached, nullptr);
  Matrix local;
  for (const BaseObject* o = cached; o; o = o->GetUp()) local = o->GetMl() * local;
  BaseObject* mapping = BaseObject::Alloc(Ocamera);
  *mapping->GetDataInstance() = *cached->GetDataInstance();
  mapping->GetDataInstance()->SetInt32(PLUGIN_MADE_MARK, 1);
  doc->InsertObject(mapping, left, nullptr);
  mapping->SetMg(left->GetMg() * local);

  BaseMaterial* red = BaseMaterial::Alloc(Mmaterial);
  SetMaterialChannelState(red, CHANNEL_COLOR, false);
  SetMaterialChannelState(red, CHANNEL_LUMINANCE, true);
  red->GetDataInstance()->SetVector(MAT_LUMINANCE, Vector(1, 0, 0));
  doc->InsertMaterial(red);
  BaseObject* wall = doc->GetFirstObject();
  ASSERT_EQ(wall->GetName().ToStdString(), "Front Wall");
  auto* tag = static_cast<TextureTag*>(wall->MakeTag(Ttexture));
  tag->SetMaterial(red);
  tag->GetDataInstance()->SetInt32(TEXTURETAG_PROJECTION, TEXTURETAG_PROJECTION_CAMERAMAP);
  tag->GetDataInstance()->SetLink(TEXTURETAG_CAMERA, mapping);
  tag->GetDataInstance()->SetFloat(TEXTURETAG_ASPECT, 16.0 / 9.0);

  const RbSceneData scene = RbGatherScene(doc.get());
  const std::string centre = scene.projectors[1].key;
  std::string error;
  // The centre projector's frame overlaps the left picture by 0.80 m at its left edge.
  HostPtr<BaseBitmap> all = RbRenderFrame(doc.get(), {.cameraKey = centre, .width = 320, .height = 180}, error);
  ASSERT_NE(all.get(), nullptr) << error;
  Save(all.get(), "solo_mapping_all.png");
  HostPtr<BaseBitmap> solo =
      RbRenderFrame(doc.get(), {.cameraKey = centre, .width = 320, .height = 180, .soloKey = centre}, error);
  ASSERT_NE(solo.get(), nullptr) << error;
  Save(solo.get(), "solo_mapping_solo.png");
  const auto mapped = Pixel(all.get(), 10, 60), dark = Pixel(solo.get(), 10, 60);
  EXPECT_GT(mapped[0], 200);
  EXPECT_LT(mapped[1], 40);
  // Solo, the wall there shows only the centre projector's own light: no red.
  EXPECT_LT(std::abs(dark[0] - dark[1]), 20) << dark[0] << " " << dark[1] << " " << dark[2];
  // Outside the left picture nothing changes.
  EXPECT_EQ(Pixel(all.get(), 160, 150), Pixel(solo.get(), 160, 150));
  EXPECT_NE(wall->GetFirstTag(), nullptr);
}

// A projector whose lamp is off lights no card, so no render sets one up for it, whether
// the frame asks for the cards (a projector's view) or shows the scene as it stands (the
// top view): its card's texts are not rasterised (a planning run keeps every card's to its
// end, some megabytes a card). With its lamp on, the same render sets its card up.
TEST_F(ReportSceneTest, AProjectorThatGivesNoLightSetsUpNoCard) {
  bwtest::DocPtr doc = Demo();
  ASSERT_TRUE(doc);
  // One projector for each way, each with a name no other card shows, so that its raster
  // is that card's own and no card another test rendered holds it already. The scene hook
  // carries a new name onto the card only in the document shown: here the rename does.
  const std::vector<BaseObject*> projectors = BwCollectProjectors(doc.get());
  BaseObject* const under[] = {projectors[0], projectors[2]};
  under[0]->SetName(String("Left Lamp Under Test"));
  under[1]->SetName(String("Right Lamp Under Test"));
  for (BaseObject* op : under) ProjectorSyncSlideName(op);
  for (BaseObject* op : under) BwSetSwitch(op, BW_SWITCH_LAMP, false);
  const MireRasterKeep keep;
  for (const bool cards : {false, true}) {
    SCOPED_TRACE(cards ? "the cards asked for" : "the scene as it stands");
    BaseObject* op = under[cards ? 1 : 0];
    const auto render = [&](bool lamp) {
      BwSetSwitch(op, BW_SWITCH_LAMP, lamp);
      EXPECT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
      EXPECT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
      std::vector<std::string> all;
      if (cards)
        for (const auto& p : RbGatherScene(doc.get()).projectors) all.push_back(p.key);
      std::string error;
      HostPtr<BaseBitmap> bmp =
          RbRenderFrame(doc.get(), {.cameraKey = "top", .width = 160, .height = 100, .patternKeys = all}, error);
      EXPECT_NE(bmp.get(), nullptr) << error;
      return TextRasterCacheStats().entries;
    };
    const size_t dark = render(false);
    EXPECT_EQ(render(false), dark);
    EXPECT_GT(render(true), dark);
  }
}

TEST_F(ReportSceneTest, RenderCacheRendersQueuedFramesOneAtATime) {
  bwtest::DocPtr doc = Demo();
  ASSERT_TRUE(doc);
  const RbSceneData scene = RbGatherScene(doc.get());
  RbReport report;
  report.sections.push_back({});
  report.sections[0].id = report.nextId++;
  RbBlock frames = RbMakeBlock(report, RbBlockType::RenderFrames, scene);
  frames.cameras = {"top", scene.projectors[0].key};
  frames.layout = RbLayout::SideBySide;
  RbBlock text = RbMakeBlock(report, RbBlockType::Text, scene);
  report.sections[0].blocks = {frames, text};
  const int count = RbBlockFrameCount(frames, scene);
  ASSERT_GE(count, 2);

  RbRenderCache cache;
  cache.Queue(frames, scene);
  cache.queue.emplace_back(text.id, 0);    // not a frame block
  cache.queue.emplace_back(9999, 0);       // a deleted block
  cache.queue.emplace_back(frames.id, count + 2);  // a frame the block no longer has
  EXPECT_EQ(cache.PendingOf(frames.id), count + 1);
  for (int i = 0; i < count; ++i) {
    std::string error;
    ASSERT_TRUE(cache.RenderNext(doc.get(), report, scene, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(cache.State(frames.id, i), RbFrameState::Ready);
    EXPECT_EQ(cache.PendingOf(frames.id), count - i);
  }
  EXPECT_EQ(cache.RenderedAt(frames.id), "");
  // The stale pairs are dropped without a render; the block's time is set
  // once its stale frame has left the queue.
  std::string error;
  EXPECT_FALSE(cache.RenderNext(doc.get(), report, scene, error));
  EXPECT_TRUE(cache.queue.empty());
  EXPECT_EQ(cache.State(frames.id, count + 2), RbFrameState::NoPicture);
  EXPECT_EQ(cache.RenderedAt(frames.id).size(), 5u);

  // The pictures are sized from the printed frames, and turn into the JPEG the PDF embeds.
  const auto rects = RbFrameRects(frames, scene);
  const RbFramePixels px = RbFramePictureSize(rects[0].w, rects[0].h);
  BaseBitmap* first = cache.Get(frames.id, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetBw(), px.width);
  EXPECT_EQ(first->GetBh(), px.height);
  Save(first, "cache_frame_top.png");
  std::string jpeg;
  int w = 0, h = 0;
  ASSERT_TRUE(RbBitmapToJpeg(first, 85, jpeg, w, h));
  EXPECT_EQ(w, px.width);
  EXPECT_EQ(h, px.height);
  EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");

  // A failed render keeps the older picture.
  cache.Queue(frames, scene);
  hosttest::SetClockStepPerBreakPoll(200000);
  ASSERT_TRUE(cache.RenderNext(doc.get(), report, scene, error));
  EXPECT_EQ(error, "The render took longer than 120 s and was stopped.");
  EXPECT_EQ(cache.Get(frames.id, 0), first);
  EXPECT_EQ(cache.State(frames.id, 0), RbFrameState::Ready);
  EXPECT_EQ(cache.State(frames.id, 1), RbFrameState::Queued);
}

}  // namespace

TEST_F(ReportSceneTest, AnObjectWithoutANameIsAnUnnamedObject) {
  HostPtr<BaseObject> named(BaseObject::Alloc(Onull)), unnamed(BaseObject::Alloc(Onull));
  named->SetName(String("Pillar"));
  unnamed->SetName(String(""));
  const struct Case {
    const char* what;
    const BaseObject* op;
    bool hasName;
    const char* name;
  } cases[] = {{"named", named.get(), true, "Pillar"}, {"no name", unnamed.get(), false, "unnamed object"},
               {"no object", nullptr, false, "unnamed object"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RbHasName(c.op), c.hasName);
    EXPECT_EQ(RbObjectName(c.op), c.name);
  }
}
