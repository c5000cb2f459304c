// The demo scene kept beside the tests: a small installation planned with the development
// catalogue (three projectors tiling a front wall, a stacked pair on a side wall). It
// loads, every projector builds as planned, and it saves and loads again with the same
// hierarchies. Bad input in scene files builds the fallback.
#include "plugin_fixture.h"

#include "hierarchy_dump.h"
#include "host_testing_view.h"
#include "lux/sonde_generator.h"
#include "hierarchy/projector_beams.h"
#include "projector/projector_generator.h"
#include "settings/projector_params.h"
#include "settings/projector_values.h"
#include "settings/projector_prefs.h"
#include "hierarchy/projector_scene_queries.h"
#include "LensShiftReach.h"
#include "shader/projectortexture_shader.h"
#include "shader/testpattern_shader.h"
#include "scenehook/light_mapping_sync.h"
#include "settings/projector_manager_state.h"
#include "report/report_scene.h"
#include "report/report_storage.h"

#include <cinema/basedraw.h>
#include <cinema/objects.h>

#include <cinema/documentio.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <tuple>

#include <nlohmann/json.hpp>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;

const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";
const fs::path kDemo = bwtest::kDemoHall;

class DemoSceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    bwtest::RegisterBuildPlugins(folder.path(), kDevDb);
    hosttest::ClearConsole();
  }
  void TearDown() override {
    detail::SetDevelopmentCandidates({});
    detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }
  static bwtest::DocPtr Load(const fs::path& path) {
    String error;
    bwtest::DocPtr doc(LoadDocument(Filename(path.string().c_str()), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS,
                                    nullptr, &error));
    EXPECT_TRUE(doc) << error.ToStdString();
    return doc;
  }
  static std::string Console() {
    std::string all;
    for (const auto& line : hosttest::ConsoleTexts()) all += line + "\n";
    return all;
  }
  static void Evaluate(BaseDocument* doc) {
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE)) << Console();
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE)) << Console();
  }
  static std::vector<BaseObject*> Projectors(BaseDocument* doc) {
    std::vector<BaseObject*> out;
    CollectRenderingProjectors(doc->GetFirstObject(), out);
    return out;
  }
  static std::string DumpAll(BaseDocument* doc) {
    std::string all;
    for (BaseObject* op : Projectors(doc)) all += "# " + op->GetName().ToStdString() + "\n" + bwtest::DumpCache(op);
    return all;
  }

  bwtest::ScratchFolder folder{"demo"};
};

// The demo is written from code when asked (BW_UPDATE_FIXTURES=1), so it stays a scene
// the current host reads; otherwise the kept file is used as it is.
//
// A small hall (cm, y up): a 14 m by 4 m front wall at z = 1600, a side wall along
// x = -700 and the floor. Three 16:9 projectors with 1.50-2.00:1 zooms at 1.6:1 throw
// 5.20 m images from 8.32 m; their centres 4.40 m apart tile the front wall with
// 0.80 m blends (3 x 5.20 - 2 x 0.80 = 14.00 m). A stacked pair of 16:10 projectors
// with 0.90-1.10:1 zooms at 0.95:1 throws one 4.80 m image onto the side wall from
// 4.56 m; the lens shift of each machine holds it on the common picture.
struct DemoSurface {
  const char* name;
  Vector size, centre;
};
const DemoSurface kDemoSurfaces[] = {
    {"Front Wall", Vector(1400, 400, 10), Vector(0, 200, 1605)},
    {"Side Wall", Vector(10, 400, 1600), Vector(-705, 200, 800)},
    {"Floor", Vector(1400, 10, 1600), Vector(0, -5, 800)},
};
struct DemoProjector {
  const char* name;
  Int32 brand, model, lens;
  Float throwRatio;
  Vector at, aim;
  Int32 stackRows;
  const char* group;  // the surface it lights
};
const DemoProjector kDemoProjectors[] = {
    {"Front Left", 2, 7, 10, 1.6, Vector(-440, 240, 768), Vector(-440, 240, 1600), 0, "Front Wall"},
    {"Front Centre", 2, 7, 10, 1.6, Vector(0, 240, 768), Vector(0, 240, 1600), 0, "Front Wall"},
    {"Front Right", 2, 7, 10, 1.6, Vector(440, 240, 768), Vector(440, 240, 1600), 0, "Front Wall"},
    {"Side Stack", 2, 6, 13, 0.95, Vector(-244, 200, 400), Vector(-700, 200, 400), 2, "Side Wall"},
};
// Where the audience stands: its front row just behind the centre stand, at eye height,
// the whole front wall in view and the projectors out of it (they stand beside and above).
// The editor camera keeps the view's own direction, from the back right and above, framed
// around the hall as "frame all" does, so a view opened on the saved scene shows it whole.
const Vector kAudienceEye(0, 165, 700), kAudienceTarget(0, 200, 1600);
constexpr Float kAudienceFocal = 22.0;
// A dim house light over the middle of the hall, as a venue is rendered: the walls and
// floor around the pictures stay visible. Only projectors count in lux figures.
const Vector kHouseLightAt(0, 380, 700);
constexpr Float kHouseLightBrightness = 0.12;
// Light probes a designer leaves on the walls: one in the blend of the left and centre
// pictures (lit by both), shown whether selected or not, and one in the middle of the
// side wall's picture.
struct DemoSonde {
  const char* name;
  Vector at;
  bool alwaysShow;
};
const DemoSonde kDemoSondes[] = {
    {"Sonde Front Blend", Vector(-220, 240, 1600), true},
    {"Sonde Side Wall", Vector(-700, 200, 400), false},
};

