// The manager's drawing members, glyphs and white icons, and its header and footer bands.
#include "pixel_colour.h"
#include "plugin_fixture.h"

#include "manager/manager_areas.h"

#include <functional>

namespace {

using namespace cinema;
using bwtest::Hex;

// Draws one shape at a time on a small off-screen canvas and reads the pixels back as text, so
// that an expected picture can stand in the test as a string. A test stores its drawing in the
// canvas's scene, and reading the picture triggers the draw that runs it. The icon tests instead
// build source bitmaps and check the white copies made from them. The band tests place a header or
// footer of their own, draw it, then read its hit rectangles, draw log and pixels. Hits exist only
// after a draw, so drawing comes first.
const Vector kInk(1.0, 0.0, 0.0);
const Vector kPaper(0.0, 0.0, 0.0);

class Canvas : public ManagerArea {
public:
  // The whole canvas is painted with paper before the scene runs, so nothing of an earlier scene
  // is left when one test draws several times. The rectangle's corners are inclusive, hence the -1
  // on both sides.
  void DrawMsg(Int32, Int32, Int32, Int32, const BaseContainer&) override {
    OffScreenOn();
    SyncPalette();
    DrawSetPen(kPaper);
    DrawRectangle(0, 0, GetWidth() - 1, GetHeight() - 1);
    // Calling an empty std::function throws, so a draw before a scene is set just leaves the
    // paper.
    if (scene) scene(*this);
  }
  std::function<void(Canvas&)> scene;
};

class ManagerDrawing : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ClaimMainThread();
    hosttest::ResetTheme();
    hosttest::PlaceUserArea(canvas, 0, 0, 40, 40);
  }
  // The rows of the canvas as strings of '#' (ink) and '.' over x 0..w-1, y 0..h-1.
  std::vector<std::string> Picture(int w, int h) {
    hosttest::DrawUserArea(canvas);
    std::vector<std::string> out;
    for (int y = 0; y < h; ++y) {
      std::string row;
      // Only an exact match with the ink counts as '#'. A blended or differently coloured pixel
      // reads as '.', the same as paper.
      for (int x = 0; x < w; ++x) row += hosttest::UserAreaPixel(canvas, x, y) == Hex(kInk) ? '#' : '.';
      out.push_back(row);
    }
    return out;
  }
  Canvas canvas;
};

TEST_F(ManagerDrawing, RoundRectHalvesATooLargeRadius) {
  // Radius 6 is more than half of the height of 8, so the two corners on a side would overlap if
  // it were used as given.
  canvas.scene = [](Canvas& c) { widgets::FillRounded(c.paint, {0, 0, 20, 8, 6}, kInk); };
  // One column and one row more than the 20 x 8 shape are read, so a shape drawn one pixel too
  // large shows up.
  const auto p = Picture(21, 9);
  const int insets[] = {2, 1, 0, 0, 0, 0, 1, 2};
  for (int i = 0; i < 8; ++i) {
    // Row 0 has inset 2: two dots, 20 - 4 = 16 inked pixels, then 2 + 1 dots, the last for the
    // spare column, 21 in all.
    const std::string want = std::string(size_t(insets[i]), '.') + std::string(size_t(20 - 2 * insets[i]), '#') +
                             std::string(size_t(insets[i]) + 1, '.');
    EXPECT_EQ(p[size_t(i)], want) << "row " << i;
  }
  EXPECT_EQ(p[8], std::string(21, '.'));
}

TEST_F(ManagerDrawing, OutlinesLeaveTheCornersOut) {
  canvas.scene = [](Canvas& c) {
    c.Outline(0, 0, 2, 2, kInk);
    c.Outline(4, 0, 3, 3, kInk);
    // This outline starts at row 4, below the others, so the checks on rows 4 to 7 cut out its
    // five columns alone.
    c.Outline(0, 4, 5, 4, kInk);
    widgets::OutlineRounded(c.paint, {10, 0, 2, 8, 3}, kInk);
  };
  const auto p = Picture(12, 8);
  EXPECT_EQ(p[0], ".....#......");  // 2 x 2: nothing; 3 x 3: the four middle edge pixels
  EXPECT_EQ(p[1], "....#.#.....");
  EXPECT_EQ(p[2], ".....#......");
  EXPECT_EQ(p[4].substr(0, 5), ".###.");
  EXPECT_EQ(p[5].substr(0, 5), "#...#");
  EXPECT_EQ(p[7].substr(0, 5), ".###.");
  EXPECT_EQ(p[1].substr(10), "..");  // too narrow to outline
}

