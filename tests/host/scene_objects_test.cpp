// Built-in objects as the plug-in reads them: container defaults, texture tags, bounds,
// info flags and hierarchy counts, the in/exclude list through copies and files, the
// host's documents, and description defaults of data types.
#include <cinema/cinema.h>
#include <cinema/material_channels.h>

#include "host_testing.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <filesystem>

namespace {

using namespace cinema;

// Checks how scene objects look to a plug-in by comparing live host objects with tables of
// expected values. A fixture registers three test plug-ins and allocates one document for each
// test, and objects added to that document are released with it. Clones, loaded documents and
// objects kept outside the document are freed by the test that made them. Tests that hand
// documents to the host's own list finish with FreeAllDocuments. Several tables run their rows in
// order on shared objects, so a row can depend on what an earlier one left behind.
constexpr Int32 kGenerator = 1999201;
constexpr Int32 kInputGenerator = 1999202;
constexpr Int32 kDrawn = 1999203;
constexpr Int32 kOffset = 10;  // container id: where the test generator puts its cube

// Creates the directory on each call, which does nothing when it already exists. This overload of
// create_directories throws on failure, so a caller does not get a path into a directory that
// could not be made.
std::string OutPath(const std::string& name) {
  std::filesystem::create_directories(BW_TEST_OUTPUT_DIR);
  return std::string(BW_TEST_OUTPUT_DIR) + "/" + name;
}

// Builds a null holding a 20 cm cube at the offset in its container.
struct CubeGenerator : ObjectData {
  static NodeData* Alloc() { return new CubeGenerator(); }
  // Reads the position from the generator's own container, so a test moves the cube by setting
  // kOffset before the passes run. The new hierarchy is handed to the caller: nothing here keeps a
  // pointer to it or frees it.
  BaseObject* GetVirtualObjects(BaseObject* op, const HierarchyHelp*) override {
    BaseObject* root = BaseObject::Alloc(Onull);
    BaseObject* cube = BaseObject::Alloc(Ocube);
    // Vector(20) sets all three edges, so the cube reaches 10 from its centre on each axis, which
    // is the generator radius expected in the bounds test.
    cube->GetDataInstance()->SetVector(PRIM_CUBE_LEN, Vector(20));
    cube->SetRelPos(op->GetDataInstance()->GetVector(kOffset));
    cube->InsertUnder(root);
    return root;
  }
};

// An object without a cache that reports its own box.
struct Drawn : ObjectData {
  static NodeData* Alloc() { return new Drawn(); }
  // All six numbers differ, so a mix-up of axes, or of centre and radius, would show in the bounds
  // test.
  void GetDimension(const BaseObject*, Vector* mp, Vector* rad) const override {
    *mp = Vector(1, 2, 3);
    *rad = Vector(4, 5, 6);
  }
};

class SceneObjects : public ::testing::Test {
protected:
  // A failed ASSERT leaves SetUp early and skips the test body, but TearDown still runs. The
  // document comes last, so doc is then still null from its initializer.
  void SetUp() override {
    // Each test registers the same three ids, so what an earlier test registered has to be cleared
    // first.
    hosttest::ResetRegistrations();
    hosttest::ClaimMainThread();
    ASSERT_TRUE(RegisterObjectPlugin(kGenerator, String("Cubes"), OBJECT_GENERATOR, CubeGenerator::Alloc, String(), nullptr, 0));
    // Shares its Alloc function with kGenerator and differs in the OBJECT_INPUT flag, so a
    // difference in GetInfo between the two comes from the registration.
    ASSERT_TRUE(RegisterObjectPlugin(kInputGenerator, String("Wrapper"), OBJECT_GENERATOR | OBJECT_INPUT, CubeGenerator::Alloc,
                                     String(), nullptr, 0));
    ASSERT_TRUE(RegisterObjectPlugin(kDrawn, String("Drawn"), 0, Drawn::Alloc, String(), nullptr, 0));
    doc = BaseDocument::Alloc();
  }
  void TearDown() override {
    // The document goes first because it may still hold objects whose node data belongs to the
    // plug-ins registered in SetUp.
    BaseDocument::Free(doc);
    hosttest::ResetRegistrations();
  }
  // With a parent the object becomes its last child. Without one it goes to the head of the
  // document's top level, so after adding "root" and then "other", "other" comes first. Either way
  // the new owner frees it, and the returned pointer is just for use in the test.
  BaseObject* Add(Int32 type, const char* name, BaseObject* parent = nullptr) {
    BaseObject* op = BaseObject::Alloc(type);
    op->SetName(String(name));
    if (parent) op->InsertUnderLast(parent);
    else doc->InsertObject(op, nullptr, nullptr);
    return op;
  }
  BaseDocument* doc = nullptr;
};

TEST_F(SceneObjects, NewBuiltInObjectsCarryTheirDefaults) {
  struct Case {
    Int32 type;
    Int32 id;
    GeData value;
  };
  // Angles are stored in radians: the outer angle of 30 degrees is 30 * pi / 180, about 0.5236.
  const Case cases[] = {
      {Ocamera, CAMERA_FOCAL_LENGTH, GeData(36.0)},
      {Ocamera, CAMERA_APERTURE, GeData(36.0)},
      {Ocamera, CAMERA_FILM_OFFSET_X, GeData(0.0)},
      {Ocamera, CAMERA_FILM_OFFSET_Y, GeData(0.0)},
      {Ocamera, CAMERA_NEAR_CLIP_ENABLE, GeData(Int32(0))},
      {Olight, LIGHT_BRIGHTNESS, GeData(1.0)},
      {Olight, LIGHT_TYPE, GeData(Int32(LIGHT_TYPE_OMNI))},
      {Olight, LIGHT_SHADOW_TYPE, GeData(Int32(LIGHT_SHADOW_NONE))},
      {Olight, LIGHT_OUTER_ANGLE, GeData(30.0 * M_PI / 180.0)},
      {Olight, LIGHT_ASPECT_RATIO, GeData(1.0)},
      {Olight, LIGHT_EXCLUSION_MODE, GeData(Int32(LIGHT_EXCLUSION_EXCLUDE))},
      {Ocube, PRIM_CUBE_LEN, GeData(Vector(200))},
      {Onull, NULLOBJECT_RADIUS, GeData(10.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.id));
    BaseObject* op = BaseObject::Alloc(c.type);
    ASSERT_TRUE(op);
    GeData d;
    ASSERT_TRUE(op->GetParameter(DescID(c.id), d, DESCFLAGS_GET::NONE));
    EXPECT_EQ(d, c.value);
    // A copy carries what the original holds, not the defaults.
    op->SetParameter(DescID(c.id), GeData(Int32(7)), DESCFLAGS_SET::NONE);
    BaseObject* copy = static_cast<BaseObject*>(op->GetClone(COPYFLAGS::NONE));
    // The Int32 7 was written over float and vector defaults alike, so reading 7 from the clone
    // shows that the stored value itself was copied, whatever type the default had.
    EXPECT_EQ(copy->GetDataInstance()->GetInt32(c.id), 7);
    // Neither object was inserted in a document, so both have to be freed in each round.
    BaseObject::Free(copy);
    BaseObject::Free(op);
  }
  // A light's exclusion list starts empty and is a real list.
  BaseObject* light = BaseObject::Alloc(Olight);
  GeData list;
  ASSERT_TRUE(light->GetParameter(DescID(LIGHT_EXCLUSION_LIST), list, DESCFLAGS_GET::NONE));
  // The static_cast relies on the type id passed here, so the id and the class must be changed
  // together.
  auto* entries = static_cast<InExcludeData*>(list.GetCustomDataType(CUSTOMDATATYPE_INEXCLUDE_LIST));
  ASSERT_NE(entries, nullptr);
  EXPECT_EQ(entries->GetObjectCount(), 0);
  BaseObject::Free(light);

  // Render settings: the host's own engine, and a resolution.
  const BaseContainer* rd = doc->GetActiveRenderData()->GetDataInstance();
  // The fallback of -1 keeps a missing entry from passing as a stored engine id.
  EXPECT_EQ(rd->GetInt32(RDATA_RENDERENGINE, -1), RDATA_RENDERENGINE_STANDARD);
  EXPECT_GT(rd->GetInt32(RDATA_XRES), 0);
  EXPECT_GT(rd->GetInt32(RDATA_YRES), 0);
}

TEST_F(SceneObjects, TextureTagsLinkMaterialsAndCamerasOfTheirDocument) {
  BaseObject* wall = Add(Ocube, "wall");
  BaseObject* cam = Add(Ocamera, "cam");
  BaseMaterial* mat = BaseMaterial::Alloc(Mmaterial);
  doc->InsertMaterial(mat);
  auto* tag = static_cast<TextureTag*>(wall->MakeTag(Ttexture));
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->GetDataInstance()->GetInt32(TEXTURETAG_PROJECTION), TEXTURETAG_PROJECTION_UVW);
  // A fresh tag has no material, so the later matches cannot come from a default.
  EXPECT_EQ(tag->GetMaterial(), nullptr);
  tag->SetMaterial(mat);
  tag->SetParameter(DescID(TEXTURETAG_PROJECTION), GeData(Int32(TEXTURETAG_PROJECTION_CAMERAMAP)), DESCFLAGS_SET::NONE);
  tag->SetParameter(DescID(TEXTURETAG_RESTRICTION), GeData(String("diapo")), DESCFLAGS_SET::NONE);
  // The camera link goes straight into the container, while projection and restriction go through
  // SetParameter. The copy below has to carry values written either way.
  tag->GetDataInstance()->SetLink(TEXTURETAG_CAMERA, cam);
  EXPECT_EQ(tag->GetMaterial(doc), mat);
  EXPECT_EQ(tag->GetDataInstance()->GetLink(TEXTURETAG_CAMERA, doc), cam);

