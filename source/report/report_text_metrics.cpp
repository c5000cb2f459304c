/*
 * Adds up glyph advances from fixed Helvetica tables, in whole thousandths of the font size, and
 * breaks text into lines by those sums. Text that is not plain ASCII is first converted to
 * Windows-1252, so that one byte means one table lookup. The font size comes in when a sum is
 * compared with a limit or returned as a width. RbTextWidth and the wrapping share this measuring,
 * so a wrapped line and its reported width agree. A per-thread count of measured bytes is the one
 * thing kept between calls.
 */
#include "report/report_text_metrics.h"

#include "report/report_text_encoding.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace cinema {

namespace {

using report_text::IsContinuation;

// Advance widths in thousandths of the size for codes 32..126, as
// WinAnsiEncoding places the glyphs (39 is quotesingle, 96 is grave).
const std::int16_t kHelvetica[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // 32-47
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 48-63
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // 64-79
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // 80-95
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // 96-111
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};      // 112-126

// Indexed by code minus 32, as the regular table is: 'A' is code 65, entry 33, which gives 722
// here and 667 there.
const std::int16_t kHelveticaBold[95] = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,  // 32-47
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,  // 48-63
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,  // 64-79
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,  // 80-95
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,  // 96-111
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584};      // 112-126

// Base letter of each byte 192..255; accented letters measure as it.
const char kFold[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYPsaaaaaaaceeeeiiiionooooo/ouuuuypy";

// Gives one Windows-1252 byte its advance. The switch has to come before the fold, because some
// high bytes are wider or narrower than their base letter: 236 folds to 'i', 222 in the regular
// face, but measures 278. Byte 233 has no case of its own, so it takes kFold[41], an 'e', and
// measures 556.
int ByteWidth(unsigned char c, bool bold) {
  const std::int16_t* ascii = bold ? kHelveticaBold : kHelvetica;
  if (c >= 32 && c <= 126) return ascii[c - 32];
  if (c < 128) return 0;  // never produced by the conversion
  switch (c) {
    case 128: case 134: case 135: case 150: case 171: case 187: return 556;
    case 130: case 145: case 146: return bold ? 278 : 222;
    case 132: case 147: case 148: return bold ? 500 : 333;
    case 133: case 137: case 151: case 153: case 198: return 1000;
    case 139: case 155: case 178: case 179: case 185: return 333;
    case 149: return 350;
    case 160: case 183: return 278;
    case 169: case 174: return 737;
    case 176: return 400;
    case 188: case 189: case 190: return 834;
    case 215: case 247: return 584;
    case 223: return 611;
    case 230: return 889;
    case 236: case 237: case 238: case 239: return 278;
    default: break;
  }
  if (c >= 192) return ascii[static_cast<unsigned char>(kFold[c - 192]) - 32];
  return 556;
}

// One counter per thread, so layouts running side by side neither race on it nor mix their counts.
thread_local std::uint64_t measuredBytes = 0;

// Sum of the widths in thousandths of the size; integer, so widths of joined
// texts add up exactly.
std::int64_t Units(std::string_view utf8, bool bold) {
  // Counts the UTF-8 length before conversion, so a two-byte letter adds 2.
  measuredBytes += utf8.size();
  std::int64_t sum = 0;
  // ASCII bytes are the same in both encodings, so plain text skips the copy and the conversion.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 128; })) {
    for (char c : utf8) sum += ByteWidth(static_cast<unsigned char>(c), bold);
    return sum;
  }
  for (char c : RbToWinAnsi(std::string(utf8))) sum += ByteWidth(static_cast<unsigned char>(c), bold);
  return sum;
}

// A line exactly as wide as the limit fits: 5000 units at size 10 make 50.0, which a limit of 50
// accepts.
bool Fits(std::int64_t units, double size, double limit) {
  return size * static_cast<double>(units) / 1000.0 <= limit;
}

// The index must be the start of a character inside the string, since it steps forward before it
// looks.
std::size_t NextChar(std::string_view s, std::size_t i) {
  ++i;
  while (i < s.size() && IsContinuation(s[i])) ++i;
  return i;
}

}  // namespace

