// The Projector Manager on the demo hall: the rows it builds, their order and states, and
// pictures of the window with groups open and collapsed, a solo, a lock and a rename.
#include "manager_fixture.h"

#include "records/projector_autoname.h"
#include "hierarchy/projector_scene_queries.h"

namespace {

using namespace cinema;
using bwtest::Near;

using ManagerWindow = bwtest::ManagerWindowTest;

TEST_F(ManagerWindow, RowsFollowTheGroupListThenUngroupedProjectors) {
  ArrangeDemo();
  Open();
  const auto& rows = dialog.Rows();
  ASSERT_EQ(rows.size(), 5u);
  const struct {
    const char* name;
    ManagerRowKind kind;
    bool inGroup, last;
    Int32 members;
    bool collapsed;
  } want[] = {
      {"Front", ManagerRowKind::Group, false, false, 2, false},
      {"Front Left", ManagerRowKind::Projector, true, false, 0, false},
      {"Front Centre", ManagerRowKind::Projector, true, true, 0, false},
      {"Side", ManagerRowKind::Group, false, false, 1, true},
      {"Front Right", ManagerRowKind::Projector, false, false, 0, false},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(rows[i].name, want[i].name);
    EXPECT_EQ(rows[i].kind, want[i].kind);
    EXPECT_EQ(rows[i].inGroup, want[i].inGroup);
    EXPECT_EQ(rows[i].lastInGroup, want[i].last);
    EXPECT_EQ(rows[i].memberCount, want[i].members);
    EXPECT_EQ(rows[i].collapsed, want[i].collapsed);
    EXPECT_EQ(rows[i].object == nullptr, rows[i].IsGroup());
  }
  // Front Left is locked, Front Centre soloed: every other projector is muted, so only the
  // solo gives light. Both members are active with their lamps on.
  EXPECT_TRUE(rows[1].switches.locked);
  EXPECT_TRUE(rows[2].switches.solo);
  EXPECT_TRUE(rows[1].switches.mutedBySolo);
  EXPECT_EQ(rows[0].activeState, 1);
  EXPECT_EQ(rows[0].lampState, 1);
  EXPECT_EQ(dialog.Header().onCount, 1);
  EXPECT_EQ(dialog.Header().projectorCount, 4);
  EXPECT_FALSE(dialog.Header().noneOn);
  // Nothing selected: both footer buttons are there, disabled.
  ASSERT_EQ(dialog.Footer().buttons.size(), 2u);
  EXPECT_EQ(dialog.Footer().buttons[0].label, "Group");
  EXPECT_EQ(dialog.Footer().buttons[0].action, ManagerAction::GroupSelection);
  EXPECT_EQ(dialog.Footer().buttons[1].label, "Ungroup");
  EXPECT_FALSE(dialog.Footer().buttons[0].enabled);
  EXPECT_FALSE(dialog.Footer().buttons[1].enabled);
}

TEST_F(ManagerWindow, DatabaseProjectorsShowTheIdentityTheirNameLacks) {
  Open();
  BaseObject* op = Find("Front Right");
  const ProjectorDbIdentity id = ProjectorGetDbIdentity(op);
  ASSERT_FALSE(id.model.empty());
  const struct {
    std::string name, suffix;
  } cases[] = {
      {"Front Right", " \xE2\x80\x93 " + id.model + (id.lens.empty() ? "" : " \xE2\x80\x93 " + id.lens)},
      {"My " + id.model, id.lens.empty() ? "" : " \xE2\x80\x93 " + id.lens},
      {id.model + " / " + id.lens, ""},
  };
  for (const auto& c : cases) {
    op->SetName(String(c.name));
    dialog.Refresh();
    const int i = RowIndex(c.name);
    ASSERT_GE(i, 0) << c.name;
    EXPECT_EQ(dialog.Rows()[size_t(i)].suffix, c.suffix) << c.name;
  }
}

TEST_F(ManagerWindow, DemoPictureShowsGroupsSoloLockAndTheirCells) {
  ArrangeDemo();
  Open();
  Save("manager-demo.png");
  const hosttest::Rect list = Area(MANAGER_LIST_AREA);
  const hosttest::Rect header = Area(MANAGER_HEADER_AREA);
  const hosttest::Rect footer = Area(MANAGER_FOOTER_AREA);
  ASSERT_TRUE(list.visible && header.visible && footer.visible);
  EXPECT_LE(header.y + header.h, list.y);
  EXPECT_LE(list.y + list.h, footer.y);
  EXPECT_GT(list.h, 400);
  EXPECT_EQ(list.w, header.w);

  // Row rectangles: one under the other below the caption band, group rows as tall as
  // projector rows at this font, the collapsed group's member not listed.
  const ManagerList& l = dialog.List();
  const int caption = l.metrics[ManagerList::CAPTION_HEIGHT];
  int top = list.y + caption;
  for (int i = 0; i < 5; ++i) {
    const ManagerRow& row = dialog.Rows()[size_t(i)];
    const hosttest::Rect r = Cell(row.IsGroup() ? ManagerAction::SelectRow : ManagerAction::LookThrough, i);
    ASSERT_TRUE(r.visible) << i;
    EXPECT_EQ(r.y, top) << row.name;
    EXPECT_EQ(r.h, l.RowHeight(row)) << row.name;
    top += r.h;
  }
  EXPECT_EQ(Cell(ManagerAction::ToggleCollapse, 3).x, list.x);  // the disclosure triangle's rectangle

  // Solo stripe at the left edge of Front Centre; its solo dot in the solo cell.
  const hosttest::Rect centre = Cell(ManagerAction::CellSolo, 2);
  EXPECT_TRUE(Near(hosttest::WindowPixel(dialog, list.x, centre.CenterY()), widgets::kAccent2));
  EXPECT_TRUE(Shows(centre, widgets::kAccent2));
  EXPECT_FALSE(Shows(Cell(ManagerAction::CellSolo, 4), widgets::kAccent2));
  // Front Left's lock glyph; Front Right has none.
  EXPECT_TRUE(Shows(Cell(ManagerAction::CellLock, 1), l.palette.Percent(75)));
  EXPECT_FALSE(Shows(Cell(ManagerAction::CellLock, 4), l.palette.Percent(75)));
  // Active checks in green on every projector row and on the open group's row.
  for (int i : {0, 1, 2, 3, 4}) EXPECT_TRUE(Shows(Cell(ManagerAction::CellActive, i), widgets::kOk)) << i;
  // The muted Front Left draws its lamp dim, the soloed Front Centre bright.
  EXPECT_TRUE(Shows(Cell(ManagerAction::CellLamp, 2), l.palette.text));
  EXPECT_FALSE(Shows(Cell(ManagerAction::CellLamp, 1), l.palette.text));
  // Group rows sit on entry 5; the unselected projector rows on the background.
  EXPECT_TRUE(Near(hosttest::WindowPixel(dialog, list.x + list.w / 2 - 40, Cell(ManagerAction::SelectRow, 0).y + 1), l.palette.Percent(11)));
  EXPECT_TRUE(Near(hosttest::WindowPixel(dialog, list.x + 4, Cell(ManagerAction::LookThrough, 4).y + 1), l.palette.background));
  // Header: the band's accent line at its bottom, "CUT ALL" glyph dim while a projector gives light.
  EXPECT_TRUE(Near(hosttest::WindowPixel(dialog, header.x + 5, header.y + header.h - 1), widgets::kAccent700));
  EXPECT_FALSE(Shows({header.x + header.w - 30, header.y, 30, header.h, true}, widgets::kOk));
  // The footer's disabled buttons: outlines in entry 6 and no hit rectangles.
  EXPECT_TRUE(dialog.Footer().hits.Empty());
}

TEST_F(ManagerWindow, SelectedRowsAndTheRenameFieldArePictured) {
  ArrangeDemo();
  Find("Front Right")->SetBit(BIT_ACTIVE);
  Open();
  const int right = RowIndex("Front Right");
  ASSERT_EQ(right, 4);
  EXPECT_TRUE(dialog.Rows()[size_t(right)].selected);
  EXPECT_TRUE(dialog.Footer().buttons[0].enabled);
  ASSERT_EQ(dialog.Footer().hits.Size(), 2u);

  dialog.List().BeginEdit(right);
  hosttest::ComposeWindow(dialog);
  Save("manager-rename.png");
  const ManagerList& l = dialog.List();
  ASSERT_TRUE(l.Renaming());
  EXPECT_EQ(l.edit.text, "Front Right");
  EXPECT_EQ(l.edit.anchor, 0);
  EXPECT_EQ(l.edit.caret, Int32(l.edit.text.size()));
  const hosttest::Rect list = Area(MANAGER_LIST_AREA);
  const int fx = list.x + l.editRect[0], fy = list.y + l.editRect[1];
  // The field's outline, its whole text selected in the accent, on a selected row.
  EXPECT_TRUE(Near(hosttest::WindowPixel(dialog, fx + 3, fy), widgets::kAccent400));
  EXPECT_TRUE(Shows({fx + 2, fy + 2, l.editRect[2] - 4, l.editRect[3] - 4, true}, widgets::kAccent));
  EXPECT_TRUE(Near(hosttest::WindowPixel(dialog, list.x + 4, Cell(ManagerAction::LookThrough, right).y + 1), widgets::ListSelection(l.palette)));
  // The name's own rectangle is not clickable while its field is up.
  EXPECT_FALSE(Cell(ManagerAction::SelectRow, right).visible);
}

TEST_F(ManagerWindow, AnEmptySceneSaysSoAndCountsNothing) {
  for (BaseObject* op : BwCollectProjectors(doc)) {
    op->Remove();
    BaseObject::Free(op);
  }
  Open();
  Save("manager-empty.png");
  EXPECT_TRUE(dialog.Rows().empty());
  EXPECT_EQ(dialog.Header().onCount, 0);
  EXPECT_EQ(dialog.Header().projectorCount, 0);
  EXPECT_TRUE(dialog.Header().noneOn);
  EXPECT_FALSE(dialog.Footer().buttons[0].enabled);
  // "CUT ALL" turns green: every projector (none) is dark.
  const hosttest::Rect header = Area(MANAGER_HEADER_AREA);
  EXPECT_TRUE(Shows({header.x + header.w - 25, header.y, 25, header.h, true}, widgets::kOk));
  // A click on the empty list asks to clear the selection.
  const hosttest::Rect list = Area(MANAGER_LIST_AREA);
  hosttest::ClearParentMessages(dialog.List());
  hosttest::Click(dialog, list.CenterX(), list.CenterY());
  const auto sent = hosttest::ParentMessages(dialog.List());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ReadManagerAction(sent[0]).code, ManagerAction::SelectRow);
  EXPECT_EQ(ReadManagerAction(sent[0]).value, -1);
}

