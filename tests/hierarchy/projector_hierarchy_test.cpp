// The hierarchy a Custom Projector builds: database and custom assemblies, stacks, the
// camera and the beams, placement and aim, the reuse of the cache, the evaluation passes,
// and the hierarchy dumps compared with the fixtures beside this file.
#include "plugin_fixture.h"

#include "hierarchy_dump.h"
#include "host_testing_am.h"
#include "ProjectorDatabase.h"
#include "optics/projector_aim.h"
#include "hierarchy/projector_assembly.h"
#include "hierarchy/projector_beams.h"
#include "hierarchy/light_stops.h"
#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"
#include "settings/projector_types.h"
#include "records/projector_record_cache.h"
#include "settings/projector_prefs.h"
#include "hierarchy/projector_scene_queries.h"
#include "projector/projector_services.h"
#include "materials/slide_material.h"
#include "shader/projectortexture_shader.h"
#include "shader/testpattern_shader.h"
#include "shader/texture_ramdisk.h"

#include <cinema/documentio.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <thread>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;

// The catalogue the fixture hands to the plug-ins. The model and lens numbers used in the tests,
// such as 1 with 1 or 3 with 7, are records of this file, so changing those records changes what
// the tests expect.
const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";
const fs::path kFixtures = fs::path(BW_SOURCE_DIR) / "tests" / "hierarchy" / "fixtures";

constexpr Float kPi = 3.14159265358979323846;

// Compares each component with an absolute tolerance. Positions that went through several matrix
// products need a wider one than the default, and their callers pass 1e-6.
void ExpectVec(const Vector& got, const Vector& want, double tol = 1e-9) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// Names the direct children in their order in the tree, so a comparison with a list checks the
// order of the parts as well. A null parent gives an empty list.
std::vector<std::string> ChildNames(const BaseObject* parent) {
  std::vector<std::string> names;
  for (BaseObject* c = parent ? parent->GetDown() : nullptr; c; c = c->GetNext())
    names.push_back(c->GetName().ToStdString());
  return names;
}

// Finds the first direct child of that name and does not look deeper. Null stands for no such
// child and for a null parent, so a missing cache can be passed straight in.
BaseObject* Child(const BaseObject* parent, const std::string& name) {
  for (BaseObject* c = parent ? parent->GetDown() : nullptr; c; c = c->GetNext())
    if (c->GetName().ToStdString() == name) return c;
  return nullptr;
}

// Where the assembly puts the body's base point, in the world.
Vector WorldBase(BaseObject* op) {
  // A second assembly is built just to learn its base point and is freed at once. The point is
  // then taken to the world through the matrix of the object's own cache, so the projector must
  // have been through a pass before.
  Vector dir(0, 0, -1), base;
  Bool has = false;
  BaseObject* probe = BuildProjectorAssembly(op, nullptr, &dir, &base, &has);
  BaseObject::Free(probe);
  EXPECT_TRUE(has);
  return op->GetCache()->GetMg() * base;
}

// The gobo file a render light gets when a beam is configured under a fresh parent.
std::string RenderGoboPath(const RedshiftBeam& beam, Float shiftX) {
  // The parent lives only for this call: the path is copied out before it is freed, and the file
  // itself stays on the RAM disk for the caller to look for. An empty path means that no render
  // light was made.
  BaseObject* parent = BaseObject::Alloc(Onull);
  CreateProjectionLight()->InsertUnder(parent);
  ConfigureBeamUnderParent(parent, Vector(0, 0, -1), 1.0, 0.5625, shiftX, 0.0, 2.0, &beam, 1.0);
  std::string path;
  if (BaseObject* rs = Child(parent, "ProjectionLight Redshift"))
    path = rs->GetDataInstance()->GetContainerInstance(11001)->GetString(1000).ToStdString();
  BaseObject::Free(parent);
  return path;
}

// The RAM disk is asked by file name, so the folders are cut off. A path without a slash is used
// whole, because npos + 1 wraps to 0.
bool GoboOnDisk(const std::string& path) {
  return !path.empty() && TextureRamDiskExists(String(path.substr(path.find_last_of('/') + 1).c_str()));
}

// Each test starts with the development catalogue, camera mapping off and an empty document. A
// test that needs several clean scenes replaces doc itself.
class HierarchyTest : public ::testing::Test {
protected:
  void SetUp() override {
    bwtest::RegisterBuildPlugins(folder.path(), kDevDb);
    // A fatal failure inside the helper returns from the helper alone, so without this check the
    // set-up would go on with plug-ins that are not registered.
    if (HasFatalFailure()) return;
    SetCamMap(false);
    doc.reset(BaseDocument::Alloc());
    ASSERT_TRUE(doc);
  }
  // The document goes first, while the database and the root path its projectors work with are
  // still in place.
  void TearDown() override {
    doc.reset();
    detail::SetDevelopmentCandidates({});
    detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }
  // The preference lives in the world data, not in a document, so it outlasts a test; SetUp
  // therefore switches it off each time. Its container is made first if there is none yet, since
  // the line after writes through the pointer.
  static void SetCamMap(bool on) {
    if (!GetWorldPluginData(ID_PROJECTOR_PREFS)) SetWorldPluginData(ID_PROJECTOR_PREFS, BaseContainer(), false);
    GetWorldPluginData(ID_PROJECTOR_PREFS)->SetFloat(1050, on ? 1.0 : 0.0);
  }
  // Writes the container directly, past the checks and choices of an edit on the page. Nothing is
  // built until a pass runs, so the tests call Settle after their further settings.
  BaseObject* AddDatabaseProjector(const char* name, Int32 model, Int32 lens, Float throwRatio) {
    BaseObject* op = bwtest::AddProjector(doc.get(), nullptr, name);
    BaseContainer* bc = op->GetDataInstance();
    bc->SetInt32(PROJ_SOURCE_MODE, 0);
    bc->SetInt32(PROJ_MODEL_ID, model);
    bc->SetInt32(PROJ_LENS_ID, lens);
    bc->SetFloat(PROJ_THROW_RATIO, throwRatio);
    return op;
  }
  // A projector just added is a custom one, so no source mode has to be set here.
  BaseObject* AddCustomProjector(const char* name) { return bwtest::AddProjector(doc.get(), nullptr, name); }
  Bool Pass(BUILDFLAGS flags = BUILDFLAGS::NONE) { return doc->ExecutePasses(nullptr, true, true, true, flags); }
  // Two passes: the first makes the materials the second build finds.
  void Settle() {
    ASSERT_TRUE(Pass());
    ASSERT_TRUE(Pass());
  }
  // Run with BW_UPDATE_FIXTURES set to 1, the test writes the dump as the new fixture and then
  // compares with what it has just written. Look through the changed fixtures afterwards, as such
  // a run cannot fail on a difference.
  static void CompareWithFixture(const std::string& got, const std::string& name) {
    const fs::path path = kFixtures / name;
    if (const char* update = std::getenv("BW_UPDATE_FIXTURES"); update && *update == '1') {
      // The stream is a temporary, so the file is closed at the end of this statement and the read
      // below finds the whole text.
      std::ofstream(path, std::ios::binary) << got;
    }
    const std::string want = bwtest::ReadText(path.string());
    // A missing or empty fixture must fail here with its path, not be compared with the dump.
    ASSERT_FALSE(want.empty()) << path;
    EXPECT_EQ(got, want) << bwtest::FirstDifference(got, want);
  }

  bwtest::ScratchFolder folder{"hierarchy"};
  bwtest::DocPtr doc;
};

// ---- the library aim and the up vector ----

TEST(AimFrames, AimZAxisIsOrthonormalForEveryUp) {
  // The aim must give a right-angled frame of unit axes for every case, with its third axis along
  // the direction. (3, -4, 12) has length 13, so the direction need not come in normalized.
  const struct {
    Vector dir, up;
    Float roll;
  } cases[] = {
      {Vector(0, 0, 1), Vector(0, 1, 0), 0.0},
      {Vector(3, -4, 12), Vector(0, 1, 0), 0.3},
      {Vector(0, 5, 0), Vector(0, 1, 0), 0.0},      // up parallel to the direction
      {Vector(0.95, 0, 0), Vector(1, 0, 0), 1.0},   // parallel, with |z.x| above 0.9
  };
  for (const auto& c : cases) {
    const Matrix m = AimZAxis(c.dir, c.up, c.roll);
    ExpectVec(m.v3, c.dir / c.dir.GetLength());
    EXPECT_NEAR(m.v1.GetLength(), 1.0, 1e-12);
    EXPECT_NEAR(m.v2.GetLength(), 1.0, 1e-12);
    EXPECT_NEAR(maxon::Dot(m.v1, m.v2), 0.0, 1e-12);
    EXPECT_NEAR(maxon::Dot(m.v1, m.v3), 0.0, 1e-12);
  }
  // A direction of length zero cannot be aimed along: the answer is the identity, and the roll of
  // 0.5 is ignored.
  const Matrix identity = AimZAxis(Vector(), Vector(0, 1, 0), 0.5);
  ExpectVec(identity.v1, Vector(1, 0, 0));
  ExpectVec(identity.v3, Vector(0, 0, 1));
}

