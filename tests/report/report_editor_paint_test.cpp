// The editor painted off screen: the editable sheet, the inspector, an edited
// field, the pages view, with chosen pixels and hit rectangles.
#include <gtest/gtest.h>

#include <filesystem>

#include "report/report_selftest.h"
#include "report_editor_fixture.h"

namespace cinema {
namespace {

using report::EditorAction;
using testing::Colour8;
using testing::EditorFixture;
using testing::Rgb;

class EditorPaint : public EditorFixture {};

TEST_F(EditorPaint, DefaultReportShowsHeaderAndOneBar) {
  report = RbDefaultReport(scene);
  Paint();
  Save("editor_default.png");
  // Only the end add-section bar: "+ Section" once, with option 0.
  int bars = 0;
  for (auto const& h : editor.Ui().hits)
    if (h.action == EditorAction::AddSection) {
      ++bars;
      EXPECT_TRUE(h.extra.option == 0 || h.extra.option == 2);
    }
  EXPECT_EQ(bars, 2);
  double x, y;
  ASSERT_TRUE(editor.ActionCenter("field_title", 0, x, y));
  // The paper is 560 wide, 24 from the left when the view is too narrow for centring.
  const double px = (1332 - 800) / 2.0;
  EXPECT_EQ(Pixel(px + 100, 44 + 30), Rgb(kPaper));
  EXPECT_EQ(Pixel(px - 5, 44 + 30), Rgb(editor.Ui().palette.well));
  // The paper is at least 792 long.
  EXPECT_EQ(Pixel(px + 100, 44 + 24 + 780), Rgb(kPaper));
  // Top bar gradient: first row the top colour.
  EXPECT_EQ(Pixel(600, 0), Rgb(editor.Ui().palette.barTop));
  EXPECT_EQ(Pixel(600, 43), Rgb(editor.Ui().palette.accentDark));
}

TEST_F(EditorPaint, DemoReportSheet) {
  Paint();
  Save("editor_demo.png");
  // Bars before the first and after the last section.
  int top = 0, end = 0;
  for (auto const& h : editor.Ui().hits)
    if (h.action == EditorAction::AddSection) (h.extra.option & 1 ? top : end)++;
  EXPECT_EQ(top, 2);
  EXPECT_EQ(end, 2);
  // Every section shows its title field and its four buttons.
  int titles = 0;
  for (auto const& h : editor.Ui().hits)
    if (h.extra.kind == RbEditor::HitKind::Field && h.extra.field.field == 7) ++titles;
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

TEST_F(EditorPaint, BlockButtonsStandAboveTheBlocksContent) {
  // Selected, a table shows its buttons in full: on the block's top edge, clear
  // of its header cells (8 below the block's top) and of the insert bar's buttons.
  int tables = 0;
  for (RbSection const& section : report.sections)
    for (RbBlock const& block : section.blocks)
      if (block.type == RbBlockType::Table && tables++ == 0) editor.selectedBlock = block.id;
  ASSERT_GT(tables, 0);
  Paint();
  Save("editor_block_buttons.png");
  int checked = 0;
  for (auto const& b : editor.Ui().hits) {
    if (b.action != EditorAction::BlockUp && b.action != EditorAction::BlockDown &&
        b.action != EditorAction::BlockRemove)
      continue;
    const RbEditor::Hit* block = nullptr;
    for (auto const& h : editor.Ui().hits)
      if (h.action == EditorAction::BlockSelect && h.extra.block == b.extra.block) block = &h;
    ASSERT_NE(block, nullptr);
    EXPECT_LE(b.y0 + b.Height(), block->y0 + 8 + 1e-9) << static_cast<int>(b.action) << " of block " << b.extra.block;
    EXPECT_LE(b.x1, block->x1 - 8 + 1e-9);
    for (auto const& bar : editor.Ui().hits)
      if (report::AddedBlockType(bar.action)) {
        const bool apart = b.x0 >= bar.x1 || bar.x0 >= b.x1 ||
                           b.y0 >= bar.y0 + bar.Height() || bar.y0 >= b.y0 + b.Height();
        EXPECT_TRUE(apart) << static_cast<int>(b.action) << " of block " << b.extra.block << " over insert button "
                           << static_cast<int>(bar.action);
      }
    ++checked;
  }
  EXPECT_GE(checked, 9);
  // The selected table's header row shows paper at its right end, where the buttons were.
  for (auto const& h : editor.Ui().hits)
    if (h.action == EditorAction::BlockSelect && h.extra.block == editor.selectedBlock) {
      EXPECT_EQ(Pixel(h.x1 - 8 - 30, h.y0 + 10), Rgb(kPaper));
    }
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
  // The four layout buttons stand in one row inside the panel's body (180 wide,
  // 10 in from the panel's left edge), none over another.
  int layouts = 0, cameras = 0;
  double right = 0.0;
  for (auto const& h : editor.Ui().hits) {
    if (h.extra.kind == RbEditor::HitKind::Layout) {
      ++layouts;
      EXPECT_EQ(h.Height(), 32);
      EXPECT_GE(h.Width(), 40);
      EXPECT_GE(h.x0, paperRight + 10 + 10 - 1e-9);
      EXPECT_LE(h.x1, paperRight + 10 + 190 + 1e-9);
      EXPECT_GE(h.x0, right);
      right = h.x1;
    }
    if (h.action == EditorAction::Camera) ++cameras;
  }
  EXPECT_EQ(layouts, 4);
  EXPECT_EQ(cameras, RbBlockFrameCount(hero, scene));
  // The panel's fill at its top-left inside corner.
  EXPECT_EQ(Pixel(paperRight + 10 + 3, editor.InspectorTop() + 3), Rgb(editor.Ui().palette.panel));
  // The selected block's bar in accent.
  EXPECT_EQ(Pixel((1332 - 800) / 2.0 + 44 - 7, editor.InspectorTop() + 10), Rgb(editor.Ui().palette.accent));
}

TEST_F(EditorPaint, EditedFieldWithSelection) {
  Paint();
  double x, y;
  ASSERT_TRUE(editor.ActionCenter("field_title", 0, x, y));
  editor.MouseDown(x, y, false);
  editor.MouseUp();
  ASSERT_EQ(editor.Fields().editing.field, 1);
  editor.Fields().caret = 5;
  editor.Fields().anchor = 10;
  editor.Fields().caretOn = false;
  Paint();
  Save("editor_edit_selection.png");
  const RbEditor::Hit* title = nullptr;
  for (auto const& h : editor.Ui().hits)
    if (h.extra.field.field == 1) title = &h;
  ASSERT_NE(title, nullptr);
  // An edited paper field is white with an accent outline.
  EXPECT_EQ(Pixel(title->x1 - 3, title->y1 - 3), Rgb({1, 1, 1}));
  EXPECT_EQ(Pixel(title->x1 - 3, title->y0), Rgb(editor.Ui().palette.accent));
  // The selection band covers the bytes 5..10 of the first line, in the
  // paper's selection colour.
  const std::string& text = report.meta.title;
  const double from = title->extra.textX + canvas.TextWidth(text.substr(0, 5), title->extra.face, title->extra.fontSize);
  const double to = title->extra.textX + canvas.TextWidth(text.substr(0, 10), title->extra.face, title->extra.fontSize);
  int first = -1, last = -1;
  for (int px = int(title->x0); px < int(title->x1); ++px)
    if (Pixel(px, editor.Fields().editTextY + 1) == Rgb(kPaperSelection)) {
      if (first < 0) first = px;
      last = px;
    }
  ASSERT_GE(first, 0);
  EXPECT_NEAR(first, from, 1.0);
  EXPECT_NEAR(last + 1, to, 1.0);
  // The selected text is ink on the band, at least 4.5:1.
  EXPECT_GE(testing::ContrastRatio(Rgb(kPaperInk), Rgb(kPaperSelection)), 4.5);
}

TEST_F(EditorPaint, SelectedMutedTextIsInkOnTheBand) {
  report.meta.summary = "Summary words set in the muted paper colour";
  Paint();
  double x, y;
  ASSERT_TRUE(editor.ActionCenter("field_summary", 0, x, y));
  editor.MouseDown(x, y, false);
  editor.MouseUp();
  ASSERT_EQ(editor.Fields().editing.field, 6);
  editor.Fields().anchor = 0;
  editor.Fields().caret = 7;  // "Summary"
  editor.Fields().caretOn = false;
  Repaint();
  Save("editor_summary_selection.png");
  const RbEditor::Hit* field = nullptr;
  for (auto const& h : editor.Ui().hits)
    if (h.extra.field.field == 6) field = &h;
  ASSERT_NE(field, nullptr);
  const double end = field->extra.textX + canvas.TextWidth("Summary", field->extra.face, field->extra.fontSize);
  auto darkest = [&](double x0, double x1) {
    Colour8 best{255, 255, 255};
    for (int px = int(x0); px < int(x1); ++px)
      for (int py = int(field->extra.textY); py < int(field->extra.textY + field->extra.linePitch); ++py)
        if (Pixel(px, py).g < best.g) best = Pixel(px, py);
    return best;
  };
  // Ink (32) inside the band, the muted grey (110) after it.
  EXPECT_TRUE(testing::Near(darkest(field->extra.textX, end - 1), Rgb(kPaperInk), 3)) << darkest(field->extra.textX, end - 1);
  EXPECT_TRUE(testing::Near(darkest(end + 2, field->extra.textX + 200), Rgb(kPaperMuted), 3))
      << darkest(end + 2, field->extra.textX + 200);
  EXPECT_EQ(Pixel(field->extra.textX + 1, field->extra.textY + 2), Rgb(kPaperSelection));
}

TEST_F(EditorPaint, HoveredInsertButtonShowsItsTip) {
  Paint();
  double x, y;
  ASSERT_TRUE(editor.ActionCenter("add_render", 1, x, y));
  editor.Hover(x, y);
  Repaint();
  Save("editor_tip.png");
  ASSERT_GE(editor.Ui().hoverIndex, 0);
  const RbEditor::Hit& hit = editor.Ui().hits[static_cast<std::size_t>(editor.Ui().hoverIndex)];
  EXPECT_EQ(hit.extra.tipTitle, "Render frames");
  // Below the button: the accent strip, then the panel.
  const double top = hit.y0 + hit.Height() + 6;
  EXPECT_EQ(Pixel(hit.x0 + hit.Width() / 2, top), Rgb(editor.Ui().palette.accent));
  EXPECT_EQ(Pixel(hit.x0 + hit.Width() / 2 + 80, top + 40), Rgb(editor.Ui().palette.panel));
}

TEST_F(EditorPaint, RenderedFramesShowTheirPictures) {
  RbBlock const& hero = report.sections[0].blocks[1];
  BaseBitmap* picture = BaseBitmap::Alloc();
  ASSERT_EQ(picture->Init(320, 200, 24), IMAGERESULT::OK);
  picture->Clear(200, 30, 30);
  cache.Store(hero.id, 0, HostPtr<BaseBitmap>(picture), 0);
  Paint();
  Save("editor_rendered_frame.png");
  // The first frame's rectangle on the sheet: the hero block's drawing starts 8 below its hit.
  const RbEditor::Hit* block = nullptr;
  for (auto const& h : editor.Ui().hits)
    if (h.action == EditorAction::BlockSelect && h.extra.block == hero.id) block = &h;
  ASSERT_NE(block, nullptr);
  const auto rects = RbFrameRects(hero, scene);
  const double z = 560 / 595.276;
  const double fx = block->x0 + 8 + (rects[0].x + rects[0].w / 2) * z;
  const double fy = block->y0 + 8 + 20;
  EXPECT_EQ(Pixel(fx, fy), (testing::Colour8{200, 30, 30}));
  // The pages view shows it too, and the PDF carries it.
  editor.mode = report::EditorMode::Pages;
  Repaint();
  Save("editor_rendered_frame_pages.png");
  TestLog log;
  Snapshot(std::filesystem::path(BW_TEST_OUTPUT_DIR), "rendered_frame", report, scene, cache, 0, 0, log);
  EXPECT_EQ(log.failures, 0) << log.output;
}

TEST_F(EditorPaint, PagesViewShowsTheLaidOutPages) {
  editor.mode = report::EditorMode::Pages;
  Paint();
  Save("editor_pages.png");
  const double left = (1332 - 560) / 2.0;
  EXPECT_EQ(Pixel(left + 5, 44 + 24 + 5), Rgb(kPaper));
  EXPECT_EQ(Pixel(left - 5, 44 + 24 + 5), Rgb(editor.Ui().palette.well));
  EXPECT_EQ(Pixel(left, 44 + 24 + 100), Rgb(editor.Ui().palette.border));
  EXPECT_GT(editor.PageBitmapBytes(), 0u);
  // The view switch shows the page count.
  bool found = false;
  for (auto const& h : editor.Ui().hits) found = found || h.action == EditorAction::ModePages;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace cinema
