// Scripted input reaching a window's user area: Shift and Ctrl held on clicks and keys,
// drag loops played on the shared pointer device with the clock moving per step, and
// Escape arriving in the middle of a drag.
#include <cinema/cinema.h>
#include <cinema/gedialog.h>

#include "host_testing.h"
#include "host_testing_gui.h"
#include "host_testing_view.h"
#include "host_testing_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace cinema;

constexpr Int32 kArea = 1000;

// What the area saw during one event, read from the event and from GetInputState.
struct Seen {
  Int32 eventQualifiers = -1;
  Int32 stateQualifiers = -1;
  Int32 button = -1;
  Float x = -1, y = -1;
};

// Runs one of three loops on a left press, as a list's row, size or caret gestures do.
struct Probe : GeUserArea {
  enum class Mode { RECORD, HOST_DRAG, POLL };
  Mode mode = Mode::RECORD;
  std::vector<Seen> seen;
  std::vector<std::string> steps;  // "clock travelX travelY qualifiers" per step
  std::string ended;

  Bool GetMinSize(Int32& w, Int32& h) override {
    w = 200;
    h = 100;
    return true;
  }
  Bool InputEvent(const BaseContainer& msg) override {
    Seen s;
    s.eventQualifiers = msg.GetInt32(INPUT_QUALIFIER_KEYS);
    BaseContainer st;
    if (GetInputState(INPUT_DEVICE_KEYBOARD, INPUT_CHANNEL_QUALIFIERS, st)) s.stateQualifiers = st.GetInt32(INPUT_QUALIFIER);
    if (GetInputState(INPUT_DEVICE_MOUSE, INPUT_MOUSE_LEFT, st)) {
      s.button = st.GetInt32(INPUT_VALUE);
      s.x = st.GetFloat(INPUT_X);
      s.y = st.GetFloat(INPUT_Y);
    }
    seen.push_back(s);
    if (msg.GetInt32(INPUT_DEVICE) != INPUT_DEVICE_MOUSE || msg.GetInt32(INPUT_CHANNEL) != INPUT_MOUSE_LEFT) return true;
    Int32 x = msg.GetInt32(INPUT_X), y = msg.GetInt32(INPUT_Y);
    Global2Local(&x, &y);
    if (mode == Mode::HOST_DRAG) HostDrag(x, y);
    if (mode == Mode::POLL) Poll(x, y);
    return true;
  }
  void HostDrag(Int32 x, Int32 y) {
    MouseDragStart(INPUT_MOUSE_LEFT, x, y, MOUSEDRAGFLAGS::DONTHIDEMOUSE);
    Float dx = 0, dy = 0, tx = 0, ty = 0;
    BaseContainer channels;
    MOUSEDRAGRESULT r;
    while ((r = MouseDrag(&dx, &dy, &channels)) == MOUSEDRAGRESULT::CONTINUE) {
      tx -= dx;  // the host reports previous minus current
      ty -= dy;
      steps.push_back(std::to_string(hosttest::ClockMilliseconds()) + " " + std::to_string(Int32(tx)) + " " +
                      std::to_string(Int32(ty)) + " " + std::to_string(channels.GetInt32(INPUT_QUALIFIER_KEYS)));
    }
    ended = r == MOUSEDRAGRESULT::ESCAPE ? "escape" : "finished";
    // Once stopped the loop stays stopped.
    if (MouseDrag(&dx, &dy, nullptr) != r) ended += " changed";
    MouseDragEnd();
  }
  void Poll(Int32 x0, Int32 y0) {
    BaseContainer st;
    for (;;) {
      if (!GetInputState(INPUT_DEVICE_MOUSE, INPUT_MOUSE_LEFT, st) || st.GetInt32(INPUT_VALUE) == 0) {
        ended = "released";
        break;
      }
      Int32 x = Int32(st.GetFloat(INPUT_X)), y = Int32(st.GetFloat(INPUT_Y));
      Global2Local(&x, &y);
      BaseContainer esc;
      if (GetInputState(INPUT_DEVICE_KEYBOARD, KEY_ESC, esc) && esc.GetInt32(INPUT_VALUE)) {
        ended = "escape";
        break;
      }
      const std::string step = std::to_string(x - x0) + " " + std::to_string(y - y0);
      if (steps.empty() || steps.back() != step) steps.push_back(step);
      GeSleep(1);
    }
  }
};

