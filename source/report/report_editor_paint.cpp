// The editor's document painting: the top bar, the editable sheet with its
// header, sections, blocks, insert bars, page strips and inspector, and the
// laid-out pages.
#include "report/report_editor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace cinema {

namespace {

// Serves as the page's width in points: S(560) divided by it gives the scale from points to canvas
// units, about 0.941 when S(1) is 1.
constexpr double kPointsPerPage = 595.276;

// Works byte by byte and leaves bytes from 128 up alone, so the UTF-8 middle dot in the top bar's
// document line survives. The cast to unsigned char matters because toupper is undefined for
// negative values.
std::string Upper(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 128) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Halves go away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
double Round(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// A page picture kept without the alpha the drawing surface carries.
BaseBitmap* OpaqueCopy(const BaseBitmap* src) {
  if (!src) return nullptr;
  BaseBitmap* copy = BaseBitmap::Alloc();
  // Allocation and initialisation fail the same way: whatever was allocated is freed and the
  // caller gets null. On success the caller owns the copy.
  if (!copy || copy->Init(src->GetBw(), src->GetBh(), 24) != IMAGERESULT::OK) {
    BaseBitmap::Free(copy);
    return nullptr;
  }
  // One row buffer of three bytes per pixel, matching the 24-bit depth asked for above, is reused
  // for the whole height.
  std::vector<UChar> row(std::size_t(src->GetBw()) * 3);
  for (Int32 y = 0; y < src->GetBh(); ++y) {
    src->GetPixelCnt(0, y, src->GetBw(), row.data());
    copy->SetPixelCnt(0, y, src->GetBw(), row.data());
  }
  return copy;
}

}  // namespace

RbPictureSource RbEditor::PictureSource() const {
  // The lambda captures the cache pointer and not the editor, so the returned source must not
  // outlive the cache. Without a cache it answers null for every frame.
  const RbRenderCache* c = cache;
  return [c](int block, int frame) -> BaseBitmap* { return c ? c->Get(block, frame) : nullptr; };
}

// The result points into the report's vector, so adding, removing or moving sections invalidates
// it. When nothing matches, null is returned and index keeps its old value.
RbSection* RbEditor::FindSection(int id, int* index) {
  if (!report) return nullptr;
  for (std::size_t i = 0; i < report->sections.size(); ++i)
    if (report->sections[i].id == id) {
      if (index) *index = static_cast<int>(i);
      return &report->sections[i];
    }
  return nullptr;
}

// Searches the blocks of every section and stops at the first match, so a block id has to be
// unique across the report, not just within its section. Both out-parameters are optional and are
// written only on success.
RbBlock* RbEditor::FindBlock(int id, RbSection** section, int* index) {
  if (!report) return nullptr;
  for (RbSection& s : report->sections)
    for (std::size_t i = 0; i < s.blocks.size(); ++i)
      if (s.blocks[i].id == id) {
        if (section) *section = &s;
        if (index) *index = static_cast<int>(i);
        return &s.blocks[i];
      }
  return nullptr;
}

// One paint rebuilds the whole hit list along with the pixels. The body is painted first, then the
// top bar, then the tip, so that later layers lie over earlier ones.
void RbEditor::Paint(RbCanvas& c, int width, int height, double scale) {
  canvas = &c;
  uiScale = scale;
  viewWidth = width;
  viewHeight = height;
  // Old hit rectangles describe the previous layout and would answer clicks in the wrong places
  // once anything has moved.
  hits.clear();
  measuring = false;
  hitClip = Clip{};
  // Page pictures were dropped since the last paint: so are their scaled copies.
  if (pagesDirty) {
    c.ForgetImages();
    pagesDirty = false;
  }
  // The top bar and the view cover everything when a report is shown.
  if (!report || !scene) {
    // With no report or no scene the hit list stays empty, so nothing can be clicked. The painters
    // below dereference both without checking again.
    c.Fill(0, 0, width, height, palette.window);
    return;
  }
  // The bar takes the top 44 units and the body gets what remains, never less than zero when the
  // window is shorter than the bar.
  areaTop = S(44);
  areaHeight = std::max(height - S(44), 0.0);
  if (mode == 1)
    PaintPages(0, areaTop, width, areaHeight);
  else
    PaintSheet(0, areaTop, width, areaHeight);
  PaintHeader(width);
  PaintTip();
}

void RbEditor::PaintHeader(double width) {
  // Hits of the bar's controls are limited to the bar, as those of the body are limited to the
  // area under it.
  hitClip = Clip{0, 0, width, S(44)};
  canvas->VGradient(0, 0, width, S(43), palette.barTop, palette.barBottom);
  canvas->Fill(0, S(43), width, uiScale, palette.accentDark);
  // The mark's points lie on a grid whose unit is 0.75 of a scaled unit: from (4, 21) over (12, 3)
  // to (20, 21) it spans 12 by 13.5 units.
  const double u = S(0.75), ox = S(14), oy = S(12.5);
  const double lw = std::max(Round(S(1.5)), 1.0);
  canvas->Line(ox + 4 * u, oy + 21 * u, ox + 12 * u, oy + 3 * u, palette.accentMid, lw);
  canvas->Line(ox + 12 * u, oy + 3 * u, ox + 20 * u, oy + 21 * u, palette.accentMid, lw);
  canvas->Line(ox + 8 * u, oy + 13 * u, ox + 16 * u, oy + 13 * u, palette.accentMid, lw);
  const double titleEnd = canvas->Text(S(42), RbCanvas::Baseline(0, S(43), RbFace::UiSemibold, S(13)),
                                       "Installation report", RbFace::UiSemibold, S(13), palette.text);

  const std::size_t pageCount = pages ? pages->size() : 0;
  const std::string pagesLabel = "Pages \u00b7 " + std::to_string(pageCount);
  const double w1 = ButtonWidth("Edit", 13), w2 = ButtonWidth(pagesLabel, 13);
  const double sx = titleEnd + S(10);
  // A single outline encloses both halves of the switch, which sit edge to edge. Its width must
  // therefore be the sum of the same two widths the buttons use.
  canvas->Outline(sx, S(10.5), w1 + w2, S(22), palette.border, 1.0);
  Button(sx, S(10.5), w1, S(22), "Edit", 13, mode == 0, false, 24, 0, 0, true, false);
  Button(sx + w1, S(10.5), w2, S(22), pagesLabel, 13, mode == 1, false, 25, 0, 0, true, false);
  const double switchEnd = sx + w1 + w2;

  struct Cmd {
    const char* label;
    int action;
    bool active;
  };
  // Listed from right to left, because the loop below starts at the right edge and walks inwards:
  // the first entry ends up outermost.
  static const Cmd kCommands[4] = {
      {"Export PDF", 4, true}, {"Render all", 3, false}, {"Reload from scene", 2, false}, {"Demo content", 1, false}};
  double bx = width - S(14);
  for (Cmd const& cmd : kCommands) {
    const double bw = ButtonWidth(cmd.label, 13);
    bx -= bw;
    Button(bx, S(9.5), bw, S(24), cmd.label, 13, cmd.active, false, cmd.action, 0, 0, false, false);
    bx -= S(10);
  }

  // The pill hangs off bx, which after the loop already lies one gap left of the last command, so
  // no further spacing is added.
  const std::string pill = std::to_string(report->sections.size()) + " SECTIONS";
  const double pw = canvas->TextWidth(pill, RbFace::UiBold, S(10)) + S(16), ph = S(18.5);
  const double pillX = bx - pw, pillY = (S(43) - ph) / 2;
  // Two overlapping fills, one inset sideways and one inset vertically, leave a notch of uiScale
  // at the corners, which makes them look rounded.
  canvas->Fill(pillX + uiScale, pillY, pw - S(2), ph, palette.accentWell);
  canvas->Fill(pillX, pillY + uiScale, pw, ph - S(2), palette.accentWell);
  canvas->Text(pillX + S(8), RbCanvas::Baseline(pillY, ph, RbFace::UiBold, S(10)), pill, RbFace::UiBold, S(10),
               palette.accentLight);

  // The document line gets whatever is left between the switch and the pill. In a narrow window lr
  // falls to lx or below and the line is dropped altogether; otherwise the clip cuts it off.
  const double lx = switchEnd + S(14), lr = pillX - S(10);
  if (lr > lx) {
    std::string line = scene->documentName.empty() ? std::string("Untitled") : scene->documentName;
    line += " \u00b7 database ";
    // The "v" is added only to a known version. A document "hall" with version "3" reads "HALL ·
    // DATABASE V3" after Upper.
    line += scene->databaseVersion.empty() ? std::string("unknown") : "v" + scene->databaseVersion;
    canvas->PushClip(lx, 0, lr - lx, S(43));
    canvas->Text(lx, RbCanvas::Baseline(0, S(43), RbFace::Ui, S(10)), Upper(line), RbFace::Ui, S(10),
                 palette.textMuted);
    canvas->PopClip();
  }
  hitClip = Clip{};
}

void RbEditor::PaintSheet(double x, double y, double w, double h) {
  // The limit comes from the content height stored by the previous paint, since this one has not
  // laid anything out yet. A document that has just become shorter is therefore pulled back one
  // paint later.
  scroll[0] = std::clamp(scroll[0], 0.0, std::max(contentHeight[0] - h, 0.0));
  canvas->PushClip(x, y, w, h);
  hitClip = Clip{x, y, x + w, y + h};
  canvas->Fill(x, y, w, h, palette.well);
  // The 560 paper and 240 for the inspector are centred as one group, with a margin of at least
  // 24. At scale 1 a width of 1000 gives a margin of 100; a width of 700 would give -50 and is
  // raised to 24.
  const double px = x + std::max((w - S(560) - S(240)) / 2, S(24));
  const double py = y + S(24) - scroll[0];
  // A margin of 44 on both sides of the 560 paper leaves 472 for content. PaintSheetOps and
  // PaintPageStrip count on that same 44.
  const double cx = px + S(44), cy = py + S(44), cw = S(472);

  // The paper has to be filled before its contents are drawn, yet its height depends on them. A
  // dry run of the same calls with measuring set yields the height first, so a change to one
  // sequence must be made in the other too.
  const bool was = measuring;
  measuring = true;
  double b = cy + PaintDocHeader(cx, cy, cw);
  if (!report->sections.empty()) {
    b += PaintSectionBar(cx, b, cw, true);
    for (std::size_t i = 0; i < report->sections.size(); ++i) b += PaintSection(cx, b, cw, static_cast<int>(i));
  }
  measuring = was;

  // The paper grows with its content but is at least 792 high, the height PaintPages gives a page.
  const double paperH = std::max(b + S(14) + S(44) - py, S(792));
  canvas->Fill(px, py, S(560), paperH, kPaper);
  canvas->Outline(px, py, S(560), paperH, palette.border, 1.0);

  double yy = cy + PaintDocHeader(cx, cy, cw);
  if (!report->sections.empty()) {
    yy += PaintSectionBar(cx, yy, cw, true);
    for (std::size_t i = 0; i < report->sections.size(); ++i) yy += PaintSection(cx, yy, cw, static_cast<int>(i));
  }
  yy += PaintSectionBar(cx, yy, cw, false);
  // The positions above already have the scroll offset taken off, so it is added back to get a
  // height that does not change while scrolling.
  contentHeight[0] = yy + S(44) + S(24) + scroll[0] - y;

  // Painted after the sections, because PaintBlock sets inspectorTop while it draws the selected
  // block. If that id no longer exists, no inspector appears.
  RbSection* section = nullptr;
  if (selectedBlock != 0)
    if (RbBlock* block = FindBlock(selectedBlock, &section))
      PaintInspector(px + S(560) + S(10), inspectorTop, *section, *block);

  canvas->PopClip();
  hitClip = Clip{};
  // Drawn after the clip is popped and with the height just computed, so the bar matches this
  // layout and not the previous one.
  PaintScrollbar(x + w, y, h, contentHeight[0], scroll[0], HitKind::SheetScroll);
}

double RbEditor::PaintDocHeader(double x, double y, double w) {
  if (report->showHeader) {
    // The body is measured before it is drawn: its height is needed for the hover region and for
    // deciding whether the remove button is faded.
    const bool was = measuring;
    measuring = true;
    // The text is kept 80 narrower than the header so that it stays clear of the remove button in
    // the right corner.
    const double bodyH = HeaderBody(x, y, w - S(80));
    measuring = was;
    if (!measuring) {
      HoverRegion(x, y, w, bodyH);
      const bool inside = mouseX >= x && mouseX < x + w && mouseY >= y && mouseY < y + bodyH;
      Button(x + w - S(20), y, S(20), S(20), "\u00d7", 10, false, false, 31, 0, 0, false, !inside, true);
      Tip("Remove header");
      HeaderBody(x, y, w - S(80));
    }
    return bodyH;
  }
  if (!measuring) {
    const double bw = ButtonWidth("+ Header", 10);
    Button(x + (w - bw) / 2, y + uiScale, bw, S(20), "+ Header", 10, false, false, 30, 0, 0, false, true, true);
    Tip("Add the document header", "The title, the summary, and the venue, client, dates and version.");
  }
  // Without a header the row still takes 38, in both passes, because the button that brings the
  // header back stands there.
  return S(38);
}

// Shared by the measuring and the drawing pass. The fields run in both because their heights
// depend on the text and width; only the fixed lettering is skipped while measuring. The return
// value is the height down to the deepest column.
double RbEditor::HeaderBody(double x, double y, double w) {
  // Fixed rows here are the font size times the paper line factor of 1.55: 8 gives 12.4, 7.5 gives
  // 11.625 and 9.5 gives 14.725. Rounding keeps them on whole pixels.
  const double k = Round(S(12.4));
  if (!measuring) {
    canvas->Fill(x, y + k / 2 - uiScale, S(20), S(2), palette.accent);
    canvas->Text(x + S(26), RbCanvas::Baseline(y, k, RbFace::UiBold, S(8)), "VIDEO INSTALLATION REPORT",
                 RbFace::UiBold, S(8), palette.accentDeep);
  }
  const double ty = y + k + S(6);
  // The paper style is editor state that the next field reads, so it has to be set before the
  // call, with the same values in both passes, or the measured height would differ from the drawn
  // one.
  PaperStyle(24, RbFace::UiSemibold, kPaperInk);
  const double th = Textarea(x, ty, w, FieldRef{1, 0, 0}, "Project title");
  const double sy = ty + th + S(6);
  PaperStyle(11, RbFace::Ui, kPaperMuted);
  const double sh = Textarea(x, sy, std::min(S(330), w), FieldRef{6, 0, 0}, "Summary of the project\u2026");
  const double colY = sy + sh + S(16);
  // Four columns share the width left after three gaps of 10: a body 392 wide gives (392 - 30) / 4
  // = 90.5 per column.
  const double colW = (w - S(30)) / 4;
  const double a = Round(S(11.625));
  static const char* kLabels[4] = {"VENUE", "CLIENT", "DATES", "VERSION"};
  double bottom = colY;
  for (int i = 0; i < 4; ++i) {
    const double colX = x + i * (colW + S(10));
    if (!measuring)
      canvas->Text(colX, RbCanvas::Baseline(colY, a, RbFace::UiBold, S(7.5)), kLabels[i], RbFace::UiBold, S(7.5),
                   kPaperMuted);
    PaperStyle(9.5, RbFace::Ui, kPaperInk);
    // The loop index maps straight to field numbers 2 to 5, so the order of kLabels must match the
    // numbering of those fields.
    const double vh = Textarea(colX, colY + a, colW, FieldRef{2 + i, 0, 0}, "\u2014");
    // A short value still counts as one full line, and the tallest column decides the height of
    // the row.
    bottom = std::max(bottom, colY + a + std::max(vh, S(2) + Round(S(14.725))));
  }
  return bottom - y;
}

// The height is a constant 22, so measuring needs none of the button widths.
double RbEditor::PaintSectionBar(double x, double y, double w, bool top) {
  if (measuring) return S(22);
  const double w1 = ButtonWidth("+ Section", 10), w2 = ButtonWidth("+ Page break", 10);
  // What the buttons, the gap between them and the two outer gaps leave over is split into two
  // equal rules. If the buttons are wider than the bar, the rules shrink to nothing instead of
  // going negative.
  const double r = std::max((w - (w1 + w2 + S(6)) - S(12)) / 2, 0.0);
  const double rule = std::max(uiScale, 1.0);
  canvas->Fill(x, y + S(11), r, rule, palette.accent);
  canvas->Fill(x + w - r, y + S(11), r, rule, palette.accent);
  const double bx = x + r + S(6);
  Button(bx, y + uiScale, w1, S(20), "+ Section", 10, false, false, 32, 0, 0, false, true, true);
  // Both buttons use action 32 and the option tells them apart: adding 1 means at the top, adding
  // 2 means with a page break. A page break at the top is therefore 3 and a plain section at the
  // end 0.
  hits.back().option = top ? 1 : 0;
  Tip(top ? "Insert a new section at the top" : "Add a new section at the end");
  Button(bx + w1 + S(6), y + uiScale, w2, S(20), "+ Page break", 10, false, false, 32, 0, 0, false, true, true);
  hits.back().option = top ? 3 : 2;
  Tip(top ? "Insert a new section that starts on the next page" : "Add a new section that starts on the next page");
  return S(22);
}

// Returns the height used. When drawing, the function first calls itself with measuring set to
// learn that height, since the hover test must be settled before the buttons are drawn. The inner
// call skips this branch, so the recursion is one level deep.
double RbEditor::PaintSection(double x, double y0, double w, int index) {
  RbSection const& section = report->sections[static_cast<std::size_t>(index)];
  bool mouseInside = false;
  if (!measuring) {
    measuring = true;
    const double total = PaintSection(x, y0, w, index);
    measuring = false;
    HoverRegion(x, y0, w, total);
    mouseInside = mouseX >= x && mouseX < x + w && mouseY >= y0 && mouseY < y0 + total;
  }
  double y = y0;
  // A positive number means the sheet starts a page at this section. The strip gets the section id
  // only if the section asked for the break itself; a break that merely fell here passes 0 and has
  // no remove button.
  const int page = sheet ? sheet->SectionPageStart(section.id) : 0;
  if (page > 0)
    y += PaintPageStrip(x, y, w, page, section.newPage ? section.id : 0);
  else if (section.newPage)
    y += PaintPageStrip(x, y, w, 0, section.id);
  y += S(10);
  const double t = Round(S(23.25));
  char number[16];
  std::snprintf(number, sizeof number, "%02d", index + 1);
  // Titles are indented by the width of a fixed "00 " and not of the actual number, so they line
  // up from section to section whatever digits they carry.
  const double numberWidth = canvas->TextWidth("00 ", RbFace::UiSemibold, S(15));
  if (!measuring) {
    canvas->Text(x, RbCanvas::Baseline(y, t, RbFace::UiSemibold, S(15)), number, RbFace::UiSemibold, S(15),
                 palette.accentDeep);
    // The buttons stay faint until the pointer is in the section. A section with a page break
    // shows them in full, so that its active break button can be seen.
    const bool faded = !mouseInside && !section.newPage;
    struct Btn {
      const char* label;
      int action;
      const char* tip;
    };
    static const Btn kButtons[4] = {{"\u2913", 26, "Start this section on a new page"},
                                    {"\u2191", 5, "Move section up"},
                                    {"\u2193", 6, "Move section down"},
                                    {"\u00d7", 7, "Delete section"}};
    for (int i = 0; i < 4; ++i) {
      // Four buttons 20 wide at a pitch of 23 take 89, which puts the last one flush with the
      // right edge. The title field stops 104 short of that edge, leaving 15 between them.
      Button(x + w - S(89) + i * S(23), y, S(20), S(20), kButtons[i].label, 10, i == 0 && section.newPage, false,
             kButtons[i].action, section.id, 0, false, faded, true);
      Tip(kButtons[i].tip);
    }
  }
  PaperStyle(15, RbFace::UiSemibold, kPaperInk);
  Input(x + numberWidth, y, w - S(104) - numberWidth, FieldRef{7, section.id, 0}, "Section title", true);
  // The rule follows the fixed title row height t, not the result of Input, so both passes place
  // it alike.
  const double ruleY = y + t + S(6);
  if (!measuring) canvas->Fill(x, ruleY, w, std::max(uiScale, 1.0), kPaperRule);
  y = ruleY + std::max(uiScale, 1.0) + uiScale;
  for (RbBlock const& block : section.blocks) {
    const int blockPage = sheet ? sheet->BlockPageStart(block.id) : 0;
    // Page breaks inside a section come from the layout, not from a setting, hence the 0 that
    // leaves out the remove button.
    if (blockPage > 0) y += PaintPageStrip(x, y, w, blockPage, 0);
    y += PaintInsertBar(x, y, w, section.id, block.id);
    y += PaintBlock(x, y, w, section, block);
  }
  // A bar in front of a block carries that block's id as the insertion point. This last one
  // carries 0, for the end of the section, and is also what an empty section offers.
  y += PaintInsertBar(x, y, w, section.id, 0);
  return y - y0;
}

double RbEditor::PaintPageStrip(double x, double y, double w, int page, int section) {
  if (measuring) return S(42);
  const double band = y + S(18), bh = S(18);
  const double rule = std::max(uiScale, 1.0);
  // The band reaches 45 beyond the content on both sides, one more than the paper margin of 44, so
  // it also covers the paper's outline and the sheet looks cut in two.
  canvas->Fill(x - S(45), band, w + S(90), bh, palette.well);
  canvas->Fill(x - S(45), band, w + S(90), rule, palette.border);
  canvas->Fill(x - S(45), band + bh - rule, w + S(90), rule, palette.border);
  if (section != 0) {
    const double end = canvas->Text(x, RbCanvas::Baseline(band, bh, RbFace::UiBold, S(10)), "\u2913 PAGE BREAK",
                                    RbFace::UiBold, S(10), palette.accentLight);
    // Action 26 is also that of the section's own page break button, so both controls lead to the
    // same command for this section.
    Button(end + S(6), y + S(19), S(16), S(16), "\u00d7", 10, false, false, 26, section, 0, true, false);
  }
  const std::string label = "PAGE " + std::to_string(page);
  const double lw = canvas->TextWidth(label, RbFace::UiBold, S(10));
  canvas->Text(x + w - lw, RbCanvas::Baseline(band, bh, RbFace::UiBold, S(10)), label, RbFace::UiBold, S(10),
               palette.textMuted);
  return S(42);
}

double RbEditor::PaintInsertBar(double x, double y, double w, int section, int beforeBlock) {
  if (measuring) return S(22);
  struct Btn {
    const char* label;
    int action;
    const char* title;
    const char* text;
  };
  static const Btn kButtons[4] = {
      {"+ Text", 9, "Text", "A free paragraph typed directly on the page."},
      {"+ Render frames", 10, "Render frames",
       "One to three renders from scene cameras, in a chosen layout. Viewport or Realistic preset, aspect from the "
       "projector."},
      {"+ Table", 11, "Table",
       "A table filled from the scene or the projector database: inventory, placement, surfaces or power budget."},
      {"+ All VPs view", 12, "All VPs view",
       "One frame per projector in the scene, seen from its own lens, with optional test pattern."}};
  // The sensitive area is larger than the bar, by 20 at the sides and 3 above and below, so the
  // buttons come to full strength just before the pointer reaches them.
  const bool hovered = mouseX >= x - S(20) && mouseX < x + w + S(20) && mouseY >= y - S(3) && mouseY < y + S(25);
  double widths[4], total = 0.0;
  // Stores a width and adds it in one go; the same widths are used for placing the buttons below,
  // so text is measured once per button.
  for (int i = 0; i < 4; ++i) total += widths[i] = ButtonWidth(kButtons[i].label, 10);
  total += 3 * S(6);
  const double r = std::max((w - total - S(12)) / 2, 0.0);
  const maxon::Vec3 ruleColour = hovered ? palette.accent : (palette.accent + kPaper) * 0.5;
  const double rule = std::max(uiScale, 1.0);
  canvas->Fill(x, y + S(11), r, rule, ruleColour);
  canvas->Fill(x + w - r, y + S(11), r, rule, ruleColour);
  double bx = x + r + S(6);
  for (int i = 0; i < 4; ++i) {
    Button(bx, y + uiScale, widths[i], S(20), kButtons[i].label, 10, false, false, kButtons[i].action, section,
           beforeBlock, false, !hovered, true);
    Tip(kButtons[i].title, kButtons[i].text);
    bx += widths[i] + S(6);
  }
  return S(22);
}

// The content is measured first, since the marker and the clickable area need the height before
// the content is drawn over them. An outer measuring pass stops there and adds no hits.
double RbEditor::PaintBlock(double x, double y, double w, RbSection const& section, RbBlock const& block) {
  const bool was = measuring;
  measuring = true;
  const double H = PaintBlockContent(x, y, w, section, block);
  measuring = was;
  if (measuring) return H;
  // The area extends 9 above the block, because its buttons straddle the top edge and must not
  // fade as the pointer moves onto them.
  const bool hovered = mouseX >= x - S(10) && mouseX < x + w + S(100) && mouseY >= y - S(9) && mouseY < y + H;
  const bool selected = block.id == selectedBlock;
  // Reached only in the drawing pass. PaintSheet reads it afterwards to set the inspector level
  // with the block.
  if (selected) inspectorTop = y;
  if (selected)
    canvas->Fill(x - S(8), y, S(2), H, palette.accent);
  else if (hovered)
    canvas->Fill(x - S(8), y, S(2), H, palette.border);
  // Covers the whole block so that a click beside its fields selects it. It is added and filled in
  // before the content, which adds hits of its own.
  Hit& hit = AddHit(HitKind::Button, x - S(8), y, w + S(16), H);
  hit.action = 27;
  hit.section = section.id;
  hit.block = block.id;
  PaintBlockContent(x, y, w, section, block);
  struct Btn {
    const char* label;
    int action;
    const char* tip;
  };
  static const Btn kButtons[3] = {{"\u2191", 28, "Move up"}, {"\u2193", 29, "Move down"}, {"\u00d7", 8, "Delete block"}};
  // On the block's top edge, above its content: a table's header cells and a
  // frame's picture start 8 below it.
  for (int i = 0; i < 3; ++i) {
    Button(x + w - S(54) + i * S(19), y - S(9), S(16), S(16), kButtons[i].label, 10, false, false,
           kButtons[i].action, section.id, block.id, false, !(hovered || selected), true);
    Tip(kButtons[i].tip);
  }
  return H;
}

// Text blocks are live fields. The others show the drawing operations the sheet has laid out for
// them, so they look as they will on the page.
double RbEditor::PaintBlockContent(double x, double y, double w, RbSection const& section, RbBlock const& block) {
  const double top = y + S(8);
  if (block.type == RbBlockType::Text) {
    PaperStyle(10.5, RbFace::Ui, kPaperInk);
    return S(8) + Textarea(x, top, std::min(S(367.5), w), FieldRef{8, section.id, block.id}, "Paragraph text\u2026");
  }
  const double h = PaintSheetOps(x, top, block.id, 0);
  if (RbIsFrameBlock(block)) {
    // The caption is part of the laid-out drawing. Its row, 16 high at scale 1 (2 plus 13.95
    // rounded), is painted over with paper and an editable field is put exactly there.
    const double c = S(2) + Round(S(13.95));
    if (!measuring) canvas->Fill(x, top + h - c, w, c, kPaper);
    PaperStyle(9, RbFace::Ui, kPaperMuted);
    Input(x, top + h - c, w, FieldRef{9, section.id, block.id}, "Caption\u2026", false);
  }
  return S(8) + h;
}

// With a block id it gathers that block's items; with block 0 it gathers the items that belong to
// the section alone. The result is the drawn height, or 0 when there is no sheet or nothing
// matches.
double RbEditor::PaintSheetOps(double x, double y, int block, int section) {
  if (!sheet) return 0.0;
  const double z = S(560) / kPointsPerPage;
  const RbSheetItem* first = nullptr;
  const RbSheetItem* last = nullptr;
  for (RbSheetItem const& item : sheet->items) {
    const bool mine = block != 0 ? item.blockId == block : item.blockId == 0 && item.sectionId == section;
    if (!mine) continue;
    if (!first) first = &item;
    last = &item;
  }
  if (!first) return 0.0;
  const double top = first->top;
  // Taken from the top of the first match to the bottom of the last, which holds as long as the
  // sheet lists an owner's items from top to bottom.
  const double height = (last->top + last->height - top) * z;
  if (measuring) return height;
  RbPage page;
  for (RbSheetItem const& item : sheet->items) {
    const bool mine = block != 0 ? item.blockId == block : item.blockId == 0 && item.sectionId == section;
    if (mine) page.ops.insert(page.ops.end(), item.ops.begin(), item.ops.end());
  }
  // Operations keep their page coordinates, so the origin is moved instead: left by the 44 margin
  // and up by the first item's top. An item starting at 200 points is shifted up by about 188 at
  // scale 1 and lands on y.
  canvas->Page(page, x - S(44), y - top * z, z, PictureSource());
  return height;
}

void RbEditor::PaintInspector(double x, double y, RbSection const& section, RbBlock const& block) {
  if (measuring) return;
  // The panel lies beneath its controls, so its height is measured first. Resetting to false
  // afterwards is right because a measuring call has already returned.
  measuring = true;
  const double bodyH = InspectorBody(x + S(10), y + S(8), S(180), section, block);
  measuring = false;
  canvas->Fill(x, y, S(200), bodyH + S(16), palette.panel);
  canvas->Outline(x, y, S(200), bodyH + S(16), palette.border, 1.0);
  InspectorBody(x + S(10), y + S(8), S(180), section, block);
}

void RbEditor::TrimPageCache(double, double, double, double, int first, int last) {
  // Keep the pages in view and two on either side; beyond that, and over the
  // limit, drop the pages farthest from the view first.
  auto drop = [this](std::size_t i) {
    if (!pageBitmaps[i]) return;
    // The canvas keys its scaled copies by bitmap, so it has to forget this one while the pointer
    // is still valid.
    if (canvas) canvas->ForgetImage(pageBitmaps[i]);
    BaseBitmap::Free(pageBitmaps[i]);
  };
  for (std::size_t i = 0; i < pageBitmaps.size(); ++i) {
    const int n = static_cast<int>(i);
    // With pages 5 and 6 in view, pages 3 to 8 survive this first step whatever memory they use.
    if (n < first - 2 || n > last + 2) drop(i);
  }
  auto distance = [&](std::size_t i) {
    const int n = static_cast<int>(i);
    return n < first ? first - n : (n > last ? n - last : 0);
  };
  // Pages in view have distance 0 and are never picked, so the loop may end above the limit when
  // only they are left. It relies on Free clearing the pointer it is given; otherwise the same
  // page would be picked again.
  while (PageBitmapBytes() > pageCacheLimit) {
    std::size_t worst = pageBitmaps.size();
    for (std::size_t i = 0; i < pageBitmaps.size(); ++i)
      if (pageBitmaps[i] && distance(i) > 0 && (worst == pageBitmaps.size() || distance(i) > distance(worst)))
        worst = i;
    if (worst == pageBitmaps.size()) break;
    drop(worst);
  }
}

// Draws pages from cached bitmaps at twice the display size and renders only those in view that
// are missing. If a bitmap cannot be made, the page is drawn straight onto the canvas.
void RbEditor::PaintPages(double x, double y, double w, double h) {
  if (w <= 1) return;
  const std::size_t n = pages ? pages->size() : 0;
  scroll[1] = std::clamp(scroll[1], 0.0, std::max(contentHeight[1] - h, 0.0));
  canvas->PushClip(x, y, w, h);
  hitClip = Clip{x, y, x + w, y + h};
  canvas->Fill(x, y, w, h, palette.well);
  if (pagesDirty) {
    canvas->ForgetImages();
    pagesDirty = false;
  }
  if (!pageCanvas) pageCanvas = new RbCanvas();
  // The vector holds raw pointers, so surplus bitmaps must be released before the resize, which
  // would otherwise lose them.
  if (pageBitmaps.size() > n) {
    for (std::size_t i = n; i < pageBitmaps.size(); ++i) {
      canvas->ForgetImage(pageBitmaps[i]);
      BaseBitmap::Free(pageBitmaps[i]);
    }
  }
  pageBitmaps.resize(n, nullptr);
  const double pw = S(560), ph = S(792);
  const double z = pw / kPointsPerPage;
  // At scale 1 this is 1120 by 1584 pixels. The size doubles as the check on whether a cached page
  // still fits the current interface scale.
  const int bw = static_cast<int>(Round(2 * pw)), bh = static_cast<int>(Round(2 * ph));
  const double top0 = y + S(24) - scroll[1];
  const double left = x + std::max((w - pw) / 2, S(24));
  const RbPictureSource pictures = PictureSource();

  // Starts as an empty range, with first past the end and last at -1, so the loop below does
  // nothing when no page is in view.
  int first = static_cast<int>(n), last = -1;
  for (std::size_t i = 0; i < n; ++i) {
    const double py = top0 + i * (ph + S(16));
    if (py + ph <= y || py >= y + h) continue;
    first = std::min(first, static_cast<int>(i));
    last = std::max(last, static_cast<int>(i));
  }

  bool rendered = false;
  for (int i = first; i <= last; ++i) {
    const double py = top0 + i * (ph + S(16));
    // A reference to the slot, so that freeing and refilling below update the cache itself.
    BaseBitmap*& cached = pageBitmaps[static_cast<std::size_t>(i)];
    if (cached && (cached->GetBw() != bw || cached->GetBh() != bh)) {
      canvas->ForgetImage(cached);
      BaseBitmap::Free(cached);
    }
    if (!cached && pageCanvas->Begin(bw, bh)) {
      pageCanvas->Page((*pages)[static_cast<std::size_t>(i)], 0, 0, 2 * z, pictures);
      pageCanvas->End();
      // The copy may be null if memory runs out. The slot then stays empty and the page takes the
      // direct route below, to be tried again on the next paint.
      cached = OpaqueCopy(pageCanvas->Bitmap());
      rendered = true;
    }
    if (cached) {
      canvas->Image(cached, left, py, pw, ph);
    } else {
      canvas->PushClip(left, py, pw, ph);
      canvas->Page((*pages)[static_cast<std::size_t>(i)], left, py, z, pictures);
      canvas->PopClip();
    }
    canvas->Outline(left, py, pw, ph, palette.border, 1.0);
  }
  if (last >= 0) TrimPageCache(x, y, w, h, first, last);
  // The private surface is as large as a page at twice the size, and its
  // scaled frame pictures are in the cached pages now: let both go until the
  // next page has to be drawn.
  if (rendered) {
    pageCanvas->ForgetImages();
    if (pageCanvas->Begin(1, 1)) pageCanvas->End();
  }
  // Three pages at scale 1 take 3 * 792 + 2 * 16 = 2408. The test for zero matters because n is
  // unsigned and n - 1 would wrap round.
  const double bottom = n ? top0 + n * ph + (n - 1) * S(16) : top0;
  contentHeight[1] = bottom + S(24) + scroll[1] - y;
  canvas->PopClip();
  hitClip = Clip{};
  PaintScrollbar(x + w, y, h, contentHeight[1], scroll[1], HitKind::PagesScroll);
}

}  // namespace cinema
