// Dialog windows: the two-pass layout, input at window points, the composed picture,
// user areas inside windows, timers, core messages and modal windows.
#include <cinema/cinema.h>

#include "host_testing.h"
#include "host_testing_dialogs.h"
#include "host_testing_gui.h"
#include "host_testing_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using namespace cinema;
using hosttest::GadgetRect;

// The folder is created before the path is returned, so a caller can write its picture straight
// away; an existing folder is left as it is, and a failure to create it throws.
std::string OutputPng(const std::string& name) {
  std::filesystem::create_directories(BW_TEST_OUTPUT_DIR);
  return std::string(BW_TEST_OUTPUT_DIR) + "/" + name + ".png";
}

// Keeps commands in order of arrival, each with its own copy of the message, so a test can look at
// the arguments after the call has returned. ids() drops the messages, which lets a whole sequence
// be compared in one expectation.
struct Calls {
  std::vector<std::pair<Int32, BaseContainer>> commands;
  std::vector<Int32> ids() const {
    std::vector<Int32> out;
    for (const auto& c : commands) out.push_back(c.first);
    return out;
  }
};

// A user area that fills itself with one colour and records its input.
struct Swatch : GeUserArea {
  Vector colour{1, 0, 0};
  // Read through GetMinSize, so a change shows after the next LayoutChanged. The larger of this
  // and the size given to AddUserArea wins: 20 leaves the form's area at 30 high, 50 makes it 50.
  Int32 minW = 40, minH = 20;
  std::vector<BaseContainer> events;
  std::vector<Int32> cores;
  Bool GetMinSize(Int32& w, Int32& h) override {
    w = minW;
    h = minH;
    return true;
  }
  // The corners are inclusive, so the fill reaches the last column and row of the area; the
  // picture test probes exactly that last pixel.
  void DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer&) override {
    OffScreenOn();
    DrawSetPen(colour);
    DrawRectangle(x1, y1, x2, y2);
  }
  // Keeps the message untouched, still in window coordinates. Returning true claims the event,
  // which is what makes the simulated click report success.
  Bool InputEvent(const BaseContainer& msg) override {
    events.push_back(msg);
    return true;
  }
  // Filled because Form attaches the area with USERAREAFLAGS::COREMESSAGE; the timer test relies
  // on that flag.
  Bool CoreMessage(Int32 id, const BaseContainer&) override {
    cores.push_back(id);
    return true;
  }
};

// The test window: a title row, a two-column form, a scroll group, buttons.
struct Form : GeDialog {
  Calls calls;
  // Belongs to the derived class, so it is destroyed before the GeDialog base. The fixture closes
  // the window in TearDown, while the area still exists.
  Swatch swatch;
  bool hideSecondRow = false;
  std::vector<Int32> cores;
  int timers = 0;
  Bool CreateLayout() override {
    SetTitle(String("Form"));
    AddUserArea(100, BFH_SCALEFIT, 0, 30);
    // Attaching goes by gadget id, so gadget 100 has to be added first.
    AttachUserArea(swatch, 100, USERAREAFLAGS::COREMESSAGE);
    // Two columns and no fixed row count: children fill the cells from left to right, so labels
    // and editors must be added in turn. One child more or less shifts all the cells after it,
    // which the hiding test makes use of.
    GroupBegin(200, BFH_SCALEFIT, 2, 0, String(), 0);
    AddStaticText(0, BFH_LEFT, 0, 0, String("Name:"), 0);
    // The flag makes Up and Down arrive as action messages; the typing test presses Down to check
    // it.
    AddEditText(201, BFH_SCALEFIT, 0, 0, EDITTEXT_UPDOWN_KEYS);
    // This label has an id of its own, unlike the others, because the layout tests measure it.
    AddStaticText(202, BFH_LEFT, 0, 0, String("Mode:"), 0);
    AddComboBox(203, BFH_SCALEFIT);
    AddChild(203, 0, String("Straight"));
    // Entry id 7 sits at position 1, so a test can tell whether the combo hands back the entry's
    // id or its index.
    AddChild(203, 7, String("Folded"));
    AddStaticText(0, BFH_LEFT, 0, 0, String("Width (cm):"), 0);
    AddEditNumberArrows(204, BFH_SCALEFIT, 70, 0);
    AddStaticText(0, BFH_LEFT, 0, 0, String("Frame:"), 0);
    AddCheckbox(205, BFH_LEFT, 0, 0, String());
    GroupEnd();
    AddSeparatorH(0, BFH_FIT);
    // The minimum height of 60 is less than the eight buttons need, so the last rows start out of
    // view and there is something to scroll.
    ScrollGroupBegin(300, BFH_SCALEFIT | BFV_SCALEFIT, SCROLLGROUP_VERT | SCROLLGROUP_AUTOVERT, 0, 60);
    GroupBegin(301, BFH_SCALEFIT | BFV_TOP, 1, 0, String("Rows"), 0);
    GroupBorder(BORDER_GROUP_TITLED);
    // Ids run from 310 to 317; the scroll test uses both ends.
    for (Int32 i = 0; i < 8; ++i) AddButton(310 + i, BFH_SCALEFIT, 0, 0, String("Row " + std::to_string(i)));
    GroupEnd();
    GroupEnd();
    GroupBegin(0, BFH_RIGHT, 2, 0, String(), 0);
    AddButton(400, BFH_LEFT, 0, 0, String("Apply"));
    AddButton(401, BFH_LEFT, 0, 0, String("Close"));
    GroupEnd();
    return true;
  }
  // The call is recorded before Close, so a click on 401 is logged as well, and the window is
  // closed from inside its own handler.
  Bool Command(Int32 id, const BaseContainer& msg) override {
    calls.commands.emplace_back(id, msg);
    if (id == 401) Close();
    return true;
  }
  Bool CoreMessage(Int32 id, const BaseContainer&) override {
    cores.push_back(id);
    return true;
  }
  void Timer(const BaseContainer&) override { ++timers; }
};

