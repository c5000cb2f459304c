// Sessions a user plays in the Projector Manager on the demo hall, with the window's own
// clicks, drags, keys, rename box and row menus; each change is undone and redone.
#include "manager_fixture.h"

#include "settings/projector_params.h"
#include "settings/projector_values.h"

#include <numbers>

namespace {

using namespace cinema;

// Turns user gestures into scripted pointer input on the dialog. Each gesture helper composes the
// window first, so that its rectangles match the rows as they stand. An ASSERT inside a helper
// leaves only that helper; the test itself runs on. The name lookups read the document rather than
// the dialog's rows, so tests can compare the two.
class ManagerSession : public bwtest::ManagerWindowTest {
protected:
  // Clicks the middle of a list cell; right clicks with button 2.
  void ClickCell(ManagerAction action, int row, Int32 button = 1, bool dbl = false, Int32 qualifiers = 0) {
    hosttest::ComposeWindow(dialog);
    const hosttest::Rect r = Cell(action, row);
    ASSERT_TRUE(r.visible) << "cell " << Int32(action) << " of row " << row;
    hosttest::Click(dialog, r.CenterX(), r.CenterY(), button, dbl, qualifiers);
  }
  // Presses a cell and drags the pointer dx to the right, a step per 5 pixels.
  void DragCell(ManagerAction action, int row, int dx, bool escape = false) {
    hosttest::ComposeWindow(dialog);
    const hosttest::Rect r = Cell(action, row);
    ASSERT_TRUE(r.visible);
    std::vector<hosttest::DragPoint> path;
    // A drag of -20 gives four points at -5, -10, -15 and -20. A dx below 5 still gives one point,
    // and the last point always lands exactly on dx.
    const int steps = std::max(1, std::abs(dx) / 5);
    for (int i = 1; i <= steps; ++i) path.push_back({r.CenterX() + dx * i / steps, r.CenterY()});
    // Escape comes after the full path at the same spot, so the drag has already changed the value
    // by the time it is cancelled.
    if (escape) path.push_back({r.CenterX() + dx, r.CenterY(), true});
    // The path has to be scripted before the click, since the press is what starts the drag that
    // reads it.
    hosttest::ScriptPointerDrag(r.CenterX(), r.CenterY(), path);
    hosttest::Click(dialog, r.CenterX(), r.CenterY());
  }
  void ClickFooter(const char* label) {
    hosttest::ComposeWindow(dialog);
    const hosttest::Rect f = Area(MANAGER_FOOTER_AREA);
    // Hit rectangles are relative to the footer and their value indexes its buttons. A disabled
    // button has no hit rectangle, so asking for one ends in the failure below.
    for (const auto& h : dialog.Footer().hits.All())
      if (dialog.Footer().buttons[size_t(h.value)].label == label) {
        hosttest::Click(dialog, f.x + (h.x0 + h.x1) / 2, f.y + (h.y0 + h.y1) / 2);
        return;
      }
    ADD_FAILURE() << label << " is not clickable";
  }
  bool Active(const char* name) { return BwReadSwitches(Find(name)).active; }
  std::vector<std::string> GroupNames() {
    std::vector<std::string> out;
    for (const BwGroup& g : BwReadGroups(doc)) out.push_back(g.name);
    return out;
  }
  // Gives an empty string for a projector that is in no group.
  std::string GroupOf(const char* name) { return BwReadSwitches(Find(name)).group; }
};

TEST_F(ManagerSession, SwitchAProjectorOffAndOnWithUndo) {
  Open();
  const int row = RowIndex("Front Right");
  ClickCell(ManagerAction::CellActive, row);
  EXPECT_FALSE(Active("Front Right"));
  // The demo hall has four projectors, so one switched off leaves three.
  EXPECT_EQ(dialog.Header().onCount, 3);
  EXPECT_FALSE(dialog.Rows()[size_t(row)].switches.active);
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_TRUE(Active("Front Right"));
  ASSERT_TRUE(doc->DoRedo());
  EXPECT_FALSE(Active("Front Right"));
  // Undo and redo ran on the document directly; the dialog's rows stay as they were until they are
  // rebuilt, and the next click should work from current ones.
  dialog.Refresh();
  ClickCell(ManagerAction::CellActive, row);
  EXPECT_TRUE(Active("Front Right"));
  EXPECT_EQ(dialog.Header().onCount, 4);
}

TEST_F(ManagerSession, PaintingDownTheActiveColumnIsOneUndoStep) {
  Open();
  hosttest::ComposeWindow(dialog);
  const hosttest::Rect first = Cell(ManagerAction::CellActive, 0), last = Cell(ManagerAction::CellActive, 3);
  std::vector<hosttest::DragPoint> path;
  // Steps of 4 pixels keep the pointer from jumping over a row. The loop can stop up to 3 pixels
  // short of the last centre, so that point is added after it.
  for (int y = first.CenterY(); y <= last.CenterY(); y += 4) path.push_back({first.CenterX(), y});
  path.push_back({first.CenterX(), last.CenterY()});
  hosttest::ScriptPointerDrag(first.CenterX(), first.CenterY(), path);
  const Int32 steps = doc->GetUndoStepCount();
  hosttest::Click(dialog, first.CenterX(), first.CenterY());
  for (BaseObject* op : BwCollectProjectors(doc)) EXPECT_FALSE(BwReadSwitches(op).active) << op->GetName().GetUtf8();
  EXPECT_EQ(dialog.Header().onCount, 0);
  EXPECT_TRUE(dialog.Header().noneOn);
  // Four projectors changed, yet the whole stroke adds a single step, which the one undo below
  // takes back.
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  ASSERT_TRUE(doc->DoUndo());
  for (BaseObject* op : BwCollectProjectors(doc)) EXPECT_TRUE(BwReadSwitches(op).active) << op->GetName().GetUtf8();
}

TEST_F(ManagerSession, SoloOneThenUndoAndRedo) {
  Open();
  const int row = RowIndex("Front Centre");
  ClickCell(ManagerAction::CellSolo, row);
  EXPECT_TRUE(BwReadSwitches(Find("Front Centre")).solo);
  EXPECT_TRUE(BwReadSwitches(Find("Front Left")).mutedBySolo);
  // The count is of projectors that give light, so those muted by the solo drop out of it.
  EXPECT_EQ(dialog.Header().onCount, 1);
  hosttest::ComposeWindow(dialog);
  Save("manager-solo.png");
  EXPECT_TRUE(Shows(Cell(ManagerAction::CellSolo, row), widgets::kAccent2));
  ASSERT_TRUE(doc->DoUndo());
  // Undoing the solo must also lift the mute from the other projectors, not just clear the soloed
  // one's own switch.
  EXPECT_FALSE(BwReadSwitches(Find("Front Centre")).solo);
  EXPECT_FALSE(BwReadSwitches(Find("Front Left")).mutedBySolo);
  ASSERT_TRUE(doc->DoRedo());
  EXPECT_TRUE(BwReadSwitches(Find("Front Left")).mutedBySolo);
}

TEST_F(ManagerSession, SizeDragFollowsInTheViewAndEscapeRestores) {
  Open();
  const int row = RowIndex("Front Right");
  const double start = BwReadSwitches(Find("Front Right")).screenWidth;
  // Keeps the check below meaningful: above 10, a cut of 16 % rounded to a whole number moves the
  // width by more than its tolerance of 1.0, so an unchanged width cannot pass.
  ASSERT_GT(start, 10.0);
  const int views = hosttest::DrawViewsCount();
  const Int32 steps = doc->GetUndoStepCount();
  // Narrower: 0.8 % of the start width per pixel (wider would meet the zoom's limit).
  DragCell(ManagerAction::DragSize, row, -20);
  const double grown = BwReadSwitches(Find("Front Right")).screenWidth;
  // 20 pixels at 0.8 % make 16 %, which leaves 0.84 of the start, rounded to a whole number: 100
  // would become 84. Despite its name, grown is the smaller width after the drag.
  EXPECT_NEAR(grown, std::floor(start * 0.84 + 0.5), 1.0);
  EXPECT_GT(hosttest::DrawViewsCount(), views);  // the viewport followed each step
  // The drag moved in four steps but must leave only one undo step.
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_NEAR(BwReadSwitches(Find("Front Right")).screenWidth, start, 0.5);
  ASSERT_TRUE(doc->DoRedo());
  EXPECT_NEAR(BwReadSwitches(Find("Front Right")).screenWidth, grown, 0.5);

  dialog.Refresh();
  // Six steps narrow the width before Escape arrives, so the width must return to grown, the value
  // this drag began with, and not to the first start.
  DragCell(ManagerAction::DragSize, row, -30, true);
  EXPECT_NEAR(BwReadSwitches(Find("Front Right")).screenWidth, grown, 0.5);
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);  // Escape left no step behind
}

