// The manager's list area on its own: what its gestures post (row drags, number drags,
// target drags, double clicks), the values they carry, and how a rename and a row drag
// follow their rows through a refresh.
#include "plugin_fixture.h"

#include "manager/manager_areas.h"

#include <cinema/basedraw.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace cinema;

// Sends scripted mouse and key events to a list area and checks the messages it posts to its
// parent. The fixture sets five rows, group "Front" at 0 with Left and Centre at 1 and 2, then
// Right and Back ungrouped at 3 and 4, and draws once, because the hit rectangles that tests aim
// at are made by drawing. A drag is scripted before the press, since the press handles the whole
// gesture before it returns. The list posts requests without changing its rows, so a test that
// needs other data sets changed rows and draws again.
ManagerRow Projector(const char* name, BaseObject* object, const char* group = "") {
  ManagerRow r;
  r.name = name;
  r.object = object;
  r.switches.group = group;
  r.switches.screenWidth = 400.0;
  r.inGroup = *group != 0;
  return r;
}

// A group row has no object, so the list must know it by its name. The member count is given by
// the caller and not worked out from the rows that follow.
ManagerRow Group(const char* name, Int32 members) {
  ManagerRow r;
  r.kind = ManagerRowKind::Group;
  r.name = name;
  r.memberCount = members;
  return r;
}

struct Sent {
  ManagerAction code;
  Int32 value, value2, value3;
  bool dbl;
};

class ManagerListTest : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ClaimMainThread();
    hosttest::ResetTheme();
    hosttest::PlaceUserArea(list, 0, 0, 500, 300);
    // Fake object addresses: the list only compares them.
    for (int i = 0; i < 6; ++i) objects[i] = reinterpret_cast<BaseObject*>(&storage[i]);
    list.SetRows({Group("Front", 2), Projector("Left", objects[0], "Front"), Projector("Centre", objects[1], "Front"),
                  Projector("Right", objects[2]), Projector("Back", objects[3])});
    hosttest::DrawUserArea(list);
    // Anything posted during setup is dropped, so that tests can check exact message counts.
    hosttest::ClearParentMessages(list);
  }
  // Returns the posted messages in order, decoded into plain values that outlast a later clearing
  // of the list's messages.
  std::vector<Sent> Messages() {
    std::vector<Sent> out;
    for (const BaseContainer& m : hosttest::ParentMessages(list)) {
      const ManagerActionMessage a = ReadManagerAction(m);
      out.push_back({a.code, a.value, a.value2, a.value3, a.doubleClick});
    }
    return out;
  }
  // Finds the cell by action and row. The reference points into the list's hits, so take it again
  // after a redraw. A missing cell fails the test and gives a zero rectangle, which keeps the
  // returned reference valid.
  const widgets::Hit<ManagerAction>& Hit(ManagerAction action, Int32 row) {
    for (const auto& h : list.hits.All())
      if (h.action == action && h.value == row) return h;
    ADD_FAILURE() << "no cell " << Int32(action) << " on row " << row;
    static widgets::Hit<ManagerAction> none{};
    return none;
  }
  void Press(ManagerAction action, Int32 row, bool dbl = false) {
    const auto& h = Hit(action, row);
    list.InputEvent(hosttest::MouseEvent(INPUT_MOUSE_LEFT, (h.x0 + h.x1) / 2, (h.y0 + h.y1) / 2, 0, 0, dbl));
  }
  // The steps are relative movements. They must be queued first, because the press below consumes
  // them before it returns.
  void Drag(ManagerAction action, Int32 row, std::vector<hosttest::DragStep> steps) {
    hosttest::ScriptMouseDrag(list, std::move(steps));
    Press(action, row);
  }

  ManagerList list;
  int storage[6] = {};
  BaseObject* objects[6] = {};
};

