// Scripted sessions of the manager's row and group operations on the demo hall: each
// change made as the list's actions make it, then undone and redone.
#include "plugin_fixture.h"

#include "host_testing_dialogs.h"
#include "host_testing_view.h"
#include "manager/manager_dialog.h"
#include "manager/manager_operations.h"
#include "settings/projector_params.h"
#include "hierarchy/projector_scene_queries.h"
#include "projector/projector_services.h"

#include <cinema/basedraw.h>
#include <cinema/documentio.h>

#include <cmath>
#include <functional>
#include <climits>
#include <numbers>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
namespace detail = projector_db_detail;

const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";
const fs::path kDemo = bwtest::kDemoHall;

class ManagerOperationsTest : public ::testing::Test {
protected:
  void SetUp() override {
    bwtest::RegisterBuildPlugins(folder.path(), kDevDb);
    hosttest::ClearModalServices();
    hosttest::ClearPopups();
    String error;
    doc.reset(bwtest::LoadDemoHall(&error));
    ASSERT_TRUE(doc) << error.ToStdString();
    // The group operations are tested from a hall without groups.
    bwtest::UngroupDemo(doc.get());
    SetActiveDocument(doc.get());
    Evaluate();
    ASSERT_EQ(BwCollectProjectors(doc.get()).size(), 4u);
    bd = doc->GetActiveBaseDraw();
    ASSERT_TRUE(bd);
    hosttest::SetViewSize(bd, 960, 540);
    hosttest::LookAt(bd, Vector(0, 600, -900), Vector(0, 200, 1200));
    Rebuild();
  }
  void TearDown() override {
    SetActiveDocument(nullptr);
    doc.reset();
    hosttest::ClearModalServices();
    hosttest::ClearPopups();
    detail::SetDevelopmentCandidates({});
    detail::ResetSharedDatabase();
    SetPluginRootPath({});
    hosttest::PumpMainThread();
  }
  void Evaluate() {
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
  }

  // The rows as the dialog lists them: each group with its members unless folded, then
  // the projectors without a group.
  void Rebuild() {
    rows.clear();
    const std::vector<BaseObject*> projectors = BwCollectProjectors(doc.get());
    auto row = [&](BaseObject* op) {
      ManagerRow r;
      r.object = op;
      r.name = op->GetName().GetUtf8();
      r.switches = BwReadSwitches(op);
      r.selected = op->GetBit(BIT_ACTIVE);
      return r;
    };
    for (const BwGroup& g : BwReadGroups(doc.get())) {
      ManagerRow gr;
      gr.kind = ManagerRowKind::Group;
      gr.name = g.name;
      gr.collapsed = g.collapsed;
      rows.push_back(gr);
      const size_t at = rows.size() - 1;
      for (BaseObject* op : projectors) {
        if (BwReadSwitches(op).group != g.name) continue;
        ++rows[at].memberCount;
        if (!g.collapsed) rows.push_back(row(op)), rows.back().inGroup = true;
      }
    }
    for (BaseObject* op : projectors)
      if (BwReadSwitches(op).group.empty()) rows.push_back(row(op));
  }
  // A context over the current rows, carrying the drag state of the session.
  ManagerContext& Ctx(Int32 qualifiers = 0) {
    ctx = std::make_unique<ManagerContext>(rows);
    ctx->qualifiers = qualifiers;
    ctx->dragging = dragging;
    ctx->targetDragStart = dragStart;
    ctx->targetUndoTaken = undoTaken;
    return *ctx;
  }
  // Takes the drag state back and rebuilds the rows when the operation asked for it.
  void Done() {
    dragging = ctx->dragging;
    dragStart = ctx->targetDragStart;
    undoTaken = ctx->targetUndoTaken;
    note = ctx->note;
    if (ctx->refresh) Rebuild();
  }
  int RowOf(const std::string& name, ManagerRowKind kind = ManagerRowKind::Projector) const {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].name == name && rows[i].kind == kind) return int(i);
    return -1;
  }
  const ManagerRow* Row(const std::string& name, ManagerRowKind kind = ManagerRowKind::Projector) const {
    const int i = RowOf(name, kind);
    return i < 0 ? nullptr : &rows[size_t(i)];
  }
  BaseObject* Projector(const std::string& name) const {
    for (BaseObject* op : BwCollectProjectors(doc.get()))
      if (op->GetName().GetUtf8() == name) return op;
    return nullptr;
  }
  bool Switch(const std::string& name, Int32 id) const {
    const BwSwitches s = BwReadSwitches(Projector(name));
    switch (id) {
      case BW_SWITCH_ACTIVE: return s.active;
      case BW_SWITCH_LAMP: return s.lamp;
      case BW_SWITCH_LOCKED: return s.locked;
      case BW_SWITCH_SOLO: return s.solo;
      case BW_MUTED_BY_SOLO: return s.mutedBySolo;
      default: return false;
    }
  }
  std::string Group(const std::string& name) const { return BwReadSwitches(Projector(name)).group; }
  std::string GroupList() const {
    std::string out;
    for (const BwGroup& g : BwReadGroups(doc.get())) out += (out.empty() ? "" : ",") + g.name + (g.collapsed ? "-" : "");
    return out;
  }
  Float Real(const std::string& name, Int32 id) const { return Projector(name)->GetDataInstance()->GetFloat(id); }
  void Undo() {
    ASSERT_TRUE(doc->DoUndo());
    Rebuild();
  }
  void Redo() {
    ASSERT_TRUE(doc->DoRedo());
    Rebuild();
  }
  // Selects the named projectors as clicks on their rows do (the first new, then added).
  void Select(std::initializer_list<const char*> names) {
    bool first = true;
    for (const char* n : names) {
      mgr::SelectRow(Ctx(first ? 0 : 1), doc.get(), RowOf(n), false);
      Done();
      first = false;
    }
  }

  bwtest::ScratchFolder folder{"manager-ops"};
  bwtest::DocPtr doc;
  BaseDraw* bd = nullptr;
  std::vector<ManagerRow> rows;
  std::unique_ptr<ManagerContext> ctx;
  bool dragging = false;
  Vector dragStart;
  bool undoTaken = false;
  std::string note;
};

