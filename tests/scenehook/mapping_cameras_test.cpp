// The pieces of camera mapping on plain host objects: mapping cameras made, adopted,
// aligned and deleted; the marker; which objects receive tags; what a receiver draws.
#include "plugin_fixture.h"

#include "settings/projector_params.h"
#include "settings/projector_id_keys.h"
#include "scenehook/mapping_cameras.h"
#include "hierarchy/projector_scene_queries.h"

#include <cinema/objects.h>
#include <cinema/polygon.h>

#include <cmath>
#include <limits>

namespace {

using namespace cinema;
using kestrune::Vector3D;

// Gives each test a plain null as the projector, plus a hand-filled cache list of unit and camera
// pairs. The tests pass that list to the mapping code directly, so no real projector has to be
// built.
class MappingCamerasTest : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ClaimMainThread();
    bwtest::RegisterDocumentPlugins();
    doc.reset(BaseDocument::Alloc());
    projector = BaseObject::Alloc(Onull);
    projector->SetName(String("Rig"));
    doc->InsertObject(projector, nullptr, nullptr);
  }
  void TearDown() override {
    // The cache cameras never enter the document, so the fixture owns and frees them. The mapping
    // cameras hang under the projector and go with the document.
    for (auto& [unit, cam] : cache) BaseObject::Free(cam);
    doc.reset();
  }
  // A camera as a projector's cache holds it, placed in the world.
  BaseObject* CacheCamera(Int32 unit, const Vector& at, Float focal = 36.0) {
    BaseObject* cam = BaseObject::Alloc(Ocamera);
    cam->SetName(String("ProjectorCamera"));
    // The axes are a quarter turn about Y, with Z pointing along world +X. An identity rotation
    // would hide an alignment that copies the position alone.
    cam->SetMg(Matrix(at, Vector(0, 0, -1), Vector(0, 1, 0), Vector(1, 0, 0)));
    BaseContainer* bc = cam->GetDataInstance();
    bc->SetFloat(CAMERA_APERTURE, 36.0);
    bc->SetFloat(CAMERA_FOCAL_LENGTH, focal);
    // The two film offsets differ in size and sign, so a swapped or forgotten one shows up when
    // the optics are compared.
    bc->SetFloat(CAMERA_FILM_OFFSET_X, 0.1);
    bc->SetFloat(CAMERA_FILM_OFFSET_Y, -0.2);
    cache.emplace_back(unit, cam);
    return cam;
  }
  // The mark separates a camera the plugin made from one a user placed. Appending after the last
  // child keeps the children in the order a test lists them, which matters where the first of two
  // duplicates must win.
  BaseObject* Child(const char* name, bool marked, Int32 unit = 0) {
    BaseObject* cam = BaseObject::Alloc(Ocamera);
    cam->SetName(String(name));
    if (marked) cam->GetDataInstance()->SetInt32(PLUGIN_MADE_MARK, 1);
    cam->GetDataInstance()->SetInt32(STACK_MAP_CAMERA_KEY, unit);
    doc->InsertObject(cam, projector, projector->GetDownLast());
    return cam;
  }
  std::vector<std::string> Children() const {
    std::vector<std::string> out;
    for (BaseObject* c = projector->GetDown(); c; c = c->GetNext())
      out.push_back(c->GetName().ToStdString() + (CamMapMarked(c) ? "*" : "") + "/" +
                    std::to_string(c->GetDataInstance()->GetInt32(STACK_MAP_CAMERA_KEY)));
    return out;
  }
  // Each entry of out pairs the mapping camera with the cache camera it follows. The changed flag
  // starts false on every call, so the result speaks for this pass alone.
  Bool Run(std::vector<std::pair<BaseObject*, BaseObject*>>& out) {
    Bool changed = false;
    CamMapCamerasFor(projector, cache, out, changed);
    return changed;
  }

  bwtest::DocPtr doc;
  BaseObject* projector = nullptr;
  std::vector<std::pair<Int32, BaseObject*>> cache;
};