TEST_F(ManagerSession, BankingDragOfNinetyPixelsIsFortyFiveDegrees) {
  Open();
  const int row = RowIndex("Front Left");
  ASSERT_FALSE(dialog.Rows()[size_t(row)].switches.freeTarget);
  DragCell(ManagerAction::DragBanking, row, 90);
  const double bank = ProjectorFloat(Find("Front Left")->GetDataInstance(), PROJ_BANKING);
  // Half a degree per pixel: 90 pixels are 45 degrees, or pi / 4.
  EXPECT_NEAR(bank, std::numbers::pi / 4, 1e-4);
  hosttest::ComposeWindow(dialog);
  Save("manager-banking.png");
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_NEAR(ProjectorFloat(Find("Front Left")->GetDataInstance(), PROJ_BANKING), 0.0, 1e-9);
  ASSERT_TRUE(doc->DoRedo());
  EXPECT_NEAR(ProjectorFloat(Find("Front Left")->GetDataInstance(), PROJ_BANKING), bank, 1e-9);
  // A double click on the banking cell sets it back to level.
  dialog.Refresh();
  // The redo above left the bank at 45 degrees, so a zero afterwards can only come from the double
  // click.
  ClickCell(ManagerAction::DragBanking, row, 1, true);
  EXPECT_NEAR(ProjectorFloat(Find("Front Left")->GetDataInstance(), PROJ_BANKING), 0.0, 1e-9);
}

