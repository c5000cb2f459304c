// The message a drawn area sends its dialog when a click hits one of its rectangles: the
// gadget, the action and its values, and whether it was a double or right click. The
// action travels as a number; each window reads it back as its own enum class.
#pragma once

#include <cinema/cinema.h>

namespace cinema::widgets {

enum : Int32 {
  kActionMessage = FourCC("bACT"),
  kActionGadget = FourCC("meid"),
  kAction = FourCC("psac"),
  kActionValue = FourCC("psvl"),
  kActionValue2 = FourCC("psv2"),
  kActionValue3 = FourCC("psv3"),
  kActionDouble = FourCC("psdb"),
  kActionRight = FourCC("psrg"),
};

template <class Action>
struct ActionEvent {
  Action action{};
  int value = 0;
  int value2 = 0;
  int value3 = 0;
  bool doubleClick = false;
  bool right = false;
};

template <class Action>
BaseContainer ActionMessage(Int32 gadgetId, const ActionEvent<Action>& e) {
  BaseContainer msg(kActionMessage);
  msg.SetInt32(kActionGadget, gadgetId);
  msg.SetInt32(kAction, Int32(e.action));
  msg.SetInt32(kActionValue, e.value);
  msg.SetInt32(kActionValue2, e.value2);
  msg.SetInt32(kActionValue3, e.value3);
  msg.SetBool(kActionDouble, e.doubleClick);
  msg.SetBool(kActionRight, e.right);
  return msg;
}

template <class Action>
void PostAction(GeUserArea& area, Int32 gadgetId, const ActionEvent<Action>& e) {
  area.SendParentMessage(ActionMessage(gadgetId, e));
}

template <class Action>
ActionEvent<Action> ReadAction(const BaseContainer& msg) {
  ActionEvent<Action> e;
  e.action = Action(msg.GetInt32(kAction));
  e.value = msg.GetInt32(kActionValue);
  e.value2 = msg.GetInt32(kActionValue2);
  e.value3 = msg.GetInt32(kActionValue3);
  e.doubleClick = msg.GetBool(kActionDouble);
  e.right = msg.GetBool(kActionRight);
  return e;
}

} // namespace cinema::widgets
