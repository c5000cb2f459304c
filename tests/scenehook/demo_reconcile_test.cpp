// The demo installation loaded into the host as the user opens it: a dump of its objects,
// tags and slide materials across evaluation passes, after a projector is renamed (every
// slide card follows, on the main thread at once or through one job from a worker pass),
// after a solo (the others are muted in the same pass), after the solo is taken back and
// with camera mapping switched off and on.
#include "plugin_fixture.h"

#include "hierarchy_dump.h"
#include "settings/projector_manager_state.h"
#include "materials/slide_material.h"
#include "scenehook/projector_scenehook.h"
#include "shader/testpattern_shader.h"

#include <cinema/documentio.h>

#include <fstream>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;

const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";
const fs::path kDemo = bwtest::kDemoHall;

class DemoReconcileTest : public ::testing::Test {
protected:
  void SetUp() override {
    bwtest::RegisterBuildPlugins(folder.path(), kDevDb);
    hosttest::ClearConsole();
    String error;
    doc.reset(bwtest::LoadDemoHall(&error));
    ASSERT_TRUE(doc) << error.ToStdString();
    SetActiveDocument(doc.get());
  }
  void TearDown() override {
    hosttest::EvaluateOnWorkerThread(false);
    SetActiveDocument(nullptr);
    doc.reset();
    hosttest::PumpMainThread();
    detail::SetDevelopmentCandidates({});
    detail::ResetSharedDatabase();
    SetPluginRootPath({});
  }
  void Pass() {
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    hosttest::PumpMainThread();
  }
  std::vector<BaseObject*> Projectors() {
    std::vector<BaseObject*> out;
    ProjectorReconciler::CollectProjectors(doc->GetFirstObject(), out);
    return out;
  }
  // The name the projector's slide card prints.
  static std::string CardName(BaseObject* op) {
    BaseMaterial* mat = EnsureSlideMaterialForProjector(op, op->GetDocument());
    for (BaseShader* s = mat ? mat->GetFirstShader() : nullptr; s; s = s->GetNext())
      if (s->GetType() == ID_TESTPATTERN_SHADER) return s->GetDataInstance()->GetString(TP_NAME_TEXT).ToStdString();
    return "<no card>";
  }
  // Objects with their parameters and tags, then the materials with the card names.
  std::string Dump(const std::string& title) {
    std::ostringstream out;
    out << "## " << title << "\n";
    bwtest::DumpObjects(out, doc->GetFirstObject(), doc.get(), 0);
    for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext()) out << "material \"" << m->GetName().ToStdString() << "\"\n";
    for (BaseObject* op : Projectors())
      out << "card of \"" << op->GetName().ToStdString() << "\": \"" << CardName(op) << "\"\n";
    return out.str();
  }
  static void SetCamMap(bool on) {
    BaseContainer c;
    c.SetFloat(1050, on ? 1.0 : 0.0);
    SetWorldPluginData(ID_PROJECTOR_PREFS, c, true);
  }
  // Cameras and tags that carry the camera-mapping marker, the generated ones left out.
  static int MarkedIn(BaseObject* op) { return bwtest::CountMarked(op, ID_PROJECTOR_GENERATOR); }
  int Marked() { return MarkedIn(doc->GetFirstObject()); }
  static std::string Muted(const std::vector<BaseObject*>& ops) {
    std::string s;
    for (BaseObject* op : ops) s += op->GetDataInstance()->GetBool(BW_MUTED_BY_SOLO, false) ? '1' : '0';
    return s;
  }

  bwtest::ScratchFolder folder{"demo_reconcile"};
  bwtest::DocPtr doc;
};