class Window : public ::testing::Test {
protected:
  // The main thread is claimed before anything is opened, and the theme is reset so that pixel
  // checks do not depend on an earlier test. The window asks for a width of 300 and no height, so
  // tests read the height back. If Open fails here, the test body is skipped but TearDown still
  // runs.
  void SetUp() override {
    hosttest::ClaimMainThread();
    hosttest::ResetTheme();
    ASSERT_TRUE(form.Open(DLG_TYPE::ASYNC, 1234, 10, 10, 300, 0));
  }
  // Also runs after tests that have closed the window themselves, so a second Close has to be
  // harmless.
  void TearDown() override {
    form.Close();
    hosttest::PumpMainThread();  // leave no repaint jobs to other tests
  }
  // A negative offset means the centre on that axis, while zero or more counts from the gadget's
  // left or top edge: ClickAt(204, 4) lands four pixels in from the left at middle height. The
  // rectangle is fetched on each call, so it follows layout changes. The result tells whether the
  // click was taken.
  bool ClickAt(Int32 id, int dx = -1, int dy = -1) {
    const auto r = GadgetRect(form, id);
    return hosttest::Click(form, dx < 0 ? r.CenterX() : r.x + dx, dy < 0 ? r.CenterY() : r.y + dy);
  }
  Form form;
};

// The expected numbers come from a border of 4 on each side: in a 300 wide window, content runs
// from x = 4 up to 296, which leaves 292 for a gadget that fills the row.
TEST_F(Window, LayoutSharesWidthByFlagsAndStacksRows) {
  const auto win = hosttest::WindowRect(form);
  EXPECT_EQ(win.w, 300);  // wider than its content asks
  const auto area = GadgetRect(form, 100);
  EXPECT_EQ(area.x, 4);
  EXPECT_EQ(area.w, 300 - 8);  // scale-fit fills between the window's borders
  EXPECT_EQ(area.h, 30);
  // The label column is as wide as its widest label; the editors take the rest.
  const auto name = GadgetRect(form, 201);
  const auto width = GadgetRect(form, 204);
  // Despite its name this is the "Mode:" label (202), not the combo box. It is narrower than
  // "Width (cm):", so a strict gap must remain before the editor column.
  const auto mode = GadgetRect(form, 202);
  EXPECT_EQ(name.x, width.x);
  EXPECT_EQ(name.x + name.w, 300 - 4);
  EXPECT_GT(name.x, mode.x + mode.w);
  EXPECT_GE(width.w, 70);
  // Rows follow each other with the group's spacing.
  EXPECT_EQ(GadgetRect(form, 203).y, name.y + name.h + 4);
  // Left-aligned check box keeps its own width; right-aligned button group sits at the right.
  EXPECT_LT(GadgetRect(form, 205).w, 30);
  const auto close = GadgetRect(form, 401);
  EXPECT_EQ(close.x + close.w, 300 - 4);
  EXPECT_EQ(close.y + close.h, win.h - 4);
  EXPECT_EQ(hosttest::WindowTitle(form), "Form");
}

// Hiding 201 takes a cell out of the two-column grid, and the later cells move up by one. The rows
// become Name and Mode label, combo and Width label, number field and Frame label, then the check
// box alone. So 202 lands in the first row, and the combo stays no lower than it was.
TEST_F(Window, HiddenElementsTakeNoSpaceAndMinSizesComeFromTheArea) {
  const int comboY = GadgetRect(form, 203).y;
  const int nameY = GadgetRect(form, 201).y;
  form.HideElement(201, true);
  form.HideElement(0, false);
  // The hidden flag takes its effect on the grid through this new layout, so the rectangles have
  // to be read after it.
  form.LayoutChanged(200);
  // The grid now flows the remaining cells: the combo's label takes the edit's place.
  EXPECT_FALSE(GadgetRect(form, 201).visible);
  EXPECT_LT(GadgetRect(form, 203).y, comboY + 1);
  EXPECT_EQ(GadgetRect(form, 202).y, nameY);
  form.HideElement(201, false);
  form.swatch.minH = 50;
  // One layout call covers both changes above: the edit field is back in its row, and the area is
  // asked for its minimum size again.
  form.swatch.LayoutChanged();
  EXPECT_EQ(GadgetRect(form, 100).h, 50);
  EXPECT_EQ(form.swatch.GetHeight(), 50);
  // The area grew from 30 to 50, so everything below it moves down by 20.
  EXPECT_EQ(GadgetRect(form, 201).y, nameY + 20);
}