TEST_F(ManagerDrawing, RoundOutlineJoinsEachRowToTheOneAbove) {
  canvas.scene = [](Canvas& c) { widgets::OutlineRounded(c.paint, {0, 0, 12, 8, 4}, kInk); };
  const auto p = Picture(12, 8);
  // Every ring pixel touches another: no gaps on the curve.
  for (int y = 1; y < 7; ++y) {
    const size_t l = p[size_t(y)].find('#'), r = p[size_t(y)].rfind('#');
    ASSERT_NE(l, std::string::npos) << y;
    // The loop starts at row 1 because it looks at the row above; rows 0 and 7 are compared as
    // whole strings below.
    const size_t la = p[size_t(y - 1)].find('#');
    // The larger offset is put first because these are unsigned: 1 - 2 would wrap to a huge number
    // instead of giving a distance of 1.
    EXPECT_LE(l > la ? l - la : la - l, 1u) << y;
    // The ring is 12 wide, so column l mirrors to 11 - l, as in row 0, where ink runs from 2 to 9.
    EXPECT_EQ(r, 11 - l) << y;
  }
  EXPECT_EQ(p[0], "..########..");
  EXPECT_EQ(p[7], "..########..");
}

TEST_F(ManagerDrawing, GradientBandRunsFromTopToBottomColour) {
  canvas.scene = [](Canvas& c) {
    // Three rows take the fractions 0, 1/2 and 1. Half of 255 is not a whole number, so the middle
    // row is compared with a tolerance and the end rows exactly.
    c.paint.Gradient(0, 0, 4, 3, Vector(0, 0, 0), Vector(1, 1, 1));
    c.paint.Gradient(5, 0, 4, 1, kInk, Vector(0, 0, 1));
    c.paint.Gradient(10, 0, 0, 5, kInk, kInk);
  };
  hosttest::DrawUserArea(canvas);
  EXPECT_EQ(hosttest::UserAreaPixel(canvas, 0, 0), 0x000000u);
  EXPECT_TRUE(bwtest::Near(hosttest::UserAreaPixel(canvas, 3, 1), Vector(0.5, 0.5, 0.5)));
  EXPECT_EQ(hosttest::UserAreaPixel(canvas, 2, 2), 0xFFFFFFu);
  EXPECT_EQ(hosttest::UserAreaPixel(canvas, 8, 0), Hex(kInk));  // one row: the top colour
  EXPECT_EQ(hosttest::UserAreaPixel(canvas, 10, 0), Hex(kPaper));
}

TEST_F(ManagerDrawing, GlyphsStayInsideTheirCells) {
  // The wrappers give glyphs with different parameters one signature. Where a glyph takes two
  // colours both are ink, so that both parts are counted.
  const std::function<void(Canvas&, int, int)> glyphs[] = {
      [](Canvas& c, int x, int y) { c.CheckGlyph(x, y, 11, kInk); },
      [](Canvas& c, int x, int y) { c.LampGlyph(x, y, 11, kInk); },
      [](Canvas& c, int x, int y) { c.CameraGlyph(x, y, 11, kInk, kInk); },
      [](Canvas& c, int x, int y) { c.LockGlyph(x, y, 11, kInk, kInk); },
      [](Canvas& c, int x, int y) { c.TargetGlyph(x, y, 11, kInk, kInk); },
      [](Canvas& c, int x, int y) { c.BankGlyph(x, y, 11, kInk, 0.5); },
  };
  for (size_t g = 0; g < std::size(glyphs); ++g) {
    // The scene holds g by reference, so it may only be drawn within this iteration; after the
    // loop it is replaced before the next draw.
    canvas.scene = [&](Canvas& c) { glyphs[g](c, 20, 20); };
    const auto p = Picture(40, 40);
    int inked = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        if (p[size_t(y)][size_t(x)] == '#') {
          ++inked;
          EXPECT_LE(std::abs(x - 20), 9) << "glyph " << g;
          EXPECT_LE(std::abs(y - 20), 9) << "glyph " << g;
        }
    // An empty picture would pass the bounds checks above, so a minimum of ink is asked for too.
    EXPECT_GT(inked, 6) << "glyph " << g;
  }
  // A positive banking tilts the bar counter-clockwise: its right end rises.
  canvas.scene = [](Canvas& c) { c.BankGlyph(20, 20, 13, kInk, 0.6); };
  const auto p = Picture(40, 40);
  // Four pixels right of the centre, a slope of 0.6 radians rises 4 x tan 0.6 = 2.7 pixels, which
  // lands in row 17 since y grows downwards. Row 23 is the mirror place, inked if the sign were
  // turned round.
  EXPECT_EQ(p[17][24], '#');
  EXPECT_EQ(p[23][24], '.');
}