TEST_F(ManagerSession, LockedRowsRefuseWithANote) {
  // Locked before the window opens, so the first rows it builds already carry the lock.
  BwSetSwitch(Find("Front Left"), BW_SWITCH_LOCKED, true);
  Open();
  const int row = RowIndex("Front Left");
  const double start = BwReadSwitches(Find("Front Left")).screenWidth;
  DragCell(ManagerAction::DragSize, row, 40);
  // Compared without a tolerance of its own, because a refused drag must not write the width at
  // all.
  EXPECT_DOUBLE_EQ(BwReadSwitches(Find("Front Left")).screenWidth, start);
  EXPECT_EQ(dialog.Footer().note, kManagerLockedNote);
  hosttest::ComposeWindow(dialog);
  Save("manager-locked-note.png");
  // The next action clears the note.
  ClickCell(ManagerAction::CellActive, RowIndex("Front Right"));
  EXPECT_TRUE(dialog.Footer().note.empty());
}

TEST_F(ManagerSession, GroupRenameReorderAndDeleteWithUndo) {
  Open();
  // Select Front Left, add Front Centre with Shift, group them as "Stage".
  ClickCell(ManagerAction::SelectRow, RowIndex("Front Left"));
  ClickCell(ManagerAction::SelectRow, RowIndex("Front Centre"), 1, false, QUALIFIER_SHIFT_KEY);
  ASSERT_EQ(dialog.SelectedProjectors().size(), 2u);
  // The name is queued before the click, because the prompt is answered while the click is being
  // handled.
  hosttest::QueueRenameAnswer("Stage");
  ClickFooter("Group");
  EXPECT_EQ(GroupOf("Front Left"), "Stage");
  EXPECT_EQ(GroupOf("Front Centre"), "Stage");
  EXPECT_EQ(GroupNames(), std::vector<std::string>{"Stage"});
  // A single undo takes back both projectors' membership and the entry in the group list.
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(GroupOf("Front Left"), "");
  EXPECT_TRUE(GroupNames().empty());
  ASSERT_TRUE(doc->DoRedo());
  EXPECT_EQ(GroupNames(), std::vector<std::string>{"Stage"});
  dialog.Refresh();

  // A second group from the row menu's "Move to" of Side Stack? It only lists groups, so
  // group it with the footer.
  ClickCell(ManagerAction::SelectRow, RowIndex("Side Stack"));
  hosttest::QueueRenameAnswer("Side");
  ClickFooter("Group");
  // A new group goes to the end of the list.
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"Stage", "Side"}));

  // Rename "Stage" in place from its row menu.
  hosttest::ClearPopups();
  // Popup answers are item ids, not positions, and must be queued before the right click that
  // opens the menu. The ids do not follow the menu's order: 900103 comes last.
  hosttest::QueuePopupAnswer(900100);
  ClickCell(ManagerAction::SelectRow, RowIndex("Stage"), 2);
  ASSERT_EQ(hosttest::ShownPopups().size(), 1u);
  EXPECT_EQ(hosttest::PopupOutline(hosttest::ShownPopups()[0]),
            "900100 Rename group...\n900101 Select members\n900104 Move up\n900105 Move down\n900103 Delete group\n");
  // Choosing the menu item only opens the field; the group keeps its name until Enter.
  ASSERT_TRUE(dialog.List().Renaming());
  // The field opens with its whole text selected, so typing replaces "Stage" instead of adding to
  // it.
  hosttest::Type(dialog, "Main");
  hosttest::ComposeWindow(dialog);
  Save("manager-group-rename.png");
  hosttest::Key(dialog, KEY_ENTER);
  EXPECT_FALSE(dialog.List().Renaming());
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"Main", "Side"}));
  // Projectors refer to their group by name, so a rename has to rewrite the members along with the
  // list; otherwise they would still carry "Stage". Undo and redo must move both together too.
  EXPECT_EQ(GroupOf("Front Left"), "Main");
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"Stage", "Side"}));
  EXPECT_EQ(GroupOf("Front Left"), "Stage");
  ASSERT_TRUE(doc->DoRedo());
  EXPECT_EQ(GroupOf("Front Left"), "Main");
  dialog.Refresh();

  // Move "Side" up.
  hosttest::QueuePopupAnswer(900104);
  ClickCell(ManagerAction::SelectRow, RowIndex("Side"), 2);
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"Side", "Main"}));
  // Group rows follow the order of the stored list and come before ungrouped projectors, so the
  // moved group is now the very first row.
  EXPECT_EQ(dialog.Rows()[0].name, "Side");
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"Main", "Side"}));
  ASSERT_TRUE(doc->DoRedo());
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"Side", "Main"}));
  dialog.Refresh();

  // Delete "Main": its members become ungrouped, the projectors stay.
  hosttest::QueuePopupAnswer(900103);
  ClickCell(ManagerAction::SelectRow, RowIndex("Main"), 2);
  EXPECT_EQ(GroupNames(), std::vector<std::string>{"Side"});
  EXPECT_EQ(GroupOf("Front Left"), "");
  EXPECT_EQ(BwCollectProjectors(doc).size(), 4u);
  ASSERT_TRUE(doc->DoUndo());
  // Undo puts the group back at its former place in the list, and the next check shows that its
  // members return as well.
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"Side", "Main"}));
  EXPECT_EQ(GroupOf("Front Left"), "Main");
  ASSERT_TRUE(doc->DoRedo());
  EXPECT_EQ(GroupNames(), std::vector<std::string>{"Side"});
}

