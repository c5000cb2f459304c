// A session in the open Projector Manager on the demo hall: the window's operations
// switch, solo, resize, bank, group, rename, reorder and delete, the rows and the header
// follow, and each change is undone and redone with the host's undo.
#include "manager_fixture.h"

#include "host_testing_view.h"
#include "manager/manager_operations.h"
#include "settings/projector_params.h"

#include <numbers>

namespace {

using namespace cinema;

class ManagerOperationSession : public bwtest::ManagerWindowTest {
protected:
  ManagerRow* RowNamed(const std::string& name, ManagerRowKind kind = ManagerRowKind::Projector) {
    for (ManagerRow& r : dialog.rows)
      if (r.name == name && r.kind == kind) return &r;
    ADD_FAILURE() << "no row " << name;
    return nullptr;
  }
  int IndexOf(const std::string& name, ManagerRowKind kind = ManagerRowKind::Projector) {
    for (size_t i = 0; i < dialog.rows.size(); ++i)
      if (dialog.rows[i].name == name && dialog.rows[i].kind == kind) return int(i);
    return -1;
  }
  // Undo or redo as the host's commands do: the window hears of it at its next tick.
  void Undo() {
    ASSERT_TRUE(doc->DoUndo());
    Tick();
  }
  void Redo() {
    ASSERT_TRUE(doc->DoRedo());
    Tick();
  }
  void Tick() {
    dialog.CoreMessage(EVMSG_CHANGE, BaseContainer());
    dialog.Timer(BaseContainer());
  }
  std::string Names() {
    std::string out;
    for (const ManagerRow& r : dialog.rows) out += (r.IsGroup() ? "[" + r.name + "]" : r.name) + ";";
    return out;
  }
  Float Real(const char* name, Int32 id) { return Find(name)->GetDataInstance()->GetFloat(id); }
};

TEST_F(ManagerOperationSession, SwitchOffAndOnAndSoloFollowInTheHeader) {
  Open();
  ASSERT_EQ(dialog.Header().onCount, 4);
  dialog.PaintBegin(doc, RowNamed("Front Centre"), ManagerAction::CellActive);
  EXPECT_FALSE(RowNamed("Front Centre")->switches.active);
  EXPECT_EQ(dialog.Header().onCount, 3);
  dialog.PaintBegin(doc, RowNamed("Front Centre"), ManagerAction::CellActive);
  EXPECT_EQ(dialog.Header().onCount, 4);
  Undo();
  EXPECT_FALSE(RowNamed("Front Centre")->switches.active);
  EXPECT_EQ(dialog.Header().onCount, 3);
  Redo();
  EXPECT_TRUE(RowNamed("Front Centre")->switches.active);

  dialog.PaintBegin(doc, RowNamed("Side Stack"), ManagerAction::CellSolo);
  EXPECT_TRUE(RowNamed("Side Stack")->switches.solo);
  EXPECT_TRUE(RowNamed("Front Left")->switches.mutedBySolo);
  EXPECT_EQ(dialog.Header().onCount, 1);
  Undo();
  EXPECT_FALSE(RowNamed("Front Left")->switches.mutedBySolo);
  EXPECT_EQ(dialog.Header().onCount, 4);
  Redo();
  EXPECT_EQ(dialog.Header().onCount, 1);
}

TEST_F(ManagerOperationSession, LockedRowsShowTheNoteInTheFooter) {
  ArrangeDemo();  // Front Left locked
  Open();
  dialog.BeginValueDrag(doc, RowNamed("Front Left"));
  EXPECT_FALSE(dialog.dragging);
  EXPECT_EQ(dialog.Footer().note, kManagerLockedNote);
}

TEST_F(ManagerOperationSession, SizeAndBankingDragsFollowInTheRowsAndEscapeRestores) {
  Open();
  const Float width = Real("Front Left", PROJ_IMAGE_WIDTH);
  const Float banking = Real("Front Left", PROJ_BANKING);
  const int steps = doc->GetUndoStepCount();

  dialog.BeginValueDrag(doc, RowNamed("Front Left"));
  ASSERT_TRUE(dialog.dragging);
  dialog.DragSize(doc, RowNamed("Front Left"), mgr::SizeDragValue(width, -5));
  EXPECT_NEAR(RowNamed("Front Left")->switches.screenWidth, std::floor(width * 0.96 + 0.5), 1e-6);
  dialog.EndValueDrag();
  EXPECT_FALSE(dialog.dragging);
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);

  const double degrees = banking * 180 / std::numbers::pi;
  dialog.BeginValueDrag(doc, RowNamed("Front Left"));
  dialog.DragValue(doc, RowNamed("Front Left"), PROJ_BANKING, ManagerBankingRadians(mgr::BankingDragValue(degrees, 20)));
  EXPECT_NEAR(RowNamed("Front Left")->switches.banking, banking + 10 * std::numbers::pi / 180, 1e-4);
  dialog.EndValueDrag(true);  // Escape
  EXPECT_NEAR(RowNamed("Front Left")->switches.banking, banking, 1e-12);
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);

  Undo();
  EXPECT_NEAR(RowNamed("Front Left")->switches.screenWidth, width, 1e-9);
  Redo();
  EXPECT_NEAR(RowNamed("Front Left")->switches.screenWidth, std::floor(width * 0.96 + 0.5), 1e-6);
}