// The cases fit a change of 0.8 percent of the start width per pixel: 400 x (1 + 50 x 0.008) =
// 560, and 0.4 pixels give 401.28, sent as 401. Two floors apply, a twentieth of the start width
// and then 1: 400 dragged by -200 stops at 20, while 10 dragged by -150 would stop at 0.5 and is
// sent as 1.
TEST_F(ManagerListTest, SizeDragsScaleTheStartWidthWithFloors) {
  const struct {
    double start;
    double dx;
    Int32 sent;
  } cases[] = {{400, 50, 560}, {400, -200, 20}, {400, -125, 20}, {10, -150, 1}, {400, 0.4, 401},
               // A hostile start width is held inside int range instead of overflowing.
               {1e300, 10, 2147483647}, {std::numeric_limits<double>::max(), -1, 2147483647},
               {std::numeric_limits<double>::quiet_NaN(), 5, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    auto rows = list.rows;
    rows[3].switches.screenWidth = c.start;
    list.SetRows(rows);
    hosttest::DrawUserArea(list);
    hosttest::ClearParentMessages(list);
    // The travel comes in two halves, so the last value is right only if steps add up from the
    // press. The 3 pixels down in the second step must not count.
    Drag(ManagerAction::DragSize, 3, {{c.dx / 2, 0}, {c.dx / 2, 3}});
    const auto sent = Messages();
    // Begin, one message per step, end. The begin message names the number being dragged in its
    // second value, and a last value of 0 in the end message means the drag was kept.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].code, ManagerAction::ValueDragBegin);
    EXPECT_EQ(sent[0].value, 3);
    EXPECT_EQ(sent[0].value2, Int32(ManagerAction::DragSize));
    EXPECT_EQ(sent[2].code, ManagerAction::DragSize);
    EXPECT_EQ(sent[2].value2, c.sent);
    EXPECT_EQ(sent[3].code, ManagerAction::ValueDragEnd);
    EXPECT_EQ(sent[3].value3, 0);
  }
}

TEST_F(ManagerListTest, BankingDragsSendHundredthsOfADegreeAndDoubleClickResets) {
  auto rows = list.rows;
  rows[4].switches.banking = 0.1;
  list.SetRows(rows);
  hosttest::DrawUserArea(list);
  hosttest::ClearParentMessages(list);
  // Banking is held in radians, and 0.1 is 5.7296 degrees. A pixel is worth half a degree, so 3
  // pixels add 1.5.
  Drag(ManagerAction::DragBanking, 4, {{3, 0}});
  auto sent = Messages();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].value2, Int32(ManagerAction::DragBanking));
  EXPECT_EQ(sent[1].code, ManagerAction::DragBanking);
  EXPECT_EQ(sent[1].value2, 722);  // int((5.7296 + 1.5) x 100)
  hosttest::ClearParentMessages(list);
  // This drag starts from 5.7296 degrees again, because the first one only posted its value and
  // left the row as it was.
  Drag(ManagerAction::DragBanking, 4, {{-90, 0}});
  sent = Messages();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].value2, -3927);  // 5.7296 - 45 degrees, truncated toward zero

  hosttest::ClearParentMessages(list);
  // A double click sends the reset alone, with no begin or end of a drag around it.
  Press(ManagerAction::DragBanking, 4, true);
  sent = Messages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, ManagerAction::ResetBanking);
  EXPECT_EQ(sent[0].value, 4);
}

TEST_F(ManagerListTest, EscapeEndsANumberDragAsTakenBack) {
  // The true in the second step stands for Escape. That step sends no value of its own, just the
  // end message with 1 as its last value.
  Drag(ManagerAction::DragSize, 3, {{10, 0}, {0, 0, true}});
  const auto sent = Messages();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].code, ManagerAction::ValueDragEnd);
  EXPECT_EQ(sent[2].value3, 1);
}

TEST_F(ManagerListTest, TargetDragsSendTravelOnlyBeyondTwoPixels) {
  // The total travel is one pixel each way, too little to send a move, yet begin and end still
  // come as a pair. The end message's second value tells whether the target moved.
  Drag(ManagerAction::CellTarget, 3, {{1, 0}, {0, 1}});
  auto sent = Messages();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, ManagerAction::TargetDragBegin);
  EXPECT_EQ(sent[1].code, ManagerAction::TargetDragEnd);
  EXPECT_EQ(sent[1].value2, 0);

  hosttest::ClearParentMessages(list);
  // Moves carry the whole travel since the press, not the last step: 2 + 2.5 = 4.5 across and 1 -
  // 4 = -3 down.
  Drag(ManagerAction::CellTarget, 3, {{2, 1}, {2.5, -4}, {0, 0, true}});
  sent = Messages();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[1].code, ManagerAction::TargetDragMove);
  EXPECT_EQ(sent[1].value2, 2);
  EXPECT_EQ(sent[1].value3, 1);
  EXPECT_EQ(sent[2].value2, 5);  // 4.5 rounds away from zero
  EXPECT_EQ(sent[2].value3, -3);
  EXPECT_EQ(sent[3].code, ManagerAction::TargetDragEnd);
  EXPECT_EQ(sent[3].value2, 1);
  EXPECT_EQ(sent[3].value3, 1);  // Escape
}

