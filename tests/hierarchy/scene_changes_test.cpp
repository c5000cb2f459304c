// Every change a user can make to a scene moves the document's change counter, so that
// what is cached against it (the scene's bounds, the shadow gate's clearance) is measured
// again: each change below is made, and the cache asked.
#include "plugin_fixture.h"

#include "hierarchy/projector_scene_queries.h"
#include "settings/projector_params.h"
#include "settings/projector_prefs.h"

#include <cinema/polygon.h>

#include <cmath>
#include <functional>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;

// Builds a small scene in a real document, changes it step by step, and compares the bounds the
// plug-in caches with bounds measured afresh. The fixture registers the plug-ins and allocates the
// document, and its helpers make the projector and cubes. The first test runs a table of changes
// over one shared scene, so a case may rely on what earlier ones left behind. The second runs
// document passes and reads the shadow clearance that they write into the projector's container.
const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";
constexpr HDIRTYFLAGS kCounted = HDIRTYFLAGS::OBJECT | HDIRTYFLAGS::OBJECT_MATRIX | HDIRTYFLAGS::OBJECT_HIERARCHY;

class SceneChanges : public ::testing::Test {
protected:
  // The helper's fatal failures end only the helper itself, so SetUp has to ask for them before it
  // goes on to use the preferences and the document.
  void SetUp() override {
    bwtest::RegisterBuildPlugins(folder.path(), kDevDb);
    if (HasFatalFailure()) return;
    // Camera mapping off, as a plain installation has it.
    if (!GetWorldPluginData(ID_PROJECTOR_PREFS)) SetWorldPluginData(ID_PROJECTOR_PREFS, BaseContainer(), false);
    GetWorldPluginData(ID_PROJECTOR_PREFS)->SetFloat(1050, 0.0);
    doc.reset(BaseDocument::Alloc());
    ASSERT_TRUE(doc);
  }
  // The document goes first, while the state its objects were built with is still set. The
  // candidates, shared database and root path live outside the fixture and would otherwise carry
  // over into the next test.
  void TearDown() override {
    doc.reset();
    detail::SetDevelopmentCandidates({});
    detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }
  BaseObject* AddProjector() {
    BaseObject* op = bwtest::AddProjector(doc.get(), nullptr, "Gate");
    BaseContainer* bc = op->GetDataInstance();
    bc->SetInt32(PROJ_SOURCE_MODE, 0);
    bc->SetInt32(PROJ_MODEL_ID, 1);
    bc->SetInt32(PROJ_LENS_ID, 1);
    bc->SetFloat(PROJ_THROW_RATIO, 0.8);
    return op;
  }
  // The cube belongs to no document until the caller inserts it. Its position is relative to the
  // parent it is given later, and size is the full edge length: 200 at z 300 reaches from 200 to
  // 400.
  static BaseObject* Cube(const Vector& at, Float size = 200) {
    BaseObject* cube = BaseObject::Alloc(Ocube);
    cube->GetDataInstance()->SetVector(PRIM_CUBE_LEN, Vector(size));
    cube->SetRelPos(at);
    return cube;
  }
  static Matrix Moved(const Vector& to) { return Matrix(to, Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)); }
  Bool Pass() { return doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE); }

  bwtest::ScratchFolder folder{"scene_changes"};
  bwtest::DocPtr doc;
};

