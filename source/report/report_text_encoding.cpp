/*
 * Turns UTF-8 text into Windows-1252 bytes in one forward pass. RbToWinAnsi decodes a sequence at
 * a time and hands each well-formed code point to AppendWinAnsi, which adds the replacement to the
 * same output string. No state is kept between calls, and damaged input yields marks in the text
 * rather than an error.
 */
#include "report/report_text_encoding.h"

#include <cstdint>

namespace cinema {

namespace {

void AppendWinAnsi(std::uint32_t cp, std::string& out) {
  if (cp == 0x09) {
    out += ' ';
    return;
  }
  // Tab was taken above, so this drops the other control characters, line feeds included: line
  // breaks do not survive the conversion.
  if (cp < 0x20) return;
  if (cp <= 0x7E || (cp >= 0xA0 && cp <= 0xFF)) {
    out += static_cast<char>(cp);
    return;
  }
  // What is left up to 0x9F is DEL and the C1 controls. Copied as bytes they would show as
  // unrelated signs, 0x80 as the euro.
  if (cp <= 0x9F) {
    out += '?';
    return;
  }
  // First the characters that Windows-1252 keeps in 0x80 to 0x9F, then lookalikes for some it
  // lacks.
  switch (cp) {
    case 0x20AC: out += '\x80'; return;
    case 0x201A: out += '\x82'; return;
    case 0x0192: out += '\x83'; return;
    case 0x201E: out += '\x84'; return;
    case 0x2026: out += '\x85'; return;
    case 0x2020: out += '\x86'; return;
    case 0x2021: out += '\x87'; return;
    case 0x02C6: out += '\x88'; return;
    case 0x2030: out += '\x89'; return;
    case 0x0160: out += '\x8A'; return;
    case 0x2039: out += '\x8B'; return;
    case 0x0152: out += '\x8C'; return;
    case 0x017D: out += '\x8E'; return;
    case 0x2018: out += '\x91'; return;
    case 0x2019: out += '\x92'; return;
    case 0x201C: out += '\x93'; return;
    case 0x201D: out += '\x94'; return;
    case 0x2022: out += '\x95'; return;
    case 0x2013: out += '\x96'; return;
    case 0x2014: out += '\x97'; return;
    case 0x02DC: out += '\x98'; return;
    case 0x2122: out += '\x99'; return;
    case 0x0161: out += '\x9A'; return;
    case 0x203A: out += '\x9B'; return;
    case 0x0153: out += '\x9C'; return;
    case 0x017E: out += '\x9E'; return;
    case 0x0178: out += '\x9F'; return;
    case 0x2002: case 0x2003: case 0x2007: case 0x2009: case 0x200A: case 0x202F:
      out += ' ';
      return;
    case 0x2010: case 0x2011: case 0x2212: out += '-'; return;
    case 0x2248: out += '~'; return;
    case 0x2190: out += "<-"; return;
    case 0x2192: out += "->"; return;
    case 0x2264: out += "<="; return;
    case 0x2265: out += ">="; return;
    default: out += '?'; return;
  }
}

}  // namespace

std::string RbToWinAnsi(std::string const& utf8) {
  std::string out;
  // Enough for the whole result, since no sequence grows: even the two-byte "->" replaces three
  // bytes of UTF-8.
  out.reserve(utf8.size());
  std::size_t i = 0;
  const std::size_t n = utf8.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(utf8[i]);
    std::uint32_t cp = 0;
    int extra = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      out += '?';
      ++i;
      continue;
    }
    ++i;
    int read = 0;
    while (read < extra && i < n && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) {
      // Each continuation byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20AC, which
      // AppendWinAnsi writes as 0x80.
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
      ++i;
      ++read;
    }
    // A sequence cut short (by the end, or by a byte that does not continue it,
    // where decoding resumes) and an overlong form each show as one "?": a damaged
    // character stays visible and never turns into a different letter.
    static constexpr std::uint32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
    // C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach, and so becomes "?" instead
    // of a slash.
    if (read < extra || cp < kSmallest[extra]) {
      out += '?';
      continue;
    }
    AppendWinAnsi(cp, out);
  }
  return out;
}

}  // namespace cinema