TEST(AimFrames, BeamSwingingThroughTheVerticalKeepsItsUp) {
  // A beam tilting from 60 degrees off the vertical down through the vertical and out
  // the other side: the up vector turns smoothly, never by half a turn.
  AimUpState state;
  // The up vector of the step before. Each step tilts the beam by half a degree, and a flip of the
  // up vector would make the dot product negative.
  Vector previous;
  for (int step = 0; step <= 240; ++step) {
    const Float tilt = (60.0 - step * 0.5) * kPi / 180.0;  // 60 .. -60 degrees
    // The small z keeps the beam just beside the vertical: at step 120 the tilt is 0 and the
    // direction is (0, -1, 0.0001).
    const Vector d(std::sin(tilt), -std::cos(tilt), 0.0001);
    const Vector up = ResolveAimUp(d, state);
    EXPECT_NEAR(up.GetLength(), 1.0, 1e-9);
    if (step > 0) {
      // 0.9 allows a turn of about 26 degrees between two steps, far more than the beam's own half
      // degree and far less than half a turn.
      EXPECT_GT(maxon::Dot(up, previous), 0.9) << "step " << step;
    }
    previous = up;
  }
  EXPECT_TRUE(state.valid);
  AimUpState invalid;
  BaseContainer bc;
  StoreAimUpState(&bc, invalid);
  EXPECT_EQ(bc.GetCount(), 0) << "an invalid state writes nothing";
}

// ---- cones, beam boxes and cameras ----

TEST(ProjectionCone, CornersAndFallbacks) {
  // t is the throw ratio, a the image's height over its width, sx and sy the shift. The half width
  // at distance 1 is 1 / (2 t), widened by 2 percent. A throw of 0.01 would give 50, and the cap
  // holds it at 11.43.
  const struct {
    Float t, a, sx, sy;
    Float tanX, tanY;
  } cases[] = {
      // Centred image 1 wide at throw 2: half width 0.25.
      {2.0, 0.5, 0.0, 0.0, 0.25 * 1.02, 0.125 * 1.02},
      // Throw ratio and aspect of 0 read as 1.
      {0.0, 0.0, 0.0, 0.0, 0.5 * 1.02, 0.5 * 1.02},
      // Very short throws are capped at about 85 degrees.
      {0.01, 1.0, 0.0, 0.0, 11.43, 11.43},
  };
  for (const auto& c : cases) {
    Matrix frame;
    Float tanX = 0, tanY = 0;
    ComputeProjectionCone(c.t, c.a, c.sx, c.sy, frame, tanX, tanY);
    EXPECT_NEAR(tanX, c.tanX, 1e-9);
    EXPECT_NEAR(tanY, c.tanY, 1e-9);
  }
  // A shifted image tilts the cone's axis towards it.
  Matrix frame;
  Float tanX = 0, tanY = 0;
  ComputeProjectionCone(1.0, 0.5, 0.0, 0.5, frame, tanX, tanY);
  EXPECT_GT(frame.v3.y, 0.0);
}

TEST_F(HierarchyTest, BeamBoxSizeFollowsTheThrow) {
  // The length is the throw ratio times the width and the height the aspect times the width. At a
  // ratio of 0.25 a box 10 wide would be only 2.5 long, so it is doubled to 20 and becomes 5 long.
  // A ratio of 0 keeps the width of 10 and gives no length.
  const struct {
    Float t, a;
    Float width, height, length;
  } cases[] = {{2.0, 0.5, 10, 5, 20}, {0.0, 0.5, 10, 5, 0}, {0.25, 1.0, 20, 20, 5}};
  for (const auto& c : cases) {
    BaseObject* box = BaseObject::Alloc(ID_OPENBOX);
    ConfigureProjectionOpenBox(box, nullptr, nullptr, c.t, c.a, 0.1, -0.2, true);
    const BaseContainer* bc = box->GetDataInstance();
    EXPECT_NEAR(bc->GetFloat(2000), c.width, 1e-9);
    EXPECT_NEAR(bc->GetFloat(2001), c.height, 1e-9);
    EXPECT_NEAR(bc->GetFloat(2002), c.length, 1e-9);
    // The shift is a fraction of the image's width, so 0.1 moves a box 10 wide by 1 and one 20
    // wide by 2.
    EXPECT_NEAR(bc->GetFloat(2003), 0.1 * c.width, 1e-9);
    EXPECT_EQ(box->GetTag(Ttexture), nullptr) << "no document, no slide tag";
    ASSERT_NE(box->GetTag(Tdisplay), nullptr);
    BaseObject::Free(box);
  }
}

// The shadow gate's near corners stand along the beam, around the slide: seen from the
// lens each corner lies beyond the slide's matching corner, shifted or not.
TEST_F(HierarchyTest, ShadowGateSurroundsTheSlide) {
  const struct {
    Float t, a, sx, sy;
  } cases[] = {{1.6, 0.5625, 0.0, 0.0}, {1.6, 0.5625, 0.0, 0.4}, {0.8, 0.625, -0.3, -0.2}, {2.5, 0.75, 0.25, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sx << " " << c.sy);
    BaseObject* parent = BaseObject::Alloc(Onull);
    BaseObject* box = BaseObject::Alloc(ID_OPENBOX);
    ConfigureProjectionOpenBox(box, nullptr, nullptr, c.t, c.a, c.sx, c.sy, false);
    // Box and light must hang under the parent before the beam is configured, as the call is given
    // the parent and not the two objects. It leaves the gate's corners in the box's container,
    // read below.
    box->InsertUnder(parent);
    CreateProjectionLight()->InsertUnder(parent);
    ConfigureBeamUnderParent(parent, Vector(0, 0, -1), c.t, c.a, c.sx, c.sy, 2.0, nullptr, 1.0);
    const BaseContainer* bc = box->GetDataInstance();
    // The box reads points along, across and up.
    const Float s = bc->GetFloat(2014), along = bc->GetFloat(2002) * s;
    const Float w = bc->GetFloat(2000) * s, h = bc->GetFloat(2001) * s;
    const Float cy = bc->GetFloat(2003) * s, cz = bc->GetFloat(2004) * s;
    // 2.0 is the clearance handed to the beam above. The upper limit keeps the slide from standing
    // much farther out than it has to.
    EXPECT_GE(along, 2.0 - 1e-9) << "the slide stands beyond the gate clearance";
    EXPECT_LT(along, 3.0);
    // The corners' order in the container, as across and up: lower left, lower right, upper right,
    // upper left. Each sign turns the distance from the slide's centre into one that must be
    // positive.
    const Float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (Int32 k = 0; k < 4; ++k) {
      const Vector corner = bc->GetVector(2010 + k);
      ASSERT_GT(corner.x, 0.5) << k;
      // Follows the ray from the lens through the corner on to the slide's plane. With the slide
      // at 2, a corner 1 along and 0.4 across meets that plane 0.8 across.
      const Float across = corner.y * along / corner.x, up = corner.z * along / corner.x;
      EXPECT_GT(signs[k][0] * (across - cy), w / 2) << k;
      EXPECT_GT(signs[k][1] * (up - cz), h / 2) << k;
      // The gate may not be far larger than the slide either, or light would leave beside the
      // picture: both distances stay under twice the slide's size.
      EXPECT_LT(std::abs(across - cy), 2 * w) << k;
      EXPECT_LT(std::abs(up - cz), 2 * h) << k;
    }
    BaseObject::Free(parent);
  }
}