  // A copied document's tag points at the copy's own material and camera.
  auto* copy = static_cast<BaseDocument*>(doc->GetClone(COPYFLAGS::NONE));
  ASSERT_TRUE(copy);
  // The copy's objects are looked up by name because the pointers held here belong to the source
  // document.
  auto* ctag = static_cast<TextureTag*>(copy->SearchObject(String("wall"))->GetTag(Ttexture));
  ASSERT_NE(ctag, nullptr);
  // One material was inserted, so the first material of the copy is the counterpart of mat. A link
  // still aimed at the original would not match it.
  EXPECT_EQ(ctag->GetMaterial(copy), copy->GetFirstMaterial());
  EXPECT_EQ(ctag->GetDataInstance()->GetLink(TEXTURETAG_CAMERA, copy), copy->SearchObject(String("cam")));
  EXPECT_EQ(ctag->GetDataInstance()->GetString(TEXTURETAG_RESTRICTION), String("diapo"));
  BaseDocument::Free(copy);

  // A freed material no longer resolves.
  BaseMaterial::Free(mat);
  // The tag outlives its material here: the link must answer null and not the old address.
  EXPECT_EQ(tag->GetMaterial(), nullptr);
}

TEST_F(SceneObjects, BoundsComeFromPointsSizesCachesOrThePlugIn) {
  // The box spans the extremes of the points. In x they run from -10 to 30, giving centre 10 and
  // radius 20; in y from -6 to 2, giving -2 and 4; in z from 4 to 8, giving 6 and 2.
  PolygonObject* mesh = PolygonObject::Alloc(3, 1);
  mesh->GetPointW()[0] = Vector(-10, 0, 4);
  mesh->GetPointW()[1] = Vector(30, 2, 4);
  mesh->GetPointW()[2] = Vector(0, -6, 8);
  doc->InsertObject(mesh, nullptr, nullptr);
  BaseObject* cube = Add(Ocube, "cube");
  // Edge lengths become radii by halving: 100, 50 and 20 give 50, 25 and 10 around the origin.
  cube->GetDataInstance()->SetVector(PRIM_CUBE_LEN, Vector(100, 50, 20));
  BaseObject* gen = Add(kGenerator, "gen");
  // Moves the cached cube 40 up, so the generator's box is centred at (0, 40, 0) although the
  // generator itself is not moved.
  gen->GetDataInstance()->SetVector(kOffset, Vector(0, 40, 0));
  gen->SetRelRot(Vector(0.7, 0, 0));  // the object's own rotation does not enter its own box
  BaseObject* drawn = Add(kDrawn, "drawn");
  BaseObject* null = Add(Onull, "null");
  PolygonObject* empty = PolygonObject::Alloc(0, 0);
  doc->InsertObject(empty, nullptr, nullptr);
  // The passes must run after the parameters are set and before any box is read: they build the
  // generator's cache, from which its box is taken and which is edited further down.
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));

  struct Case {
    const char* what;
    const BaseObject* op;
    Vector mp, rad;
  };
  // Each row takes its box from another source: points, a size parameter, a cache, GetDimension,
  // or nothing at all. The last two rows show that an object without extent answers zero for both
  // centre and radius.
  const Case cases[] = {
      {"mesh", mesh, Vector(10, -2, 6), Vector(20, 4, 2)},
      {"cube", cube, Vector(), Vector(50, 25, 10)},
      {"generator", gen, Vector(0, 40, 0), Vector(10, 10, 10)},
      {"plug-in without cache", drawn, Vector(1, 2, 3), Vector(4, 5, 6)},
      {"null", null, Vector(), Vector()},
      {"mesh without points", empty, Vector(), Vector()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vector mp = c.op->GetMp(), rad = c.op->GetRad();
    EXPECT_NEAR(mp.x, c.mp.x, 1e-9);
    EXPECT_NEAR(mp.y, c.mp.y, 1e-9);
    EXPECT_NEAR(mp.z, c.mp.z, 1e-9);
    EXPECT_NEAR(rad.x, c.rad.x, 1e-9);
    EXPECT_NEAR(rad.y, c.rad.y, 1e-9);
    EXPECT_NEAR(rad.z, c.rad.z, 1e-9);
  }
  // A turned part of a cache widens the box to hold all its corners.
  gen->GetCache()->GetDown()->SetRelRot(Vector(M_PI / 4, 0, 0));
  // Turned by 45 degrees about y, a half edge of 10 reaches 10 * cos 45 + 10 * sin 45 = 10 *
  // sqrt(2), about 14.14, along x, while y keeps its 10. No passes run after the turn, so the box
  // has to follow the cache as it stands now.
  EXPECT_NEAR(gen->GetRad().x, 10 * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(gen->GetRad().y, 10, 1e-9);
}

TEST_F(SceneObjects, InfoFlagsControlBitAndHierarchyCounts) {
  struct Case {
    Int32 type;
    Int32 info;
  };
  const Case cases[] = {
      {Ocube, OBJECT_GENERATOR},
      {Opolygon, OBJECT_POINTOBJECT | OBJECT_POLYGONOBJECT},
      {Onull, 0},
      {Ocamera, 0},
      {kGenerator, OBJECT_GENERATOR},
      {kInputGenerator, OBJECT_GENERATOR | OBJECT_INPUT},
  };
  for (const Case& c : cases) {
    BaseObject* op = BaseObject::Alloc(c.type);
    EXPECT_EQ(op->GetInfo(), c.info) << c.type;
    BaseObject::Free(op);
  }

  BaseObject* root = Add(Onull, "root");
  BaseObject* child = Add(Ocube, "child", root);
  BaseObject* other = Add(Onull, "other");
  EXPECT_FALSE(child->GetBit(BIT_CONTROLOBJECT));
  // The bit is clear on a new object, and Touch is the call that raises it.
  child->Touch();
  EXPECT_TRUE(child->GetBit(BIT_CONTROLOBJECT));

  const HDIRTYFLAGS all = HDIRTYFLAGS(14);
  // Ties the raw mask 14 to the three named flags, so that a change in their values is noticed
  // here and not as odd results in the table below.
  EXPECT_EQ(all, HDIRTYFLAGS::OBJECT | HDIRTYFLAGS::OBJECT_MATRIX | HDIRTYFLAGS::OBJECT_HIERARCHY);
  // seenBy names the flags that must report the change on their own, without help from the rest of
  // the mask. Rows that should leave root alone pass the full mask, so no kind of count may move.
  struct Change {
    const char* what;
    std::function<void()> change;
    HDIRTYFLAGS seenBy;
    bool rootChanges;
  };
  // Lives outside the table because one row stores the new child here and the next row frees it.
  BaseObject* added = nullptr;
  // The rows build on each other and must keep this order. After the add and remove rows root
  // holds just child; the reorder row appends "second" and moves it in front, which leaves second,
  // child.
  const Change changes[] = {
      {"nothing", [] {}, all, false},
      {"a child's parameter", [&] { child->SetParameter(DescID(PRIM_CUBE_LEN), GeData(Vector(5)), DESCFLAGS_SET::NONE); },
       HDIRTYFLAGS::OBJECT, true},
      {"a child moved", [&] { child->SetRelPos(Vector(1, 0, 0)); }, HDIRTYFLAGS::OBJECT_MATRIX, true},
      {"a child's points edited", [&] { child->Message(MSG_UPDATE); }, HDIRTYFLAGS::OBJECT, true},
      {"a child added", [&] { added = Add(Onull, "added", root); }, HDIRTYFLAGS::OBJECT_HIERARCHY, true},
      {"a child removed", [&] { BaseObject::Free(added); }, HDIRTYFLAGS::OBJECT_HIERARCHY, true},
      {"a child reordered", [&] { Add(Onull, "second", root); root->GetDownLast()->InsertBefore(child); },
       HDIRTYFLAGS::OBJECT_HIERARCHY, true},
      {"another object moved", [&] { other->SetRelPos(Vector(0, 5, 0)); }, all, false},
      // Same place, likely the same address: still another object.
      {"the last child replaced by a new one",
       [&] {
         // The last child is now the object that the variable child points to, so child dangles
         // after this row. Rows that use child have to stand before it.
         BaseObject* last = root->GetDownLast();
         BaseObject::Free(last);
         Add(Onull, "child", root);
       },
       HDIRTYFLAGS::OBJECT_HIERARCHY, true},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    // Counts are sampled again for each row and compared for being different, not for a certain
    // step, so a change may raise them by any amount.
    const UInt32 rootBefore = root->GetHDirty(all);
    const UInt32 onlyBefore = root->GetHDirty(c.seenBy);
    const UInt32 docBefore = doc->GetHDirty(all);
    c.change();
    EXPECT_EQ(root->GetHDirty(all) != rootBefore, c.rootChanges);
    EXPECT_EQ(root->GetHDirty(c.seenBy) != onlyBefore, c.rootChanges);
    // The document counts changes anywhere in its tree, so moving "other" shows here although root
    // stays the same.
    EXPECT_EQ(doc->GetHDirty(all) != docBefore, std::string(c.what) != "nothing");
  }
}

TEST_F(SceneObjects, InExcludeListsFollowCopiesAndFiles) {
  BaseObject* light = Add(Olight, "light");
  BaseObject* body = Add(Ocube, "body");
  BaseObject* lens = Add(Ocube, "lens");
  BaseObject* outside = BaseObject::Alloc(Onull);  // in no document

  InExcludeData list;
  EXPECT_FALSE(list.InsertObject(nullptr, 15));
  EXPECT_TRUE(list.InsertObject(body, 15));
  EXPECT_TRUE(list.InsertObject(lens, 15));
  EXPECT_TRUE(list.InsertObject(body, 3));  // listed already: new flags only
  EXPECT_TRUE(list.InsertObject(outside, 1));
  // Four inserts were accepted but body was given twice, so the entries are body, lens and outside
  // at 0, 1 and 2. Body keeps its place and takes the later flags, 3 instead of 15.
  EXPECT_EQ(list.GetObjectCount(), 3);
  EXPECT_EQ(list.GetFlags(0), 3);
  EXPECT_EQ(list.ObjectFromIndex(doc, 1), lens);
  EXPECT_EQ(list.ObjectFromIndex(doc, 2), nullptr);  // not in that document
  // A null document drops the membership test, so an object that is in no document still resolves.
  EXPECT_EQ(list.ObjectFromIndex(nullptr, 2), outside);
  EXPECT_EQ(list.ObjectFromIndex(doc, 9), nullptr);
  // Stored while outside is still alive, so the light's list really holds a live third entry that
  // goes dead when the object is freed.
  ASSERT_TRUE(light->SetParameter(DescID(LIGHT_EXCLUSION_LIST), GeData(CUSTOMDATATYPE_INEXCLUDE_LIST, list), DESCFLAGS_SET::NONE));
  BaseObject::Free(outside);

  // Returns a pointer into the object's container, not a copy, so it must not be used after the
  // object or its document is freed.
  auto listOf = [](const BaseObject* op) {
    return static_cast<const InExcludeData*>(
        op->GetDataInstance()->GetCustomDataType(LIGHT_EXCLUSION_LIST, CUSTOMDATATYPE_INEXCLUDE_LIST));
  };
  const InExcludeData* stored = listOf(light);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->ObjectFromIndex(nullptr, 2), nullptr);  // died with its object

  // Document copy: the entries point at the copy's own body and lens.
  auto* copy = static_cast<BaseDocument*>(doc->GetClone(COPYFLAGS::NONE));
  const InExcludeData* copied = listOf(copy->SearchObject(String("light")));
  ASSERT_NE(copied, nullptr);
  // Indexes are kept by the copy, so entry 0 is still body and entry 1 is still lens, now resolved
  // to the objects of the copied document.
  EXPECT_EQ(copied->ObjectFromIndex(copy, 0), copy->SearchObject(String("body")));
  EXPECT_EQ(copied->ObjectFromIndex(copy, 1), copy->SearchObject(String("lens")));
  EXPECT_EQ(copied->GetFlags(0), 3);
  BaseDocument::Free(copy);

  // A light copied alone keeps pointing at the originals.
  BaseObject* lone = static_cast<BaseObject*>(light->GetClone(COPYFLAGS::NONE));
  EXPECT_EQ(listOf(lone)->ObjectFromIndex(doc, 0), body);
  BaseObject::Free(lone);

  // Saved and loaded: found again by marker in the loaded document.
  const std::string path = OutPath("inexclude.scene.json");
  String error;
  ASSERT_TRUE(SaveDocument(doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE, &error)) << error.GetUtf8();
  BaseDocument* loaded = LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS, nullptr, &error);
  ASSERT_NE(loaded, nullptr) << error.GetUtf8();
  const InExcludeData* read = listOf(loaded->SearchObject(String("light")));
  ASSERT_NE(read, nullptr);
  // The entry of the freed object is still counted after saving and loading, so the indexes of the
  // other entries do not shift.
  ASSERT_EQ(read->GetObjectCount(), 3);
  EXPECT_EQ(read->ObjectFromIndex(loaded, 0), loaded->SearchObject(String("body")));
  EXPECT_EQ(read->ObjectFromIndex(loaded, 1), loaded->SearchObject(String("lens")));
  EXPECT_EQ(read->ObjectFromIndex(nullptr, 2), nullptr);
  // Lens kept 15 while body had 3, so flags are restored entry by entry.
  EXPECT_EQ(read->GetFlags(1), 15);
  BaseDocument::Free(loaded);
}