TEST_F(ManagerListTest, APressThatStaysPutSelectsAndADoubleClickNeverDrags) {
  const auto& h = Hit(ManagerAction::SelectRow, 3);
  const int x = h.x0 + 30, y = (h.y0 + h.y1) / 2;
  // Pointer drags are scripted with absolute positions, unlike the steps of the number drags.
  // Three pixels across and one down is still a click.
  hosttest::ScriptPointerDrag(x, y, {{x + 2, y + 1}, {x + 3, y + 1}});
  list.InputEvent(hosttest::MouseEvent(INPUT_MOUSE_LEFT, x, y));
  auto sent = Messages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, ManagerAction::SelectRow);
  EXPECT_EQ(sent[0].value, 3);
  EXPECT_FALSE(sent[0].dbl);

  hosttest::ClearParentMessages(list);
  Press(ManagerAction::SelectRow, 3, true);
  sent = Messages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, ManagerAction::SelectRow);
  EXPECT_TRUE(sent[0].dbl);
}

TEST_F(ManagerListTest, RowDragsDropWhereTheGroupChanges) {
  const auto& from = Hit(ManagerAction::SelectRow, 3);  // "Right", ungrouped
  const auto& onGroup = Hit(ManagerAction::SelectRow, 0);
  const int x = from.x0 + 30, y = (from.y0 + from.y1) / 2;
  const int gy = (onGroup.y0 + onGroup.y1) / 2;
  // The pointer ends on the group's row, and the drop names that row as its second value.
  hosttest::ScriptPointerDrag(x, y, {{x, y - 10}, {x, gy + 6}, {x, gy}, {x, gy}});
  list.InputEvent(hosttest::MouseEvent(INPUT_MOUSE_LEFT, x, y));
  auto sent = Messages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, ManagerAction::DropRow);
  EXPECT_EQ(sent[0].value, 3);
  EXPECT_EQ(sent[0].value2, 0);
  // The drag state must be cleared by the time the press returns, or later draws would still show
  // a drag.
  EXPECT_EQ(list.drag.row, -1);
  EXPECT_FALSE(list.drag.moving);

  // Onto another ungrouped row: nothing would change, so no drop.
  hosttest::ClearParentMessages(list);
  const auto& back = Hit(ManagerAction::SelectRow, 4);
  const int by = (back.y0 + back.y1) / 2;
  hosttest::ScriptPointerDrag(x, y, {{x, y + 8}, {x, by}});
  // Not even a selection is sent: once the pointer has travelled far enough the press is a drag,
  // and a drag that changes nothing posts nothing.
  list.InputEvent(hosttest::MouseEvent(INPUT_MOUSE_LEFT, x, y));
  EXPECT_TRUE(Messages().empty());

  // A grouped row dropped below the last row leaves its group.
  hosttest::ClearParentMessages(list);
  const auto& left = Hit(ManagerAction::SelectRow, 1);
  const int ly = (left.y0 + left.y1) / 2;
  hosttest::ScriptPointerDrag(x, ly, {{x, ly + 20}, {x, 250}});
  list.InputEvent(hosttest::MouseEvent(INPUT_MOUSE_LEFT, x, ly));
  sent = Messages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, ManagerAction::DropRow);
  EXPECT_EQ(sent[0].value, 1);
  // Here -1 stands for no group, while 0 above was a real row.
  EXPECT_EQ(sent[0].value2, -1);
}

TEST_F(ManagerListTest, TheDragChipCountsTheSelection) {
  auto rows = list.rows;
  for (int i : {1, 2, 3, 4}) rows[size_t(i)].selected = true;
  list.SetRows(rows);
  hosttest::DrawUserArea(list);
  // The drag state is set by hand, because a scripted drag is over when the press returns and
  // would leave no chip to draw.
  list.drag.row = 3;
  list.drag.object = objects[2];
  list.drag.moving = true;
  list.drag.pointerX = 100;
  list.drag.pointerY = 100;
  // Into the group every one of them is already in? Two are not: valid.
  list.UpdateDrop(100, (Hit(ManagerAction::SelectRow, 0).y0 + Hit(ManagerAction::SelectRow, 0).y1) / 2);
  // The selection moves as one: Left and Centre are in "Front" already, Right and Back are not,
  // and one row that would change is enough to make the drop valid.
  EXPECT_TRUE(list.drag.dropValid);
  EXPECT_EQ(list.drag.dropGroup, "Front");
  hosttest::ClearDrawLog(list);
  hosttest::DrawUserArea(list);
  bool chip = false;
  for (const std::string& line : hosttest::DrawLog(list))
    if (line.find("4 projectors") != std::string::npos) chip = true;
  EXPECT_TRUE(chip);
  std::filesystem::create_directories(std::string(BW_TEST_OUTPUT_DIR) + "/manager");
  const std::string path = std::string(BW_TEST_OUTPUT_DIR) + "/manager/manager-drag-chip.png";
  EXPECT_TRUE(hosttest::SaveUserArea(list, path));
  list.drag.moving = false;
  list.drag.row = -1;
}

