// A database projector's cached records: what is loaded from the development catalogue
// (optics, body, lens and frame meshes, material zones, procedural casings, reach), when
// the cache reloads, the image-circle outlines, and readers on other threads while it does.
#include "plugin_fixture.h"

#include "ground/plugin_threads.h"
#include "projector/projector_generator.h"
#include "settings/projector_params.h"
#include "records/projector_record_cache.h"

#include "LensShiftReach.h"
#include "MaterialResolver.h"
#include "Model3DGeometry.h"
#include "ProjectorDatabase.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;

const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";

// Absolute tolerance per component, in centimetres for the sizes and positions checked here.
void ExpectVec(const Vector& v, double x, double y, double z, double tol = 1e-9) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

class RecordCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    bwtest::InstallCatalogueCopy(folder.path(), kDevDb, installed);
  }
  // Background threads are stopped first, since a preload may still be using the shared database
  // that is reset next. They are allowed again straight away, or the following tests could not
  // start any.
  void TearDown() override {
    BwStopThreads(std::chrono::seconds(10));
    BwAllowThreads();
    detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }
  static BaseContainer Projector(Int32 model, Int32 lens, Int32 frameChoice = 0) {
    BaseContainer bc;
    bc.SetInt32(PROJ_SOURCE_MODE, 0);
    bc.SetInt32(PROJ_MODEL_ID, model);
    bc.SetInt32(PROJ_LENS_ID, lens);
    bc.SetInt32(PROJ_FRAME_CHOICE, frameChoice);
    return bc;
  }
  // The return value is dropped; callers look at the loaded flag of the record instead.
  DbRuntimeData Load(const BaseContainer& bc) {
    DbRuntimeData out;
    LoadDbRuntimeData(&bc, out);
    return out;
  }
  // The reference points into the database, so the shared pointer is kept in the fixture's db
  // member to hold the geometry alive after the return. A missing model is reported as a failure
  // and answered with an empty geometry, because a function returning a reference can't use the
  // ASSERT forms.
  const kestrune::Model3DGeometry& Model(const std::string& name) {
    db = GetSharedProjectorDatabase();
    const kestrune::Model3DGeometry* m = db ? db->GetModel3DGeometry(name) : nullptr;
    if (!m) ADD_FAILURE() << "no model " << name;
    static const kestrune::Model3DGeometry empty;
    return m ? *m : empty;
  }

  bwtest::ScratchFolder folder{"recordcache"};
  // Initialised from folder, so it has to be declared after it: members are built in the order of
  // their declaration.
  fs::path installed = folder.path() / kDbRelPath;
  std::shared_ptr<kestrune::ProjectorDatabase> db;
};

// A failed load must leave the caller's record as it was, which the marker value 42 shows. A null
// container is refused as well.
TEST_F(RecordCacheTest, NothingLoadsWithoutAProjector) {
  struct Case {
    const char* what;
    Int32 model;
  };
  for (const Case& c : {Case{"no id", 0}, Case{"negative id", -3}, Case{"id not in the catalogue", 999}}) {
    SCOPED_TRACE(c.what);
    DbRuntimeData out;
    out.lumens = 42;  // untouched
    const BaseContainer bc = Projector(c.model, 1);
    EXPECT_FALSE(LoadDbRuntimeData(&bc, out));
    EXPECT_FALSE(out.loaded);
    EXPECT_EQ(out.lumens, 42);
  }
  DbRuntimeData none;
  EXPECT_FALSE(LoadDbRuntimeData(nullptr, none));
}