// A camera placement at eye, looking at target, upright.
Matrix LookingAt(const Vector& eye, const Vector& target) {
  const Vector z = (target - eye).GetNormalized();
  const Vector x = maxon::Cross(Vector(0, 1, 0), z).GetNormalized();
  return Matrix(eye, x, maxon::Cross(z, x).GetNormalized(), z);
}

void InsertLast(BaseDocument* doc, BaseObject* op) {
  BaseObject* last = nullptr;
  for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) last = o;
  doc->InsertObject(op, nullptr, last);
}

// The installation report kept in the demo, written for this hall: the demo report's
// sections, frames and tables with the hall's own header and texts.
RbReport DemoHallReport(const RbSceneData& scene) {
  RbReport report;
  report.meta.title = "Demo Hall \u2014 Front and Side Wall Projection";
  report.meta.place = "Demo Hall, Riverside Exhibition Centre";
  report.meta.client = "Riverside Exhibition Centre";
  report.meta.dates = "10 \u2013 14 March 2027";
  report.meta.version = "v1.0 \u2014 for the site visit";
  report.meta.summary =
      "Three projectors blend one 14 m picture across the front wall; a stacked pair lights one "
      "4.8 m picture on the side wall. Positions, images and light levels come from the scene and "
      "the projector catalogue.";
  std::string audience = "view";
  for (const RbCameraChoice& c : scene.cameras)
    if (c.shortLabel == "Audience") audience = c.key;
  const auto key = [&](size_t i) { return i < scene.projectors.size() ? scene.projectors[i].key : std::string("top"); };
  const auto section = [&](const char* title) -> RbSection& {
    RbSection s;
    s.id = report.nextId++;
    s.title = title;
    report.sections.push_back(std::move(s));
    return report.sections.back();
  };
  const auto add = [&](RbSection& s, RbBlockType type) -> RbBlock& {
    s.blocks.push_back(RbMakeBlock(report, type, scene));
    return s.blocks.back();
  };

  RbSection& hall = section("The hall");
  add(hall, RbBlockType::Text).text =
      "An indoor hall 14 m wide and 16 m deep with 4 m walls and a flat floor. Three projectors on "
      "2.4 m stands, 8.3 m from the front wall, blend one 14 \u00d7 2.9 m picture across it; a "
      "stacked pair 4.6 m from the left wall lights one 4.8 \u00d7 3 m picture there at double "
      "brightness.";
  RbBlock& frames = add(hall, RbBlockType::RenderFrames);
  frames.caption = "Plan view; test cards from the left and right front projectors";
  frames.layout = RbLayout::LargeTwoSmall;
  frames.cameras = {"top", key(0), key(2)};
  frames.pattern = {false, true, true};
  frames.quality = RbQuality::Viewport;
  frames.ratio = RbRatio::FromProjector;

  RbSection& surfaces = section("Projection surfaces");
  add(surfaces, RbBlockType::Text).text =
      "Each projector group lights one wall. The front pictures overlap by 0.80 m in two blends, "
      "which the area counts twice; the illuminance is each projector's own, never added.";
  add(surfaces, RbBlockType::Table).source = RbTableSource::Surfaces;

  RbSection& inventory = section("Projector inventory");
  add(inventory, RbBlockType::Text).text =
      "Chosen from the projector catalogue for the throw each wall allows. Catalogue figures in "
      "normal mode.";
  add(inventory, RbBlockType::Table).source = RbTableSource::Inventory;

  RbSection& placement = section("Placement");
  add(placement, RbBlockType::Text).text =
      "The front stands are 4.40 m apart and square to the wall, lenses at 2.40 m. The side stack "
      "stands square to the left wall with its lenses at 2.00 and 2.20 m; the lens shift of the "
      "upper machine holds both on one picture. The audience stands from the stands back, "
      "9 \u2013 16 m from the front wall, below the beams.";
  add(placement, RbBlockType::Table).source = RbTableSource::Placement;
  RbBlock& view = add(placement, RbBlockType::RenderFrames);
  view.caption = "View from the audience";
  view.cameras = {audience};
  view.quality = RbQuality::Realistic;
  view.ratio = RbRatio::Panoramic;
  view.layout = RbLayout::Single;

  RbSection& power = section("Power budget");
  add(power, RbBlockType::Table).source = RbTableSource::PowerBudget;
  return report;
}

