// The editable sheet's painting.
#include "report/report_sheet_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace cinema::report {

namespace {

// Block ids are searched across all sections and the first match wins. Both results point into the
// report, so they hold only while its sections and blocks stay put. When nothing matches, *section
// is left untouched, so the caller has to initialise it.
const RbBlock* FindBlock(RbReport const& report, int id, const RbSection** section) {
  for (RbSection const& s : report.sections)
    for (RbBlock const& b : s.blocks)
      if (b.id == id) {
        *section = &s;
        return &b;
      }
  return nullptr;
}

}  // namespace

// The returned function keeps the raw cache pointer, so the cache must outlive it. With a null
// cache each lookup gives a null picture.
RbPictureSource PicturesOf(const RbRenderCache* cache) {
  return [cache](int block, int frame) -> BaseBitmap* { return cache ? cache->Get(block, frame) : nullptr; };
}

// Lays the sheet out twice with the same helpers: once with ui_.measuring set, only to add up
// heights, then again to draw. Each helper must therefore return the same height in both modes.
// scroll is clamped against the content height passed in, and content is then replaced with the
// height found in this pass.
void SheetView::Paint(SheetDocument const& document, double x, double y, double w, double h, double& scroll,
                      double& content) {
  doc_ = document;
  // The inner max keeps the upper bound from going below zero, which std::clamp requires. A
  // content of 1000 in a view of 600 allows a scroll of 0 to 400; content shorter than the view
  // forces 0.
  scroll = std::clamp(scroll, 0.0, std::max(content - h, 0.0));
  ui_.canvas->PushClip(x, y, w, h);
  ui_.hitClip = Clip{x, y, x + w, y + h};
  ui_.canvas->Fill(x, y, w, h, ui_.palette.well);
  // Centres the paper together with 240 kept free on its right for the inspector. At a scale of 1,
  // a width of 1000 gives (1000 - 800) / 2 = 100; a width of 800 gives 0, so the minimum margin of
  // 24 applies.
  const double px = x + std::max((w - S(560) - S(240)) / 2, S(24));
  const double py = y + S(24) - scroll;
  // A margin of 44 on both sides of the 560 paper leaves 472 for content. PaintPageStrip and
  // PaintSheetOps step back over this margin with their own numbers, so change them together.
  const double cx = px + S(44), cy = py + S(44), cw = S(472);

  // The paper has to be filled before the content goes on top of it, yet its height depends on
  // that content, so a measuring pass comes first.
  const bool was = ui_.measuring;
  ui_.measuring = true;
  double b = cy + PaintDocHeader(cx, cy, cw);
  if (!doc_.report->sections.empty()) {
    b += PaintSectionBar(cx, b, cw, true);
    for (std::size_t i = 0; i < doc_.report->sections.size(); ++i) b += PaintSection(cx, b, cw, static_cast<int>(i));
  }
  ui_.measuring = was;

  // A short report still gets paper S(792) high; a longer one grows it.
  const double paperH = std::max(b + S(14) + S(44) - py, S(792));
  ui_.canvas->Fill(px, py, S(560), paperH, kPaper);
  ui_.canvas->Outline(px, py, S(560), paperH, ui_.palette.border, 1.0);

  // These calls must mirror the measuring pass above in order and arguments, or the content and
  // the paper height drift apart.
  double yy = cy + PaintDocHeader(cx, cy, cw);
  if (!doc_.report->sections.empty()) {
    yy += PaintSectionBar(cx, yy, cw, true);
    for (std::size_t i = 0; i < doc_.report->sections.size(); ++i) yy += PaintSection(cx, yy, cw, static_cast<int>(i));
  }
  yy += PaintSectionBar(cx, yy, cw, false);
  // Adding scroll back cancels the shift in py, so the result doesn't depend on the scroll
  // position. With y at 0, content ending at 900 under a scroll of 100 gives 900 + 68 + 100 =
  // 1068, the same as ending at 1000 unscrolled.
  content = yy + S(44) + S(24) + scroll - y;

  // This runs after the sections because PaintBlock sets inspectorTop_ while drawing the selected
  // block. A selected id that is no longer in the report paints no inspector.
  const RbSection* section = nullptr;
  if (doc_.selectedBlock != 0)
    if (const RbBlock* block = FindBlock(*doc_.report, doc_.selectedBlock, &section))
      inspector_.Paint(px + S(560) + S(10), inspectorTop_, *section, *block);

  // The scrollbar is placed from the pane's right edge, so the drawing clip and the hit clip are
  // both lifted first.
  ui_.canvas->PopClip();
  ui_.hitClip = Clip{};
  ui_.PaintScrollbar(x + w, y, h, content, scroll, HitKind::SheetScroll);
}