TEST_F(Window, ScrollGroupClipsItsContentAndScrolls) {
  const auto view = GadgetRect(form, 300);
  const auto last = GadgetRect(form, 317);
  EXPECT_GT(last.y, view.y + view.h);  // below what the group shows
  EXPECT_FALSE(last.visible);
  // The point lies just below the view and may belong to some other gadget, so a taken click alone
  // is no failure; it fails if row 317 received it. The id list checked further down shows that
  // nothing was logged here.
  EXPECT_FALSE(hosttest::Click(form, last.CenterX(), view.y + view.h + 2) &&
               !form.calls.commands.empty() && form.calls.commands.back().first == 317);
  // The amount, -2400, is large enough to bring the last row fully into view. Scrolling moves the
  // gadgets, so the rectangle is fetched again afterwards.
  hosttest::Wheel(form, view.CenterX(), view.CenterY(), -120 * 20);
  const auto scrolled = GadgetRect(form, 317);
  EXPECT_TRUE(scrolled.visible);
  EXPECT_LE(scrolled.y + scrolled.h, view.y + view.h);
  ASSERT_TRUE(hosttest::Click(form, scrolled.CenterX(), scrolled.CenterY()));
  EXPECT_EQ(form.calls.ids(), std::vector<Int32>{317});
  // The window has to be composed again before pixels are read, so that the picture shows the
  // scrolled state.
  hosttest::ComposeWindow(form);
  // Nothing of the scrolled content is drawn over the separator above the group.
  const auto first = GadgetRect(form, 310);
  EXPECT_LT(first.y, view.y);
  // Row 0 now starts above the view. Were it not clipped, the pixel just over the view would have
  // the same button face as the one sampled in the last row.
  EXPECT_NE(hosttest::WindowPixel(form, first.CenterX(), view.y - 1), hosttest::WindowPixel(form, scrolled.x + 2, scrolled.CenterY()));
}

TEST_F(Window, ClicksReachTheGadgetUnderThePoint) {
  ASSERT_TRUE(ClickAt(400));
  ASSERT_TRUE(ClickAt(205));
  EXPECT_EQ(form.calls.ids(), (std::vector<Int32>{400, 205}));
  Bool checked = false;
  ASSERT_TRUE(form.GetBool(205, checked));
  EXPECT_TRUE(checked);
  // A combo takes the scripted choice and shows its entries; no choice changes nothing.
  hosttest::QueueComboChoice(7);
  // This click uses up the queued choice. The one after it finds nothing queued: it is still taken
  // and the list is shown, but no command follows and the value stays 7.
  ASSERT_TRUE(ClickAt(203));
  Int32 mode = -1;
  ASSERT_TRUE(form.GetInt32(203, mode));
  EXPECT_EQ(mode, 7);
  ASSERT_TRUE(ClickAt(203));
  EXPECT_EQ(form.calls.ids(), (std::vector<Int32>{400, 205, 203}));
  const auto lists = hosttest::ShownComboLists();
  ASSERT_GE(lists.size(), 2u);
  EXPECT_EQ(lists.back(), (std::vector<std::string>{"0 Straight", "7 Folded"}));
  // Disabled gadgets ignore clicks; the click between gadgets hits nothing.
  form.Enable(400, false);
  EXPECT_FALSE(ClickAt(400));
  EXPECT_EQ(form.calls.commands.size(), 3u);
  // A click on the user area arrives as its input event, in window coordinates.
  const auto area = GadgetRect(form, 100);
  ASSERT_TRUE(hosttest::Click(form, area.x + 5, area.y + 6));
  ASSERT_EQ(form.swatch.events.size(), 1u);
  Int32 x = form.swatch.events[0].GetInt32(INPUT_X), y = form.swatch.events[0].GetInt32(INPUT_Y);
  // Converts in place by taking off the area's position. The area starts at x = 4, so the click at
  // window x = 9 becomes 5.
  form.swatch.Global2Local(&x, &y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 6);
  EXPECT_TRUE(form.swatch.HasFocus());
  // Close closes the window from its Command.
  ASSERT_TRUE(ClickAt(401));
  // The click on 401 still reports success although the window is gone by the time it returns.
  EXPECT_FALSE(form.IsOpen());
}

TEST_F(Window, ValuesSetFromCodeNeverCallCommand) {
  EXPECT_TRUE(form.SetString(201, String("abc")));
  EXPECT_TRUE(form.SetInt32(203, 7));
  EXPECT_TRUE(form.SetFloat(204, 12.5));
  EXPECT_TRUE(form.SetBool(205, true));
  // On a button, SetString replaces the label, and GetString reads it back.
  EXPECT_TRUE(form.SetString(400, String("Apply (3)")));
  EXPECT_TRUE(form.calls.commands.empty());
  String s;
  ASSERT_TRUE(form.GetString(400, s));
  EXPECT_EQ(s.GetUtf8(), "Apply (3)");
  Float f = 0;
  ASSERT_TRUE(form.GetFloat(204, f));
  EXPECT_EQ(f, 12.5);
  // Reads of gadgets that do not exist fail.
  Int32 i = 0;
  EXPECT_FALSE(form.GetInt32(999, i));
  EXPECT_FALSE(form.GetString(999, s));
}