// Makes a test icon that the caller must free. With alpha, the value goes into the alpha channel
// over a constant dark grey, so a result that followed the colour would be noticed. Without alpha,
// red carries the value and green half of it, which makes red the brightest channel.
BaseBitmap* MakeIcon(int w, int h, bool alpha, std::function<int(int, int)> value) {
  BaseBitmap* b = BaseBitmap::Alloc();
  b->Init(w, h, 24);
  BaseBitmap* a = alpha ? b->AddChannel(true, true) : nullptr;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v = value(x, y);
      if (a) {
        b->SetPixel(x, y, 10, 10, 10);
        b->SetAlphaPixel(a, x, y, v);
      } else {
        b->SetPixel(x, y, v, v / 2, 0);
      }
    }
  return b;
}

TEST_F(ManagerDrawing, WhiteSilhouettesFollowCoverage) {
  BaseBitmap* withAlpha = MakeIcon(8, 8, true, [](int x, int) { return x < 4 ? 0 : 128; });
  // Halving 8 pixels to 4 keeps the edge sharp: target column 0 covers source columns 0 and 1, all
  // clear, and column 3 covers 6 and 7, all 128. Scaling by the strongest value lifts 128 to 255.
  HostPtr<BaseBitmap> white = ManagerArea::RasteriseWhite(withAlpha, 4);
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(white->GetBw(), 4);
  UInt16 r = 0, g = 0, b = 0, a = 0;
  white->GetPixel(0, 0, &r, &g, &b);
  EXPECT_EQ(r + g + b, 3 * 255);
  ASSERT_NE(white->GetInternalChannel(), nullptr);
  white->GetAlphaPixel(white->GetInternalChannel(), 0, 0, &a);
  EXPECT_EQ(a, 0);
  white->GetAlphaPixel(white->GetInternalChannel(), 3, 3, &a);
  EXPECT_EQ(a, 255);  // the strongest pixel is opaque

  // Without alpha the brightest channel is the coverage.
  BaseBitmap* plain = MakeIcon(4, 4, false, [](int x, int) { return x * 60; });
  white = ManagerArea::RasteriseWhite(plain, 4);
  ASSERT_NE(white, nullptr);
  white->GetAlphaPixel(white->GetInternalChannel(), 2, 0, &a);
  EXPECT_EQ(a, 170);  // 120 of 180
  white.reset();

  BaseBitmap* black = MakeIcon(4, 4, false, [](int, int) { return 0; });
  BaseBitmap* clear = MakeIcon(4, 4, true, [](int, int) { return 0; });
  // With a strongest coverage of 0 there is nothing to scale by, so the result is null. The clear
  // icon still has grey pixels, which shows that alpha decides when there is one.
  EXPECT_EQ(ManagerArea::RasteriseWhite(black, 4), nullptr);
  EXPECT_EQ(ManagerArea::RasteriseWhite(clear, 4), nullptr);
  EXPECT_EQ(ManagerArea::RasteriseWhite(plain, 0), nullptr);
  EXPECT_EQ(ManagerArea::RasteriseWhite(nullptr, 8), nullptr);
  for (BaseBitmap* bmp : {withAlpha, plain, black, clear}) BaseBitmap::Free(bmp);
}

TEST_F(ManagerDrawing, WhiteIconsAreCachedPerSize) {
  BaseBitmap* a = canvas.WhiteIcon(ProjectorIcon::SCREEN_WIDTH, 11);
  EXPECT_TRUE(canvas.whiteIconsMade);
  EXPECT_EQ(canvas.whiteIconSize, 11);
  EXPECT_EQ(canvas.WhiteIcon(ProjectorIcon::SCREEN_WIDTH, 11), a);
  EXPECT_EQ(canvas.WhiteIcon(ProjectorIcon::PROJECTOR, 11), nullptr);  // only the three handle icons
  // The cache holds one size at a time, so asking for 16 replaces the 11-pixel set; the pointer
  // from before is not used again.
  canvas.WhiteIcon(ProjectorIcon::BANKING, 16);
  EXPECT_EQ(canvas.whiteIconSize, 16);
  BaseBitmap* banking = canvas.WhiteIcon(ProjectorIcon::BANKING, 16);
  ASSERT_NE(banking, nullptr);
  EXPECT_EQ(banking->GetBw(), 16);
}