// Measures the body first, because the hover region and the remove button's fading need its height
// before anything is drawn. With the header switched off, a fixed S(38) row holds the add button
// instead.
double SheetView::PaintDocHeader(double x, double y, double w) {
  if (doc_.report->showHeader) {
    const bool was = ui_.measuring;
    ui_.measuring = true;
    // The 80 taken off the width keeps the text clear of the remove button at the right edge. The
    // drawing call below must use the same width, since wrapping decides the height.
    const double bodyH = HeaderBody(x, y, w - S(80));
    ui_.measuring = was;
    if (!ui_.measuring) {
      ui_.HoverRegion(x, y, w, bodyH);
      const bool inside = ui_.mouseX >= x && ui_.mouseX < x + w && ui_.mouseY >= y && ui_.mouseY < y + bodyH;
      ui_.Button({.x = x + w - S(20),
                  .y = y,
                  .w = S(20),
                  .h = S(20),
                  .label = "\u00d7",
                  .size = 10,
                  .action = EditorAction::HeaderRemove,
                  .faded = !inside,
                  .onPaper = true});
      ui_.Tip("Remove header");
      HeaderBody(x, y, w - S(80));
    }
    return bodyH;
  }
  if (!ui_.measuring) {
    const double bw = ui_.ButtonWidth("+ Header", 10);
    ui_.Button({.x = x + (w - bw) / 2,
                .y = y + ui_.uiScale,
                .w = bw,
                .h = S(20),
                .label = "+ Header",
                .size = 10,
                .action = EditorAction::HeaderAdd,
                .faded = true,
                .onPaper = true});
    ui_.Tip("Add the document header", "The title, the summary, and the venue, client, dates and version.");
  }
  return S(38);
}

// Stacks the label row, title, summary and four columns, and returns their total height. The text
// areas run in both modes because their returned heights place whatever comes below; only direct
// canvas drawing is skipped while measuring.
double SheetView::HeaderBody(double x, double y, double w) {
  // The row height is 1.55 times the font size of 8. The same ratio gives 11.625 for 7.5, 14.725
  // for 9.5, 13.95 for 9 and 23.25 for 15, so a font size change needs its row height changed too.
  const double k = Round(S(12.4));
  if (!ui_.measuring) {
    ui_.canvas->Fill(x, y + k / 2 - ui_.uiScale, S(20), S(2), ui_.palette.accent);
    ui_.canvas->Text(x + S(26), RbCanvas::Baseline(y, k, RbFace::UiBold, S(8)), "VIDEO INSTALLATION REPORT",
                     RbFace::UiBold, S(8), ui_.palette.accentDeep);
  }
  const double ty = y + k + S(6);
  ui_.PaperStyle(24, RbFace::UiSemibold, kPaperInk);
  const double th = fields_.Textarea(x, ty, w, FieldRef{1, 0, 0}, "Project title");
  const double sy = ty + th + S(6);
  ui_.PaperStyle(11, RbFace::Ui, kPaperMuted);
  const double sh = fields_.Textarea(x, sy, std::min(S(330), w), FieldRef{6, 0, 0}, "Summary of the project\u2026");
  const double colY = sy + sh + S(16);
  // Four columns share the width with three gaps of 10. For a width of 392 that is (392 - 30) / 4
  // = 90.5, and the last column starts at 301.5 and ends at 392.
  const double colW = (w - S(30)) / 4;
  const double a = Round(S(11.625));
  static const char* kLabels[4] = {"VENUE", "CLIENT", "DATES", "VERSION"};
  double bottom = colY;
  for (int i = 0; i < 4; ++i) {
    const double colX = x + i * (colW + S(10));
    if (!ui_.measuring)
      ui_.canvas->Text(colX, RbCanvas::Baseline(colY, a, RbFace::UiBold, S(7.5)), kLabels[i], RbFace::UiBold, S(7.5),
                       kPaperMuted);
    ui_.PaperStyle(9.5, RbFace::Ui, kPaperInk);
    // Field kinds 2 to 5 follow the order of kLabels, so reordering the labels alone would put
    // them over the wrong fields.
    const double vh = fields_.Textarea(colX, colY + a, colW, FieldRef{2 + i, 0, 0}, "\u2014");
    // The tallest column sets the header's bottom, and a column never counts for less than one
    // text row plus 2.
    bottom = std::max(bottom, colY + a + std::max(vh, S(2) + Round(S(14.725))));
  }
  return bottom - y;
}