TEST_F(ManagerOperationsTest, SwitchingAProjectorOffAndOnIsOneStepEachWay) {
  const int steps = doc->GetUndoStepCount();
  mgr::PaintBegin(Ctx(), doc.get(), Row("Front Centre"), ManagerAction::CellActive);
  Done();
  mgr::PaintEnd(*ctx, doc.get());
  EXPECT_FALSE(Switch("Front Centre", BW_SWITCH_ACTIVE));
  EXPECT_TRUE(Switch("Front Left", BW_SWITCH_ACTIVE));
  EXPECT_FALSE(Row("Front Centre")->switches.active) << "the rows were rebuilt";
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);

  mgr::PaintBegin(Ctx(), doc.get(), Row("Front Centre"), ManagerAction::CellActive);
  Done();
  EXPECT_TRUE(Switch("Front Centre", BW_SWITCH_ACTIVE));
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 2);

  Undo();
  EXPECT_FALSE(Switch("Front Centre", BW_SWITCH_ACTIVE));
  Undo();
  EXPECT_TRUE(Switch("Front Centre", BW_SWITCH_ACTIVE));
  Redo();
  EXPECT_FALSE(Switch("Front Centre", BW_SWITCH_ACTIVE));
  Redo();
  EXPECT_TRUE(Switch("Front Centre", BW_SWITCH_ACTIVE));
}

TEST_F(ManagerOperationsTest, APaintStrokeOverThreeRowsUndoesAtOnce) {
  const int steps = doc->GetUndoStepCount();
  const int draws = hosttest::DrawViewsCount();
  mgr::PaintBegin(Ctx(), doc.get(), Row("Front Left"), ManagerAction::CellLamp);
  Done();
  ASSERT_FALSE(Switch("Front Left", BW_SWITCH_LAMP));
  for (const char* name : {"Front Centre", "Front Right"}) {
    mgr::PaintSet(Ctx(), doc.get(), Row(name), ManagerAction::CellLamp, false);
    Done();
  }
  mgr::PaintEnd(*ctx, doc.get());
  for (const char* name : {"Front Left", "Front Centre", "Front Right"}) EXPECT_FALSE(Switch(name, BW_SWITCH_LAMP)) << name;
  EXPECT_TRUE(Switch("Side Stack", BW_SWITCH_LAMP));
  EXPECT_GE(hosttest::DrawViewsCount(), draws + 2) << "the views follow the stroke";
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  Undo();
  for (const char* name : {"Front Left", "Front Centre", "Front Right"}) EXPECT_TRUE(Switch(name, BW_SWITCH_LAMP)) << name;
  Redo();
  for (const char* name : {"Front Left", "Front Centre", "Front Right"}) EXPECT_FALSE(Switch(name, BW_SWITCH_LAMP)) << name;
}

TEST_F(ManagerOperationsTest, SoloMutesTheOthersAndUndoBringsThemBack) {
  mgr::PaintBegin(Ctx(), doc.get(), Row("Side Stack"), ManagerAction::CellSolo);
  Done();
  EXPECT_TRUE(Switch("Side Stack", BW_SWITCH_SOLO));
  EXPECT_FALSE(Switch("Side Stack", BW_MUTED_BY_SOLO));
  for (const char* name : {"Front Left", "Front Centre", "Front Right"}) {
    EXPECT_TRUE(Switch(name, BW_MUTED_BY_SOLO)) << name;
    EXPECT_FALSE(BwProjectorEmits(Projector(name))) << name;
  }
  Undo();
  for (const char* name : {"Front Left", "Front Centre", "Front Right", "Side Stack"}) {
    EXPECT_FALSE(Switch(name, BW_SWITCH_SOLO)) << name;
    EXPECT_FALSE(Switch(name, BW_MUTED_BY_SOLO)) << name;
  }
  Redo();
  EXPECT_TRUE(Switch("Side Stack", BW_SWITCH_SOLO));
  EXPECT_TRUE(Switch("Front Left", BW_MUTED_BY_SOLO));

  // Clicking it again ends the solo: nobody is muted.
  mgr::PaintBegin(Ctx(), doc.get(), Row("Side Stack"), ManagerAction::CellSolo);
  Done();
  for (const char* name : {"Front Left", "Side Stack"}) EXPECT_FALSE(Switch(name, BW_MUTED_BY_SOLO)) << name;
}

