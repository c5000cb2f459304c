// Scrolling the pages view of a long report at a large interface scale keeps
// the cached page pictures within their limit, and the pages still show.
#include <gtest/gtest.h>

#include "report_editor_fixture.h"

namespace cinema {
namespace {

using testing::EditorFixture;
using testing::Rgb;

class PageCache : public EditorFixture {
protected:
  // Twenty sections, each opening its own page.
  void LongReport() {
    report = RbDefaultReport(scene);
    for (int i = 0; i < 20; ++i) {
      RbSection s;
      s.id = report.nextId++;
      s.title = "Section " + std::to_string(i + 1);
      s.newPage = true;
      RbBlock b = RbMakeBlock(report, RbBlockType::Text, scene);
      b.text = "Paragraph of page " + std::to_string(i + 1) + ".";
      s.blocks.push_back(b);
      report.sections.push_back(s);
    }
  }
};

TEST_F(PageCache, ScrollingTopToBottomStaysWithinTheLimit) {
  LongReport();
  Layout();
  ASSERT_GE(pages.size(), 20u);
  const double scale = 3.0;
  const int w = 1332 * 3, h = 1212 * 3;
  editor.mode = report::EditorMode::Pages;
  Paint(w, h, scale);
  const double pageHeight = 792 * scale, step = pageHeight + 16 * scale;
  const std::size_t perPage = std::size_t(std::lround(2 * 560 * scale)) * std::size_t(std::lround(2 * 792 * scale)) * 4;
  const std::size_t visibleMost = std::size_t(std::ceil(editor.areaHeight / step)) + 1;
  std::size_t peak = 0;
  for (int i = 0; i < 24; ++i) {
    editor.scroll[1] = i * step;
    Repaint(w, h, scale);
    const std::size_t bytes = editor.PageBitmapBytes();
    peak = std::max(peak, bytes);
    EXPECT_LE(bytes, std::max(editor.Pages().CacheLimit(), visibleMost * perPage)) << i;
    EXPECT_LE(canvas.ScaledBytes(), bytes / 4 + 1) << i;
    // The page at the top of the view shows its paper.
    const double top = editor.areaTop + 24 * scale - editor.scroll[1] +
                       std::floor(editor.scroll[1] / step) * step;
    if (top + 10 < h) {
      EXPECT_EQ(Pixel(w / 2.0, std::max(top, editor.areaTop) + 10), Rgb(kPaper)) << i;
    }
  }
  EXPECT_LT(peak, std::size_t(256) << 20);
  // A relayout drops every cached page.
  editor.SetLayout(&pages, &sheet);
  EXPECT_EQ(editor.PageBitmapBytes(), 0u);
}

TEST_F(PageCache, FramePicturesScaledForThePagesAreLetGo) {
  // Every frame of the demo report has a picture; the pages drawn at scale 3
  // show them, and keep no scaled copy of them once drawn.
  for (RbSection const& section : report.sections)
    for (RbBlock const& block : section.blocks)
      for (int i = 0; i < RbBlockFrameCount(block, scene); ++i) {
        BaseBitmap* picture = BaseBitmap::Alloc();
        ASSERT_EQ(picture->Init(1200, 800, 24), IMAGERESULT::OK);
        picture->Clear(200, 30, 30);
        cache.Store(block.id, i, HostPtr<BaseBitmap>(picture), 0);
      }
  ASSERT_FALSE(cache.pictures.empty());
  editor.mode = report::EditorMode::Pages;
  Paint(1332 * 3, 1212 * 3, 3.0);
  Save("editor_pages_scale3.png");
  ASSERT_NE(editor.Pages().PageCanvas(), nullptr);
  EXPECT_EQ(editor.Pages().PageCanvas()->ScaledCount(), 0u);
  EXPECT_EQ(editor.Pages().PageCanvas()->ScaledBytes(), 0u);
  // The pictures are on the cached pages all the same.
  bool red = false;
  for (std::size_t i = 0; i < editor.Pages().PageCount(); ++i) {
    const BaseBitmap* page = editor.Pages().PagePicture(i);
    if (!page) continue;
    for (int y = 0; y < page->GetBh() && !red; y += 7)
      for (int x = 0; x < page->GetBw() && !red; x += 7) {
        UInt16 r, g, b;
        page->GetPixel(x, y, &r, &g, &b);
        red = r == 200 && g == 30 && b == 30;
      }
  }
  EXPECT_TRUE(red);
}

TEST_F(PageCache, ChangingTheScaleRendersPagesAgain) {
  editor.mode = report::EditorMode::Pages;
  Paint(1332, 1212, 1.0);
  ASSERT_GT(editor.Pages().PageCount(), 0u);
  ASSERT_NE(editor.Pages().PagePicture(0), nullptr);
  EXPECT_EQ(editor.Pages().PagePicture(0)->GetBw(), 1120);
  editor.scroll[1] = 0;
  ASSERT_TRUE(canvas.Begin(1332 * 2, 1212 * 2));
  editor.Paint(canvas, 1332 * 2, 1212 * 2, 2.0);
  canvas.End();
  ASSERT_NE(editor.Pages().PagePicture(0), nullptr);
  EXPECT_EQ(editor.Pages().PagePicture(0)->GetBw(), 2240);
  EXPECT_EQ(editor.Pages().PagePicture(0)->GetBh(), 3168);
}

}  // namespace
}  // namespace cinema