// The text grows to "ab", the paste makes it "abcd" and Backspace leaves "abc". Each of the two
// letters, the paste and the deletion sends one command, hence four. The order matters, because
// later steps build on the text, focus and values left by earlier ones.
TEST_F(Window, TypingAndTheClipboardEditFields) {
  ASSERT_TRUE(ClickAt(201));
  EXPECT_EQ(hosttest::FocusedGadget(form), 201);
  hosttest::Type(form, "ab");
  hosttest::SetClipboardText("cd");
  hosttest::Key(form, 'V', "v", QUALIFIER_CTRL_KEY);
  hosttest::Key(form, KEY_BACKSPACE);
  String s;
  ASSERT_TRUE(form.GetString(201, s));
  EXPECT_EQ(s.GetUtf8(), "abc");
  EXPECT_EQ(form.calls.ids(), (std::vector<Int32>{201, 201, 201, 201}));
  EXPECT_EQ(form.calls.commands.back().second.GetString(BFM_ACTION_VALUE).GetUtf8(), "abc");
  // Nothing has been selected, and the copy takes the whole field.
  hosttest::Key(form, 'C', "c", QUALIFIER_CTRL_KEY);
  EXPECT_EQ(hosttest::ClipboardText(), std::optional<std::string>("abc"));
  // Up and Down arrive in the action message.
  hosttest::Key(form, KEY_DOWN_ARROW);
  EXPECT_TRUE(form.calls.commands.back().second.GetBool(BFM_ACTION_KEY_DOWN));
  // A number field commits what was typed on Enter, or when the focus moves on.
  form.calls.commands.clear();
  // Four pixels from the left edge hits the text part; the centre is avoided because the right end
  // of the field holds the arrows.
  ASSERT_TRUE(ClickAt(204, 4));
  // A comma is accepted as the decimal sign. Until the field commits, the typed text is kept apart
  // from the value and no command is sent.
  hosttest::Type(form, "2,5");
  EXPECT_EQ(hosttest::TypedText(form, 204), "2,5");
  EXPECT_TRUE(form.calls.commands.empty());
  hosttest::Key(form, KEY_ENTER);
  Float f = 0;
  ASSERT_TRUE(form.GetFloat(204, f));
  EXPECT_DOUBLE_EQ(f, 2.5);
  // The field still has the focus after Enter, and new typing replaces the old text: the result is
  // 7, not 2.57.
  hosttest::Type(form, "7");
  ASSERT_TRUE(ClickAt(201));
  ASSERT_TRUE(form.GetFloat(204, f));
  EXPECT_DOUBLE_EQ(f, 7.0);
  // Two commits, one by Enter and one by the focus moving on; the click into 201 adds no command
  // of its own.
  EXPECT_EQ(form.calls.ids(), (std::vector<Int32>{204, 204}));
  // Text that is no number leaves the value.
  ASSERT_TRUE(ClickAt(204, 4));
  hosttest::Type(form, "x");
  hosttest::Key(form, KEY_ENTER);
  ASSERT_TRUE(form.GetFloat(204, f));
  EXPECT_DOUBLE_EQ(f, 7.0);
  // The arrows step by the field's step.
  form.SetFloat(204, 1.0, 0.0, 1.5, 1.0);
  const auto r = GadgetRect(form, 204);
  // Three pixels from the right and two from the top is the upper arrow. One step would take 1.0
  // to 2.0, and the maximum of 1.5 cuts it.
  ASSERT_TRUE(hosttest::Click(form, r.x + r.w - 3, r.y + 2));
  ASSERT_TRUE(form.GetFloat(204, f));
  EXPECT_DOUBLE_EQ(f, 1.5);  // clamped to the maximum
}

TEST_F(Window, WindowComposesIntoOnePicture) {
  form.SetBool(205, true);
  // No Redraw is requested: composing the window paints the area with its present colour.
  form.swatch.colour = Vector(0, 1, 0);
  const std::string path = OutputPng("host_window_form");
  ASSERT_TRUE(hosttest::SaveWindow(form, path));
  EXPECT_TRUE(std::filesystem::exists(path));
  const auto area = GadgetRect(form, 100);
  EXPECT_EQ(hosttest::WindowPixel(form, area.x, area.y), 0x00ff00u);
  // The last pixel still belongs to the area and the next one to the right does not, so these two
  // probes pin the edge exactly.
  EXPECT_EQ(hosttest::WindowPixel(form, area.x + area.w - 1, area.y + area.h - 1), 0x00ff00u);
  EXPECT_EQ(hosttest::WindowPixel(form, area.x + area.w, area.y), 0x333333u);  // the window's background
  // The checked box shows the selection colour in its middle.
  const auto check = GadgetRect(form, 205);
  Int32 r = 0, g = 0, b = 0;
  ASSERT_TRUE(GetColorRGB(THEME_BACKGROUND, r, g, b));
  const UInt32 mid = hosttest::WindowPixel(form, check.x + 6, check.CenterY());
  // The same rounding as the picture's: 0.2, 0.45 and 0.95 become 51, 115 and 242, so the pixel is
  // 0x3373f2.
  EXPECT_EQ(mid, (UInt32(0.2 * 255 + 0.5) << 16) | (UInt32(0.45 * 255 + 0.5) << 8) | UInt32(0.95 * 255 + 0.5));
  // Button labels are drawn: some pixel inside the Apply button has the text colour's brightness.
  const auto apply = GadgetRect(form, 400);
  bool lit = false;
  // Scans one row at middle height, two pixels in from each side so that the button's edge cannot
  // count as text. The mask keeps the lowest byte, which is blue.
  for (int x = apply.x + 2; x < apply.x + apply.w - 2; ++x)
    lit = lit || (hosttest::WindowPixel(form, x, apply.CenterY()) & 0xff) > 0xa0;
  EXPECT_TRUE(lit);
}

// Uses a dialog of its own beside the fixture's form. A draw hook samples the area after each
// paint, so the list of frames shows how many paints took place and what each one looked like.
TEST_F(Window, RedrawInsideAnEventPaintsAtOnce) {
  struct Poller : Swatch {
    std::vector<UInt32> frames;
    Bool InputEvent(const BaseContainer&) override {
      // A press-and-hold loop: each step repaints and is seen at once.
      for (int i = 0; i < 3; ++i) {
        // The steps give red 0, 0.5 and 1, which are read back as 0x00, 0x80 and 0xff. If the
        // repaints were put off until the event ended, the middle colours would never be seen.
        colour = Vector(i / 2.0, 0, 0);
        Redraw();
      }
      return true;
    }
  };
  struct Holder : GeDialog {
    Poller poller;
    Bool CreateLayout() override {
      AddUserArea(1, BFH_LEFT, 20, 20);
      return AttachUserArea(poller, 1);
    }
  } dlg;
  ASSERT_TRUE(dlg.Open(DLG_TYPE::ASYNC, 1, 0, 0, 0, 0));
  hosttest::OnAreaDrawn(dlg.poller, [&] { dlg.poller.frames.push_back(hosttest::UserAreaPixel(dlg.poller, 1, 1)); });
  const auto r = GadgetRect(dlg, 1);
  ASSERT_TRUE(hosttest::Click(dlg, r.x + 1, r.y + 1));
  EXPECT_EQ(dlg.poller.frames, (std::vector<UInt32>{0x000000u, 0x800000u, 0xff0000u}));
  // Outside events a redraw waits for the next pump.
  dlg.poller.frames.clear();
  dlg.poller.Redraw();
  dlg.poller.Redraw();
  EXPECT_TRUE(dlg.poller.frames.empty());
  hosttest::PumpMainThread();
  // Two requests before the pump are merged into one paint.
  EXPECT_EQ(dlg.poller.frames.size(), 1u);
  dlg.Close();
}