TEST_F(DemoReconcileTest, RenamesAndSoloFollowAcrossEvaluationPasses) {
  std::string log;
  for (int i = 0; i < 3; ++i) Pass();
  log += Dump("loaded, three passes");
  const std::vector<BaseObject*> ops = Projectors();
  ASSERT_GE(ops.size(), 4u);
  for (BaseObject* op : ops) EXPECT_EQ(CardName(op), op->GetName().ToStdString());

  // A rename on the main thread: every card follows in the same pass.
  ops[1]->SetName(String("Front centre"));
  Pass();
  log += Dump("after renaming the second projector");
  EXPECT_EQ(CardName(ops[1]), "Front centre");
  for (BaseObject* op : ops) EXPECT_EQ(CardName(op), op->GetName().ToStdString());

  // A rename seen by worker passes: one slide-name job does it on the main thread.
  hosttest::EvaluateOnWorkerThread(true);
  ops[0]->SetName(String("Front left"));
  ASSERT_TRUE(hosttest::EvaluateActiveDocument());
  ASSERT_TRUE(hosttest::EvaluateActiveDocument());
  EXPECT_NE(CardName(ops[0]), "Front left");
  hosttest::PumpMainThread();
  EXPECT_EQ(CardName(ops[0]), "Front left");
  hosttest::EvaluateOnWorkerThread(false);

  // Solo: the others are muted in the same pass; taking it back clears every mute.
  BwSetSwitch(ops[2], BW_SWITCH_SOLO, true);
  const std::string expected = [&] {
    std::string s(ops.size(), '1');
    s[2] = '0';
    return s;
  }();
  Pass();
  log += Dump("after a solo on the third projector");
  EXPECT_EQ(Muted(ops), expected);
  for (size_t i = 0; i < ops.size(); ++i) EXPECT_EQ(BwProjectorEmits(ops[i]), i == 2) << i;
  BwSetSwitch(ops[2], BW_SWITCH_SOLO, false);
  Pass();
  log += Dump("after the solo is taken back");
  EXPECT_EQ(Muted(ops), std::string(ops.size(), '0'));

  // Camera mapping switched off takes every marked camera and tag away; on again brings
  // them back, the user's names kept.
  const int mapped = Marked();
  EXPECT_GT(mapped, 0);
  SetCamMap(false);
  for (int i = 0; i < 4; ++i) Pass();
  log += Dump("camera mapping off");
  EXPECT_EQ(Marked(), 0);
  SetCamMap(true);
  for (int i = 0; i < 4; ++i) Pass();
  log += Dump("camera mapping on again");
  EXPECT_EQ(Marked(), mapped);

  // The names stay as the user gave them across further passes.
  for (int i = 0; i < 3; ++i) Pass();
  EXPECT_EQ(ops[1]->GetName().ToStdString(), "Front centre");
  EXPECT_EQ(ops[0]->GetName().ToStdString(), "Front left");

  fs::create_directories(fs::path(BW_TEST_OUTPUT_DIR) / "scenehook");
  std::ofstream(fs::path(BW_TEST_OUTPUT_DIR) / "scenehook" / "demo_reconcile_dump.txt") << log;
  EXPECT_NE(log.find("object \"Front centre\""), std::string::npos);
}

// A solo seen by a worker pass is applied by a job on the main thread, which asks for
// the pass and redraw that show the mutes.
TEST_F(DemoReconcileTest, ASoloSeenByAWorkerPassIsAppliedByAJobThatAsksForARedraw) {
  for (int i = 0; i < 2; ++i) Pass();
  const std::vector<BaseObject*> ops = Projectors();
  ASSERT_GE(ops.size(), 3u);
  hosttest::EvaluateOnWorkerThread(true);
  BwSetSwitch(ops[2], BW_SWITCH_SOLO, true);
  ASSERT_TRUE(hosttest::EvaluateActiveDocument());
  EXPECT_EQ(Muted(ops), std::string(ops.size(), '0')) << "nothing changes off the main thread";
  const int events = hosttest::EventAddCount();
  hosttest::PumpMainThread();
  std::string expected(ops.size(), '1');
  expected[2] = '0';
  EXPECT_EQ(Muted(ops), expected);
  EXPECT_GT(hosttest::EventAddCount(), events) << "the job asks for a pass and a redraw";
  hosttest::EvaluateOnWorkerThread(false);
}

TEST_F(DemoReconcileTest, ANestedProjectorIsReconciledAndDeletingEveryProjectorForgetsThem) {
  for (int i = 0; i < 2; ++i) Pass();
  std::vector<BaseObject*> ops = Projectors();
  ASSERT_GE(ops.size(), 2u);
  // One projector under another.
  ops[1]->Remove();
  doc->InsertObject(ops[1], ops[0], nullptr);
  ops[1]->SetName(String("Nested"));
  Pass();
  EXPECT_EQ(CardName(ops[1]), "Nested");
  std::vector<BaseObject*> order;
  ProjectorReconciler::CollectProjectors(doc->GetFirstObject(), order);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], ops[0]);
  EXPECT_EQ(order[1], ops[1]) << "depth first, each before its children";

  // Every projector gone: nothing to reconcile, no crash, and a new one is treated as new.
  for (BaseObject* op = doc->GetFirstObject(); op;) {
    BaseObject* next = op->GetNext();
    if (op->GetType() == ID_PROJECTOR_GENERATOR) {
      op->Remove();
      BaseObject::Free(op);
    }
    op = next;
  }
  Pass();
  BaseObject* fresh = bwtest::AddProjector(doc.get(), nullptr, "Fresh");
  for (int i = 0; i < 3; ++i) Pass();
  EXPECT_EQ(CardName(fresh), "Fresh");
}

} // namespace