struct Form : GeDialog {
  Bool CreateLayout() override {
    AddUserArea(kArea, BFH_LEFT | BFV_TOP, 200, 100);
    AttachUserArea(probe, kArea);
    return true;
  }
  Probe probe;
};

class AreaInput : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ClaimMainThread();
    hosttest::ScriptInput({});
    ASSERT_TRUE(form.Open(DLG_TYPE::ASYNC, 0));
    area = hosttest::GadgetRect(form, kArea);
    ASSERT_TRUE(area.visible);
    x0 = area.x + 40;
    y0 = area.y + 30;
  }
  void TearDown() override {
    form.Close();
    hosttest::ScriptInput({});
  }
  Form form;
  hosttest::Rect area;
  int x0 = 0, y0 = 0;
};

TEST_F(AreaInput, ClicksAndKeysHoldTheirQualifiersOnlyWhileDelivered) {
  const Int32 cases[] = {0, QUALIFIER_SHIFT_KEY, QUALIFIER_CTRL_KEY, QUALIFIER_SHIFT_KEY | QUALIFIER_CTRL_KEY};
  for (const Int32 q : cases) {
    form.probe.seen.clear();
    ASSERT_TRUE(hosttest::Click(form, x0 + q, y0, 1, false, q));
    ASSERT_EQ(form.probe.seen.size(), 1u) << q;
    const Seen& s = form.probe.seen[0];
    EXPECT_EQ(s.eventQualifiers, q);
    EXPECT_EQ(s.stateQualifiers, q);
    // A click without a pointer script is a press and release at once: the pointer is
    // there, the button already up, so no "while the button is down" loop can hang.
    EXPECT_EQ(s.button, 0);
    EXPECT_EQ(s.x, x0 + q);
    EXPECT_EQ(s.y, y0);

    form.probe.seen.clear();
    hosttest::Key(form, 'a', "a", q);
    ASSERT_EQ(form.probe.seen.size(), 1u);
    EXPECT_EQ(form.probe.seen[0].eventQualifiers, q);
    EXPECT_EQ(form.probe.seen[0].stateQualifiers, q);
  }
  // Released afterwards; the pointer stays where it clicked last.
  BaseContainer st;
  ASSERT_TRUE(GetInputState(INPUT_DEVICE_KEYBOARD, INPUT_CHANNEL_QUALIFIERS, st));
  EXPECT_EQ(st.GetInt32(INPUT_QUALIFIER), 0);
  ASSERT_TRUE(GetInputState(INPUT_DEVICE_MOUSE, INPUT_MOUSE_LEFT, st));
  EXPECT_EQ(st.GetFloat(INPUT_X), x0 + 3);

  // A right click carries them too.
  form.probe.seen.clear();
  ASSERT_TRUE(hosttest::Click(form, x0, y0, 2, false, QUALIFIER_CTRL_KEY));
  ASSERT_EQ(form.probe.seen.size(), 1u);
  EXPECT_EQ(form.probe.seen[0].eventQualifiers, QUALIFIER_CTRL_KEY);
}