TEST_F(Window, FlushRebuildsAGroupAndDetachesItsAreas) {
  // A local of the test body, so it is gone before TearDown closes the form. The later flush has
  // to detach it first, or the form would still hold the area.
  Swatch inner;
  ASSERT_TRUE(form.LayoutFlushGroup(301));
  EXPECT_FALSE(GadgetRect(form, 310).visible);
  // No GroupBegin is needed: after the flush, group 301 is the place where new gadgets go.
  form.AddUserArea(320, BFH_SCALEFIT, 0, 25);
  form.AttachUserArea(inner, 320);
  form.LayoutChanged(300);
  EXPECT_TRUE(GadgetRect(form, 320).visible);
  EXPECT_EQ(inner.GetDialog(), &form);
  EXPECT_EQ(inner.GetId(), 320);
  EXPECT_EQ(hosttest::AttachedUserArea(form, 320), &inner);
  EXPECT_EQ(hosttest::AttachedUserArea(form, 201), nullptr);  // an edit field holds no area
  ASSERT_TRUE(form.LayoutFlushGroup(301));
  form.LayoutChanged(300);
  EXPECT_EQ(inner.GetDialog(), nullptr);
  // Gadgets made after a flush land in the flushed group, not at the window's end.
  ASSERT_TRUE(form.LayoutFlushGroup(301));
  form.AddButton(330, BFH_LEFT, 0, 0, String("Again"));
  form.LayoutChanged(300);
  const auto view = GadgetRect(form, 300), again = GadgetRect(form, 330);
  EXPECT_TRUE(again.y >= view.y && again.y < view.y + view.h);
}

// Time is simulated: the clock is moved by hand and the pump delivers what is due. With a period
// of 140, nothing happens at 139, the first tick comes at 140 and the second at 280.
TEST_F(Window, TimersAndCoreMessagesReachOpenWindows) {
  form.SetTimer(140);
  hosttest::AdvanceClock(139);
  hosttest::PumpMainThread();
  EXPECT_EQ(form.timers, 0);
  hosttest::AdvanceClock(1);
  hosttest::PumpMainThread();
  hosttest::AdvanceClock(140);
  hosttest::PumpMainThread();
  EXPECT_EQ(form.timers, 2);
  // A period of 0 stops the timer, so the 500 that follow add no tick.
  form.SetTimer(0);
  hosttest::AdvanceClock(500);
  hosttest::PumpMainThread();
  EXPECT_EQ(form.timers, 2);
  // EventAdd is answered in the next pump, where the dialog and its attached area each get the
  // message once.
  EventAdd();
  hosttest::PumpMainThread();
  EXPECT_EQ(form.cores, std::vector<Int32>{EVMSG_CHANGE});
  EXPECT_EQ(form.swatch.cores, std::vector<Int32>{EVMSG_CHANGE});  // attached with core messages
  form.Close();
  EventAdd();
  hosttest::PumpMainThread();
  // Still the one message from before: a closed window gets no more.
  EXPECT_EQ(form.cores.size(), 1u);
}

// A modal Open does not return until the window has closed, so the user's actions must be queued
// beforehand as a script that runs while it is open.
TEST(WindowModal, OpenRunsTheScriptUntilClose) {
  hosttest::ClaimMainThread();
  struct Ask : GeDialog {
    std::vector<Int32> commands;
    Bool CreateLayout() override {
      AddButton(IDC_OK, BFH_LEFT, 0, 0, String("OK"));
      return true;
    }
    Bool Command(Int32 id, const BaseContainer&) override {
      commands.push_back(id);
      if (id == IDC_OK) Close();
      return true;
    }
  } ask;
  bool ran = false;
  hosttest::QueueModalScript([&](GeDialog& d) {
    // Captured by reference, so the test can see afterwards that the script ran and that the
    // window was open at that moment.
    ran = d.IsOpen();
    const auto ok = GadgetRect(d, IDC_OK);
    hosttest::Click(d, ok.CenterX(), ok.CenterY());
  });
  ASSERT_TRUE(ask.Open(DLG_TYPE::MODAL_RESIZEABLE, 5, -1, -1, 380, 460));
  EXPECT_TRUE(ran);
  EXPECT_FALSE(ask.IsOpen());
  EXPECT_EQ(ask.commands, std::vector<Int32>{IDC_OK});
  // Without a script the window closes at once; a reopen builds the layout again.
  ASSERT_TRUE(ask.Open(DLG_TYPE::MODAL, 5));
  EXPECT_FALSE(ask.IsOpen());
  // A failing base InitValues fails the open.
  hosttest::FailNextDialogInitValues(1);
  // The failure is armed for a single call, and the window must not be left half open by it.
  EXPECT_FALSE(ask.Open(DLG_TYPE::ASYNC, 5));
  EXPECT_FALSE(ask.IsOpen());
}

