// The light budget and camera mapping on the demo installation: which projectors keep a
// real light, the hidden mapping cameras and camera-mapped tags of the others, across
// passes, renames, solo, moves, switching camera mapping off and on, saving and loading.
#include "plugin_fixture.h"

#include "hierarchy_dump.h"
#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"
#include "hierarchy/projector_scene_queries.h"
#include "scenehook/light_mapping_sync.h"
#include "scenehook/mapping_cameras.h"

#include <cinema/basedraw.h>
#include <cinema/documentio.h>
#include <cinema/objects.h>
#include <cinema/polygon.h>

#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";
const fs::path kDemo = bwtest::kDemoHall;

enum { kLeft, kCentre, kRight, kStack };  // the demo's projectors in document order

class LightMappingTest : public ::testing::Test {
protected:
  void SetUp() override {
    bwtest::RegisterBuildPlugins(folder.path(), kDevDb);
    if (HasFatalFailure()) return;
    hosttest::ClearConsole();
    SetPref(1050, 1.0);
    doc = Load(kDemo);
    ASSERT_TRUE(doc);
    Evaluate();
    projectors = BwCollectProjectors(doc.get());
    ASSERT_EQ(projectors.size(), 4u);
    // As a scene saved before any light was granted.
    for (BaseObject* op : projectors) {
      op->GetDataInstance()->SetBool(PROJ_HOLDS_LIGHT, false);
      op->SetDirty(DIRTYFLAGS::DATA);
    }
    Evaluate();
  }
  void TearDown() override {
    doc.reset();
    projector_db_detail::SetDevelopmentCandidates({});
    projector_db_detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }
  static bwtest::DocPtr Load(const fs::path& path) {
    String error;
    bwtest::DocPtr d(LoadDocument(Filename(path.string().c_str()), SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS,
                                  nullptr, &error));
    EXPECT_TRUE(d) << error.ToStdString();
    return d;
  }
  static void SetPref(Int32 id, Float value) {
    if (!GetWorldPluginData(ID_PROJECTOR_PREFS)) SetWorldPluginData(ID_PROJECTOR_PREFS, BaseContainer(), false);
    GetWorldPluginData(ID_PROJECTOR_PREFS)->SetFloat(id, value);
  }
  void Evaluate(BaseDocument* d = nullptr) {
    d = d ? d : doc.get();
    ASSERT_TRUE(d->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  }
  void SetOrders(std::initializer_list<Int32> orders) {
    size_t i = 0;
    for (Int32 o : orders) projectors[i++]->GetDataInstance()->SetInt32(PROJ_LIGHT_ORDER, o);
  }
  std::vector<bool> Holds() const {
    std::vector<bool> out;
    for (BaseObject* op : projectors) out.push_back(op->GetDataInstance()->GetBool(PROJ_HOLDS_LIGHT));
    return out;
  }
  // Evaluation and camera-mapping passes until a pass changes nothing; the number of passes.
  int Settle(LightMappingSync& sync, BaseDocument* d = nullptr) {
    d = d ? d : doc.get();
    for (int i = 1; i <= 8; ++i) {
      Evaluate(d);
      if (!sync.SyncCameraMapping(d)) return i;
    }
    ADD_FAILURE() << "camera mapping does not settle";
    return -1;
  }
  BaseObject* Object(const char* name) const { return doc->SearchObject(String(name)); }

  // Tags and mapping cameras as text: what a user would find in the scene if nothing were hidden.
  static std::string Dump(BaseDocument* d) {
    std::ostringstream out;
    std::function<void(BaseObject*, int)> walk = [&](BaseObject* op, int depth) {
      for (; op; op = op->GetNext()) {
        const std::string pad(size_t(depth) * 2, ' ');
        const bool marked = CamMapMarked(op);
        if (op->GetType() == Ocamera || op->GetType() == ID_PROJECTOR_GENERATOR || depth == 0) {
          out << pad << op->GetName().ToStdString();
          if (op->GetType() == Ocamera)
            out << " camera unit " << op->GetDataInstance()->GetInt32(STACK_MAP_CAMERA_KEY)
                << (marked ? " marked" : "") << (op->GetNBit(NBIT::EHIDE) && op->GetNBit(NBIT::OHIDE) ? " hidden" : "");
          if (op->GetType() == ID_PROJECTOR_GENERATOR)
            out << " order " << op->GetDataInstance()->GetInt32(PROJ_LIGHT_ORDER) << " light "
                << op->GetDataInstance()->GetBool(PROJ_HOLDS_LIGHT);
          out << "\n";
        }
        for (BaseTag* t = op->GetFirstTag(); t; t = t->GetNext()) {
          if (t->GetType() != Ttexture) continue;
          const BaseContainer* tc = t->GetDataInstance();
          const BaseList2D* cam = tc->GetLink(TEXTURETAG_CAMERA, d);
          const BaseList2D* mat = tc->GetLink(TEXTURETAG_MATERIAL, d);
          out << pad << "  tag projection " << tc->GetInt32(TEXTURETAG_PROJECTION) << " camera of "
              << (cam && static_cast<const BaseObject*>(cam)->GetUp()
                      ? static_cast<const BaseObject*>(cam)->GetUp()->GetName().ToStdString()
                      : std::string("nothing"))
              << " aspect " << bwtest::Num(tc->GetFloat(1018)) << (mat ? " material" : " no material")
              << (CamMapMarked(t) ? " marked" : "")
              << (t->GetNBit(NBIT::EHIDE) && t->GetNBit(NBIT::OHIDE) ? " hidden" : "") << "\n";
        }
        walk(op->GetDown(), depth + 1);
      }
    };
    walk(d->GetFirstObject(), 0);
    return out.str();
  }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // The front wall's lines of a dump: the Sondes in the hall take tags of their own.
  static std::string FrontWall(const std::string& dump) {
    const size_t from = dump.find("Front Wall\n");
    if (from == std::string::npos) return {};
    size_t to = from + 11;
    while (to < dump.size() && dump[to] == ' ') to = dump.find('\n', to) + 1;
    return dump.substr(from, to - from);
  }

  bwtest::ScratchFolder folder{"light_mapping"};
  bwtest::DocPtr doc;
  std::vector<BaseObject*> projectors;
};

// Front Left, Front Centre and Front Right are single machines, the Side Stack two.
TEST_F(LightMappingTest, BudgetTable) {
  struct Case {
    const char* what;
    Float budget;
    std::initializer_list<Int32> orders;
    std::vector<bool> holds;
  } cases[] = {
      {"the stack first, then one single", 3, {3, 2, 1, 4}, {true, false, false, true}},
      {"three singles fill the budget", 3, {4, 3, 2, 1}, {true, true, true, false}},
      {"a stack that would overflow is skipped, a later single fits", 1, {0, 0, 3, 4}, {false, false, true, false}},
      {"no budget grants nothing", 0, {4, 3, 2, 1}, {false, false, false, false}},
      {"never selected, never a light", 3, {0, 0, 0, 0}, {false, false, false, false}},
      {"a large budget grants every machine", 100, {1, 1, 1, 1}, {true, true, true, true}},
      {"equal orders go in document order", 2, {5, 5, 5, 0}, {true, true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetPref(1051, c.budget);
    SetOrders(c.orders);
    LightMappingSync sync;
    Bool changed = false;
    sync.UpdateLightProjectors(doc.get(), changed);
    EXPECT_EQ(Holds(), c.holds);
    // A flag that already holds the granted value is not written again.
    std::vector<UInt32> dirty;
    for (BaseObject* op : projectors) dirty.push_back(op->GetDirty(DIRTYFLAGS::DATA));
    changed = false;
    sync.UpdateLightProjectors(doc.get(), changed);
    EXPECT_FALSE(changed);
    for (size_t i = 0; i < projectors.size(); ++i) EXPECT_EQ(projectors[i]->GetDirty(DIRTYFLAGS::DATA), dirty[i]);
    for (BaseObject* op : projectors) op->GetDataInstance()->SetBool(PROJ_HOLDS_LIGHT, false);
  }
}

TEST_F(LightMappingTest, SelectionRaisesTheOrder) {
  SetPref(1051, 1);
  SetOrders({2, 0, 0, 0});
  LightMappingSync sync;
  Bool changed = false;
  auto order = [&](int i) { return projectors[size_t(i)]->GetDataInstance()->GetInt32(PROJ_LIGHT_ORDER); };
  // Two selected at once: the later in document order comes first.
  projectors[kCentre]->SetBit(BIT_ACTIVE);
  projectors[kRight]->SetBit(BIT_ACTIVE);
  sync.UpdateLightProjectors(doc.get(), changed);
  EXPECT_EQ(order(kCentre), 3);
  EXPECT_EQ(order(kRight), 4);
  EXPECT_EQ(Holds(), (std::vector<bool>{false, false, true, false}));
  // Staying selected keeps the order; a newcomer goes above.
  projectors[kLeft]->SetBit(BIT_ACTIVE);
  sync.UpdateLightProjectors(doc.get(), changed);
  EXPECT_EQ(order(kCentre), 3);
  EXPECT_EQ(order(kLeft), 5);
  EXPECT_EQ(Holds(), (std::vector<bool>{true, false, false, false}));
  // Deselected and selected again: a new, highest order.
  projectors[kCentre]->DelBit(BIT_ACTIVE);
  sync.UpdateLightProjectors(doc.get(), changed);
  projectors[kCentre]->SetBit(BIT_ACTIVE);
  sync.UpdateLightProjectors(doc.get(), changed);
  EXPECT_EQ(order(kCentre), 6);
  EXPECT_EQ(Holds(), (std::vector<bool>{false, true, false, false}));
}

// A file may hold the largest order there is: raising it must not wrap to a negative
// order, which would take the light from the projector just selected.
TEST_F(LightMappingTest, TheLargestOrderSaturates) {
  SetPref(1051, 1);
  const Int32 top = std::numeric_limits<Int32>::max();
  SetOrders({top, 0, 0, 0});
  LightMappingSync sync;
  Bool changed = false;
  projectors[kRight]->SetBit(BIT_ACTIVE);
  sync.UpdateLightProjectors(doc.get(), changed);
  EXPECT_EQ(projectors[kRight]->GetDataInstance()->GetInt32(PROJ_LIGHT_ORDER), top);
  EXPECT_EQ(projectors[kLeft]->GetDataInstance()->GetInt32(PROJ_LIGHT_ORDER), top);
  // Both at the top: document order decides, the same way on every pass.
  for (int pass = 0; pass < 3; ++pass) {
    sync.UpdateLightProjectors(doc.get(), changed);
    EXPECT_EQ(Holds(), (std::vector<bool>{true, false, false, false}));
  }
}

TEST_F(LightMappingTest, HighQualityTransparencyIsSwitchedOffWithOneLine) {
  const std::string line = "Projector: \"High Quality Transparency\" turned off in the viewport -- with it on, the "
                           "projectors that keep their light hide every camera-mapped projection.";
  ASSERT_GE(doc->GetBaseDrawCount(), 1);
  auto setViews = [&](Int32 v) {
    for (Int32 i = 0; i < doc->GetBaseDrawCount(); ++i) doc->GetBaseDraw(i)->GetDataInstance()->SetInt32(1070, v);
  };
  auto viewsOn = [&] {
    int on = 0;
    for (Int32 i = 0; i < doc->GetBaseDrawCount(); ++i) on += doc->GetBaseDraw(i)->GetDataInstance()->GetInt32(1070) != 0;
    return on;
  };
  setViews(1);
  LightMappingSync sync;
  Bool changed = false;
  // Nothing granted: the views are left alone.
  SetPref(1051, 0);
  SetOrders({1, 0, 0, 0});
  sync.UpdateLightProjectors(doc.get(), changed);
  EXPECT_EQ(viewsOn(), doc->GetBaseDrawCount());
  SetPref(1051, 3);
  sync.UpdateLightProjectors(doc.get(), changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(viewsOn(), 0);
  EXPECT_EQ(bwtest::CountConsole(line), 1);
  // Switched on again by the user: off again, without another line.
  setViews(1);
  changed = false;
  sync.UpdateLightProjectors(doc.get(), changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(viewsOn(), 0);
  EXPECT_EQ(bwtest::CountConsole(line), 1);
}

// The demo with a budget of three machines: the stack and Front Left keep their lights,
// Front Centre and Front Right show their slides on the wall through camera mapping.
TEST_F(LightMappingTest, DemoAcrossPasses) {
  SetPref(1051, 3);
  SetOrders({3, 2, 1, 4});
  std::ostringstream log;
  LightMappingSync sync;
  const int passes = Settle(sync);
  EXPECT_LE(passes, 4);
  const std::string mapped = Dump(doc.get());
  log << "## budget 3, orders 3 2 1 4, settled after " << passes << " passes\n" << mapped;
  EXPECT_EQ(Holds(), (std::vector<bool>{true, false, false, true}));
  // Every projector has its hidden mapping camera; only those without a light put tags on the wall.
  EXPECT_EQ(Count(mapped, "BW_MapCamera camera unit 0 marked hidden"), 4) << mapped;
  EXPECT_NE(mapped.find("Front Wall\n  tag projection 8 camera of Front Centre aspect 1.777778 material marked hidden\n"
                        "  tag projection 8 camera of Front Right aspect 1.777778 material marked hidden\n"),
            std::string::npos)
      << mapped;
  EXPECT_EQ(Count(mapped, "camera of Front Left"), 0);
  EXPECT_EQ(Count(mapped, "camera of Side Stack"), 0);
  // Without a light, no projection light and no beam box in the cache.
  for (int i : {kCentre, kRight}) EXPECT_EQ(bwtest::DumpCache(projectors[size_t(i)]).find("\"ProjectionLight\""), std::string::npos);
  for (int i : {kLeft, kStack}) EXPECT_NE(bwtest::DumpCache(projectors[size_t(i)]).find("\"ProjectionLight\""), std::string::npos);

  // A still scene: nothing changes.
  Evaluate();
  EXPECT_FALSE(sync.SyncCameraMapping(doc.get()));
  EXPECT_EQ(Dump(doc.get()), mapped);

  // A rename changes nothing of the mapping.
  projectors[kCentre]->SetName(String("Centre Renamed"));
  projectors[kCentre]->SetDirty(DIRTYFLAGS::DATA);
  Settle(sync);
  std::string now = Dump(doc.get());
  log << "## Front Centre renamed\n" << now;
  EXPECT_EQ(Count(FrontWall(now), "camera of Centre Renamed"), 1) << now;

  // Front Right solo: Front Centre stops emitting and its tag goes on the second still pass.
  BwSetSwitch(projectors[kRight], BW_SWITCH_SOLO, true);
  ASSERT_TRUE(BwReconcileSolo(doc.get()));
  Evaluate();
  EXPECT_TRUE(sync.SyncCameraMapping(doc.get()));  // a tag waits for review
  EXPECT_EQ(Count(FrontWall(Dump(doc.get())), "camera of Centre Renamed"), 1) << "kept while it waits";
  Settle(sync);
  now = Dump(doc.get());
  log << "## Front Right solo\n" << now;
  EXPECT_EQ(Count(FrontWall(now), "camera of Centre Renamed"), 0) << now;
  EXPECT_EQ(Count(FrontWall(now), "camera of Front Right"), 1) << now;
  BwSetSwitch(projectors[kRight], BW_SWITCH_SOLO, false);
  BwReconcileSolo(doc.get());
  Settle(sync);
  EXPECT_EQ(Count(FrontWall(Dump(doc.get())), "camera of Centre Renamed"), 1);

  // Camera mapping switched off: every marked camera and tag goes; a user's own camera stays.
  BaseObject* user = BaseObject::Alloc(Ocamera);
  user->SetName(String("BW_MapCamera"));
  doc->InsertObject(user, projectors[kCentre], nullptr);
  SetPref(1050, 0.0);
  sync.RemoveCameraMapping(doc.get());
  EXPECT_EQ(sync.RemovalDocument(), doc.get());
  now = Dump(doc.get());
  log << "## camera mapping off\n" << now;
  EXPECT_EQ(Count(now, "marked"), 0) << now;
  EXPECT_EQ(Count(now, "tag projection"), 0) << now;
  EXPECT_EQ(Count(now, "BW_MapCamera camera unit 0"), 1) << now;  // the user's
  // Off, every projector builds its light (the scene hook has them rebuild on the switch).
  for (BaseObject* op : projectors) op->SetDirty(DIRTYFLAGS::DATA);
  Evaluate();
  for (BaseObject* op : projectors) EXPECT_NE(bwtest::DumpCache(op).find("\"ProjectionLight\""), std::string::npos);

  // And on again: the same mapping as before, the user's camera untouched.
  SetPref(1050, 1.0);
  for (BaseObject* op : projectors) op->SetDirty(DIRTYFLAGS::DATA);
  sync.ClearRemovalDocument();
  Settle(sync);
  now = Dump(doc.get());
  log << "## camera mapping on again\n" << now;
  EXPECT_EQ(Count(now, "BW_MapCamera camera unit 0 marked hidden"), 4) << now;
  EXPECT_EQ(Count(now, "BW_MapCamera camera unit 0\n"), 1) << now;
  EXPECT_EQ(Count(FrontWall(now), "camera of Centre Renamed"), 1) << now;
  EXPECT_EQ(Count(FrontWall(now), "camera of Front Right"), 1) << now;

  // A budget of one machine: the stack loses its light and maps each machine's slide
  // through a camera of its own onto the side wall.
  SetPref(1051, 1);
  Settle(sync);
  now = Dump(doc.get());
  log << "## budget 1\n" << now;
  EXPECT_EQ(Holds(), (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(Count(now, "BW_MapCamera_Unit camera unit"), 2) << now;
  EXPECT_NE(now.find("Side Wall\n  tag projection 8 camera of Side Stack aspect 1.600000 material marked hidden\n"
                     "  tag projection 8 camera of Side Stack aspect 1.600000 material marked hidden\n"),
            std::string::npos)
      << now;

  fs::create_directories(BW_TEST_OUTPUT_DIR);
  std::ofstream(fs::path(BW_TEST_OUTPUT_DIR) / "camera_mapping_passes.txt") << log.str();
}

// A projector whose generator is off sends no light: its slide is mapped onto nothing,
// and comes back when the generator is on again.
TEST_F(LightMappingTest, AProjectorWithItsGeneratorOffMapsNothing) {
  SetPref(1051, 3);
  SetOrders({3, 2, 1, 4});
  LightMappingSync sync;
  Settle(sync);
  ASSERT_EQ(Count(FrontWall(Dump(doc.get())), "camera of Front Centre"), 1) << Dump(doc.get());
  projectors[kCentre]->SetDeformMode(false);
  Settle(sync);
  std::string now = Dump(doc.get());
  EXPECT_EQ(Count(now, "camera of Front Centre"), 0) << now;
  EXPECT_EQ(Count(FrontWall(now), "camera of Front Right"), 1) << now;
  projectors[kCentre]->SetDeformMode(true);
  Settle(sync);
  now = Dump(doc.get());
  EXPECT_EQ(Count(FrontWall(now), "camera of Front Centre"), 1) << now;
}

// A receiver moved into the beam of a still projector gets its tag in the same pass, and
// loses it in the same pass when moved out.
TEST_F(LightMappingTest, ReceiverMovedThroughAStillBeam) {
  SetPref(1051, 0);
  SetOrders({0, 0, 0, 0});
  LightMappingSync sync;
  Settle(sync);
  PolygonObject* panel = PolygonObject::Alloc(4, 1);
  const Vector pts[4] = {Vector(-50, -50, 0), Vector(50, -50, 0), Vector(50, 50, 0), Vector(-50, 50, 0)};
  for (int i = 0; i < 4; ++i) panel->GetPointW()[i] = pts[i];
  panel->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  panel->SetName(String("Panel"));
  panel->SetRelPos(Vector(0, 240, -2000));  // behind every projector
  doc->InsertObject(panel, nullptr, nullptr);
  Settle(sync);
  EXPECT_EQ(panel->GetFirstTag(), nullptr);
  // In front of Front Centre's lens only.
  panel->SetRelPos(Vector(0, 240, 1200));
  Evaluate();
  EXPECT_TRUE(sync.SyncCameraMapping(doc.get()));
  std::string now = Dump(doc.get());
  EXPECT_NE(now.find("Panel\n  tag projection 8 camera of Front Centre"), std::string::npos) << now;
  Evaluate();
  EXPECT_FALSE(sync.SyncCameraMapping(doc.get()));
  panel->SetRelPos(Vector(0, 240, -2000));
  Evaluate();
  EXPECT_TRUE(sync.SyncCameraMapping(doc.get()));
  EXPECT_EQ(panel->GetFirstTag(), nullptr);
}

// The demo kept beside the tests holds the hidden mapping cameras of its projectors and
// the camera-map tags of the stack, the one without a real light, as the light budget left
// them: the three front projectors keep their lights, so the blended wall has no tags.
TEST_F(LightMappingTest, TheKeptDemoHoldsItsMapping) {
  bwtest::DocPtr kept = Load(kDemo);
  ASSERT_TRUE(kept);
  const std::string text = Dump(kept.get());
  EXPECT_EQ(Count(text, "BW_MapCamera camera unit 0 marked hidden"), 3) << text;
  EXPECT_EQ(Count(text, "BW_MapCamera_Unit camera unit "), 2) << text;
  EXPECT_EQ(FrontWall(text), "Front Wall\n") << text;
  EXPECT_NE(text.find("Side Wall\n  tag projection 8 camera of Side Stack aspect 1.600000 no material marked hidden\n"
                      "  tag projection 8 camera of Side Stack aspect 1.600000 no material marked hidden\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Front Left order 4 light 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Front Centre order 3 light 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Front Right order 2 light 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Side Stack order 1 light 0\n"), std::string::npos) << text;
  // Its materials are made on load; the first pass links the tags to the slides.
  Evaluate(kept.get());
  Evaluate(kept.get());
  LightMappingSync sync;
  Settle(sync, kept.get());
  const std::string settled = Dump(kept.get());
  EXPECT_EQ(FrontWall(settled), "Front Wall\n") << settled;
  EXPECT_EQ(Count(settled, "camera of Side Stack aspect 1.600000 material marked hidden"), 4) << settled;
}

// Marked tags a pass finds on a receiver: the first of a camera stays, a second of the same
// camera goes, and so does one whose camera is gone or that sits on what is no receiver.
TEST_F(LightMappingTest, StrayMarkedTagsAreDeleted) {
  SetPref(1051, 0);
  SetOrders({0, 0, 0, 0});
  LightMappingSync sync;
  Settle(sync);
  BaseObject* wall = Object("Front Wall");
  const std::string settled = Dump(doc.get());
  BaseTag* first = wall->GetFirstTag();
  while (first && !CamMapMarked(first)) first = first->GetNext();
  ASSERT_TRUE(first);
  wall->InsertTag(static_cast<BaseTag*>(first->GetClone(COPYFLAGS::NONE)), first);
  BaseTag* orphan = static_cast<BaseTag*>(first->GetClone(COPYFLAGS::NONE));
  orphan->GetDataInstance()->SetLink(TEXTURETAG_CAMERA, nullptr);
  wall->InsertTag(orphan, nullptr);
  BaseObject* null = BaseObject::Alloc(Onull);
  doc->InsertObject(null, nullptr, nullptr);
  null->InsertTag(static_cast<BaseTag*>(first->GetClone(COPYFLAGS::NONE)), nullptr);
  LightMappingSync fresh;  // a first pass looks at every object
  EXPECT_TRUE(fresh.SyncCameraMapping(doc.get()));
  EXPECT_EQ(null->GetFirstTag(), nullptr);
  null->Remove();
  BaseObject::Free(null);
  EXPECT_EQ(Dump(doc.get()), settled);
}

// The demo saved with its camera mapping: the file holds the hidden mapping cameras and the
// camera-map tags of every projector without a real light, and a fresh scene hook adopts
// them as they are.
TEST_F(LightMappingTest, SavedSceneKeepsItsMapping) {
  SetPref(1051, 3);
  SetOrders({3, 2, 1, 4});
  LightMappingSync sync;
  Settle(sync);
  const std::string before = Dump(doc.get());
  const fs::path saved = fs::path(BW_TEST_OUTPUT_DIR) / "demo_hall_mapped.bws";
  ASSERT_TRUE(SaveDocument(doc.get(), Filename(saved.string().c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  bwtest::DocPtr loaded = Load(saved);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(Dump(loaded.get()), before);
  // The file itself names them, hidden.
  std::ifstream in(saved);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Count(text, "\"BW_MapCamera\""), 4);
  Evaluate(loaded.get());
  Evaluate(loaded.get());
  LightMappingSync fresh;
  Settle(fresh, loaded.get());
  EXPECT_EQ(Dump(loaded.get()), before);
}

} // namespace
