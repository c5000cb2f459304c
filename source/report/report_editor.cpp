// The editor object: its binding, its paint (the top bar over the sheet or the pages)
// and the lookups of sections and blocks.
#include "report/report_editor.h"

#include <algorithm>
#include <cmath>

namespace cinema {

using report::Clip;
using report::EditorAction;
using report::EditorMode;
using report::Round;
using report::Upper;

// Keeps borrowed pointers and hands the parts what they need: the text fields get the report and
// the host, the inspector the scene and the cache. Pages and sheet come separately through
// SetLayout. A null report or scene is allowed; Paint, Act and Popup test for both before using
// them.
void RbEditor::Bind(RbReport* r, const RbSceneData* s, const RbRenderCache* c, RbEditorHost* h) {
  report_ = r;
  scene_ = s;
  cache_ = c;
  host_ = h;
  fields_.Bind(r, h);
  inspector_.Bind(s, c);
}

// Only the addresses are kept, so both objects must stay alive and in place until the next call.
// The dropped page pictures are noticed by the next Paint through TakeForgotten.
void RbEditor::SetLayout(const std::vector<RbPage>* p, const RbSheet* s) {
  pages_ = p;
  sheet_ = s;
  pagesView_.DropPages();
}

// Every change made by the actions leaves through here; without a host it goes unreported, though
// the report is already changed.
void RbEditor::Changed(int what) {
  if (host_) host_->EditorChanged(what);
}

// Linear search. The pointer leads into the report's own vector, so inserting or erasing sections
// invalidates it. The index is written only when the id is found.
RbSection* RbEditor::FindSection(int id, int* index) {
  if (!report_) return nullptr;
  for (std::size_t i = 0; i < report_->sections.size(); ++i)
    if (report_->sections[i].id == id) {
      if (index) *index = static_cast<int>(i);
      return &report_->sections[i];
    }
  return nullptr;
}

// Searches the blocks of every section; a caller that erases asks for the owning section and the
// index too. Both outputs stay untouched when nothing matches.
RbBlock* RbEditor::FindBlock(int id, RbSection** section, int* index) {
  if (!report_) return nullptr;
  for (RbSection& s : report_->sections)
    for (std::size_t i = 0; i < s.blocks.size(); ++i)
      if (s.blocks[i].id == id) {
        if (section) *section = &s;
        if (index) *index = static_cast<int>(i);
        return &s.blocks[i];
      }
  return nullptr;
}

void RbEditor::Paint(RbCanvas& c, int width, int height, double scale) {
  ui_.Begin(c, width, height, scale);
  // Page pictures were dropped since the last paint: so are their scaled copies.
  if (pagesView_.TakeForgotten()) c.ForgetImages();
  // The top bar and the view cover everything when a report is shown.
  if (!report_ || !scene_) {
    c.Fill(0, 0, width, height, ui_.palette.window);
    return;
  }
  // Kept as members because Thumb, MouseDown and Wheel need them between paints. A window lower
  // than the bar gives a height of 0, not a negative one.
  areaTop = S(44);
  areaHeight = std::max(height - S(44), 0.0);
  // Each view has its own scroll and content slot, 0 for the sheet and 1 for the pages, so
  // switching views keeps the other's position.
  if (mode == EditorMode::Pages)
    pagesView_.Paint(pages_, report::PicturesOf(cache_), 0, areaTop, width, areaHeight, scroll[1], contentHeight[1]);
  else
    sheetView_.Paint({report_, sheet_, cache_, selectedBlock}, 0, areaTop, width, areaHeight, scroll[0],
                     contentHeight[0]);
  // Painted after the view so that the bar lies over anything reaching into its strip; the tip
  // comes last, above both.
  PaintHeader(width);
  ui_.PaintTip();
}

// Lays the bar out from both ends: mark, title and view switch from the left, commands and section
// count from the right. The document line gets whatever gap remains between them.
void RbEditor::PaintHeader(double width) {
  ui_.hitClip = Clip{0, 0, width, S(44)};
  ui_.canvas->VGradient(0, 0, width, S(43), ui_.palette.barTop, ui_.palette.barBottom);
  ui_.canvas->Fill(0, S(43), width, ui_.uiScale, ui_.palette.accentDark);
  const double u = S(0.75), ox = S(14), oy = S(12.5);
  // Rounding could give 0 at a small scale, so the stroke is held at 1 pixel or more.
  const double lw = std::max(Round(S(1.5)), 1.0);
  ui_.canvas->Line(ox + 4 * u, oy + 21 * u, ox + 12 * u, oy + 3 * u, ui_.palette.accentMid, lw);
  ui_.canvas->Line(ox + 12 * u, oy + 3 * u, ox + 20 * u, oy + 21 * u, ui_.palette.accentMid, lw);
  ui_.canvas->Line(ox + 8 * u, oy + 13 * u, ox + 16 * u, oy + 13 * u, ui_.palette.accentMid, lw);
  const double titleEnd = ui_.canvas->Text(S(42), RbCanvas::Baseline(0, S(43), RbFace::UiSemibold, S(13)),
                                           "Installation report", RbFace::UiSemibold, S(13), ui_.palette.text);

  // Before the first SetLayout there are no pages, and the label shows 0.
  const std::size_t pageCount = pages_ ? pages_->size() : 0;
  const std::string pagesLabel = "Pages \u00b7 " + std::to_string(pageCount);
  const double w1 = ui_.ButtonWidth("Edit", 13), w2 = ui_.ButtonWidth(pagesLabel, 13);
  const double sx = titleEnd + S(10);
  ui_.canvas->Outline(sx, S(10.5), w1 + w2, S(22), ui_.palette.border, 1.0);
  ui_.Button({.x = sx,
              .y = S(10.5),
              .w = w1,
              .h = S(22),
              .label = "Edit",
              .size = 13,
              .active = mode == EditorMode::Sheet,
              .action = EditorAction::ModeEdit,
              .flat = true});
  ui_.Button({.x = sx + w1,
              .y = S(10.5),
              .w = w2,
              .h = S(22),
              .label = pagesLabel,
              .size = 13,
              .active = mode == EditorMode::Pages,
              .action = EditorAction::ModePages,
              .flat = true});
  const double switchEnd = sx + w1 + w2;

  struct Cmd {
    const char* label;
    report::EditorAction action;
    bool active;
  };
  static const Cmd kCommands[4] = {{"Export PDF", EditorAction::ExportPdf, true},
                                   {"Render all", EditorAction::RenderAll, false},
                                   {"Reload from scene", EditorAction::Reload, false},
                                   {"Demo content", EditorAction::Demo, false}};
  // Runs leftwards, so the first command in the table ends up rightmost. With S(n) equal to n, a
  // bar 1000 wide and a first button 80 wide, bx goes from 986 to 906, and the next button ends at
  // 896.
  double bx = width - S(14);
  for (Cmd const& cmd : kCommands) {
    const double bw = ui_.ButtonWidth(cmd.label, 13);
    bx -= bw;
    ui_.Button({.x = bx,
                .y = S(9.5),
                .w = bw,
                .h = S(24),
                .label = cmd.label,
                .size = 13,
                .active = cmd.active,
                .action = cmd.action});
    bx -= S(10);
  }

  const std::string pill = std::to_string(report_->sections.size()) + " SECTIONS";
  const double pw = ui_.canvas->TextWidth(pill, RbFace::UiBold, S(10)) + S(16), ph = S(18.5);
  const double pillX = bx - pw, pillY = (S(43) - ph) / 2;
  // Two overlapping fills, one inset at the sides and one at top and bottom, leave the four
  // corners unpainted, which makes the pill look rounded.
  ui_.canvas->Fill(pillX + ui_.uiScale, pillY, pw - S(2), ph, ui_.palette.accentWell);
  ui_.canvas->Fill(pillX, pillY + ui_.uiScale, pw, ph - S(2), ui_.palette.accentWell);
  ui_.canvas->Text(pillX + S(8), RbCanvas::Baseline(pillY, ph, RbFace::UiBold, S(10)), pill, RbFace::UiBold, S(10),
                   ui_.palette.accentLight);

  // In a narrow window the gap vanishes and the line is left out. Otherwise it is clipped, since
  // its width is not measured: a switch ending at 400 and a pill at 500 leave 414 to 490 when S(n)
  // equals n.
  const double lx = switchEnd + S(14), lr = pillX - S(10);
  if (lr > lx) {
    std::string line = scene_->documentName.empty() ? std::string("Untitled") : scene_->documentName;
    line += " \u00b7 database ";
    line += scene_->databaseVersion.empty() ? std::string("unknown") : "v" + scene_->databaseVersion;
    ui_.canvas->PushClip(lx, 0, lr - lx, S(43));
    ui_.canvas->Text(lx, RbCanvas::Baseline(0, S(43), RbFace::Ui, S(10)), Upper(line), RbFace::Ui, S(10),
                     ui_.palette.textMuted);
    ui_.canvas->PopClip();
  }
  // Undoes the limit to the bar set at the top, so it does not carry over to whatever uses the hit
  // clip next.
  ui_.hitClip = Clip{};
}

}  // namespace cinema