// The queues and records are shared between tests, so they are cleared first; the exact counts
// below depend on that. Each queued answer serves one dialog, and with none queued the dialog
// behaves as if it was declined.
TEST(ModalServices, AnswerFromTheScriptAndRecordWhatTheyShowed) {
  hosttest::ClaimMainThread();
  hosttest::ClearModalServices();
  hosttest::QueueQuestionAnswer(true);
  EXPECT_TRUE(QuestionDialog(String("Replace?")));
  EXPECT_FALSE(QuestionDialog(String("Again?")));  // nothing queued: No
  const auto q = hosttest::Questions();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].text, "Replace?");
  EXPECT_TRUE(q[0].answeredYes);
  EXPECT_FALSE(q[1].answeredYes);
  maxon::Vec3 c(0.1, 0.2, 0.3);
  hosttest::QueueColorAnswer(maxon::Vec3(1, 0.5, 0));
  EXPECT_TRUE(GeChooseColor(&c));
  EXPECT_EQ(c.y, 0.5);
  EXPECT_FALSE(GeChooseColor(&c));  // cancelled: unchanged
  EXPECT_EQ(c.x, 1.0);
  ASSERT_EQ(hosttest::ColorChoosers().size(), 2u);
  // The second chooser opened with the colour accepted in the first, which shows that the caller's
  // value is passed in as the starting colour.
  EXPECT_EQ(hosttest::ColorChoosers()[1].opened.x, 1.0);
  // An empty optional stands for a clipboard without text, and reading it then fails.
  hosttest::SetClipboardText(std::nullopt);
  String s;
  EXPECT_FALSE(GetStringFromClipboard(s));
  EXPECT_TRUE(CopyStringToClipboard(String("1.25")));
  ASSERT_TRUE(GetStringFromClipboard(s));
  EXPECT_EQ(s.GetUtf8(), "1.25");
}

} // namespace