// The early return while measuring must equal the height returned at the end.
double SheetView::PaintSectionBar(double x, double y, double w, bool top) {
  if (ui_.measuring) return S(22);
  const double w1 = ui_.ButtonWidth("+ Section", 10), w2 = ui_.ButtonWidth("+ Page break", 10);
  // Length of the rule on either side of the buttons, with a gap of 6 next to each. With a width
  // of 472 and buttons of 60 and 80, it is (472 - 146 - 12) / 2 = 157. A bar too narrow for its
  // buttons gets no rule.
  const double r = std::max((w - (w1 + w2 + S(6)) - S(12)) / 2, 0.0);
  const double rule = std::max(ui_.uiScale, 1.0);
  ui_.canvas->Fill(x, y + S(11), r, rule, ui_.palette.accent);
  ui_.canvas->Fill(x + w - r, y + S(11), r, rule, ui_.palette.accent);
  const double bx = x + r + S(6);
  ui_.Button({.x = bx,
              .y = y + ui_.uiScale,
              .w = w1,
              .h = S(20),
              .label = "+ Section",
              .size = 10,
              .action = EditorAction::AddSection,
              .faded = true,
              .onPaper = true});
  // Both buttons send AddSection, and option tells them apart: adding 1 means at the top, adding 2
  // means starting on a new page. It is written to the hit of the button just added, so it must
  // come before the next Button call.
  ui_.hits.Last().extra.option = top ? 1 : 0;
  ui_.Tip(top ? "Insert a new section at the top" : "Add a new section at the end");
  ui_.Button({.x = bx + w1 + S(6),
              .y = y + ui_.uiScale,
              .w = w2,
              .h = S(20),
              .label = "+ Page break",
              .size = 10,
              .action = EditorAction::AddSection,
              .faded = true,
              .onPaper = true});
  ui_.hits.Last().extra.option = top ? 3 : 2;
  ui_.Tip(top ? "Insert a new section that starts on the next page" : "Add a new section that starts on the next page");
  return S(22);
}

