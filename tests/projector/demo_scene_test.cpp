// The demo scene kept beside the tests: a hall with two surfaces and three projectors
// from the development catalogue. It loads, every projector builds, and it saves and
// loads again with the same hierarchies. Bad input in scene files builds the fallback.
#include "plugin_fixture.h"

#include "hierarchy_dump.h"
#include "projector/projector_beams.h"
#include "projector/projector_params.h"
#include "projector/projector_prefs.h"
#include "projector/projector_scene_queries.h"
#include "shader/projectortexture_shader.h"
#include "shader/testpattern_shader.h"

#include <cinema/documentio.h>

#include <cstdlib>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;

const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";
const fs::path kDemo = fs::path(BW_SOURCE_DIR) / "tests" / "projector" / "fixtures" / "demo_hall.bws";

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
void WriteDemo() {
  bwtest::DocPtr doc(BaseDocument::Alloc());
  auto surface = [&](const char* name, const Vector& size, const Vector& at) {
    BaseObject* cube = BaseObject::Alloc(Ocube);
    cube->SetName(String(name));
    cube->GetDataInstance()->SetVector(1100, size);
    cube->SetRelPos(at);
    BaseObject* last = nullptr;
    for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) last = o;
    doc->InsertObject(cube, nullptr, last);
  };
  surface("Front Wall", Vector(1200, 600, 10), Vector(0, 300, 1000));
  surface("Side Wall", Vector(10, 600, 1500), Vector(800, 300, 250));
  const struct {
    const char* name;
    Int32 model, lens;
    Float throwRatio;
    Vector at;
  } projectors[] = {
      {"Front Left", 1, 1, 0.8, Vector(-250, 300, 300)},
      {"Front Right", 3, 7, 1.2, Vector(250, 300, 300)},
      {"Side", 11, 23, 1.0, Vector(0, 300, 250)},
  };
  for (const auto& p : projectors) {
    BaseObject* op = bwtest::AddProjector(doc.get(), nullptr, p.name);
    BaseContainer* bc = op->GetDataInstance();
    bc->SetInt32(PROJ_SOURCE_MODE, 0);
    bc->SetInt32(PROJ_MODEL_ID, p.model);
    bc->SetInt32(PROJ_LENS_ID, p.lens);
    bc->SetFloat(PROJ_THROW_RATIO, p.throwRatio);
    bc->SetBool(PROJ_LENS_FIXED, true);
    bc->SetBool(PROJ_HOLDS_LIGHT, true);
    op->SetRelPos(p.at);
    // Aim: the first two at the front wall, the third at the side wall.
    BaseContainer saved;
    saved.SetVector(SAVED_OBJECT_POSITION, p.at);
    saved.SetVector(SAVED_AIM_POINT, std::string(p.name) == "Side" ? Vector(795, 300, 250) : Vector(p.at.x, 300, 995));
    bc->SetContainer(PROJ_SAVED_POSITIONS, saved);
  }
  // Built once before saving: a loaded projector keeps the placement saved with it.
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  // Materials are made again on load; the kept file stays small.
  while (BaseMaterial* m = doc->GetFirstMaterial()) {
    m->Remove();
    BaseMaterial::Free(m);
  }
  ASSERT_TRUE(SaveDocument(doc.get(), Filename(kDemo.string().c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
}

TEST_F(DemoSceneTest, EveryProjectorBuildsAndSurvivesSaveAndLoad) {
  if (const char* update = std::getenv("BW_UPDATE_FIXTURES"); update && *update == '1') WriteDemo();
  bwtest::DocPtr doc = Load(kDemo);
  ASSERT_TRUE(doc);
  Evaluate(doc.get());
  const auto projectors = Projectors(doc.get());
  ASSERT_EQ(projectors.size(), 3u);
  for (BaseObject* op : projectors) {
    SCOPED_TRACE(op->GetName().ToStdString());
    BaseObject* root = op->GetCache();
    ASSERT_NE(root, nullptr);
    EXPECT_NE(FindProjectorCameraInCache(root), nullptr);
    EXPECT_NE(bwtest::DumpCache(op).find("\"Body\""), std::string::npos);
    EXPECT_NE(bwtest::DumpCache(op).find("\"ProjectionLight\""), std::string::npos);
    // Each aims at its wall: the object's +Z axis runs towards its anchor on the wall.
    const Vector anchor = op->GetDataInstance()->GetVector(PROJ_AIM_POINT_AT_BUILD);
    EXPECT_TRUE(std::abs(anchor.z - 995.0) < 1e-6 || std::abs(anchor.x - 795.0) < 1e-6) << "on a wall: " << anchor.x << " " << anchor.y << " " << anchor.z;
    const Vector toAnchor = anchor - op->GetMg().off;
    EXPECT_GT(maxon::Dot(op->GetMg().v3.GetNormalized(), toAnchor.GetNormalized()), 0.9999);
  }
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
