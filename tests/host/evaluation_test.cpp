// Evaluation passes: Execute by priority around the generator stage, generator caches
// and their dirty checks, nested generators, and passes on other threads.
#include <cinema/cinema.h>

#include "host_testing.h"
#include "host_testing_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace cinema;

constexpr Int32 kProjector = 1067157;
constexpr Int32 kCompanion = 1067570;
constexpr Int32 kHook = 1069639;
// Container ids of the test generators.
constexpr Int32 kNested = 10;      // build a companion generator into the cache
constexpr Int32 kStealRoot = 11;   // return an object of the document as the cache
constexpr Int32 kFreeOther = 12;   // at 1000, free the object named "victim"
constexpr Int32 kReuse = 13;       // 0: reuse by CheckCache; 1: always keep; 2: always new; 3: keep the child

std::vector<std::string> g_log;
std::vector<std::string> g_calls;
std::vector<bool> g_mainThread;
std::vector<bool> g_wasDirty;
std::vector<Int32> g_flags;  // of every Execute

std::string Name(const BaseList2D* node) { return node->GetName().GetUtf8(); }

struct Projector : ObjectData {
  static NodeData* Alloc() { return new Projector(); }
  Bool AddToExecution(BaseObject* op, PriorityList* list) override {
    for (Int32 p : {1000, 4999, 5001}) list->Add(op, p, EXECUTIONFLAGS::NONE);
    return true;
  }
  EXECUTIONRESULT Execute(BaseObject* op, BaseDocument* doc, BaseThread*, Int32 priority, EXECUTIONFLAGS flags) override {
    g_log.push_back("exec " + Name(op) + " " + std::to_string(priority));
    g_flags.push_back(Int32(flags));
    g_mainThread.push_back(GeIsMainThread());
    if (priority == 1000 && op->GetDataInstance()->GetBool(kFreeOther)) {
      BaseObject* victim = doc->SearchObject(String("victim"));
      BaseObject::Free(victim);
    }
    return EXECUTIONRESULT::OK;
  }
  void CheckDirty(BaseObject* op, const BaseDocument*) override { g_log.push_back("check " + Name(op)); }
  DRAWRESULT Draw(BaseObject* op, DRAWPASS pass, BaseDraw* bd, BaseDrawHelp* bh) override {
    if (pass == DRAWPASS::OBJECT) g_log.push_back("draw " + Name(op));
    return ObjectData::Draw(op, pass, bd, bh);
  }
  BaseObject* GetVirtualObjects(BaseObject* op, const HierarchyHelp* hh) override {
    g_calls.push_back(Name(op));
    g_wasDirty.push_back(op->CheckCache(hh));
    const Int32 reuse = op->GetDataInstance()->GetInt32(kReuse);
    BaseObject* old = op->GetCache(hh);
    // Its own decision: keep the old cache, or build anew.
    if (old && (reuse == 1 || (reuse == 0 && !op->CheckCache(hh)))) return old;
    if (old && reuse == 3 && old->GetDown()) {
      // A new root around a part taken out of the old cache.
      BaseObject* kept = old->GetDown();
      kept->Remove();
      BaseObject* root = BaseObject::Alloc(Onull);
      root->SetName(String("new root of " + Name(op)));
      kept->InsertUnder(root);
      g_log.push_back("build " + Name(op));
      return root;
    }
    g_log.push_back("build " + Name(op));
    if (op->GetDataInstance()->GetBool(kStealRoot)) return hh->GetDocument()->GetFirstObject();
    BaseObject* root = BaseObject::Alloc(Onull);
    root->SetName(String("root of " + Name(op)));
    if (op->GetDataInstance()->GetBool(kNested)) {
      BaseObject* companion = BaseObject::Alloc(kCompanion);
      companion->SetName(String("lens"));
      companion->InsertUnder(root);
    }
    return root;
  }
};

// Hidden companion: builds a cube, or keeps its cache when nothing changed.
struct Companion : ObjectData {
  static NodeData* Alloc() { return new Companion(); }
  BaseObject* GetVirtualObjects(BaseObject* op, const HierarchyHelp* hh) override {
    g_calls.push_back(Name(op));
    if (!op->CheckCache(hh)) return op->GetCache(hh);
    g_log.push_back("build " + Name(op));
    return BaseObject::Alloc(Ocube);
  }
};