namespace report_text {

// Fills lines greedily, one hard line at a time. The result holds at least one line: empty text
// gives one empty line, and a trailing line break gives an empty last one.
std::vector<std::string> WrapIndented(std::string const& text, double size, bool bold,
                                      double firstWidth, double restWidth) {
  std::vector<std::string> out;
  // Looks at the output at each call, so the limit changes to restWidth as soon as the first line
  // has been pushed, even in the middle of a word.
  auto limit = [&] { return out.empty() ? firstWidth : restWidth; };
  const std::int64_t space = Units(" ", bold);
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      out.emplace_back();
    } else {
      std::string current;
      std::int64_t currentUnits = 0;
      // Tells an empty word from no word at all. Leading and doubled spaces yield empty words, and
      // counting those as held keeps their spaces in the line.
      bool holds = false;
      std::size_t wordStart = 0;
      while (true) {
        std::size_t wordEnd = line.find(' ', wordStart);
        std::string word =
            line.substr(wordStart, wordEnd == std::string::npos ? std::string::npos : wordEnd - wordStart);
        std::int64_t wordUnits = Units(word, bold);
        std::int64_t candidate = holds ? currentUnits + space + wordUnits : wordUnits;
        if (Fits(candidate, size, limit())) {
          if (holds) current += ' ';
          current += word;
          currentUnits = candidate;
          holds = true;
        } else {
          // The space before the word is dropped with the break. Pushing here, before the word is
          // cut, also makes the cutting below use the right limit.
          if (holds) out.push_back(current);
          // Cut a word wider than the line at character boundaries. One
          // character, however many bytes long, stands alone and overflows:
          // cutting it would only leave an empty line behind. Each character
          // is measured once, so a long word costs what its length does.
          std::size_t head = 0;
          while (!Fits(wordUnits, size, limit()) && NextChar(word, head) < word.size()) {
            std::size_t cut = NextChar(word, head);
            // The first character is taken without a fit test, so each turn moves forward even
            // when the limit is narrower than one character.
            std::int64_t cutUnits = Units(std::string_view(word).substr(head, cut - head), bold);
            while (cut < word.size()) {
              std::size_t next = NextChar(word, cut);
              std::int64_t u = cutUnits + Units(std::string_view(word).substr(cut, next - cut), bold);
              if (!Fits(u, size, limit())) break;
              cut = next;
              cutUnits = u;
            }
            // A range ("2,52-3,08 m") is cut after its dash, not inside a number.
            const std::size_t dash = std::string_view(word).substr(head, cut - head).rfind("\u2013");
            // The dash takes three bytes in UTF-8 and its position counts from head. In a piece
            // "2,52–3,0" it is found at 4, so the cut moves back to 7 and "2,52–" ends the line. A
            // dash that starts or ends the piece changes nothing.
            if (dash != std::string::npos && dash > 0 && head + dash + 3 < cut) {
              cut = head + dash + 3;
              cutUnits = Units(std::string_view(word).substr(head, cut - head), bold);
            }
            out.push_back(word.substr(head, cut - head));
            head = cut;
            // Exact because the units are integers; no rounding builds up over many cuts.
            wordUnits -= cutUnits;
          }
          if (head > 0) {
            // The rest fits a line: measured whole, as any word is.
            word.erase(0, head);
            wordUnits = Units(word, bold);
          }
          current = word;
          currentUnits = wordUnits;
          holds = true;
        }
        if (wordEnd == std::string::npos) break;
        wordStart = wordEnd + 1;
      }
      out.push_back(current);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// The count is not reset, so the work of one layout is the difference between two readings on the
// same thread.
std::uint64_t MeasuredBytes() { return measuredBytes; }

}  // namespace report_text

// The letter "A" in the regular face at size 12 gives 12 * 667 / 1000 = 8.004.
double RbTextWidth(std::string const& text, double size, bool bold) {
  return size * static_cast<double>(Units(text, bold)) / 1000.0;
}

std::vector<std::string> RbWrap(std::string const& text, double size, bool bold, double width) {
  return report_text::WrapIndented(text, size, bold, width, width);
}

}  // namespace cinema