TEST_F(ManagerOperationsTest, LockedProjectorsRefuseChangesWithTheNote) {
  mgr::PaintBegin(Ctx(), doc.get(), Row("Front Left"), ManagerAction::CellLock);
  Done();
  ASSERT_TRUE(Switch("Front Left", BW_SWITCH_LOCKED));
  const int steps = doc->GetUndoStepCount();
  const Float width = Real("Front Left", PROJ_IMAGE_WIDTH);

  mgr::BeginValueDrag(Ctx(), doc.get(), Row("Front Left"));
  Done();
  EXPECT_FALSE(dragging);
  EXPECT_EQ(note, "Locked -- unlock the row to change it");
  mgr::DragSize(Ctx(), doc.get(), Row("Front Left"), 100);
  Done();
  EXPECT_EQ(Real("Front Left", PROJ_IMAGE_WIDTH), width);

  mgr::PaintBegin(Ctx(), doc.get(), Row("Front Left"), ManagerAction::CellActive);
  Done();
  EXPECT_EQ(note, kManagerLockedNote);
  EXPECT_TRUE(Switch("Front Left", BW_SWITCH_ACTIVE));

  for (auto op : {mgr::ResetBanking, mgr::BeginTargetDrag, mgr::PickColor}) {
    op(Ctx(), doc.get(), Row("Front Left"));
    Done();
    EXPECT_EQ(note, kManagerLockedNote);
  }
  EXPECT_TRUE(hosttest::ColorChoosers().empty());
  EXPECT_EQ(doc->GetUndoStepCount(), steps) << "a refusal records nothing";

  // "CUT ALL" leaves the locked one alight, so a second press does not bring the rest back.
  mgr::CutAll(Ctx(), doc.get());
  Done();
  EXPECT_TRUE(Switch("Front Left", BW_SWITCH_ACTIVE));
  for (const char* name : {"Front Centre", "Front Right", "Side Stack"}) EXPECT_FALSE(Switch(name, BW_SWITCH_ACTIVE));
  mgr::CutAll(Ctx(), doc.get());
  Done();
  EXPECT_FALSE(Switch("Front Centre", BW_SWITCH_ACTIVE));
  Undo();
  EXPECT_TRUE(Switch("Front Centre", BW_SWITCH_ACTIVE));
}

TEST_F(ManagerOperationsTest, ASizeDragIsOneStepAndEscapeTakesItBack) {
  const Float start = Real("Front Centre", PROJ_IMAGE_WIDTH);
  ASSERT_GT(start, 100);
  const int steps = doc->GetUndoStepCount();
  const int draws = hosttest::DrawViewsCount();
  const Int32 wider = mgr::SizeDragValue(start, 5);
  EXPECT_EQ(wider, Int32(start * 1.04 + 0.5));

  mgr::BeginValueDrag(Ctx(), doc.get(), Row("Front Centre"));
  Done();
  ASSERT_TRUE(dragging);
  for (double d : {1.0, 3.0, 5.0}) {
    mgr::DragSize(Ctx(), doc.get(), Row("Front Centre"), mgr::SizeDragValue(start, d));
    Done();
  }
  mgr::EndValueDrag(Ctx(), doc.get(), false);
  Done();
  EXPECT_FALSE(dragging);
  EXPECT_NEAR(Real("Front Centre", PROJ_IMAGE_WIDTH), wider, 1e-6);
  EXPECT_NEAR(Row("Front Centre")->switches.screenWidth, wider, 1e-6);
  EXPECT_GE(hosttest::DrawViewsCount(), draws + 3) << "the viewport follows each step";
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  Undo();
  EXPECT_NEAR(Real("Front Centre", PROJ_IMAGE_WIDTH), start, 1e-9);
  Redo();
  EXPECT_NEAR(Real("Front Centre", PROJ_IMAGE_WIDTH), wider, 1e-6);
  Undo();

  // Escape: the projector is as it was and there is no step to undo.
  mgr::BeginValueDrag(Ctx(), doc.get(), Row("Front Centre"));
  Done();
  mgr::DragSize(Ctx(), doc.get(), Row("Front Centre"), mgr::SizeDragValue(start, -10));
  Done();
  EXPECT_NEAR(Real("Front Centre", PROJ_IMAGE_WIDTH), std::floor(start * 0.92 + 0.5), 1e-6);
  mgr::EndValueDrag(Ctx(), doc.get(), true);
  Done();
  EXPECT_NEAR(Real("Front Centre", PROJ_IMAGE_WIDTH), start, 1e-9);
  EXPECT_EQ(doc->GetUndoStepCount(), steps);
}

