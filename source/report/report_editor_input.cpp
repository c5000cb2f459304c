// The editor's input side: mouse, wheel and every action on the report.
#include "report/report_editor.h"

#include <algorithm>
#include <cmath>

#include "widgets/scrollbar.h"

namespace cinema {

using report::EditorAction;
using report::EditorDrag;
using report::EditorMode;

// ======================= mouse =======================

RbEditor::ThumbGeometry RbEditor::Thumb(int k) const {
  // Worked out afresh from the current scroll, so a caller that changes the scroll must call again
  // for the new top. The range is negative when the content is shorter than the view.
  ThumbGeometry g;
  g.visible = areaHeight;
  g.range = contentHeight[k] - g.visible;
  // The view's height serves both as the visible part and as the track. The content height is 0
  // until a view has been painted, hence the floor of 1.
  const auto span = widgets::ThumbAlong(g.visible, g.visible, std::max(contentHeight[k], 1.0), S(widgets::kLeastThumb));
  g.length = span.length;
  g.travel = span.travel;
  // Scroll maps linearly onto the travel, and the floor of 1 avoids dividing by zero when nothing
  // scrolls. With range 600, travel 240, areaTop 44 and scroll 300, the top is 300 / 600 * 240 +
  // 44 = 164.
  g.top = scroll[k] / std::max(g.range, 1.0) * g.travel + areaTop;
  return g;
}

// Returns true only when a drag has begun, for a text field or a scrollbar; MouseDrag then follows
// the kind stored in drag. Buttons, checks and menus finish their work here and return false.
bool RbEditor::MouseDown(double x, double y, bool doubleClick) {
  const int index = ui_.HitAt(x, y);
  const Hit* hit = index >= 0 ? &ui_.hits[static_cast<std::size_t>(index)] : nullptr;
  // A click anywhere but on the field being edited ends the edit first, even one that hits
  // nothing. A click on that same field keeps it open so that Click can work within it.
  if (fields_.Editing() && !(hit && hit->extra.kind == HitKind::Field && hit->extra.field == fields_.editing)) fields_.ClearEdit();
  if (!hit) return false;
  const Hit h = *hit;  // actions may repaint nothing, but keep a stable copy
  switch (h.extra.kind) {
    case HitKind::Button:
      if (!h.extra.disabled) Act(h);
      return false;
    case HitKind::Check:
    case HitKind::Layout: Act(h); return false;
    case HitKind::Select: Popup(h); return false;
    case HitKind::Field:
      fields_.Click(h, x, y, doubleClick);
      drag = EditorDrag::TextSelection;
      return true;
    case HitKind::SheetScroll:
    case HitKind::PagesScroll: {
      const int k = h.extra.kind == HitKind::SheetScroll ? 0 : 1;
      const ThumbGeometry g = Thumb(k);
      // Grabbing the thumb leaves the scroll alone and remembers where it was held, so it does not
      // jump on the first move.
      if (y >= g.top && y < g.top + g.length) {
        dragOffset_ = y - g.top;
      } else {
        // A click on the track centres the thumb under the pointer. With areaTop 44, length 160,
        // travel 240 and range 600, y = 244 gives (244 - 44 - 80) / 240 * 600 = 300. The outer max
        // makes 0 win when the range is negative.
        scroll[k] = std::max(std::min(g.range, (y - areaTop - g.length / 2) / g.travel * g.range), 0.0);
        // Needs a second Thumb call because g still has the old top. In the example the offset is
        // 244 - 164 = 80, half the thumb; near an end, where the scroll was clamped, it differs.
        dragOffset_ = y - Thumb(k).top;
      }
      drag = k == 0 ? EditorDrag::SheetThumb : EditorDrag::PagesThumb;
      return true;
    }
  }
  return false;
}

// Returns whether anything moved; a pointer beyond either end of the track leaves the scroll
// clamped and gives false.
bool RbEditor::MouseDrag(double x, double y) {
  if (drag == EditorDrag::TextSelection) return fields_.Drag(x, y);
  if (drag == EditorDrag::SheetThumb || drag == EditorDrag::PagesThumb) {
    const int k = drag == EditorDrag::SheetThumb ? 0 : 1;
    const ThumbGeometry g = Thumb(k);
    // The reverse of the mapping in Thumb. Held at offset 80 and dragged to y = 284, the example
    // thumb gives (284 - 80 - 44) / 240 * 600 = 400.
    const double next = std::max(std::min(std::max(g.range, 0.0), (y - dragOffset_ - areaTop) / g.travel * g.range), 0.0);
    const bool changed = next != scroll[k];
    scroll[k] = next;
    return changed;
  }
  return false;
}

// The pointer's position is ignored; the view shown decides which scroll moves. A positive delta
// scrolls up: with S(48) equal to 48, scroll 100 and delta 1 give 52, and delta 3 stops at 0. At
// an end the result is false.
bool RbEditor::Wheel(double, double, double delta) {
  const int k = mode == EditorMode::Pages ? 1 : 0;
  const double next = std::max(std::min(std::max(contentHeight[k] - areaHeight, 0.0), scroll[k] - S(48) * delta), 0.0);
  const bool changed = next != scroll[k];
  scroll[k] = next;
  return changed;
}

// ======================= actions =======================

void RbEditor::Act(Hit const& hit) {
  // The cases below, and ActOnSection, dereference both without testing again.
  if (!report_ || !scene_) return;
  switch (hit.action) {
    case EditorAction::Demo:
      if (host_) host_->EditorCommand(RbCommand::Demo, 0);
      break;
    case EditorAction::Reload:
      if (host_) host_->EditorCommand(RbCommand::Reload, 0);
      break;
    case EditorAction::RenderAll:
      if (host_) host_->EditorCommand(RbCommand::RenderAll, 0);
      break;
    case EditorAction::ExportPdf:
      if (host_) host_->EditorCommand(RbCommand::ExportPdf, 0);
      break;
    case EditorAction::SectionUp:
    case EditorAction::SectionDown:
    case EditorAction::SectionRemove:
    case EditorAction::SectionBreak:
    case EditorAction::AddSection: ActOnSection(hit); break;
    case EditorAction::BlockRemove: {
      RbSection* s = nullptr;
      int i = 0;
      // Confirms that the block still exists and yields the section and position the erase needs.
      if (!FindBlock(hit.extra.block, &s, &i)) break;
      const int id = hit.extra.block;
      s->blocks.erase(s->blocks.begin() + i);
      // Sent after the erase, so the host can no longer find this id in the report when it hears
      // of it.
      Changed(id);
      break;
    }
    case EditorAction::AddText:
    case EditorAction::AddRender:
    case EditorAction::AddTable:
    case EditorAction::AddAllVps: {
      RbSection* s = FindSection(hit.extra.section);
      if (!s) break;
      // AddedBlockType has a value for exactly the four actions of this case, so the dereference
      // holds. A further insert action needs an entry there too.
      const RbBlock block = RbMakeBlock(*report_, *report::AddedBlockType(hit.action), *scene_);
      // A block id of 0 appends; otherwise the new block goes in front of the one named. An id no
      // longer in the section makes find_if return the end, which appends as well.
      auto at = s->blocks.end();
      if (hit.extra.block != 0)
        at = std::find_if(s->blocks.begin(), s->blocks.end(), [&](RbBlock const& b) { return b.id == hit.extra.block; });
      s->blocks.insert(at, block);
      selectedBlock = block.id;
      Changed(-1);
      break;
    }
    case EditorAction::RenderBlock:
      if (host_) host_->EditorCommand(RbCommand::RenderBlock, hit.extra.block);
      break;
    case EditorAction::Layout:
    case EditorAction::Pattern:
    case EditorAction::Solo:
    case EditorAction::AllPattern:
    case EditorAction::AllSolo:
    case EditorAction::ExpandStacks:
    case EditorAction::FlagRange: SetBlockOption(hit); break;
    case EditorAction::ModeEdit: mode = EditorMode::Sheet; break;
    // The running edit is committed and the selection cleared before the pages replace the sheet;
    // going back to the sheet does neither.
    case EditorAction::ModePages:
      fields_.CommitEdit();
      mode = EditorMode::Pages;
      selectedBlock = 0;
      break;
    // Clicking the selected block again deselects it; 0 stands for no selection.
    case EditorAction::BlockSelect: selectedBlock = selectedBlock == hit.extra.block ? 0 : hit.extra.block; break;
    case EditorAction::BlockUp:
    case EditorAction::BlockDown: {
      RbSection* s = FindSection(hit.extra.section);
      if (!s) break;
      auto it = std::find_if(s->blocks.begin(), s->blocks.end(), [&](RbBlock const& b) { return b.id == hit.extra.block; });
      if (it == s->blocks.end()) break;
      const long c = it - s->blocks.begin();
      // Signed, so that moving the first block up gives -1 and is refused. Blocks trade places
      // only within their section. The id moves with the block, so the selection stays on the same
      // one.
      const long d = hit.action == EditorAction::BlockUp ? c - 1 : c + 1;
      if (d < 0 || d >= static_cast<long>(s->blocks.size())) break;
      std::swap(s->blocks[static_cast<std::size_t>(c)], s->blocks[static_cast<std::size_t>(d)]);
      Changed(-1);
      break;
    }
    case EditorAction::HeaderAdd:
    case EditorAction::HeaderRemove:
      fields_.CommitEdit();
      report_->showHeader = hit.action == EditorAction::HeaderAdd;
      Changed(-1);
      break;
    default: break;
  }
}

// Reached only through Act, which has made sure of the report and the scene.
void RbEditor::ActOnSection(Hit const& hit) {
  auto& sections = report_->sections;
  switch (hit.action) {
    case EditorAction::SectionUp:
    case EditorAction::SectionDown: {
      int i = 0;
      if (!FindSection(hit.extra.section, &i)) break;
      const int j = hit.action == EditorAction::SectionUp ? i - 1 : i + 1;
      // The first section cannot go up nor the last one down: of three, index 2 moved down would
      // be 3.
      if (j < 0 || j >= static_cast<int>(sections.size())) break;
      std::swap(sections[static_cast<std::size_t>(i)], sections[static_cast<std::size_t>(j)]);
      Changed(-1);
      break;
    }
    case EditorAction::SectionRemove: {
      int i = 0;
      RbSection* s = FindSection(hit.extra.section, &i);
      if (!s) break;
      // Collected first because s no longer refers to this section after the erase. The host then
      // hears of each removed block, and last of the structural change.
      std::vector<int> ids;
      for (RbBlock const& b : s->blocks) ids.push_back(b.id);
      sections.erase(sections.begin() + i);
      for (int id : ids) Changed(id);
      Changed(-1);
      break;
    }
    case EditorAction::SectionBreak: {
      RbSection* s = FindSection(hit.extra.section);
      if (!s) break;
      s->newPage = !s->newPage;
      Changed(-1);
      break;
    }
    case EditorAction::AddSection: {
      RbSection s;
      s.id = report_->nextId++;
      s.title = "New section";
      s.reserved = false;
      // The option is a pair of bits: 2 starts a new page, 1 inserts at the top. So 3 is a new
      // page at the top, and 0 a plain section at the end.
      s.newPage = (hit.extra.option & 2) != 0;
      s.blocks.push_back(RbMakeBlock(*report_, RbBlockType::Text, *scene_));
      if (hit.extra.option & 1)
        sections.insert(sections.begin(), std::move(s));
      else
        sections.push_back(std::move(s));
      Changed(-1);
      break;
    }
    default: break;
  }
}

// Each option reports its block's id rather than -1, marking that block's rendered pictures as
// stale.
void RbEditor::SetBlockOption(Hit const& hit) {
  switch (hit.action) {
    case EditorAction::Layout: {
      RbBlock* b = FindBlock(hit.extra.block);
      // Picking the layout already in use is dropped, so it does not make the pictures stale.
      if (!b || static_cast<int>(b->layout) == hit.extra.option) break;
      b->layout = static_cast<RbLayout>(hit.extra.option);
      Changed(b->id);
      break;
    }
    case EditorAction::Pattern:
    case EditorAction::Solo: {
      RbBlock* b = FindBlock(hit.extra.block);
      if (!b || hit.extra.index < 0) break;
      std::vector<bool>& flags = hit.action == EditorAction::Pattern ? b->pattern : b->solo;
      // Flags are stored only as far as one was ever toggled. Index 4 on a vector of two grows it
      // to five, the added ones false, and then turns the last one on.
      if (flags.size() < static_cast<std::size_t>(hit.extra.index) + 1) flags.resize(static_cast<std::size_t>(hit.extra.index) + 1, false);
      flags[static_cast<std::size_t>(hit.extra.index)] = !flags[static_cast<std::size_t>(hit.extra.index)];
      Changed(b->id);
      break;
    }
    case EditorAction::AllPattern:
    case EditorAction::AllSolo:
    case EditorAction::ExpandStacks:
    case EditorAction::FlagRange: {
      RbBlock* b = FindBlock(hit.extra.block);
      if (!b) break;
      // The last branch takes whatever is not named before it, so an action added to this case
      // needs its own branch or it would toggle flagRange.
      bool& flag = hit.action == EditorAction::AllPattern     ? b->allPattern
                   : hit.action == EditorAction::AllSolo      ? b->allSolo
                   : hit.action == EditorAction::ExpandStacks ? b->expandStacks
                                                              : b->flagRange;
      flag = !flag;
      Changed(b->id);
      break;
    }
    default: break;
  }
}

// Builds the entries and the current choice, lets the host show them, then maps the picked id back
// to an index. The second switch must handle every action the first one accepts.
void RbEditor::Popup(Hit const& hit) {
  if (!host_ || !report_ || !scene_) return;
  RbBlock* block = FindBlock(hit.extra.block);
  if (!block) return;
  std::vector<std::string> entries;
  // Stays -1 when no entry matches; then nothing is marked and any entry picked counts as a
  // change.
  int current = -1;
  switch (hit.action) {
    case EditorAction::Quality:
      // The entries must follow the order of RbQuality, because the index is cast to and from it.
      entries = {"Viewport", "Realistic"};
      current = static_cast<int>(block->quality);
      break;
    case EditorAction::Ratio:
      for (int i = 0; i < 4; ++i) entries.push_back(RbRatioLabel(static_cast<RbRatio>(i)));
      current = static_cast<int>(block->ratio);
      break;
    case EditorAction::Camera: {
      const std::string key = RbFrameCamera(*block, *scene_, hit.extra.index);
      for (std::size_t i = 0; i < scene_->cameras.size(); ++i) {
        entries.push_back(scene_->cameras[i].menu);
        // The first camera with the key wins if several share it.
        if (current < 0 && scene_->cameras[i].key == key) current = static_cast<int>(i);
      }
      break;
    }
    case EditorAction::VpColumns:
      for (int i = 1; i <= 3; ++i) entries.push_back(std::to_string(i) + " per row");
      // The menu counts from 0 and the columns from 1: two per row marks entry 1, and picking
      // entry 2 stores 3.
      current = block->vpColumns - 1;
      break;
    case EditorAction::Source:
      for (int i = 0; i < 5; ++i) entries.push_back(RbTableSourceLabel(static_cast<RbTableSource>(i)));
      current = static_cast<int>(block->source);
      break;
    default: return;
  }
  BaseContainer menu;
  for (std::size_t i = 0; i < entries.size(); ++i)
    menu.SetString(kRbPopupFirstItem + static_cast<Int32>(i),
                   String(static_cast<int>(i) == current ? entries[i] + "&c&" : entries[i]));
  const int pick = host_->EditorPopup(menu);
  if (pick < kRbPopupFirstItem) return;
  const int i = pick - kRbPopupFirstItem;
  // An id past the entries, or the choice already set, changes nothing and is not reported.
  if (i >= static_cast<int>(entries.size()) || i == current) return;
  switch (hit.action) {
    case EditorAction::Quality:
      block->quality = static_cast<RbQuality>(i);
      Changed(block->id);
      break;
    case EditorAction::Ratio:
      block->ratio = static_cast<RbRatio>(i);
      Changed(block->id);
      break;
    case EditorAction::Camera: {
      // Clamped before the cast, since a negative count would become a huge size. The list is then
      // filled with "top" up to the frame count, so that a later frame can be set before the
      // earlier ones.
      const std::size_t count = static_cast<std::size_t>(std::max(RbBlockFrameCount(*block, *scene_), 0));
      while (block->cameras.size() < count) block->cameras.push_back("top");
      // A stale frame index (a hit from before a layout change) is refused.
      if (hit.extra.index < 0 || static_cast<std::size_t>(hit.extra.index) >= block->cameras.size()) break;
      // The key is stored, not the menu position, so the choice does not depend on the order of
      // the cameras.
      block->cameras[static_cast<std::size_t>(hit.extra.index)] = scene_->cameras[static_cast<std::size_t>(i)].key;
      Changed(block->id);
      break;
    }
    case EditorAction::VpColumns:
      block->vpColumns = i + 1;
      Changed(block->id);
      break;
    case EditorAction::Source:
      block->source = static_cast<RbTableSource>(i);
      // Reported as a structural change, unlike the other choices, which mark the block's pictures
      // as stale.
      Changed(-1);
      break;
    default: break;
  }
}

}  // namespace cinema