struct Hook : SceneHookData {
  static NodeData* Alloc() { return new Hook(); }
  Bool AddToExecution(BaseSceneHook* node, PriorityList* list) override {
    list->Add(node, 3000, EXECUTIONFLAGS::NONE);
    return true;
  }
  EXECUTIONRESULT Execute(BaseSceneHook*, BaseDocument*, BaseThread*, Int32 priority, EXECUTIONFLAGS flags) override {
    g_log.push_back("hook " + std::to_string(priority));
    g_flags.push_back(Int32(flags));
    return EXECUTIONRESULT::OK;
  }
};

class Evaluation : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ResetRegistrations();
    hosttest::ClaimMainThread();
    ASSERT_TRUE(RegisterObjectPlugin(kProjector, String("Custom Projector"), OBJECT_GENERATOR | OBJECT_CALL_ADDEXECUTION,
                                     Projector::Alloc, String("projector"), nullptr, 1));
    ASSERT_TRUE(RegisterObjectPlugin(kCompanion, String("Lens Generator"), OBJECT_GENERATOR | PLUGINFLAG_HIDEPLUGINMENU,
                                     Companion::Alloc, String("lens_generator"), nullptr, 0));
    ASSERT_TRUE(RegisterSceneHookPlugin(kHook, String("Projector Interaction"), 0, Hook::Alloc, 3000, 1));
    doc = BaseDocument::Alloc();
    g_log.clear();
    g_calls.clear();
    g_wasDirty.clear();
    g_mainThread.clear();
    g_flags.clear();
  }
  void TearDown() override {
    BaseDocument::Free(doc);
    hosttest::ResetRegistrations();
  }
  BaseObject* Add(Int32 type, const char* name, BaseObject* pred = nullptr) {
    BaseObject* op = BaseObject::Alloc(type);
    op->SetName(String(name));
    doc->InsertObject(op, nullptr, pred);
    return op;
  }
  Bool Pass(BUILDFLAGS flags = BUILDFLAGS::NONE) { return doc->ExecutePasses(nullptr, true, true, true, flags); }
  BaseDocument* doc = nullptr;
};

TEST_F(Evaluation, RunsExecuteByPriorityAroundTheGeneratorStage) {
  BaseObject* a = Add(kProjector, "A");
  BaseObject* b = Add(kProjector, "B", a);
  b->GetDataInstance()->SetBool(kNested, true);
  ASSERT_TRUE(Pass());
  const std::vector<std::string> expected = {
      "exec A 1000", "exec B 1000", "hook 3000", "exec A 4999", "exec B 4999",
      "check A",     "build A",     "check B",   "build B",     "build lens",
      "exec A 5001", "exec B 5001"};
  EXPECT_EQ(g_log, expected);

  // Switched off: no Execute without expressions, no cache without caches.
  g_log.clear();
  b->SetDirty(DIRTYFLAGS::DATA);
  ASSERT_TRUE(doc->ExecutePasses(nullptr, true, false, false, BUILDFLAGS::NONE));
  EXPECT_TRUE(g_log.empty());
}

// Execute learns that a pass evaluates for a renderer: the copy a render makes gets what
// the plug-in would give the document, once its caches are built.
TEST_F(Evaluation, RenderPassesTellExecuteSo) {
  Add(kProjector, "A");
  for (BUILDFLAGS build : {BUILDFLAGS::NONE, BUILDFLAGS::INTERNALRENDERER, BUILDFLAGS::EXTERNALRENDERER}) {
    g_flags.clear();
    ASSERT_TRUE(Pass(build));
    ASSERT_EQ(g_flags.size(), 4u);  // the projector thrice, the hook once
    const Int32 want = build == BUILDFLAGS::NONE ? 0 : Int32(EXECUTIONFLAGS::RENDER);
    for (Int32 f : g_flags) EXPECT_EQ(f, want);
  }
}

