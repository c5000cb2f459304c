// What passes between the Projector Manager's dialog and its drawn areas: the row record
// the dialog builds from the document and the list draws, and the actions the areas post
// with the values each carries. Main thread only.
#pragma once

#include "settings/projector_manager_state.h"

#include <cinema/cinema.h>

#include <cstdint>
#include <string>

namespace cinema {

// Gadget ids of the three drawn areas; every action arrives under one of them.
enum : Int32 {
  MANAGER_HEADER_AREA = 2000,
  MANAGER_LIST_AREA = 2001,
  MANAGER_FOOTER_AREA = 2002,
};

enum : std::uint8_t { MANAGER_ROW_PROJECTOR = 0, MANAGER_ROW_GROUP = 1 };

// One row of the list: a projector or a group. A plain value; `object` is not owned and
// is looked up again among the document's projectors before anything acts on it.
struct ManagerRow {
  std::uint8_t kind = MANAGER_ROW_PROJECTOR;
  bool inGroup = false;      // listed under a group
  bool lastInGroup = false;  // last member row of its group
  std::string name;          // UTF-8: the object's or the group's name
  std::string suffix;        // UTF-8: database identity shown after a projector's name
  Int32 memberCount = 0;     // group: number of projectors in it
  bool collapsed = false;    // group: members hidden
  Int32 activeState = 0;     // group: 0 no member active, 1 every member, 2 some
  Int32 lampState = 0;       // group: the same for "active with lamp on"
  BaseObject* object = nullptr;
  BwSwitches switches;
  Vector projectorColor{1.0, 1.0, 1.0};
  bool selected = false;
  bool lookThrough = false;

  bool IsGroup() const { return kind == MANAGER_ROW_GROUP; }
  bool IsProjector() const { return kind == MANAGER_ROW_PROJECTOR; }
};

// Action codes the areas post ('psac'). Cells 4..7 and 9 reach the dialog only with the
// right-click flag: a left click on them starts a gesture that posts 15..17 or 24..26.
enum ManagerAction : Int32 {
  MGR_NONE = 0,
  MGR_CUT_ALL = 1,
  MGR_TOGGLE_COLLAPSE = 2,
  MGR_SELECT_ROW = 3,
  MGR_CELL_ACTIVE = 4,
  MGR_CELL_LAMP = 5,
  MGR_CELL_LOCK = 6,
  MGR_CELL_SOLO = 7,
  MGR_PICK_COLOR = 8,
  MGR_CELL_TARGET = 9,
  MGR_VALUE_DRAG_BEGIN = 10,
  MGR_DRAG_SIZE = 11,
  MGR_DRAG_BANKING = 12,
  MGR_VALUE_DRAG_END = 13,
  MGR_RESET_BANKING = 14,
  MGR_TARGET_DRAG_BEGIN = 15,
  MGR_TARGET_DRAG_MOVE = 16,
  MGR_TARGET_DRAG_END = 17,
  MGR_LOOK_THROUGH = 18,
  MGR_GROUP_SELECTION = 20,
  MGR_UNGROUP_SELECTION = 21,
  MGR_COMMIT_RENAME = 22,
  MGR_DROP_ROW = 23,
  MGR_PAINT_BEGIN = 24,
  MGR_PAINT_SET = 25,
  MGR_PAINT_END = 26,
};

// One action message as the dialog reads it; a missing key reads as 0 or false.
struct ManagerActionMessage {
  Int32 code = MGR_NONE;
  Int32 value = 0;   // for the list: a row index
  Int32 value2 = 0;
  Int32 value3 = 0;
  bool right = false;
  bool doubleClick = false;
};

ManagerActionMessage ReadManagerAction(const BaseContainer& msg);

// The switch a switch column (4 active, 5 lamp, 6 lock, 7 solo) stands for; 0 for others.
Int32 ManagerColumnSwitch(Int32 column);

// The banking the list sends, in hundredths of a degree, as radians.
double ManagerBankingRadians(Int32 hundredthsOfDegree);

} // namespace cinema