namespace {

// An area whose drawing a test case gives.
struct Painter : GeUserArea {
  std::function<void(GeUserArea&)> paint;
  Int32 cursorX1 = -1;  // answers the horizontal-arrows cursor right of this x
  int ticks = 0;
  // Paints the whole area black first, so a probe that reads 0 means the case left that pixel
  // alone. An empty paint function is allowed and leaves plain black.
  void Draw(Int32, Int32, Int32, Int32) override {
    DrawSetPen(Vector(0, 0, 0));
    DrawRectangle(0, 0, GetWidth() - 1, GetHeight() - 1);
    if (paint) paint(*this);
  }
  // Answers the cursor query alone and returns 0 for the rest, also when cursorX1 is negative. The
  // pointer comes in window coordinates and is converted before comparing: with cursorX1 = 10,
  // local x = 12 gets cursor 16 and local x = 8 gets no answer.
  Int32 Message(const BaseContainer& msg, BaseContainer& result) override {
    if (msg.GetId() != BFM_GETCURSORINFO || cursorX1 < 0) return 0;
    Int32 x = msg.GetInt32(3), y = msg.GetInt32(4);
    Global2Local(&x, &y);
    if (x < cursorX1) return 0;
    result = BaseContainer(BFM_GETCURSORINFO);
    result.SetInt32(1, 16);
    return 1;
  }
  void Timer(const BaseContainer&) override { ++ticks; }
};

// A pixel in the area's own coordinates and the colour expected there, as 0xRRGGBB.
struct Probe {
  int x, y;
  UInt32 rgb;
};

// Table-driven: each case paints on a fresh black 40 x 40 area, and its probes are read back. They
// come in pairs, some just inside the shape and some just outside, to pin its edges.
TEST(UserAreaDrawing, PrimitivesLandOnTheirPixels) {
  // Owns the bitmap and frees it at the end of the test. It is declared before the cases because
  // their functions hold a reference to it.
  struct Bitmaps {
    BaseBitmap* bmp = BaseBitmap::Alloc();
    Bitmaps() {
      // 2 x 2: opaque red, half-transparent green, fully transparent white, opaque blue.
      bmp->Init(2, 2, 32);
      bmp->SetPixel(0, 0, 255, 0, 0);
      bmp->SetAlphaPixel(bmp->GetInternalChannel(), 0, 0, 255);
      bmp->SetPixel(1, 0, 0, 255, 0);
      bmp->SetAlphaPixel(bmp->GetInternalChannel(), 1, 0, 128);
      bmp->SetPixel(0, 1, 255, 255, 255);
      bmp->SetAlphaPixel(bmp->GetInternalChannel(), 0, 1, 0);
      bmp->SetPixel(1, 1, 0, 0, 255);
      bmp->SetAlphaPixel(bmp->GetInternalChannel(), 1, 1, 255);
    }
    ~Bitmaps() { BaseBitmap::Free(bmp); }
  } icon;
  struct Case {
    const char* name;
    std::function<void(GeUserArea&)> paint;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"line, both ends included",
       [](GeUserArea& a) {
         a.DrawSetPen(Vector(1, 0, 0));
         a.DrawLine(2, 3, 12, 3);
       },
       {{2, 3, 0xff0000}, {12, 3, 0xff0000}, {13, 3, 0}, {7, 4, 0}}},
      {"filled ellipse inside its box",
       [](GeUserArea& a) {
         // The box has its middle at (20, 15). Its corners (10, 10) and (30, 20) lie outside the
         // ellipse and must stay black.
         a.DrawSetPen(Vector(0, 1, 0));
         a.DrawEllipseFill(10, 10, 30, 20);
       },
       {{20, 15, 0x00ff00}, {11, 15, 0x00ff00}, {10, 10, 0}, {30, 20, 0}}},
      {"ellipse outline leaves its middle",
       [](GeUserArea& a) {
         a.DrawSetPen(Vector(0, 0, 1));
         a.DrawEllipseLine(10, 10, 30, 30);
       },
       {{20, 20, 0}, {20, 10, 0x0000ff}, {10, 20, 0x0000ff}}},
      {"bitmap scaled into a square, blended by its alpha",
       [&icon](GeUserArea& a) {
         // The white pen must not matter: where the bitmap is fully transparent, the black below
         // has to remain.
         a.DrawSetPen(Vector(1, 1, 1));
         // Each source pixel covers 10 x 10 target pixels, from 10 to 29 on both axes. Green with
         // alpha 128 over black gives 0x008000, and the transparent white at the lower left leaves
         // black.
         a.DrawBitmap(icon.bmp, 10, 10, 20, 20, 0, 0, 2, 2, BMP_SCALE | BMP_ALLOWALPHA);
       },
       {{12, 12, 0xff0000}, {29, 29, 0x0000ff}, {12, 28, 0x000000}, {28, 12, 0x008000}, {31, 12, 0}}},
      {"bitmap without alpha copies the pixels",
       [&icon](GeUserArea& a) { a.DrawBitmap(icon.bmp, 0, 0, 2, 2, 0, 0, 2, 2, 0); },
       {{0, 1, 0xffffff}, {1, 0, 0x00ff00}}},
      {"clipping limits drawing until cleared",
       [](GeUserArea& a) {
         // The last two values act as the last column and row, inclusive: (9, 9) is painted and
         // (10, 10) is not.
         a.SetClippingRegion(0, 0, 9, 9);
         a.DrawSetPen(Vector(1, 1, 0));
         a.DrawRectangle(0, 0, 39, 39);
         a.ClearClippingRegion();
         a.DrawRectangle(30, 30, 31, 31);
       },
       {{9, 9, 0xffff00}, {10, 10, 0}, {20, 5, 0}, {30, 30, 0xffff00}}},
      {"text on no background keeps what lies under it",
       [](GeUserArea& a) {
         a.DrawSetPen(Vector(0, 0, 1));
         a.DrawRectangle(0, 0, 39, 39);
         a.DrawSetTextCol(Vector(1, 1, 1), COLOR_TRANS);
         // The text starts at (10, 10), and a filled text background would cover that corner; with
         // COLOR_TRANS it stays blue.
         a.DrawText(String("i"), 10, 10);
       },
       {{10, 10, 0x0000ff}, {39, 39, 0x0000ff}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Painter area;
    area.paint = c.paint;
    hosttest::PlaceUserArea(area, 0, 0, 40, 40);
    hosttest::DrawUserArea(area);
    for (const Probe& p : c.probes)
      EXPECT_EQ(hosttest::UserAreaPixel(area, p.x, p.y), p.rgb) << "at " << p.x << "," << p.y;
    // The loop variable refers into the array, so the pointer difference is the case's index and
    // each case gets a picture of its own, numbered from 0.
    hosttest::SaveUserArea(area, OutputPng(std::string("host_area_") + std::to_string(&c - cases)));
  }
}

// The measured width is compared with what is really drawn. The text has to stay narrower than the
// 200 pixel area, or its end would be cut off and the last lit column would say nothing.
TEST(UserAreaDrawing, BoldFacesAreWiderAndMeasureWhatTheyDraw) {
  Painter area;
  hosttest::PlaceUserArea(area, 0, 0, 200, 20);
  const String text("Projector 1920");
  area.DrawSetFont(FONT_LIST);
  const Int32 regular = area.DrawGetTextWidth(text);
  area.DrawSetFont(FONT_LIST_BOLD);
  const Int32 bold = area.DrawGetTextWidth(text);
  EXPECT_GT(bold, regular);
  area.paint = [&](GeUserArea& a) {
    a.DrawSetFont(FONT_LIST_BOLD);
    a.DrawSetTextCol(Vector(1, 1, 1), Vector(0, 0, 0));
    a.DrawText(text, 0, 0);
  };
  hosttest::DrawUserArea(area);
  // The last lit column lies inside the measured width.
  int lastLit = -1;
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 20; ++y)
      if (hosttest::UserAreaPixel(area, x, y) != 0) lastLit = x;
  EXPECT_LT(lastLit, bold);
  // Together with the line above, the last lit column must be one of the final three of the
  // measured width. If nothing was drawn, lastLit is still -1 and this fails.
  EXPECT_GT(lastLit, bold - 4);
}

TEST(UserAreaInWindow, FocusTimersAndTheCursorQuery) {
  hosttest::ClaimMainThread();
  struct Host : GeDialog {
    Painter a, b;
    Bool CreateLayout() override {
      GroupBegin(10, BFH_SCALEFIT, 2, 0, String(), 0);
      AddUserArea(1, BFH_SCALEFIT, 60, 30);
      AddUserArea(2, BFH_SCALEFIT, 60, 30);
      GroupEnd();
      // A failed attachment makes CreateLayout return false, so it shows up at Open and not later
      // as a missing focus or tick.
      return AttachUserArea(a, 1) && AttachUserArea(b, 2);
    }
  } dlg;
  ASSERT_TRUE(dlg.Open(DLG_TYPE::ASYNC, 9, 0, 0, 0, 0));
  EXPECT_TRUE(dlg.a.IsInDialog());
  EXPECT_FALSE(dlg.a.HasFocus());
  ASSERT_TRUE(dlg.Activate(1));
  EXPECT_TRUE(dlg.a.HasFocus());
  EXPECT_FALSE(dlg.b.HasFocus());
  const auto rb = GadgetRect(dlg, 2);
  ASSERT_TRUE(hosttest::Click(dlg, rb.x + 1, rb.y + 1));
  EXPECT_FALSE(dlg.a.HasFocus());
  EXPECT_TRUE(dlg.b.HasFocus());
  hosttest::TakeFocusAway(dlg);
  EXPECT_FALSE(dlg.b.HasFocus());
  // Area timers run on the host's clock until stopped or the window closes.
  dlg.a.SetTimer(60);
  for (int i = 0; i < 4; ++i) {
    hosttest::AdvanceClock(60);
    hosttest::PumpMainThread();
  }
  EXPECT_EQ(dlg.a.ticks, 4);
  // The cursor comes from the area under the pointer, in its own coordinates.
  dlg.b.cursorX1 = 10;
  EXPECT_EQ(hosttest::CursorAt(dlg, rb.x + 12, rb.y + 5), 16);
  EXPECT_EQ(hosttest::CursorAt(dlg, rb.x + 8, rb.y + 5), 0);
  dlg.Close();
  hosttest::AdvanceClock(120);
  hosttest::PumpMainThread();
  // The 120 that passed after Close would have made two more ticks.
  EXPECT_EQ(dlg.a.ticks, 4);
}

// The message's BFM_ACTION_ID becomes the id given to Command, and the container's own id travels
// with it. No pump runs between sending and checking, so the call has to arrive directly.
TEST(UserAreaInWindow, ParentMessagesReachCommandAtOnce) {
  hosttest::ClaimMainThread();
  struct Host : GeDialog {
    Painter a;
    std::vector<std::pair<Int32, Int32>> commands;  // gadget id, message id
    Bool CreateLayout() override {
      AddUserArea(1000, BFH_SCALEFIT | BFV_SCALEFIT, 10, 10);
      return AttachUserArea(a, 1000, USERAREAFLAGS::COREMESSAGE);
    }
    Bool Command(Int32 id, const BaseContainer& msg) override {
      commands.emplace_back(id, msg.GetId());
      return true;
    }
  } dlg;
  ASSERT_TRUE(dlg.Open(DLG_TYPE::ASYNC, 9));
  BaseContainer act(BFM_ACTION);
  act.SetInt32(BFM_ACTION_ID, 1000);
  dlg.a.SendParentMessage(act);
  EXPECT_EQ(dlg.commands, (std::vector<std::pair<Int32, Int32>>{{1000, BFM_ACTION}}));
  dlg.Close();
}

} // namespace