TEST_F(Evaluation, CachesAreKeptUntilTheGeneratorIsDirtyOrTheBuildKindChanges) {
  BaseObject* op = Add(kProjector, "P");
  op->GetDataInstance()->SetBool(kNested, true);
  ASSERT_TRUE(Pass());
  BaseObject* root = op->GetCache();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetDocument(), doc);  // cache objects reach their document through the generator
  EXPECT_EQ(doc->SearchObject(String("root of P")), nullptr);  // but lie in no document list
  BaseObject* lens = root->GetDown();
  ASSERT_NE(lens, nullptr);
  ASSERT_NE(lens->GetCache(), nullptr);
  EXPECT_EQ(lens->GetCache()->GetType(), Ocube);
  BaseObject* cube = lens->GetCache();

  struct Case {
    const char* what;
    std::function<void()> change;
    BUILDFLAGS flags;
    bool rebuilt;
  };
  const Case cases[] = {
      {"nothing changed", [] {}, BUILDFLAGS::NONE, false},
      {"a matrix moved", [&] { op->SetRelPos(Vector(1, 2, 3)); }, BUILDFLAGS::NONE, false},
      {"a render build", [] {}, BUILDFLAGS::EXTERNALRENDERER, true},
      {"back in the editor", [] {}, BUILDFLAGS::NONE, true},
      {"a parameter set", [&] { op->SetParameter(DescID(2002), GeData(2.0), DESCFLAGS_SET::NONE); }, BUILDFLAGS::NONE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseLink before;
    before.SetLink(op->GetCache());
    c.change();
    g_log.clear();
    ASSERT_TRUE(Pass(c.flags));
    const bool built = std::find(g_log.begin(), g_log.end(), "build P") != g_log.end();
    EXPECT_EQ(built, c.rebuilt);
    // A replaced cache is freed; a kept one stays the same object.
    EXPECT_EQ(before.ForceGetLink() == nullptr, c.rebuilt);
    EXPECT_EQ(op->GetCache() == before.ForceGetLink(), !c.rebuilt);
  }
  (void)cube;

  // The companion returns its own cache when asked again: the cube is kept.
  lens = op->GetCache()->GetDown();
  cube = lens->GetCache();
  lens->SetDirty(DIRTYFLAGS::MATRIX);
  ASSERT_TRUE(Pass());
  EXPECT_EQ(op->GetCache()->GetDown()->GetCache(), cube);
}

TEST_F(Evaluation, EveryGeneratorIsAskedOnEveryPassAndDecidesReuseItself) {
  BaseObject* op = Add(kProjector, "P");
  op->GetDataInstance()->SetBool(kNested, true);
  ASSERT_TRUE(Pass());
  ASSERT_NE(op->GetCache(), nullptr);

  struct Case {
    const char* what;
    Int32 reuse;
    std::function<void()> change;
    bool askedDirty;  // what CheckCache told the generator
    bool sameRoot;
    bool cacheCountRaised;
  };
  const Case cases[] = {
      {"nothing changed", 0, [] {}, false, true, false},
      // Moves leave CheckCache clean: the generator's own test decides.
      {"a move, kept", 0, [&] { op->SetRelPos(Vector(0, 0, 10)); }, false, true, false},
      {"a move, rebuilt by its own rule", 2, [&] { op->SetRelPos(Vector(0, 0, 20)); }, false, false, true},
      {"a parameter, kept all the same", 1, [&] { op->SetParameter(DescID(2002), GeData(4.0), DESCFLAGS_SET::NONE); },
       true, true, false},
      // The pass that kept it was the reference: nothing is dirty any more.
      {"the pass after a keep", 0, [] {}, false, true, false},
      {"a parameter, rebuilt", 0, [&] { op->SetParameter(DescID(2002), GeData(5.0), DESCFLAGS_SET::NONE); }, true, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    op->GetDataInstance()->SetInt32(kReuse, c.reuse);
    c.change();
    BaseLink before;
    before.SetLink(op->GetCache());
    const UInt32 cacheCount = op->GetDirty(DIRTYFLAGS::CACHE);
    g_calls.clear();
    g_wasDirty.clear();
    ASSERT_TRUE(Pass());
    // The projector and the companion in its cache are both asked.
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "P"), 1);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "lens"), 1);
    ASSERT_FALSE(g_wasDirty.empty());
    EXPECT_EQ(g_wasDirty.front(), c.askedDirty);
    EXPECT_EQ(op->GetCache() == before.ForceGetLink(), c.sameRoot);
    EXPECT_EQ(before.ForceGetLink() == nullptr, !c.sameRoot);  // a replaced cache is freed
    EXPECT_EQ(op->GetDirty(DIRTYFLAGS::CACHE) != cacheCount, c.cacheCountRaised);
  }

  // A part taken out of the old cache survives into the new one, with its own cache.
  BaseObject* lens = op->GetCache()->GetDown();
  BaseObject* cube = lens->GetCache();
  op->GetDataInstance()->SetInt32(kReuse, 3);
  ASSERT_TRUE(Pass());
  EXPECT_EQ(Name(op->GetCache()), "new root of P");
  EXPECT_EQ(op->GetCache()->GetDown(), lens);
  EXPECT_EQ(lens->GetCache(), cube);
}

