// The inspector's panel and the options of each kind of block.
#include "report/report_inspector.h"

#include <algorithm>
#include <string>

namespace cinema::report {

// Runs Body twice: first with measuring set, only for its height, then to draw. The background
// needs that height and has to be filled before the body, or it would cover the options. The
// margins are 10 at each side (200 - 180) and 8 above and below, hence the 16.
void Inspector::Paint(double x, double y, RbSection const& section, RbBlock const& block) {
  // Within an outer measuring pass the panel adds nothing; going on would also clear the flag that
  // the outer pass still relies on.
  if (ui_.measuring) return;
  ui_.measuring = true;
  const double bodyH = Body(x + S(10), y + S(8), S(180), section, block);
  ui_.measuring = false;
  ui_.canvas->Fill(x, y, S(200), bodyH + S(16), ui_.palette.panel);
  ui_.canvas->Outline(x, y, S(200), bodyH + S(16), ui_.palette.border, 1.0);
  Body(x + S(10), y + S(8), S(180), section, block);
}

namespace {

// An empty scene in place of a null one, for the helpers that take the scene by reference.
const RbSceneData kNoScene;

}  // namespace

// Each part moves y down by what it takes up, so the height is where y ends less where it began.
// Both passes of Paint have to take the same steps here, or the background would not match its
// contents.
double Inspector::Body(double x, double y0, double w, RbSection const& section, RbBlock const& block) {
  double y = y0;
  y += ui_.CapLine(x, y, Upper(RbBlockTypeLabel(block.type)), ui_.palette.textSoft) + S(4);
  switch (block.type) {
    case RbBlockType::Text: y += ui_.Para(x, y, w, "Typed on the page.", 10, ui_.palette.textMuted); break;
    case RbBlockType::RenderFrames:
      FramesOptions(x, y, w, block);
      RenderControls(x, y, w, section, block);
      break;
    case RbBlockType::Table: TableOptions(x, y, w, block); break;
    case RbBlockType::AllVps:
      AllVpsOptions(x, y, w, block);
      RenderControls(x, y, w, section, block);
      break;
  }
  return y - y0;
}

// The options come by value, so the row can fill in the position itself. One row takes 18.85 + 6 =
// 24.85 units before scaling.
void Inspector::CheckRow(double x, double& y, CheckOptions check) {
  check.x = x;
  check.y = y;
  ui_.Check(check);
  y += S(18.85) + S(6);
}

// Without a cache the block reads as not rendered; without a scene it has no frames, which
// disables the button.
void Inspector::RenderControls(double x, double& y, double w, RbSection const& section, RbBlock const& block) {
  const bool pending = cache_ && cache_->PendingOf(block.id) > 0;
  const std::string renderTime = cache_ ? cache_->RenderedAt(block.id) : std::string();
  const int frames = scene_ ? RbBlockFrameCount(block, *scene_) : 0;
  const std::string quality = RbQualityLabel(block.quality);
  y += S(6);
  // Pending frames win over an earlier render: a block being rendered again says "Rendering"
  // although it still has a render time. The status text below decides in the same order.
  const std::string label = pending ? "Rendering\u2026" : (!renderTime.empty() ? "Re-render" : "Create render");
  ui_.Button({.x = x,
              .y = y,
              .w = ui_.ButtonWidth(label, 13),
              .h = S(24),
              .label = label,
              .size = 13,
              .active = true,
              .disabled = pending || frames == 0,
              .action = EditorAction::RenderBlock,
              .section = section.id,
              .block = block.id});
  y += S(24) + S(4);
  std::string status;
  if (pending)
    status = "Rendering " + std::to_string(frames) + " frame" + (frames >= 2 ? "s" : "") + " in Cinema 4D (" +
             quality + " preset)\u2026";
  else if (!renderTime.empty())
    status = quality + " render \u00b7 " + renderTime;
  else
    status = "Not rendered yet \u2014 frames show as placeholders.";
  y += ui_.Para(x, y, w, status, 10, ui_.palette.textMuted);
}

void Inspector::FramesOptions(double x, double& y, double w, RbBlock const& block) {
  const int frames = scene_ ? RbBlockFrameCount(block, *scene_) : 0;
  const std::string quality = RbQualityLabel(block.quality);
  RbSceneData const& sc = scene_ ? *scene_ : kNoScene;
  ui_.Select({.x = x, .y = y, .w = w, .label = quality, .action = EditorAction::Quality, .block = block.id});
  y += S(30);
  ui_.Select({.x = x,
              .y = y,
              .w = w,
              .label = RbRatioLabel(block.ratio),
              .action = EditorAction::Ratio,
              .block = block.id});
  y += S(24);
  std::string note;
  // Called for the note alone, so the returned aspect is dropped. An empty note takes no space.
  RbBlockAspect(block, sc, &note);
  if (!note.empty()) {
    y += S(6);
    y += ui_.Para(x, y, w, note, 10, ui_.palette.textMuted);
  }
  y += S(6);
  y += ui_.CapLine(x, y, "Layout", ui_.palette.textMuted) + S(4);
  // One row of buttons as wide as the body: 48 wide with 6 between where
  // there is room, narrower (and their icons smaller) where there is not.
  const double count = static_cast<double>(RbLayouts().size());
  // At scale 1 with a body 180 wide, four layouts leave 180 - 192 = -12, so the gap falls to its
  // minimum of 4 and each button is (180 - 12) / 4 = 42 wide. Three leave 36, more than enough, so
  // they keep the gap of 6 and the width of 48.
  const double gap = std::min(S(6), std::max(w - count * S(48), S(4) * (count - 1)) / (count - 1));
  const double bw = std::min(S(48), (w - gap * (count - 1)) / count);
  double bx = x;
  for (RbLayoutDef const& layout : RbLayouts()) {
    ui_.LayoutButton(bx, y, layout, layout.id == static_cast<int>(block.layout), block.id, bw);
    bx += bw + gap;
  }
  y += S(32);
  for (int j = 0; j < frames; ++j) {
    y += S(6);
    const std::string key = RbFrameCamera(block, sc, j);
    // Drawn here directly and not through a widget, so this has to check for the measuring pass
    // itself.
    if (!ui_.measuring && ui_.canvas)
      ui_.canvas->Text(x, RbCanvas::Baseline(y, S(24), RbFace::UiBold, S(10)), "FRAME " + std::to_string(j + 1),
                       RbFace::UiBold, S(10), ui_.palette.textMuted);
    // Null when the scene no longer offers the key, or when there is no scene; the select stays,
    // so that another camera can be chosen.
    const RbCameraChoice* choice = sc.FindCamera(key);
    // The menu's label when it fits the select, else the camera's short one.
    std::string label = choice ? choice->menu : std::string("Camera: missing");
    // Of a body 180 wide, 50 go to the frame's caption and 28 to the rest of the select, so a menu
    // label wider than 102 gives way. Without a canvas nothing can be measured and the menu label
    // stays.
    if (choice && !choice->shortLabel.empty() && ui_.canvas &&
        ui_.canvas->TextWidth(label, RbFace::Ui, S(13)) > w - S(50) - S(28))
      label = choice->shortLabel;
    ui_.Select({.x = x + S(50),
                .y = y,
                .w = w - S(50),
                .label = label,
                .action = EditorAction::Camera,
                .block = block.id,
                .index = j});
    y += S(24);
    // Searching from position 0 only makes this a test for the prefix. Just projector views get
    // the two boxes; a key such as "top" or "view" ends its frame here.
    if (key.rfind("proj:", 0) == 0) {
      y += S(4);
      ui_.Check({.x = x + S(50),
                 .y = y,
                 .label = "Show test pattern",
                 .checked = RbFramePattern(block, sc, j),
                 .action = EditorAction::Pattern,
                 .block = block.id,
                 .index = j});
      y += S(18.85);
      y += S(4);
      ui_.Check({.x = x + S(50),
                 .y = y,
                 .label = "Only this projector",
                 .checked = RbFrameSolo(block, sc, j),
                 .action = EditorAction::Solo,
                 .block = block.id,
                 .index = j});
      y += S(18.85);
    }
  }
}

// Builds the table only to see which kinds of row it holds, and does so in both passes of Paint.
void Inspector::TableOptions(double x, double& y, double w, RbBlock const& block) {
  RbSceneData const& sc = scene_ ? *scene_ : kNoScene;
  ui_.Select({.x = x,
              .y = y,
              .w = w,
              .label = RbTableSourceLabel(block.source),
              .action = EditorAction::Source,
              .block = block.id});
  y += S(30);
  const RbTable table = RbBuildTable(block.source, sc);
  bool cells = false, machines = false;
  for (RbTableRow const& row : table.rows) {
    cells = cells || row.kind == RbRowKind::Cells;
    machines = machines || row.kind == RbRowKind::Machine;
  }
  // Expanding shows or hides the machine rows, so the box appears only where there are such rows
  // beside ordinary ones.
  if (cells && machines) {
    CheckRow(x, y,
             {.label = "Expand stacks",
              .checked = block.expandStacks,
              .action = EditorAction::ExpandStacks,
              .block = block.id});
  }
  CheckRow(x, y,
           {.label = "Flag shifts out of lens range",
            .checked = block.flagRange,
            .action = EditorAction::FlagRange,
            .block = block.id});
  y += ui_.Para(x, y, w, "Filled from the scene and the database.", 10, ui_.palette.textMuted);
}

// Has no camera selects: the pattern and solo choices are made once for the whole block.
void Inspector::AllVpsOptions(double x, double& y, double w, RbBlock const& block) {
  const std::string quality = RbQualityLabel(block.quality);
  RbSceneData const& sc = scene_ ? *scene_ : kNoScene;
  ui_.Select({.x = x, .y = y, .w = w, .label = quality, .action = EditorAction::Quality, .block = block.id});
  y += S(30);
  ui_.Select({.x = x,
              .y = y,
              .w = w,
              .label = std::to_string(block.vpColumns) + " per row",
              .action = EditorAction::VpColumns,
              .block = block.id});
  y += S(30);
  CheckRow(x, y,
           {.label = "Test pattern on all",
            .checked = block.allPattern,
            .action = EditorAction::AllPattern,
            .block = block.id});
  CheckRow(x, y,
           {.label = "Only the viewed projector",
            .checked = block.allSolo,
            .action = EditorAction::AllSolo,
            .block = block.id});
  // Counts the same list of projectors from which the layout makes one frame each; 0 without a
  // scene.
  const std::string note =
      "One frame per image \u2014 a rig counts once (" + std::to_string(sc.projectors.size()) + ").";
  y += ui_.Para(x, y, w, note, 10, ui_.palette.textMuted);
}

}  // namespace cinema::report
