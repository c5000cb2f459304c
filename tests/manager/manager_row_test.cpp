/*
 * Checks the row helpers on their own, with neither a window nor a document. One test pins the
 * defaults a fresh row starts with, another decodes an action message into its struct. The other
 * two feed number tables and angles through the column-to-switch and banking conversions.
 */
#include "manager/manager_row.h"

#include "widgets/action_message.h"

#include <gtest/gtest.h>

#include <numbers>

namespace cinema {
namespace {

TEST(ManagerRow, NewRowIsAnEmptyProjectorRowWithDefaultSwitches) {
  const ManagerRow row;
  EXPECT_EQ(row.kind, ManagerRowKind::Projector);
  EXPECT_FALSE(row.inGroup);
  EXPECT_FALSE(row.lastInGroup);
  EXPECT_TRUE(row.name.empty());
  EXPECT_TRUE(row.suffix.empty());
  EXPECT_EQ(row.memberCount, 0);
  EXPECT_EQ(row.activeState, 0);
  EXPECT_EQ(row.lampState, 0);
  EXPECT_EQ(row.object, nullptr);
  EXPECT_TRUE(row.switches.active);
  EXPECT_TRUE(row.switches.lamp);
  EXPECT_TRUE(row.switches.slide);
  EXPECT_FALSE(row.switches.locked);
  EXPECT_FALSE(row.switches.solo);
  EXPECT_DOUBLE_EQ(row.switches.colour[0], BW_SLIDE_OFF_DEFAULT.x);
  EXPECT_EQ(row.projectorColor, Vector(1.0, 1.0, 1.0));
  EXPECT_FALSE(row.selected);
  EXPECT_FALSE(row.lookThrough);
}

TEST(ManagerRow, MissingKeysReadAsZeroAndFalse) {
  BaseContainer msg(widgets::kActionMessage);
  const ManagerActionMessage none = ReadManagerAction(msg);
  EXPECT_EQ(none.code, ManagerAction::None);
  EXPECT_EQ(none.value, 0);
  EXPECT_EQ(none.value2, 0);
  EXPECT_EQ(none.value3, 0);
  EXPECT_FALSE(none.right);
  EXPECT_FALSE(none.doubleClick);

  // The container that just read as zeros is filled here, so the second read shows that each key
  // reaches its own field; -12 shows that the sign survives.
  msg.SetInt32(widgets::kAction, Int32(ManagerAction::TargetDragMove));
  msg.SetInt32(widgets::kActionValue, 3);
  msg.SetInt32(widgets::kActionValue2, -12);
  msg.SetInt32(widgets::kActionValue3, 40);
  msg.SetBool(widgets::kActionRight, true);
  msg.SetBool(widgets::kActionDouble, true);
  const ManagerActionMessage a = ReadManagerAction(msg);
  // Pins the enumerator's number, because the message carries the code as a plain Int32.
  EXPECT_EQ(Int32(a.code), 16);
  EXPECT_EQ(a.value, 3);
  EXPECT_EQ(a.value2, -12);
  EXPECT_EQ(a.value3, 40);
  EXPECT_TRUE(a.right);
  EXPECT_TRUE(a.doubleClick);
}

TEST(ManagerRow, SwitchColumnsNameTheirSwitches) {
  const struct {
    // Columns 4 to 7 have a switch id; the neighbours 3 and 8, and -1, must give 0.
    Int32 column, id;
  } cases[] = {{4, 9100}, {5, 9101}, {6, 9104}, {7, 9105}, {0, 0}, {3, 0}, {8, 0}, {9, 0}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(ManagerColumnSwitch(ManagerAction(c.column)), c.id) << c.column;
}

TEST(ManagerRow, BankingHundredthsBecomeRadians) {
  EXPECT_DOUBLE_EQ(ManagerBankingRadians(0), 0.0);
  // 4500 hundredths are 45 degrees, a quarter of pi.
  EXPECT_NEAR(ManagerBankingRadians(4500), std::numbers::pi / 4, 1e-12);
  EXPECT_NEAR(ManagerBankingRadians(-722), -7.22 * std::numbers::pi / 180, 1e-12);
}

} // namespace
} // namespace cinema