TEST_F(ManagerOperationsTest, ABankingDragIsOneStepAndEscapeTakesItBack) {
  const Float start = Real("Front Right", PROJ_BANKING);
  const int steps = doc->GetUndoStepCount();
  const double startDegrees = start * 180 / std::numbers::pi;
  mgr::BeginValueDrag(Ctx(), doc.get(), Row("Front Right"));
  Done();
  for (double d : {30.0, 90.0}) {
    mgr::DragValue(Ctx(), doc.get(), Row("Front Right"), PROJ_BANKING,
                   ManagerBankingRadians(mgr::BankingDragValue(startDegrees, d)));
    Done();
  }
  mgr::EndValueDrag(Ctx(), doc.get(), false);
  Done();
  EXPECT_NEAR(Real("Front Right", PROJ_BANKING), start + std::numbers::pi / 4, 1e-4);
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  Undo();
  EXPECT_NEAR(Real("Front Right", PROJ_BANKING), start, 1e-12);
  Redo();
  EXPECT_NEAR(Real("Front Right", PROJ_BANKING), start + std::numbers::pi / 4, 1e-4);

  // The reset is a step of its own.
  mgr::ResetBanking(Ctx(), doc.get(), Row("Front Right"));
  Done();
  EXPECT_EQ(Real("Front Right", PROJ_BANKING), 0.0);
  Undo();
  EXPECT_NEAR(Real("Front Right", PROJ_BANKING), start + std::numbers::pi / 4, 1e-4);

  mgr::BeginValueDrag(Ctx(), doc.get(), Row("Front Right"));
  Done();
  mgr::DragValue(Ctx(), doc.get(), Row("Front Right"), PROJ_BANKING, 0.3);
  Done();
  mgr::EndValueDrag(Ctx(), doc.get(), true);
  Done();
  EXPECT_NEAR(Real("Front Right", PROJ_BANKING), start + std::numbers::pi / 4, 1e-4);
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
}

TEST_F(ManagerOperationsTest, DragValuesStayWithinRangeForAnyStartAndTravel) {
  struct Case {
    double s0, d;
    Int32 size;
  };
  const Case sizes[] = {
      {400, 50, 560}, {400, -200, 20}, {10, -150, 1}, {400, 0, 400}, {1e300, 10, INT_MAX},
      {NAN, 10, 1},   {400, INFINITY, 1}, {-50, 10, 1},
  };
  for (const Case& c : sizes) EXPECT_EQ(mgr::SizeDragValue(c.s0, c.d), c.size) << c.s0 << " " << c.d;
  struct Bank {
    double s0, d;
    Int32 hundredths;
  };
  const Bank banks[] = {
      {5.7296, 3, 722}, {0, 90, 4500}, {0, -3, -150}, {1e30, 0, INT_MAX}, {-1e30, 0, INT_MIN}, {NAN, 0, 0},
  };
  for (const Bank& b : banks) EXPECT_EQ(mgr::BankingDragValue(b.s0, b.d), b.hundredths) << b.s0 << " " << b.d;

  // A width or banking that is not a number changes nothing.
  const Float width = Real("Front Left", PROJ_IMAGE_WIDTH);
  mgr::BeginValueDrag(Ctx(), doc.get(), Row("Front Left"));
  Done();
  mgr::DragSize(Ctx(), doc.get(), Row("Front Left"), NAN);
  Done();
  mgr::DragValue(Ctx(), doc.get(), Row("Front Left"), PROJ_BANKING, INFINITY);
  Done();
  mgr::EndValueDrag(Ctx(), doc.get(), false);
  Done();
  EXPECT_EQ(Real("Front Left", PROJ_IMAGE_WIDTH), width);
  EXPECT_TRUE(std::isfinite(Real("Front Left", PROJ_BANKING)));
}

