// User areas: framebuffer and draw log, fonts, coordinates, the drag loop, parent
// messages, theme colours and the screen.
#include <cinema/cinema.h>
#include <cinema/gedialog.h>

#include "host_testing.h"
#include "host_testing_gui.h"
#include "host_testing_window.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

using namespace cinema;

// These tests run user areas without a real screen: the host helpers place an area, draw it,
// script its mouse and expose its pixels, log and messages. Recorder keeps the arguments given to
// Sized and Draw and issues a fixed set of draw calls, so that results can be compared exactly.
// The earlier tests use an area on its own, while the last two attach areas to an open dialog,
// which needs the main thread claimed first. Theme colours and screen size are shared by the whole
// process, so the test that changes them resets them.
struct Recorder : GeUserArea {
  void Sized(Int32 w, Int32 h) override { sized = {w, h}; }
  void Draw(Int32 x1, Int32 y1, Int32 x2, Int32 y2) override {
    drawn = {x1, y1, x2, y2};
    DrawSetPen(Vector(1, 0, 0));
    // The arguments are two corners, not a corner and a size: x runs from 2 to 4 and y from 3 to
    // 5. Read as a size, the rectangle would also cover pixel (5, 5), which the test expects to be
    // black.
    DrawRectangle(2, 3, 4, 5);
    DrawSetFont(FONT_LIST);
    DrawSetTextCol(Vector(1, 1, 1), Vector(0, 0, 1));
    DrawText(String("Ab"), 10, 10);
  }
  std::array<Int32, 2> sized{};
  std::array<Int32, 4> drawn{};
};

TEST(UserArea, DrawsIntoItsFramebufferAndLog) {
  Recorder area;
  hosttest::PlaceUserArea(area, 5, 6, 40, 30);
  EXPECT_EQ(area.sized, (std::array<Int32, 2>{40, 30}));
  EXPECT_EQ(area.GetWidth(), 40);
  hosttest::DrawUserArea(area);
  // Draw receives the last pixel and not the size, so an area of 40 by 30 gives 39 and 29.
  EXPECT_EQ(area.drawn, (std::array<Int32, 4>{0, 0, 39, 29}));
  // Both corners included.
  EXPECT_EQ(hosttest::UserAreaPixel(area, 2, 3), 0xff0000u);
  EXPECT_EQ(hosttest::UserAreaPixel(area, 4, 5), 0xff0000u);
  EXPECT_EQ(hosttest::UserAreaPixel(area, 5, 5), 0u);
  // The text's box takes its background first.
  EXPECT_EQ(hosttest::UserAreaPixel(area, 10, 10), 0x0000ffu);
  const auto log = hosttest::DrawLog(area);
  // Five calls in Draw leave three lines: the pen and text colours have none of their own and
  // appear in the line of the shape or text they colour.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "rect 2 3 4 5 #ff0000");
  EXPECT_EQ(log[1], "font 4");
  EXPECT_EQ(log[2], "text 10 10 4 #ffffff #0000ff Ab");
  area.Redraw();
  // Redraw only files a request, and the direct DrawUserArea above is not counted as one.
  EXPECT_EQ(hosttest::RedrawRequests(area), 1);
}

TEST(UserArea, FontsMeasureWithDejaVu) {
  Recorder area;
  area.DrawSetFont(FONT_LIST);
  // Exact pixel sizes hold for one font face and size only, so another font would fail here. The
  // area was never placed, which shows that measuring needs no window.
  EXPECT_EQ(area.DrawGetTextWidth(String("0")), 7);
  EXPECT_EQ(area.DrawGetFontHeight(), 13);
  // Fonts are sized as their names say: the caption smaller than the body it labels,
  // bold and user-interface text as large as the body.
  const String sample("Brightness 5000");
  // Text is measured in the font set last, so the body width has to be taken before the loop
  // changes the font.
  const Int32 bodyWidth = area.DrawGetTextWidth(sample);
  for (Int32 font : {FONT_UI, FONT_UI_BOLD, FONT_LIST_BOLD}) {
    area.DrawSetFont(font);
    EXPECT_EQ(area.DrawGetFontHeight(), 13) << font;
  }
  area.DrawSetFont(FONT_CAPTION);
  EXPECT_LT(area.DrawGetFontHeight(), 13);
  EXPECT_LT(area.DrawGetTextWidth(sample), bodyWidth);
  EXPECT_GT(area.DrawGetTextWidth(String("0000")), area.DrawGetTextWidth(String("00")));
  EXPECT_EQ(area.DrawGetTextWidth(String("")), 0);
}