TEST_F(ManagerSession, ARowsMenuListsItsGroupsAndIsPictured) {
  ArrangeDemo();
  Open();
  hosttest::ClearPopups();
  const int row = RowIndex("Front Right");
  ClickCell(ManagerAction::SelectRow, row, 2);
  ASSERT_EQ(hosttest::ShownPopups().size(), 1u);
  const hosttest::ShownPopup menu = hosttest::ShownPopups()[0];
  EXPECT_TRUE(menu.atMouse);
  // Each group gets its own "Move to" item, numbered from 900106 in list order, which makes "Side"
  // 900107 here.
  EXPECT_EQ(hosttest::PopupOutline(menu),
            "900100 Rename...\n---\n900106 Move to \"Front\"\n900107 Move to \"Side\"\n900102 Remove from group\n");
  Save("manager-row-menu.png");
  // Dismissed: nothing changed. A right click below the last row shows no menu.
  EXPECT_EQ(GroupOf("Front Right"), "");
  const hosttest::Rect list = Area(MANAGER_LIST_AREA);
  hosttest::Click(dialog, list.CenterX(), list.y + list.h - 10, 2);
  // Still the one popup from before, so the click on the empty part opened none.
  EXPECT_EQ(hosttest::ShownPopups().size(), 1u);
  // Chosen: into "Side", which is collapsed, so the row folds away.
  hosttest::QueuePopupAnswer(900107);
  // The row index is still valid because the dismissed menu changed nothing.
  ClickCell(ManagerAction::SelectRow, row, 2);
  EXPECT_EQ(GroupOf("Front Right"), "Side");
  // -1 means that no row has this name; the projector itself is still in the document, as the line
  // above shows.
  EXPECT_EQ(RowIndex("Front Right"), -1);
}

