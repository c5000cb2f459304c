// The report's text fields: painting and in-place editing.
#include "report/report_text_fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cinema/dialogs.h>

#include "report/report_editor.h"
#include "widgets/field.h"

namespace cinema::report {

namespace {

// Positions are byte offsets. The result is the start of the following character, or the size of
// the text when there is none, so a loop over it ends.
std::size_t NextChar(std::string const& s, std::size_t pos) {
  if (pos >= s.size()) return s.size();
  ++pos;
  while (pos < s.size() && IsContinuation(static_cast<unsigned char>(s[pos]))) ++pos;
  return pos;
}

std::size_t PrevChar(std::string const& s, std::size_t pos) {
  if (pos == 0) return 0;
  // A position past the end counts as the end, so the step back lands on the last character.
  pos = std::min(pos, s.size());
  --pos;
  while (pos > 0 && IsContinuation(static_cast<unsigned char>(s[pos]))) --pos;
  return pos;
}

// The candidate nearest to x among the character starts of [begin, end]; the
// earlier one on a tie. run holds the text's running widths; empty, every
// width is taken as zero.
std::size_t Nearest(std::string const& s, std::size_t begin, std::size_t end, double x,
                    std::vector<double> const& run) {
  // Without widths every stop lies at 0, as far as the first.
  if (run.empty()) return begin;
  const double* widths = run.data();
  // Running widths count from the start of the whole text, x from the start of the line. With 120
  // at begin and 150 at p, the stop lies at 30.
  const double origin = widths[begin];
  return widgets::NearestOf(
      begin, end, [&s](std::size_t p) { return NextChar(s, p); },
      [widths, origin, x](std::size_t p) { return std::abs(x - (widths[p] - origin)); });
}

}  // namespace

// Either pointer may be null; Resolve and Changed test for it. The edit is dropped because its
// reference and saved text belong to the report bound before.
void TextFields::Bind(RbReport* report, RbEditorHost* host) {
  report_ = report;
  host_ = host;
  ClearEdit();
}

void TextFields::Changed() {
  if (host_) host_->EditorChanged(-1);
}

// Leaves the report's text as it stands: typing has already gone into it. Face, size and pitch
// keep old values, which BeginEdit sets again before the next edit.
void TextFields::ClearEdit() {
  editing = FieldRef{};
  editText.clear();
  caret = anchor = 0;
  editMultiline = false;
  editTextX = editTextY = editWidth = 0.0;
  editScrollX = editScrollY = 0.0;
}

// Finds the string afresh on each call by id, so an edit survives a reordering of sections or
// blocks and resolves to null once its target is gone. Use the pointer at once and do not store
// it.
std::string* TextFields::Resolve(FieldRef const& ref) const {
  if (!report_) return nullptr;
  RbMeta& m = report_->meta;
  switch (ref.field) {
    case 1: return &m.title;
    case 2: return &m.place;
    case 3: return &m.client;
    case 4: return &m.dates;
    case 5: return &m.version;
    case 6: return &m.summary;
    case 7:
      for (RbSection& s : report_->sections)
        if (s.id == ref.section) return &s.title;
      return nullptr;
    // Text and caption share one search, by block id alone; ref.section plays no part here.
    case 8:
    case 9:
      for (RbSection& s : report_->sections)
        for (RbBlock& b : s.blocks)
          if (b.id == ref.block) return ref.field == 8 ? &b.text : &b.caption;
      return nullptr;
    default: return nullptr;
  }
}

void TextFields::Input(double x, double y, double w, FieldRef ref, const char* placeholder, bool bold) {
  const PaperStyleState style = ui_.paper;
  // The paper style holds for one field. It is cleared before the early return, so that a
  // measuring pass does not pass it on to the next field.
  ui_.paper = PaperStyleState{};
  if (ui_.measuring || !ui_.canvas) return;
  const bool onPaper = style.active;
  const RbFace face = onPaper ? style.face : (bold ? RbFace::UiSemibold : RbFace::Ui);
  const double size = onPaper ? style.size * ui_.uiScale : ui_.S(13);
  const double h = onPaper ? ui_.S(2) + Round(style.lineFactor * size) : ui_.S(24);
  const double m = onPaper ? ui_.S(3) : ui_.S(8);
  const maxon::Vec3 textColour = onPaper ? style.colour : ui_.palette.text;
  const double tx = x + m, iw = w - 2 * m;
  Hit& hit = ui_.AddHit(HitKind::Field, x, y, w, h);
  // The hit carries the layout as painted, from which BeginEdit can place the caret before the
  // field is painted again.
  hit.extra.field = ref;
  hit.extra.textX = tx;
  hit.extra.textY = y;
  hit.extra.textWidth = iw;
  hit.extra.face = face;
  hit.extra.fontSize = size;
  hit.extra.linePitch = h;
  std::string* value = Resolve(ref);
  // Field 0 stands for no edit, so it must not match a reference that is itself 0.
  const bool edited = editing.field != 0 && editing == ref;
  if (onPaper) {
    if (edited) {
      ui_.canvas->Fill(x, y, w, h, {1, 1, 1});
      ui_.canvas->Outline(x, y, w, h, ui_.palette.accent, 1.0);
    } else if (ui_.mouseX >= x && ui_.mouseX < x + w && ui_.mouseY >= y && ui_.mouseY < y + h) {
      ui_.canvas->Outline(x, y, w, h, kPaperRule, 1.0);
    }
  } else {
    ui_.canvas->Fill(x, y, w, h, ui_.palette.well);
    ui_.canvas->Outline(x, y, w, h, edited ? ui_.palette.accent : ui_.palette.border, 1.0);
  }
  const double baseline = RbCanvas::Baseline(y, h, face, size);
  ui_.canvas->PushClip(tx, y + ui_.S(1), iw, h - ui_.S(2));
  if (value && (edited || !value->empty())) {
    if (edited) {
      // Each paint renews the geometry of the edit, so that CaretFromPoint still agrees with the
      // screen after the field has moved or changed its width or scale.
      editMultiline = false;
      editTextX = tx;
      editTextY = y;
      editWidth = iw;
      editFace_ = face;
      editSize_ = size;
      editPitch_ = h;
      const std::size_t len = value->size();
      auto widthTo = [&](std::size_t n) {
        return ui_.canvas->TextWidth(value->substr(0, std::min(n, len)), face, size);
      };
      const double cw = widthTo(caret);
      // Scrolls just far enough to show the caret. With 200 of width, a margin of 2 and the caret
      // at 260, the scroll becomes 62 and the caret shows at 198; moved back to 40, it pulls the
      // scroll to 40.
      if (cw - editScrollX > iw - ui_.S(2)) editScrollX = cw - iw + ui_.S(2);
      if (cw < editScrollX) editScrollX = cw;
      const std::size_t lo = std::min(caret, anchor), hi = std::max(caret, anchor);
      // Declared outside the condition because the ink pass below clips to the same band.
      double a = 0.0, b = 0.0;
      if (lo < hi) {
        a = tx - editScrollX + widthTo(lo);
        b = tx - editScrollX + widthTo(hi);
        ui_.canvas->Fill(a, y + ui_.S(4), b - a, h - ui_.S(8), onPaper ? kPaperSelection : ui_.palette.selection);
      }
      ui_.canvas->Text(tx - editScrollX, baseline, *value, face, size, textColour);
      if (onPaper && lo < hi) {
        // Selected text on the paper in ink, so that it reads on the band.
        ui_.canvas->PushClip(a, y, b - a, h);
        // The whole string is drawn again from the same origin and the clip cuts it to the band,
        // so both passes line up glyph for glyph.
        ui_.canvas->Text(tx - editScrollX, baseline, *value, face, size, kPaperInk);
        ui_.canvas->PopClip();
      }
      if (caretOn)
        ui_.canvas->Fill(tx - editScrollX + cw, y + ui_.S(2), std::max(ui_.uiScale, 1.0), h - ui_.S(4), textColour);
    } else {
      ui_.canvas->Text(tx, baseline, *value, face, size, textColour);
    }
  } else if (placeholder) {
    // Reached when the field is empty and not being edited, or when its reference resolves to
    // nothing.
    ui_.canvas->Text(tx, baseline, placeholder, face, size, onPaper ? kPaperRule : ui_.palette.textFaint);
  }
  ui_.canvas->PopClip();
}

double TextFields::LabeledInput(double x, double y, double w, const char* label, FieldRef ref) {
  ui_.CapLine(x, y, label ? label : "", ui_.palette.textMuted);
  // Forces the themed look on Input, whose height there is 24; with the offset of 17.5 that makes
  // the 41.5 returned.
  ui_.paper = PaperStyleState{};
  Input(x, y + ui_.S(17.5), w, ref, nullptr, false);
  return ui_.S(41.5);
}

double TextFields::CaretX(std::string const& text, std::vector<UiLine> const& lines, std::size_t pos, int& line) const {
  line = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].begin <= pos) line = static_cast<int>(i);
  if (lines.empty() || !ui_.canvas) return 0.0;
  UiLine const& l = lines[line];
  const std::size_t stop = std::min(std::min(l.end, pos), text.size());
  if (stop <= l.begin) return 0.0;
  return ui_.canvas->TextWidth(text.substr(l.begin, stop - l.begin), editFace_, editSize_);
}