TEST_F(HierarchyTest, BeamBoxWearsTheSlideOnItsFirstSlideTag) {
  BaseObject* op = AddCustomProjector("Slide box");
  RefreshSlideMaterialForProjector(op, doc.get());
  BaseMaterial* slide = EnsureSlideMaterialForProjector(op, doc.get());
  ASSERT_NE(slide, nullptr);
  enum Tag { PHONG, DIAPO, OTHER_TEXTURE };
  const struct {
    const char* how;
    std::vector<Tag> tags;
    // Counted over all tags and not only the texture tags, since the loop below steps the index
    // for each tag it passes.
    Int32 wantIndex;  // where the tag wearing the slide stands afterwards
    Int32 wantTextures;
  } cases[] = {
      {"no tags: a new one, first", {}, 0, 1},
      {"behind another tag: a new one goes first", {PHONG}, 0, 1},
      {"an existing slide tag stays where it is", {PHONG, DIAPO}, 1, 1},
      {"of two slide tags the first is used", {DIAPO, DIAPO}, 0, 2},
      {"another texture tag is not a slide tag", {OTHER_TEXTURE}, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    BaseObject* box = BaseObject::Alloc(ID_OPENBOX);
    for (Tag t : c.tags) {
      BaseTag* tag = box->MakeTag(t == PHONG ? Tphong : Ttexture);
      // The restriction is what makes a texture tag the slide's tag; OTHER_TEXTURE goes without it
      // and must be left alone.
      if (t == DIAPO) tag->GetDataInstance()->SetString(TEXTURETAG_RESTRICTION, String("diapo"));
    }
    ConfigureProjectionOpenBox(box, op, doc.get(), 1.0, 0.5625, 0.0, 0.0, true);
    Int32 index = 0, textures = 0, wearing = -1;
    for (BaseTag* t = box->GetFirstTag(); t; t = t->GetNext(), ++index) {
      if (t->GetType() != Ttexture) continue;
      ++textures;
      // Takes the first tag that wears the slide, so with two slide tags the index shows which of
      // them was used.
      if (wearing < 0 && static_cast<TextureTag*>(t)->GetMaterial(doc.get()) == slide) {
        wearing = index;
        EXPECT_EQ(t->GetDataInstance()->GetString(TEXTURETAG_RESTRICTION).ToStdString(), "diapo");
        EXPECT_EQ(t->GetDataInstance()->GetInt32(TEXTURETAG_PROJECTION), TEXTURETAG_PROJECTION_UVW);
      }
    }
    EXPECT_EQ(wearing, c.wantIndex);
    EXPECT_EQ(textures, c.wantTextures);
    BaseObject::Free(box);
  }
}

TEST_F(HierarchyTest, StackMapCameraFollowsShiftAndThrow) {
  BaseObject* unit = BaseObject::Alloc(Onull);
  AddStackUnitMapCamera(unit, Vector(0, 0, -1), 1.5, 0.5, 0.1, -0.2, StackUnitKey(1, 2));
  BaseObject* cam = unit->GetDown();
  ASSERT_NE(cam, nullptr);
  const BaseContainer* bc = cam->GetDataInstance();
  EXPECT_EQ(cam->GetName().ToStdString(), "StackMapCamera");
  // The focal length is the film width times the throw ratio: 36 * 1.5 = 54. The shift is in image
  // widths, while the vertical film offset is in image heights and points the other way: 0.2 / 0.5
  // = 0.4.
  EXPECT_NEAR(bc->GetFloat(CAMERA_FOCAL_LENGTH), 54.0, 1e-9);
  EXPECT_NEAR(bc->GetFloat(CAMERA_FILM_OFFSET_X), 0.1, 1e-12);
  EXPECT_NEAR(bc->GetFloat(CAMERA_FILM_OFFSET_Y), 0.4, 1e-12);
  // Written out as 64 for each row, plus the column, plus 33, so unit 1.2 has key 99. The first
  // unit has key 33.
  EXPECT_EQ(bc->GetInt32(STACK_MAP_CAMERA_KEY), 64 + 2 + 33);
  EXPECT_TRUE(cam->GetNBit(NBIT_PROJECTOR_MARK));
  ExpectVec(cam->GetMl().v3, Vector(0, 0, -1));
  BaseObject::Free(unit);
}

// ---- the shadow gate ----

TEST(ShadowGate, StepsWithTheDepthAlongTheBeams) {
  // The clearance goes up in steps of 15 percent, so small changes of depth leave it as it is. A
  // depth of 10000 gives eight steps, 2 * 1.15^8 or about 6.12; 2 is the least and 25 the most.
  const struct {
    Float depth, clearance;
  } cases[] = {{2000, 2.0}, {10000, 2.0 * std::pow(1.15, 8)}, {100000, 25.0}, {1e9, 25.0}, {0, 2.0}};
  for (const auto& c : cases) EXPECT_NEAR(ShadowGateStep(c.depth), c.clearance, 1e-9) << c.depth;
}

TEST_F(HierarchyTest, ShadowGateGrowsAtOnceAndShrinksOnlyWellBelow) {
  BaseObject* op = AddDatabaseProjector("Gate", 1, 1, 0.8);
  Settle();
  // A wall 100 m down the beam.
  BaseObject* wall = BaseObject::Alloc(Ocube);
  wall->GetDataInstance()->SetVector(1100, Vector(100, 100, 1));
  // The projector stands at the origin and throws along +z, so the wall is what sets the depth
  // here.
  wall->SetRelPos(Vector(0, 0, 10000));
  doc->InsertObject(wall, nullptr, nullptr);
  // The wall asks for about 6.12. A gate of 8 is close enough to stay, one of 9 shrinks to the
  // wanted step, and one of 2 grows at once. The gap keeps the clearance from switching back and
  // forth near a step.
  const struct {
    Float current;
    Float after;
  } cases[] = {{8.0, 8.0}, {9.0, 2.0 * std::pow(1.15, 8)}, {2.0, 2.0 * std::pow(1.15, 8)}};
  for (const auto& c : cases) {
    op->GetDataInstance()->SetFloat(PROJ_SHADOW_CLEARANCE, c.current);
    UpdateShadowGateClearance(op, doc.get());
    EXPECT_NEAR(op->GetDataInstance()->GetFloat(PROJ_SHADOW_CLEARANCE), c.after, 1e-6) << c.current;
  }
}

// The bounds a projector is given are those of the document as it stands, whatever changed
// since it last asked and however little time passed; no clock moves here.
TEST_F(HierarchyTest, SceneBoundsFollowEveryChangeOfTheDocument) {
  BaseObject* op = AddDatabaseProjector("Gate", 1, 1, 0.8);
  BaseObject* wall = BaseObject::Alloc(Ocube);
  wall->GetDataInstance()->SetVector(PRIM_CUBE_LEN, Vector(400, 300, 10));
  wall->SetRelPos(Vector(0, 150, -2000));
  doc->InsertObject(wall, nullptr, nullptr);
  BaseObject* rig = BaseObject::Alloc(Onull);
  doc->InsertObject(rig, nullptr, nullptr);
  // Hung under the rig, the crate changes its place in the world when the rig moves though its own
  // position does not.
  BaseObject* crate = BaseObject::Alloc(Ocube);
  crate->InsertUnder(rig);
  PolygonObject* floor = PolygonObject::Alloc(4, 1);
  const Vector corners[] = {{-500, 0, -500}, {500, 0, -500}, {500, 0, 500}, {-500, 0, 500}};
  for (Int32 i = 0; i < 4; ++i) floor->GetPointW()[i] = corners[i];
  floor->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  doc->InsertObject(floor, nullptr, nullptr);
  Settle();
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"an object moved", [&] { wall->SetRelPos(Vector(0, 150, -9000)); }},
      {"its parent moved", [&] { rig->SetRelPos(Vector(0, 0, 7000)); }},
      {"a cube resized", [&] { crate->SetParameter(DescID(PRIM_CUBE_LEN), GeData(Vector(3000)), DESCFLAGS_SET::NONE); }},
      {"a mesh's points edited",
       [&] {
         floor->GetPointW()[2] = Vector(8000, 0, 500);
         // The points were written straight into the mesh, so the mesh has to be told of the
         // change.
         floor->Message(MSG_UPDATE);
       }},
      {"an object added",
       [&] {
         BaseObject* added = BaseObject::Alloc(Ocube);
         added->SetRelPos(Vector(0, 12000, 0));
         // The insertion is wrapped in an undo step because the next case takes it back. The cases
         // share one document and run in this order, each starting from the scene the last one
         // left.
         doc->StartUndo();
         doc->InsertObject(added, nullptr, nullptr);
         doc->AddUndo(UNDOTYPE::NEWOBJ, added);
         doc->EndUndo();
       }},
      {"its addition undone", [&] { ASSERT_TRUE(doc->DoUndo()); }},
      {"an object deleted", [&] { BaseObject::Free(crate); }},
      // Asked between the change and the rebuild, the bounds are those of the old build.
      {"a generator rebuilt",
       [&] {
         // Far out at 20000, the projector is the edge of the scene, so another body changes the
         // bounds.
         op->SetRelPos(Vector(0, 0, 20000));
         ASSERT_TRUE(Pass());
         op->GetDataInstance()->SetInt32(PROJ_MODEL_ID, 11);
         op->GetDataInstance()->SetInt32(PROJ_LENS_ID, 23);
         op->SetDirty(DIRTYFLAGS::DATA);
         // Asks for the bounds while the old body still stands in the cache. Bounds remembered
         // from this moment are out of date after the pass and must not be given again.
         Vector min, max;
         SceneBounds(doc.get(), min, max);
         ASSERT_TRUE(Pass());
       }},
      {"a generator switched off",
       [&] {
         op->SetDeformMode(false);
         Vector min, max;
         SceneBounds(doc.get(), min, max);
         ASSERT_TRUE(Pass());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Vector min, max;
    ASSERT_TRUE(SceneBounds(doc.get(), min, max));
    const Vector oldMin = min, oldMax = max;
    c.change();
    Vector wantMin, wantMax;
    Bool valid = false;
    // Walks the objects afresh, so the expected bounds owe nothing to what SceneBounds may have
    // kept from earlier calls.
    AccumulateSceneBounds(doc->GetFirstObject(), wantMin, wantMax, valid);
    ASSERT_TRUE(valid);
    ASSERT_TRUE(SceneBounds(doc.get(), min, max));
    // Guards the case itself: if a change left the bounds alone, an outdated answer would pass
    // unseen.
    EXPECT_TRUE(oldMin != wantMin || oldMax != wantMax) << "the change moves the bounds";
    ExpectVec(min, wantMin);
    ExpectVec(max, wantMax);
  }
}

// A pass after a change that moves every projector's clearance walks the scene once for
// all of them (each one's new clearance leaves the bounds as they are), and a pass after
// nothing changed walks it not at all.
TEST_F(HierarchyTest, OnePassWalksTheSceneOnceForEveryProjector) {
  std::vector<BaseObject*> projectors;
  for (Int32 i = 0; i < 12; ++i) {
    BaseObject* op = AddDatabaseProjector("Row", 1, 1, 0.8);
    // Twelve in a row from x = 0 to 3300; the wall, 4000 wide and centred at 1650, stands across
    // the beams of all of them.
    op->SetRelPos(Vector(300.0 * i, 400, 0));
    projectors.push_back(op);
  }
  BaseObject* wall = BaseObject::Alloc(Ocube);
  wall->GetDataInstance()->SetVector(PRIM_CUBE_LEN, Vector(4000, 1000, 10));
  wall->SetRelPos(Vector(1650, 400, 1000));
  doc->InsertObject(wall, nullptr, nullptr);
  Settle();
  // One pass more than Settle, so that the rebuilds with the first clearances are over before the
  // walks are counted.
  ASSERT_TRUE(Pass());
  // The counter runs on through the whole program, so only the difference between two readings
  // means anything.
  UInt64 walks = SceneBoundsWalkCount();
  ASSERT_TRUE(Pass());
  EXPECT_EQ(SceneBoundsWalkCount() - walks, 0u) << "nothing changed";
  for (BaseObject* op : projectors) EXPECT_NEAR(op->GetDataInstance()->GetFloat(PROJ_SHADOW_CLEARANCE), 2.0, 1e-9);

  // 100 m down the beams every projector needs a wider gate.
  wall->SetRelPos(Vector(1650, 400, 10000));
  walks = SceneBoundsWalkCount();
  ASSERT_TRUE(Pass());
  EXPECT_EQ(SceneBoundsWalkCount() - walks, 1u);
  for (BaseObject* op : projectors)
    EXPECT_GT(op->GetDataInstance()->GetFloat(PROJ_SHADOW_CLEARANCE), 5.0) << "each one's clearance grew";
  // The next pass rebuilds the twelve with their new gates (a change of each), once more
  // one walk; then the scene rests.
  walks = SceneBoundsWalkCount();
  ASSERT_TRUE(Pass());
  EXPECT_EQ(SceneBoundsWalkCount() - walks, 1u);
  walks = SceneBoundsWalkCount();
  ASSERT_TRUE(Pass());
  EXPECT_EQ(SceneBoundsWalkCount() - walks, 0u);
}

// ---- database projector ----

TEST_F(HierarchyTest, DatabaseProjectorBuildsBodyLensChassisAndBeam) {
  BaseObject* op = AddDatabaseProjector("Hall A", 1, 1, 0.8);
  // Holds lens 1 in place, so the parts and numbers below do not depend on a lens being chosen for
  // the throw.
  op->GetDataInstance()->SetBool(PROJ_LENS_FIXED, true);
  Settle();
  BaseObject* root = op->GetCache();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName().ToStdString(), "BoxOrigin");
  const std::vector<std::string> want = {"ProjectorCamera", "Projection", "ProjectionLight", "Lens", "Body"};
  EXPECT_EQ(ChildNames(root), want);

  // The camera sees the image: focal length from the throw, film offsets from the shift.
  BaseObject* cam = Child(root, "ProjectorCamera");
  const BaseContainer* cc = cam->GetDataInstance();
  EXPECT_NEAR(cc->GetFloat(CAMERA_APERTURE), 36.0, 1e-12);
  EXPECT_NEAR(cc->GetFloat(CAMERA_FOCAL_LENGTH), 36.0 * 0.8, 1e-12);
  EXPECT_GT(cc->GetFloat(CAMERA_NEAR_CLIP), 0.0);
  EXPECT_TRUE(cam->GetNBit(NBIT_PROJECTOR_MARK)) << "marked by the pass after the build";

  // The light is shaped to the image: 1920 x 1200 at throw 0.8.
  const BaseContainer* lc = Child(root, "ProjectionLight")->GetDataInstance();
  // The expected light comes from the same cone function the cone tests check by number.
  // Unshifted, tanY / tanX is the image's aspect, 1200 / 1920 = 0.625.
  Matrix frame;
  Float tanX = 0, tanY = 0;
  ComputeProjectionCone(0.8, 1200.0 / 1920.0, 0, 0, frame, tanX, tanY);
  EXPECT_NEAR(lc->GetFloat(LIGHT_OUTER_ANGLE), 2 * std::atan(tanX), 1e-12);
  EXPECT_NEAR(lc->GetFloat(LIGHT_ASPECT_RATIO), tanY / tanX, 1e-12);
  EXPECT_EQ(Child(root, "ProjectionLight")->GetEditorMode(), MODE_OFF) << "hidden in the viewport";

  // The slide shows on the beam box through a texture tag restricted to its face.
  BaseTag* slide = Child(root, "Projection")->GetTag(Ttexture);
  ASSERT_NE(slide, nullptr);
  EXPECT_EQ(slide->GetDataInstance()->GetString(TEXTURETAG_RESTRICTION).ToStdString(), "diapo");
  BaseList2D* mat = slide->GetDataInstance()->GetLink(TEXTURETAG_MATERIAL, doc.get());
  ASSERT_NE(mat, nullptr);
  EXPECT_EQ(mat->GetName().ToStdString(), "Diapositive_Hall A");

  // Built facts the report reads.
  const BaseContainer* bc = op->GetDataInstance();
  EXPECT_TRUE(bc->GetBool(PROJ_AIM_POINT_AT_BUILD_VALID));
  // The throw distance is the ratio times the image's width. The projector stands unturned at the
  // origin, so the aim point lies that far along z.
  ExpectVec(bc->GetVector(PROJ_AIM_POINT_AT_BUILD), Vector(0, 0, 0.8 * bc->GetFloat(PROJ_IMAGE_WIDTH)), 1e-6);
}

