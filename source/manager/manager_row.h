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

enum class ManagerRowKind : std::uint8_t { Projector = 0, Group = 1 };

// One row of the list: a projector or a group. A plain value; `object` is not owned and
// is looked up again among the document's projectors before anything acts on it.
struct ManagerRow {
  ManagerRowKind kind = ManagerRowKind::Projector;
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

  bool IsGroup() const { return kind == ManagerRowKind::Group; }
  bool IsProjector() const { return kind == ManagerRowKind::Projector; }
};

// The actions the areas post ('psac'); the numbers are what the message carries. A
// switch cell (CellActive .. CellSolo) or CellTarget reaches the dialog only with the
// right-click flag: a left click on one starts a gesture that posts PaintBegin ..
// PaintEnd or TargetDragBegin .. TargetDragEnd.
enum class ManagerAction : Int32 {
  None = 0,
  CutAll,
  ToggleCollapse,
  SelectRow,
  CellActive,
  CellLamp,
  CellLock,
  CellSolo,
  PickColor,
  CellTarget,
  ValueDragBegin,
  DragSize,
  DragBanking,
  ValueDragEnd,
  ResetBanking,
  TargetDragBegin,
  TargetDragMove,
  TargetDragEnd,
  LookThrough = 18,
  GroupSelection = 20,
  UngroupSelection,
  CommitRename,
  DropRow,
  PaintBegin,
  PaintSet,
  PaintEnd,
};

// One action message as the dialog reads it; a missing key reads as 0 or false.
struct ManagerActionMessage {
  ManagerAction code = ManagerAction::None;
  Int32 value = 0;   // for the list: a row index
  Int32 value2 = 0;
  Int32 value3 = 0;
  bool right = false;
  bool doubleClick = false;
};

ManagerActionMessage ReadManagerAction(const BaseContainer& msg);

// The switch a switch column (CellActive, CellLamp, CellLock, CellSolo) stands for; 0 for
// any other action.
Int32 ManagerColumnSwitch(ManagerAction column);

// The banking the list sends, in hundredths of a degree, as radians.
double ManagerBankingRadians(Int32 hundredthsOfDegree);

} // namespace cinema