TEST_F(ManagerOperationsTest, GroupRenameReorderAndDeleteEachUndoWithTheGroupList) {
  Select({"Front Left", "Front Right"});
  ASSERT_TRUE(Row("Front Left")->selected && Row("Front Right")->selected);
  const int steps = doc->GetUndoStepCount();

  // Group the two.
  hosttest::QueueRenameAnswer("Pair");
  mgr::GroupSelection(Ctx(), doc.get());
  Done();
  ASSERT_EQ(hosttest::RenameBoxes().size(), 1u);
  EXPECT_EQ(hosttest::RenameBoxes()[0].opened, "Group");
  EXPECT_EQ(GroupList(), "Pair");
  EXPECT_EQ(Group("Front Left"), "Pair");
  EXPECT_EQ(Group("Front Right"), "Pair");
  EXPECT_EQ(Group("Front Centre"), "");
  ASSERT_GE(RowOf("Pair", ManagerRowKind::Group), 0);
  EXPECT_EQ(Row("Pair", ManagerRowKind::Group)->memberCount, 2);
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  Undo();
  EXPECT_EQ(GroupList(), "") << "the list goes back with the members";
  EXPECT_EQ(Group("Front Left"), "");
  Redo();
  EXPECT_EQ(GroupList(), "Pair");
  EXPECT_EQ(Group("Front Right"), "Pair");

  // Rename it in place.
  mgr::CommitRename(Ctx(), doc.get(), RowOf("Pair", ManagerRowKind::Group), "Wall");
  Done();
  EXPECT_EQ(GroupList(), "Wall");
  EXPECT_EQ(Group("Front Left"), "Wall");
  Undo();
  EXPECT_EQ(GroupList(), "Pair") << "no stray group row under either name";
  EXPECT_EQ(Group("Front Right"), "Pair");
  Redo();
  EXPECT_EQ(GroupList(), "Wall");
  EXPECT_EQ(Group("Front Right"), "Wall");

  // A second group, then reorder.
  Select({"Side Stack"});
  hosttest::QueueRenameAnswer("Side");
  mgr::GroupSelection(Ctx(), doc.get());
  Done();
  EXPECT_EQ(GroupList(), "Wall,Side");
  mgr::MoveGroup(Ctx(), doc.get(), "Side", -1);
  Done();
  EXPECT_EQ(GroupList(), "Side,Wall");
  EXPECT_LT(RowOf("Side", ManagerRowKind::Group), RowOf("Wall", ManagerRowKind::Group));
  mgr::MoveGroup(Ctx(), doc.get(), "Side", -1);  // already first
  Done();
  Undo();
  EXPECT_EQ(GroupList(), "Wall,Side");
  Redo();
  EXPECT_EQ(GroupList(), "Side,Wall");

  // Delete it: its members stay, ungrouped.
  const int before = doc->GetUndoStepCount();
  mgr::DeleteGroup(Ctx(), doc.get(), "Wall");
  Done();
  EXPECT_EQ(GroupList(), "Side");
  EXPECT_EQ(Group("Front Left"), "");
  EXPECT_EQ(Group("Front Right"), "");
  EXPECT_EQ(BwCollectProjectors(doc.get()).size(), 4u);
  EXPECT_EQ(doc->GetUndoStepCount(), before + 1);
  Undo();
  EXPECT_EQ(GroupList(), "Side,Wall");
  EXPECT_EQ(Group("Front Left"), "Wall");
  Redo();
  EXPECT_EQ(GroupList(), "Side");
  EXPECT_EQ(Group("Front Right"), "");
}

TEST_F(ManagerOperationsTest, RenamingAGroupOntoAnotherMergesThem) {
  for (auto [who, name] : {std::pair{"Front Left", "A"}, {"Front Right", "A"}, {"Side Stack", "B"}}) {
    Select({who});
    hosttest::QueueRenameAnswer(name);
    mgr::GroupSelection(Ctx(), doc.get());
    Done();
  }
  mgr::ToggleCollapse(Ctx(), doc.get(), "B");
  Done();
  ASSERT_EQ(GroupList(), "A,B-");
  mgr::CommitRename(Ctx(), doc.get(), RowOf("A", ManagerRowKind::Group), "B");
  Done();
  EXPECT_EQ(GroupList(), "B-") << "one entry, in B's place and fold";
  for (const char* name : {"Front Left", "Front Right", "Side Stack"}) EXPECT_EQ(Group(name), "B") << name;
  Undo();
  EXPECT_EQ(GroupList(), "A,B-");
  EXPECT_EQ(Group("Front Left"), "A");
  EXPECT_EQ(Group("Side Stack"), "B");
}

TEST_F(ManagerOperationsTest, AFoldedGroupRowActsOnAllItsMembers) {
  Select({"Front Left", "Front Centre"});
  hosttest::QueueRenameAnswer("Pair");
  mgr::GroupSelection(Ctx(), doc.get());
  Done();
  mgr::ToggleCollapse(Ctx(), doc.get(), "Pair");
  Done();
  ASSERT_EQ(RowOf("Front Left"), -1) << "folded away";
  const int steps = doc->GetUndoStepCount();
  mgr::PaintBegin(Ctx(), doc.get(), Row("Pair", ManagerRowKind::Group), ManagerAction::CellActive);
  Done();
  EXPECT_FALSE(Switch("Front Left", BW_SWITCH_ACTIVE));
  EXPECT_FALSE(Switch("Front Centre", BW_SWITCH_ACTIVE));
  EXPECT_TRUE(Switch("Front Right", BW_SWITCH_ACTIVE));
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1) << "folding recorded nothing";

  // Clicking the folded group selects its members.
  mgr::SelectRow(Ctx(), doc.get(), RowOf("Pair", ManagerRowKind::Group), false);
  Done();
  EXPECT_TRUE(Projector("Front Left")->GetBit(BIT_ACTIVE));
  EXPECT_TRUE(Projector("Front Centre")->GetBit(BIT_ACTIVE));
  EXPECT_FALSE(Projector("Side Stack")->GetBit(BIT_ACTIVE));
}