TEST_F(ManagerOperationSession, GroupRenameReorderAndDeleteWithUndoAndRedo) {
  Open();
  ASSERT_EQ(Names(), "Front Left;Front Centre;Front Right;Side Stack;");

  // Select two rows (the second with Shift) and group them.
  dialog.SelectRow(doc, IndexOf("Front Left"), false);
  dialog.List().lastQualifier = 1;
  dialog.SelectRow(doc, IndexOf("Front Right"), false);
  dialog.List().lastQualifier = 0;
  ASSERT_TRUE(dialog.Footer().buttons[0].enabled);
  hosttest::QueueRenameAnswer("Wall");
  dialog.GroupSelection(doc);
  EXPECT_EQ(Names(), "[Wall];Front Left;Front Right;Front Centre;Side Stack;");
  Undo();
  EXPECT_EQ(Names(), "Front Left;Front Centre;Front Right;Side Stack;");
  Redo();
  EXPECT_EQ(Names(), "[Wall];Front Left;Front Right;Front Centre;Side Stack;");

  // Rename it in place: double-click opens the field, the typed text commits.
  dialog.List().BeginEdit(IndexOf("Wall", ManagerRowKind::Group));
  ASSERT_TRUE(dialog.List().Renaming());
  dialog.List().edit.text = "Front Wall";
  dialog.CommitRename(doc, IndexOf("Wall", ManagerRowKind::Group));
  EXPECT_FALSE(dialog.List().Renaming());
  EXPECT_EQ(Names(), "[Front Wall];Front Left;Front Right;Front Centre;Side Stack;");
  Undo();
  EXPECT_EQ(Names(), "[Wall];Front Left;Front Right;Front Centre;Side Stack;");
  Redo();
  EXPECT_EQ(Names(), "[Front Wall];Front Left;Front Right;Front Centre;Side Stack;");

  // A second group from the row menu's rename box, then move it up.
  dialog.SelectRow(doc, IndexOf("Side Stack"), false);
  hosttest::QueueRenameAnswer("Side");
  dialog.GroupSelection(doc);
  EXPECT_EQ(Names(), "[Front Wall];Front Left;Front Right;[Side];Side Stack;Front Centre;");
  hosttest::QueuePopupAnswer(MenuId(ManagerMenu::MoveUp));
  dialog.ShowRowMenu(doc, *RowNamed("Side", ManagerRowKind::Group));
  EXPECT_EQ(Names(), "[Side];Side Stack;[Front Wall];Front Left;Front Right;Front Centre;");
  Undo();
  EXPECT_EQ(Names(), "[Front Wall];Front Left;Front Right;[Side];Side Stack;Front Centre;");
  Redo();
  EXPECT_EQ(Names(), "[Side];Side Stack;[Front Wall];Front Left;Front Right;Front Centre;");

  // Delete "Front Wall" from its menu: its projectors stay, ungrouped.
  hosttest::QueuePopupAnswer(MenuId(ManagerMenu::DeleteGroup));
  dialog.ShowRowMenu(doc, *RowNamed("Front Wall", ManagerRowKind::Group));
  EXPECT_EQ(Names(), "[Side];Side Stack;Front Left;Front Centre;Front Right;");
  Undo();
  EXPECT_EQ(Names(), "[Side];Side Stack;[Front Wall];Front Left;Front Right;Front Centre;");
  Redo();
  EXPECT_EQ(Names(), "[Side];Side Stack;Front Left;Front Centre;Front Right;");
  Save("manager-session-groups.png");
}

TEST_F(ManagerOperationSession, UndoAndRedoOfAGroupChangeKeepTheFoldsMadeSince) {
  Open();
  dialog.SelectRow(doc, IndexOf("Front Left"), false);
  hosttest::QueueRenameAnswer("Wall");
  dialog.GroupSelection(doc);
  dialog.SelectRow(doc, IndexOf("Side Stack"), false);
  hosttest::QueueRenameAnswer("Side");
  dialog.GroupSelection(doc);
  ASSERT_EQ(Names(), "[Wall];Front Left;[Side];Side Stack;Front Centre;Front Right;");
  // Fold both after the change, then take the change back and bring it again.
  dialog.ToggleCollapse(doc, "Wall");
  dialog.ToggleCollapse(doc, "Side");
  EXPECT_EQ(Names(), "[Wall];[Side];Front Centre;Front Right;");
  Undo();
  EXPECT_EQ(Names(), "[Wall];Front Centre;Front Right;Side Stack;");
  Redo();
  EXPECT_EQ(Names(), "[Wall];[Side];Front Centre;Front Right;");
  // Unfolding is kept the same way.
  dialog.ToggleCollapse(doc, "Wall");
  Undo();
  EXPECT_EQ(Names(), "[Wall];Front Left;Front Centre;Front Right;Side Stack;");
  // And the stored list says so: a document saved now reopens with these folds.
  for (const BwGroup& g : BwReadGroups(doc)) EXPECT_FALSE(g.collapsed) << g.name;
}