namespace {

// A small dialog living inside another: it builds its own button, labelled with string 1 of its
// settings, and receives that button's commands itself.
struct ButtonGui : iCustomGui {
  using iCustomGui::iCustomGui;
  std::vector<Int32> commands;
  Bool CreateLayout() override {
    AddButton(7, BFH_SCALEFIT, 0, 0, GetSettings().GetString(1));
    return true;
  }
  Bool Command(Int32 id, const BaseContainer&) override {
    commands.push_back(id);
    return true;
  }
  // Decides the gadget's height in the host window, where AddCustomGui asked for 0.
  Int32 CustomGuiHeight() override { return 36; }
};

struct ButtonGuiData : CustomGuiData {
  // Points to the test's counter and does not own it, so the counter must live as long as the
  // registration.
  int* freed;
  explicit ButtonGuiData(int* f) : freed(f) {}
  Int32 GetId() override { return 1999500; }
  iCustomGui* Alloc(const BaseContainer& settings) override { return new ButtonGui(settings, this); }
  // Counts first, then leaves the actual release to the base class.
  void Free(iCustomGui* gui, void* userData) override {
    ++*freed;
    CustomGuiData::Free(gui, userData);
  }
};

TEST(CustomGuiGadget, LivesInItsGroupAndTakesClicks) {
  hosttest::ClaimMainThread();
  // Static, so the pointer held by the registered data stays valid; it is set to 0 separately so
  // that a repeated run in the same process starts afresh.
  static int freed = 0;
  freed = 0;
  ASSERT_TRUE(RegisterCustomGuiPlugin(String("Buttons"), 0, new ButtonGuiData(&freed)));
  struct Host : GeDialog {
    ButtonGui* gui = nullptr;
    Bool CreateLayout() override {
      GroupBegin(10, BFH_SCALEFIT, 1, 0, String(), 0);
      BaseContainer settings;
      settings.SetString(1, String("Inner"));
      gui = static_cast<ButtonGui*>(AddCustomGui(11, 1999500, String(), BFH_SCALEFIT, 0, 0, settings));
      // No plugin is registered under 4242, so the call yields a null pointer and no gadget.
      EXPECT_EQ(AddCustomGui(12, 4242, String(), BFH_SCALEFIT, 0, 0, BaseContainer()), nullptr);
      GroupEnd();
      return gui != nullptr;
    }
  } dlg;
  ASSERT_TRUE(dlg.Open(DLG_TYPE::ASYNC, 9, 0, 0, 200, 0));
  EXPECT_EQ(GadgetRect(dlg, 11).h, 36);
  const auto button = GadgetRect(dlg, 7);
  ASSERT_TRUE(button.visible);
  ASSERT_TRUE(hosttest::Click(dlg, button.CenterX(), button.CenterY()));
  EXPECT_EQ(dlg.gui->commands, std::vector<Int32>{7});
  ASSERT_TRUE(hosttest::SaveWindow(dlg, OutputPng("host_window_custom_gui")));
  // Flushing the group gives the custom gui back to its plugin at once, before the window closes.
  // The pointer dlg.gui must not be used from here on.
  EXPECT_TRUE(dlg.LayoutFlushGroup(10));
  EXPECT_EQ(freed, 1);
  dlg.Close();
  // Removes the registration so that it does not carry over into other tests.
  hosttest::ResetRegistrations();
}

} // namespace