TEST_F(Evaluation, MovesEditsAndNewCachesRaiseTheMatrixDataAndCacheCount) {
  BaseObject* op = Add(kProjector, "P");
  ASSERT_TRUE(Pass());
  // The scene hook's signature reads the three counts as one.
  const DIRTYFLAGS signature = DIRTYFLAGS(22);
  EXPECT_EQ(signature, DIRTYFLAGS::MATRIX | DIRTYFLAGS::DATA | DIRTYFLAGS::CACHE);
  struct Case {
    const char* what;
    std::function<void()> change;
    bool raised;
  };
  const Case cases[] = {
      {"a pass with nothing to do", [&] { ASSERT_TRUE(Pass()); }, false},
      {"a move", [&] { op->SetRelPos(Vector(0, 0, 50)); }, true},
      {"a parameter set", [&] { op->SetParameter(DescID(2002), GeData(3.0), DESCFLAGS_SET::NONE); }, true},
      {"a cache built for a render", [&] { ASSERT_TRUE(Pass(BUILDFLAGS::EXTERNALRENDERER)); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const UInt32 before = op->GetDirty(signature);
    c.change();
    EXPECT_EQ(op->GetDirty(signature) != before, c.raised);
    ASSERT_TRUE(Pass());
  }
}

TEST_F(Evaluation, RefusesACacheRootThatBelongsToTheDocument) {
  BaseObject* other = Add(Onull, "other");
  BaseObject* op = Add(kProjector, "thief", other);
  op->GetDataInstance()->SetBool(kStealRoot, true);
  ASSERT_TRUE(Pass());
  EXPECT_EQ(op->GetCache(), nullptr);
  EXPECT_EQ(doc->GetFirstObject(), other);
  EXPECT_EQ(other->GetNext(), op);
}

TEST_F(Evaluation, SkipsEntriesOfObjectsFreedEarlierInThePass) {
  BaseObject* killer = Add(kProjector, "killer");
  Add(kProjector, "victim", killer);
  killer->GetDataInstance()->SetBool(kFreeOther, true);
  ASSERT_TRUE(Pass());
  for (const auto& line : g_log) EXPECT_EQ(line.find("victim"), std::string::npos) << line;
  EXPECT_EQ(doc->SearchObject(String("victim")), nullptr);
}

TEST_F(Evaluation, RunsOnAWorkerThreadAndStopsWhenAskedTo) {
  BaseObject* op = Add(kProjector, "P");
  Bool ok = false;
  std::thread worker([&] { ok = Pass(); });
  worker.join();
  EXPECT_TRUE(ok);
  ASSERT_FALSE(g_mainThread.empty());
  for (bool onMain : g_mainThread) EXPECT_FALSE(onMain);
  EXPECT_NE(op->GetCache(), nullptr);

  g_mainThread.clear();
  ASSERT_TRUE(Pass());
  for (bool onMain : g_mainThread) EXPECT_TRUE(onMain);

  // A thread asked to stop: the pass answers false before it builds anything.
  op->SetDirty(DIRTYFLAGS::DATA);
  BaseThread thread;
  hosttest::RequestBreak(thread);
  g_log.clear();
  EXPECT_FALSE(doc->ExecutePasses(&thread, true, true, true, BUILDFLAGS::NONE));
  EXPECT_TRUE(g_log.empty());
}

TEST_F(Evaluation, ObjectsInCachesAnswerWorldMatricesThroughTheirGenerator) {
  BaseObject* parent = Add(Onull, "rig");
  const Matrix turn(Vector(100, 20, -5), Vector(0, 0, -1), Vector(0, 1, 0), Vector(1, 0, 0));
  parent->SetMl(turn);
  BaseObject* op = BaseObject::Alloc(kProjector);
  op->SetName(String("P"));
  op->GetDataInstance()->SetBool(kNested, true);
  doc->InsertObject(op, parent, nullptr);
  op->SetRelPos(Vector(0, 0, 50));
  ASSERT_TRUE(Pass());
  BaseObject* root = op->GetCache();
  ASSERT_NE(root, nullptr);
  BaseObject* lens = root->GetDown();
  ASSERT_NE(lens, nullptr);
  lens->SetRelPos(Vector(3, 0, 0));
  BaseObject* cube = lens->GetCache();
  ASSERT_NE(cube, nullptr);
  cube->SetRelPos(Vector(0, 7, 0));

  // Each cache knows its own generator, at any depth; document objects have none.
  EXPECT_EQ(root->GetCacheParent(), op);
  EXPECT_EQ(lens->GetCacheParent(), op);
  EXPECT_EQ(cube->GetCacheParent(), lens);
  EXPECT_EQ(op->GetCacheParent(), nullptr);
  EXPECT_EQ(parent->GetCacheParent(), nullptr);

  auto near = [](const Matrix& a, const Matrix& b) {
    return (a.off - b.off).GetLength() < 1e-9 && (a.v1 - b.v1).GetLength() < 1e-12 &&
           (a.v2 - b.v2).GetLength() < 1e-12 && (a.v3 - b.v3).GetLength() < 1e-12;
  };
  EXPECT_TRUE(near(root->GetUpMg(), op->GetMg()));
  EXPECT_TRUE(near(lens->GetMg(), turn * op->GetMl() * root->GetMl() * lens->GetMl()));
  EXPECT_TRUE(near(cube->GetMg(), lens->GetMg() * cube->GetMl()));
  // The world position of the cube: the rig turns +Z of the projector onto +X.
  EXPECT_NEAR((cube->GetMg().off - Vector(150, 27, -8)).GetLength(), 0, 1e-9);

  // SetMg places a cache object in the world; the generator moving carries it along.
  const Matrix wanted(Vector(-10, 4, 9), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));
  cube->SetMg(wanted);
  EXPECT_TRUE(near(cube->GetMg(), wanted));
  parent->SetRelPos(turn.off + Vector(0, 100, 0));
  EXPECT_NEAR((cube->GetMg().off - Vector(-10, 104, 9)).GetLength(), 0, 1e-9);

  // Taken out of the cache, an object answers its own matrix again.
  cube->Remove();
  EXPECT_EQ(cube->GetCacheParent(), nullptr);
  EXPECT_TRUE(near(cube->GetMg(), cube->GetMl()));
  BaseObject::Free(cube);
}

TEST_F(Evaluation, AViewLooksThroughACameraInACacheFromWhereTheGeneratorPutsIt) {
  BaseObject* op = Add(kProjector, "P");
  op->SetRelPos(Vector(300, 0, 0));
  ASSERT_TRUE(Pass());
  BaseObject* camera = BaseObject::Alloc(Ocamera);
  camera->InsertUnder(op->GetCache());
  camera->SetRelPos(Vector(0, 50, 0));
  BaseDraw* bd = doc->GetActiveBaseDraw();
  bd->SetSceneCamera(camera);
  EXPECT_NEAR((bd->GetCameraMatrix().off - Vector(300, 50, 0)).GetLength(), 0, 1e-9);
  // A point straight ahead of it lands on the frame's centre.
  Int32 l = 0, t = 0, r = 0, b = 0;
  bd->GetFrame(&l, &t, &r, &b);
  const Vector s = bd->WS(Vector(300, 50, 100));
  EXPECT_NEAR(s.x, (r - l) / 2.0, 1e-9);
  EXPECT_NEAR(s.y, (b - t) / 2.0, 1e-9);
  EXPECT_NEAR(s.z, 100, 1e-9);
  bd->SetSceneCamera(nullptr);
}

TEST_F(Evaluation, AGeneratorSwitchedOffBuildsAndDrawsNothingOfItsOwnAndStaysOffInFiles) {
  BaseObject* op = Add(kProjector, "P");
  BaseObject* child = BaseObject::Alloc(kCompanion);
  child->SetName(String("lens"));
  child->InsertUnder(op);
  GeData d;
  ASSERT_TRUE(op->GetParameter(DescID(ID_BASEOBJECT_GENERATOR_FLAG), d, DESCFLAGS_GET::NONE));
  EXPECT_EQ(d.GetInt32(), 1);
  EXPECT_TRUE(op->GetDeformMode());
  ASSERT_TRUE(Pass());
  ASSERT_NE(op->GetCache(), nullptr);

  auto has = [](const std::string& line) { return std::find(g_log.begin(), g_log.end(), line) != g_log.end(); };
  const UInt32 data = op->GetDirty(DIRTYFLAGS::DATA);
  ASSERT_TRUE(op->SetParameter(DescID(ID_BASEOBJECT_GENERATOR_FLAG), GeData(false), DESCFLAGS_SET::NONE));
  EXPECT_FALSE(op->GetDeformMode());
  EXPECT_GT(op->GetDirty(DIRTYFLAGS::DATA), data);
  g_log.clear();
  g_calls.clear();
  ASSERT_TRUE(Pass());
  // No build and no cache; its expressions still run and its children still build.
  EXPECT_EQ(op->GetCache(), nullptr);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "P"), 0);
  EXPECT_TRUE(has("exec P 4999"));
  EXPECT_NE(child->GetCache(), nullptr);
  BaseDraw* bd = doc->GetActiveBaseDraw();
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_FALSE(has("draw P"));

  // Kept off through a scene file.
  std::filesystem::create_directories(BW_TEST_OUTPUT_DIR);
  const std::string path = std::string(BW_TEST_OUTPUT_DIR) + "/generator_off.bws";
  ASSERT_TRUE(SaveDocument(doc, Filename(String(path)), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  BaseDocument* loaded = LoadDocument(Filename(String(path)), SCENEFILTER::OBJECTS, nullptr);
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->GetFirstObject(), nullptr);
  EXPECT_FALSE(loaded->GetFirstObject()->GetDeformMode());
  BaseDocument::Free(loaded);

  // On again: it builds anew and draws.
  op->SetDeformMode(true);
  g_log.clear();
  ASSERT_TRUE(Pass());
  EXPECT_TRUE(has("build P"));
  EXPECT_NE(op->GetCache(), nullptr);
  ASSERT_TRUE(hosttest::DrawView(bd));
  EXPECT_TRUE(has("draw P"));
}

