/*
 * Drives an inline text editor through key presses and compares its text, caret and anchor with
 * expected values. All positions are byte offsets into UTF-8 text, so a step over one character
 * may move the caret by one to four. A table covers single presses from a prepared state, and two
 * further tests cover the inactive editor and direct replacement. A seeded random run then checks
 * that long sequences of presses keep both positions on character boundaries.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "gadgets/bw_inline_edit.h"
#include "gadgets/bw_keys.h"

namespace cinema {
namespace {

constexpr int kShift = kBwQualifierShift;
constexpr int kCtrl = kBwQualifierCtrl;

// "héllo": h, 0xC3 0xA9, l, l, o.
const std::string kHello = "h\xC3\xA9llo";
// "a€b": a, 0xE2 0x82 0xAC, b; then a four-byte character.
const std::string kEuro = "a\xE2\x82\xAC" "b\xF0\x9F\x8E\xA5";

// Sets the fields directly, without any range check, so a case can start from positions outside
// the text. The caret comes before the anchor in the arguments.
BwInlineEdit Editor(const std::string& text, int32_t caret, int32_t anchor) {
  BwInlineEdit e;
  e.active = true;
  e.text = text;
  e.caret = caret;
  e.anchor = anchor;
  return e;
}

// One press: the state before it, the key with its qualifiers and typed text, then the expected
// result and state after it. Equal caret and anchor mean that nothing is selected.
struct KeyCase {
  const char* name;
  std::string text;
  int32_t caret, anchor;
  int channel, qualifiers;
  std::string typed;
  bool handled;
  std::string textAfter;
  int32_t caretAfter, anchorAfter;
};

TEST(BwInlineEdit, KeysMoveAndEditOverMultiByteText) {
  // In kHello the é fills bytes 1 and 2, so Left from 3 lands on 1, not 2. In the stale cases the
  // positions are clamped first: caret 9 in "ab" becomes 2 and Left gives 1, while anchor -4
  // becomes 0, so Backspace removes "a" as a selection.
  const KeyCase cases[] = {
      // Movement steps over whole characters.
      {"left over é", kHello, 3, 3, kBwKeyLeft, 0, "", true, kHello, 1, 1},
      {"right over é", kHello, 1, 1, kBwKeyRight, 0, "", true, kHello, 3, 3},
      {"left at 1", kHello, 1, 1, kBwKeyLeft, 0, "", true, kHello, 0, 0},
      {"left at 0", kHello, 0, 0, kBwKeyLeft, 0, "", true, kHello, 0, 0},
      {"right at end", kHello, 6, 6, kBwKeyRight, 0, "", true, kHello, 6, 6},
      {"right over €", kEuro, 1, 1, kBwKeyRight, 0, "", true, kEuro, 4, 4},
      {"left over 4-byte", kEuro, 9, 9, kBwKeyLeft, 0, "", true, kEuro, 5, 5},
      {"right over 4-byte", kEuro, 5, 5, kBwKeyRight, 0, "", true, kEuro, 9, 9},
      // Selections collapse without Shift and grow with it.
      {"left collapses", kHello, 3, 1, kBwKeyLeft, 0, "", true, kHello, 1, 1},
      {"left collapses reversed", kHello, 1, 3, kBwKeyLeft, 0, "", true, kHello, 1, 1},
      {"right collapses", kHello, 1, 3, kBwKeyRight, 0, "", true, kHello, 3, 3},
      {"shift left grows", kHello, 3, 4, kBwKeyLeft, kShift, "", true, kHello, 1, 4},
      {"shift right grows", kHello, 1, 0, kBwKeyRight, kShift, "", true, kHello, 3, 0},
      {"home", kHello, 3, 3, kBwKeyHome, 0, "", true, kHello, 0, 0},
      {"shift home", kHello, 3, 3, kBwKeyHome, kShift, "", true, kHello, 0, 3},
      {"end", kHello, 1, 1, kBwKeyEnd, 0, "", true, kHello, 6, 6},
      {"shift end", kHello, 1, 1, kBwKeyEnd, kShift, "", true, kHello, 6, 1},
      // Deletion removes whole characters or exactly the selection.
      {"backspace é", kHello, 3, 3, kBwKeyBackspace, 0, "", true, "hllo", 1, 1},
      {"backspace at 0", kHello, 0, 0, kBwKeyBackspace, 0, "", true, kHello, 0, 0},
      {"backspace 4-byte", kEuro, 9, 9, kBwKeyBackspace, 0, "", true, "a\xE2\x82\xAC" "b", 5, 5},
      {"delete é", kHello, 1, 1, kBwKeyDelete, 0, "", true, "hllo", 1, 1},
      {"delete at end", kHello, 6, 6, kBwKeyDelete, 0, "", true, kHello, 6, 6},
      {"delete €", kEuro, 1, 1, kBwKeyDelete, 0, "", true, "ab\xF0\x9F\x8E\xA5", 1, 1},
      {"backspace selection", kHello, 1, 4, kBwKeyBackspace, 0, "", true, "hlo", 1, 1},
      {"backspace selection reversed", kHello, 4, 1, kBwKeyBackspace, 0, "", true, "hlo", 1, 1},
      {"delete selection", kHello, 4, 1, kBwKeyDelete, 0, "", true, "hlo", 1, 1},
      {"ctrl backspace still erases", kHello, 3, 3, kBwKeyBackspace, kCtrl, "", true, "hllo", 1, 1},
      // Typing.
      {"type ascii", "ab", 1, 1, 'x', 0, "x", true, "axb", 2, 2},
      {"type multi-byte", "ab", 1, 1, 0, 0, "\xC3\xA9", true, "a\xC3\xA9" "b", 3, 3},
      {"type over selection", kHello, 1, 3, 'e', 0, "e", true, "hello", 2, 2},
      {"tab is not typed", "ab", 1, 1, 9, 0, "\t", false, "ab", 1, 1},
      {"return is not typed", "ab", 1, 1, 13, 0, "\r", false, "ab", 1, 1},
      {"empty text", "ab", 1, 1, 'x', 0, "", false, "ab", 1, 1},
      {"up without text", "ab", 1, 1, kBwKeyUp, 0, "", false, "ab", 1, 1},
      {"down without text", "ab", 1, 1, kBwKeyDown, 0, "", false, "ab", 1, 1},
      {"up with text types it", "ab", 1, 1, kBwKeyUp, 0, "u", true, "aub", 2, 2},
      // Ctrl: only A selects all; nothing is typed.
      {"ctrl A", kHello, 2, 2, 'A', kCtrl, "a", true, kHello, 6, 0},
      {"ctrl a", kHello, 2, 2, 'a', kCtrl, "a", true, kHello, 6, 0},
      {"ctrl B", kHello, 2, 2, 'B', kCtrl, "b", false, kHello, 2, 2},
      // Stale positions written by the owner are brought back inside the text.
      {"caret past end", "ab", 9, 9, kBwKeyLeft, 0, "", true, "ab", 1, 1},
      {"negative anchor", "ab", 1, -4, kBwKeyBackspace, 0, "", true, "b", 0, 0},
  };
  // A fresh editor per case keeps the rows independent, and the case name on each expectation
  // tells which row failed.
  for (const KeyCase& c : cases) {
    BwInlineEdit e = Editor(c.text, c.caret, c.anchor);
    EXPECT_EQ(e.Key(c.channel, c.qualifiers, c.typed), c.handled) << c.name;
    EXPECT_EQ(e.text, c.textAfter) << c.name;
    EXPECT_EQ(e.caret, c.caretAfter) << c.name;
    EXPECT_EQ(e.anchor, c.anchorAfter) << c.name;
  }
}

TEST(BwInlineEdit, InactiveEditorIgnoresEveryKey) {
  for (int channel : {kBwKeyBackspace, kBwKeyDelete, kBwKeyLeft, kBwKeyEnd, int('x'), int('a')}) {
    for (int qualifiers : {0, kShift, kCtrl}) {
      // Bytes 1 to 3 are selected, so an erase, a collapse or a typed "x" that slipped through
      // would change the text or a position.
      BwInlineEdit e = Editor(kHello, 3, 1);
      e.active = false;
      EXPECT_FALSE(e.Key(channel, qualifiers, "x"));
      EXPECT_EQ(e.text, kHello);
      EXPECT_EQ(e.caret, 3);
      EXPECT_EQ(e.anchor, 1);
    }
  }
}

TEST(BwInlineEdit, ReplaceInsertsAnyBytesAndEndsAfterThem) {
  BwInlineEdit e = Editor("abc", 1, 1);
  // The explicit length is needed because the bytes start with a NUL, where a plain C string would
  // end and leave nothing to insert.
  e.Replace(std::string("\0\n", 2));
  EXPECT_EQ(e.text, std::string("a\0\nbc", 5));
  EXPECT_EQ(e.caret, 3);
  // With the caret at 3, this selects the first three bytes, "a", NUL and newline. Replacing them
  // with nothing leaves "bc" and both positions at 0.
  e.anchor = 0;
  e.Replace("");
  EXPECT_EQ(e.text, "bc");
  EXPECT_EQ(e.caret, 0);
  EXPECT_EQ(e.anchor, 0);
}

// Seeded random key presses over multi-byte text: positions stay inside the
// text and on character boundaries.
TEST(BwInlineEdit, RandomEditingKeepsBoundariesAndValidText) {
  const std::string pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8E\xA5", " "};
  const int keys[] = {kBwKeyBackspace, kBwKeyDelete, kBwKeyLeft, kBwKeyRight,
                      kBwKeyHome,      kBwKeyEnd,    'a',        0};
  // The end of the text counts as a boundary and is accepted before the byte is read. Elsewhere a
  // byte of the form 10xxxxxx continues a character: 0xA9 & 0xC0 is 0x80, so offset 2 of "héllo"
  // is refused.
  const auto onBoundary = [](const std::string& t, int32_t p) {
    return p >= 0 && p <= static_cast<int32_t>(t.size()) &&
           (p == static_cast<int32_t>(t.size()) ||
            (static_cast<unsigned char>(t[static_cast<size_t>(p)]) & 0xC0) != 0x80);
  };
  // The fixed seed repeats the same presses on every run, so a reported step number can be
  // reproduced.
  std::mt19937 rng(20261212);
  BwInlineEdit e = Editor("", 0, 0);
  for (int step = 0; step < 5000; ++step) {
    const int channel = keys[rng() % std::size(keys)];
    const int qualifiers = static_cast<int>(rng() % 4);
    const std::string& typed = pieces[rng() % std::size(pieces)];
    // The result is ignored, since a refused key is as valid here as a handled one.
    e.Key(channel, qualifiers, typed);
    ASSERT_TRUE(onBoundary(e.text, e.caret)) << "step " << step;
    ASSERT_TRUE(onBoundary(e.text, e.anchor)) << "step " << step;
    // Bounds the length: a piece adds at most four bytes, so the text stays within 204. Select all
    // followed by Backspace must then empty it, and the run goes on from there.
    if (e.text.size() > 200) {
      e.Key('a', kCtrl, "");
      e.Backspace();
      ASSERT_TRUE(e.text.empty());
    }
  }
}

}  // namespace
}  // namespace cinema
