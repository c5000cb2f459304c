// Dialog pieces the window tests leave out: sub-dialogs inside a window, a saved layout
// opening the window again, group spacing, sliders, and a window that refuses to close.
#include <cinema/cinema.h>

#include "host_testing.h"
#include "host_testing_window.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace cinema;
using hosttest::GadgetRect;

// Opens a window with grouped buttons, a slider, a sub-dialog and a titled group, then checks
// gadget rectangles, drawn pixels and the commands that clicks cause. The fixture opens the window
// before each test and closes it afterwards. A press inside the sub-dialog reaches its own Command
// first, which sends an action on to the window, whose Command records it. Counters in the window
// tell how often its layout was built and how often it was destroyed. Pixels are read after
// ComposeWindow has drawn the current state.
std::string OutputPng(const std::string& name) {
  std::filesystem::create_directories(BW_TEST_OUTPUT_DIR);
  return std::string(BW_TEST_OUTPUT_DIR) + "/" + name + ".png";
}

// A sub-dialog with one button of its own; its button press tells the window holding it.
struct Inner : SubDialog {
  std::vector<Int32> commands;
  Bool CreateLayout() override {
    GroupBegin(0, BFH_SCALEFIT, 1, 0, String(), 0);
    AddButton(71, BFH_SCALEFIT, 0, 0, String("Inner"));
    GroupEnd();
    return true;
  }
  Bool Command(Int32 id, const BaseContainer&) override {
    commands.push_back(id);
    BaseContainer action(BFM_ACTION);
    // The id sent is the button's own, 71, yet the window's Command receives 40, the gadget the
    // sub-dialog is attached to. The window cannot tell inner gadgets apart by that id.
    action.SetInt32(BFM_ACTION_ID, id);
    SendParentMessage(action);
    return true;
  }
};

struct Holder : GeDialog {
  // A member rather than a local, so the attached sub-dialog lives as long as the window object
  // and can be laid out again when the window is reopened.
  Inner inner;
  std::vector<Int32> commands;
  int layouts = 0;
  int destroyed = 0;
  bool refuseClose = false;
  Bool CreateLayout() override {
    ++layouts;
    SetTitle(String("Holder"));
    // Two columns for three buttons: A and B fill the first row and C starts the second, which
    // lets one group show both spacings.
    GroupBegin(20, BFH_SCALEFIT, 2, 0, String(), 0);
    // Applies to the group just begun: 12 between columns, 9 between rows.
    GroupSpace(12, 9);
    AddButton(21, BFH_LEFT, 60, 0, String("A"));
    AddButton(22, BFH_LEFT, 60, 0, String("B"));
    AddButton(23, BFH_LEFT, 60, 0, String("C"));
    GroupEnd();
    AddSlider(30, BFH_SCALEFIT, 0, 0);
    AddSubDialog(40, BFH_SCALEFIT, 0, 0);
    // The slot 40 has to exist before a dialog can be attached to it. If attaching fails, the
    // whole layout fails.
    if (!AttachSubDialog(&inner, 40)) return false;
    GroupBegin(50, BFH_SCALEFIT, 1, 0, String("Rows"), 0);
    GroupBorder(BORDER_GROUP_TITLED);
    // Left, top, right, bottom: only the left and bottom sides get extra space.
    GroupBorderSpace(20, 0, 0, 10);
    AddButton(51, BFH_LEFT, 0, 0, String("Titled"));
    GroupEnd();
    GroupBegin(60, BFH_SCALEFIT, 1, 0, String(), 0);
    AddButton(61, BFH_LEFT, 0, 0, String("Plain"));
    GroupEnd();
    return true;
  }
  Bool InitValues() override {
    if (!GeDialog::InitValues()) return false;
    // The slider gets its range here, not in CreateLayout: value 0, from 0 to 100 in steps of 1.
    return SetFloat(30, 0.0, 0.0, 100.0, 1.0);
  }
  Bool Command(Int32 id, const BaseContainer&) override {
    commands.push_back(id);
    return true;
  }
  // True means stay open: Close then returns false and DestroyWindow is not called.
  Bool AskClose() override { return refuseClose; }
  void DestroyWindow() override { ++destroyed; }
};

class DialogParts : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ClaimMainThread();
    // If this fails, GoogleTest skips the test body but still runs TearDown.
    ASSERT_TRUE(holder.Open(DLG_TYPE::ASYNC, 4321, 30, 40, 260, 0));
  }
  void TearDown() override {
    // Must come before Close, or a test that left the flag set would keep its window open.
    holder.refuseClose = false;
    holder.Close();
    // Runs the jobs still queued while holder exists, since it is destroyed with the fixture.
    hosttest::PumpMainThread();
  }
  Holder holder;
};

TEST_F(DialogParts, GroupSpacingSeparatesColumnsAndRows) {
  const auto a = GadgetRect(holder, 21), b = GadgetRect(holder, 22), c = GadgetRect(holder, 23);
  EXPECT_EQ(b.x - (a.x + a.w), 12);
  EXPECT_EQ(b.y, a.y);
  EXPECT_EQ(c.x, a.x);
  EXPECT_EQ(c.y - (a.y + a.h), 9);
}