// When drawing, it first calls itself with measuring on to learn its full height, needed for the
// hover test. The inner call skips this branch, so the recursion is one level deep.
double SheetView::PaintSection(double x, double y0, double w, int index) {
  RbSection const& section = doc_.report->sections[static_cast<std::size_t>(index)];
  bool mouseInside = false;
  if (!ui_.measuring) {
    ui_.measuring = true;
    const double total = PaintSection(x, y0, w, index);
    ui_.measuring = false;
    ui_.HoverRegion(x, y0, w, total);
    mouseInside = ui_.mouseX >= x && ui_.mouseX < x + w && ui_.mouseY >= y0 && ui_.mouseY < y0 + total;
  }
  double y = y0;
  const int page = doc_.sheet ? doc_.sheet->SectionPageStart(section.id) : 0;
  // A strip appears when the laid-out sheet starts a page here or when the section asks for a new
  // page. The section id is passed only in the second case, which gives the strip its break label
  // and remove button.
  if (page > 0)
    y += PaintPageStrip(x, y, w, page, section.newPage ? section.id : 0);
  else if (section.newPage)
    y += PaintPageStrip(x, y, w, 0, section.id);
  y += S(10);
  const double t = Round(S(23.25));
  char number[16];
  std::snprintf(number, sizeof number, "%02d", index + 1);
  // Measured from fixed text instead of the actual number, so the titles of all sections start at
  // the same x.
  const double numberWidth = ui_.canvas->TextWidth("00 ", RbFace::UiSemibold, S(15));
  if (!ui_.measuring) {
    ui_.canvas->Text(x, RbCanvas::Baseline(y, t, RbFace::UiSemibold, S(15)), number, RbFace::UiSemibold, S(15),
                     ui_.palette.accentDeep);
    // A section with a forced page break keeps its buttons unfaded even without the mouse, so the
    // active break button stays visible.
    const bool faded = !mouseInside && !section.newPage;
    struct Btn {
      const char* label;
      EditorAction action;
      const char* tip;
    };
    static const Btn kButtons[4] = {{"\u2913", EditorAction::SectionBreak, "Start this section on a new page"},
                                    {"\u2191", EditorAction::SectionUp, "Move section up"},
                                    {"\u2193", EditorAction::SectionDown, "Move section down"},
                                    {"\u00d7", EditorAction::SectionRemove, "Delete section"}};
    for (int i = 0; i < 4; ++i) {
      // The offsets make the last button end at the right edge: 89 - 3 * 23 = 20, its own width.
      // The title field stops at 104 from that edge, 15 short of the first button.
      ui_.Button({.x = x + w - S(89) + i * S(23),
                  .y = y,
                  .w = S(20),
                  .h = S(20),
                  .label = kButtons[i].label,
                  .size = 10,
                  .active = i == 0 && section.newPage,
                  .action = kButtons[i].action,
                  .section = section.id,
                  .faded = faded,
                  .onPaper = true});
      ui_.Tip(kButtons[i].tip);
    }
  }
  ui_.PaperStyle(15, RbFace::UiSemibold, kPaperInk);
  fields_.Input(x + numberWidth, y, w - S(104) - numberWidth, FieldRef{7, section.id, 0}, "Section title", true);
  const double ruleY = y + t + S(6);
  if (!ui_.measuring) ui_.canvas->Fill(x, ruleY, w, std::max(ui_.uiScale, 1.0), kPaperRule);
  y = ruleY + std::max(ui_.uiScale, 1.0) + ui_.uiScale;
  // Each block is preceded by a bar that inserts before it, and a last bar with block id 0 follows
  // the loop. An empty section therefore still offers one place to insert.
  for (RbBlock const& block : section.blocks) {
    const int blockPage = doc_.sheet ? doc_.sheet->BlockPageStart(block.id) : 0;
    if (blockPage > 0) y += PaintPageStrip(x, y, w, blockPage, 0);
    y += PaintInsertBar(x, y, w, section.id, block.id);
    y += PaintBlock(x, y, w, section, block);
  }
  y += PaintInsertBar(x, y, w, section.id, 0);
  return y - y0;
}

// Takes a fixed 42: a gap of 18, the band of 18, and 6 below. A section id of 0 leaves out the
// break label and its remove button.
double SheetView::PaintPageStrip(double x, double y, double w, int page, int section) {
  if (ui_.measuring) return S(42);
  const double band = y + S(18), bh = S(18);
  const double rule = std::max(ui_.uiScale, 1.0);
  // Starting 45 to the left passes the 44 margin by 1, and the right side does the same. The band
  // covers the paper's outline in the background colour, so the paper looks cut in two.
  ui_.canvas->Fill(x - S(45), band, w + S(90), bh, ui_.palette.well);
  ui_.canvas->Fill(x - S(45), band, w + S(90), rule, ui_.palette.border);
  ui_.canvas->Fill(x - S(45), band + bh - rule, w + S(90), rule, ui_.palette.border);
  if (section != 0) {
    const double end = ui_.canvas->Text(x, RbCanvas::Baseline(band, bh, RbFace::UiBold, S(10)), "\u2913 PAGE BREAK",
                                        RbFace::UiBold, S(10), ui_.palette.accentLight);
    ui_.Button({.x = end + S(6),
                .y = y + S(19),
                .w = S(16),
                .h = S(16),
                .label = "\u00d7",
                .size = 10,
                .action = EditorAction::SectionBreak,
                .section = section,
                .flat = true});
  }
  const std::string label = "PAGE " + std::to_string(page);
  const double lw = ui_.canvas->TextWidth(label, RbFace::UiBold, S(10));
  ui_.canvas->Text(x + w - lw, RbCanvas::Baseline(band, bh, RbFace::UiBold, S(10)), label, RbFace::UiBold, S(10),
                   ui_.palette.textMuted);
  return S(42);
}

