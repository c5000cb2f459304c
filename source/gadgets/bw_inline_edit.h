// The single-line editor that drawn widgets use for typing in place: the text,
// the caret and the selection, and the key presses and insertions applied to
// them. No drawing and no host calls: the owning user area draws it, maps the
// mouse to caret positions, filters what may be typed and decides when editing
// starts and ends by writing the fields directly. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace cinema {

struct BwInlineEdit {
  bool active = false;
  std::string text;    // UTF-8
  int32_t caret = 0;   // byte offset into text
  int32_t anchor = 0;  // the other end of the selection, a byte offset

  // Replaces the selection by `s`, or inserts `s` at the caret; the caret
  // ends after the inserted bytes with an empty selection.
  void Replace(const std::string& s);

  // One key press: `channel` the host's key code, `qualifiers` its bits
  // (1 Shift, 2 Ctrl), `s` the text the key produces. True when handled;
  // always false, with no change, while not active.
  bool Key(int channel, int qualifiers, const std::string& s);

  // Erase the selection, else the character before / after the caret.
  void Backspace();
  void DeleteForward();
};

}  // namespace cinema