class Bands : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ClaimMainThread();
    hosttest::ResetTheme();
  }
};

TEST_F(Bands, HeaderPlacesCutAllAtTheRightMargin) {
  ManagerHeader header;
  hosttest::PlaceUserArea(header, 0, 0, 500, 24);
  header.onCount = 3;
  header.projectorCount = 8;
  hosttest::DrawUserArea(header);
  ASSERT_EQ(header.hits.Size(), 1u);
  // This refers into the header's hit list, so it is read only before the header is drawn again.
  const auto& cut = header.hits.All()[0];
  EXPECT_EQ(cut.action, ManagerAction::CutAll);
  EXPECT_EQ(cut.x1, 490);
  EXPECT_EQ(cut.y0, 0);
  EXPECT_EQ(cut.y1, 24);
  // The label starts 6 pixels right of the rectangle's left edge.
  bool label = false, count = false;
  for (const std::string& line : hosttest::DrawLog(header)) {
    if (line.find("CUT ALL") != std::string::npos && line.find(std::to_string(cut.x0 + 6)) != std::string::npos)
      label = true;
    if (line.find("3 / 8 ON") != std::string::npos) count = true;
  }
  EXPECT_TRUE(label);
  EXPECT_TRUE(count);
  // The check glyph, 11 wide, centred at x 485, dim while something gives light.
  bool dimCheck = false;
  for (int x = 480; x <= 490; ++x)
    for (int y = 6; y < 18; ++y)
      if (bwtest::Near(hosttest::UserAreaPixel(header, x, y), header.palette.Percent(42))) dimCheck = true;
  EXPECT_TRUE(dimCheck);
  // The counts still say 3 of 8, so the colour of the check follows this flag alone and not the
  // numbers.
  header.noneOn = true;
  hosttest::DrawUserArea(header);
  bool green = false;
  for (int x = 480; x <= 490; ++x)
    for (int y = 6; y < 18; ++y)
      if (bwtest::Near(hosttest::UserAreaPixel(header, x, y), widgets::kOk)) green = true;
  EXPECT_TRUE(green);
}

TEST_F(Bands, FooterDrawsWhatFitsAndHighlightsTheHoveredButton) {
  ManagerFooter footer;
  hosttest::PlaceUserArea(footer, 0, 0, 300, 24);
  footer.buttons = {{"Group", ManagerAction::GroupSelection, true}, {"Ungroup", ManagerAction::UngroupSelection, false}};
  hosttest::DrawUserArea(footer);
  ASSERT_EQ(footer.hits.Size(), 1u);  // the disabled button has none
  EXPECT_EQ(footer.hits.All()[0].action, ManagerAction::GroupSelection);
  EXPECT_EQ(footer.hits.All()[0].x0, 6);

  footer.SetNote("Locked -- unlock the row to change it");
  EXPECT_EQ(hosttest::RedrawRequests(footer) > 0, true);
  // The count is taken after the first note, so that only the repeated call can change it.
  const int before = hosttest::RedrawRequests(footer);
  footer.SetNote("Locked -- unlock the row to change it");
  EXPECT_EQ(hosttest::RedrawRequests(footer), before);  // unchanged: no redraw
  hosttest::DrawUserArea(footer);
  bool note = false;
  for (const std::string& line : hosttest::DrawLog(footer))
    if (line.find("Locked") != std::string::npos) note = true;
  EXPECT_TRUE(note);

  // Too narrow for the second button: only the first is drawn, and no note.
  ManagerFooter narrow;
  hosttest::PlaceUserArea(narrow, 0, 0, 70, 24);
  narrow.buttons = footer.buttons;
  // Enabling the second button makes the single hit below prove that width left it out, since a
  // disabled button has no hit either.
  narrow.buttons[1].enabled = true;
  narrow.note = "a note";
  hosttest::DrawUserArea(narrow);
  EXPECT_EQ(narrow.hits.Size(), 1u);
  for (const std::string& line : hosttest::DrawLog(narrow)) EXPECT_EQ(line.find("a note"), std::string::npos);
}

} // namespace