TEST_F(Evaluation, InWorkerModeChangeEventsEvaluateOffTheMainThreadAndRedrawsOnIt) {
  Add(kProjector, "P");
  SetActiveDocument(doc);
  hosttest::PumpMainThread();
  struct Mode {
    bool worker;
    bool expectMain;
  };
  for (const Mode mode : {Mode{true, false}, Mode{false, true}}) {
    SCOPED_TRACE(mode.worker ? "worker" : "main");
    hosttest::EvaluateOnWorkerThread(mode.worker);
    EXPECT_EQ(hosttest::EvaluatesOnWorkerThread(), mode.worker);
    // After a change event.
    g_mainThread.clear();
    EventAdd();
    hosttest::PumpMainThread();
    ASSERT_FALSE(g_mainThread.empty());
    for (bool onMain : g_mainThread) EXPECT_EQ(onMain, mode.expectMain);
    // A redraw evaluates and draws on the main thread in either mode: it is how work left
    // off the main thread gets its main-thread pass.
    g_mainThread.clear();
    g_log.clear();
    ASSERT_TRUE(DrawViews(DRAWFLAGS::NONE));
    ASSERT_FALSE(g_mainThread.empty());
    for (bool onMain : g_mainThread) EXPECT_TRUE(onMain);
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), "draw P"), g_log.end());
  }
  hosttest::EvaluateOnWorkerThread(false);
  SetActiveDocument(nullptr);
  hosttest::PumpMainThread();
}

} // namespace
