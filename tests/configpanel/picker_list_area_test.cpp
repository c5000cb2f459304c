// The configuration panel's drawn list: metrics that scale with the digit, revealing a
// row, and the caption band and rows as drawn.
#include "plugin_fixture.h"

#include "configpanel/picker_list_area.h"

namespace {

using namespace cinema;

class Area : public PickerListArea {
public:
  void Draw(Int32, Int32, Int32, Int32) override {
    SyncPalette();
    const int row = RowH();
    const int caption = CaptionH();
    ApplyReveal(caption, row);
    DrawBand(GetWidth(), caption, "Series", "12 models");
    DrawRow(caption, GetWidth(), row, 0, {"Plain row", "", false});
    DrawRow(caption + row, GetWidth(), row, 1,
            {"Selected row with a name far too long to fit into the width of this list area", "4K", true});
    DrawRow(caption + 2 * row, GetWidth(), row, 3, {"Odd row", "", false});
  }
};

class PickerListAreaTest : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ResetTheme();
    // The area sits at (100, 50) in its window.
    hosttest::PlaceUserArea(area, 100, 50, 300, 200);
  }
  // The theme is the host's: the next test in this process must find it as it was.
  void TearDown() override { hosttest::ResetTheme(); }
  Area area;
};

TEST_F(PickerListAreaTest, ListMetricsScaleWithTheDigit) {
  // DejaVu Sans at the list font's size: a digit of 7 pixels, so s(n) is n.
  EXPECT_EQ(area.S(26), 26);
  EXPECT_EQ(area.S(400), 400);
  area.DrawSetFont(4);
  const int rowFont = area.DrawGetFontHeight();
  area.DrawSetFont(7);
  const int captionFont = area.DrawGetFontHeight();
  EXPECT_EQ(area.RowH(), std::max(26, rowFont + 9));
  EXPECT_EQ(area.font, 4);
  EXPECT_EQ(area.lineHeight, rowFont);
  EXPECT_EQ(area.CaptionH(), std::max(20, captionFont + 6));
  EXPECT_EQ(area.font, 7);

  hosttest::SetScreenWorkArea(0, 25, 1920, 1080, false);
  EXPECT_EQ(area.RowsThatFitScreen(), 16);
  hosttest::SetScreenWorkArea(0, 25, 1920, 1080);
  EXPECT_EQ(area.RowsThatFitScreen(), (1080 - 25 - 400) / area.RowH());
}

TEST_F(PickerListAreaTest, RevealScrollsARowIntoView) {
  area.contentH = 2000;
  struct Case {
    int scroll;
    int row;
    int expected;
  };
  // Rows of 26 under a caption of 22: 178 pixels are visible.
  const Case cases[] = {{0, 3, 0}, {0, 10, 11 * 26 - 178}, {500, 2, 52}, {500, 20, 500}, {0, 200, 1800}};
  for (const Case& c : cases) {
    area.scrollY = c.scroll;
    area.revealRow = c.row;
    area.ApplyReveal(22, 26);
    EXPECT_EQ(area.scrollY, c.expected) << c.row;
    EXPECT_EQ(area.revealRow, -1);
  }
  area.scrollY = 77;
  area.ApplyReveal(22, 26);
  EXPECT_EQ(area.scrollY, 77);
}

TEST_F(PickerListAreaTest, DrawsBandAndRows) {
  hosttest::SetThemeColor(THEME_BACKGROUND, 40, 40, 40);
  hosttest::SetThemeColor(THEME_TEXT, 255, 255, 255);
  hosttest::DrawUserArea(area);
  hosttest::SaveUserArea(area, std::string(BW_TEST_OUTPUT_DIR) + "/drawn_area_rows.png");
  const auto rgb = [](const Vector& c) {
    auto ch = [](double v) { return UInt32(std::lround(v * 255)); };
    return (ch(c.x) << 16) | (ch(c.y) << 8) | ch(c.z);
  };
  const int caption = 22, row = 26;
  EXPECT_EQ(hosttest::UserAreaPixel(area, 299, 0), rgb(area.palette.Band()));
  EXPECT_EQ(hosttest::UserAreaPixel(area, 299, caption + 1), rgb(area.palette.background));
  EXPECT_EQ(hosttest::UserAreaPixel(area, 299, caption + row + 1), rgb(area.SelectionFill()));
  EXPECT_EQ(hosttest::UserAreaPixel(area, 0, caption + row + 1), rgb(widgets::kAccent400));
  EXPECT_EQ(hosttest::UserAreaPixel(area, 3, caption + row + 1), rgb(area.SelectionFill()));
  // Unselected rows alternate between the background and a faint stripe.
  EXPECT_EQ(hosttest::UserAreaPixel(area, 299, caption + 2 * row + 1), rgb(area.palette.Percent(5)));
  // The long label was fitted to end in "..." left of the detail.
  bool fitted = false;
  for (const auto& line : hosttest::DrawLog(area))
    fitted = fitted || (line.rfind("text 12 ", 0) == 0 && line.size() > 3 && line.substr(line.size() - 3) == "...");
  EXPECT_TRUE(fitted);
}

} // namespace