TEST_F(DialogParts, ATitledBorderAndItsSpaceInsetTheContentAndAreDrawn) {
  const auto titled = GadgetRect(holder, 50), inTitled = GadgetRect(holder, 51);
  const auto plain = GadgetRect(holder, 60), inPlain = GadgetRect(holder, 61);
  // Frame of 4 plus the border space on the left; the title's line on top; 10 + 4 below.
  EXPECT_EQ(inTitled.x - titled.x, 24);
  EXPECT_GT(inTitled.y - titled.y, 6);
  EXPECT_EQ(titled.y + titled.h - (inTitled.y + inTitled.h), 14);
  EXPECT_EQ(inPlain.x, plain.x);
  EXPECT_EQ(inPlain.y, plain.y);
  EXPECT_EQ(plain.h, inPlain.h);
  hosttest::ComposeWindow(holder);
  // The strip under the button is 14 high, 10 of space and 4 of frame, so 6 up from the bottom
  // edge clears both the frame and the button.
  const int below = titled.y + titled.h - 6;  // in the border space under the button
  // 10 from the left lies past the frame's 4 and before the content at 24, so this is plain
  // background to compare with.
  const UInt32 inside = hosttest::WindowPixel(holder, titled.x + 10, below);
  EXPECT_NE(hosttest::WindowPixel(holder, titled.x + 1, below), inside);  // the frame's left side
  EXPECT_EQ(hosttest::WindowPixel(holder, plain.x + plain.w - 2, plain.CenterY()), inside);  // no frame
}

TEST_F(DialogParts, ASubDialogIsLaidOutInsideItsGadgetAndReportsToItsWindow) {
  const auto slot = GadgetRect(holder, 40), button = GadgetRect(holder, 71);
  ASSERT_TRUE(button.visible);
  EXPECT_GE(button.x, slot.x);
  EXPECT_GE(button.y, slot.y);
  EXPECT_LE(button.x + button.w, slot.x + slot.w);
  EXPECT_LE(button.y + button.h, slot.y + slot.h);
  EXPECT_GT(slot.y, GadgetRect(holder, 30).y);  // below the slider, as added
  ASSERT_TRUE(hosttest::Click(holder, button.CenterX(), button.CenterY()));
  EXPECT_EQ(holder.inner.commands, std::vector<Int32>{71});
  // The window hears of it under the sub-dialog's own gadget id, which the sub-dialog knows.
  EXPECT_EQ(holder.commands, std::vector<Int32>{40});
  EXPECT_EQ(holder.inner.GetId(), 40);
  EXPECT_EQ(holder.GetId(), 0);
  ASSERT_TRUE(hosttest::SaveWindow(holder, OutputPng("host_window_sub_dialog")));
}

TEST_F(DialogParts, ASliderTakesTheClickedPointAndCodeSetsItSilently) {
  const auto slider = GadgetRect(holder, 30);
  ASSERT_TRUE(slider.visible);
  struct Case {
    int dx;
    double value;
  };
  // The last pixel of the bar is w - 1. On a bar 201 wide, a click at 200 gives 100 and one at 100
  // gives 50. The tolerance of 1.0 covers the rounding of the halved width.
  for (const Case& c : {Case{0, 0.0}, Case{slider.w - 1, 100.0}, Case{(slider.w - 1) / 2, 50.0}}) {
    holder.commands.clear();
    ASSERT_TRUE(hosttest::Click(holder, slider.x + c.dx, slider.CenterY()));
    Float v = -1;
    ASSERT_TRUE(holder.GetFloat(30, v));
    EXPECT_NEAR(v, c.value, 1.0) << c.dx;
    EXPECT_EQ(holder.commands, std::vector<Int32>{30});
  }
  // Drops the command of the last click, so an empty list shows that SetFloat sent none.
  holder.commands.clear();
  ASSERT_TRUE(holder.SetFloat(30, 25.0, 0.0, 100.0, 1.0));
  EXPECT_TRUE(holder.commands.empty());
  // The filled part of the bar ends near a quarter of its width.
  hosttest::ComposeWindow(holder);
  const int y = slider.CenterY();
  const UInt32 filled = hosttest::WindowPixel(holder, slider.x + 3, y);
  // Probes 4 pixels short of the quarter mark, so that rounding at the end of the fill does not
  // matter.
  EXPECT_EQ(hosttest::WindowPixel(holder, slider.x + slider.w / 4 - 4, y), filled);
  EXPECT_NE(hosttest::WindowPixel(holder, slider.x + slider.w / 2, y), filled);
}

TEST_F(DialogParts, ASavedLayoutOpensTheWindowAgainWhereItWas) {
  const auto before = hosttest::WindowRect(holder);
  ASSERT_TRUE(holder.Close());
  EXPECT_EQ(holder.destroyed, 1);
  EXPECT_FALSE(holder.IsOpen());
  // Uses the id the window was opened with in SetUp. It is the same Holder object, so its counters
  // carry on and layouts goes from 1 to 2.
  ASSERT_TRUE(holder.RestoreLayout(4321, 0, nullptr));
  EXPECT_TRUE(holder.IsOpen());
  EXPECT_EQ(holder.layouts, 2);  // built anew
  const auto after = hosttest::WindowRect(holder);
  EXPECT_EQ(after.w, before.w);
  EXPECT_EQ(after.h, before.h);
  EXPECT_TRUE(GadgetRect(holder, 71).visible);  // the sub-dialog came back with it
}

TEST_F(DialogParts, AWindowThatAsksToStayOpenStaysOpen) {
  holder.refuseClose = true;
  EXPECT_FALSE(holder.Close());
  EXPECT_TRUE(holder.IsOpen());
  EXPECT_EQ(holder.destroyed, 0);
  // A refused Close leaves the window intact: once the flag is cleared, the same window closes
  // normally and is destroyed once.
  holder.refuseClose = false;
  EXPECT_TRUE(holder.Close());
  EXPECT_EQ(holder.destroyed, 1);
}

} // namespace
