// The scrolling drawn area: typed actions sent for the topmost hit, the wheel in fine or
// whole notches and kept inside the content, the two scrollbar strips, and the thumb's
// jump and drag, on a short track too.
#include "widgets/drawn_area.h"

#include "host_testing_gui.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace cinema;
using namespace cinema::widgets;

enum class ListAction { None, Pick, Remove };

class List : public DrawnArea<ListAction> {
public:
  void OnMissedClick(int x, int y, bool right) override { missed.push_back({x, y, right ? 1 : 0}); }
  std::vector<std::vector<int>> missed;
};

class ScrollAreaTest : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ResetTheme();
    hosttest::PlaceUserArea(list, 100, 50, 300, 200);
  }
  bool Input(Int32 channel, int x, int y, Int32 wheel = 0, Float fine = 0, bool dbl = false) {
    return list.InputEvent(hosttest::MouseEvent(channel, 100 + x, 50 + y, wheel, fine, dbl));
  }
  List list;
};

TEST_F(ScrollAreaTest, ClicksSendTheTopmostHitsTypedAction) {
  list.gadgetId = 4100;
  list.hits.Add({0, 0, 300, 40, ListAction::Pick, 3, 9});
  list.hits.Add({260, 0, 300, 40, ListAction::Remove, 3});
  EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 270, 10, 0, 0, true));
  EXPECT_TRUE(Input(INPUT_MOUSE_RIGHT, 10, 10));
  EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 10, 40));
  const auto sent = hosttest::ParentMessages(list);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].GetId(), kActionMessage);
  EXPECT_EQ(sent[0].GetInt32(kActionGadget), 4100);
  const ActionEvent<ListAction> remove = ReadAction<ListAction>(sent[0]);
  EXPECT_EQ(remove.action, ListAction::Remove);
  EXPECT_EQ(remove.value, 3);
  EXPECT_TRUE(remove.doubleClick);
  EXPECT_FALSE(remove.right);
  const ActionEvent<ListAction> pick = ReadAction<ListAction>(sent[1]);
  EXPECT_EQ(pick.action, ListAction::Pick);
  EXPECT_EQ(pick.value2, 9);
  EXPECT_TRUE(pick.right);
  EXPECT_EQ(list.missed, (std::vector<std::vector<int>>{{10, 40, 0}}));
}

TEST_F(ScrollAreaTest, WheelStepsInFineOrWholeNotches) {
  list.contentH = 1000;
  struct Case {
    bool whole;
    Int32 wheel;
    Float fine;
    int expected;
  } const cases[] = {
      {false, 60, 0, 100 - 16},  // half a notch
      {true, 60, 0, 100},        // no whole notch
      {true, 240, 0, 100 - 64},
      {true, 0, 1.5, 100 - 48},  // a fine amount counts as it is
      {false, -720, 0, 100 + 96},
  };
  for (const Case& c : cases) {
    list.scrollY = 100;
    list.wholeNotches = c.whole;
    EXPECT_TRUE(Input(INPUT_MOUSE_WHEEL, 10, 10, c.wheel, c.fine));
    EXPECT_EQ(list.scrollY, c.expected) << c.wheel << " " << c.whole;
  }
}

TEST_F(ScrollAreaTest, WideContentScrollsAlongTheBottomWhenAsked) {
  list.contentW = 900;
  EXPECT_FALSE(Input(INPUT_MOUSE_WHEEL, 10, 10, 120));  // no horizontal bar
  list.horizontalBar = true;
  list.scrollX = 100;
  EXPECT_TRUE(Input(INPUT_MOUSE_WHEEL, 10, 10, 120));
  EXPECT_EQ(list.scrollX, 100 - 32);
  // The bottom strip drags the bar: a press at its far end brings the thumb's middle there.
  hosttest::ScriptMouseDrag(list, {{0, 0}});
  EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 299, 200 - 12));
  EXPECT_EQ(hosttest::MouseDragsStarted(list), 1);
  EXPECT_EQ(list.scrollX, 600);
  EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 299, 200 - 13));
  EXPECT_EQ(list.missed.size(), 1u);
}