// Every point of the polygon meshes under an object (its cache and children too), in the world.
void CollectWorldPoints(BaseObject* op, const Matrix& parentMg, std::vector<Vector>& out, bool siblings = false) {
  // The first call takes one object alone, without the parts standing beside it; the levels below
  // are walked with all their siblings.
  for (; op; op = siblings ? op->GetNext() : nullptr) {
    const Matrix mg = parentMg * op->GetMl();
    if (auto* mesh = dynamic_cast<PolygonObject*>(op))
      for (Int32 i = 0; i < mesh->GetPointCount(); ++i) out.push_back(mg * mesh->GetPointR()[i]);
    // A generator has no points of its own; its mesh is in the cache, which is placed relative to
    // the generator and so gets its matrix as parent.
    if (BaseObject* cache = op->GetCache()) CollectWorldPoints(cache, mg, out, true);
    CollectWorldPoints(op->GetDown(), mg, out, true);
  }
}

// Each lens of the catalogue, on each projector that carries it, points where its light
// leaves: its glass is its front along the light's axis and sits on that axis, a straight
// lens runs along it, and where the catalogue places the lens's exit (a model with its
// BoxOrigin, a procedural lens) nothing of the lens lies ahead of the light's origin. The
// light of an off-centre picture (a lens centre offset) leans towards the picture; its
// axis is taken without that lean. The projectors are turned, so that the model's frame
// and the aim are both in play.
TEST_F(HierarchyTest, EveryCatalogueLensPointsWhereItsLightLeaves) {
  // Opened apart from the database the plug-in shares, just to list which lenses go on which
  // projectors.
  kestrune::ProjectorDatabase db(kDevDb);
  ASSERT_TRUE(db.Load());
  size_t checked = 0;
  for (const kestrune::RelationRecord& relation : db.GetRelations()) {
    const std::string what = "projector " + std::to_string(relation.IdProjector) + ", lens " +
                             std::to_string(relation.IdLens);
    SCOPED_TRACE(what);
    // Takes the smaller of the two ratios whichever way round the record holds them, and at least
    // 0.3, so that a record with zeros still gives a usable throw.
    const Float ratio = std::max(std::min(relation.CommercialRatioMin, relation.CommercialRatioMax), 0.3);
    BaseObject* op = AddDatabaseProjector(what.c_str(), relation.IdProjector, relation.IdLens, ratio);
    BaseContainer* bc = op->GetDataInstance();
    bc->SetBool(PROJ_LENS_FIXED, true);
    op->SetRelPos(Vector(-120, 250, 40));
    // A saved position and aim point are taken up during the passes, so this turns the projector
    // as a loaded scene would, without an edit on the page.
    BaseContainer saved;
    saved.SetVector(SAVED_OBJECT_POSITION, Vector(-120, 250, 40));
    saved.SetVector(SAVED_AIM_POINT, Vector(300, 100, 900));
    bc->SetContainer(PROJ_SAVED_POSITIONS, saved);
    Settle();
    DbRuntimeData records;
    ASSERT_TRUE(LoadDbRuntimeData(bc, records));
    BaseObject* root = op->GetCache();
    ASSERT_NE(root, nullptr);
    const Matrix rootMg = root->GetMg();
    BaseObject* lens = Child(root, "Lens");
    BaseObject* light = Child(root, "ProjectionLight");
    ASSERT_NE(lens, nullptr);
    ASSERT_NE(light, nullptr);
    // The frame of the cone for the whole shift, the user's plus the lens's own centre offset.
    // Multiplying the light's matrix by its inverse takes the lean towards the picture out again
    // and leaves the lens's axis.
    Matrix lean;
    Float tanX = 0, tanY = 0;
    ComputeProjectionCone(bc->GetFloat(PROJ_THROW_RATIO), Float(records.nativeHeight) / Float(records.nativeWidth),
                          bc->GetFloat(PROJ_SHIFT_X) + records.centerLensX, bc->GetFloat(PROJ_SHIFT_Y) + records.centerLensY,
                          lean, tanX, tanY);
    const Matrix lightMg = light->GetMg() * ~lean;
    const Vector origin = lightMg.off, axis = lightMg.v3.GetNormalized();
    // Left out for a lens with a centre offset. 0.9999 allows the axis to miss the aim by about
    // 0.8 degrees.
    if (records.centerLensX == 0 && records.centerLensY == 0) {
      EXPECT_GT(maxon::Dot(axis, (Vector(300, 100, 900) - origin).GetNormalized()), 0.9999) << "it leaves towards the aim";
    }

    std::vector<Vector> points;
    CollectWorldPoints(lens, rootMg, points);
    ASSERT_GE(points.size(), 3u);
    // Measures from the light's origin along its axis: positive lies ahead of where the light
    // leaves, negative inside the lens.
    auto along = [&](const Vector& p) { return maxon::Dot(p - origin, axis); };
    auto offAxis = [&](const Vector& p) { return ((p - origin) - axis * along(p)).GetLength(); };
    double front = -1e9;
    for (const Vector& p : points) front = std::max(front, along(p));
    Vector glass, all;
    int glassPoints = 0;
    for (const Vector& p : points) {
      all += p;
      // The points within half a centimetre of the foremost one are taken as the glass. Their mean
      // must lie on the axis.
      if (along(p) >= front - 0.5) {
        glass += p;
        ++glassPoints;
      }
    }
    glass = glass / Float(glassPoints);
    const Vector centre = all / Float(points.size());
    EXPECT_LT(offAxis(glass), 0.5) << "the glass is centred on the light's axis";
    // A lens mounted back to front would still lie on the axis; its glass would then not be ahead
    // of its centre.
    EXPECT_GT(along(glass), along(centre) + 1.0) << "the glass is the lens's front along the light";
    if (records.hasBoxOrigin) {
      EXPECT_LE(front, 0.05) << "no part of the lens lies ahead of where its light leaves";
      EXPECT_GE(front, -1.0) << "the light leaves at the glass";
    }
    // Just a procedural lens with a type other than 0 has a bend. Its middle lies beside the axis
    // of the outgoing light, so the check of the centre does not hold for it.
    const bool bent = records.proceduralLens && records.casing.lensType != 0;
    if (!bent) {
      EXPECT_LT(offAxis(centre), 0.5) << "a straight lens runs along the light's axis";
    }
    ++checked;
    // Taken out before it is freed, so that the next lens is built and measured in an empty
    // document.
    op->Remove();
    BaseObject::Free(op);
  }
  // Keeps the test from passing on an empty or shortened catalogue, where the loop would check
  // little or nothing.
  EXPECT_GE(checked, 40u);
}