TEST_F(RecordCacheTest, MeshProjectorWithItsRelationAndLens) {
  const DbRuntimeData r = Load(Projector(1, 1));
  ASSERT_TRUE(r.loaded);
  EXPECT_TRUE(r.relationLoaded);
  EXPECT_EQ(r.projectorId, 1);
  EXPECT_EQ(r.lensId, 1);
  EXPECT_EQ(r.nativeWidth, 1920);
  EXPECT_EQ(r.nativeHeight, 1200);
  EXPECT_DOUBLE_EQ(r.throwRatioMin, 0.75);
  EXPECT_DOUBLE_EQ(r.throwRatioMax, 0.93);
  EXPECT_GE(r.reachPolygon.size(), 3u);
  // The aspect is height over width, 1200 / 1920 = 0.625, the inverse of the usual notation. The
  // reach tests below rely on this when they turn image widths into image heights.
  EXPECT_DOUBLE_EQ(r.nativeAspect, 1200.0 / 1920.0);
  ExpectVec(r.tint, 1, 1, 1);

  // Body: the model's mesh in centimetres with z mirrored, its size from the bounds.
  const kestrune::Model3DGeometry& body = Model("body_aur_l12");
  ASSERT_TRUE(r.hasBodyMesh);
  EXPECT_EQ(r.bodyPoints.size(), body.vertices.size());
  EXPECT_EQ(r.bodyPolygons.size(), body.faces.size());
  double minX, maxX, minY, maxY, minZ, maxZ;
  ASSERT_TRUE(ComputeMeshBounds(r.bodyPoints, minX, maxX, minY, maxY, minZ, maxZ));
  ExpectVec(r.bodySize, maxX - minX, maxY - minY, maxZ - minZ);
  // The base centre is the middle of the underside: halfway in x and z, but the lowest y.
  ExpectVec(r.bodyBaseCenter, (minX + maxX) / 2, minY, (minZ + maxZ) / 2);
  EXPECT_FALSE(r.bodyProcedural);

  // Lens: a mesh with its material zones, each naming the faces of its slot.
  const kestrune::Model3DGeometry& lens = Model("lens_aur_zoom");
  ASSERT_TRUE(r.hasLensMesh);
  EXPECT_TRUE(r.hasLensSize);
  EXPECT_EQ(r.lensPolygons.size(), lens.faces.size());
  EXPECT_FALSE(r.proceduralLens);
  ASSERT_FALSE(r.lensZones.empty());
  ASSERT_EQ(lens.faceMaterials.size(), lens.faces.size());
  // Counts the faces over all zones. A face whose slot has no zone is left out, so the sum may
  // stay below the face count but must not exceed it.
  size_t zoned = 0;
  for (const MeshMaterialZone& z : r.lensZones) {
    ASSERT_FALSE(z.faces.empty());
    for (Int32 f : z.faces) EXPECT_EQ(lens.faceMaterials[size_t(f)], z.slot);
    zoned += z.faces.size();
  }
  EXPECT_LE(zoned, lens.faces.size());
  EXPECT_EQ(r.hasBoxOrigin, lens.hasBoxOrigin);
}

TEST_F(RecordCacheTest, ProceduralBodyAndLensMakeACasing) {
  // Body 0.34 x 0.12 x 0.29 m with its mount at (0.07, -0.01); a straight lens of 0.11 by 0.09.
  const DbRuntimeData r = Load(Projector(3, 7));
  ASSERT_TRUE(r.loaded);
  EXPECT_TRUE(r.bodyProcedural);
  EXPECT_TRUE(r.lensProcedural);
  EXPECT_TRUE(r.proceduralLens);
  EXPECT_FALSE(r.hasBodyMesh);
  EXPECT_FALSE(r.hasLensMesh);
  // The catalogue holds metres and the record centimetres, a factor of 100.
  ExpectVec(r.bodySize, 34, 12, 29);
  EXPECT_NEAR(r.casing.lensDiameter, 11, 1e-9);
  // The barrel may move 34/2 - 11/2 = 11.5 across, so 7 is kept, but only 12/2 - 11/2 = 0.5 up or
  // down, so -1 becomes -0.5.
  EXPECT_NEAR(r.casingFrame.lensCenterX, 7, 1e-9);
  EXPECT_NEAR(r.casingFrame.lensCenterY, -0.5, 1e-9) << "the mount is clamped so the barrel stays on the face";
  ExpectVec(r.casingOrigin, 0, 0, 0);
  // The front face lies at z = 0 and the body extends towards +z, which puts its centre at 29/2 =
  // 14.5.
  ExpectVec(r.bodyCenter, 0, 0, 14.5);
  ExpectVec(r.bodyBaseCenter, 0, -6, 14.5);
  // This is the exit point with its signs turned round: the beam leaves at (7, -0.5, -9), L1 = 9
  // in front of the face.
  ExpectVec(r.boxOriginOffset, -7, 0.5, 9);
  ExpectVec(r.lensDirection, 0, 0, -1);
  EXPECT_NEAR(r.lensDiameter, 11, 1e-9);
  EXPECT_NEAR(r.lensLength, 9, 1e-9);
  EXPECT_TRUE(r.hasBoxOrigin && r.hasLensDirection && r.hasLensSize);
}