TEST(CamMapSignature, MixingStepsFromTheSeed) {
  // Both calls start from the same seed and differ only in the value mixed in. The exact results
  // are pinned, so a change to the seed or to the mixing step fails here.
  EXPECT_EQ(HashMix(kCamMapSigSeed, 1), 0xE2F4A48DF31771FBull);
  EXPECT_EQ(HashMix(kCamMapSigSeed, 2), 0xE2F4A38DF3177048ull);
  // Doubles by their bits, int32 values sign-extended.
  EXPECT_EQ(CamMapBits(1.0), 0x3FF0000000000000ull);
  // Zero extension would give 0x00000000FFFFFFFF instead of all 64 bits set.
  EXPECT_EQ(CamMapBits(Int32(-1)), ~0ull);
}

TEST_F(MappingCamerasTest, OneMachineGetsOneHiddenCameraPlacedLikeItsCacheCamera) {
  BaseObject* source = CacheCamera(0, Vector(10, 20, 30));
  std::vector<std::pair<BaseObject*, BaseObject*>> out;
  EXPECT_TRUE(Run(out));
  ASSERT_EQ(out.size(), 1u);
  BaseObject* cam = out[0].first;
  EXPECT_EQ(out[0].second, source);
  EXPECT_EQ(projector->GetDown(), cam);
  EXPECT_EQ(cam->GetType(), Ocamera);
  EXPECT_EQ(cam->GetName().ToStdString(), "BW_MapCamera");
  // The default of -1 tells a stored unit 0 from a key that was never written.
  EXPECT_EQ(cam->GetDataInstance()->GetInt32(STACK_MAP_CAMERA_KEY, -1), 0);
  EXPECT_EQ(cam->GetDataInstance()->GetInt32(PLUGIN_MADE_MARK), 1);
  EXPECT_TRUE(cam->GetNBit(NBIT::EHIDE));
  EXPECT_TRUE(cam->GetNBit(NBIT::OHIDE));
  EXPECT_EQ(cam->GetMg(), source->GetMg());
  for (Int32 id : {CAMERA_APERTURE, CAMERA_FOCAL_LENGTH, CAMERA_FILM_OFFSET_X, CAMERA_FILM_OFFSET_Y})
    EXPECT_EQ(cam->GetDataInstance()->GetFloat(id), source->GetDataInstance()->GetFloat(id)) << id;
  // Nothing moved: the same camera, nothing changed.
  EXPECT_FALSE(Run(out));
  // The same vector went in twice and still holds one pair, so a pass replaces the earlier
  // contents instead of appending to them.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].first, cam);
}