TEST_F(ManagerOperationsTest, DropsAndTheRowMenuMoveTheSelectionAndPruneEmptyGroups) {
  Select({"Side Stack"});
  hosttest::QueueRenameAnswer("Side");
  mgr::GroupSelection(Ctx(), doc.get());
  Done();
  Select({"Front Left", "Front Right"});
  hosttest::QueueRenameAnswer("Front");
  mgr::GroupSelection(Ctx(), doc.get());
  Done();
  ASSERT_EQ(GroupList(), "Side,Front");

  // The menu of a projector row lists every group.
  hosttest::ClearPopups();
  hosttest::QueuePopupAnswer(MenuId(ManagerMenu::MoveToFirst));  // "Side"
  Select({"Side Stack"});
  ManagerContext& c = Ctx();
  mgr::ShowRowMenu(c, doc.get(), RowOf("Side Stack"));
  Done();
  ASSERT_EQ(hosttest::ShownPopups().size(), 1u);
  EXPECT_TRUE(hosttest::ShownPopups()[0].atMouse);
  EXPECT_EQ(hosttest::PopupOutline(hosttest::ShownPopups()[0]),
            "900100 Rename...\n---\n900106 Move to \"Side\"\n900107 Move to \"Front\"\n900102 Remove from group\n");

  // Drop one of two selected rows onto the ungrouped Front Centre: both leave "Front",
  // which no one carries any more and goes, in the same step.
  Select({"Front Left", "Front Right"});
  const int steps = doc->GetUndoStepCount();
  mgr::DropRow(Ctx(), doc.get(), Row("Front Left"), RowOf("Front Centre"));
  Done();
  EXPECT_EQ(Group("Front Left"), "");
  EXPECT_EQ(Group("Front Right"), "");
  EXPECT_EQ(GroupList(), "Side");
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  Undo();
  EXPECT_EQ(GroupList(), "Side,Front");
  EXPECT_EQ(Group("Front Right"), "Front");

  // "Move to" from the menu, and "Rename group..." hands the row to the in-place editor.
  hosttest::QueuePopupAnswer(MenuId(ManagerMenu::MoveToFirst));
  mgr::ShowRowMenu(Ctx(), doc.get(), RowOf("Front Left"));
  Done();
  EXPECT_EQ(Group("Front Left"), "Side");
  EXPECT_EQ(Group("Front Right"), "Side");
  EXPECT_EQ(GroupList(), "Side");
  hosttest::QueuePopupAnswer(MenuId(ManagerMenu::Rename));
  mgr::ShowRowMenu(Ctx(), doc.get(), RowOf("Side", ManagerRowKind::Group));
  EXPECT_EQ(ctx->beginEdit, RowOf("Side", ManagerRowKind::Group));
  EXPECT_EQ(hosttest::PopupOutline(hosttest::ShownPopups().back()),
            "900100 Rename group...\n900101 Select members\n900104 Move up\n900105 Move down\n900103 Delete group\n");

  // A dismissed menu changes nothing.
  const int now = doc->GetUndoStepCount();
  mgr::ShowRowMenu(Ctx(), doc.get(), RowOf("Front Left"));
  Done();
  EXPECT_EQ(doc->GetUndoStepCount(), now);
}

TEST_F(ManagerOperationsTest, RowsOfDeletedProjectorsChangeNothing) {
  Select({"Front Left", "Front Right"});
  const std::vector<ManagerRow> stale = rows;
  BaseObject* gone = Projector("Front Left");
  gone->Remove();
  BaseObject::Free(gone);
  rows = stale;  // the list still shows it until the next refresh
  const int steps = doc->GetUndoStepCount();
  EXPECT_TRUE(mgr::Targets(Ctx(), doc.get(), *Row("Front Left")).empty());
  // Its selected neighbour stands alone now.
  EXPECT_EQ(mgr::Targets(Ctx(), doc.get(), *Row("Front Right")), std::vector<BaseObject*>{Projector("Front Right")});
  for (ManagerAction column : {ManagerAction::CellActive, ManagerAction::CellLock, ManagerAction::CellSolo}) {
    mgr::PaintBegin(Ctx(), doc.get(), Row("Front Left"), column);
    rows = stale;
  }
  mgr::BeginValueDrag(Ctx(), doc.get(), Row("Front Left"));
  EXPECT_FALSE(ctx->dragging);
  mgr::LookThrough(Ctx(), doc.get(), Row("Front Left"));
  mgr::DropRow(Ctx(), doc.get(), Row("Front Left"), -1);
  mgr::ApplyRename(Ctx(), doc.get(), *Row("Front Left"), "X");
  EXPECT_EQ(doc->GetUndoStepCount(), steps);
}