double TextFields::Textarea(double x, double y, double w, FieldRef ref, const char* placeholder) {
  const PaperStyleState style = ui_.paper;
  ui_.paper = PaperStyleState{};
  const bool onPaper = style.active;
  const RbFace face = onPaper ? style.face : RbFace::Ui;
  const double size = onPaper ? style.size * ui_.uiScale : ui_.S(13);
  const double m = onPaper ? ui_.S(3) : ui_.S(8);
  const double ww = w - 2 * m;
  const double L = onPaper ? Round(style.lineFactor * size) : Round(1.45 * size);
  const maxon::Vec3 textColour = onPaper ? style.colour : ui_.palette.text;
  std::string* found = Resolve(ref);
  static const std::string kEmpty;
  std::string const& value = found ? *found : kEmpty;
  auto lines = ui_.Wrap(value, ww, face, size);
  // On the paper the box grows with its lines and is at least one line high; elsewhere the height
  // is fixed and longer text scrolls. A measuring pass needs this value, so wrapping comes before
  // the early return.
  const double H = onPaper ? ui_.S(2) + std::max(lines.size() * L, L) : ui_.S(64);
  if (ui_.measuring || !ui_.canvas) return H;
  // The hit's textY depends on the scroll, which is settled further down; the index finds the hit
  // again then.
  const std::size_t hitIndex = ui_.hits.Size();
  Hit& hit = ui_.AddHit(HitKind::Field, x, y, w, H);
  hit.extra.field = ref;
  hit.extra.multiline = true;
  hit.extra.textX = x + m;
  hit.extra.textWidth = ww;
  hit.extra.face = face;
  hit.extra.fontSize = size;
  hit.extra.linePitch = L;
  const bool edited = editing.field != 0 && editing == ref;
  if (onPaper) {
    if (edited) {
      ui_.canvas->Fill(x, y, w, H, {1, 1, 1});
      ui_.canvas->Outline(x, y, w, H, ui_.palette.accent, 1.0);
    } else if (ui_.mouseX >= x && ui_.mouseX < x + w && ui_.mouseY >= y && ui_.mouseY < y + H) {
      ui_.canvas->Outline(x, y, w, H, kPaperRule, 1.0);
    }
  } else {
    ui_.canvas->Fill(x, y, w, H, ui_.palette.well);
    ui_.canvas->Outline(x, y, w, H, edited ? ui_.palette.accent : ui_.palette.border, 1.0);
  }
  int caretLine = 0;
  double caretX = 0.0;
  if (edited) {
    editFace_ = face;
    editSize_ = size;
    editPitch_ = L;
    caretX = CaretX(value, lines, caret, caretLine);
    const double caretTop = caretLine * L, room = H - ui_.S(8);
    if (caretTop - editScrollY > room - L) editScrollY = caretTop - room + L;
    if (caretTop < editScrollY) editScrollY = caretTop;
  }
  const double scrollY = edited ? editScrollY : 0.0;
  ui_.canvas->PushClip(x + ui_.S(1), y + ui_.S(1), w - ui_.S(2), H - ui_.S(2));
  const double tx = x + m;
  const double oy = y + (onPaper ? ui_.S(1) : ui_.S(4)) - scrollY;
  // The scroll is already inside this origin, so CaretFromPoint divides the distance from it by
  // the pitch and must not add editScrollY again.
  ui_.hits[hitIndex].extra.textY = oy;
  if (!value.empty() || edited) {
    const std::size_t lo = std::min(caret, anchor), hi = std::max(caret, anchor);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const double ly = oy + i * L;
      // Lines wholly outside the box are skipped before any measuring or drawing.
      if (ly > y + H || ly + L < y) continue;
      UiLine const& l = lines[i];
      Rect band;
      if (edited && lo < hi && l.begin < hi && l.end >= lo) {
        const double x0 = lo > l.begin ? ui_.canvas->TextWidth(value.substr(l.begin, lo - l.begin), face, size) : 0.0;
        const std::size_t stop = std::min(l.end, hi);
        double x1 = ui_.canvas->TextWidth(value.substr(l.begin, stop - l.begin), face, size);
        // A selection that runs past the end of the line gets a small extra width. It shows that
        // the break is included and gives an empty line a visible band.
        if (hi > l.end) x1 += ui_.S(4);
        ui_.canvas->Fill(tx + x0, ly, x1 - x0, L, onPaper ? kPaperSelection : ui_.palette.selection);
        band = {tx + x0, ly, x1 - x0, L};
      }
      const std::string text = value.substr(l.begin, l.end - l.begin);
      ui_.canvas->Text(tx, RbCanvas::Baseline(ly, L, face, size), text, face, size, textColour);
      if (onPaper && band.w > 0) {
        // Selected text on the paper in ink, so that it reads on the band.
        ui_.canvas->PushClip(band.x, band.y, band.w, band.h);
        ui_.canvas->Text(tx, RbCanvas::Baseline(ly, L, face, size), text, face, size, kPaperInk);
        ui_.canvas->PopClip();
      }
    }
    if (edited) {
      editMultiline = true;
      editTextX = tx;
      editTextY = oy;
      editWidth = ww;
      // On the paper the caret takes the text's ink: the theme's text colour
      // may be as light as the paper.
      if (caretOn)
        ui_.canvas->Fill(tx + caretX, oy + caretLine * L + ui_.S(1), std::max(ui_.uiScale, 1.0), L - ui_.S(2),
                         onPaper ? textColour : ui_.palette.text);
    }
  } else if (placeholder) {
    ui_.canvas->Text(tx, RbCanvas::Baseline(oy, L, face, size), placeholder, face, size,
                     onPaper ? kPaperRule : ui_.palette.textFaint);
  }
  ui_.canvas->PopClip();
  return H;
}