// Each case sets up the projector's children and the units in its cache, runs one pass and
// compares the children left. A marked child whose unit is still wanted is kept, other marked ones
// are deleted, and unmarked ones are left alone whatever their name.
TEST_F(MappingCamerasTest, AdoptionTable) {
  struct Case {
    const char* what;
    std::vector<std::tuple<const char*, bool, Int32>> children;  // name, marked, unit
    std::vector<Int32> units;                                    // of the cache cameras
    std::vector<std::string> after;
  };
  // New cameras go in front of the existing children. When one machine becomes a stack, unit 1 is
  // made first and unit 2 is then put before it, so the list reads 2, 1, and the marked camera of
  // unit 0 is gone.
  const Case cases[] = {
      {"a user's own camera of that name is neither adopted nor deleted",
       {{"BW_MapCamera", false, 0}},
       {0},
       {"BW_MapCamera*/0", "BW_MapCamera/0"}},
      {"a user's camera of another name stays",
       {{"Audience", false, 0}},
       {0},
       {"BW_MapCamera*/0", "Audience/0"}},
      {"two marked cameras of one unit: the first stays",
       {{"BW_MapCamera", true, 0}, {"BW_MapCamera", true, 0}},
       {0},
       {"BW_MapCamera*/0"}},
      {"a stack of three reduced to two",
       {{"BW_MapCamera_Unit", true, 1}, {"BW_MapCamera_Unit", true, 2}, {"BW_MapCamera_Unit", true, 3}},
       {1, 2},
       {"BW_MapCamera_Unit*/1", "BW_MapCamera_Unit*/2"}},
      {"one machine becomes a stack",
       {{"BW_MapCamera", true, 0}},
       {1, 2},
       {"BW_MapCamera_Unit*/2", "BW_MapCamera_Unit*/1"}},
      {"a stack becomes one machine",
       {{"BW_MapCamera_Unit", true, 1}, {"BW_MapCamera_Unit", true, 2}},
       {0},
       {"BW_MapCamera*/0"}},
      {"an unmarked unit camera is not adopted",
       {{"BW_MapCamera_Unit", false, 1}},
       {1},
       {"BW_MapCamera_Unit*/1", "BW_MapCamera_Unit/1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one projector. A marked child or a cache camera left from the case before
    // would be adopted or counted in the next.
    while (BaseObject* child = projector->GetDown()) {
      child->Remove();
      BaseObject::Free(child);
    }
    for (auto& [unit, cam] : cache) BaseObject::Free(cam);
    cache.clear();
    for (const auto& [name, marked, unit] : c.children) Child(name, marked, unit);
    // Units stand 100 apart along Z, unit 1 at 100 and unit 2 at 200, so a mapping camera paired
    // with the wrong cache camera fails the matrix check below.
    for (Int32 unit : c.units) CacheCamera(unit, Vector(0, 0, 100.0 * unit));
    std::vector<std::pair<BaseObject*, BaseObject*>> out;
    // Every case makes or deletes at least one camera, so the first pass has to report a change.
    // The second pass at the end of the loop must not.
    EXPECT_TRUE(Run(out));
    EXPECT_EQ(Children(), c.after);
    ASSERT_EQ(out.size(), c.units.size());
    for (size_t i = 0; i < out.size(); ++i) {
      // The pairs follow the order of the cache, even where the children themselves stand in
      // reverse.
      EXPECT_EQ(out[i].second, cache[i].second);
      EXPECT_EQ(out[i].first->GetMg(), cache[i].second->GetMg());
    }
    EXPECT_FALSE(Run(out));
  }
}

TEST_F(MappingCamerasTest, AlignmentWritesOnlyRealDifferences) {
  BaseObject* source = CacheCamera(0, Vector(0, 0, 0), 50.0);
  std::vector<std::pair<BaseObject*, BaseObject*>> out;
  Run(out);
  BaseObject* cam = out[0].first;
  // Calls the alignment of a single pair, with a fresh flag each time, so no adoption or deletion
  // can account for a reported change.
  auto align = [&] {
    Bool changed = false;
    CamMapAlign(cam, source, changed);
    return changed;
  };
  Matrix m = source->GetMg();
  // Within 1e-4 of the position the matrix stays.
  m.off.x += 0.00005;
  source->SetMg(m);
  EXPECT_FALSE(align());
  // The skipped drift isn't lost: the camera still stands at x = 0, so the next comparison
  // measures from there. After the next step the source is at 0.00105, which is past the limit.
  EXPECT_NE(cam->GetMg().off.x, m.off.x);
  m.off.x += 0.001;
  source->SetMg(m);
  EXPECT_TRUE(align());
  // Once the limit is passed the whole matrix is copied, so the camera lands exactly on the
  // source, including the small drift skipped before.
  EXPECT_EQ(cam->GetMg(), m);
  // The Y axes are not compared.
  Matrix turned = m;
  turned.v2 = Vector(0, 0.9, 0.1);
  source->SetMg(turned);
  EXPECT_FALSE(align());
  // The optics are compared exactly.
  source->GetDataInstance()->SetFloat(CAMERA_FOCAL_LENGTH, 50.0000001);
  EXPECT_TRUE(align());
  EXPECT_EQ(cam->GetDataInstance()->GetFloat(CAMERA_FOCAL_LENGTH), 50.0000001);
  EXPECT_FALSE(align());
  // A value that is not a number is copied once, then counts as unchanged: a pass over
  // a still scene must settle.
  source->GetDataInstance()->SetFloat(CAMERA_FILM_OFFSET_X, std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(align());
  // NaN compares unequal even to itself, so a plain inequality test would report a change on every
  // pass.
  EXPECT_FALSE(align());
  // A camera that lost its node bits is marked again.
  cam->ChangeNBit(NBIT::OHIDE, NBITCONTROL::CLEAR);
  EXPECT_TRUE(align());
  EXPECT_TRUE(cam->GetNBit(NBIT::OHIDE));
}

// Far from the origin (a lens pinned at the edge of the scene's range) a camera written
// under a turned parent reads back some units in the last place off what was written:
// aligning it again finds nothing to do, while a real move out there is still followed.
TEST_F(MappingCamerasTest, AlignmentFarFromTheOriginSettles) {
  Matrix parent = HPBToMatrix(Vector(0.7, -0.3, 0.2), ROTATIONORDER::HPB);
  parent.off = Vector(-244, 209.8, 400);
  projector->SetMl(parent);
  struct Case {
    const char* what;
    Vector at;
  };
  // Doubles near 1e12 are about 1.2e-4 apart, so a single rounding step out there already exceeds
  // the 1e-4 allowed near the origin. The tolerance therefore has to grow with the coordinates.
  const Case cases[] = {
      {"a hundred kilometres out", Vector(-1e7, 3e6, 2e7)},
      {"at the scene's limit", Vector(-1e12, -1e12, -1e12)},
      {"at the limit, mixed signs", Vector(1e12, -7.3e11, 1e12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& [unit, cam] : cache) BaseObject::Free(cam);
    cache.clear();
    BaseObject* source = CacheCamera(0, c.at);
    std::vector<std::pair<BaseObject*, BaseObject*>> out;
    // The projector's children are not cleared between cases. From the second case on, this pass
    // adopts the marked camera already there and moves it to the new place.
    Run(out);
    ASSERT_EQ(out.size(), 1u);
    BaseObject* cam = out[0].first;
    EXPECT_TRUE(CamMapSamePosition(cam->GetMg().off, source->GetMg().off));
    // The dirty count rises when the matrix is written, so it also catches a write that the
    // changed flag failed to report.
    const UInt32 dirty = cam->GetDirty(DIRTYFLAGS::MATRIX);
    for (int pass = 0; pass < 3; ++pass) EXPECT_FALSE(Run(out)) << pass;
    EXPECT_EQ(cam->GetDirty(DIRTYFLAGS::MATRIX), dirty);
    // A metre further out is a move.
    Matrix m = source->GetMg();
    m.off.x += 100.0;
    source->SetMg(m);
    EXPECT_TRUE(Run(out));
    EXPECT_TRUE(CamMapSamePosition(cam->GetMg().off, m.off));
    // Guards the other side of the tolerance: even at 1e12, a step of 100 units must not pass for
    // the same position.
    EXPECT_FALSE(CamMapSamePosition(cam->GetMg().off, c.at));
  }
}

// Under a projector whose axis is 1e308 long the camera it follows stands where no number
// is: aligning writes nothing that is no number, and a pass over the still scene settles.
TEST_F(MappingCamerasTest, AlignmentUnderAPlacementOfNoNumberSettles) {
  // The largest double is about 1.8e308, so scaling this axis by 2 or squaring its length already
  // overflows to infinity, and further arithmetic on infinities can give NaN.
  projector->SetMl(Matrix(Vector(-440, 240, 768), Vector(1e308, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)));
  for (auto& [unit, cam] : cache) BaseObject::Free(cam);
  cache.clear();
  // Only x is NaN, while y and z are ordinary numbers, so a check that looks at one finite
  // coordinate would miss it.
  CacheCamera(0, Vector(std::nan(""), 7, 9));
  std::vector<std::pair<BaseObject*, BaseObject*>> out;
  Run(out);
  ASSERT_EQ(out.size(), 1u);
  BaseObject* cam = out[0].first;
  const UInt32 dirty = cam->GetDirty(DIRTYFLAGS::MATRIX);
  for (int pass = 0; pass < 3; ++pass) EXPECT_FALSE(Run(out)) << pass;
  EXPECT_EQ(cam->GetDirty(DIRTYFLAGS::MATRIX), dirty);
  // The local matrix is what the camera stores. The world matrix also passes through the
  // projector's huge axis and could overflow even with sound local values.
  const Matrix ml = cam->GetMl();
  for (const Vector& v : {ml.off, ml.v1, ml.v2, ml.v3})
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
}

TEST_F(MappingCamerasTest, FloatSetterWritesFromOneNanoOn) {
  BaseTag* tag = projector->MakeTag(Ttexture);
  tag->GetDataInstance()->SetFloat(1018, 1.0);
  // A step of 5e-10 is below the limit of 1e-9, so the old value stays and the setter returns
  // false. The step of 2e-9 is above it and is stored in full.
  EXPECT_FALSE(CamMapSetFloat(tag, 1018, 1.0 + 5e-10));
  EXPECT_EQ(tag->GetDataInstance()->GetFloat(1018), 1.0);
  EXPECT_TRUE(CamMapSetFloat(tag, 1018, 1.0 + 2e-9));
  EXPECT_EQ(tag->GetDataInstance()->GetFloat(1018), 1.0 + 2e-9);
}

// Candidates are the objects that the walk visits, nulls included; receivers are those among them
// with geometry to draw on. The walk goes down through a null, stops at the cube without entering
// its children, and leaves out the projector generator together with the mesh under it.
TEST_F(MappingCamerasTest, CandidatesAndReceivers) {
  // A null with a mesh under it, a cube (a generator) with a child, a projector with a child.
  BaseObject* null = BaseObject::Alloc(Onull);
  PolygonObject* mesh = PolygonObject::Alloc(4, 1);
  BaseObject* cube = BaseObject::Alloc(Ocube);
  BaseObject* underCube = BaseObject::Alloc(Onull);
  BaseObject* proj = BaseObject::Alloc(ID_PROJECTOR_GENERATOR);
  BaseObject* underProj = PolygonObject::Alloc(4, 1);
  doc->InsertObject(null, nullptr, projector);
  doc->InsertObject(mesh, null, nullptr);
  doc->InsertObject(cube, nullptr, null);
  doc->InsertObject(underCube, cube, nullptr);
  doc->InsertObject(proj, nullptr, cube);
  doc->InsertObject(underProj, proj, nullptr);
  std::vector<BaseObject*> candidates, receivers;
  CamMapCollect(doc->GetFirstObject(), candidates, receivers);
  EXPECT_EQ(candidates, (std::vector<BaseObject*>{projector, null, mesh, cube}));
  EXPECT_EQ(receivers, (std::vector<BaseObject*>{mesh, cube}));
}

TEST_F(MappingCamerasTest, DrawnBoxes) {
  auto corner = [](const Vector3D& c) { return Vector(c.x, c.y, c.z); };
  // The index of a corner encodes its side: bit 0 picks the larger x, bit 1 the larger y, bit 2
  // the larger z. Corner 0 is the minimum, 7 the maximum, and 5 has large x and z but small y.
  Vector3D corners[8];
  // An empty null: eight copies of its position.
  BaseObject* null = BaseObject::Alloc(Onull);
  null->SetRelPos(Vector(5, 6, 7));
  doc->InsertObject(null, nullptr, nullptr);
  CamMapDrawnBounds(null, corners);
  for (const Vector3D& c : corners) EXPECT_EQ(corner(c), Vector(5, 6, 7));
  // A mesh turned by 45 degrees: its own box, turned.
  PolygonObject* mesh = PolygonObject::Alloc(4, 1);
  const Vector pts[4] = {Vector(-1, -1, 0), Vector(1, -1, 0), Vector(1, 1, 0), Vector(-1, 1, 0)};
  for (int i = 0; i < 4; ++i) mesh->GetPointW()[i] = pts[i];
  mesh->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  const Float r = std::sqrt(0.5);
  mesh->SetMg(Matrix(Vector(100, 0, 0), Vector(r, r, 0), Vector(-r, r, 0), Vector(0, 0, 1)));
  doc->InsertObject(mesh, nullptr, nullptr);
  CamMapDrawnBounds(mesh, corners);
  // The point (-1, -1) becomes -1 * (r, r) - 1 * (-r, r) = (0, -2r), shifted by 100 in x. A box
  // aligned to the world would have its corner 0 at x = 100 - 2r instead.
  EXPECT_LT((corner(corners[0]) - Vector(100, -2 * r, 0)).GetLength(), 1e-9);  // (-1, -1)
  EXPECT_LT((corner(corners[3]) - Vector(100, 2 * r, 0)).GetLength(), 1e-9);   // (1, 1)
  EXPECT_LT((corner(corners[1]) - Vector(100 + 2 * r, 0, 0)).GetLength(), 1e-9);  // (1, -1)
  // A generator whose cache holds two boxes: the world box around both.
  BaseObject* gen = BaseObject::Alloc(Ocube);
  gen->SetRelPos(Vector(0, 0, 50));
  doc->InsertObject(gen, nullptr, nullptr);
  BaseObject* root = BaseObject::Alloc(Onull);
  // Each box has edges of 2, so the pair spans -11 to 11 in x and -1 to 1 in y and z. The
  // generator's own offset of 50 then moves z to 49 to 51, so the result must combine the cache's
  // placement with the generator's.
  for (Float x : {-10.0, 10.0}) {
    BaseObject* box = BaseObject::Alloc(Ocube);
    box->GetDataInstance()->SetVector(PRIM_CUBE_LEN, Vector(2, 2, 2));
    box->SetRelPos(Vector(x, 0, 0));
    box->InsertUnderLast(root);
  }
  hosttest::SetGeneratorCache(*gen, root);
  CamMapDrawnBounds(gen, corners);
  EXPECT_EQ(corner(corners[0]), Vector(-11, -1, 49));
  EXPECT_EQ(corner(corners[7]), Vector(11, 1, 51));
  EXPECT_EQ(corner(corners[5]), Vector(11, -1, 51));
}

// Each step is compared with the signature just before it, so a move, a data edit and a new child
// must each change it on their own.
TEST_F(MappingCamerasTest, ReceiverSignatureFollowsMovesAndEdits) {
  PolygonObject* mesh = PolygonObject::Alloc(4, 1);
  doc->InsertObject(mesh, nullptr, nullptr);
  const UInt64 a = CamMapReceiverSig(mesh);
  // Reading the signature must not alter it, or a still scene would look changed on every pass.
  EXPECT_EQ(CamMapReceiverSig(mesh), a);
  mesh->SetRelPos(Vector(1, 0, 0));
  const UInt64 b = CamMapReceiverSig(mesh);
  EXPECT_NE(b, a);
  mesh->SetDirty(DIRTYFLAGS::DATA);
  const UInt64 c = CamMapReceiverSig(mesh);
  EXPECT_NE(c, b);
  BaseObject* child = BaseObject::Alloc(Onull);
  doc->InsertObject(child, mesh, nullptr);
  // The mesh itself is untouched here; inserting an object beneath it is enough to change its
  // signature.
  EXPECT_NE(CamMapReceiverSig(mesh), c);
}

} // namespace
