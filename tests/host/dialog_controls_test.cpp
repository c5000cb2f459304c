// Popup menus, the caret of edit fields set by a message, and timers of open windows
// that leave the host idle.
#include <cinema/cinema.h>

#include "host_testing.h"
#include "host_testing_dialogs.h"
#include "host_testing_gui.h"
#include "host_testing_window.h"

#include <gtest/gtest.h>

namespace {

using namespace cinema;

BaseContainer Menu() {
  BaseContainer menu;
  menu.InsData(900100, GeData(String("Rename...")));
  menu.InsData(0, GeData(String()));
  BaseContainer sub;
  sub.SetString(1, String("Move to"));
  sub.InsData(900106, GeData(String("Move to \"Left\"")));
  sub.InsData(900107, GeData(String("Move to \"Right\"")));
  menu.InsData(900001, GeData(sub));
  menu.InsData(900101, GeData(String("Delete")));
  return menu;
}

TEST(PopupMenu, RecordsTheMenuAndAnswersFromTheScript) {
  hosttest::ClaimMainThread();
  hosttest::ClearPopups();
  // Nothing queued: the user dismisses it.
  EXPECT_EQ(ShowPopupMenu(nullptr, MOUSEPOS, MOUSEPOS, Menu(), POPUP_BELOW | POPUP_CENTERHORIZ | POPUP_ALLOW_FILTERING), 0);
  // An item of the sub-menu, then one of the top level.
  hosttest::QueuePopupAnswer(900107);
  hosttest::QueuePopupAnswer(900101);
  EXPECT_EQ(ShowPopupMenu(nullptr, MOUSEPOS, MOUSEPOS, Menu()), 900107);
  EXPECT_EQ(ShowPopupMenu(nullptr, 10, 20, Menu()), 900101);
  // Ids the menu does not offer as items (a separator, a sub-menu's title) are no choice.
  for (int id : {0, 900001, 42}) {
    hosttest::QueuePopupAnswer(id);
    EXPECT_EQ(ShowPopupMenu(nullptr, MOUSEPOS, MOUSEPOS, Menu()), 0) << id;
  }
  const auto shown = hosttest::ShownPopups();
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_TRUE(shown[0].atMouse);
  EXPECT_EQ(shown[0].flags, 584);
  EXPECT_EQ(shown[1].answer, 900107);
  EXPECT_FALSE(shown[2].atMouse);
  EXPECT_EQ(shown[2].x, 10);
  EXPECT_EQ(hosttest::PopupOutline(shown[0]),
            "900100 Rename...\n"
            "---\n"
            "> 900001 Move to\n"
            "  900106 Move to \"Left\"\n"
            "  900107 Move to \"Right\"\n"
            "900101 Delete\n");
  EXPECT_TRUE(shown[0].onMainThread);
  hosttest::ClearPopups();
  EXPECT_TRUE(hosttest::ShownPopups().empty());
}

struct Field : GeDialog {
  std::vector<std::string> values;
  int ticks = 0;
  Bool CreateLayout() override {
    AddEditText(1000, BFH_SCALEFIT, 200, 0);
    AddEditText(1001, BFH_SCALEFIT, 200, 0);
    return true;
  }
  Bool Command(Int32 id, const BaseContainer& msg) override {
    if (id == 1000) values.push_back(msg.GetString(BFM_ACTION_VALUE).GetUtf8());
    return true;
  }
  void Timer(const BaseContainer&) override { ++ticks; }
};

TEST(EditCaret, AMessagePlacesTheCaretAndTypingHonoursIt) {
  hosttest::ClaimMainThread();
  hosttest::ResetTheme();
  hosttest::SetThemeColor(THEME_EDIT_TEXT, 230, 230, 230);
  Field f;
  ASSERT_TRUE(f.Open(DLG_TYPE::ASYNC, 77, 0, 0, 0, 0));
  f.SetString(1000, String("brand= lumens>5000"));
  EXPECT_EQ(hosttest::EditCaret(f, 1000), 18);  // a value set from code puts it at the end
  f.Activate(1000);
  BaseContainer setc(BFM_EDITFIELD_SETCURSOR);
  setc.SetInt32(1, 6);
  ASSERT_TRUE(f.SendMessage(1000, setc));
  EXPECT_EQ(hosttest::EditCaret(f, 1000), 6);
  hosttest::Type(f, "sony");
  String s;
  f.GetString(1000, s);
  EXPECT_EQ(s.GetUtf8(), "brand=sony lumens>5000");
  EXPECT_EQ(f.values.back(), "brand=sony lumens>5000");
  EXPECT_EQ(hosttest::EditCaret(f, 1000), 10);
  hosttest::Key(f, KEY_BACKSPACE);
  hosttest::Key(f, KEY_LEFT_ARROW);
  hosttest::Key(f, KEY_DELETE);
  f.GetString(1000, s);
  EXPECT_EQ(s.GetUtf8(), "brand=so lumens>5000");
  hosttest::Key(f, KEY_END);
  hosttest::Type(f, "!");
  f.GetString(1000, s);
  EXPECT_EQ(s.GetUtf8(), "brand=so lumens>5000!");
  // Positions past the end are clamped, and never split a character.
  f.SetString(1000, String("é"));
  setc.SetInt32(1, 1);
  ASSERT_TRUE(f.SendMessage(1000, setc));
  EXPECT_EQ(hosttest::EditCaret(f, 1000), 0);
  setc.SetInt32(1, 99);
  ASSERT_TRUE(f.SendMessage(1000, setc));
  EXPECT_EQ(hosttest::EditCaret(f, 1000), 2);
  setc.SetInt32(1, -5);
  ASSERT_TRUE(f.SendMessage(1000, setc));
  EXPECT_EQ(hosttest::EditCaret(f, 1000), 0);
  hosttest::Key(f, KEY_BACKSPACE);  // nothing before the caret
  f.GetString(1000, s);
  EXPECT_EQ(s.GetUtf8(), "é");
  // Only to a gadget that exists, and only the messages it knows.
  EXPECT_FALSE(f.SendMessage(4242, setc));
  EXPECT_FALSE(f.SendMessage(1000, BaseContainer(FourCC("what"))));
  // The caret is drawn where it stands: left of the text at 0.
  f.Activate(1001);
  f.SetString(1001, String("WWWW"));
  setc.SetInt32(1, 0);
  ASSERT_TRUE(f.SendMessage(1001, setc));
  hosttest::ComposeWindow(f);
  const auto r = hosttest::GadgetRect(f, 1001);
  Int32 tr, tg, tb;
  ASSERT_TRUE(GetColorRGB(THEME_EDIT_TEXT, tr, tg, tb));
  EXPECT_EQ(hosttest::WindowPixel(f, r.x + 4, r.CenterY()), (UInt32(tr) << 16) | (UInt32(tg) << 8) | UInt32(tb));
  f.Close();
  hosttest::ResetTheme();
}

TEST(WindowTimers, RepeatingTicksOfOpenWindowsAreNoWork) {
  hosttest::ClaimMainThread();
  hosttest::RunUntilIdle(10000);
  Field f;
  ASSERT_TRUE(f.Open(DLG_TYPE::ASYNC, 78, 0, 0, 0, 0));
  f.SetTimer(60);
  EXPECT_EQ(hosttest::NextWorkTimerDelay(), -1);
  EXPECT_EQ(hosttest::NextTimerDelay(), 60);
  // A one-shot timer is work: the run goes on to it, and the window ticks on the way.
  bool fired = false;
  auto timer = maxon::TimerInterface::AddOneShotTimer(maxon::Milliseconds(200.0), [&fired] { fired = true; });
  ASSERT_TRUE(timer);
  const int worked = hosttest::WorkJobsRun();
  EXPECT_TRUE(hosttest::RunUntilIdle(10000));
  EXPECT_TRUE(fired);
  EXPECT_GE(f.ticks, 1);  // the clock jumps: an overdue tick runs once
  EXPECT_EQ(hosttest::WorkJobsRun(), worked + 1);
  // With only the window's tick left, the host is idle at once.
  const Int64 now = hosttest::ClockMilliseconds();
  EXPECT_TRUE(hosttest::RunUntilIdle(10000));
  EXPECT_EQ(hosttest::ClockMilliseconds(), now);
  // The tick still runs when the clock moves.
  const int ticks = f.ticks;
  hosttest::AdvanceClock(60);
  hosttest::PumpMainThread();
  EXPECT_EQ(f.ticks, ticks + 1);
  f.Close();
  hosttest::PumpMainThread();
}

} // namespace
