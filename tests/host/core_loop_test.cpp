// The host's core loop: a change event or a redraw evaluates the active document on the
// main thread (once however many requests came), never from inside an evaluation; and
// documents made before a scene hook registered get that hook.
#include <cinema/cinema.h>
#include <maxon/jobs.h>

#include "host_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace cinema;

constexpr Int32 kGenerator = 1999301;
constexpr Int32 kHookA = 1999302;
constexpr Int32 kHookB = 1999303;
constexpr Int32 kRedrawInside = 20;  // container id: the generator asks for a redraw while it builds

struct Calls {
  int builds = 0;
  std::vector<bool> onMain;
  std::vector<bool> drawInsideAnswers;
  std::vector<std::string> hooks;
};
Calls g;

struct Generator : ObjectData {
  static NodeData* Alloc() { return new Generator(); }
  BaseObject* GetVirtualObjects(BaseObject* op, const HierarchyHelp* hh) override {
    if (op->GetDataInstance()->GetBool(kRedrawInside)) g.drawInsideAnswers.push_back(DrawViews(DRAWFLAGS(0x402)));
    if (!op->CheckCache(hh)) return op->GetCache(hh);
    ++g.builds;
    g.onMain.push_back(GeIsMainThread());
    return BaseObject::Alloc(Onull);
  }
};

template <Int32 ID>
struct Hook : SceneHookData {
  static NodeData* Alloc() { return new Hook<ID>(); }
  Bool AddToExecution(BaseSceneHook* node, PriorityList* list) override {
    list->Add(node, 3000, EXECUTIONFLAGS::NONE);
    return true;
  }
  EXECUTIONRESULT Execute(BaseSceneHook*, BaseDocument*, BaseThread*, Int32, EXECUTIONFLAGS) override {
    g.hooks.push_back(std::to_string(ID));
    return EXECUTIONRESULT::OK;
  }
};

class CoreLoop : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::FreeAllDocuments();
    hosttest::ResetRegistrations();
    hosttest::ClaimMainThread();
    hosttest::PumpMainThread();
    ASSERT_TRUE(RegisterObjectPlugin(kGenerator, String("Gen"), OBJECT_GENERATOR, Generator::Alloc, String(), nullptr, 0));
    g = Calls();
  }
  void TearDown() override {
    hosttest::PumpMainThread();
    hosttest::FreeAllDocuments();
    hosttest::ResetRegistrations();
  }
  // A generator in the active document whose data changed since its last build.
  BaseObject* DirtyGenerator() {
    BaseDocument* doc = GetActiveDocument();
    BaseObject* op = doc->GetFirstObject();
    if (!op) {
      op = BaseObject::Alloc(kGenerator);
      doc->InsertObject(op, nullptr, nullptr);
    }
    op->SetDirty(DIRTYFLAGS::DATA);
    return op;
  }
};

TEST_F(CoreLoop, ChangeEventsEvaluateTheActiveDocumentOnceOnTheMainThread) {
  BaseObject* op = DirtyGenerator();
  bool builtBeforeHeard = false;
  const int handle = hosttest::AddCoreMessageListener([&](Int32 id) {
    if (id == EVMSG_CHANGE) builtBeforeHeard = op->GetCache() != nullptr;
  });
  std::thread worker([] {
    EventAdd();
    EventAdd();
  });
  worker.join();
  EventAdd();
  EXPECT_EQ(g.builds, 0);  // nothing before the main thread pumps
  hosttest::PumpMainThread();
  EXPECT_EQ(g.builds, 1);
  EXPECT_EQ(g.onMain, std::vector<bool>{true});
  // Windows hear of the change once the document is up to date.
  EXPECT_TRUE(builtBeforeHeard);

  // Another document is not the active one: its changes wait for it to become active.
  BaseDocument* other = BaseDocument::Alloc();
  InsertBaseDocument(other);
  BaseObject* there = BaseObject::Alloc(kGenerator);
  other->InsertObject(there, nullptr, nullptr);
  EventAdd();
  hosttest::PumpMainThread();
  EXPECT_EQ(there->GetCache(), nullptr);
  SetActiveDocument(other);
  hosttest::PumpMainThread();
  EXPECT_NE(there->GetCache(), nullptr);
  hosttest::RemoveCoreMessageListener(handle);
}

TEST_F(CoreLoop, RedrawJobsEvaluateOnTheMainThreadAndNeverInsideAnEvaluation) {
  BaseObject* op = DirtyGenerator();
  // A redraw asked for from a worker thread is refused there and evaluates nothing.
  bool offMain = true;
  std::thread worker([&] { offMain = DrawViews(DRAWFLAGS(0x402)); });
  worker.join();
  EXPECT_FALSE(offMain);
  EXPECT_EQ(g.builds, 0);

  // The way a plug-in defers it: a job on the main thread.
  const int redraws = hosttest::DrawViewsCount();
  std::thread poster([] { maxon::ExecuteOnMainThread([] { DrawViews(DRAWFLAGS(0x402)); }); });
  poster.join();
  hosttest::PumpMainThread();
  EXPECT_EQ(g.builds, 1);
  EXPECT_EQ(g.onMain, std::vector<bool>{true});
  EXPECT_EQ(hosttest::DrawViewsCount(), redraws + 1);
  EXPECT_EQ(hosttest::LastDrawViewsFlags(), 0x402);

  // Asked from inside an evaluation on the main thread: refused, no second pass.
  op->GetDataInstance()->SetBool(kRedrawInside, true);
  op->SetDirty(DIRTYFLAGS::DATA);
  ASSERT_TRUE(DrawViews(DRAWFLAGS(0x402)));
  EXPECT_EQ(g.drawInsideAnswers, std::vector<bool>{false});
  EXPECT_EQ(g.builds, 2);
  EXPECT_EQ(hosttest::DrawViewsCount(), redraws + 2);
}

TEST_F(CoreLoop, DocumentsMadeBeforeAHookRegisteredGetIt) {
  BaseDocument* early = GetActiveDocument();  // as at start-up, before the plug-in registers
  BaseDocument* loose = BaseDocument::Alloc();  // never handed to the host
  ASSERT_EQ(early->GetFirstSceneHook(), nullptr);
  ASSERT_TRUE(RegisterSceneHookPlugin(kHookA, String("A"), 0, Hook<kHookA>::Alloc, 3000, 1));
  ASSERT_TRUE(RegisterSceneHookPlugin(kHookB, String("B"), 0, Hook<kHookB>::Alloc, 3000, 0));
  ASSERT_NE(early->FindSceneHook(kHookA), nullptr);
  ASSERT_NE(early->FindSceneHook(kHookB), nullptr);
  EXPECT_EQ(early->GetFirstSceneHook()->GetType(), kHookA);  // in registration order
  ASSERT_NE(early->FindSceneHook(kHookA)->GetNodeData<SceneHookData>(), nullptr);
  EXPECT_EQ(loose->GetFirstSceneHook(), nullptr);

  // Registering again adds no second hook; the hooks run in the core loop's passes.
  hosttest::FailRegistration(1);
  EXPECT_FALSE(RegisterSceneHookPlugin(kHookA, String("A"), 0, Hook<kHookA>::Alloc, 3000, 1));
  int count = 0;
  for (BaseSceneHook* h = early->GetFirstSceneHook(); h; h = h->GetNext()) ++count;
  EXPECT_EQ(count, 2);
  EventAdd();
  hosttest::PumpMainThread();
  EXPECT_EQ(g.hooks, (std::vector<std::string>{std::to_string(kHookA), std::to_string(kHookB)}));
  BaseDocument::Free(loose);
}

} // namespace