TEST(UserArea, CoordinatesAndTheDragLoop) {
  Recorder area;
  // The area sits at (100, 50) in a window at (300, 200) on the screen. Global 110, 57 becomes
  // local 10, 7, and from there 10 + 100 + 300 = 410 and 7 + 50 + 200 = 257. Both calls convert in
  // place, so the second starts from the first one's result.
  hosttest::PlaceUserArea(area, 100, 50, 20, 20, 300, 200);
  Int32 x = 110, y = 57;
  area.Global2Local(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 7);
  area.Local2Screen(&x, &y);
  EXPECT_EQ(x, 410);
  EXPECT_EQ(y, 257);

  hosttest::ScriptMouseDrag(area, {{1, 2}, {-3, 4}});
  ASSERT_TRUE(area.MouseDragStart(INPUT_MOUSE_LEFT, 0, 0, MOUSEDRAGFLAGS::DONTHIDEMOUSE));
  Float dx = 0, dy = 0;
  BaseContainer channels;
  EXPECT_EQ(area.MouseDrag(&dx, &dy, &channels), MOUSEDRAGRESULT::CONTINUE);
  // The deltas have the opposite sign of the scripted movement: (1, 2) is reported as -1, -2, so a
  // caller subtracts them to follow the pointer.
  EXPECT_EQ(dx, -1);
  EXPECT_EQ(dy, -2);
  EXPECT_EQ(area.MouseDrag(&dx, &dy, &channels), MOUSEDRAGRESULT::CONTINUE);
  EXPECT_EQ(dy, -4);
  // The button is released after the script: no loop can hang.
  EXPECT_EQ(area.MouseDrag(&dx, &dy, &channels), MOUSEDRAGRESULT::FINISHED);
  EXPECT_TRUE(area.MouseDragEnd());
  EXPECT_EQ(hosttest::MouseDragsStarted(area), 1);
  EXPECT_EQ(area.MouseDrag(&dx, &dy, &channels), MOUSEDRAGRESULT::FINISHED);

  BaseContainer msg(7);
  msg.SetInt32(1, 2);
  EXPECT_TRUE(area.SendParentMessage(msg));
  ASSERT_EQ(hosttest::ParentMessages(area).size(), 1u);
  EXPECT_EQ(hosttest::ParentMessages(area)[0], msg);
}

TEST(UserArea, ThemeColoursAndScreen) {
  hosttest::ResetTheme();
  Int32 r = 0, g = 0, b = 0;
  ASSERT_TRUE(GetColorRGB(THEME_BACKGROUND, r, g, b));
  EXPECT_EQ(r, 51);
  // An unknown id fails instead of yielding some default colour.
  EXPECT_FALSE(GetColorRGB(4242, r, g, b));
  hosttest::SetThemeColor(THEME_TEXT, 1, 2, 3);
  ASSERT_TRUE(GetColorRGB(THEME_TEXT, r, g, b));
  EXPECT_EQ(b, 3);
  // Clearing is not resetting: the colour is then missing and its lookup fails like that of an
  // unknown id.
  hosttest::ClearThemeColor(THEME_TEXT);
  EXPECT_FALSE(GetColorRGB(THEME_TEXT, r, g, b));

  Int32 x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  ASSERT_TRUE(GeGetScreenDimensions(0, 0, false, &x1, &y1, &x2, &y2));
  // The flag selects the whole screen. Without it the top edge is 25, with it 0.
  EXPECT_EQ(y1, 25);
  ASSERT_TRUE(GeGetScreenDimensions(0, 0, true, &x1, &y1, &x2, &y2));
  EXPECT_EQ(y1, 0);
  hosttest::SetScreenWorkArea(0, 0, 0, 0, false);
  EXPECT_FALSE(GeGetScreenDimensions(0, 0, false, &x1, &y1, &x2, &y2));
  // The reset covers the screen set above as well as the colours, so the same query succeeds
  // again.
  hosttest::ResetTheme();
  EXPECT_TRUE(GeGetScreenDimensions(0, 0, false, &x1, &y1, &x2, &y2));
}

