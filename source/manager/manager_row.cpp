/*
 * Turns what the drawn areas send into what the dialog works with: a message into a typed record,
 * a switch column into its switch id, and a banking in hundredths of a degree into radians.
 */
#include "manager/manager_row.h"

#include "widgets/action_message.h"

#include <numbers>

namespace cinema {

ManagerActionMessage ReadManagerAction(const BaseContainer& msg) {
  const widgets::ActionEvent<ManagerAction> e = widgets::ReadAction<ManagerAction>(msg);
  return {.code = e.action, .value = e.value, .value2 = e.value2, .value3 = e.value3, .right = e.right,
          .doubleClick = e.doubleClick};
}

Int32 ManagerColumnSwitch(ManagerAction column) {
  switch (column) {
    case ManagerAction::CellActive: return BW_SWITCH_ACTIVE;
    case ManagerAction::CellLamp: return BW_SWITCH_LAMP;
    case ManagerAction::CellLock: return BW_SWITCH_LOCKED;
    case ManagerAction::CellSolo: return BW_SWITCH_SOLO;
    default: return 0;
  }
}

// 4500 is 45 degrees and gives about 0.785.
double ManagerBankingRadians(Int32 hundredthsOfDegree) {
  return double(hundredthsOfDegree) / 100.0 * std::numbers::pi / 180.0;
}

} // namespace cinema
