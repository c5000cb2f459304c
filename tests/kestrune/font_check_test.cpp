#include "fontcheck/FontCheck.h"
#include "MireText.h"

#include <gtest/gtest.h>

#include "tiny_font.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using fontcheck::CheckedFont;
using Bytes = std::vector<uint8_t>;

namespace {

const Bytes& Pristine() {
  static const Bytes bytes = [] {
    std::ifstream in(BW_DEJAVU_SANS, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

uint32_t Get16(const Bytes& f, size_t at) { return (uint32_t{f[at]} << 8) | f[at + 1]; }
uint32_t Get32(const Bytes& f, size_t at) { return (Get16(f, at) << 16) | Get16(f, at + 2); }
void Put16(Bytes& f, size_t at, uint32_t v) {
  f[at] = static_cast<uint8_t>(v >> 8);
  f[at + 1] = static_cast<uint8_t>(v);
}
void Put32(Bytes& f, size_t at, uint32_t v) {
  Put16(f, at, v >> 16);
  Put16(f, at + 2, v & 0xFFFF);
}

// Where the directory record of a table sits, and where the table starts.
struct Record {
  size_t record = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
};

Record Table(const Bytes& f, const char* tag) {
  const uint32_t count = Get16(f, 4);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t rec = 12 + 16 * i;
    if (std::memcmp(&f[rec], tag, 4) == 0) return {rec, Get32(f, rec + 8), Get32(f, rec + 12)};
  }
  ADD_FAILURE() << "no table " << tag;
  return {};
}

// Where a glyph's outline starts in the file.
uint32_t GlyphAt(const Bytes& f, int glyph) {
  const Record head = Table(f, "head");
  const Record loca = Table(f, "loca");
  const Record glyf = Table(f, "glyf");
  const bool longOffsets = Get16(f, head.offset + 50) == 1;
  return glyf.offset + (longOffsets ? Get32(f, loca.offset + 4 * glyph) : 2 * Get16(f, loca.offset + 2 * glyph));
}

int GlyphOf(int codePoint) {
  stbtt_fontinfo info;
  EXPECT_TRUE(stbtt_InitFont(&info, Pristine().data(), 0));
  return stbtt_FindGlyphIndex(&info, codePoint);
}

bool Draws(const Bytes& f, const std::string& text) {
  kestrune::mire::TextField field;
  field.text = text;
  return kestrune::mire::RasterizeField(field, 640, 360, f.data(), static_cast<int>(f.size())).ok;
}

}  // namespace

TEST(FontCheck, ShippedFontOpens) {
  CheckedFont font;
  std::string error;
  ASSERT_TRUE(font.Open(Pristine().data(), static_cast<int>(Pristine().size()), &error)) << error;
  int glyph = -1;
  EXPECT_TRUE(font.Glyph('A', &glyph));
  EXPECT_EQ(glyph, GlyphOf('A'));
  EXPECT_TRUE(font.Glyph(0xC4, &glyph));  // a composite glyph
  EXPECT_TRUE(font.Glyph(0x10FFFF, &glyph));  // unmapped: the missing-glyph box
  EXPECT_EQ(glyph, 0);
}

// The segment map's search fields and the glyphs it yields, on a font built here.
TEST(FontCheck, SegmentMapsAreSearchedInsideAndYieldGlyphsTheFontHolds) {
  struct Case {
    const char* name;
    bwtest::TinyFontOptions options;
    const char* reason;  // empty when the font opens
  };
  const Case cases[] = {
      {"sound", {}, ""},
      {"search shifted past the segments", {.rangeShift = 0x5600}, "character map search fields out of range"},
      {"search range past the segments", {.searchRange = 0x4000}, "character map search fields out of range"},
      {"endless search steps", {.entrySelector = 0xFFFF}, "character map search fields out of range"},
      {"'A' sent to glyph 0x400 of 4", {.glyphOfA = 0x400}, "character map glyph id beyond the glyph count"},
      {"'C' sent one past the last glyph", {.glyphOfA = 2}, "character map glyph id beyond the glyph count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes f = bwtest::TinyFont(c.options);
    CheckedFont font;
    std::string error;
    const bool opened = font.Open(f.data(), static_cast<int>(f.size()), &error);
    EXPECT_EQ(error, c.reason);
    EXPECT_EQ(opened, *c.reason == 0);
    EXPECT_EQ(Draws(f, "ABC"), opened);
    if (!opened) continue;
    int glyph = -1;
    EXPECT_TRUE(font.Glyph('C', &glyph));
    EXPECT_EQ(glyph, 3);
    EXPECT_TRUE(font.Glyph('D', &glyph));  // unmapped: the missing-glyph box
    EXPECT_EQ(glyph, 0);
    EXPECT_FALSE(font.GlyphUsable(4));
  }
}

// Damaged files are refused with a reason, and the rasteriser draws nothing.
TEST(FontCheck, DamagedFilesAreRefused) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* reason;
  };
  const Case cases[] = {
      {"too short", [](Bytes& f) { f.resize(11); }, "font file too short"},
      {"tables cut off", [](Bytes& f) { f.resize(1000); }, "a required font table is missing or outside the file"},
      {"not a font", [](Bytes& f) { std::memcpy(f.data(), "PK\3\4", 4); }, "not a TrueType font"},
      {"collection without fonts",
       [](Bytes& f) {
         std::memcpy(f.data(), "ttcf", 4);
         Put32(f, 4, 0x00010000);
         Put32(f, 8, 0);
       },
       "font collection holds no font"},
      {"directory overrun", [](Bytes& f) { Put16(f, 4, 0xFFFF); }, "table directory outside the file"},
      {"glyf past the end",
       [](Bytes& f) { Put32(f, Table(f, "glyf").record + 8, static_cast<uint32_t>(f.size()) - 4); },
       "a required font table is missing or outside the file"},
      {"glyph count above loca", [](Bytes& f) { Put16(f, Table(f, "maxp").offset + 4, 0xFFFF); },
       "loca table too short"},
      {"no long metrics", [](Bytes& f) { Put16(f, Table(f, "hhea").offset + 34, 0); },
       "font has no horizontal metrics"},
      {"location format", [](Bytes& f) { Put16(f, Table(f, "head").offset + 50, 2); },
       "unknown glyph location format"},
      {"character map outside",
       [](Bytes& f) {
         const Record cmap = Table(f, "cmap");
         for (uint32_t i = 0; i < Get16(f, cmap.offset + 2); ++i) Put32(f, cmap.offset + 8 + 8 * i, 0x7FFFFFF0);
       },
       "character map outside the cmap table"},
      {"character map search fields",
       [](Bytes& f) {
         // Every record points at the segment map, whose search fields overrun its segments.
         const Record cmap = Table(f, "cmap");
         const uint32_t records = Get16(f, cmap.offset + 2);
         uint32_t segmentMap = 0;
         for (uint32_t i = 0; i < records; ++i) {
           const uint32_t sub = Get32(f, cmap.offset + 8 + 8 * i);
           if (Get16(f, cmap.offset + sub) == 4) segmentMap = sub;
         }
         ASSERT_NE(segmentMap, 0u);
         for (uint32_t i = 0; i < records; ++i) Put32(f, cmap.offset + 8 + 8 * i, segmentMap);
         Put16(f, cmap.offset + segmentMap + 12, 0xFFFE);
       },
       "character map search fields out of range"},
      {"character map group beyond the glyph count",
       [](Bytes& f) {
         // The first group of the 32-bit map, the one stb_truetype reads, starts past the glyphs.
         const Record cmap = Table(f, "cmap");
         for (uint32_t i = 0; i < Get16(f, cmap.offset + 2); ++i) {
           const uint32_t sub = Get32(f, cmap.offset + 8 + 8 * i);
           if (Get16(f, cmap.offset + sub) == 12) Put32(f, cmap.offset + sub + 16 + 8, 0x00FFFF00);
         }
       },
       "character map glyph id beyond the glyph count"},
      {"GPOS lookup count", [](Bytes& f) {
         const Record gpos = Table(f, "GPOS");
         Put16(f, gpos.offset + Get16(f, gpos.offset + 8), 0xFFFF);
       },
       "GPOS lookup list outside the table"},
      {"kern pairs without GPOS",
       [](Bytes& f) {
         std::memcpy(&f[Table(f, "GPOS").record], "XPOS", 4);
         Put16(f, Table(f, "kern").offset + 10, 0xFFFF);
       },
       "kern pairs outside the table"},
  };
  for (const Case& c : cases) {
    Bytes f = Pristine();
    c.damage(f);
    CheckedFont font;
    std::string error;
    EXPECT_FALSE(font.Open(f.data(), static_cast<int>(f.size()), &error)) << c.name;
    EXPECT_EQ(error, c.reason) << c.name;
    EXPECT_FALSE(Draws(f, "Beamwright AV")) << c.name;
  }
}

// stb_truetype reads the kern table only when there is no GPOS: damage in an
// unused kern table does not cost the font.
TEST(FontCheck, UnusedKernTableIsNotHeldAgainstTheFont) {
  Bytes f = Pristine();
  Put16(f, Table(f, "kern").offset + 10, 0xFFFF);
  CheckedFont font;
  EXPECT_TRUE(font.Open(f.data(), static_cast<int>(f.size())));
  EXPECT_TRUE(Draws(f, "AV"));
}

// Damaged outlines cost only the texts that use them.
TEST(FontCheck, DamagedGlyphsAreRefused) {
  const int aUmlaut = GlyphOf(0xC4);
  const int a = GlyphOf('A');
  {
    Bytes f = Pristine();
    const uint32_t at = GlyphAt(f, aUmlaut);
    ASSERT_LT(static_cast<int16_t>(Get16(f, at)), 0) << "expected a composite";
    Put16(f, at + 12, static_cast<uint32_t>(aUmlaut));  // its first component is itself
    CheckedFont font;
    ASSERT_TRUE(font.Open(f.data(), static_cast<int>(f.size())));
    int glyph = 0;
    EXPECT_FALSE(font.Glyph(0xC4, &glyph));
    EXPECT_TRUE(font.Glyph('A', &glyph));
    EXPECT_FALSE(Draws(f, "\xC3\x84"));
    EXPECT_TRUE(Draws(f, "A"));
  }
  {
    Bytes f = Pristine();
    const Record glyf = Table(f, "glyf");
    const Record head = Table(f, "head");
    const Record loca = Table(f, "loca");
    // The outline of "A" starts three bytes before the end of the glyf table.
    const uint32_t end = glyf.length - 3;
    if (Get16(f, head.offset + 50) == 1) {
      Put32(f, loca.offset + 4 * a, end);
    } else {
      Put16(f, loca.offset + 2 * a, end / 2);
    }
    CheckedFont font;
    ASSERT_TRUE(font.Open(f.data(), static_cast<int>(f.size())));
    int glyph = 0;
    EXPECT_FALSE(font.Glyph('A', &glyph));
    EXPECT_FALSE(Draws(f, "A"));
    EXPECT_TRUE(Draws(f, "B"));
  }
  {
    Bytes f = Pristine();
    const uint32_t at = GlyphAt(f, a);
    ASSERT_GT(static_cast<int16_t>(Get16(f, at)), 0) << "expected a simple outline";
    // Point count far past the glyph's data: flags and coordinates would run out of the table.
    const uint32_t contours = Get16(f, at);
    Put16(f, at + 10 + 2 * (contours - 1), 0xFFFE);
    const Record glyf = Table(f, "glyf");
    f.resize(glyf.offset + glyf.length);  // make glyf the file's end
    for (size_t i = GlyphAt(f, a) + 12 + 2 * contours; i < f.size(); ++i) f[i] = 0;  // flags: no repeats, long coordinates
    CheckedFont font;
    std::string error;
    if (font.Open(f.data(), static_cast<int>(f.size()), &error)) {
      int glyph = 0;
      EXPECT_FALSE(font.Glyph('A', &glyph));
    }
    EXPECT_FALSE(Draws(f, "A"));
  }
}

// Seeded random damage anywhere in the file: never a crash, whatever the outcome.
TEST(FontCheck, RandomDamageNeverCrashes) {
  std::mt19937 rng(20261212);
  const Bytes& pristine = Pristine();
  const uint32_t directoryEnd = 12 + 16 * Get16(pristine, 4);
  int drawn = 0;
  for (int round = 0; round < 300; ++round) {
    Bytes f = pristine;
    const int flips = 1 + static_cast<int>(rng() % 16);
    for (int k = 0; k < flips; ++k) {
      // Half the damage lands in the header and directory, where one byte moves a whole table.
      const size_t at = rng() % 2 ? rng() % directoryEnd : rng() % f.size();
      f[at] = static_cast<uint8_t>(rng());
    }
    if (rng() % 8 == 0) f.resize(rng() % f.size());
    drawn += Draws(f, "Beamwright \xC3\x84\xC3\xA9 AVToW 16:9");
  }
  EXPECT_GT(drawn, 0);  // most damage misses what these glyphs need
}