// ======================= editing =======================

void TextFields::BeginEdit(Hit const& hit) {
  // Resolved before the old edit is cleared: a hit whose target is gone leaves the current edit
  // running.
  std::string* value = Resolve(hit.extra.field);
  if (!value) return;
  ClearEdit();
  editing = hit.extra.field;
  // The copy CancelEdit puts back. Keys change the report's own string directly, so this is what
  // remains of the old text.
  editText = *value;
  editMultiline = hit.extra.multiline;
  // A painted field supplies its real metrics. Otherwise they are derived from the hit's box with
  // the themed insets; the pitch 18.85 is 1.45 times 13, the factor Textarea uses off the paper.
  if (hit.extra.fontSize > 0) {
    editTextX = hit.extra.textX;
    editTextY = hit.extra.textY;
    editWidth = hit.extra.textWidth;
    editFace_ = hit.extra.face;
    editSize_ = hit.extra.fontSize;
    editPitch_ = hit.extra.linePitch;
  } else {
    editTextX = hit.x0 + ui_.S(8);
    editTextY = hit.y0 + ui_.S(4);
    editWidth = hit.Width() - ui_.S(16);
    editFace_ = hit.extra.field.field == 7 ? RbFace::UiSemibold : RbFace::Ui;
    editSize_ = ui_.S(13);
    editPitch_ = ui_.S(18.85);
  }
  caret = anchor = value->size();
  caretOn = true;
  if (host_) host_->EditorFocus();
}