TEST_F(SceneChanges, EachMovesTheCounterAndTheBoundsFollow) {
  BaseObject* rig = BaseObject::Alloc(Onull);
  doc->InsertObject(rig, nullptr, nullptr);
  BaseObject* crate = Cube(Vector(0, 0, 300));
  crate->InsertUnder(rig);
  BaseObject* wall = Cube(Vector(0, 0, -2000), 400);
  doc->InsertObject(wall, nullptr, nullptr);
  PolygonObject* floor = PolygonObject::Alloc(4, 1);
  const Vector corners[] = {{-500, 0, -500}, {500, 0, -500}, {500, 0, 500}, {-500, 0, 500}};
  for (Int32 i = 0; i < 4; ++i) floor->GetPointW()[i] = corners[i];
  floor->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  doc->InsertObject(floor, nullptr, nullptr);
  AddProjector();
  ASSERT_TRUE(Pass());
  ASSERT_TRUE(Pass());

  // Keeps hold of the crate while it is outside the document, from "removed" until "freed".
  BaseObject* removed = nullptr;
  // Order matters here. The additions land farther out than anything before them on some axis, so
  // stale bounds would show: y 9000 is passed later by y 34000, for example. Reordering cases can
  // hide that or leave a case without its object.
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"added at the top", [&] { doc->InsertObject(Cube(Vector(0, 9000, 0)), nullptr, nullptr); }},
      {"added under an existing parent", [&] { Cube(Vector(0, 0, 30100))->InsertUnder(rig); }},
      {"added last under a parent", [&] { Cube(Vector(0, -31000, 0))->InsertUnderLast(rig); }},
      {"added by the document under a parent, after a child",
       [&] { doc->InsertObject(Cube(Vector(32000, 0, 0)), rig, crate); }},
      {"added after an object", [&] { Cube(Vector(-33000, 0, 0))->InsertAfter(wall); }},
      {"added before an object", [&] { Cube(Vector(0, 34000, 0))->InsertBefore(wall); }},
      {"a copy added under a parent",
       [&] {
         // The clone has no owner until it is inserted. Under the crate at z 300, its relative
         // -35000 becomes -34700 in the world.
         auto* copy = static_cast<BaseObject*>(wall->GetClone(COPYFLAGS::NONE, nullptr));
         copy->SetRelPos(Vector(0, 0, -35000));
         copy->InsertUnder(crate);
       }},
      {"removed",
       [&] {
         removed = crate;
         // Remove unlinks the crate without freeing it, so the copy beneath it leaves the scene
         // too and comes back with it.
         crate->Remove();
       }},
      {"put back under another parent", [&] { removed->InsertUnder(wall); }},
      {"moved under another parent", [&] { wall->InsertUnderLast(rig); }},
      {"freed", [&] { BaseObject::Free(removed); }},
      {"moved", [&] { wall->SetRelPos(Vector(0, 0, -40000)); }},
      {"its parent moved", [&] { rig->SetRelPos(Vector(0, 500, 0)); }},
      {"turned", [&] { rig->SetRelRot(Vector(0.5, 0, 0)); }},
      {"scaled", [&] { rig->SetRelScale(Vector(2, 2, 2)); }},
      {"its matrix set", [&] { floor->SetMl(Moved(Vector(0, 0, 41000))); }},
      {"its world matrix set", [&] { floor->SetMg(Moved(Vector(0, 42000, 0))); }},
      {"a parameter set",
       [&] { wall->SetParameter(DescID(PRIM_CUBE_LEN), GeData(Vector(5000)), DESCFLAGS_SET::NONE); }},
      {"its container set",
       [&] {
         // This edits a copy, so the wall changes only when SetData hands the whole container
         // back, a different route from SetParameter above.
         BaseContainer bc = *wall->GetDataInstance();
         bc.SetVector(PRIM_CUBE_LEN, Vector(6000));
         wall->SetData(bc);
       }},
      {"its points edited",
       [&] {
         // Points written through the raw pointer need MSG_UPDATE afterwards to tell the object
         // that they changed.
         floor->GetPointW()[2] = Vector(43000, 0, 500);
         floor->Message(MSG_UPDATE);
       }},
      {"its points resized", [&] { ASSERT_TRUE(floor->ResizeObject(3, 1)); }},
      {"hidden in the editor", [&] { wall->SetEditorMode(MODE_OFF); }},
      {"shown in the editor", [&] { wall->SetEditorMode(MODE_ON); }},
      {"back to its parent's visibility", [&] { wall->SetEditorMode(MODE_UNDEF); }},
      {"hidden in renders", [&] { wall->SetRenderMode(MODE_OFF); }},
      {"shown in renders", [&] { wall->SetRenderMode(MODE_ON); }},
      {"renamed", [&] { wall->SetName(String("Back wall")); }},
      {"an addition with undo",
       [&] {
         BaseObject* added = Cube(Vector(0, 0, 44000));
         doc->StartUndo();
         doc->InsertObject(added, rig, nullptr);
         // A NEWOBJ undo is recorded after the insertion. The "undone" case depends on this being
         // the latest undo step.
         doc->AddUndo(UNDOTYPE::NEWOBJ, added);
         doc->EndUndo();
       }},
      {"undone", [&] { ASSERT_TRUE(doc->DoUndo()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Vector min, max;
    // Fills the cache before the change. Without this call the later one might measure for the
    // first time and never expose a stale result.
    ASSERT_TRUE(SceneBounds(doc.get(), min, max));
    const UInt32 before = doc->GetHDirty(kCounted);
    // An ASSERT inside a change leaves only its lambda, so the checks below still run.
    c.change();
    EXPECT_NE(doc->GetHDirty(kCounted), before) << "the change moves the counter";
    Vector wantMin, wantMax;
    Bool valid = false;
    // Measures from the first top-level object without going through the document's cached bounds,
    // which gives the expected values.
    AccumulateSceneBounds(doc->GetFirstObject(), wantMin, wantMax, valid);
    ASSERT_TRUE(valid);
    ASSERT_TRUE(SceneBounds(doc.get(), min, max));
    EXPECT_EQ(min, wantMin);
    EXPECT_EQ(max, wantMax);
  }
}

// A wall far down the beam, hidden, then shown: the next pass widens the projector's
// shadow gate, with no other change to wake it.
TEST_F(SceneChanges, AHiddenObjectShownWidensTheShadowGate) {
  BaseObject* op = AddProjector();
  doc->InsertObject(Cube(Vector(0, 0, 1000)), nullptr, nullptr);
  BaseObject* wall = Cube(Vector(0, 0, 10000));
  // Thins the wall to a 100 by 100 plate, one unit deep, centred at z 10000.
  wall->GetDataInstance()->SetVector(PRIM_CUBE_LEN, Vector(100, 100, 1));
  wall->SetEditorMode(MODE_OFF);
  doc->InsertObject(wall, nullptr, nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Pass());
  EXPECT_NEAR(op->GetDataInstance()->GetFloat(PROJ_SHADOW_CLEARANCE), 2.0, 1e-9);
  wall->SetEditorMode(MODE_ON);
  ASSERT_TRUE(Pass());
  // One pass is enough to widen the gate: eight factors of 1.15 on 2.0 give about 6.118.
  EXPECT_NEAR(op->GetDataInstance()->GetFloat(PROJ_SHADOW_CLEARANCE), 2.0 * std::pow(1.15, 8), 1e-9);
  wall->SetEditorMode(MODE_OFF);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(Pass());
  EXPECT_NEAR(op->GetDataInstance()->GetFloat(PROJ_SHADOW_CLEARANCE), 2.0, 1e-9) << "hidden again, it narrows";
}

} // namespace