TEST_F(SceneObjects, TheHostsDocumentsFormAList) {
  BaseDocument* active = GetActiveDocument();
  ASSERT_NE(active, nullptr);
  BaseDocument* second = BaseDocument::Alloc();
  InsertBaseDocument(second);
  std::vector<BaseDocument*> seen;
  for (BaseDocument* d = GetFirstDocument(); d; d = d->GetNext()) seen.push_back(d);
  EXPECT_NE(std::find(seen.begin(), seen.end(), active), seen.end());
  // InsertBaseDocument appends, so the newest document is the last one met on the walk.
  EXPECT_EQ(seen.back(), second);

  SetActiveDocument(second);
  EXPECT_EQ(GetActiveDocument(), second);
  // Takes the pointer by reference and clears it. The old address survives in seen.back(), which
  // is used just for comparison below and must not be dereferenced.
  KillDocument(second);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(GetActiveDocument(), nullptr);
  for (BaseDocument* d = GetFirstDocument(); d; d = d->GetNext()) EXPECT_NE(d, seen.back());
  hosttest::FreeAllDocuments();
}

// A link follows one document, not an address: once the host frees the document the link
// stops resolving, also when a new document is allocated at the same address.
TEST_F(SceneObjects, ALinkToAFreedDocumentNeverResolvesToItsSuccessor) {
  BaseDocument* listed = BaseDocument::Alloc();
  InsertBaseDocument(listed);
  BaseLink* link = BaseLink::Alloc();
  link->SetLink(listed);
  EXPECT_EQ(link->ForceGetLink(), listed);
  EXPECT_EQ(link->GetLink(nullptr), listed);
  // KillDocument clears listed, so the address is kept here for comparison.
  const void* address = listed;
  KillDocument(listed);
  EXPECT_EQ(link->ForceGetLink(), nullptr);
  // Allocations of the same size tend to take the freed address; keep them all until the end.
  std::vector<BaseDocument*> successors;
  bool reused = false;
  // Stops at the first reuse, or after 16 tries. Freeing a successor inside the loop would offer
  // the same places again and again, so all of them stay alive.
  for (int i = 0; i < 16 && !reused; ++i) {
    successors.push_back(BaseDocument::Alloc());
    InsertBaseDocument(successors.back());
    reused = successors.back() == address;
    EXPECT_EQ(link->ForceGetLink(), nullptr) << i;
  }
  // Whether the address comes back is up to the allocator, so the check that needs a reused
  // address is conditional, while the null check in the loop runs each time.
  if (reused) {
    EXPECT_EQ(link->GetLink(nullptr), nullptr);
  }
  BaseLink::Free(link);
  hosttest::FreeAllDocuments();
}