// Nothing is written or announced here, because Key has reported each change as it was made.
void TextFields::CommitEdit() {
  if (editing.field != 0) ClearEdit();
}

void TextFields::CancelEdit() {
  if (editing.field == 0) return;
  // Restoring comes before ClearEdit, which would empty both the reference and the saved text. The
  // host hears of it only if the text really differs.
  if (std::string* value = Resolve(editing); value && *value != editText) {
    *value = editText;
    Changed();
  }
  ClearEdit();
}

// The result tells the caller whether the caret state changed; without an edit there is nothing to
// toggle.
bool TextFields::Blink() {
  if (editing.field == 0) return false;
  caretOn = !caretOn;
  return true;
}

void TextFields::DeleteSelection() {
  std::string* value = Resolve(editing);
  if (!value) return;
  // Both ends are held to the text's size, as erase throws for a start beyond it. With nothing
  // selected the text stays and caret and anchor still meet at lo.
  const std::size_t lo = std::min({caret, anchor, value->size()});
  const std::size_t hi = std::min(std::max(caret, anchor), value->size());
  if (lo < hi) value->erase(lo, hi - lo);
  caret = anchor = lo;
}

// Filters the text, then replaces the selection with it. "a\r\nb" enters a multiline field as
// "a\nb" and a single line as "a b"; a tab is dropped with the other control bytes.
void TextFields::Insert(std::string const& text) {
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
  // Tested before the selection is deleted, so input that filters down to nothing does not cost
  // the user the selected text.
  if (filtered.empty()) return;
  DeleteSelection();
  caret = std::min(caret, value->size());
  value->insert(caret, filtered);
  caret = anchor = caret + filtered.size();
}

