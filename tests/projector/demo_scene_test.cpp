// The demo scene kept beside the tests: a small installation planned with the development
// catalogue (three projectors tiling a front wall, a stacked pair on a side wall). It
// loads, every projector builds as planned, and it saves and loads again with the same
// hierarchies. Bad input in scene files builds the fallback.
#include "plugin_fixture.h"

#include "hierarchy_dump.h"
#include "lux/sonde_generator.h"
#include "hierarchy/projector_beams.h"
#include "projector/projector_generator.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"
#include "hierarchy/projector_scene_queries.h"
#include "LensShiftReach.h"
#include "shader/projectortexture_shader.h"
#include "shader/testpattern_shader.h"
#include "scenehook/light_mapping_sync.h"

#include <cinema/documentio.h>

#include <cstdlib>
#include <fstream>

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
};
const DemoProjector kDemoProjectors[] = {
    {"Front Left", 2, 7, 10, 1.6, Vector(-440, 240, 768), Vector(-440, 240, 1600), 0},
    {"Front Centre", 2, 7, 10, 1.6, Vector(0, 240, 768), Vector(0, 240, 1600), 0},
    {"Front Right", 2, 7, 10, 1.6, Vector(440, 240, 768), Vector(440, 240, 1600), 0},
    {"Side Stack", 2, 6, 13, 0.95, Vector(-244, 200, 400), Vector(-700, 200, 400), 2},
};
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
    BaseObject* last = nullptr;
    for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) last = o;
    doc->InsertObject(sonde, nullptr, last);
  }
  // Built once before saving: a loaded projector keeps the placement saved with it.
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  // Selected in the order 4, 1, 2, 3 over time: with the default budget of three machines
  // the stack and Front Left keep their lights, the others map their slides on the wall.
  Int32 order = 3;
  for (BaseObject* op = doc->GetFirstObject(); op; op = op->GetNext())
    if (op->GetType() == ID_PROJECTOR_GENERATOR)
      op->GetDataInstance()->SetInt32(PROJ_LIGHT_ORDER, op->GetDataInstance()->GetBool(PROJ_STACK_ON) ? 4 : order--);
  LightMappingSync mapping;
  for (int pass = 0; pass < 8; ++pass) {
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    if (!mapping.SyncCameraMapping(doc.get())) break;
  }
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
    // A real light where the light budget grants one; camera mapping for the others.
    EXPECT_EQ(bwtest::DumpCache(op).find("\"ProjectionLight\"") != std::string::npos,
              op->GetDataInstance()->GetBool(PROJ_HOLDS_LIGHT));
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
      if (c->GetName().ToStdString() != "Projection") continue;
      SCOPED_TRACE(unit->GetName().ToStdString());
      const BaseContainer* box = c->GetDataInstance();
      const double shiftX = box->GetFloat(2003) / box->GetFloat(2000), shiftY = box->GetFloat(2004) / box->GetFloat(2000);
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

} // namespace