TEST_F(HierarchyTest, LensAndBeamFollowCoverageActivityAndCameraMapping) {
  const struct {
    const char* what;
    bool lensFixed;
    Float throwRatio;
    bool active;
    bool camMap;
    bool holdsLight;
    std::vector<std::string> children;
  } cases[] = {
      {"covered", false, 0.8, true, false, false, {"ProjectorCamera", "Projection", "ProjectionLight", "Lens", "Body"}},
      // Switched off, it still stands there: no light and no beam, its casings kept.
      {"inactive", true, 0.8, false, false, false, {"ProjectorCamera", "Lens", "Body"}},
      {"camera mapping", true, 0.8, true, true, false, {"ProjectorCamera", "Lens", "Body"}},
      {"camera mapping with a real light", true, 0.8, true, true, true,
       {"ProjectorCamera", "Projection", "ProjectionLight", "Lens", "Body"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The preference is not part of the document, so it is set for each case before the passes
    // that read it.
    SetCamMap(c.camMap);
    doc.reset(BaseDocument::Alloc());
    BaseObject* op = AddDatabaseProjector("P", 1, 1, c.throwRatio);
    BaseContainer* bc = op->GetDataInstance();
    bc->SetBool(PROJ_LENS_FIXED, c.lensFixed);
    bc->SetBool(BW_SWITCH_ACTIVE, c.active);
    // Counts under camera mapping: without it the mapping takes the place of beam box and light,
    // with it both are built as usual.
    bc->SetBool(PROJ_HOLDS_LIGHT, c.holdsLight);
    Settle();
    EXPECT_EQ(ChildNames(op->GetCache()), c.children);
    EXPECT_FALSE(op->GetCache()->GetNBit(NBIT_PROJECTOR_MARK)) << "the cache is drawn, switched off or not";
  }
}

TEST_F(HierarchyTest, UncoveredThrowBuildsBodyAndChassisOnly) {
  // No lens of the model covers the throw and none is fixed: no lens, light or beam box.
  BaseObject* op = AddDatabaseProjector("Uncovered", 1, 1, 3.0);
  BaseContainer* bc = op->GetDataInstance();
  // Set by hand, as this build goes through no pass: the container says that no lens covers the
  // throw.
  bc->SetString(PROJ_LENS_COVERAGE, String("0"));
  bc->SetInt32(PROJ_FRAME_CHOICE, 1);
  Vector dir;
  Vector base;
  Bool hasBase = false;
  // Called directly, the function hands over a tree that belongs to the caller, who frees it
  // below. The base point must be given even though there is no lens.
  BaseObject* root = BuildProjectorAssembly(op, nullptr, &dir, &base, &hasBase);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"Body", "Chassis (Custom)"}));
  EXPECT_TRUE(hasBase);
  BaseObject::Free(root);
}

TEST_F(HierarchyTest, TwoByOneStackBuildsUnitsWithClonesOnly) {
  BaseObject* op = AddDatabaseProjector("Stack", 1, 1, 0.8);
  BaseContainer* bc = op->GetDataInstance();
  bc->SetBool(PROJ_LENS_FIXED, true);
  bc->SetBool(PROJ_STACK_ON, true);
  bc->SetInt32(PROJ_STACK_ROWS, 1);
  bc->SetInt32(PROJ_STACK_COLUMNS, 2);
  Settle();
  BaseObject* root = op->GetCache();
  // One camera serves the whole stack, and each unit is named by its row and column, counted from
  // 0.
  const std::vector<std::string> want = {"ProjectorCamera", "Stack Unit 0.0", "Stack Unit 0.1"};
  EXPECT_EQ(ChildNames(root), want);
  const std::vector<std::string> unit = {"Projection", "ProjectionLight", "Stack Body 0.1", "Stack Lens 0.1"};
  EXPECT_EQ(ChildNames(Child(root, "Stack Unit 0.1")), unit);
  EXPECT_EQ(Child(root, "Stack Unit 0.1")->GetDataInstance()->GetInt32(STACK_UNIT_COLUMN), 1);
  EXPECT_EQ(ProjectorBuiltMachineCount(op), 2);
  const Vector a = Child(root, "Stack Unit 0.0")->GetRelPos();
  const Vector b = Child(root, "Stack Unit 0.1")->GetRelPos();
  EXPECT_GT(std::abs(a.x - b.x), 1.0) << "the units stand side by side";

  // With camera mapping each unit gets its own camera, keyed by row and column.
  SetCamMap(true);
  // The preference lies outside the object, so the projector is marked as changed to have the pass
  // build it anew.
  op->SetDirty(DIRTYFLAGS::DATA);
  ASSERT_TRUE(Pass());
  std::vector<std::pair<Int32, BaseObject*>> cams;
  CamMapCacheCameras(op->GetCache(), cams);
  ASSERT_EQ(cams.size(), 2u);
  // 33 + 64 * row + column: unit 0.0 has 33 and unit 0.1 has 34.
  EXPECT_EQ(cams[0].first, 33);
  EXPECT_EQ(cams[1].first, 34);
}

TEST_F(HierarchyTest, HostileStackCountsBuildOnlyBoundedUnits) {
  BaseObject* op = AddDatabaseProjector("Huge", 1, 1, 0.8);
  BaseContainer* bc = op->GetDataInstance();
  bc->SetBool(PROJ_LENS_FIXED, true);
  bc->SetBool(PROJ_STACK_ON, true);
  bc->SetInt32(PROJ_STACK_ROWS, 2);
  bc->SetInt32(PROJ_STACK_COLUMNS, 70);  // keys of columns 64 and up would collide with row 1
  Settle();
  std::vector<Int32> keys;
  // Units are known by the row entry in their container; the camera beside them has none and is
  // passed over.
  for (BaseObject* c = op->GetCache()->GetDown(); c; c = c->GetNext())
    if (c->GetDataInstance()->FindIndex(STACK_UNIT_ROW) >= 0)
      keys.push_back(StackUnitKey(c->GetDataInstance()->GetInt32(STACK_UNIT_ROW),
                                  c->GetDataInstance()->GetInt32(STACK_UNIT_COLUMN)));
  // The two rows are kept and the 70 columns cut to the limit. Without the cut, column 64 of row 0
  // would get 33 + 64 = 97, the key of row 1, column 0.
  EXPECT_EQ(keys.size(), size_t(2 * kMaxStackSide));
  // Sorted first because unique finds equal keys only where they stand next to each other.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end()) << "every unit has a key of its own";
}

// ---- custom projector ----

