// A TrueType font small enough to build in a test: the missing-glyph box and 'A' to 'C',
// each a 500 x 700 unit rectangle on a 600 unit advance, 1000 units per em, ascent 800.
// The options set the character map's fields the way hostile files do.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bwtest {

struct TinyFontOptions {
  std::uint16_t searchRange = 4;  // right for two segments
  std::uint16_t entrySelector = 1;
  std::uint16_t rangeShift = 0;
  std::uint16_t glyphOfA = 1;  // 'B' and 'C' follow it
  std::uint16_t boxRightOfB = 550;  // below 550 the outline of 'B' leaves the box its header gives
};

inline std::vector<std::uint8_t> TinyFont(const TinyFontOptions& o = {}) {
  using Bytes = std::vector<std::uint8_t>;
  const auto put16 = [](Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
  };
  const auto put32 = [&](Bytes& b, std::uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
  };
  std::map<std::string, Bytes> tables;  // in tag order, as the directory lists them

  Bytes& cmap = tables["cmap"];
  put16(cmap, 0);
  put16(cmap, 1);
  put16(cmap, 3);  // Windows Unicode
  put16(cmap, 1);
  put32(cmap, 12);
  for (std::uint32_t v : {4u, 32u, 0u, 4u, std::uint32_t(o.searchRange), std::uint32_t(o.entrySelector),
                          std::uint32_t(o.rangeShift)})
    put16(cmap, v);
  for (std::uint32_t v : {0x43u, 0xFFFFu, 0u, 0x41u, 0xFFFFu}) put16(cmap, v);  // ends, pad, starts
  put16(cmap, (std::uint32_t(o.glyphOfA) - 0x41) & 0xFFFF);                     // deltas
  put16(cmap, 1);
  put16(cmap, 0);  // no glyph arrays
  put16(cmap, 0);

  Bytes& glyf = tables["glyf"];
  for (int g = 0; g < 4; ++g) {
    const std::uint32_t right = g == 2 ? o.boxRightOfB : 550;
    for (std::uint32_t v : {1u, 50u, 0u, right, 700u, 3u, 0u}) put16(glyf, v);  // box, one contour of 4 points
    for (int p = 0; p < 4; ++p) glyf.push_back(1);                            // on the curve, long deltas
    for (std::uint32_t v : {50u, 500u, 0u, std::uint32_t(-500) & 0xFFFF}) put16(glyf, v);
    for (std::uint32_t v : {0u, 0u, 700u, 0u}) put16(glyf, v);
    put16(glyf, 0);  // to an even length
  }

  Bytes& head = tables["head"];
  for (std::uint32_t v : {0x00010000u, 0x00010000u, 0u, 0x5F0F3CF5u}) put32(head, v);
  put16(head, 0x000B);
  put16(head, 1000);                     // units per em
  for (int i = 0; i < 4; ++i) put32(head, 0);  // created, modified
  for (std::uint32_t v : {50u, 0u, 550u, 700u, 0u, 8u, 2u, 0u, 0u}) put16(head, v);  // box ... short loca

  Bytes& hhea = tables["hhea"];
  put32(hhea, 0x00010000);
  for (std::uint32_t v : {800u, 0xFF38u, 0u, 600u, 50u, 50u, 550u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 4u}) put16(hhea, v);

  Bytes& hmtx = tables["hmtx"];
  for (int g = 0; g < 4; ++g) {
    put16(hmtx, 600);
    put16(hmtx, 50);
  }
  Bytes& loca = tables["loca"];
  for (std::uint32_t g = 0; g <= 4; ++g) put16(loca, g * 18);
  Bytes& maxp = tables["maxp"];
  put32(maxp, 0x00005000);
  put16(maxp, 4);

  Bytes font;
  put32(font, 0x00010000);
  put16(font, std::uint32_t(tables.size()));
  for (std::uint32_t v : {64u, 2u, 48u}) put16(font, v);  // search fields of a 7-table directory
  std::uint32_t offset = 12 + 16 * std::uint32_t(tables.size());
  for (const auto& [tag, data] : tables) {
    font.insert(font.end(), tag.begin(), tag.end());
    put32(font, 0);  // checksums are not read
    put32(font, offset);
    put32(font, std::uint32_t(data.size()));
    offset += (std::uint32_t(data.size()) + 3) & ~3u;
  }
  for (const auto& [tag, data] : tables) {
    font.insert(font.end(), data.begin(), data.end());
    font.resize((font.size() + 3) & ~size_t(3));
  }
  return font;
}

}  // namespace bwtest