TEST_F(ManagerWindow, WithoutADocumentTheHeaderCountsNothing) {
  ArrangeDemo();
  Open();
  ASSERT_EQ(dialog.Header().projectorCount, 4);
  hosttest::FreeAllDocuments();
  doc = nullptr;
  dialog.Refresh();
  EXPECT_TRUE(dialog.Rows().empty());
  EXPECT_EQ(dialog.Header().onCount, 0);
  EXPECT_EQ(dialog.Header().projectorCount, 0);
  EXPECT_FALSE(dialog.Footer().buttons[0].enabled);
}

TEST_F(ManagerWindow, ChangesElsewhereArriveAtTheNextTimerTick) {
  Open();
  const int right = RowIndex("Front Right");
  ASSERT_GE(right, 0);
  EXPECT_TRUE(dialog.Rows()[size_t(right)].switches.active);
  BwSetSwitch(Find("Front Right"), BW_SWITCH_ACTIVE, false);
  EXPECT_TRUE(dialog.Rows()[size_t(right)].switches.active);
  EventAdd();
  hosttest::PumpMainThread();
  EXPECT_TRUE(dialog.dirty);
  hosttest::AdvanceClock(150);
  hosttest::PumpMainThread();
  EXPECT_FALSE(dialog.dirty);
  EXPECT_FALSE(dialog.Rows()[size_t(RowIndex("Front Right"))].switches.active);
  EXPECT_EQ(dialog.Header().onCount, 3);
}