TEST_F(ManagerListTest, ARenameFollowsItsRowAndEndsWhenItIsGone) {
  list.BeginEdit(3);
  ASSERT_TRUE(list.Renaming());
  EXPECT_EQ(list.editObject, objects[2]);
  auto rows = list.rows;
  // The rename is tied to the object, not to the row number, so it moves from row 3 to row 4 with
  // its projector.
  std::swap(rows[3], rows[4]);
  list.SetRows(rows);
  EXPECT_TRUE(list.Renaming());
  EXPECT_EQ(list.editRow, 4);

  // A group has no object, so its rename is followed by name and ends when no row has that name.
  list.BeginEdit(0);
  EXPECT_EQ(list.editGroup, "Front");
  rows.erase(rows.begin());
  list.SetRows(rows);
  EXPECT_FALSE(list.Renaming());
  EXPECT_EQ(list.editRow, -1);

  list.BeginEdit(99);  // outside the rows
  EXPECT_FALSE(list.Renaming());
}

TEST_F(ManagerListTest, KeysEditTheNameEnterCommitsEscapeCancels) {
  list.BeginEdit(3);
  BaseContainer key(0);
  key.SetInt32(INPUT_DEVICE, INPUT_DEVICE_KEYBOARD_EVENT);
  key.SetInt32(INPUT_CHANNEL, 'X');
  key.SetString(INPUT_ASCII, String("X"));
  EXPECT_TRUE(list.InputEvent(key));
  EXPECT_EQ(list.edit.text, "X");  // the whole name was selected
  key.SetInt32(INPUT_CHANNEL, KEY_ENTER);
  // The container is used again for the next key, so the text of the last one has to be emptied.
  key.SetString(INPUT_ASCII, String(""));
  EXPECT_TRUE(list.InputEvent(key));
  auto sent = Messages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, ManagerAction::CommitRename);
  EXPECT_EQ(sent[0].value, 3);
  // Enter only posts the commit and leaves the field open, which is why Escape is still taken
  // here. Once the rename has ended, the same key is refused.
  key.SetInt32(INPUT_CHANNEL, KEY_ESCAPE);
  EXPECT_TRUE(list.InputEvent(key));
  EXPECT_FALSE(list.Renaming());
  EXPECT_FALSE(list.InputEvent(key));  // not renaming: keys are not the list's
}

TEST_F(ManagerListTest, ALongNameIsMeasuredOnceARedrawAndClicksStillPlaceTheCaret) {
  // The rename field of a long name: each redraw measures about the name's
  // length, not a prefix per character; a click lands on the nearest character.
  for (std::string const& unit : {std::string("m"), std::string("\u00e9")}) {
    // The second unit takes two bytes in UTF-8. Caret and stop offsets count bytes, so it shows
    // whether they stay on character boundaries.
    SCOPED_TRACE(unit);
    std::string name;
    for (int i = 0; i < 6000; ++i) name += unit;
    auto rows = list.rows;
    rows[3].name = name;
    list.SetRows(rows);
    list.BeginEdit(3);
    // The caret is tried at the end, at the start and in the middle. Multiplying by the unit's
    // size keeps the middle one between two characters.
    for (Int32 caret : {Int32(name.size()), Int32(0), Int32(unit.size() * 3000)}) {
      list.edit.caret = list.edit.anchor = caret;
      const std::size_t before = list.editMeasuredBytes;
      hosttest::DrawUserArea(list);
      // For 6000 one-byte characters the limit is 18,000 bytes. Measuring a prefix for each
      // character would take 6000 x 6001 / 2, about 18 million.
      EXPECT_LE(list.editMeasuredBytes - before, 3 * name.size());
      // The caret's own stop is there, and the stops run in order across the field.
      ASSERT_FALSE(list.editStops.empty());
      bool caretStop = false;
      for (std::size_t i = 0; i < list.editStops.size(); ++i) {
        caretStop = caretStop || list.editStops[i].offset == caret;
        if (i > 0) {
          EXPECT_GT(list.editStops[i].offset, list.editStops[i - 1].offset);
          EXPECT_GE(list.editStops[i].x, list.editStops[i - 1].x);
        }
      }
      EXPECT_TRUE(caretStop);
      // The stops need to cover just the visible part of the name, so the first and last must
      // reach the field's edges to within 3 pixels.
      EXPECT_LE(list.editStops.front().x, list.editRect[0] + 3);
      EXPECT_GE(list.editStops.back().x, list.editRect[0] + list.editRect[2] - 3);
      // A click on the fourth stop to the right of the field's left edge puts the caret there.
      std::size_t k = 0;
      while (k < list.editStops.size() && list.editStops[k].x < list.editRect[0] + 4) ++k;
      ASSERT_LT(k + 3, list.editStops.size());
      // Copied, because the click may cause the stops to be made again.
      const auto target = list.editStops[k + 3];
      list.InputEvent(hosttest::MouseEvent(INPUT_MOUSE_LEFT, target.x, list.editRect[1] + 2, 0, 0, false));
      EXPECT_EQ(list.edit.caret, target.offset);
    }
    // Ends the rename before the next unit puts another name in the same row.
    list.CancelEdit();
  }
}

