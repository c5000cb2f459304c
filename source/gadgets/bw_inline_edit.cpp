/*
 * Edits one line of UTF-8 text with a caret and a selection, both kept as byte offsets. Key turns
 * a key press into a caret move, an erasure or an insertion, while Replace puts text in directly.
 * The helpers that move or erase rely on offsets that the public operations have already clamped.
 */
#include "gadgets/bw_inline_edit.h"

#include <algorithm>
#include <limits>

#include "gadgets/bw_keys.h"

namespace cinema {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx: in "é" (C3 A9) the A9 is one and the C3 is not.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

int32_t Size(const std::string& text) { return static_cast<int32_t>(text.size()); }

// The owner writes the fields directly, so every operation first brings the
// caret and anchor back inside the text.
void Clamp(BwInlineEdit& e) {
  const int32_t size = Size(e.text);
  e.caret = std::clamp(e.caret, 0, size);
  e.anchor = std::clamp(e.anchor, 0, size);
}

int32_t PreviousBoundary(const std::string& text, int32_t caret) {
  // For "aé" with the caret at 3, p starts at 2 on a continuation byte and steps back to 1, so the
  // whole character is passed. At caret 0 the clamp turns -1 into 0.
  int32_t p = caret - 1;
  while (p >= 1 && IsContinuation(text[static_cast<size_t>(p)])) --p;
  return std::clamp(p, 0, Size(text));
}

int32_t NextBoundary(const std::string& text, int32_t caret) {
  int32_t p = caret + 1;
  while (p < Size(text) && IsContinuation(text[static_cast<size_t>(p)])) ++p;
  return std::clamp(p, 0, Size(text));
}

// False means that nothing was selected; the callers then erase a single character instead.
bool EraseSelection(BwInlineEdit& e) {
  if (e.caret == e.anchor) return false;
  const int32_t start = std::min(e.caret, e.anchor);
  const int32_t end = std::max(e.caret, e.anchor);
  e.text.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
  e.caret = e.anchor = start;
  return true;
}

bool ReplaceSelection(BwInlineEdit& e, const std::string& s) {
  Clamp(e);
  const int32_t start = std::min(e.caret, e.anchor);
  const int32_t end = std::max(e.caret, e.anchor);
  // Offsets are int32: a text that would outgrow them is refused whole.
  const size_t kept = e.text.size() - static_cast<size_t>(end - start);
  // Compared by subtraction, because the sum of the two sizes could wrap around.
  if (s.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - kept) return false;
  e.text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), s);
  e.caret = e.anchor = start + static_cast<int32_t>(s.size());
  return true;
}

void MoveLeft(BwInlineEdit& e, bool shift) {
  // Without Shift a selection collapses to its left end and the caret goes no further.
  if (!shift && e.caret != e.anchor) {
    e.caret = e.anchor = std::min(e.caret, e.anchor);
    return;
  }
  e.caret = PreviousBoundary(e.text, e.caret);
  if (!shift) e.anchor = e.caret;
}

void MoveRight(BwInlineEdit& e, bool shift) {
  if (!shift && e.caret != e.anchor) {
    e.caret = e.anchor = std::max(e.caret, e.anchor);
    return;
  }
  e.caret = NextBoundary(e.text, e.caret);
  if (!shift) e.anchor = e.caret;
}

}  // namespace

void BwInlineEdit::Replace(const std::string& s) { ReplaceSelection(*this, s); }

void BwInlineEdit::Backspace() {
  Clamp(*this);
  if (EraseSelection(*this) || caret == 0) return;
  const int32_t start = PreviousBoundary(text, caret);
  text.erase(static_cast<size_t>(start), static_cast<size_t>(caret - start));
  caret = anchor = start;
}

void BwInlineEdit::DeleteForward() {
  Clamp(*this);
  if (EraseSelection(*this) || caret >= Size(text)) return;
  const int32_t end = NextBoundary(text, caret);
  text.erase(static_cast<size_t>(caret), static_cast<size_t>(end - caret));
  anchor = caret;
}

bool BwInlineEdit::Key(int channel, int qualifiers, const std::string& s) {
  if (!active) return false;
  Clamp(*this);
  const bool shift = (qualifiers & kBwQualifierShift) != 0;
  const bool ctrl = (qualifiers & kBwQualifierCtrl) != 0;
  // The editing keys are tried before Ctrl is looked at, so Ctrl with Left still moves by one
  // character.
  switch (channel) {
    case kBwKeyBackspace:
      Backspace();
      return true;
    case kBwKeyDelete:
      DeleteForward();
      return true;
    case kBwKeyLeft:
      MoveLeft(*this, shift);
      return true;
    case kBwKeyRight:
      MoveRight(*this, shift);
      return true;
    case kBwKeyHome:
      caret = 0;
      if (!shift) anchor = 0;
      return true;
    case kBwKeyEnd:
      caret = Size(text);
      if (!shift) anchor = caret;
      return true;
    default:
      break;
  }
  if (ctrl) {
    // Other Ctrl combinations are left unhandled, so the owner can still act on them.
    if (channel != 'A' && channel != 'a') return false;
    anchor = 0;
    caret = Size(text);
    return true;
  }
  // Control characters (Tab, Return, Escape) are the owner's to handle; a
  // multi-byte character's lead byte is above 0x7F and is typed.
  if (s.empty() || static_cast<unsigned char>(s[0]) < 32) return false;
  return ReplaceSelection(*this, s);
}

}  // namespace cinema
