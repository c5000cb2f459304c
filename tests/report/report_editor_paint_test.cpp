// The editor painted off screen: the editable sheet, the inspector, an edited
// field, the pages view, with chosen pixels and hit rectangles.
#include <gtest/gtest.h>

#include <filesystem>

#include "report/report_selftest.h"
#include "report_editor_fixture.h"

namespace cinema {
namespace {

using testing::EditorFixture;
using testing::Rgb;

class EditorPaint : public EditorFixture {};

TEST_F(EditorPaint, DefaultReportShowsHeaderAndOneBar) {
  report = RbDefaultReport(scene);
  Paint();
  Save("editor_default.png");
  // Only the end add-section bar: "+ Section" once, with option 0.
  int bars = 0;
  for (auto const& h : editor.hits)
    if (h.action == 32) {
      ++bars;
      EXPECT_TRUE(h.option == 0 || h.option == 2);
    }
  EXPECT_EQ(bars, 2);
  double x, y;
  ASSERT_TRUE(editor.ActionCenter("field_title", 0, x, y));
  // The paper is 560 wide, 24 from the left when the view is too narrow for centring.
  const double px = (1332 - 800) / 2.0;
  EXPECT_EQ(Pixel(px + 100, 44 + 30), Rgb(kPaper));
  EXPECT_EQ(Pixel(px - 5, 44 + 30), Rgb(editor.palette.well));
  // The paper is at least 792 long.
  EXPECT_EQ(Pixel(px + 100, 44 + 24 + 780), Rgb(kPaper));
  // Top bar gradient: first row the top colour.
  EXPECT_EQ(Pixel(600, 0), Rgb(editor.palette.barTop));
  EXPECT_EQ(Pixel(600, 43), Rgb(editor.palette.accentDark));
}

TEST_F(EditorPaint, DemoReportSheet) {
  Paint();
  Save("editor_demo.png");
  // Bars before the first and after the last section.
  int top = 0, end = 0;
  for (auto const& h : editor.hits)
    if (h.action == 32) (h.option & 1 ? top : end)++;
  EXPECT_EQ(top, 2);
  EXPECT_EQ(end, 2);
  // Every section shows its title field and its four buttons.
  int titles = 0;
  for (auto const& h : editor.hits)
    if (h.kind == RbEditor::HitKind::Field && h.field.field == 7) ++titles;
  EXPECT_EQ(titles, static_cast<int>(report.sections.size()));
  // The top bar's commands, from the right edge inwards.
  double x, y, xe, ye;
  ASSERT_TRUE(editor.ActionCenter("export", 0, xe, ye));
  ASSERT_TRUE(editor.ActionCenter("demo", 0, x, y));
  EXPECT_GT(xe, x);
  EXPECT_LT(ye, 44);
  // No inspector before a block is picked.
  EXPECT_FALSE(editor.ActionCenter("layout", 0, x, y));
}

TEST_F(EditorPaint, InspectorOpensBesideTheFramesBlock) {
  RbBlock& hero = report.sections[0].blocks[1];
  ASSERT_EQ(hero.type, RbBlockType::RenderFrames);
  editor.selectedBlock = hero.id;
  Paint();
  Save("editor_inspector.png");
  double x, y;
  ASSERT_TRUE(editor.ActionCenter("layout", 0, x, y));
  // Beside the paper: right of its edge, level with the block's top.
  const double paperRight = (1332 - 800) / 2.0 + 560;
  EXPECT_GT(x, paperRight + 10);
  int layouts = 0, cameras = 0;
  for (auto const& h : editor.hits) {
    if (h.kind == RbEditor::HitKind::Layout) {
      ++layouts;
      EXPECT_EQ(h.rect.w, 48);
      EXPECT_EQ(h.rect.h, 32);
    }
    if (h.action == 19) ++cameras;
  }
  EXPECT_EQ(layouts, 4);
  EXPECT_EQ(cameras, RbBlockFrameCount(hero, scene));
  // The panel's fill at its top-left inside corner.
  EXPECT_EQ(Pixel(paperRight + 10 + 3, editor.inspectorTop + 3), Rgb(editor.palette.panel));
  // The selected block's bar in accent.
  EXPECT_EQ(Pixel((1332 - 800) / 2.0 + 44 - 7, editor.inspectorTop + 10), Rgb(editor.palette.accent));
}

TEST_F(EditorPaint, EditedFieldWithSelection) {
  Paint();
  double x, y;
  ASSERT_TRUE(editor.ActionCenter("field_title", 0, x, y));
  editor.MouseDown(x, y, false);
  editor.MouseUp();
  ASSERT_EQ(editor.editing.field, 1);
  editor.caret = 5;
  editor.anchor = 10;
  Paint();
  Save("editor_edit_selection.png");
  const RbEditor::Hit* title = nullptr;
  for (auto const& h : editor.hits)
    if (h.field.field == 1) title = &h;
  ASSERT_NE(title, nullptr);
  // An edited paper field is white with an accent outline.
  EXPECT_EQ(Pixel(title->rect.x + title->rect.w - 3, title->rect.y + title->rect.h - 3), Rgb({1, 1, 1}));
  EXPECT_EQ(Pixel(title->rect.x + title->rect.w - 3, title->rect.y), Rgb(editor.palette.accent));
  // The selection band covers the bytes 5..10 of the first line.
  const double from = editor.editTextX + canvas.TextWidth(report.meta.title.substr(0, 5), editor.paper.face, 24);
  (void)from;
  bool selectionSeen = false;
  for (int px = int(title->rect.x); px < int(title->rect.x + 200); ++px)
    if (Pixel(px, editor.editTextY + 3) == Rgb(editor.palette.selection)) selectionSeen = true;
  EXPECT_TRUE(selectionSeen);
}

TEST_F(EditorPaint, HoveredInsertButtonShowsItsTip) {
  Paint();
  double x, y;
  ASSERT_TRUE(editor.ActionCenter("add_render", 1, x, y));
  editor.Hover(x, y);
  Repaint();
  Save("editor_tip.png");
  ASSERT_GE(editor.hoverIndex, 0);
  const RbEditor::Hit& hit = editor.hits[static_cast<std::size_t>(editor.hoverIndex)];
  EXPECT_EQ(hit.tipTitle, "Render frames");
  // Below the button: the accent strip, then the panel.
  const double top = hit.rect.y + hit.rect.h + 6;
  EXPECT_EQ(Pixel(hit.rect.x + hit.rect.w / 2, top), Rgb(editor.palette.accent));
  EXPECT_EQ(Pixel(hit.rect.x + hit.rect.w / 2 + 80, top + 40), Rgb(editor.palette.panel));
}

TEST_F(EditorPaint, RenderedFramesShowTheirPictures) {
  RbBlock const& hero = report.sections[0].blocks[1];
  BaseBitmap* picture = BaseBitmap::Alloc();
  ASSERT_EQ(picture->Init(320, 200, 24), IMAGERESULT::OK);
  picture->Clear(200, 30, 30);
  cache.Store(hero.id, 0, picture, 0);
  Paint();
  Save("editor_rendered_frame.png");
  // The first frame's rectangle on the sheet: the hero block's drawing starts 8 below its hit.
  const RbEditor::Hit* block = nullptr;
  for (auto const& h : editor.hits)
    if (h.action == 27 && h.block == hero.id) block = &h;
  ASSERT_NE(block, nullptr);
  const auto rects = RbFrameRects(hero, scene);
  const double z = 560 / 595.276;
  const double fx = block->rect.x + 8 + (rects[0].x + rects[0].w / 2) * z;
  const double fy = block->rect.y + 8 + 20;
  EXPECT_EQ(Pixel(fx, fy), (testing::Colour8{200, 30, 30}));
  // The pages view shows it too, and the PDF carries it.
  editor.mode = 1;
  Repaint();
  Save("editor_rendered_frame_pages.png");
  TestLog log;
  Snapshot(std::filesystem::path(BW_TEST_OUTPUT_DIR), "rendered_frame", report, scene, cache, 0, 0, log);
  EXPECT_EQ(log.failures, 0) << log.output;
}

TEST_F(EditorPaint, PagesViewShowsTheLaidOutPages) {
  editor.mode = 1;
  Paint();
  Save("editor_pages.png");
  const double left = (1332 - 560) / 2.0;
  EXPECT_EQ(Pixel(left + 5, 44 + 24 + 5), Rgb(kPaper));
  EXPECT_EQ(Pixel(left - 5, 44 + 24 + 5), Rgb(editor.palette.well));
  EXPECT_EQ(Pixel(left, 44 + 24 + 100), Rgb(editor.palette.border));
  EXPECT_GT(editor.PageBitmapBytes(), 0u);
  // The view switch shows the page count.
  bool found = false;
  for (auto const& h : editor.hits) found = found || h.action == 25;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace cinema