// New blocks go before beforeBlock, with 0 standing for the end of the section. The height is the
// same in both modes.
double SheetView::PaintInsertBar(double x, double y, double w, int section, int beforeBlock) {
  if (ui_.measuring) return S(22);
  struct Btn {
    const char* label;
    EditorAction action;
    const char* title;
    const char* text;
  };
  static const Btn kButtons[4] = {
      {"+ Text", EditorAction::AddText, "Text", "A free paragraph typed directly on the page."},
      {"+ Render frames", EditorAction::AddRender, "Render frames",
       "One to three renders from scene cameras, in a chosen layout. Viewport or Realistic preset, aspect from the "
       "projector."},
      {"+ Table", EditorAction::AddTable, "Table",
       "A table filled from the scene or the projector database: inventory, placement, surfaces or power budget."},
      {"+ All VPs view", EditorAction::AddAllVps, "All VPs view",
       "One frame per projector in the scene, seen from its own lens, with optional test pattern."}};
  // The hover zone reaches 20 past each side and 3 above and below the 22 high bar, so the buttons
  // light up slightly before the mouse is on them.
  const bool hovered =
      ui_.mouseX >= x - S(20) && ui_.mouseX < x + w + S(20) && ui_.mouseY >= y - S(3) && ui_.mouseY < y + S(25);
  double widths[4], total = 0.0;
  // The inner assignment stores each width for placing the buttons later, while the sum feeds the
  // rule length.
  for (int i = 0; i < 4; ++i) total += widths[i] = ui_.ButtonWidth(kButtons[i].label, 10);
  total += 3 * S(6);
  const double r = std::max((w - total - S(12)) / 2, 0.0);
  const maxon::Vec3 ruleColour = hovered ? ui_.palette.accent : (ui_.palette.accent + kPaper) * 0.5;
  const double rule = std::max(ui_.uiScale, 1.0);
  ui_.canvas->Fill(x, y + S(11), r, rule, ruleColour);
  ui_.canvas->Fill(x + w - r, y + S(11), r, rule, ruleColour);
  double bx = x + r + S(6);
  for (int i = 0; i < 4; ++i) {
    ui_.Button({.x = bx,
                .y = y + ui_.uiScale,
                .w = widths[i],
                .h = S(20),
                .label = kButtons[i].label,
                .size = 10,
                .action = kButtons[i].action,
                .section = section,
                .block = beforeBlock,
                .faded = !hovered,
                .onPaper = true});
    ui_.Tip(kButtons[i].title, kButtons[i].text);
    bx += widths[i] + S(6);
  }
  return S(22);
}

