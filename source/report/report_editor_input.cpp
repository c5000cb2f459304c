// The editor's input side: in-place text editing with the clipboard, hit
// regions, mouse, wheel and hover, and every action on the report.
#include "report/report_editor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cinema/dialogs.h>

namespace cinema {

namespace {

bool IsContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

std::size_t NextChar(std::string const& s, std::size_t pos) {
  if (pos >= s.size()) return s.size();
  ++pos;
  while (pos < s.size() && IsContinuation(static_cast<unsigned char>(s[pos]))) ++pos;
  return pos;
}

std::size_t PrevChar(std::string const& s, std::size_t pos) {
  if (pos == 0) return 0;
  pos = std::min(pos, s.size());
  --pos;
  while (pos > 0 && IsContinuation(static_cast<unsigned char>(s[pos]))) --pos;
  return pos;
}

// The candidate nearest to x among the character starts of [begin, end]; the
// earlier one on a tie. run holds the text's running widths; empty, every
// width is taken as zero.
std::size_t Nearest(std::string const& s, std::size_t begin, std::size_t end, double x, std::vector<double> const& run) {
  if (begin >= end) return begin;
  auto measure = [&](std::size_t p) { return run.empty() ? 0.0 : run[p] - run[begin]; };
  std::size_t best = begin;
  double bestDistance = std::abs(x);
  std::size_t p = begin;
  while (p < end) {
    p = NextChar(s, p);
    const double d = std::abs(x - measure(p));
    if (d < bestDistance) {
      best = p;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace

// ======================= text editing =======================

void RbEditor::BeginEdit(Hit const& hit) {
  std::string* value = Resolve(hit.field);
  if (!value) return;
  ClearEdit();
  editing = hit.field;
  editText = *value;
  editMultiline = hit.multiline;
  if (hit.fontSize > 0) {
    editTextX = hit.textX;
    editTextY = hit.textY;
    editWidth = hit.textWidth;
    editFace = hit.face;
    editSize = hit.fontSize;
    editPitch = hit.linePitch;
  } else {
    editTextX = hit.rect.x + S(8);
    editTextY = hit.rect.y + S(4);
    editWidth = hit.rect.w - S(16);
    editFace = hit.field.field == 7 ? RbFace::UiSemibold : RbFace::Ui;
    editSize = S(13);
    editPitch = S(18.85);
  }
  caret = anchor = value->size();
  caretOn = true;
  if (host) host->EditorFocus();
}

void RbEditor::CommitEdit() {
  if (editing.field != 0) ClearEdit();
}


void RbEditor::CancelEdit() {
  if (editing.field == 0) return;
  if (std::string* value = Resolve(editing); value && *value != editText) {
    *value = editText;
    Changed(-1);
  }
  ClearEdit();
}

bool RbEditor::Blink() {
  if (editing.field == 0) return false;
  caretOn = !caretOn;
  return true;
}

void RbEditor::DeleteSelection() {
  std::string* value = Resolve(editing);
  if (!value) return;
  const std::size_t lo = std::min({caret, anchor, value->size()});
  const std::size_t hi = std::min(std::max(caret, anchor), value->size());
  if (lo < hi) value->erase(lo, hi - lo);
  caret = anchor = lo;
}

void RbEditor::Insert(std::string const& text) {
  std::string* value = Resolve(editing);
  if (!value) return;
  std::string filtered;
  filtered.reserve(text.size());
  for (unsigned char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      filtered += editMultiline ? '\n' : ' ';
      continue;
    }
    // Control bytes, DEL among them, never enter the report.
    if (c < 32 || c == 127) continue;
    filtered += static_cast<char>(c);
  }
  // Invalid UTF-8 is replaced so that the text stays well formed.
  filtered = String(filtered).GetUtf8();
  if (filtered.empty()) return;
  DeleteSelection();
  caret = std::min(caret, value->size());
  value->insert(caret, filtered);
  caret = anchor = caret + filtered.size();
}

std::size_t RbEditor::CaretFromPoint(double x, double y) {
  std::string* value = Resolve(editing);
  if (!value || !canvas) return 0;
  const RbFace face = EditFace();
  const double size = EditSize();
  const std::vector<double> run = canvas->RunningWidths(*value, face, size);
  if (editMultiline) {
    auto lines = Wrap(*value, editWidth, face, size);
    const double pitch = EditLinePitch();
    int line = static_cast<int>(std::floor((y - editTextY) / pitch));
    line = std::clamp(line, 0, static_cast<int>(lines.size()) - 1);
    UiLine const& l = lines[static_cast<std::size_t>(line)];
    return Nearest(*value, l.begin, l.end, x - editTextX, run);
  }
  return Nearest(*value, 0, value->size(), x - editTextX + editScrollX, run);
}

void RbEditor::MoveLine(int direction, bool shift) {
  std::string* value = Resolve(editing);
  if (!value) return;
  // Before the first paint there is no canvas to measure with: lines are then
  // whole paragraphs and the caret goes to the start of one.
  auto lines = Wrap(*value, editWidth, EditFace(), EditSize());
  int line = 0;
  const double x = CaretX(*value, lines, caret, line);
  const int target = line + direction;
  if (target < 0) {
    caret = 0;
  } else if (target >= static_cast<int>(lines.size())) {
    caret = value->size();
  } else {
    UiLine const& l = lines[static_cast<std::size_t>(target)];
    const std::vector<double> run = canvas ? canvas->RunningWidths(*value, EditFace(), EditSize()) : std::vector<double>();
    caret = Nearest(*value, l.begin, l.end, x, run);
  }
  if (!shift) anchor = caret;
}

bool RbEditor::Key(int channel, int qualifiers, std::string const& text) {
  if (editing.field == 0) return false;
  std::string* value = Resolve(editing);
  if (!value) {
    ClearEdit();
    return false;
  }
  const std::string before = *value;
  const bool shift = (qualifiers & kQualShift) != 0;
  const bool ctrl = (qualifiers & kQualCtrl) != 0;
  caret = std::min(caret, value->size());
  anchor = std::min(anchor, value->size());
  const std::size_t lo = std::min(caret, anchor), hi = std::max(caret, anchor);
  const bool empty = lo >= hi;
  auto settle = [&] {
    if (!shift) anchor = caret;
  };

  switch (channel) {
    case kKeyBackspace:
      if (!empty) {
        DeleteSelection();
      } else if (caret > 0) {
        const std::size_t start = PrevChar(*value, caret);
        value->erase(start, caret - start);
        caret = anchor = start;
      }
      break;
    case kKeyDelete:
      if (!empty)
        DeleteSelection();
      else if (caret < value->size())
        value->erase(caret, NextChar(*value, caret) - caret);
      break;
    case kKeyLeft:
      if (empty || shift) {
        caret = PrevChar(*value, caret);
        settle();
      } else {
        caret = anchor = lo;
      }
      break;
    case kKeyRight:
      if (empty || shift) {
        caret = NextChar(*value, caret);
        settle();
      } else {
        caret = anchor = hi;
      }
      break;
    case kKeyUp:
    case kKeyDown:
      if (editMultiline) {
        MoveLine(channel == kKeyUp ? -1 : 1, shift);
      } else {
        caret = channel == kKeyUp ? 0 : value->size();
        settle();
      }
      break;
    case kKeyHome:
    case kKeyEnd:
      if (editMultiline) {
        auto lines = Wrap(*value, editWidth, EditFace(), EditSize());
        int line = 0;
        CaretX(*value, lines, caret, line);
        UiLine const& l = lines[static_cast<std::size_t>(line)];
        caret = channel == kKeyHome ? l.begin : l.end;
      } else {
        caret = channel == kKeyHome ? 0 : value->size();
      }
      settle();
      break;
    case kKeyEnter:
      if (editMultiline && !ctrl) {
        Insert("\n");
        break;
      }
      CommitEdit();
      return true;
    case kKeyTab:
      ClearEdit();
      return true;
    case kKeyEscape:
      CancelEdit();
      return true;
    default:
      if (ctrl) {
        if (channel == 'A' || channel == 'a') {
          anchor = 0;
          caret = value->size();
        } else if (channel == 'C' || channel == 'c' || channel == 'X' || channel == 'x') {
          if (!empty) {
            CopyStringToClipboard(String(value->substr(lo, hi - lo)));
            if (channel == 'X' || channel == 'x') DeleteSelection();
          }
        } else if (channel == 'V' || channel == 'v') {
          String pasted;
          if (GetStringFromClipboard(pasted)) Insert(pasted.GetUtf8());
        } else {
          return false;
        }
      } else {
        if (text.empty()) return false;
        Insert(text);
      }
      break;
  }
  caretOn = true;
  if (editing.field != 0) {
    std::string* now = Resolve(editing);
    if (now && *now != before) Changed(-1);
  }
  return true;
}

// ======================= mouse =======================

int RbEditor::HitAt(double x, double y) const {
  for (int i = static_cast<int>(hits.size()) - 1; i >= 0; --i)
    if (hits[static_cast<std::size_t>(i)].Contains(x, y)) return i;
  return -1;
}

void RbEditor::ScrollbarGeometry(int k, double& V, double& C, double& R, double& T, double& L, double& top) const {
  V = areaHeight;
  C = contentHeight[k];
  R = C - V;
  T = std::max(V * V / std::max(C, 1.0), S(26));
  L = std::max(V - T, 1.0);
  top = scroll[k] / std::max(R, 1.0) * L + areaTop;
}

bool RbEditor::MouseDown(double x, double y, bool doubleClick) {
  const int index = HitAt(x, y);
  const Hit* hit = index >= 0 ? &hits[static_cast<std::size_t>(index)] : nullptr;
  if (editing.field != 0 && !(hit && hit->kind == HitKind::Field && hit->field == editing)) ClearEdit();
  if (!hit) return false;
  const Hit h = *hit;  // actions may repaint nothing, but keep a stable copy
  switch (h.kind) {
    case HitKind::Button:
      if (!h.disabled) Act(h);
      return false;
    case HitKind::Check:
    case HitKind::Layout: Act(h); return false;
    case HitKind::Select: Popup(h); return false;
    case HitKind::Field: {
      if (!(editing.field != 0 && editing == h.field)) {
        BeginEdit(h);
      }
      caret = anchor = CaretFromPoint(x, y);
      if (doubleClick)
        if (std::string* value = Resolve(h.field)) {
          while (anchor > 0 && (*value)[anchor - 1] != ' ' && (*value)[anchor - 1] != '\n') --anchor;
          while (caret < value->size() && (*value)[caret] != ' ' && (*value)[caret] != '\n') ++caret;
        }
      caretOn = true;
      drag = 1;
      return true;
    }
    case HitKind::SheetScroll:
    case HitKind::PagesScroll: {
      const int k = h.kind == HitKind::SheetScroll ? 0 : 1;
      double V, C, R, T, L, top;
      ScrollbarGeometry(k, V, C, R, T, L, top);
      if (y >= top && y < top + T) {
        dragOffset = y - top;
      } else {
        scroll[k] = std::max(std::min(R, (y - areaTop - T / 2) / L * R), 0.0);
        ScrollbarGeometry(k, V, C, R, T, L, top);
        dragOffset = y - top;
      }
      drag = k == 0 ? 2 : 3;
      return true;
    }
  }
  return false;
}

bool RbEditor::MouseDrag(double x, double y) {
  if (drag == 1) {
    if (editing.field == 0) return false;
    const std::size_t c = CaretFromPoint(x, y);
    if (c == caret) return false;
    caret = c;
    return true;
  }
  if (drag == 2 || drag == 3) {
    const int k = drag - 2;
    double V, C, R, T, L, top;
    ScrollbarGeometry(k, V, C, R, T, L, top);
    const double next = std::max(std::min(std::max(R, 0.0), (y - dragOffset - areaTop) / std::max(V - T, 1.0) * R), 0.0);
    const bool changed = next != scroll[k];
    scroll[k] = next;
    return changed;
  }
  return false;
}

bool RbEditor::Wheel(double, double, double delta) {
  const int k = mode == 1 ? 1 : 0;
  const double next = std::max(std::min(std::max(contentHeight[k] - areaHeight, 0.0), scroll[k] - S(48) * delta), 0.0);
  const bool changed = next != scroll[k];
  scroll[k] = next;
  return changed;
}

bool RbEditor::Hover(double x, double y) {
  mouseX = x;
  mouseY = y;
  int found = -1;
  for (int i = static_cast<int>(hits.size()) - 1; i >= 0; --i) {
    Hit const& h = hits[static_cast<std::size_t>(i)];
    if (h.kind == HitKind::Button && !h.disabled && h.Contains(x, y)) {
      found = i;
      break;
    }
  }
  int key[4] = {0, 0, 0, -1};
  int option = 0;
  if (found >= 0) {
    Hit const& h = hits[static_cast<std::size_t>(found)];
    key[0] = h.action;
    key[1] = h.section;
    key[2] = h.block;
    key[3] = h.index;
    option = h.option;
  }
  const bool changed = !std::equal(key, key + 4, hoverKey) || option != hoverOption;
  std::copy(key, key + 4, hoverKey);
  hoverOption = option;
  hoverIndex = found;
  return changed;
}

// ======================= actions =======================

void RbEditor::Act(Hit const& hit) {
  if (!report || !scene) return;
  auto& sections = report->sections;
  switch (hit.action) {
    case 1: if (host) host->EditorCommand(RbCommand::Demo, 0); break;
    case 2: if (host) host->EditorCommand(RbCommand::Reload, 0); break;
    case 3: if (host) host->EditorCommand(RbCommand::RenderAll, 0); break;
    case 4: if (host) host->EditorCommand(RbCommand::ExportPdf, 0); break;
    case 5:
    case 6: {
      int i = 0;
      if (!FindSection(hit.section, &i)) break;
      const int j = hit.action == 5 ? i - 1 : i + 1;
      if (j < 0 || j >= static_cast<int>(sections.size())) break;
      std::swap(sections[static_cast<std::size_t>(i)], sections[static_cast<std::size_t>(j)]);
      Changed(-1);
      break;
    }
    case 7: {
      int i = 0;
      RbSection* s = FindSection(hit.section, &i);
      if (!s) break;
      std::vector<int> ids;
      for (RbBlock const& b : s->blocks) ids.push_back(b.id);
      sections.erase(sections.begin() + i);
      for (int id : ids) Changed(id);
      Changed(-1);
      break;
    }
    case 8: {
      RbSection* s = nullptr;
      int i = 0;
      if (!FindBlock(hit.block, &s, &i)) break;
      const int id = hit.block;
      s->blocks.erase(s->blocks.begin() + i);
      Changed(id);
      break;
    }
    case 9:
    case 10:
    case 11:
    case 12: {
      RbSection* s = FindSection(hit.section);
      if (!s) break;
      const RbBlock block = RbMakeBlock(*report, static_cast<RbBlockType>(hit.action - 9), *scene);
      auto at = s->blocks.end();
      if (hit.block != 0)
        at = std::find_if(s->blocks.begin(), s->blocks.end(), [&](RbBlock const& b) { return b.id == hit.block; });
      s->blocks.insert(at, block);
      selectedBlock = block.id;
      Changed(-1);
      break;
    }
    case 13: if (host) host->EditorCommand(RbCommand::RenderBlock, hit.block); break;
    case 14: {
      RbBlock* b = FindBlock(hit.block);
      if (!b || static_cast<int>(b->layout) == hit.option) break;
      b->layout = static_cast<RbLayout>(hit.option);
      Changed(b->id);
      break;
    }
    case 15:
    case 22: {
      RbBlock* b = FindBlock(hit.block);
      if (!b || hit.index < 0) break;
      std::vector<bool>& flags = hit.action == 15 ? b->pattern : b->solo;
      if (flags.size() < static_cast<std::size_t>(hit.index) + 1) flags.resize(static_cast<std::size_t>(hit.index) + 1, false);
      flags[static_cast<std::size_t>(hit.index)] = !flags[static_cast<std::size_t>(hit.index)];
      Changed(b->id);
      break;
    }
    case 16:
    case 23:
    case 33:
    case 34: {
      RbBlock* b = FindBlock(hit.block);
      if (!b) break;
      bool& flag = hit.action == 16 ? b->allPattern : hit.action == 23 ? b->allSolo
                                                     : hit.action == 33 ? b->expandStacks : b->flagRange;
      flag = !flag;
      Changed(b->id);
      break;
    }
    case 24: mode = 0; break;
    case 25:
      CommitEdit();
      mode = 1;
      selectedBlock = 0;
      break;
    case 26: {
      RbSection* s = FindSection(hit.section);
      if (!s) break;
      s->newPage = !s->newPage;
      Changed(-1);
      break;
    }
    case 27: selectedBlock = selectedBlock == hit.block ? 0 : hit.block; break;
    case 28:
    case 29: {
      RbSection* s = FindSection(hit.section);
      if (!s) break;
      auto it = std::find_if(s->blocks.begin(), s->blocks.end(), [&](RbBlock const& b) { return b.id == hit.block; });
      if (it == s->blocks.end()) break;
      const long c = it - s->blocks.begin();
      const long d = hit.action == 28 ? c - 1 : c + 1;
      if (d < 0 || d >= static_cast<long>(s->blocks.size())) break;
      std::swap(s->blocks[static_cast<std::size_t>(c)], s->blocks[static_cast<std::size_t>(d)]);
      Changed(-1);
      break;
    }
    case 30:
    case 31:
      CommitEdit();
      report->showHeader = hit.action == 30;
      Changed(-1);
      break;
    case 32: {
      RbSection s;
      s.id = report->nextId++;
      s.title = "New section";
      s.reserved = false;
      s.newPage = (hit.option & 2) != 0;
      s.blocks.push_back(RbMakeBlock(*report, RbBlockType::Text, *scene));
      if (hit.option & 1)
        sections.insert(sections.begin(), std::move(s));
      else
        sections.push_back(std::move(s));
      Changed(-1);
      break;
    }
    default: break;
  }
}

void RbEditor::Popup(Hit const& hit) {
  if (!host || !report || !scene) return;
  RbBlock* block = FindBlock(hit.block);
  if (!block) return;
  std::vector<std::string> entries;
  int current = -1;
  switch (hit.action) {
    case 17:
      entries = {"Viewport", "Realistic"};
      current = static_cast<int>(block->quality);
      break;
    case 18:
      for (int i = 0; i < 4; ++i) entries.push_back(RbRatioLabel(static_cast<RbRatio>(i)));
      current = static_cast<int>(block->ratio);
      break;
    case 19: {
      const std::string key = RbFrameCamera(*block, *scene, hit.index);
      for (std::size_t i = 0; i < scene->cameras.size(); ++i) {
        entries.push_back(scene->cameras[i].menu);
        if (current < 0 && scene->cameras[i].key == key) current = static_cast<int>(i);
      }
      break;
    }
    case 20:
      for (int i = 1; i <= 3; ++i) entries.push_back(std::to_string(i) + " per row");
      current = block->vpColumns - 1;
      break;
    case 21:
      for (int i = 0; i < 5; ++i) entries.push_back(RbTableSourceLabel(static_cast<RbTableSource>(i)));
      current = static_cast<int>(block->source);
      break;
    default: return;
  }
  BaseContainer menu;
  for (std::size_t i = 0; i < entries.size(); ++i)
    menu.SetString(kRbPopupFirstItem + static_cast<Int32>(i),
                   String(static_cast<int>(i) == current ? entries[i] + "&c&" : entries[i]));
  const int pick = host->EditorPopup(menu);
  if (pick < kRbPopupFirstItem) return;
  const int i = pick - kRbPopupFirstItem;
  if (i >= static_cast<int>(entries.size()) || i == current) return;
  switch (hit.action) {
    case 17: block->quality = static_cast<RbQuality>(i); Changed(block->id); break;
    case 18: block->ratio = static_cast<RbRatio>(i); Changed(block->id); break;
    case 19: {
      const std::size_t count = static_cast<std::size_t>(std::max(RbBlockFrameCount(*block, *scene), 0));
      while (block->cameras.size() < count) block->cameras.push_back("top");
      // A stale frame index (a hit from before a layout change) is refused.
      if (hit.index < 0 || static_cast<std::size_t>(hit.index) >= block->cameras.size()) break;
      block->cameras[static_cast<std::size_t>(hit.index)] = scene->cameras[static_cast<std::size_t>(i)].key;
      Changed(block->id);
      break;
    }
    case 20: block->vpColumns = i + 1; Changed(block->id); break;
    case 21: block->source = static_cast<RbTableSource>(i); Changed(-1); break;
    default: break;
  }
}

bool RbEditor::ActionCenter(std::string const& name, int n, double& x, double& y) const {
  const RbActionName* row = nullptr;
  for (RbActionName const& r : kNames)
    if (name == r.name) row = &r;
  if (!row) return false;
  int seen = 0;
  const Hit* candidate = nullptr;
  int candidateIndex = -1;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    Hit const& h = hits[i];
    const bool match = row->field != 0
                           ? h.kind == HitKind::Field && h.field.field == row->field
                           : h.kind != HitKind::Field && h.action == row->action && (row->option == -1 || h.option == row->option);
    if (!match) continue;
    if (seen++ == n) {
      candidate = &h;
      candidateIndex = static_cast<int>(i);
      break;
    }
  }
  if (!candidate) return false;
  const double left = std::max(candidate->rect.x, candidate->clip.x0) + 1;
  const double right = std::min(candidate->rect.x + candidate->rect.w, candidate->clip.x1) - 1;
  const double top = std::max(candidate->rect.y, candidate->clip.y0) + 1;
  const double bottom = std::min(candidate->rect.y + candidate->rect.h, candidate->clip.y1) - 1;
  if (right <= left || bottom <= top) return false;
  static const double kFractions[5] = {0.5, 0.95, 0.05, 0.75, 0.25};
  for (double fy : kFractions)
    for (double fx : kFractions) {
      const double px = left + fx * (right - left), py = top + fy * (bottom - top);
      if (HitAt(px, py) == candidateIndex) {
        x = px;
        y = py;
        return true;
      }
    }
  return false;
}

}  // namespace cinema