void WriteDemo() {
  bwtest::DocPtr doc(BaseDocument::Alloc());
  // The surfaces are meshes, as a venue's model would be: a box of six outward faces.
  for (const DemoSurface& s : kDemoSurfaces) {
    PolygonObject* box = PolygonObject::Alloc(8, 6);
    Vector* p = box->GetPointW();
    for (int i = 0; i < 8; ++i)
      p[i] = Vector(i & 1 ? s.size.x / 2 : -s.size.x / 2, i & 2 ? s.size.y / 2 : -s.size.y / 2,
                    i & 4 ? s.size.z / 2 : -s.size.z / 2);
    const CPolygon faces[6] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
    for (int i = 0; i < 6; ++i) box->GetPolygonW()[i] = faces[i];
    box->SetName(String(s.name));
    box->SetRelPos(s.centre);
    BaseObject* last = nullptr;
    for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) last = o;
    doc->InsertObject(box, nullptr, last);
  }
  for (const DemoProjector& p : kDemoProjectors) {
    BaseObject* op = bwtest::AddProjector(doc.get(), nullptr, p.name);
    BaseContainer* bc = op->GetDataInstance();
    // As the catalogue places one: brand, model and lens of the catalogue.
    bc->SetInt32(PROJ_SOURCE_MODE, 0);
    bc->SetInt32(PROJ_BRAND_ID, p.brand);
    bc->SetInt32(PROJ_MODEL_ID, p.model);
    bc->SetInt32(PROJ_LENS_ID, p.lens);
    bc->SetFloat(PROJ_THROW_RATIO, p.throwRatio);
    bc->SetBool(PROJ_LENS_FIXED, true);
    bc->SetBool(PROJ_HOLDS_LIGHT, true);
    // Every projector shows its beam, selected or not; the reach overlays stay off.
    bc->SetBool(PROJ_DRAW_UNSELECTED, true);
    bc->SetBool(PROJ_IMAGE_CIRCLE, false);
    if (p.stackRows > 1) {
      bc->SetBool(PROJ_STACK_ON, true);
      bc->SetInt32(PROJ_STACK_ROWS, p.stackRows);
      bc->SetInt32(PROJ_STACK_COLUMNS, 1);
    }
    BwSetGroup(op, p.group);
    op->SetRelPos(p.at);
    BaseContainer saved;
    saved.SetVector(SAVED_OBJECT_POSITION, p.at);
    saved.SetVector(SAVED_AIM_POINT, p.aim);
    bc->SetContainer(PROJ_SAVED_POSITIONS, saved);
  }
  for (const DemoSonde& d : kDemoSondes) {
    BaseObject* sonde = BaseObject::Alloc(ID_SONDE);
    ASSERT_NE(sonde, nullptr);
    sonde->SetName(String(d.name));
    sonde->SetRelPos(d.at);
    sonde->GetDataInstance()->SetBool(SONDE_ALWAYS_SHOW, d.alwaysShow);
    InsertLast(doc.get(), sonde);
  }
  BaseObject* audience = BaseObject::Alloc(Ocamera);
  ASSERT_NE(audience, nullptr);
  audience->SetName(String("Audience"));
  audience->GetDataInstance()->SetFloat(CAMERA_FOCAL_LENGTH, kAudienceFocal);
  audience->GetDataInstance()->SetFloat(CAMERA_APERTURE, 36.0);
  audience->SetMg(LookingAt(kAudienceEye, kAudienceTarget));
  InsertLast(doc.get(), audience);
  BaseObject* house = BaseObject::Alloc(Olight);
  ASSERT_NE(house, nullptr);
  house->SetName(String("House Light"));
  BaseContainer* light = house->GetDataInstance();
  light->SetInt32(LIGHT_TYPE, LIGHT_TYPE_OMNI);
  light->SetFloat(LIGHT_BRIGHTNESS, kHouseLightBrightness);
  light->SetVector(LIGHT_COLOR, Vector(1, 0.92, 0.8));
  light->SetInt32(LIGHT_SHADOW_TYPE, LIGHT_SHADOW_NONE);
  house->SetRelPos(kHouseLightAt);
  InsertLast(doc.get(), house);

  // Built once before saving: a loaded projector keeps the placement saved with it.
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  // Selected in the order 4, 3, 2, 1 over time: with the default budget of three machines
  // the three front projectors keep their lights, so the blended wall shows one route, and
  // the stack maps its slide on the side wall.
  Int32 order = 4;
  for (BaseObject* op = doc->GetFirstObject(); op; op = op->GetNext())
    if (op->GetType() == ID_PROJECTOR_GENERATOR)
      op->GetDataInstance()->SetInt32(PROJ_LIGHT_ORDER, op->GetDataInstance()->GetBool(PROJ_STACK_ON) ? 1 : order--);
  LightMappingSync mapping;
  for (int pass = 0; pass < 8; ++pass) {
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    if (!mapping.SyncCameraMapping(doc.get())) break;
  }
  BaseDraw* view = doc->GetActiveBaseDraw();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(hosttest::FrameAll(view));
  // The groups the manager lists, in order, and the report written for the hall.
  BwWriteGroups(doc.get(), {{"Front Wall", false}, {"Side Wall", false}});
  RbSaveReport(doc.get(), DemoHallReport(RbGatherScene(doc.get())));
  // Materials are made again on load; the kept file stays small.
  while (BaseMaterial* m = doc->GetFirstMaterial()) {
    m->Remove();
    BaseMaterial::Free(m);
  }
  ASSERT_TRUE(SaveDocument(doc.get(), Filename(kDemo.string().c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  // Kept indented whatever layout the host saves in, so that a change reads as a diff.
  nlohmann::json scene;
  {
    std::ifstream in(kDemo);
    scene = nlohmann::json::parse(in);
  }
  std::ofstream(kDemo) << scene.dump(1);
}

TEST_F(DemoSceneTest, EveryProjectorBuildsAndSurvivesSaveAndLoad) {
  if (const char* update = std::getenv("BW_UPDATE_FIXTURES"); update && *update == '1') WriteDemo();
  bwtest::DocPtr doc = Load(kDemo);
  ASSERT_TRUE(doc);
  Evaluate(doc.get());
  const auto projectors = Projectors(doc.get());
  ASSERT_EQ(projectors.size(), std::size(kDemoProjectors));
  for (size_t i = 0; i < projectors.size(); ++i) {
    BaseObject* op = projectors[i];
    const DemoProjector& plan = kDemoProjectors[i];
    SCOPED_TRACE(op->GetName().ToStdString());
    ASSERT_EQ(op->GetName().ToStdString(), plan.name);
    BaseObject* root = op->GetCache();
    ASSERT_NE(root, nullptr);
    EXPECT_NE(FindProjectorCameraInCache(root), nullptr);
    // A real light where the light budget grants one; camera mapping for the others. The
    // blended front wall is lit by one route: every front projector keeps its light.
    EXPECT_EQ(bwtest::DumpCache(op).find("\"ProjectionLight\"") != std::string::npos,
              op->GetDataInstance()->GetBool(PROJ_HOLDS_LIGHT));
    EXPECT_EQ(op->GetDataInstance()->GetBool(PROJ_HOLDS_LIGHT), std::string(plan.group) == "Front Wall");
    // Each aims at the middle of its picture on its wall, square to it.
    const BaseContainer* bc = op->GetDataInstance();
    // A stacked rig aims from its middle, within half its pitch of the picture's middle.
    const Vector anchor = bc->GetVector(PROJ_AIM_POINT_AT_BUILD);
    EXPECT_LT((anchor - plan.aim).GetLength(), plan.stackRows > 1 ? 10.0 : 1e-6);
    const Vector toAnchor = anchor - op->GetMg().off;
    EXPECT_GT(maxon::Dot(op->GetMg().v3.GetNormalized(), toAnchor.GetNormalized()), 0.9999);
    // The figures a designer plans with: image width = throw distance / throw ratio.
    const Float distance = bc->GetFloat(PROJ_THROW_DISTANCE), width = bc->GetFloat(PROJ_IMAGE_WIDTH);
    EXPECT_NEAR(distance, toAnchor.GetLength(), 0.5);
    EXPECT_NEAR(width, distance / plan.throwRatio, 0.5);
    EXPECT_NEAR(width, plan.stackRows > 1 ? 480.0 : 520.0, 0.5);
    EXPECT_EQ(ProjectorBuiltMachineCount(op), std::max(plan.stackRows, 1));
    EXPECT_EQ(bwtest::CountConsole("cannot"), 0) << Console();
  }
  // The three front pictures tile the 14 m wall with 0.80 m blends.
  double left = 1e9, right = -1e9;
  for (size_t i = 0; i < 3; ++i) {
    const BaseContainer* bc = projectors[i]->GetDataInstance();
    const double centre = bc->GetVector(PROJ_AIM_POINT_AT_BUILD).x, half = bc->GetFloat(PROJ_IMAGE_WIDTH) / 2;
    left = std::min(left, centre - half);
    right = std::max(right, centre + half);
    if (i > 0) {
      const BaseContainer* before = projectors[i - 1]->GetDataInstance();
      const double overlap = before->GetVector(PROJ_AIM_POINT_AT_BUILD).x + before->GetFloat(PROJ_IMAGE_WIDTH) / 2 -
                             (centre - half);
      EXPECT_NEAR(overlap, 80.0, 0.5);
    }
  }
  EXPECT_NEAR(left, -700.0, 0.5);
  EXPECT_NEAR(right, 700.0, 0.5);
  // The stacked pair: its lens shifts hold the one picture, each machine within its lens's
  // reach, the two machines shifted opposite ways by half their pitch.
  BaseObject* stack = projectors[3];
  const BaseContainer* sbc = stack->GetDataInstance();
  EXPECT_TRUE(sbc->GetBool(PROJ_RIG_HOLDS_PICTURE, true));
  auto records = stack->GetNodeData<ProjectorGenerator>()->GetCachedDbRuntimeData(sbc);
  ASSERT_TRUE(records && records->loaded);
  EXPECT_TRUE(ProjectorGenerator::StackRigHoldsThePicture(sbc, records.get()));
  const double width = sbc->GetFloat(PROJ_IMAGE_WIDTH);
  const kestrune::ImageCircle reach{records->reachPolygon, 1.0, records->nativeAspect};
  ASSERT_TRUE(reach.Valid());
  int units = 0;
  for (BaseObject* unit = stack->GetCache()->GetDown(); unit; unit = unit->GetNext()) {
    if (unit->GetName().ToStdString().rfind("Stack Unit ", 0) != 0) continue;
    for (BaseObject* c = unit->GetDown(); c; c = c->GetNext()) {
      // A unit's shift: its beam box's where it keeps a real light, else its mapping camera's.
      double shiftX = 0, shiftY = 0;
      const BaseContainer* data = c->GetDataInstance();
      if (c->GetName().ToStdString() == "Projection") {
        shiftX = data->GetFloat(2003) / data->GetFloat(2000);
        shiftY = data->GetFloat(2004) / data->GetFloat(2000);
      } else if (c->GetName().ToStdString() == "StackMapCamera") {
        shiftX = data->GetFloat(CAMERA_FILM_OFFSET_X);
        shiftY = -data->GetFloat(CAMERA_FILM_OFFSET_Y) * sbc->GetFloat(PROJ_IMAGE_HEIGHT) / width;
      } else {
        continue;
      }
      SCOPED_TRACE(unit->GetName().ToStdString());
      const Vector at = stack->GetCache()->GetMg() * unit->GetRelPos();
      EXPECT_NEAR(at.y + shiftY * width, kDemoProjectors[3].aim.y, 0.5) << "its picture is the rig's picture";
      EXPECT_TRUE(kestrune::IsRectInsidePolygon(shiftX, shiftY, reach.HalfW(), reach.HalfH(), reach.polygon, 0.0, nullptr))
          << "within its lens's reach: " << shiftX << ", " << shiftY;
      ++units;
    }
  }
  EXPECT_EQ(units, 2);
  const std::string built = DumpAll(doc.get());

  const fs::path out = folder.path() / "demo_evaluated.bws";
  ASSERT_TRUE(SaveDocument(doc.get(), Filename(out.string().c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  bwtest::DocPtr again = Load(out);
  ASSERT_TRUE(again);
  Evaluate(again.get());
  EXPECT_EQ(DumpAll(again.get()), built) << "the saved projectors build the same hierarchies";
}

// The demo reads as a plan of its hall: its own report (no placeholder, every frame
// looking through a camera the hall has), projector groups named after the walls they
// light, an audience camera facing the front wall, an editor camera over the hall and a
// house light that leaves every lux figure to the projectors.
TEST_F(DemoSceneTest, TheDemoKeepsItsOwnReportGroupsCamerasAndHouseLight) {
  bwtest::DocPtr doc = Load(kDemo);
  ASSERT_TRUE(doc);
  Evaluate(doc.get());
  const RbSceneData scene = RbGatherScene(doc.get());
  RbReport report;
  ASSERT_TRUE(RbLoadReport(doc.get(), report)) << "the demo keeps a report of its own";
  EXPECT_EQ(report.meta.title, "Demo Hall \u2014 Front and Side Wall Projection");
  for (const std::string* field : {&report.meta.place, &report.meta.client, &report.meta.dates, &report.meta.version,
                                   &report.meta.summary})
    EXPECT_FALSE(field->empty());
  int frames = 0, tables = 0;
  bool audienceFrame = false;
  for (const RbSection& section : report.sections)
    for (const RbBlock& block : section.blocks) {
      SCOPED_TRACE(section.title);
      EXPECT_EQ(block.text.find("Lorem"), std::string::npos);
      if (block.type == RbBlockType::Text) {
        EXPECT_GT(block.text.size(), 40u);
      }
      if (block.type == RbBlockType::Table) ++tables;
      if (block.type != RbBlockType::RenderFrames) continue;
      for (const std::string& key : block.cameras) {
        ++frames;
        const RbCameraChoice* camera = scene.FindCamera(key);
        ASSERT_NE(camera, nullptr) << key << ": the frame looks through a camera of the hall";
        EXPECT_NE(key, "view");
        audienceFrame = audienceFrame || (block.caption == "View from the audience" && camera->shortLabel == "Audience");
      }
    }
  EXPECT_EQ(frames, 4);
  EXPECT_EQ(tables, 4);
  EXPECT_TRUE(audienceFrame);

  // One surface per group, named as the walls are.
  ASSERT_EQ(scene.projectors.size(), std::size(kDemoProjectors));
  for (size_t i = 0; i < scene.projectors.size(); ++i) EXPECT_EQ(scene.projectors[i].group, kDemoProjectors[i].group);
  const std::vector<BwGroup> groups = BwReadGroups(doc.get());
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].name, "Front Wall");
  EXPECT_EQ(groups[1].name, "Side Wall");
  const RbTable surfaces = RbBuildTable(RbTableSource::Surfaces, scene);
  ASSERT_EQ(surfaces.rows.size(), 2u);
  EXPECT_EQ(surfaces.rows[0].cells[0].text, "Front Wall");
  EXPECT_EQ(surfaces.rows[0].cells[1].text, "P1, P2, P3");
  EXPECT_EQ(surfaces.rows[1].cells[0].text, "Side Wall");

  // The audience camera sees the whole front wall in its panoramic frame; the editor
  // camera was saved over the hall.
  BaseObject* audience = doc->SearchObject(String("Audience"));
  ASSERT_NE(audience, nullptr);
  ASSERT_EQ(audience->GetType(), Ocamera);
  const Matrix eye = ~audience->GetMg();
  const Float half = audience->GetDataInstance()->GetFloat(CAMERA_APERTURE) / 2 /
                     audience->GetDataInstance()->GetFloat(CAMERA_FOCAL_LENGTH);
  for (const Vector corner : {Vector(-700, 0, 1600), Vector(700, 0, 1600), Vector(-700, 400, 1600), Vector(700, 400, 1600)}) {
    const Vector c = eye * corner;
    ASSERT_GT(c.z, 0.0);
    EXPECT_LT(std::fabs(c.x / c.z), half);
    EXPECT_LT(std::fabs(c.y / c.z), half * 3.0 / 7.0);
  }
  const BaseObject* editor = doc->GetActiveBaseDraw()->GetEditorCamera();
  const Matrix view = ~editor->GetMg();
  const Float across = editor->GetDataInstance()->GetFloat(CAMERA_APERTURE) / 2 /
                       editor->GetDataInstance()->GetFloat(CAMERA_FOCAL_LENGTH);
  for (int i = 0; i < 8; ++i) {
    const Vector c = view * Vector(i & 1 ? 700 : -700, i & 2 ? 400 : 0, i & 4 ? 1600 : 0);
    SCOPED_TRACE(i);
    ASSERT_GT(c.z, 0.0);
    EXPECT_LT(std::fabs(c.x / c.z), across) << "the hall's corners lie in a 4:3 view";
    EXPECT_LT(std::fabs(c.y / c.z), across * 3.0 / 4.0);
  }

  // The house light is dim: it shows the hall, never outshines the pictures.
  BaseObject* house = doc->SearchObject(String("House Light"));
  ASSERT_NE(house, nullptr);
  ASSERT_EQ(house->GetType(), Olight);
  EXPECT_LE(house->GetDataInstance()->GetFloat(LIGHT_BRIGHTNESS), 0.2);
}

TEST_F(DemoSceneTest, ProjectorWhoseCatalogueRecordVanishedBuildsItsFallback) {
  bwtest::DocPtr doc(BaseDocument::Alloc());
  BaseObject* op = bwtest::AddProjector(doc.get(), nullptr, "Orphan");
  BaseContainer* bc = op->GetDataInstance();
  bc->SetInt32(PROJ_SOURCE_MODE, 0);
  bc->SetInt32(PROJ_MODEL_ID, 987654);
  bc->SetInt32(PROJ_LENS_ID, 3);
  bc->SetFloat(PROJ_BODY_WIDTH, 50);
  Evaluate(doc.get());
  Evaluate(doc.get());
  EXPECT_EQ(bwtest::CountConsole(
                "[Projector] Orphan: catalogue model 987654 with lens 3 not found; built from its own body and lens sizes"),
            1)
      << "one clear line, not one per pass";
  BaseObject* body = nullptr;
  for (BaseObject* c = op->GetCache()->GetDown(); c; c = c->GetNext())
    if (c->GetName().ToStdString() == "Body") body = c;
  ASSERT_NE(body, nullptr) << "the body comes from the projector's own sizes";
  Vector centre, radius;
  ASSERT_TRUE(ObjectBounds(body, centre, radius));
  EXPECT_NEAR(radius.x, 25.0, 1e-6);

  // Nothing of the missing choice is lost on save.
  const fs::path out = folder.path() / "orphan.bws";
  ASSERT_TRUE(SaveDocument(doc.get(), Filename(out.string().c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  bwtest::DocPtr again = Load(out);
  ASSERT_TRUE(again);
  const BaseContainer* loaded = again->GetFirstObject()->GetDataInstance();
  EXPECT_EQ(loaded->GetInt32(PROJ_MODEL_ID), 987654);
  EXPECT_EQ(loaded->GetInt32(PROJ_LENS_ID), 3);
}

TEST_F(DemoSceneTest, HostileCountsAndDeadLinksInAFileBuildBoundedAndSaveUnchanged) {
  bwtest::DocPtr doc(BaseDocument::Alloc());
  BaseObject* op = bwtest::AddProjector(doc.get(), nullptr, "Hostile");
  BaseContainer* bc = op->GetDataInstance();
  bc->SetBool(PROJ_STACK_ON, true);
  bc->SetInt32(PROJ_STACK_ROWS, 1000000000);
  bc->SetInt32(PROJ_STACK_COLUMNS, 2000000000);
  BaseMaterial* gone = BaseMaterial::Alloc(Mmaterial);
  doc->InsertMaterial(gone);
  bc->SetLink(PROJ_SLIDE_MATERIAL, gone);
  gone->Remove();
  BaseMaterial::Free(gone);  // the link now points at nothing
  const fs::path in = folder.path() / "hostile.bws";
  ASSERT_TRUE(SaveDocument(doc.get(), Filename(in.string().c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));

  bwtest::DocPtr loaded = Load(in);
  ASSERT_TRUE(loaded);
  Evaluate(loaded.get());
  BaseObject* built = loaded->GetFirstObject();
  ASSERT_NE(built->GetCache(), nullptr);
  EXPECT_LE(ProjectorBuiltMachineCount(built), kMaxStackSide * kMaxStackSide);
  EXPECT_NE(built->GetDataInstance()->GetLink(PROJ_SLIDE_MATERIAL, loaded.get()), nullptr) << "a slide of its own again";

  const fs::path out = folder.path() / "hostile_saved.bws";
  ASSERT_TRUE(SaveDocument(loaded.get(), Filename(out.string().c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  bwtest::DocPtr again = Load(out);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GetFirstObject()->GetDataInstance()->GetInt32(PROJ_STACK_ROWS), 1000000000) << "kept as the user set it";
  EXPECT_EQ(again->GetFirstObject()->GetDataInstance()->GetInt32(PROJ_STACK_COLUMNS), 2000000000);
}

TEST_F(DemoSceneTest, BrokenSlideLinkGetsItsMaterialBack) {
  bwtest::DocPtr doc(BaseDocument::Alloc());
  BaseObject* op = bwtest::AddProjector(doc.get(), nullptr, "Linked");
  Evaluate(doc.get());
  BaseMaterial* slide = doc->GetFirstMaterial();
  while (slide && slide->GetName().ToStdString() != "Diapositive_Linked") slide = slide->GetNext();
  ASSERT_NE(slide, nullptr);
  slide->Remove();
  BaseMaterial::Free(slide);
  EXPECT_EQ(op->GetDataInstance()->GetLink(PROJ_SLIDE_MATERIAL, doc.get()), nullptr);
  op->SetDirty(DIRTYFLAGS::DATA);
  Evaluate(doc.get());
  BaseList2D* back = op->GetDataInstance()->GetLink(PROJ_SLIDE_MATERIAL, doc.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetName().ToStdString(), "Diapositive_Linked");
}

// Copies of Front Centre nearer the wall, inside Front Centre's beam, still aimed at
// Front Centre's point, their lamps off: one alone, and a crowd of them. The first
// evaluation after loading already gives each the picture every later one gives (its
// throw moved to where the target stands, and the lens brings the ratio into reach), so
// the scene saves the same whichever save it is.
TEST_F(DemoSceneTest, OneEvaluationSettlesProjectorsLoadedNearerTheirTarget) {
  struct Case {
    const char* name;
    std::vector<Vector> copies;  // where each copy stands
    double throwBelowCm;         // each one's throw is shorter than this
  };
  std::vector<Vector> crowd;
  for (int i = 0; i < 12; ++i) crowd.emplace_back(-120.0 + (i % 4) * 80.0, 170.0 + (i / 4) * 30.0, 880.0 + (i % 7) * 4.0);
  // Front Centre's point lies 8.32 m before its lens: the one copy stands under 6 m from
  // it, the crowd 6.97 to 7.33 m.
  const Case cases[] = {{"one", {Vector(-250, 150, 1130)}, 600.0}, {"crowd", crowd, 740.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path stored = folder.path() / (std::string(c.name) + ".bws");
    {
      bwtest::DocPtr doc = Load(kDemo);
      ASSERT_TRUE(doc);
      BaseObject* centre = Projectors(doc.get())[1];
      ASSERT_EQ(centre->GetName().ToStdString(), "Front Centre");
      BaseObject* after = centre;
      for (size_t i = 0; i < c.copies.size(); ++i) {
        auto* copy = static_cast<BaseObject*>(centre->GetClone(COPYFLAGS::NONE, nullptr));
        ASSERT_NE(copy, nullptr);
        copy->SetName(String(("Copy " + std::to_string(i)).c_str()));
        BwSetSwitch(copy, BW_SWITCH_LAMP, false);
        doc->InsertObject(copy, nullptr, after);
        copy->SetRelPos(c.copies[i]);
        after = copy;
      }
      ASSERT_TRUE(SaveDocument(doc.get(), Filename(stored.string().c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
    }
    // Loaded, evaluated once and saved, twice over; each time a second evaluation gives
    // each copy the picture the first gave.
    const auto resave = [&](const fs::path& from, const fs::path& to) {
      bwtest::DocPtr doc = Load(from);
      ASSERT_TRUE(doc);
      std::vector<BaseObject*> copies;
      for (BaseObject* op : Projectors(doc.get()))
        if (op->GetName().ToStdString().rfind("Copy ", 0) == 0) copies.push_back(op);
      ASSERT_EQ(copies.size(), c.copies.size());
      const auto pictures = [&] {
        std::vector<std::tuple<Float, Float, std::string>> out;
        for (BaseObject* op : copies) {
          const BaseContainer* bc = op->GetDataInstance();
          out.emplace_back(ProjectorFloat(bc, PROJ_IMAGE_WIDTH), ProjectorFloat(bc, PROJ_THROW_DISTANCE),
                           bc->GetString(PROJ_FEASIBILITY_TEXT).ToStdString());
        }
        return out;
      };
      ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE)) << Console();
      const auto first = pictures();
      for (size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(copies[i]->GetName().ToStdString());
        const auto& [width, throwCm, feasible] = first[i];
        // Its 1.50-2.00:1 zoom at the wide end the catalogue lists makes a picture narrower
        // than the file's 5.20 m, which would take under 1.42:1.
        EXPECT_EQ(feasible, "Feasible");
        EXPECT_LT(throwCm, c.throwBelowCm);
        EXPECT_LT(width, 500.0);
        EXPECT_NEAR(throwCm / width, 1.5, 1e-6);
        copies[i]->SetDirty(DIRTYFLAGS::DATA);
      }
      ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE)) << Console();
      const auto second = pictures();
      for (size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(copies[i]->GetName().ToStdString());
        EXPECT_NEAR(std::get<0>(first[i]), std::get<0>(second[i]), 1e-6);
        EXPECT_NEAR(std::get<1>(first[i]), std::get<1>(second[i]), 1e-6);
        EXPECT_EQ(std::get<2>(first[i]), std::get<2>(second[i]));
      }
      ASSERT_TRUE(SaveDocument(doc.get(), Filename(to.string().c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
    };
    const fs::path first = folder.path() / (std::string(c.name) + "-first.bws");
    const fs::path second = folder.path() / (std::string(c.name) + "-second.bws");
    resave(stored, first);
    resave(first, second);
    const auto text = [](const fs::path& file) {
      std::ifstream in(file, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string a = text(first), b = text(second);
    ASSERT_FALSE(a.empty());
    const auto differ = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first;
    EXPECT_TRUE(a == b) << "the first save differs from the next at byte " << (differ - a.begin());
  }
}

}  // namespace