// Measures the content first, since the marker, hit area and hover test all need its height before
// drawing. A measuring caller gets just that height, with no hits added.
double SheetView::PaintBlock(double x, double y, double w, RbSection const& section, RbBlock const& block) {
  const bool was = ui_.measuring;
  ui_.measuring = true;
  const double H = PaintBlockContent(x, y, w, section, block);
  ui_.measuring = was;
  if (ui_.measuring) return H;
  // The zone starts 9 above the block because the move and delete buttons sit that far above its
  // top edge.
  const bool hovered =
      ui_.mouseX >= x - S(10) && ui_.mouseX < x + w + S(100) && ui_.mouseY >= y - S(9) && ui_.mouseY < y + H;
  const bool selected = block.id == doc_.selectedBlock;
  // Recorded only while drawing, in already scrolled coordinates; Paint uses it afterwards to line
  // the inspector up with the block.
  if (selected) inspectorTop_ = y;
  if (selected)
    ui_.canvas->Fill(x - S(8), y, S(2), H, ui_.palette.accent);
  else if (hovered)
    ui_.canvas->Fill(x - S(8), y, S(2), H, ui_.palette.border);
  // The block-wide hit is added before the content and the buttons, so their hits come later in
  // the list. Its fields are filled in at once, before another call can add hits.
  Hit& hit = ui_.AddHit(HitKind::Button, x - S(8), y, w + S(16), H);
  hit.action = EditorAction::BlockSelect;
  hit.extra.section = section.id;
  hit.extra.block = block.id;
  PaintBlockContent(x, y, w, section, block);
  struct Btn {
    const char* label;
    EditorAction action;
    const char* tip;
  };
  static const Btn kButtons[3] = {{"\u2191", EditorAction::BlockUp, "Move up"},
                                  {"\u2193", EditorAction::BlockDown, "Move down"},
                                  {"\u00d7", EditorAction::BlockRemove, "Delete block"}};
  // On the block's top edge, above its content: a table's header cells and a
  // frame's picture start 8 below it.
  for (int i = 0; i < 3; ++i) {
    ui_.Button({.x = x + w - S(54) + i * S(19),
                .y = y - S(9),
                .w = S(16),
                .h = S(16),
                .label = kButtons[i].label,
                .size = 10,
                .action = kButtons[i].action,
                .section = section.id,
                .block = block.id,
                .faded = !(hovered || selected),
                .onPaper = true});
    ui_.Tip(kButtons[i].tip);
  }
  return H;
}

// Text blocks are edited live in a text area; other types show the drawing operations of the
// laid-out sheet. Both heights include the gap of 8 at the top.
double SheetView::PaintBlockContent(double x, double y, double w, RbSection const& section, RbBlock const& block) {
  const double top = y + S(8);
  if (block.type == RbBlockType::Text) {
    ui_.PaperStyle(10.5, RbFace::Ui, kPaperInk);
    return S(8) +
           fields_.Textarea(x, top, std::min(S(367.5), w), FieldRef{8, section.id, block.id}, "Paragraph text\u2026");
  }
  const double h = PaintSheetOps(x, top, block.id, 0);
  if (RbIsFrameBlock(block)) {
    const double c = S(2) + Round(S(13.95));
    // Blanks the bottom strip of what the sheet drew, so the editable caption doesn't print over
    // it.
    if (!ui_.measuring) ui_.canvas->Fill(x, top + h - c, w, c, kPaper);
    ui_.PaperStyle(9, RbFace::Ui, kPaperMuted);
    fields_.Input(x, top + h - c, w, FieldRef{9, section.id, block.id}, "Caption\u2026", false);
  }
  return S(8) + h;
}

// Draws the sheet items of one block or, when block is 0, the section's items that belong to no
// block. Returns 0 when there is no sheet or nothing matches.
double SheetView::PaintSheetOps(double x, double y, int block, int section) {
  if (!doc_.sheet) return 0.0;
  const double z = S(560) / kPointsPerPage;
  const RbSheetItem* first = nullptr;
  const RbSheetItem* last = nullptr;
  for (RbSheetItem const& item : doc_.sheet->items) {
    const bool mine = block != 0 ? item.blockId == block : item.blockId == 0 && item.sectionId == section;
    if (!mine) continue;
    if (!first) first = &item;
    last = &item;
  }
  if (!first) return 0.0;
  const double top = first->top;
  // The span runs from the first match's top to the last match's bottom, which relies on the items
  // being stored from top to bottom. z turns page units into screen units.
  const double height = (last->top + last->height - top) * z;
  if (ui_.measuring) return height;
  RbPage page;
  for (RbSheetItem const& item : doc_.sheet->items) {
    const bool mine = block != 0 ? item.blockId == block : item.blockId == 0 && item.sectionId == section;
    if (mine) page.ops.insert(page.ops.end(), item.ops.begin(), item.ops.end());
  }
  // The operations use whole-page coordinates, so the origin moves left by the margin and up by
  // the first item's scaled top. With top at 200 and z at 2, the origin is y - 400 and the item
  // lands at y.
  ui_.canvas->Page(page, x - S(44), y - top * z, z, PicturesOf(doc_.cache));
  return height;
}

}  // namespace cinema::report
