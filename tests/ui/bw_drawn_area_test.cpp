// The manager's drawn-area base on the host's user area: input, scrolling, actions, text
// fitting, cards and palette.
#include "plugin_fixture.h"

#include "ui/bw_drawn_area.h"

namespace {

using namespace cinema;

class Area : public BwDrawnArea {
public:
  void OnMissedClick(int x, int y, bool right) override { missed.push_back({x, y, right ? 1 : 0}); }
  std::vector<std::array<int, 3>> missed;
};

class DrawnAreaTest : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ResetTheme();
    // The area sits at (100, 50) in its window.
    hosttest::PlaceUserArea(area, 100, 50, 300, 200);
  }
  // The theme is the host's: the next test in this process must find it as it was.
  void TearDown() override { hosttest::ResetTheme(); }
  bool Input(Int32 channel, int x, int y, Int32 wheel = 0, Float fine = 0, bool dbl = false) {
    return area.InputEvent(hosttest::MouseEvent(channel, 100 + x, 50 + y, wheel, fine, dbl));
  }
  Area area;
};

TEST_F(DrawnAreaTest, WheelScrollsOnlyContentTallerThanTheArea) {
  area.contentH = 150;
  EXPECT_FALSE(Input(INPUT_MOUSE_WHEEL, 10, 10, 120));
  EXPECT_EQ(area.scrollY, 0);
  EXPECT_EQ(hosttest::RedrawRequests(area), 0);

  area.contentH = 1000;
  struct Case {
    int start;
    Int32 wheel;
    Float fine;
    int expected;
  };
  const Case cases[] = {
      {100, 240, 0, 36},    // two notches up: 16 x 2 x 2
      {200, 0, 5, 104},     // a fine amount of 5 counts as 3
      {100, 600, 0, 4},     // at most 3 notches
      {10, 240, 0, 0},      // never above the top
      {780, -240, 0, 800},  // never beyond the content
      {100, 60, 0, 84},     // half a notch
  };
  for (const Case& c : cases) {
    area.scrollY = c.start;
    EXPECT_TRUE(Input(INPUT_MOUSE_WHEEL, 10, 10, c.wheel, c.fine));
    EXPECT_EQ(area.scrollY, c.expected) << c.start << " " << c.wheel << " " << c.fine;
  }
  EXPECT_GT(hosttest::RedrawRequests(area), 0);
  EXPECT_FALSE(area.InputEvent(BaseContainer()));  // not a mouse event
  EXPECT_FALSE(Input(INPUT_MOUSE_MIDDLE, 10, 10));
}

TEST_F(DrawnAreaTest, ClicksSendTheLastHitRectanglesAction) {
  area.gadgetId = 7001;
  area.hitRects = {{0, 0, 100, 40, 1, 10, 11}, {50, 20, 150, 60, 2, 20, 21}};
  EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 60, 30, 0, 0, true));
  EXPECT_TRUE(Input(INPUT_MOUSE_RIGHT, 10, 10));
  EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 100, 10));  // right edge is outside
  const auto sent = hosttest::ParentMessages(area);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].GetId(), 1648444244);
  EXPECT_EQ(sent[0].GetInt32(1835362660), 7001);
  EXPECT_EQ(sent[0].GetInt32(1886609763), 2);
  EXPECT_EQ(sent[0].GetInt32(1886615148), 20);
  EXPECT_EQ(sent[0].GetInt32(1886615090), 21);
  EXPECT_EQ(sent[0].GetInt32(1886615091), 0);
  EXPECT_TRUE(sent[0].GetBool(1886610530));
  EXPECT_FALSE(sent[0].GetBool(1886614119));
  EXPECT_EQ(sent[1].GetInt32(1886609763), 1);
  EXPECT_TRUE(sent[1].GetBool(1886614119));
  ASSERT_EQ(area.missed.size(), 1u);
  EXPECT_EQ(area.missed[0], (std::array<int, 3>{100, 10, 0}));
}

TEST_F(DrawnAreaTest, TheScrollbarStripStartsADrag) {
  area.contentH = 1000;
  area.hitRects = {{0, 0, 300, 200, 5, 0, 0}};
  EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 300 - 13, 100));
  EXPECT_EQ(hosttest::MouseDragsStarted(area), 0);
  EXPECT_EQ(hosttest::ParentMessages(area).size(), 1u);
  EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 300 - 12, 100));
  EXPECT_EQ(hosttest::MouseDragsStarted(area), 1);
  EXPECT_EQ(hosttest::ParentMessages(area).size(), 1u);
  // Content that fits has no scrollbar.
  area.contentH = 200;
  EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 300 - 6, 100));
  EXPECT_EQ(hosttest::MouseDragsStarted(area), 1);
}

