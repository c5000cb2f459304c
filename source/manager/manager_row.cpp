#include "manager/manager_row.h"

#include "ui/bw_drawn_area.h"

#include <numbers>

namespace cinema {

ManagerActionMessage ReadManagerAction(const BaseContainer& msg) {
  ManagerActionMessage a;
  a.code = ManagerAction(msg.GetInt32(BW_ACTION));
  a.value = msg.GetInt32(BW_ACTION_VALUE);
  a.value2 = msg.GetInt32(BW_ACTION_VALUE2);
  a.value3 = msg.GetInt32(BW_ACTION_VALUE3);
  a.right = msg.GetBool(BW_ACTION_RIGHT);
  a.doubleClick = msg.GetBool(BW_ACTION_DOUBLE);
  return a;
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

double ManagerBankingRadians(Int32 hundredthsOfDegree) {
  return double(hundredthsOfDegree) / 100.0 * std::numbers::pi / 180.0;
}

} // namespace cinema