// A document freed while listed or active leaves the list, so that a queued evaluation
// of the active document never reaches freed memory.
TEST_F(SceneObjects, AFreedDocumentLeavesTheListAndIsNoLongerActive) {
  // Addresses are reused by the next allocation: the freed documents are told by name.
  auto listedNames = [] {
    // Collects copies of the names, so the result can still be read after the documents are freed.
    std::vector<std::string> names;
    for (BaseDocument* d = GetFirstDocument(); d; d = d->GetNext()) names.push_back(d->GetName().GetUtf8());
    return names;
  };
  BaseDocument* listed = BaseDocument::Alloc();
  listed->SetName(String("freed while listed"));
  SetActiveDocument(listed);
  BaseDocument* other = BaseDocument::Alloc();
  other->SetName(String("freed while active"));
  // Makes listed inactive, so the first Free hits a document that is not active and the second one
  // hits the active document.
  SetActiveDocument(other);
  BaseDocument::Free(listed);
  const auto afterFirst = listedNames();
  EXPECT_EQ(std::count(afterFirst.begin(), afterFirst.end(), "freed while listed"), 0);
  BaseDocument::Free(other);
  EXPECT_NE(GetActiveDocument()->GetName().GetUtf8(), "freed while active");
  const auto names = listedNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "freed while active"), 0);
  // Queues an evaluation after both documents are gone, and the pump runs it at once. No value is
  // checked: the step passes when the pump returns without touching freed memory.
  EventAdd();
  hosttest::PumpMainThread();
  hosttest::FreeAllDocuments();
}