TEST_F(RecordCacheTest, ProceduralLensOnAMeshBodySitsOnTheBodysFront) {
  // A 90-degree lens (0.12 by 0.06, run 0.22, rotation -90 read as 270) on a mesh body.
  const DbRuntimeData r = Load(Projector(11, 23));
  ASSERT_TRUE(r.loaded);
  EXPECT_FALSE(r.bodyProcedural);
  EXPECT_TRUE(r.proceduralLens);
  ASSERT_TRUE(r.hasBodyCenter);
  EXPECT_EQ(r.casing.lensType, 1);
  EXPECT_NEAR(r.casing.lensRotationDeg, 270, 1e-9);
  // On a mesh body the casing's origin is the middle of the body's front, half the depth before
  // its centre.
  ExpectVec(r.casingOrigin, r.bodyCenter.x, r.bodyCenter.y, r.bodyCenter.z - r.bodySize.z / 2);
  // Rotation 270 points the bent part to +x: exit (12 + 22, 0, -(6 + 6)).
  ExpectVec(r.boxOriginOffset, -(r.casingOrigin.x + 34), -r.casingOrigin.y, -(r.casingOrigin.z - 12), 1e-9);
  ExpectVec(r.lensDirection, 1, 0, 0);
  // The length is the mount length, L1 plus half the diameter: 6 + 12/2 = 12.
  EXPECT_NEAR(r.lensLength, 12, 1e-9);
}