std::size_t TextFields::CaretFromPoint(double x, double y) const {
  std::string* value = Resolve(editing);
  if (!value || !ui_.canvas) return 0;
  const RbFace face = editFace_;
  const double size = editSize_;
  const std::vector<double> run = ui_.canvas->RunningWidths(*value, face, size);
  if (editMultiline) {
    auto lines = ui_.Wrap(*value, editWidth, face, size);
    const double pitch = editPitch_;
    int line = static_cast<int>(std::floor((y - editTextY) / pitch));
    // A point above or below the text takes the first or last line, so a drag may leave the field
    // and still select.
    line = std::clamp(line, 0, static_cast<int>(lines.size()) - 1);
    UiLine const& l = lines[static_cast<std::size_t>(line)];
    return Nearest(*value, l.begin, l.end, x - editTextX, run);
  }
  // The single line is painted shifted left by editScrollX, so the scroll is added to get back to
  // a position in the text.
  return Nearest(*value, 0, value->size(), x - editTextX + editScrollX, run);
}

void TextFields::MoveLine(int direction, bool shift) {
  std::string* value = Resolve(editing);
  if (!value) return;
  // Before the first paint there is no canvas to measure with: lines are then
  // whole paragraphs and the caret goes to the start of one.
  auto lines = ui_.Wrap(*value, editWidth, editFace_, editSize_);
  int line = 0;
  // The column is measured from the present caret on each move and not remembered: after passing a
  // short line the caret stays at that line's smaller x.
  const double x = CaretX(*value, lines, caret, line);
  const int target = line + direction;
  // Up from the first line goes to the start of the text, down from the last line to its end.
  if (target < 0) {
    caret = 0;
  } else if (target >= static_cast<int>(lines.size())) {
    caret = value->size();
  } else {
    UiLine const& l = lines[static_cast<std::size_t>(target)];
    const std::vector<double> run =
        ui_.canvas ? ui_.canvas->RunningWidths(*value, editFace_, editSize_) : std::vector<double>();
    caret = Nearest(*value, l.begin, l.end, x, run);
  }
  if (!shift) anchor = caret;
}