TEST_F(HierarchyTest, CustomLensTypesSetTheProjectionDirection) {
  // Type 0 throws straight ahead, type 1 turns the light upwards and type 2 sends it back. A
  // rotation of 400 is held at 360, a full turn, so the light still goes up; wrapped round it
  // would be 40 degrees off.
  const struct {
    Int32 type;
    Float rotation;
    Vector direction;
  } cases[] = {
      {0, 0.0, Vector(0, 0, -1)},
      {1, 0.0, Vector(0, 1, 0)},
      {2, 0.0, Vector(0, 0, 1)},
      {1, 400.0, Vector(0, 1, 0)},  // beyond 360 acts as 360
      {1, 90.0, Vector(-1, 0, 0)},
  };
  for (const auto& c : cases) {
    BaseObject* op = AddCustomProjector("Custom");
    op->GetDataInstance()->SetInt32(PROJ_LENS_TYPE, c.type);
    op->GetDataInstance()->SetFloat(PROJ_LENS_ROTATION, c.rotation);
    Vector dir(0, 0, -1);
    BaseObject* root = BuildCustomAssembly(op, &dir);
    ASSERT_NE(root, nullptr);
    ExpectVec(dir, c.direction, 1e-9);
    BaseObject::Free(root);
    op->Remove();
    BaseObject::Free(op);
  }
}

TEST_F(HierarchyTest, CustomProjectorWearsItsCasingAndKeepsItWhenInactive) {
  BaseObject* op = AddCustomProjector("Custom");
  Settle();
  BaseObject* root = op->GetCache();
  const std::vector<std::string> want = {"ProjectorCamera", "Custom_OpenBox", "ProjectionLight", "Lens", "Body (Custom)"};
  EXPECT_EQ(ChildNames(root), want);
  BaseTag* skin = Child(root, "Body (Custom)")->GetTag(Ttexture);
  ASSERT_NE(skin, nullptr);
  BaseList2D* mat = skin->GetDataInstance()->GetLink(TEXTURETAG_MATERIAL, doc.get());
  ASSERT_NE(mat, nullptr);
  EXPECT_EQ(mat->GetName().ToStdString(), "Custom Casing 80.0x40.0x110.0 lens 16.0 at 0.0,0.0");
  EXPECT_TRUE(mat->GetNBit(63));

  // Written straight into the container, so the change is marked by hand. Beam box and light then
  // go, while camera, lens and body stay.
  op->GetDataInstance()->SetBool(BW_SWITCH_ACTIVE, false);
  op->SetDirty(DIRTYFLAGS::DATA);
  ASSERT_TRUE(Pass());
  EXPECT_EQ(ChildNames(op->GetCache()), (std::vector<std::string>{"ProjectorCamera", "Lens", "Body (Custom)"}));
}

// Which of a projector's own meshes stop its light, on its built cache: its body, lens, a
// stack's machines and its beam boxes never do; its frame does, switched on or off; and
// a projector hung under another holds its own casings, not the other's. Each mesh is
// judged by the chain the ray tests give it: the projectors above it, the cache down to it.
TEST_F(HierarchyTest, AProjectorsFrameStopsItsLightAndItsCasingsDoNot) {
  BaseObject* op = AddDatabaseProjector("Framed", 1, 1, 0.8);
  BaseContainer* bc = op->GetDataInstance();
  bc->SetBool(PROJ_LENS_FIXED, true);
  bc->SetInt32(PROJ_FRAME_CHOICE, FRAME_CHOICE_CUSTOM);
  // Hung under the first projector, so the chain to each of its meshes holds both projectors, and
  // the test can tell whose casing it is.
  BaseObject* inner = bwtest::AddProjector(doc.get(), op, "Inner");
  Settle();
  ASSERT_NE(inner->GetUp(), nullptr);
  // Every polygon object of a cache, by the name of the cache's child it hangs under.
  struct Walk {
    std::vector<std::pair<std::string, std::vector<const BaseObject*>>> meshes;
    // Keeps the chain as the path from the projector to the object at hand: pushed on the way
    // down, popped on the way back. Copying it with a mesh fixes the path at that moment.
    void Down(BaseObject* o, std::vector<const BaseObject*>& chain, const std::string& part) {
      for (; o; o = o->GetNext()) {
        chain.push_back(o);
        const std::string name = part.empty() ? o->GetName().ToStdString() : part;
        // An object with a cache stands for its cache, so a mesh is recorded only where there is
        // none.
        if (BaseObject* cache = o->GetCache()) Down(cache, chain, name);
        else if (o->GetType() == Opolygon) meshes.push_back({name, chain});
        Down(o->GetDown(), chain, name);
        chain.pop_back();
      }
    }
  };
  for (const bool active : {true, false}) {
    SCOPED_TRACE(active ? "switched on" : "switched off");
    bc->SetBool(BW_SWITCH_ACTIVE, active);
    op->SetDirty(DIRTYFLAGS::DATA);
    Settle();
    Walk walk;
    std::vector<const BaseObject*> chain{op, op->GetCache()};
    walk.Down(op->GetCache()->GetDown(), chain, "");
    std::set<std::string> own, stops;
    // A part whose meshes are judged differently would stand in both sets and fail both
    // comparisons.
    for (const auto& [part, c] : walk.meshes) (BwIsOwnMesh(c, op) ? own : stops).insert(part);
    std::set<std::string> wantOwn{"Body", "Lens"};
    if (active) wantOwn.insert("Projection");
    EXPECT_EQ(own, wantOwn);
    EXPECT_EQ(stops, std::set<std::string>{"Chassis (Custom)"});
    // The inner projector's casings are its own, not its parent's.
    Walk under;
    // The chain starts at the outer projector, as it would for a ray test, so the answer must go
    // by the nearer one.
    std::vector<const BaseObject*> innerChain{op, inner, inner->GetCache()};
    under.Down(inner->GetCache()->GetDown(), innerChain, "");
    size_t innerOwn = 0;
    for (const auto& [part, c] : under.meshes) {
      EXPECT_FALSE(BwIsOwnMesh(c, op)) << part;
      innerOwn += BwIsOwnMesh(c, inner) ? 1 : 0;
    }
    // At least a body and a lens must be found, or the checks inside the loop would have had
    // nothing to judge.
    EXPECT_GE(innerOwn, 2u);
  }
}

// ---- reuse of the cache ----

TEST_F(HierarchyTest, UnchangedPassReusesTheCacheAndAMoveRebuilds) {
  BaseObject* op = AddDatabaseProjector("Reuse", 1, 1, 0.8);
  op->GetDataInstance()->SetBool(PROJ_LENS_FIXED, true);
  Settle();
  BaseObject* first = op->GetCache();
  // Remembered apart from the cache root: after a move the root is another object, but the camera
  // must be the same one, so that what refers to it keeps working.
  BaseObject* camera = FindProjectorCameraInCache(first);
  ASSERT_TRUE(Pass());
  EXPECT_EQ(op->GetCache(), first) << "nothing changed";

  // A move below 0.0001 cm is no move; a real one rebuilds and keeps the camera.
  op->SetRelPos(op->GetRelPos() + Vector(0.00001, 0, 0));
  ASSERT_TRUE(Pass());
  EXPECT_EQ(op->GetCache(), first);
  op->SetRelPos(op->GetRelPos() + Vector(100, 0, 0));
  ASSERT_TRUE(Pass());
  EXPECT_NE(op->GetCache(), first);
  EXPECT_EQ(FindProjectorCameraInCache(op->GetCache()), camera) << "the camera moves over to the new cache";

  // The body handle was last: the picture stays and the throw follows the new distance.
  EXPECT_NEAR(op->GetDataInstance()->GetFloat(PROJ_THROW_DISTANCE), std::sqrt(100.00001 * 100.00001 + 500.0 * 500.0),
              1e-6);
  // The anchor was placed at the first throw of 500 cm straight ahead.
  EXPECT_NEAR(op->GetDataInstance()->GetFloat(PROJ_MEASURED_DISTANCE), std::sqrt(100.00001 * 100.00001 + 500.0 * 500.0), 1e-6);
}

TEST_F(HierarchyTest, SlideChangesRebuildOnlyWithTheGoboRenderer) {
  BaseObject* op = AddDatabaseProjector("Slide", 1, 1, 0.8);
  op->GetDataInstance()->SetBool(PROJ_LENS_FIXED, true);
  Settle();
  BaseShader* pattern = FindSlideTestPattern(op, doc.get());
  ASSERT_NE(pattern, nullptr);
  BaseObject* before = op->GetCache();
  // Marks the pattern as changed without changing its picture; the mark alone decides whether the
  // projector builds again.
  pattern->SetDirty(DIRTYFLAGS::DATA);
  ASSERT_TRUE(Pass());
  EXPECT_EQ(op->GetCache(), before) << "another renderer does not bake the slide";

  doc->GetActiveRenderData()->GetDataInstance()->SetInt32(RDATA_RENDERENGINE, RDATA_RENDERENGINE_REDSHIFT);
  ASSERT_TRUE(Pass());
  BaseObject* withGobo = op->GetCache();
  EXPECT_NE(withGobo, before) << "switching the renderer rebuilds once";
  // A further pass must rest: the switch of renderer may count as a change just once.
  ASSERT_TRUE(Pass());
  EXPECT_EQ(op->GetCache(), withGobo);
  pattern->SetDirty(DIRTYFLAGS::DATA);
  ASSERT_TRUE(Pass());
  EXPECT_NE(op->GetCache(), withGobo) << "the slide changed: the gobo is baked again";
}

// ---- a new model keeps the body's base where it stood ----