TEST_F(DrawnAreaTest, ThumbJumpsToThePressAndFollowsTheDrag) {
  area.contentH = 1000;
  area.barInsetTop = 20;
  area.scrollY = 400;
  // track 180, thumb 36, range 144, thumb at 72: a press at the top of the track
  // moves it to 0; a drag of 36 pixels then moves it a quarter of its range.
  hosttest::ScriptMouseDrag(area, {{0, 10}, {0, 26}});
  EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 295, 20));
  EXPECT_EQ(area.scrollY, 36 * 800 / 144);
  // A press on the thumb only drags it.
  hosttest::ScriptMouseDrag(area, {{0, -500}});
  EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 295, 20 + 40));
  EXPECT_EQ(area.scrollY, 0);
  // Above the track's top inset: not the scrollbar.
  EXPECT_TRUE(Input(INPUT_MOUSE_LEFT, 295, 10));
  EXPECT_EQ(area.missed.size(), 1u);
}

TEST_F(DrawnAreaTest, FitShortensWholeCharacters) {
  area.DrawSetFont(4);
  const int abc = area.TextW("abc...");
  EXPECT_EQ(area.Fit("abcdef", 1000), "abcdef");
  EXPECT_EQ(area.Fit("abcdef", abc), "abc...");
  EXPECT_EQ(area.Fit("abcdef", 2), "...");
  for (const std::string text : {"Projecteur écran", "Bühne €€€€€€", "漢字漢字漢字"}) {
    for (int width = 0; width < area.TextW(text); width += 3) {
      const std::string fitted = area.Fit(text, width);
      ASSERT_GE(fitted.size(), 3u);
      const std::string kept = fitted.substr(0, fitted.size() - 3);
      EXPECT_EQ(String(kept).GetUtf8(), kept) << "cut inside a character: " << fitted;
      EXPECT_EQ(text.compare(0, kept.size(), kept), 0);
      if (!kept.empty()) {
        EXPECT_LE(area.TextW(fitted), width);
      }
    }
  }
}

TEST_F(DrawnAreaTest, CardsLeaveTheirCornersOut) {
  hosttest::ClearDrawLog(area);
  area.Card(10, 10, 0, 5, Vector(1, 0, 0));
  area.Card(10, 10, 5, -1, Vector(1, 0, 0));
  EXPECT_TRUE(hosttest::DrawLog(area).empty());
  area.Card(10, 10, 2, 5, Vector(1, 0, 0));
  EXPECT_EQ(hosttest::DrawLog(area), (std::vector<std::string>{"rect 10 10 11 14 #ff0000"}));
  hosttest::ClearDrawLog(area);
  area.Card(20, 20, 6, 4, Vector(0, 0, 1));
  EXPECT_EQ(hosttest::DrawLog(area),
            (std::vector<std::string>{"rect 21 20 24 23 #0000ff", "rect 20 21 25 22 #0000ff"}));
  EXPECT_EQ(hosttest::UserAreaPixel(area, 20, 20), 0u);
  EXPECT_EQ(hosttest::UserAreaPixel(area, 21, 20), 0x0000ffu);
  EXPECT_EQ(hosttest::UserAreaPixel(area, 20, 21), 0x0000ffu);
  EXPECT_EQ(hosttest::UserAreaPixel(area, 25, 23), 0u);
}

TEST_F(DrawnAreaTest, PaletteFollowsTheTheme) {
  hosttest::SetThemeColor(THEME_BACKGROUND, 230, 230, 230);
  hosttest::SetThemeColor(THEME_TEXT, 0, 0, 0);
  area.SyncPalette();
  EXPECT_EQ(area.text, Vector(0, 0, 0));
  EXPECT_NEAR(area.mix96.x, 0.04 * 230 / 255.0, 1e-12);
  EXPECT_NEAR(area.shade.x, 0.91 * 230 / 255.0, 1e-12);

  hosttest::SetThemeColor(THEME_BACKGROUND, 40, 40, 40);
  hosttest::SetThemeColor(THEME_TEXT, 255, 255, 255);
  area.SyncPalette();
  EXPECT_EQ(area.text, Vector(1, 1, 1));
  EXPECT_NEAR(area.shadeDeep.x, 0.6 * 40 / 255.0, 1e-12);
  EXPECT_NEAR(area.accent.z, 0.8 * 40 / 255.0 + 0.1694, 1e-12);

  hosttest::ClearThemeColor(THEME_BACKGROUND);
  hosttest::ClearThemeColor(THEME_TEXT);
  area.SyncPalette();
  EXPECT_EQ(area.bg, Vector(0.145, 0.145, 0.145));
  EXPECT_NEAR(area.text.x, 0.447 + 0.5, 1e-12);
}

} // namespace