TEST_F(ManagerSession, ACollapsedGroupsSwitchActsOnItsHiddenMembers) {
  ArrangeDemo();
  Open();
  const int side = RowIndex("Side");
  ASSERT_TRUE(dialog.Rows()[size_t(side)].collapsed);
  ClickCell(ManagerAction::CellActive, side);
  EXPECT_FALSE(Active("Side Stack"));
  // An activeState of 0 means no member is active; 1 stands for all and 2 for a mixture. The group
  // row carries it even while its members are folded away.
  EXPECT_EQ(dialog.Rows()[size_t(RowIndex("Side"))].activeState, 0);
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_TRUE(Active("Side Stack"));
  // Unfolding shows the member.
  dialog.Refresh();
  ClickCell(ManagerAction::ToggleCollapse, RowIndex("Side"));
  EXPECT_GE(RowIndex("Side Stack"), 0);
}

TEST_F(ManagerSession, ARowWhoseProjectorWasDeletedOnlyRebuildsTheList) {
  Open();
  const int row = RowIndex("Front Right");
  hosttest::ComposeWindow(dialog);
  // Taken while the projector still exists, so that the click below lands on a row whose object
  // has gone.
  const hosttest::Rect cell = Cell(ManagerAction::CellActive, row);
  BaseObject* op = Find("Front Right");
  // The object is removed behind the dialog's back, with no refresh, so the row is still listed
  // when the click arrives. Remove detaches it from the scene before Free destroys it.
  op->Remove();
  BaseObject::Free(op);
  const Int32 steps = doc->GetUndoStepCount();
  hosttest::Click(dialog, cell.CenterX(), cell.CenterY());
  // The click must not leave an empty undo step for a change that could not be made.
  EXPECT_EQ(doc->GetUndoStepCount(), steps);
  EXPECT_EQ(RowIndex("Front Right"), -1);
  EXPECT_EQ(dialog.Rows().size(), 3u);
}