TEST_F(ManagerOperationsTest, LookThroughUsesTheProjectorsCamera) {
  mgr::LookThrough(Ctx(), doc.get(), Row("Front Centre"));
  Done();
  BaseObject* camera = bd->GetSceneCamera(doc.get());
  ASSERT_TRUE(camera);
  EXPECT_NE(camera, Projector("Front Centre"));
  EXPECT_EQ(camera, FindProjectorCameraInCache(Projector("Front Centre")->GetCache()));
  EXPECT_EQ(camera->GetType(), Ocamera);
  // Through it, the middle of the view lies on the projector's image on the front wall.
  const Vector centre = bd->SW(Vector(480, 270, 832));
  EXPECT_NEAR(centre.z, 1600, 40);
  EXPECT_NEAR(centre.x, 0, 40);

  mgr::LookThrough(Ctx(), doc.get(), Row("Front Centre"));
  Done();
  EXPECT_EQ(bd->GetSceneCamera(doc.get()), bd->GetEditorCamera());
}

TEST_F(ManagerOperationsTest, ATargetDragIsOneStepFromBeforeThePress) {
  BaseObject* op = Projector("Front Right");
  const Matrix before = op->GetMg();
  Vector target;
  ASSERT_TRUE(ProjectorGetTargetWorld(op, target));
  const int steps = doc->GetUndoStepCount();

  mgr::BeginTargetDrag(Ctx(), doc.get(), Row("Front Right"));
  Done();
  ASSERT_TRUE(dragging) << note;
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1) << "taken before the aim";
  EXPECT_TRUE(op->GetBit(BIT_ACTIVE));
  for (int dx : {10, 25, 40}) {
    mgr::MoveTargetDrag(Ctx(), doc.get(), Row("Front Right"), dx, 0);
    Done();
  }
  mgr::EndTargetDrag(Ctx(), doc.get(), false);
  Done();
  EXPECT_FALSE(dragging);
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  Evaluate();
  Vector moved;
  ASSERT_TRUE(ProjectorGetTargetWorld(op, moved));
  const Vector screenBefore = bd->WS(target), screenAfter = bd->WS(moved);
  EXPECT_NEAR(screenAfter.x - screenBefore.x, 40, 1.5);
  EXPECT_NEAR(screenAfter.y, screenBefore.y, 1.5);

  Undo();
  EXPECT_LT((op->GetMg().off - before.off).GetLength(), 1e-6) << "back to before the press";
  Redo();
  Evaluate();
  ASSERT_TRUE(ProjectorGetTargetWorld(op, moved));
  EXPECT_NEAR(bd->WS(moved).x - screenBefore.x, 40, 1.5);
  Undo();

  // Escape takes the drag back whole.
  mgr::BeginTargetDrag(Ctx(), doc.get(), Row("Front Right"));
  Done();
  mgr::MoveTargetDrag(Ctx(), doc.get(), Row("Front Right"), -60, 20);
  Done();
  mgr::EndTargetDrag(Ctx(), doc.get(), true);
  Done();
  EXPECT_LT((op->GetMg().off - before.off).GetLength(), 1e-6);
  EXPECT_EQ(doc->GetUndoStepCount(), steps);
}

TEST_F(ManagerOperationsTest, ATargetBehindTheViewIsNotDragged) {
  // The eye in the front wall looking back into the hall: every target lies behind it.
  hosttest::LookAt(bd, Vector(0, 200, 1650), Vector(0, 200, 2500));
  const Matrix before = Projector("Front Left")->GetMg();
  const int steps = doc->GetUndoStepCount();
  mgr::BeginTargetDrag(Ctx(), doc.get(), Row("Front Left"));
  Done();
  EXPECT_FALSE(dragging);
  EXPECT_EQ(note, "The target is behind the view -- turn the view to drag it");
  mgr::MoveTargetDrag(Ctx(), doc.get(), Row("Front Left"), 30, 30);
  Done();
  EXPECT_EQ(Projector("Front Left")->GetMg().off, before.off);
  EXPECT_EQ(doc->GetUndoStepCount(), steps);
}