TEST_F(ScrollAreaTest, WheelScrollsOnlyContentTallerThanTheAreaAndStaysInIt) {
  list.contentH = 150;
  EXPECT_FALSE(Input(INPUT_MOUSE_WHEEL, 10, 10, 120));
  EXPECT_EQ(list.scrollY, 0);
  EXPECT_EQ(hosttest::RedrawRequests(list), 0);

  list.contentH = 1000;
  struct Case {
    int start;
    Int32 wheel;
    Float fine;
    int expected;
  } const cases[] = {
      {100, 240, 0, 36},    // two notches up: 16 x 2 x 2
      {200, 0, 5, 104},     // a fine amount of 5 counts as 3
      {100, 600, 0, 4},     // at most 3 notches
      {10, 240, 0, 0},      // never above the top
      {780, -240, 0, 800},  // never beyond the content
  };
  for (const Case& c : cases) {
    list.scrollY = c.start;
    EXPECT_TRUE(Input(INPUT_MOUSE_WHEEL, 10, 10, c.wheel, c.fine));
    EXPECT_EQ(list.scrollY, c.expected) << c.start << " " << c.wheel << " " << c.fine;
  }
  EXPECT_GT(hosttest::RedrawRequests(list), 0);
  EXPECT_FALSE(list.InputEvent(BaseContainer()));  // not a mouse event
  EXPECT_FALSE(Input(INPUT_MOUSE_MIDDLE, 10, 10));
}

TEST_F(ScrollAreaTest, TheVerticalStripStartsADragOverTallContentOnly) {
  list.contentH = 1000;
  list.hits.Add({0, 0, 300, 200, ListAction::Pick, 5});
  EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 300 - 13, 100));
  EXPECT_EQ(hosttest::MouseDragsStarted(list), 0);
  EXPECT_EQ(hosttest::ParentMessages(list).size(), 1u);
  EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 300 - 12, 100));
  EXPECT_EQ(hosttest::MouseDragsStarted(list), 1);
  EXPECT_EQ(hosttest::ParentMessages(list).size(), 1u);
  // Content that fits has no scrollbar: the strip is the list's.
  list.contentH = 200;
  EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 300 - 6, 100));
  EXPECT_EQ(hosttest::MouseDragsStarted(list), 1);
  EXPECT_EQ(hosttest::ParentMessages(list).size(), 2u);
}

TEST_F(ScrollAreaTest, ThumbJumpsToThePressAndFollowsTheDrag) {
  list.contentH = 1000;
  list.barInsetTop = 20;
  list.scrollY = 400;
  // Track 180, thumb 36, travel 144, thumb at 72: a press at the top of the track moves it
  // to 0; a drag of 36 pixels then moves it a quarter of its travel, 200 of the 800.
  hosttest::ScriptMouseDrag(list, {{0, 10}, {0, 26}});
  EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 295, 20));
  EXPECT_EQ(list.scrollY, 200);
  // A press on the thumb (now 36 to 72 down the track) only drags it.
  hosttest::ScriptMouseDrag(list, {{0, -500}});
  EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 295, 20 + 40));
  EXPECT_EQ(list.scrollY, 0);
  // Above the track's top inset: not the scrollbar.
  EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 295, 10));
  EXPECT_EQ(list.missed.size(), 1u);
}

// A track shorter than the least thumb (26) still has a travel of 1: the thumb at the end
// lies one pixel down, so a press at the track's top is off it and brings the content's
// start, and any drag down brings its end again.
TEST_F(ScrollAreaTest, ATrackShorterThanTheLeastThumbStillScrollsEndToEnd) {
  list.contentH = 1000;
  for (const int track : {13, 20, 25, 26}) {
    SCOPED_TRACE(track);
    list.barInsetTop = 200 - track;
    list.scrollY = 800;
    hosttest::ScriptMouseDrag(list, {{0, 0}});
    EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 295, 200 - track));
    EXPECT_EQ(list.scrollY, 0);
    hosttest::ScriptMouseDrag(list, {{0, 0}, {0, 5}});
    list.scrollY = 800;
    EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 295, 200 - track));
    EXPECT_EQ(list.scrollY, 800);
    // From the start, a press on the thumb and a drag of 1 is the whole travel.
    hosttest::ScriptMouseDrag(list, {{0, 1}});
    list.scrollY = 0;
    EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 295, 199));
    EXPECT_EQ(list.scrollY, 800);
  }
  EXPECT_TRUE(list.missed.empty());
}

} // namespace
