// The report canvas: calibrated text, pixel rules of the drawing operations,
// the clip stack, cover-and-crop pictures and their cache, and whole pages.
#include "report/report_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "report/report_selftest.h"
#include "report_editor_fixture.h"

namespace cinema {
namespace {

using testing::Colour8;
using testing::Rgb;

Colour8 At(RbCanvas const& c, int x, int y) {
  UInt16 r, g, b;
  c.Bitmap()->GetPixel(x, y, &r, &g, &b);
  return {r, g, b};
}

const maxon::Vec3 kBlack{0, 0, 0};
const maxon::Vec3 kWhite{1, 1, 1};
const maxon::Vec3 kRed{1, 0, 0};
const maxon::Vec3 kBlue{0, 0, 1};

struct CanvasTest : ::testing::Test {
  void Clear(int w = 40, int h = 40) {
    ASSERT_TRUE(c.Begin(w, h));
    c.Fill(0, 0, w, h, kBlack);
  }
  RbCanvas c;
};

BaseBitmap* Picture(int w, int h, std::function<maxon::Vec3(int x, int y)> const& colour) {
  BaseBitmap* b = BaseBitmap::Alloc();
  EXPECT_EQ(b->Init(w, h, 24), IMAGERESULT::OK);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const maxon::Vec3 v = colour(x, y);
      b->SetPixel(x, y, int(v.x * 255), int(v.y * 255), int(v.z * 255));
    }
  return b;
}

TEST_F(CanvasTest, FirstBeginChoosesFontsAndReportsThem) {
  ASSERT_TRUE(c.Begin(4, 4));
  const std::string& r = c.fontReport;
  for (const char* face : {"font Ui: ", "font UiSemibold: ", "font UiBold: ", "font Paper: ", "font PaperBold: "})
    EXPECT_NE(r.find(face), std::string::npos) << face;
  const std::string tail = "  font list entries: ";
  const std::size_t at = r.rfind(tail);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(r.back(), '\n');
  EXPECT_EQ(r.find('\n', at), r.size() - 1);
  // With none of the preferred families installed, every face is the host's default.
  BaseContainer fallback;
  ASSERT_TRUE(GeClipMap::GetDefaultFont(GE_FONT_DEFAULT_SYSTEM, &fallback));
  String family;
  GeClipMap::GetFontName(&fallback, GE_CM_FONTNAME::FAMILY, &family);
  std::string lower = family.GetUtf8();
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_NE(r.find("font Ui: family '" + lower + "'"), std::string::npos) << r;
  c.End();
}

TEST_F(CanvasTest, TextMeasuresTheCalibratedWidthWhateverTheFont) {
  const std::string sample = "The quick brown fox jumps over the lazy dog 0123456789";
  struct Case {
    RbFace face;
    double target;
  } cases[] = {{RbFace::Ui, 2548.83}, {RbFace::UiSemibold, 2611.13}, {RbFace::UiBold, 2723.49},
               {RbFace::Paper, 2562.7}, {RbFace::PaperBold, 2723.1}};
  for (auto const& k : cases)
    for (double size : {10.0, 13.0, 24.0})
      EXPECT_NEAR(c.TextWidth(sample, k.face, size), k.target * size / 100, 1e-6 * k.target);
  EXPECT_EQ(c.TextWidth("", RbFace::Ui, 13), 0.0);
  Clear();
  EXPECT_EQ(c.Text(7.5, 20, "", RbFace::Ui, 13, kWhite), 7.5);
  const double end = c.Text(2, 20, "Hi", RbFace::Ui, 13, kWhite);
  EXPECT_NEAR(end, 2 + c.TextWidth("Hi", RbFace::Ui, 13), 1e-9);
  c.End();
}

TEST_F(CanvasTest, TextSitsOnItsBaseline) {
  Clear(200, 100);
  c.Text(10, 60, "HHHH", RbFace::Ui, 40, kWhite);
  c.End();
  // The bottom of the ink of a capital stands on the baseline (within a pixel).
  int bottom = -1;
  for (int y = 99; y >= 0 && bottom < 0; --y)
    for (int x = 0; x < 200; ++x)
      if (At(c, x, y).r >= 129) {
        bottom = y;
        break;
      }
  EXPECT_NEAR(bottom, 59, 1);
  EXPECT_DOUBLE_EQ(RbCanvas::Baseline(0, 20, RbFace::Ui, 10), 14.15);
}

TEST_F(CanvasTest, FillRoundsAndClampsColours) {
  Clear();
  c.Fill(2.4, 3.5, 2.2, 1.0, {-0.2, 1.3, 0.5});
  c.Fill(10, 10, 0.4, 5, kWhite);  // zero pixels wide
  c.End();
  EXPECT_EQ(At(c, 2, 4), (Colour8{0, 255, 128}));
  EXPECT_EQ(At(c, 4, 4), (Colour8{0, 255, 128}));
  EXPECT_EQ(At(c, 5, 4), (Colour8{}));
  EXPECT_EQ(At(c, 3, 3), (Colour8{}));
  EXPECT_EQ(At(c, 10, 12), (Colour8{}));
}

TEST_F(CanvasTest, OutlineDashedLineAndGradient) {
  Clear(60, 60);
  c.Outline(2, 2, 10, 10, kWhite, 2);
  c.Dashed(20, 2, 20, 10, kRed, 3);
  c.Line(2, 30, 30, 30, kBlue, 3);
  c.VGradient(40, 20, 10, 11, kBlack, kWhite);
  c.End();
  EXPECT_EQ(At(c, 3, 3), Rgb(kWhite));
  EXPECT_EQ(At(c, 4, 4), (Colour8{}));
  EXPECT_EQ(At(c, 10, 10), Rgb(kWhite));
  // Dashes of 3 on, 3 off along the top edge.
  EXPECT_EQ(At(c, 20, 2), Rgb(kRed));
  EXPECT_EQ(At(c, 22, 2), Rgb(kRed));
  EXPECT_EQ(At(c, 23, 2), (Colour8{}));
  EXPECT_EQ(At(c, 26, 2), Rgb(kRed));
  // A thick line is three pixels high.
  EXPECT_EQ(At(c, 15, 29), Rgb(kBlue));
  EXPECT_EQ(At(c, 15, 31), Rgb(kBlue));
  EXPECT_EQ(At(c, 15, 33), (Colour8{}));
  // The first row exactly the top colour, the last exactly the bottom one.
  EXPECT_EQ(At(c, 45, 20), Rgb(kBlack));
  EXPECT_EQ(At(c, 45, 30), Rgb(kWhite));
}

TEST_F(CanvasTest, ClipsNestWithoutWideningAndEmptyOnesDrawNothing) {
  Clear();
  c.PushClip(5, 5, 20, 20);
  c.PushClip(0, 0, 10, 10);  // intersected: 5..9
  c.Fill(0, 0, 40, 40, kWhite);
  c.PopClip();
  c.PushClip(30, 30, 5, 5);  // outside the outer clip: empty
  c.Fill(0, 0, 40, 40, kRed);
  c.PopClip();
  c.PopClip();
  c.PopClip();  // more pops than pushes: the whole map
  c.Fill(38, 38, 2, 2, kBlue);
  c.End();
  EXPECT_EQ(At(c, 5, 5), Rgb(kWhite));
  EXPECT_EQ(At(c, 9, 9), Rgb(kWhite));
  EXPECT_EQ(At(c, 10, 9), (Colour8{}));
  EXPECT_EQ(At(c, 4, 5), (Colour8{}));
  EXPECT_EQ(At(c, 31, 31), (Colour8{}));
  EXPECT_EQ(At(c, 20, 20), (Colour8{}));
  EXPECT_EQ(At(c, 39, 39), Rgb(kBlue));
}

TEST_F(CanvasTest, PictureCoversItsRectangleCroppedInTheMiddle) {
  BaseBitmap* pic = Picture(1000, 500, [](int x, int) {
    return x < 450 ? kRed : x < 550 ? maxon::Vec3{0, 1, 0} : kBlue;
  });
  Clear(120, 120);
  c.Image(pic, 10, 10, 100, 100);
  c.End();
  // Scaled to 200 x 100; its middle 100 columns show source columns 250..749.
  EXPECT_EQ(At(c, 10, 50), Rgb(kRed));
  EXPECT_EQ(At(c, 60, 50), (Colour8{0, 255, 0}));
  EXPECT_EQ(At(c, 109, 50), Rgb(kBlue));
  EXPECT_EQ(At(c, 110, 50), (Colour8{}));
  EXPECT_EQ(At(c, 9, 50), (Colour8{}));
  EXPECT_EQ(c.ScaledCount(), 1u);
  BaseBitmap::Free(pic);
  c.ForgetImages();
}

TEST_F(CanvasTest, ScaledPictureCacheIsBoundedAndFollowsChangedPictures) {
  std::vector<BaseBitmap*> pics;
  Clear(20, 20);
  for (int i = 0; i < 50; ++i) {
    pics.push_back(Picture(4, 4, [](int, int) { return kRed; }));
    c.Image(pics.back(), 0, 0, 8, 8);
    EXPECT_EQ(c.ScaledCount(), i < 49 ? std::size_t(i + 1) : 1u);
  }
  // A picture whose pixels change is scaled again, not shown from the stale copy.
  BaseBitmap* p = pics.back();
  c.Image(p, 0, 0, 8, 8);
  EXPECT_EQ(At(c, 4, 4), Rgb(kRed));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) p->SetPixel(x, y, 0, 0, 255);
  p->SetDirty();
  c.Image(p, 0, 0, 8, 8);
  EXPECT_EQ(At(c, 4, 4), Rgb(kBlue));
  c.End();
  c.ForgetImages();
  for (auto*& b : pics) BaseBitmap::Free(b);
  // Nothing for null or degenerate pictures.
  Clear(4, 4);
  c.Image(nullptr, 0, 0, 4, 4);
  c.End();
  EXPECT_EQ(c.ScaledCount(), 0u);
}