TEST_F(ManagerOperationsTest, APickedColourGoesToTheUnlockedSelection) {
  Select({"Front Left", "Front Centre", "Front Right"});
  mgr::PaintBegin(Ctx(), doc.get(), Row("Front Right"), ManagerAction::CellLock);  // locks all three
  Done();
  mgr::PaintSet(Ctx(), doc.get(), Row("Front Left"), ManagerAction::CellLock, false);
  Done();
  mgr::PaintSet(Ctx(), doc.get(), Row("Front Centre"), ManagerAction::CellLock, false);
  Done();
  ASSERT_TRUE(Switch("Front Right", BW_SWITCH_LOCKED));
  ASSERT_FALSE(Switch("Front Left", BW_SWITCH_LOCKED));
  const Vector right = Projector("Front Right")->GetDataInstance()->GetVector(PROJ_COLOUR);

  hosttest::QueueColorAnswer(std::nullopt);
  const int steps = doc->GetUndoStepCount();
  mgr::PickColor(Ctx(), doc.get(), Row("Front Left"));
  Done();
  EXPECT_EQ(doc->GetUndoStepCount(), steps) << "cancelled";

  hosttest::QueueColorAnswer(maxon::Vec3(0.2, 0.6, 0.9));
  mgr::PickColor(Ctx(), doc.get(), Row("Front Left"));
  Done();
  for (const char* name : {"Front Left", "Front Centre"})
    EXPECT_EQ(Projector(name)->GetDataInstance()->GetVector(PROJ_COLOUR), Vector(0.2, 0.6, 0.9)) << name;
  EXPECT_EQ(Projector("Front Right")->GetDataInstance()->GetVector(PROJ_COLOUR), right);
  Undo();
  EXPECT_NE(Projector("Front Left")->GetDataInstance()->GetVector(PROJ_COLOUR), Vector(0.2, 0.6, 0.9));
}

} // namespace

namespace {

TEST_F(ManagerOperationsTest, OperationsThatChangeNothingRecordNothing) {
  Select({"Front Left"});
  hosttest::QueueRenameAnswer("Pair");
  mgr::GroupSelection(Ctx(), doc.get());
  Done();
  const int steps = doc->GetUndoStepCount();
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"joining the group it is in", [&] {
         hosttest::QueueRenameAnswer("Pair");
         mgr::GroupSelection(Ctx(), doc.get());
       }},
      {"a cancelled group name", [&] { mgr::GroupSelection(Ctx(), doc.get()); }},
      {"an empty group name", [&] {
         hosttest::QueueRenameAnswer("");
         mgr::GroupSelection(Ctx(), doc.get());
       }},
      {"removing an ungrouped projector from its group", [&] {
         hosttest::QueuePopupAnswer(MenuId(ManagerMenu::RemoveFromGroup));
         mgr::ShowRowMenu(Ctx(), doc.get(), RowOf("Side Stack"));
       }},
      {"moving a projector into its own group", [&] {
         hosttest::QueuePopupAnswer(MenuId(ManagerMenu::MoveToFirst));
         mgr::ShowRowMenu(Ctx(), doc.get(), RowOf("Front Left"));
       }},
      {"deleting a group that does not exist", [&] { mgr::DeleteGroup(Ctx(), doc.get(), "Nowhere"); }},
      {"moving the only group down", [&] { mgr::MoveGroup(Ctx(), doc.get(), "Pair", 1); }},
      {"renaming a group to its own name", [&] { mgr::CommitRename(Ctx(), doc.get(), RowOf("Pair", ManagerRowKind::Group), "Pair"); }},
      {"renaming to nothing", [&] { mgr::CommitRename(Ctx(), doc.get(), RowOf("Front Left"), ""); }},
      {"a rename of no row", [&] { mgr::CommitRename(Ctx(), doc.get(), 99, "X"); }},
      {"a drop onto the row's own group", [&] { mgr::DropRow(Ctx(), doc.get(), Row("Front Left"), RowOf("Pair", ManagerRowKind::Group)); }},
      {"a paint stroke on a group's lock", [&] { mgr::PaintBegin(Ctx(), doc.get(), Row("Pair", ManagerRowKind::Group), ManagerAction::CellLock); }},
      {"a click outside the rows", [&] { mgr::SelectRow(Ctx(), doc.get(), -1, false); }},
  };
  for (const Case& c : cases) {
    c.run();
    Done();
    EXPECT_EQ(doc->GetUndoStepCount(), steps) << c.what;
    EXPECT_EQ(GroupList(), "Pair") << c.what;
    EXPECT_EQ(Group("Front Left"), "Pair") << c.what;
  }
}

TEST_F(ManagerOperationsTest, CutAllInADarkSceneSwitchesEverythingBackOn) {
  for (BaseObject* op : BwCollectProjectors(doc.get())) BwSetSwitch(op, BW_SWITCH_LAMP, false);
  Projector("Side Stack")->GetDataInstance()->SetBool(BW_SWITCH_ACTIVE, false);
  Rebuild();
  mgr::CutAll(Ctx(), doc.get());
  Done();
  for (BaseObject* op : BwCollectProjectors(doc.get())) {
    EXPECT_TRUE(BwReadSwitches(op).active);
    EXPECT_FALSE(BwReadSwitches(op).lamp) << "lamps stay as they were";
  }
  Undo();
  EXPECT_FALSE(Switch("Side Stack", BW_SWITCH_ACTIVE));
}

} // namespace