// A missing or unreadable model does not make the load fail. The record counts as loaded, with the
// mesh flag off and the default box of 80 by 40 by 110.
TEST_F(RecordCacheTest, ModelsThatCannotBeUsedKeepTheDefaults) {
  struct Case {
    const char* what;
    Int32 model, lens;
  };
  const Case cases[] = {
      {"no body model name", 13, 27},
      {"body model not in the catalogue", 9, 22},
      {"body model that does not parse", 12, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DbRuntimeData r = Load(Projector(c.model, c.lens));
    ASSERT_TRUE(r.loaded);
    EXPECT_FALSE(r.hasBodyMesh);
    ExpectVec(r.bodySize, 80, 40, 110);
  }
  // Lens 22 has no model: the lens keeps its defaults.
  const DbRuntimeData r = Load(Projector(9, 22));
  EXPECT_FALSE(r.hasLensMesh);
  EXPECT_FALSE(r.hasLensSize);
  EXPECT_EQ(r.lensDiameter, 10);
  EXPECT_EQ(r.lensLength, 5);
  // The default direction is +z, while the procedural casings above give -z for a straight lens,
  // so code using it has to look at the hasLensDirection flag to know which it holds.
  ExpectVec(r.lensDirection, 0, 0, 1);
}

// A frame and its mesh are separate facts: an accessory with frame data but no model gives
// hasFrame without hasFrameMesh. The choice has to belong to the projector: 1001 works for
// projector 1 and gives nothing for projector 3.
TEST_F(RecordCacheTest, StackingFrameFromTheAccessories) {
  struct Case {
    const char* what;
    Int32 model, lens, choice;
    bool customFrame;
    bool hasFrame, hasMesh;
  };
  const Case cases[] = {
      {"linked frame", 1, 1, 1001, false, true, true},
      {"linked frame without a model", 6, 13, 1003, false, true, false},
      {"frame of another projector", 3, 7, 1001, false, false, false},
      {"accessory without frame data", 7, 10, 1006, false, false, false},
      {"no frame", 1, 1, 0, false, false, false},
      {"custom frame switch means the custom frame", 1, 1, 0, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseContainer bc = Projector(c.model, c.lens, c.choice);
    bc.SetBool(PROJ_CUSTOM_FRAME, c.customFrame);
    const DbRuntimeData r = Load(bc);
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(r.hasFrame, c.hasFrame);
    EXPECT_EQ(r.hasFrameMesh, c.hasMesh);
    EXPECT_EQ(r.framePoints.empty(), !c.hasMesh);
  }

  const DbRuntimeData r = Load(Projector(1, 1, 1001));
  ASSERT_TRUE(r.hasFrame);
  // Choice 1001 stands for accessory 1; small choices are kept apart from database frames, as the
  // cache test shows with choice 1 for the custom frame.
  EXPECT_EQ(r.frameAccessoryId, 1);
  EXPECT_EQ(r.frameLabel, "Lumora stacking frame");
  EXPECT_EQ(r.frameType, 1);
  EXPECT_EQ(r.frameStackMaxTable, 2);
  EXPECT_EQ(r.frameStackMaxCeiling, 2);
  EXPECT_DOUBLE_EQ(r.frameStackHeight, 0.262);
  EXPECT_DOUBLE_EQ(r.frameWeight, 18.5);
  ASSERT_TRUE(r.hasFrameMesh);
  EXPECT_EQ(r.framePoints.size(), Model("frame_aur_l").vertices.size());
  EXPECT_GT(r.frameSize.x, 0);

  // Without keepMesh the frame is described but its arrays stay empty.
  db = GetSharedProjectorDatabase();
  const BaseContainer bc = Projector(1, 1, 1001);
  DbRuntimeData lean;
  // The last argument is keepMesh. The mesh is still measured, so hasFrameMesh is set and the size
  // equals that of the full load, but a caller needing the size alone does not carry the arrays.
  LoadStackFrameRuntime(&bc, *db, 1, 1, lean, false);
  EXPECT_TRUE(lean.hasFrame && lean.hasFrameMesh);
  EXPECT_TRUE(lean.framePoints.empty() && lean.framePolygons.empty());
  EXPECT_EQ(lean.frameSize, r.frameSize);
}

// Faces 0 and 2 use slot 2, face 1 uses slot 0, face 3 has no slot. Zone B is left out because its
// last flag is false, although face 4 uses it, and zone D because no face does. What remains is
// ordered by slot, with face indices rising.
TEST_F(RecordCacheTest, ZonesTakeTheUsedSlotsInOrder) {
  kestrune::Model3DGeometry model;
  model.faces.resize(5);
  model.faceMaterials = {2, 0, 2, -1, 1};
  kestrune::ResolvedPartMaterials part;
  part.zones = {{0, "A", 10, 11, 1, true}, {1, "B", 20, 21, 1, false}, {2, "C", 30, 31, 2, true},
                {3, "D", 40, 41, 0, true}};
  const std::vector<MeshMaterialZone> zones = ZonesFromResolution(part, model);
  ASSERT_EQ(zones.size(), 2u);
  EXPECT_EQ(zones[0].slot, 0);
  EXPECT_EQ(zones[0].restMaterialId, 10);
  EXPECT_EQ(zones[0].litMaterialId, 11);
  EXPECT_EQ(zones[0].faces, std::vector<Int32>({1}));
  EXPECT_EQ(zones[1].slot, 2);
  EXPECT_EQ(zones[1].faces, std::vector<Int32>({0, 2}));

  // Four indices for five faces: the assignment can't be matched to the faces any more, so no
  // zones at all are returned.
  model.faceMaterials.pop_back();
  EXPECT_TRUE(ZonesFromResolution(part, model).empty()) << "one material index per face or no zones";
}

// The key covers the model, the lens, the tint and the chosen frame. Records are compared by
// pointer, so an equal pointer means no reload and a different one means a new record, whatever
// its contents.
TEST_F(RecordCacheTest, ReloadsOnlyWhenItsKeyOrTheFileChanges) {
  ProjectorRecordCache cache;
  BaseContainer bc = Projector(1, 1);
  // The counter is not reset between tests, so the checks compare against its value at the start.
  const int preloads = detail::PreloadCount();
  const auto first = cache.Get(&bc);
  ASSERT_TRUE(first && first->loaded);
  EXPECT_EQ(cache.Get(&bc), first) << "nothing changed";
  EXPECT_EQ(detail::PreloadCount(), preloads + 1) << "a new model warms its other lenses";

  struct Step {
    const char* what;
    void (*change)(BaseContainer&);
    bool reloads;
  };
  // The steps build on each other, each changing the same container and being compared with the
  // record of the step before. With the custom frame switch on, choosing the custom frame by id
  // gives the same effective frame and hence the same key; choosing 1001 afterwards does not.
  const Step steps[] = {
      {"another lens", [](BaseContainer& b) { b.SetInt32(PROJ_LENS_ID, 2); }, true},
      {"another tint", [](BaseContainer& b) { b.SetVector(PROJ_COLOUR, Vector(1, 0.5, 1)); }, true},
      {"custom frame switch", [](BaseContainer& b) { b.SetBool(PROJ_CUSTOM_FRAME, true); }, true},
      {"the custom frame chosen by id as well", [](BaseContainer& b) { b.SetInt32(PROJ_FRAME_CHOICE, 1); }, false},
      {"a parameter outside the key", [](BaseContainer& b) { b.SetFloat(PROJ_RES_X, 640); }, false},
      {"a database frame", [](BaseContainer& b) { b.SetInt32(PROJ_FRAME_CHOICE, 1001); }, true},
      {"another projector", [](BaseContainer& b) { b.SetInt32(PROJ_MODEL_ID, 2); }, true},
  };
  auto held = first;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change(bc);
    const auto now = cache.Get(&bc);
    ASSERT_TRUE(now);
    EXPECT_EQ(now != held, s.reloads);
    held = now;
  }
  EXPECT_EQ(held->projectorId, 2);
  EXPECT_EQ(detail::PreloadCount(), preloads + 2) << "only the change of model preloads";
  // A reload puts a new record in place and leaves the old one alone, so a reader holding the
  // shared pointer can go on using it.
  EXPECT_TRUE(first->loaded && first->lensId == 1) << "a reader's copy outlives the reload";

  cache.Invalidate();
  const auto forced = cache.Get(&bc);
  EXPECT_NE(forced, held);
  EXPECT_EQ(cache.Get(&bc), forced);

  // The time is moved explicitly because a real write could fall within the resolution of the file
  // system's clock and look like no change. The contents are the same, so the time alone causes
  // the reload.
  fs::last_write_time(installed, fs::last_write_time(installed) + std::chrono::seconds(5));
  const auto touched = cache.Get(&bc);
  EXPECT_NE(touched, forced) << "a new database file reloads";
  EXPECT_EQ(cache.Get(&bc), touched);
}

// Projectors alike share one record: a hall of one model reads its rows and meshes once.
// A record invalidated is read again, and a new catalogue is never served an old record.
TEST_F(RecordCacheTest, ProjectorsAlikeShareOneRecord) {
  // Separate caches, as separate projectors would have, so equal pointers below can only come from
  // a record shared between them.
  ProjectorRecordCache a, b, c;
  BaseContainer one = Projector(1, 1), same = Projector(1, 1), other = Projector(1, 2);
  const auto first = a.Get(&one);
  ASSERT_TRUE(first && first->loaded);
  EXPECT_EQ(b.Get(&same), first);
  EXPECT_NE(c.Get(&other), first);
  // A different tint needs a record of its own. The shared one must not be altered in place, or
  // the other projector would change colour as well.
  same.SetVector(PROJ_COLOUR, Vector(1, 0.5, 1));
  const auto tinted = b.Get(&same);
  EXPECT_NE(tinted, first);
  EXPECT_EQ(tinted->tint, Vector(1, 0.5, 1));
  EXPECT_EQ(first->tint, Vector(1, 1, 1));

  a.Invalidate();
  const auto again = a.Get(&one);
  EXPECT_NE(again, first);
  ProjectorRecordCache d;
  EXPECT_EQ(d.Get(&one), again) << "the record read again is the one shared from now on";

  fs::last_write_time(installed, fs::last_write_time(installed) + std::chrono::seconds(5));
  ProjectorRecordCache e;
  const auto fresh = e.Get(&one);
  EXPECT_NE(fresh, again);
  // Cache a did not change its key and was not invalidated since, yet it too must notice the new
  // file.
  EXPECT_NE(a.Get(&one), again);
}

// Two outcomes have to be told apart: a null pointer, when there is no database projector or no
// database, and a record with loaded off, when the database is there but the projector is not in
// it.
TEST_F(RecordCacheTest, NoRecordWithoutADatabaseProjector) {
  ProjectorRecordCache cache;
  EXPECT_EQ(cache.Get(nullptr), nullptr);
  BaseContainer bc = Projector(1, 1);
  bc.SetInt32(PROJ_SOURCE_MODE, 1);
  EXPECT_EQ(cache.Get(&bc), nullptr);

  bc.SetInt32(PROJ_SOURCE_MODE, 0);
  const auto loaded = cache.Get(&bc);
  ASSERT_TRUE(loaded);
  fs::remove(installed);
  // Without this reset the database already in memory could still answer after its file is gone.
  detail::ResetSharedDatabase();
  EXPECT_EQ(cache.Get(&bc), nullptr) << "no database";

  const auto missing = [&] {
    ProjectorRecordCache c;
    // Puts the catalogue back for this last check. The plain copy works because the file was
    // removed above; it would throw if one were there.
    fs::copy_file(kDevDb, installed);
    BaseContainer none = Projector(0, 0);
    return c.Get(&none);
  }();
  ASSERT_TRUE(missing) << "a projector without records is cached as a not-loaded record";
  EXPECT_FALSE(missing->loaded);
}

TEST_F(RecordCacheTest, DatabaseOutlineFollowsTheReachPolygon) {
  ProjectorRecordCache cache;
  BaseContainer bc = Projector(1, 1);
  const auto r = cache.Get(&bc);
  auto ic = cache.GetIcDrawState();
  ASSERT_EQ(ic->icOutline, r->reachPolygon);
  ASSERT_EQ(ic->icEdges.size(), r->reachPolygon.size());
  // The edges are index pairs forming a closed loop, so there are as many edges as points and the
  // last one leads back to point 0.
  EXPECT_EQ(ic->icEdges.back(), std::make_pair(Int32(r->reachPolygon.size() - 1), Int32(0)));
  EXPECT_EQ(ic->icScale, 1);
  EXPECT_DOUBLE_EQ(ic->icAspect, 1200.0 / 1920.0);

  // A relation whose polygon has a single point clears the outline.
  bc = Projector(13, 27);
  cache.Get(&bc);
  // The state is fetched again because the earlier pointer still shows the previous outline. An
  // empty outline is marked by a scale of 0, a drawn one by 1.
  ic = cache.GetIcDrawState();
  EXPECT_TRUE(ic->icOutline.empty() && ic->icEdges.empty());
  EXPECT_EQ(ic->icScale, 0);
}

// The catalogue's reach polygons, as a designer meets them: every lens holds its picture
// unshifted; a zoom moves it by about half an image height up and down and a tenth to a
// quarter of its width sideways; fixed and periscope lenses move it less; the
// ultra-short-throw mirrors and the built-in lens not at all. A stacked pair therefore
// converges on a zoom and is refused on a lens without shift.
TEST_F(RecordCacheTest, CatalogueReachesMoveThePictureAsTheirLensesDo) {
  db = GetSharedProjectorDatabase();
  ASSERT_TRUE(db);
  size_t zooms = 0, none = 0;
  for (const kestrune::RelationRecord& relation : db->GetRelations()) {
    const kestrune::LensRecord* lens = db->GetLensById(relation.IdLens);
    if (!lens || relation.ImageCirclePoints.size() < 3) continue;  // the parse fixtures
    SCOPED_TRACE("projector " + std::to_string(relation.IdProjector) + ", lens " + std::to_string(relation.IdLens));
    const DbRuntimeData r = Load(Projector(relation.IdProjector, relation.IdLens));
    ASSERT_TRUE(r.relationLoaded);
    const double a = r.nativeAspect;
    auto fits = [&](double x, double y) {
      // Lengths are in image widths: the picture is centred at (x, y) with half sides 0.5 and a/2,
      // and must lie inside the reach polygon with no margin.
      return kestrune::IsRectInsidePolygon(x, y, 0.5, a / 2, r.reachPolygon, 0.0, nullptr);
    };
    ASSERT_TRUE(fits(0, 0)) << "the picture itself is within reach";
    // The farthest shift along one axis, by halving.
    auto travel = [&](double dx, double dy) {
      // Keeps lo at a shift that fits and hi as the upper end, which works because the unshifted
      // picture was just shown to fit. Forty halvings of the range 0 to 2 leave about 2e-12. A
      // travel beyond 2 image widths would be reported as 2.
      double lo = 0, hi = 2;
      for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (fits(dx * mid, dy * mid) ? lo : hi) = mid;
      }
      return lo;
    };
    // The vertical travel comes out in image widths; dividing by the aspect gives heights. At an
    // aspect of 0.625 a travel of 0.3125 is half an image height.
    const double up = travel(0, 1) / a, down = travel(0, -1) / a;  // in image heights
    const double right = travel(1, 0), left = travel(-1, 0);      // in image widths
    EXPECT_NEAR(up, down, 1e-6);
    EXPECT_NEAR(left, right, 1e-6);
    switch (lens->IdLensType) {
      case 1:  // zoom
        EXPECT_GE(up, 0.3 - 1e-6);
        EXPECT_LE(up, 0.6 + 1e-6);
        EXPECT_GE(right, 0.1 - 1e-6);
        EXPECT_LE(right, 0.25 + 1e-6);
        ++zooms;
        break;
      case 2:  // fixed
      case 4:  // periscope
        EXPECT_LE(up, 0.2 + 1e-6);
        EXPECT_LE(right, 0.08 + 1e-6);
        // A fixed or periscope lens may have a little shift, so it is counted among those without
        // shift only when both directions are practically zero.
        none += up < 1e-5 && right < 1e-5 ? 1 : 0;
        break;
      case 3:  // ultra short throw: a mirror, no shift
        EXPECT_LT(up, 1e-5);
        EXPECT_LT(right, 1e-5);
        ++none;
        break;
      default:
        ADD_FAILURE() << "lens type " << lens->IdLensType;
    }
  }
  // Lower bounds on the counts, so the loop can't pass by having skipped nearly all relations.
  EXPECT_GE(zooms, 25u);
  EXPECT_GE(none, 5u) << "lenses without shift remain for the refusal paths";

  struct Stack {
    Int32 model, lens;
    bool holds;
  };
  for (const Stack& s : {Stack{1, 2, true}, Stack{6, 13, true}, Stack{1, 5, false}, Stack{3, 7, false}}) {
    SCOPED_TRACE("stack of projector " + std::to_string(s.model) + ", lens " + std::to_string(s.lens));
    BaseContainer bc = Projector(s.model, s.lens);
    // Two rows in one column: two projectors above each other have to bring their pictures
    // together by vertical shift, which is what separates the lenses in this list.
    bc.SetBool(PROJ_STACK_ON, true);
    bc.SetInt32(PROJ_STACK_ROWS, 2);
    bc.SetInt32(PROJ_STACK_COLUMNS, 1);
    bc.SetFloat(PROJ_IMAGE_WIDTH, 480);
    const DbRuntimeData r = Load(bc);
    EXPECT_EQ(ProjectorGenerator::StackRigHoldsThePicture(&bc, &r), s.holds);
  }
}