TEST_F(CanvasTest, PagesFillTheirPicturesAtOneAndTwoTimes) {
  const RbSceneData scene = testing::RichScene();
  const RbReport report = RbDemoReport(scene, testing::FixedDay());
  const auto pages = RbLayoutReport(report, scene, {});
  ASSERT_FALSE(pages.empty());
  for (int w : {560, 1120}) {
    const int h = w == 560 ? 792 : 1584;
    RbCanvas page;
    ASSERT_TRUE(page.Begin(w, h));
    page.Fill(0, 0, w, h, kRed);
    page.Page(pages[0], 0, 0, w / 595.276, {});
    page.End();
    ASSERT_TRUE(SavePng(page.Bitmap(), std::filesystem::path(BW_TEST_OUTPUT_DIR) /
                                           ("canvas_page1" + std::string(w == 560 ? "" : "@2x") + ".png")));
    // The paper reaches every corner: no red is left.
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
      EXPECT_EQ(At(page, x, y), Rgb(report_layout::kPaper)) << w << " " << x << "," << y;
    // The title's ink at the top left, in the ink colour's neighbourhood.
    bool ink = false;
    const double k = w / 560.0;
    for (int y = int(50 * k); y < int(80 * k) && !ink; ++y)
      for (int x = int(44 * k); x < int(200 * k); ++x)
        if (At(page, x, y).r < 80) ink = true;
    EXPECT_TRUE(ink);
  }
}

}  // namespace
}  // namespace cinema