TEST_F(AreaInput, HostDragsPlayTheSharedDeviceStepByStepOnTheClock) {
  form.probe.mode = Probe::Mode::HOST_DRAG;
  const Int64 start = hosttest::ClockMilliseconds();
  const auto at = [start](Int64 ms) { return std::to_string(start + ms); };
  hosttest::ScriptPointerDrag(x0, y0, {{x0 + 10, y0}, {x0 + 25, y0 + 3}, {x0 - 5, y0 - 2}}, QUALIFIER_SHIFT_KEY, 20);
  ASSERT_TRUE(hosttest::Click(form, x0, y0));
  // The press, then one step per point, each at its time; the release ends the loop.
  const std::vector<std::string> want = {at(0) + " 0 0 1", at(20) + " 10 0 1", at(40) + " 25 3 1",
                                         at(60) + " -5 -2 1"};
  EXPECT_EQ(form.probe.steps, want);
  EXPECT_EQ(form.probe.ended, "finished");
  EXPECT_EQ(hosttest::ClockMilliseconds(), start + 80);
  EXPECT_EQ(hosttest::MouseDragsStarted(form.probe), 1);
  EXPECT_EQ(form.probe.seen.at(0).stateQualifiers, QUALIFIER_SHIFT_KEY);
  EXPECT_EQ(form.probe.seen.at(0).button, 1);
}

TEST_F(AreaInput, EscapeArrivesInTheMiddleOfADrag) {
  struct Case {
    Probe::Mode mode;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {Probe::Mode::HOST_DRAG, {"0 0 0", "10 0 0"}},
      {Probe::Mode::POLL, {"0 0", "10 0"}},
  };
  for (const Case& c : cases) {
    form.probe.mode = c.mode;
    form.probe.steps.clear();
    form.probe.ended.clear();
    const Int64 start = hosttest::ClockMilliseconds();
    hosttest::ScriptPointerDrag(x0, y0, {{x0 + 10, y0}, {x0 + 20, y0, true}, {x0 + 30, y0}}, 0, 10);
    ASSERT_TRUE(hosttest::Click(form, x0, y0));
    std::vector<std::string> got;
    for (const std::string& s : form.probe.steps)
      got.push_back(c.mode == Probe::Mode::HOST_DRAG ? s.substr(s.find(' ') + 1) : s);
    EXPECT_EQ(got, c.steps);
    EXPECT_EQ(form.probe.ended, "escape");
    // The loop stopped where Escape came: the clock did not run on to the release.
    EXPECT_GE(hosttest::ClockMilliseconds(), start + 20);
    EXPECT_LT(hosttest::ClockMilliseconds(), start + 30);
    hosttest::ScriptInput({});
  }
}

TEST_F(AreaInput, PollingLoopsFollowThePointerUntilTheRelease) {
  form.probe.mode = Probe::Mode::POLL;
  const Int64 start = hosttest::ClockMilliseconds();
  hosttest::ScriptPointerDrag(x0, y0, {{x0 + 2, y0}, {x0 + 8, y0 + 30}, {x0 + 8, y0 + 31}}, 0, 15);
  ASSERT_TRUE(hosttest::Click(form, x0, y0));
  const std::vector<std::string> want = {"0 0", "2 0", "8 30", "8 31"};
  EXPECT_EQ(form.probe.steps, want);
  EXPECT_EQ(form.probe.ended, "released");
  EXPECT_EQ(hosttest::ClockMilliseconds(), start + 60);
}

TEST_F(AreaInput, AnAreaDragScriptOfItsOwnStillWinsAndCanEndInEscape) {
  form.probe.mode = Probe::Mode::HOST_DRAG;
  hosttest::ScriptPointerDrag(x0, y0, {{x0 + 50, y0}}, 0, 10);  // not read: the area has steps
  hosttest::ScriptMouseDrag(form.probe, {{4, 0}, {3, 1}, {0, 0, true}, {9, 9}});
  const Int64 start = hosttest::ClockMilliseconds();
  ASSERT_TRUE(hosttest::Click(form, x0, y0));
  ASSERT_EQ(form.probe.steps.size(), 2u);
  EXPECT_EQ(form.probe.steps[0], std::to_string(start) + " 4 0 0");
  EXPECT_EQ(form.probe.steps[1], std::to_string(start) + " 7 1 0");
  EXPECT_EQ(form.probe.ended, "escape");
}

} // namespace