TEST_F(HierarchyTest, NewModelKeepsTheBasePointInTheWorld) {
  BaseObject* op = AddDatabaseProjector("Swap", 1, 1, 0.8);
  BaseContainer* bc = op->GetDataInstance();
  bc->SetBool(PROJ_LENS_FIXED, true);
  op->SetRelPos(Vector(40, 120, -60));
  Settle();
  const Vector before = WorldBase(op);
  // The aim point before the swap; the move that keeps the base in place must not carry the
  // picture along.
  const Vector anchor = bc->GetVector(PROJ_AIM_POINT_AT_BUILD);

  bc->SetInt32(PROJ_MODEL_ID, 3);
  bc->SetInt32(PROJ_LENS_ID, 7);
  DbRuntimeData record;
  ASSERT_TRUE(LoadDbRuntimeData(bc, record));
  // Called once the container names the new model and before the pass that builds it, with the new
  // record handed in, so the object can be moved ahead of the build.
  op->GetNodeData<ProjectorGenerator>()->CompensateProjBaseForNewBuild(op, &record);
  op->SetDirty(DIRTYFLAGS::DATA);
  Settle();
  ExpectVec(WorldBase(op), before, 1e-6);
  ExpectVec(bc->GetVector(PROJ_AIM_POINT_AT_BUILD), anchor, 1e-6);  // the picture stays

  // Nothing to do for a custom projector.
  bc->SetInt32(PROJ_SOURCE_MODE, 1);
  const Vector at = op->GetMg().off;
  op->GetNodeData<ProjectorGenerator>()->CompensateProjBaseForNewBuild(op, &record);
  ExpectVec(op->GetMg().off, at);
}

TEST_F(HierarchyTest, ALensChosenForATypedThrowRatioKeepsTheBasePointInTheWorld) {
  BaseObject* op = AddDatabaseProjector("Auto", 1, 2, 1.3);
  BaseContainer* bc = op->GetDataInstance();
  bc->SetBool(PROJ_FREE_TARGET, true);  // the object's own turn: only the lens changes the base
  op->SetRelPos(Vector(40, 120, -60));
  op->SetRelRot(Vector(0.3, -0.1, 0));
  Settle();
  const Vector before = WorldBase(op);
  const Vector rotation = op->GetRelRot();

  doc->SetActiveObject(op, SELECTION_NEW);
  hosttest::AttributeManager am(doc.get());
  am.ShowActiveObjects();
  ASSERT_TRUE(am.Edit(PROJ_THROW_RATIO, GeData(0.38)));  // only lens 5 reaches it
  // The lens is already chosen by the edit itself, before a pass has run, so the base has to be
  // kept from the edit on.
  ASSERT_EQ(bc->GetInt32(PROJ_LENS_ID), 5);
  Settle();
  ExpectVec(WorldBase(op), before, 1e-6);
  ExpectVec(op->GetRelRot(), rotation, 1e-9);
}

TEST_F(HierarchyTest, AppliedScreenWidthMarksOnlyARealChange) {
  BaseObject* op = AddCustomProjector("Width");
  op->GetDataInstance()->SetInt32(PROJ_DRIVING_INPUT, 1);  // the width drives
  Settle();
  const Float width = op->GetDataInstance()->GetFloat(PROJ_IMAGE_WIDTH) + 50;
  // The result is left unchecked here; this call only puts the width in place, so that the same
  // width is no change in the next one.
  ProjectorApplyScreenWidth(op, width);
  const UInt32 dirty = op->GetDirty(DIRTYFLAGS::DATA);
  EXPECT_FALSE(ProjectorApplyScreenWidth(op, width)) << "the width already in place";
  EXPECT_EQ(op->GetDirty(DIRTYFLAGS::DATA), dirty);
  EXPECT_TRUE(ProjectorApplyScreenWidth(op, width + 100));
  EXPECT_GT(op->GetDirty(DIRTYFLAGS::DATA), dirty);
  BaseObject* other = BaseObject::Alloc(Onull);
  EXPECT_FALSE(ProjectorApplyScreenWidth(other, 300));
  EXPECT_FALSE(ProjectorApplyScreenWidth(nullptr, 300));
  BaseObject::Free(other);
}

// ---- passes ----

TEST_F(HierarchyTest, EvaluationOffTheMainThreadQueuesOneRedraw) {
  AddDatabaseProjector("Worker", 1, 1, 0.8);
  AddCustomProjector("Worker 2");
  // Runs whatever the insertions have queued, so that the one job counted below comes from the
  // pass.
  hosttest::PumpMainThread();
  const int drawsBefore = hosttest::DrawViewsCount();
  // The pass runs away from the thread SetUp claimed as the main one. It must succeed without
  // making materials and leave a request for a redraw, whose own pass can make them.
  std::thread worker([&] { EXPECT_TRUE(Pass()); });
  worker.join();
  EXPECT_EQ(doc->GetFirstMaterial(), nullptr) << "no material is made off the main thread";
  EXPECT_EQ(hosttest::PendingJobs(), 1) << "one redraw for every projector and pass";
  hosttest::PumpMainThread();
  EXPECT_EQ(hosttest::DrawViewsCount(), drawsBefore + 1);
  ASSERT_TRUE(Pass());
  EXPECT_NE(doc->GetFirstMaterial(), nullptr) << "the main-thread pass makes them";
}

TEST_F(HierarchyTest, SavedPositionIsRestoredOnceIncludingTheWorldOrigin) {
  // The second position is the origin itself, which must be taken as a saved place and not as a
  // sign that nothing was saved.
  const Vector positions[] = {Vector(120, 30, -400), Vector(0, 0, 0)};
  for (const Vector& saved : positions) {
    doc.reset(BaseDocument::Alloc());
    BaseObject* op = AddCustomProjector("Restore");
    op->SetRelPos(Vector(5, 5, 5));
    BaseContainer positionsBc;
    positionsBc.SetVector(SAVED_OBJECT_POSITION, saved);
    op->GetDataInstance()->SetContainer(PROJ_SAVED_POSITIONS, positionsBc);
    ASSERT_TRUE(Pass());  // first build arms the restore
    ASSERT_TRUE(Pass());  // pass 4999 consumes it
    ExpectVec(op->GetMg().off, saved);
    // A move after the restore must stay. If the saved position were applied on each pass, the
    // projector would jump back and could not be moved.
    op->SetRelPos(Vector(7, 7, 7));
    ASSERT_TRUE(Pass());
    ExpectVec(op->GetMg().off, Vector(7, 7, 7));
  }
}

// ---- gobos ----

TEST_F(HierarchyTest, GoboIsTheBakedSlideOnTheRamDisk) {
  BaseObject* op = AddDatabaseProjector("Gobo", 1, 1, 0.8);
  op->GetDataInstance()->SetBool(PROJ_LENS_FIXED, true);
  Settle();
  // The gobo renderer reads the slide from the transparency slot.
  doc->GetActiveRenderData()->GetDataInstance()->SetInt32(RDATA_RENDERENGINE, RDATA_RENDERENGINE_REDSHIFT);
  // The count goes on from earlier tests, so the checks below look at what is added to it.
  const Int32 bakes = GoboCacheState().bakes;
  ASSERT_TRUE(Pass());
  BaseObject* rs = Child(op->GetCache(), "ProjectionLight Redshift");
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(GoboCacheState().bakes, bakes + 1);
  const BaseContainer* tex = rs->GetDataInstance()->GetContainerInstance(11001);
  ASSERT_NE(tex, nullptr);
  const String path = tex->GetString(1000);
  BaseBitmap* bmp = BaseBitmap::Alloc();
  ASSERT_EQ(bmp->Init(Filename(path)), IMAGERESULT::OK) << path.ToStdString();
  const Int32 w = bmp->GetBw();
  const Int32 h = bmp->GetBh();
  EXPECT_EQ(w, h) << "square";
  EXPECT_EQ(w, 2048) << "1920 wide output, clamped for the editor";
  // Leaves a copy in the output folder for looking at by eye; the checks below read the bitmap
  // already loaded.
  fs::create_directories(BW_TEST_OUTPUT_DIR);
  const std::string png = std::string(BW_TEST_OUTPUT_DIR) + "/projector_gobo_view.png";
  ASSERT_TRUE(bmp->Save(Filename(png.c_str()), 1023671, nullptr, SAVEBIT::NONE) == IMAGERESULT::OK);
  // The corner of the square lies outside the image: black; the centre shows the card.
  UInt16 r = 0, g = 0, b = 0;
  bmp->GetPixel(2, 2, &r, &g, &b);
  EXPECT_LT(r + g + b, 30) << "outside the image";
  // A sample off the centre, at (1280, 1152) of 2048, still well inside the picture.
  bmp->GetPixel(w / 2 + w / 8, h / 2 + h / 16, &r, &g, &b);
  EXPECT_GT(r + g + b, 30) << "inside the image";
  BaseBitmap::Free(bmp);

  ASSERT_TRUE(Pass());
  // Marking the object forces a new cache, so this pass asks for the gobo again and must be given
  // the stored one.
  op->SetDirty(DIRTYFLAGS::DATA);
  ASSERT_TRUE(Pass());
  EXPECT_EQ(GoboCacheState().bakes, bakes + 1) << "an unchanged slide is not baked again";
}