// Applies one key to the edited string. True means the key was used; false leaves it to the
// caller, as with no edit running, an unknown Ctrl combination or a key without text.
bool TextFields::Key(int channel, int qualifiers, std::string const& text) {
  if (editing.field == 0) return false;
  std::string* value = Resolve(editing);
  if (!value) {
    ClearEdit();
    return false;
  }
  // Compared with the text after the key, so that the host is told once per key whichever branch
  // made the change, and not at all for mere caret moves.
  const std::string before = *value;
  const bool shift = (qualifiers & kQualShift) != 0;
  const bool ctrl = (qualifiers & kQualCtrl) != 0;
  // The text may have become shorter since the last key, and the branches below use both positions
  // as offsets into it.
  caret = std::min(caret, value->size());
  anchor = std::min(anchor, value->size());
  const std::size_t lo = std::min(caret, anchor), hi = std::max(caret, anchor);
  const bool empty = lo >= hi;
  // With Shift the anchor stays put and the selection grows or shrinks; without it the selection
  // collapses onto the caret.
  auto settle = [&] {
    if (!shift) anchor = caret;
  };

  switch (channel) {
    case kKeyBackspace:
      if (!empty) {
        DeleteSelection();
      } else if (caret > 0) {
        // Removes a whole character: for a two-byte "é" before the caret, start lies two bytes
        // back.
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
        // Without Shift, an arrow on a selection moves to that edge of it and does not step a
        // further character.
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
        auto lines = ui_.Wrap(*value, editWidth, editFace_, editSize_);
        int line = 0;
        // Called for the line number it sets; the returned x is not needed.
        CaretX(*value, lines, caret, line);
        UiLine const& l = lines[static_cast<std::size_t>(line)];
        caret = channel == kKeyHome ? l.begin : l.end;
      } else {
        caret = channel == kKeyHome ? 0 : value->size();
      }
      settle();
      break;
    case kKeyEnter:
      // Enter breaks the line in a multiline field; with Ctrl, or in a single line, it ends the
      // edit.
      if (editMultiline && !ctrl) {
        Insert("\n");
        break;
      }
      CommitEdit();
      return true;
    case kKeyTab: ClearEdit(); return true;
    case kKeyEscape: CancelEdit(); return true;
    default:
      if (ctrl) {
        if (channel == 'A' || channel == 'a') {
          anchor = 0;
          caret = value->size();
        } else if (channel == 'C' || channel == 'c' || channel == 'X' || channel == 'x') {
          if (!empty) {
            // The selection is copied before a cut deletes it, as lo and hi refer to the text
            // still intact.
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
  // A handled key shows the caret at once instead of leaving it in the dark half of its blink.
  caretOn = true;
  if (editing.field != 0) {
    std::string* now = Resolve(editing);
    if (now && *now != before) Changed();
  }
  return true;
}

void TextFields::Click(Hit const& h, double x, double y, bool doubleClick) {
  // A click in the field already being edited keeps the saved text, so Escape still goes back to
  // the state at the start of the edit.
  if (!(editing.field != 0 && editing == h.extra.field)) {
    BeginEdit(h);
  }
  // Must follow BeginEdit, which supplies the field and geometry that CaretFromPoint reads.
  caret = anchor = CaretFromPoint(x, y);
  // Widens to the run between spaces or line breaks, punctuation included: in "to the end" a hit
  // at 4 gives anchor 3 and caret 6. Going by bytes is sound, since neither separator occurs
  // inside a multibyte UTF-8 character.
  if (doubleClick)
    if (std::string* value = Resolve(h.extra.field)) {
      while (anchor > 0 && (*value)[anchor - 1] != ' ' && (*value)[anchor - 1] != '\n') --anchor;
      while (caret < value->size() && (*value)[caret] != ' ' && (*value)[caret] != '\n') ++caret;
    }
  caretOn = true;
}

bool TextFields::Drag(double x, double y) {
  if (editing.field == 0) return false;
  const std::size_t c = CaretFromPoint(x, y);
  // The anchor set by Click stays, so moving the caret alone spans the selection. An unchanged
  // position returns false, as nothing new is to be shown.
  if (c == caret) return false;
  caret = c;
  return true;
}

}  // namespace cinema::report