// The result is in image widths, and a travel is half the entered share of the picture: up 1 at
// 1920 by 1080 gives 1 * 0.5625 / 2 = 0.28125, left 0.5 gives 0.25. An entry above 10 is read as a
// percentage, so 50 means 0.5, while 10 still means ten and gives 5. Negative entries become 0.
// Width and height below 1 are raised to 1, which makes the aspect of 0 by -5 equal 1.
TEST_F(RecordCacheTest, CustomTravelAndItsOutline) {
  struct Case {
    const char* what;
    double w, h, up, down, left, right;
    ShiftTravel expect;
  };
  const Case cases[] = {
      {"image widths", 1920, 1080, 1, 1, 0.5, 0.5, {0.28125, 0.28125, 0.25, 0.25, 0.5625}},
      {"above 10 is a percentage, 10 is not", 1000, 1000, 50, 10, 100, -4, {0.25, 5, 0.5, 0, 1}},
      {"sizes below 1 count as 1", 0, -5, 2, 0, 0, 0, {1, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseContainer bc;
    bc.SetFloat(PROJ_RES_X, c.w);
    bc.SetFloat(PROJ_RES_Y, c.h);
    bc.SetFloat(PROJ_SHIFT_UP_MAX, c.up);
    bc.SetFloat(PROJ_SHIFT_DOWN_MAX, c.down);
    bc.SetFloat(PROJ_SHIFT_LEFT_MAX, c.left);
    bc.SetFloat(PROJ_SHIFT_RIGHT_MAX, c.right);
    const ShiftTravel t = CustomShiftTravelRaw(&bc);
    EXPECT_DOUBLE_EQ(t.up, c.expect.up);
    EXPECT_DOUBLE_EQ(t.down, c.expect.down);
    EXPECT_DOUBLE_EQ(t.left, c.expect.left);
    EXPECT_DOUBLE_EQ(t.right, c.expect.right);
    EXPECT_DOUBLE_EQ(t.aspect, c.expect.aspect);
  }

  BaseContainer bc = Projector(1, 1);
  bc.SetInt32(PROJ_SOURCE_MODE, 1);
  bc.SetFloat(PROJ_RES_X, 1920);
  bc.SetFloat(PROJ_RES_Y, 1080);
  for (Int32 id : {PROJ_SHIFT_UP_MAX, PROJ_SHIFT_DOWN_MAX}) bc.SetFloat(id, 1);
  for (Int32 id : {PROJ_SHIFT_LEFT_MAX, PROJ_SHIFT_RIGHT_MAX}) bc.SetFloat(id, 0.5);
  ProjectorRecordCache cache;
  // A custom projector has no database record, yet this call still refreshes the outline, so the
  // null result must not be taken to mean that nothing was done.
  EXPECT_EQ(cache.Get(&bc), nullptr);
  const auto ic = cache.GetIcDrawState();
  ASSERT_EQ(ic->icOutline.size(), 8u);
  ASSERT_EQ(ic->icEdges.size(), 8u);
  // The outline is widened by this margin on each side. Half the picture plus its travel gives
  // 0.28125 + 0.28125 = 0.5625 vertically and 0.5 + 0.25 = 0.75 horizontally, so a picture at full
  // travel still lies inside.
  const double e = 1e-7;
  EXPECT_DOUBLE_EQ(ic->icOutline[0].second, -(0.5625 + e));
  EXPECT_DOUBLE_EQ(ic->icOutline[2].first, 0.75 + e);
  EXPECT_DOUBLE_EQ(ic->icOutline[4].second, 0.5625 + e);
  EXPECT_DOUBLE_EQ(ic->icOutline[6].first, -(0.75 + e));
  EXPECT_EQ(ic->icEdges[7], std::make_pair(Int32(7), Int32(0)));
  EXPECT_EQ(ic->icScale, 1);
  EXPECT_DOUBLE_EQ(ic->icAspect, 0.5625);
  cache.Get(&bc);
  // Pointer equality again: an unchanged outline keeps its state object, and the changed upward
  // travel below must produce a new one.
  EXPECT_EQ(cache.GetIcDrawState(), ic) << "an equal outline is left as it is";
  bc.SetFloat(PROJ_SHIFT_UP_MAX, 2);
  cache.Get(&bc);
  EXPECT_NE(cache.GetIcDrawState(), ic);
}

TEST_F(RecordCacheTest, ReadersOnOtherThreadsDuringReloads) {
  ProjectorRecordCache cache;
  const BaseContainer a = Projector(1, 1);
  const BaseContainer b = Projector(3, 7);
  // Both records are loaded once before the threads start, to learn their sizes. The point counts
  // must differ, or a record mixed from the two projectors could not be recognised.
  const auto ra = cache.Get(&a);
  const auto rb = cache.Get(&b);
  ASSERT_TRUE(ra && rb);
  const size_t pointsA = ra->bodyPoints.size(), pointsB = rb->bodyPoints.size();
  ASSERT_NE(pointsA, pointsB);

  std::atomic<bool> stop{false};
  std::atomic<int> torn{0}, reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&, t] {
      while (!stop.load()) {
        // Reader 1 asks for projector 1, readers 0 and 2 for projector 3. They all use one cache,
        // whose key therefore keeps changing under them.
        const auto r = cache.Get(t % 2 ? &a : &b);
        const auto ic = cache.GetIcDrawState();
        if (!r || !ic) {
          ++torn;
          continue;
        }
        // Either projector is accepted, whichever one the reader asked for; what counts is that
        // id, body points and reach polygon belong together. The polygons have 8 and 4 points, so
        // they tell the two apart as well.
        const bool wholeA = r->projectorId == 1 && r->bodyPoints.size() == pointsA && r->reachPolygon.size() == 8;
        const bool wholeB = r->projectorId == 3 && r->bodyPoints.size() == pointsB && r->reachPolygon.size() == 4;
        if (!wholeA && !wholeB) ++torn;
        // The outline may belong to either projector too, but its edges and points must come from
        // the same update.
        if (ic->icEdges.size() != ic->icOutline.size()) ++torn;
        ++reads;
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    cache.Get(i % 2 ? &a : &b);
    // Invalidating on each third round forces new records in between the reloads caused by the
    // alternating key.
    if (i % 3 == 0) cache.Invalidate();
  }
  // On a busy machine the loop above may finish before the readers have done much. This waits
  // until they have 300 reads, or gives up after 2000 short sleeps so the test can't hang.
  for (int i = 0; i < 2000 && reads.load() < 300; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop = true;
  // The readers use the cache and the counters by reference, so they must have ended before the
  // totals are read and these locals go away.
  for (auto& r : readers) r.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(reads.load(), 0);
}

} // namespace