TEST(UserArea, MouseEventsCarryTheHostKeys) {
  const BaseContainer e = hosttest::MouseEvent(INPUT_MOUSE_WHEEL, 3, 4, -120, 0.5, true);
  EXPECT_EQ(e.GetInt32(INPUT_DEVICE), FourCC("mous"));
  // The first character is the highest byte: 0x62, 0x41, 0x43, 0x54 give 0x62414354, which is
  // 1648444244.
  EXPECT_EQ(FourCC("bACT"), 1648444244);
  EXPECT_EQ(e.GetInt32(INPUT_CHANNEL), 100);
  EXPECT_EQ(e.GetInt32(INPUT_VALUE), -120);
  EXPECT_EQ(e.GetFloat(INPUT_SCROLL), 0.5);
  EXPECT_TRUE(e.GetBool(INPUT_DOUBLECLICK));
}

TEST(UserArea, AreasWithTheSameTimerPeriodAllTick) {
  hosttest::ClaimMainThread();
  struct Ticker : GeUserArea {
    Bool Init() override {
      SetTimer(60);
      return true;
    }
    void Timer(const BaseContainer&) override { ++ticks; }
    int ticks = 0;
  };
  struct Form : GeDialog {
    Bool CreateLayout() override {
      for (Int32 id : {10, 11, 12}) {
        AddUserArea(id, BFH_LEFT, 10, 10);
        // Ids 10 to 12 map to areas 0 to 2. The gadget must have been added under the id before an
        // area can be attached to it.
        AttachUserArea(areas[id - 10], id);
      }
      return true;
    }
    Ticker areas[3];
  } form;
  ASSERT_TRUE(form.Open(DLG_TYPE::ASYNC, 0));
  for (int i = 0; i < 3; ++i) {
    // The clock moves only by the test's hand, one full period per round, and the pump then
    // delivers the timers. Three rounds make three ticks for each area; timers told apart by their
    // period alone would merge the three areas into one.
    hosttest::AdvanceClock(60);
    hosttest::PumpMainThread();
  }
  for (const Ticker& t : form.areas) EXPECT_EQ(t.ticks, 3);
  form.Close();
}

TEST(UserArea, AnAreaGoneBeforeItsWindowIsForgottenByIt) {
  hosttest::ClaimMainThread();
  struct Form : GeDialog {
    Bool CreateLayout() override {
      AddUserArea(10, BFH_LEFT, 20, 20);
      AttachUserArea(*area, 10);
      return true;
    }
    // Held by pointer so that the test can destroy the area while the dialog is still open.
    std::unique_ptr<GeUserArea> area = std::make_unique<GeUserArea>();
  } form;
  ASSERT_TRUE(form.Open(DLG_TYPE::ASYNC, 0));
  // Taken while the area exists, so that the click below lands exactly where it used to be.
  const hosttest::Rect where = hosttest::GadgetRect(form, 10);
  ASSERT_TRUE(where.visible);
  form.area.reset();
  EXPECT_EQ(hosttest::AttachedUserArea(form, 10), nullptr);
  hosttest::ComposeWindow(form);  // draws nothing there, reads nothing freed
  hosttest::Click(form, where.CenterX(), where.CenterY());
  form.Close();
}

} // namespace