TEST_F(ManagerWindow, LookingThroughAProjectorsCameraMarksItsRow) {
  Open();
  BaseObject* op = Find("Front Centre");
  BaseObject* camera = FindProjectorCameraInCache(op->GetCache());
  ASSERT_NE(camera, nullptr);
  BaseDraw* view = doc->GetActiveBaseDraw();
  ASSERT_NE(view, nullptr);
  view->SetSceneCamera(camera);
  dialog.Refresh();
  EXPECT_EQ(dialog.viewedProjector, op);
  for (const ManagerRow& row : dialog.Rows()) EXPECT_EQ(row.lookThrough, row.object == op) << row.name;
  hosttest::ComposeWindow(dialog);
  EXPECT_TRUE(Shows(Cell(ManagerAction::LookThrough, RowIndex("Front Centre")), widgets::kAccent400));
  view->SetSceneCamera(nullptr);
  dialog.Refresh();
  EXPECT_EQ(dialog.viewedProjector, nullptr);
}

TEST_F(ManagerWindow, GroupStatesCountEveryMemberAndUnlistedNamesGetARow) {
  // "Rear" is carried by projectors but missing from the stored list.
  BwSetGroup(Find("Front Left"), "Rear");
  BwSetGroup(Find("Front Centre"), "Rear");
  BwWriteGroups(doc, {});
  const struct {
    bool leftActive, leftLamp, centreActive, centreLamp;
    Int32 activeState, lampState;
  } cases[] = {
      {true, true, true, true, 1, 1},
      {true, false, true, true, 1, 2},
      {true, true, false, true, 2, 2},
      {false, true, false, true, 0, 0},
      {true, false, true, false, 1, 0},
  };
  Open();
  for (const auto& c : cases) {
    BwSetSwitch(Find("Front Left"), BW_SWITCH_ACTIVE, c.leftActive);
    BwSetSwitch(Find("Front Left"), BW_SWITCH_LAMP, c.leftLamp);
    BwSetSwitch(Find("Front Centre"), BW_SWITCH_ACTIVE, c.centreActive);
    BwSetSwitch(Find("Front Centre"), BW_SWITCH_LAMP, c.centreLamp);
    dialog.Refresh();
    const int rear = RowIndex("Rear");
    ASSERT_EQ(rear, 0);
    const ManagerRow& g = dialog.Rows()[0];
    EXPECT_FALSE(g.collapsed);
    EXPECT_EQ(g.memberCount, 2);
    EXPECT_EQ(g.activeState, c.activeState) << c.leftActive << c.leftLamp << c.centreActive << c.centreLamp;
    EXPECT_EQ(g.lampState, c.lampState) << c.leftActive << c.leftLamp << c.centreActive << c.centreLamp;
  }
  // Collapsed: the states still count the hidden members.
  BwWriteGroups(doc, {{"Rear", true}});
  dialog.Refresh();
  ASSERT_EQ(dialog.Rows().size(), 3u);
  EXPECT_TRUE(dialog.Rows()[0].collapsed);
  EXPECT_EQ(dialog.Rows()[0].memberCount, 2);
  EXPECT_EQ(dialog.Rows()[0].activeState, 1);
  EXPECT_EQ(dialog.Rows()[0].lampState, 0);
}