TEST_F(SceneObjects, DescriptionDefaultsOfDataTypesAndMaterialChannels) {
  const BaseContainer real = GetCustomDataTypeDefault(DA_REAL);
  EXPECT_EQ(real.GetId(), DA_REAL);
  // The default GUI of a data type is the type's own id.
  EXPECT_EQ(real.GetInt32(DESC_CUSTOMGUI), DA_REAL);
  EXPECT_TRUE(real.GetBool(DESC_ANIMATE));
  // Registered data types have defaults too; unknown ones answer an empty container.
  EXPECT_EQ(GetCustomDataTypeDefault(CUSTOMDATATYPE_INEXCLUDE_LIST).GetInt32(DESC_CUSTOMGUI), CUSTOMDATATYPE_INEXCLUDE_LIST);
  EXPECT_TRUE(GetCustomDataTypeDefault(1999999).IsEmpty());

  BaseMaterial* m = BaseMaterial::Alloc(Mmaterial);
  // One channel is on at a time and all four are read back, 16 checks in total, so a state that
  // spills into another channel is caught. The first round also shows that the other three start
  // switched off.
  for (Int32 channel : {CHANNEL_COLOR, CHANNEL_LUMINANCE, CHANNEL_TRANSPARENCY, CHANNEL_REFLECTION}) {
    SetMaterialChannelState(m, channel, true);
    for (Int32 other : {CHANNEL_COLOR, CHANNEL_LUMINANCE, CHANNEL_TRANSPARENCY, CHANNEL_REFLECTION})
      EXPECT_EQ(GetMaterialChannelState(m, other), other == channel) << channel << " " << other;
    // Without this, colour would still be on in the luminance round and its check would fail.
    SetMaterialChannelState(m, channel, false);
  }
  BaseMaterial::Free(m);
}

} // namespace