TEST_F(HierarchyTest, TheRenderGoboBeyond128EvictsTheLeastRecentlyUsed) {
  BaseObject* op = AddCustomProjector("Render gobos");
  RefreshSlideMaterialForProjector(op, doc.get());
  ASSERT_NE(FindSlideTestPattern(op, doc.get()), nullptr);
  // A small output keeps each gobo at its 256 pixel minimum.
  const RedshiftBeam beam{op, doc.get(), 0, 16, 2};
  auto gobo = [&](Float shiftX) {
    return RenderGoboPath(beam, shiftX);
  };

  // The shift is part of what a gobo is stored under, so each new shift takes a place of its own.
  const std::string first = gobo(0.0);
  const std::string second = gobo(0.001);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  const Int32 bakes = GoboCacheState().bakes;
  // Asking again does more than compare: it makes the first gobo more recent than the second, and
  // the order of eviction below rests on that.
  EXPECT_EQ(gobo(0.0), first) << "the same region and card: the stored file";
  EXPECT_EQ(GoboCacheState().bakes, bakes);
  // The first is now the most recently used; 126 more fill the 128 places.
  for (int i = 0; i < 126; ++i) ASSERT_FALSE(gobo(0.002 + 0.001 * i).empty()) << i;
  // The 126 shifts run from 0.002 to 0.127 and so repeat neither of the first two: 2 + 126 = 128,
  // and nothing has been evicted yet.
  EXPECT_EQ(GoboCacheState().renderSlots, 128);
  EXPECT_TRUE(GoboOnDisk(first));
  EXPECT_TRUE(GoboOnDisk(second));

  // 0.5 lies outside the shifts used so far, so this is the 129th region and one place has to be
  // given up.
  const std::string newest = gobo(0.5);
  EXPECT_EQ(GoboCacheState().renderSlots, 128);
  EXPECT_TRUE(GoboOnDisk(newest));
  EXPECT_FALSE(GoboOnDisk(second)) << "the least recently used file is deleted";
  EXPECT_TRUE(GoboOnDisk(first)) << "the first one was used again since";
  const std::string again = gobo(0.001);
  EXPECT_NE(again, second) << "an evicted region is baked into a new file";
  EXPECT_TRUE(GoboOnDisk(again));
}

TEST_F(HierarchyTest, EveryMachineKeepsItsViewGoboUntilItsOwnNextBake) {
  BaseObject* op = AddCustomProjector("View gobos");
  RefreshSlideMaterialForProjector(op, doc.get());
  ASSERT_NE(FindSlideTestPattern(op, doc.get()), nullptr);
  // Here the unit's key tells the gobos apart, and the last value of the beam is 1 where the test
  // of the render gobos has 2.
  auto gobo = [&](Int32 unitKey, Float shiftX) {
    const RedshiftBeam beam{op, doc.get(), unitKey, 16, 1};
    return RenderGoboPath(beam, shiftX);
  };
  // A rig of 144 machines, more than the render gobos keep: every light keeps its picture.
  std::vector<std::string> paths;
  // 16 rows of 9 make 144 units, 16 more than the 128 places of the render gobos.
  for (Int32 row = 0; row < 16; ++row)
    for (Int32 column = 0; column < 9; ++column) paths.push_back(gobo(StackUnitKey(row, column), 0.0));
  // Looked at after the last bake, so a picture pushed out by a later unit would be missing here.
  for (const std::string& path : paths) {
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(GoboOnDisk(path)) << path;
  }
  const Int32 bakes = GoboCacheState().bakes;
  EXPECT_EQ(gobo(StackUnitKey(0, 0), 0.0), paths.front()) << "unchanged: the stored file";
  EXPECT_EQ(GoboCacheState().bakes, bakes);
  // The same unit with another shift: its new file takes the place of its old one and adds none.
  const std::string moved = gobo(StackUnitKey(0, 0), 0.1);
  EXPECT_NE(moved, paths.front());
  EXPECT_TRUE(GoboOnDisk(moved));
  EXPECT_FALSE(GoboOnDisk(paths.front())) << "its own newer bake replaces it";
  EXPECT_TRUE(GoboOnDisk(paths[1])) << "the other machines keep theirs";
}

TEST_F(HierarchyTest, AProjectorThatIsGoneTakesItsViewGobosAlong) {
  doc->GetActiveRenderData()->GetDataInstance()->SetInt32(RDATA_RENDERENGINE, RDATA_RENDERENGINE_REDSHIFT);
  BaseObject* gone = AddCustomProjector("Gone");
  BaseObject* kept = AddCustomProjector("Kept");
  // A small output keeps the baked pictures small, which matters with four projectors baking in
  // this test.
  for (BaseObject* op : {gone, kept}) op->GetDataInstance()->SetInt32(PROJ_RES_X, 16);
  Settle();
  ASSERT_TRUE(Pass());
  // Gives an empty path where there is no projector, cache or render light, which GoboOnDisk then
  // reports as not there.
  auto goboOf = [](BaseObject* op) {
    BaseObject* rs = op && op->GetCache() ? Child(op->GetCache(), "ProjectionLight Redshift") : nullptr;
    return rs ? rs->GetDataInstance()->GetContainerInstance(11001)->GetString(1000).ToStdString() : std::string();
  };
  const std::string gonePath = goboOf(gone);
  const std::string keptPath = goboOf(kept);
  ASSERT_TRUE(GoboOnDisk(gonePath));
  ASSERT_TRUE(GoboOnDisk(keptPath));

  // A copy of the document with the same projectors bakes its own; freeing it leaves
  // the original's alone.
  {
    const Int32 bakes = GoboCacheState().bakes;
    // The clone keeps the projectors' identity and still each of them must bake for itself, so the
    // pictures of the two documents have to be stored apart. The copy is freed at the end of the
    // block.
    bwtest::DocPtr copy(static_cast<BaseDocument*>(doc->GetClone(COPYFLAGS::PRESERVE_IDENTITY)));
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    ASSERT_TRUE(copy->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    EXPECT_EQ(GoboCacheState().bakes, bakes + 2) << "the copy's projectors baked their own";
  }
  EXPECT_TRUE(GoboOnDisk(gonePath));
  EXPECT_TRUE(GoboOnDisk(keptPath));

  // Read after the copy is gone, so that the difference below is the one deleted projector's
  // place.
  const Int32 slots = GoboCacheState().viewSlots;
  gone->Remove();
  BaseObject::Free(gone);
  EXPECT_FALSE(GoboOnDisk(gonePath)) << "the deleted projector's picture goes";
  EXPECT_EQ(GoboCacheState().viewSlots, slots - 1);
  EXPECT_TRUE(GoboOnDisk(keptPath));
  // The path is unchanged too: the neighbour's deletion neither removed nor replaced this picture.
  EXPECT_EQ(goboOf(kept), keptPath);
}

// ---- dumps ----

TEST_F(HierarchyTest, DumpsMatchTheFixturesAndSurviveSaveAndLoad) {
  struct Case {
    const char* fixture;
    // Writes the settings that make a plain custom projector into the one of the fixture; whatever
    // it leaves out keeps the default, so a changed default shows in the dump.
    std::function<void(BaseObject*)> setUp;
  };
  const Case cases[] = {
      {"hierarchy_database.txt", [](BaseObject* op) {
         BaseContainer* bc = op->GetDataInstance();
         bc->SetInt32(PROJ_SOURCE_MODE, 0);
         bc->SetInt32(PROJ_MODEL_ID, 1);
         bc->SetInt32(PROJ_LENS_ID, 1);
         bc->SetFloat(PROJ_THROW_RATIO, 0.8);
         bc->SetBool(PROJ_LENS_FIXED, true);
       }},
      {"hierarchy_custom.txt", [](BaseObject* op) {
         op->GetDataInstance()->SetBool(PROJ_CUSTOM_FRAME, true);
         op->GetDataInstance()->SetFloat(PROJ_SHIFT_Y, 0.25);
       }},
      {"hierarchy_stack_2x1.txt", [](BaseObject* op) {
         BaseContainer* bc = op->GetDataInstance();
         bc->SetInt32(PROJ_SOURCE_MODE, 0);
         bc->SetInt32(PROJ_MODEL_ID, 3);
         bc->SetInt32(PROJ_LENS_ID, 7);
         bc->SetBool(PROJ_LENS_FIXED, true);
         bc->SetBool(PROJ_STACK_ON, true);
         bc->SetInt32(PROJ_STACK_ROWS, 2);
         bc->SetInt32(PROJ_STACK_COLUMNS, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    // A new document for each fixture, so no materials or objects of the case before reach the
    // dump.
    doc.reset(BaseDocument::Alloc());
    BaseObject* op = AddCustomProjector("Projector 1");
    op->SetRelPos(Vector(100, 250, -300));
    c.setUp(op);
    Settle();
    const std::string built = bwtest::DumpCache(op);
    // Compared before saving, so a difference from the fixture and one caused by saving and
    // loading are reported apart.
    CompareWithFixture(built, c.fixture);

    const std::string path = (folder.path() / "dump.bws").string();
    ASSERT_TRUE(SaveDocument(doc.get(), Filename(path.c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
    String error;
    bwtest::DocPtr loaded(
        LoadDocument(Filename(path.c_str()), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr, &error));
    ASSERT_TRUE(loaded) << error.ToStdString();
    // Replacing the document frees the old one together with op, so from here the projector has to
    // be fetched from the new document.
    doc = std::move(loaded);
    Settle();
    EXPECT_EQ(bwtest::DumpCache(doc->GetFirstObject()), built) << "the same hierarchy after save and load";
  }
}

} // namespace