// Size and banking drags played with the pointer on the window's cells: the viewport is
// redrawn at each step, the drag is one undo step, and Escape puts the projector back.
TEST_F(ManagerOperationSession, DragsOnTheCellsFollowInTheViewAndEscapeRestores) {
  Open();
  const Float width = Real("Front Left", PROJ_IMAGE_WIDTH);
  const Float banking = Real("Front Left", PROJ_BANKING);
  const int steps = doc->GetUndoStepCount();
  struct Case {
    ManagerAction cell;
    std::vector<hosttest::DragPoint> path;  // offsets from the press
    Float wantWidth, wantBanking;
    int wantSteps;
  };
  const Case cases[] = {
      {ManagerAction::DragSize, {{-2, 0}, {-4, 1}, {-5, 1}}, std::floor(width * 0.96 + 0.5), banking, steps + 1},
      {ManagerAction::DragSize, {{-3, 0}, {-6, 0, true}}, std::floor(width * 0.96 + 0.5), banking, steps + 1},
      {ManagerAction::DragBanking, {{4, 0}, {8, 0}, {12, 2}}, std::floor(width * 0.96 + 0.5), banking + 6 * std::numbers::pi / 180,
       steps + 2},
      {ManagerAction::DragBanking, {{20, 0}, {30, 0, true}}, std::floor(width * 0.96 + 0.5),
       banking + 6 * std::numbers::pi / 180, steps + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell == ManagerAction::DragSize ? "size" : "banking");
    const hosttest::Rect cell = Cell(c.cell, IndexOf("Front Left"));
    ASSERT_TRUE(cell.visible);
    const int x = cell.x + cell.w / 2, y = cell.y + cell.h / 2;
    std::vector<hosttest::DragPoint> path;
    for (const auto& p : c.path) path.push_back({x + p.x, y + p.y, p.escape});
    const int draws = hosttest::DrawViewsCount();
    hosttest::ScriptPointerDrag(x, y, path);
    ASSERT_TRUE(hosttest::Click(dialog, x, y));
    // An Escape leaves the rest of the script unplayed: the button must not stay down.
    hosttest::ScriptInput({});
    EXPECT_GE(hosttest::DrawViewsCount(), draws + 1) << "the viewport follows the drag";
    EXPECT_FALSE(dialog.dragging);
    EXPECT_NEAR(Real("Front Left", PROJ_IMAGE_WIDTH), c.wantWidth, 1e-6);
    EXPECT_NEAR(Real("Front Left", PROJ_BANKING), c.wantBanking, 1e-4);
    EXPECT_NEAR(RowNamed("Front Left")->switches.screenWidth, c.wantWidth, 1e-6);
    EXPECT_EQ(doc->GetUndoStepCount(), c.wantSteps);
  }
  Undo();
  EXPECT_NEAR(Real("Front Left", PROJ_BANKING), banking, 1e-12);
  Undo();
  EXPECT_NEAR(Real("Front Left", PROJ_IMAGE_WIDTH), width, 1e-9);
  Redo();
  EXPECT_NEAR(RowNamed("Front Left")->switches.screenWidth, std::floor(width * 0.96 + 0.5), 1e-6);
}

// The switch cells and the row menu through the window, as the user clicks them.
TEST_F(ManagerOperationSession, ClicksOnTheWindowSwitchAndTheRowMenuGroups) {
  Open();
  const hosttest::Rect active = Cell(ManagerAction::CellActive, IndexOf("Front Right"));
  ASSERT_TRUE(active.visible);
  ASSERT_TRUE(hosttest::Click(dialog, active.x + active.w / 2, active.y + active.h / 2));
  EXPECT_FALSE(RowNamed("Front Right")->switches.active);
  EXPECT_EQ(dialog.Header().onCount, 3);
  ASSERT_TRUE(hosttest::Click(dialog, active.x + active.w / 2, active.y + active.h / 2));
  EXPECT_TRUE(RowNamed("Front Right")->switches.active);

  // A right click on a name opens the row's menu; "Rename..." opens the field in place.
  const hosttest::Rect name = Cell(ManagerAction::SelectRow, IndexOf("Side Stack"));
  ASSERT_TRUE(name.visible);
  hosttest::QueuePopupAnswer(MenuId(ManagerMenu::Rename));
  ASSERT_TRUE(hosttest::Click(dialog, name.x + 10, name.y + name.h / 2, 2));
  ASSERT_EQ(hosttest::ShownPopups().size(), 1u);
  EXPECT_EQ(hosttest::PopupOutline(hosttest::ShownPopups()[0]), "900100 Rename...\n---\n900102 Remove from group\n");
  EXPECT_TRUE(dialog.List().Renaming());
  EXPECT_EQ(dialog.List().editRow, IndexOf("Side Stack"));
}

} // namespace