TEST_F(ManagerWindow, HoveringAnEmptyCellDrawsItDimUntilThePointerLeaves) {
  Open();
  const int row = RowIndex("Front Right");
  const hosttest::Rect lock = Cell(ManagerAction::CellLock, row);
  ASSERT_TRUE(lock.visible);
  EXPECT_FALSE(Shows(lock, dialog.List().palette.Percent(42)));
  // The pointer rests on the lock cell; the list's timer finds it there.
  hosttest::ScriptPointerDrag(lock.CenterX(), lock.CenterY(), {});
  hosttest::AdvanceClock(100);
  hosttest::PumpMainThread();
  EXPECT_EQ(dialog.List().hoverRow, row);
  EXPECT_EQ(dialog.List().hoverAction, ManagerAction::CellLock);
  hosttest::ComposeWindow(dialog);
  EXPECT_TRUE(Shows(lock, dialog.List().palette.Percent(42)));
  const hosttest::Rect list = Area(MANAGER_LIST_AREA);
  hosttest::ScriptPointerDrag(list.x + 5, list.y + list.h - 5, {});
  hosttest::AdvanceClock(100);
  hosttest::PumpMainThread();
  EXPECT_EQ(dialog.List().hoverRow, -1);
  hosttest::ComposeWindow(dialog);
  EXPECT_FALSE(Shows(lock, dialog.List().palette.Percent(42)));
}

} // namespace