TEST_F(ManagerSession, TheEndOfADragOfADeletedProjectorsRowEndsTheDrag) {
  Open();
  const struct {
    ManagerAction end;
    const char* name;
  } cases[] = {{ManagerAction::ValueDragEnd, "Front Right"}, {ManagerAction::TargetDragEnd, "Front Centre"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Looked up afresh in each pass, because the first pass takes a row out of the list and shifts
    // those below it.
    const int row = RowIndex(c.name);
    ASSERT_GE(row, 0);
    // Puts the dialog into the middle of a drag by hand; the end message then goes straight to
    // Command without any pointer input. The undo flag is set only for the target drag.
    dialog.dragging = true;
    dialog.targetUndoTaken = c.end == ManagerAction::TargetDragEnd;
    BaseObject* op = Find(c.name);
    op->Remove();
    BaseObject::Free(op);
    // Counted after the deletion, so that only steps added by the end message would show.
    const Int32 steps = doc->GetUndoStepCount();
    BaseContainer msg(widgets::kActionMessage);
    msg.SetInt32(widgets::kAction, Int32(c.end));
    msg.SetInt32(widgets::kActionValue, row);
    msg.SetInt32(widgets::kActionValue3, 1);  // ended with Escape
    EXPECT_TRUE(dialog.Command(MANAGER_LIST_AREA, msg));
    // The drag state has to be cleared even though the row's projector cannot be found; if it
    // stayed set, later steps would count as part of this drag.
    EXPECT_FALSE(dialog.dragging);
    EXPECT_FALSE(dialog.targetUndoTaken);
    EXPECT_EQ(doc->GetUndoStepCount(), steps);
    EXPECT_EQ(RowIndex(c.name), -1);
    // A later size step on another row is not taken as part of a drag.
    const int left = RowIndex("Front Left");
    ASSERT_GE(left, 0);
    const Float width = Find("Front Left")->GetDataInstance()->GetFloat(PROJ_IMAGE_WIDTH);
    // Outside a drag, DragSize must change nothing: half the width is asked for and the old width
    // has to remain.
    dialog.DragSize(doc, &dialog.rows[size_t(left)], width / 2);
    EXPECT_EQ(Find("Front Left")->GetDataInstance()->GetFloat(PROJ_IMAGE_WIDTH), width);
  }
}

TEST_F(ManagerSession, DoubleClickRenamesAProjectorInPlace) {
  Open();
  ClickCell(ManagerAction::SelectRow, RowIndex("Front Right"), 1, true);
  ASSERT_TRUE(dialog.List().Renaming());
  hosttest::Type(dialog, "Stage R");
  hosttest::Key(dialog, KEY_ENTER);
  // No refresh is called here, so Enter itself has to leave the rows rebuilt under the new name.
  EXPECT_GE(RowIndex("Stage R"), 0);
  EXPECT_EQ(Find("Stage R") != nullptr, true);
  ASSERT_TRUE(doc->DoUndo());
  EXPECT_GE(RowIndex("Front Right"), -1);
  EXPECT_NE(Find("Front Right"), nullptr);
}

TEST_F(ManagerSession, MessagesWithoutACodeDoNothingAndRightClicksOnTheBandsAct) {
  Open();
  const Int32 steps = doc->GetUndoStepCount();
  // Without a code the message reads as ManagerAction::None, which each of the three areas has to
  // accept without acting.
  BaseContainer empty(widgets::kActionMessage);
  for (Int32 area : {MANAGER_HEADER_AREA, MANAGER_LIST_AREA, MANAGER_FOOTER_AREA}) {
    EXPECT_TRUE(dialog.Command(area, empty));
    BaseContainer unknown(widgets::kActionMessage);
    // A code that none of the three areas acts on; Command still returns true for it.
    unknown.SetInt32(widgets::kAction, 19);
    EXPECT_TRUE(dialog.Command(area, unknown));
  }
  EXPECT_EQ(doc->GetUndoStepCount(), steps);
  EXPECT_EQ(dialog.Header().onCount, 4);
  // A right click on "CUT ALL" acts as a left click.
  hosttest::ComposeWindow(dialog);
  const hosttest::Rect header = Area(MANAGER_HEADER_AREA);
  // Hit rectangles are relative to the header, hence the area's origin is added for the click.
  const auto& cut = dialog.Header().hits.All().at(0);
  hosttest::Click(dialog, header.x + (cut.x0 + cut.x1) / 2, header.y + (cut.y0 + cut.y1) / 2, 2);
  EXPECT_EQ(dialog.Header().onCount, 0);
  EXPECT_TRUE(dialog.Header().noneOn);
  // Cutting all four projectors is one undo step, and the messages before it added none.
  EXPECT_EQ(doc->GetUndoStepCount(), steps + 1);
  // And again: everything back on.
  hosttest::Click(dialog, header.x + (cut.x0 + cut.x1) / 2, header.y + (cut.y0 + cut.y1) / 2);
  // The same button works as a toggle: with none lit, it brings all four back.
  EXPECT_EQ(dialog.Header().onCount, 4);
}

} // namespace