TEST_F(ManagerListTest, AFreeTargetHasNoBankingCell) {
  auto rows = list.rows;
  rows[4].switches.freeTarget = true;
  list.SetRows(rows);
  hosttest::DrawUserArea(list);
  for (const auto& h : list.hits.All()) EXPECT_FALSE(h.action == ManagerAction::DragBanking && h.value == 4);
  const auto& bank3 = Hit(ManagerAction::DragBanking, 3);
  hosttest::ClearParentMessages(list);
  // Row 4 has no banking cell to aim at, so x comes from row 3 and y from row 4. The press meets
  // no cell there and is sent as a selection of row -1, meaning no row.
  list.InputEvent(hosttest::MouseEvent(INPUT_MOUSE_LEFT, (bank3.x0 + bank3.x1) / 2, Hit(ManagerAction::SelectRow, 4).y0 + 2));
  const auto sent = Messages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, ManagerAction::SelectRow);
  EXPECT_EQ(sent[0].value, -1);
}

TEST_F(ManagerListTest, ColumnsAreLaidOutFromTheRightEdge) {
  // With a 7-pixel digit the sizes are the plain numbers.
  ASSERT_EQ(list.unit, 7);
  const int W = 500;
  EXPECT_EQ(list.metrics[ManagerList::BK_X], W - 10 - 22);
  EXPECT_EQ(list.metrics[ManagerList::SZ_X], W - 54);
  EXPECT_EQ(list.metrics[ManagerList::TG_X], W - 76);
  EXPECT_EQ(list.metrics[ManagerList::COL_X], W - 104);
  // The offsets add up to 216 from the right edge, which puts this column at 284 in a list 500
  // wide. The name column is counted from the left edge instead.
  EXPECT_EQ(list.metrics[ManagerList::CAM_X], W - 104 - 22 - 22 - 24 - 20 - 24);
  EXPECT_EQ(list.metrics[ManagerList::NAME_X], 22);
  EXPECT_EQ(list.metrics[ManagerList::CAPTION_HEIGHT], 16);
}

TEST_F(ManagerListTest, LongNamesAreShortenedAsTheToolkitShortensThem) {
  // The accented letter and the dashes take several bytes each, so a cut at a byte count could
  // split one.
  const std::string name = "Projector \xC3\xA9tage nord \xE2\x80\x93 VX-15K \xE2\x80\x93 VX zoom 1.50-2.00:1";
  hosttest::DrawUserArea(list);
  for (int width : {0, 5, 20, 37, 60, 90, 140, 200, 400}) {
    hosttest::ClearDrawLog(list);
    // Text is measured in the current font, so it has to be set before the expected text is worked
    // out.
    list.DrawSetFont(FONT_UI);
    const std::string want = list.paint.Fit(name, width);
    const int end = list.FitLabel(0, 0, name, width, list.palette.text, list.palette.background);
    // The label starts at x 0, so its returned end equals the width of the shortened text.
    EXPECT_EQ(end, list.paint.TextWidth(want)) << width;
    bool drawn = false;
    for (const std::string& line : hosttest::DrawLog(list))
      if (line.find(want) != std::string::npos) drawn = true;
    EXPECT_TRUE(drawn) << width << " " << want;
  }
}

} // namespace
