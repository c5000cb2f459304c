// GeClipMap drawing rules, text metrics and rendering in the installed fonts.
#include <cinema/cinema.h>

#include <gtest/gtest.h>

#include "tiny_font.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

namespace {

using namespace cinema;

struct Map {
  GeClipMap* cm = GeClipMap::Alloc();
  explicit Map(Int32 w = 16, Int32 h = 16) { EXPECT_EQ(cm->Init(w, h, 32), IMAGERESULT::OK); }
  ~Map() { GeClipMap::Free(cm); }
  GeClipMap* operator->() const { return cm; }
  // Pixels whose red is set, as a picture of '#' and '.'.
  std::string Picture(Int32 x1, Int32 y1, Int32 x2, Int32 y2) const {
    std::string s;
    for (Int32 y = y1; y <= y2; ++y) {
      for (Int32 x = x1; x <= x2; ++x) {
        Int32 r, g, b, a;
        cm->GetPixelRGBA(x, y, &r, &g, &b, &a);
        s += r > 0 ? '#' : '.';
      }
      s += '\n';
    }
    return s;
  }
  int Count() const {
    int n = 0;
    for (Int32 y = 0; y < cm->GetBh(); ++y)
      for (Int32 x = 0; x < cm->GetBw(); ++x) {
        Int32 r, g, b, a;
        cm->GetPixelRGBA(x, y, &r, &g, &b, &a);
        n += r > 0;
      }
    return n;
  }
};

TEST(ClipMap, ShapesFollowThePixelRules) {
  {
    Map m;
    m->SetColor(255, 0, 0);
    m->FillRect(2, 3, 4, 4);  // both corners included
    EXPECT_EQ(m.Picture(1, 2, 5, 5), ".....\n"
                                     ".###.\n"
                                     ".###.\n"
                                     ".....\n");
    Int32 r, g, b, a;
    m->GetPixelRGBA(2, 3, &r, &g, &b, &a);
    EXPECT_EQ(a, 255);
    m->GetPixelRGBA(0, 0, &r, &g, &b, &a);
    EXPECT_EQ(r + g + b + a, 0);  // a fresh map is transparent black
  }
  {
    Map m;
    m->SetColor(255, 0, 0);
    m->FillEllipse(0, 0, 5, 5);
    EXPECT_EQ(m.Picture(0, 0, 5, 5), ".####.\n"
                                     "######\n"
                                     "######\n"
                                     "######\n"
                                     "######\n"
                                     ".####.\n");
  }
  {
    Map m;
    m->SetColor(255, 0, 0);
    const Int32 xs[] = {0, 6, 0}, ys[] = {0, 0, 6};
    m->FillPolygon(3, xs, ys);
    // Centres on the slanted edge are outside: the edge belongs to the pixel past it.
    EXPECT_EQ(m.Picture(0, 0, 6, 6), "#####..\n"
                                     "####...\n"
                                     "###....\n"
                                     "##.....\n"
                                     "#......\n"
                                     ".......\n"
                                     ".......\n");
  }
  {
    Map m;
    m->SetColor(255, 0, 0);
    m->Line(1, 1, 5, 3);
    EXPECT_EQ(m.Picture(0, 0, 6, 4), ".......\n"
                                     ".#.....\n"
                                     "..##...\n"
                                     "....##.\n"
                                     ".......\n");
    m->Line(-100, 10, 100, 10);  // far outside on both sides: clipped, no crash
    EXPECT_EQ(m.Picture(0, 10, 15, 10), "################\n");
  }
  {
    Map m;
    m->SetColor(255, 0, 0);
    m->FillArc(0, 0, 7, 7, 0, 90);  // the upper right quarter
    EXPECT_EQ(m.Picture(0, 0, 7, 7), "....##..\n"
                                     "....###.\n"
                                     "....####\n"
                                     "....####\n"
                                     "........\n"
                                     "........\n"
                                     "........\n"
                                     "........\n");
  }
}

TEST(ClipMap, ClippingAndBlits) {
  Map m;
  m->SetColor(255, 0, 0);
  m->SetClipRect(4, 4, 7, 5);
  m->FillRect(0, 0, 15, 15);
  EXPECT_EQ(m.Count(), 8);
  m->SetClipRect(9, 9, 3, 3);  // crossed: draws nothing
  m->FillRect(0, 0, 15, 15);
  EXPECT_EQ(m.Count(), 8);
  m->ResetClipRect();
  Map dst(8, 8);
  dst->Blit(1, 1, *m.cm, 3, 3, 8, 6);
  EXPECT_EQ(dst.Picture(0, 0, 7, 5), "........\n"
                                     "........\n"
                                     "..####..\n"
                                     "..####..\n"
                                     "........\n"
                                     "........\n");
  dst->Blit(5, 5, *m.cm, -10, -10, 100, 100);  // source beyond the map: only what exists is copied
  m->Blit(2, 0, *m.cm, 0, 0, 15, 15);          // onto itself, reading the unchanged source
  EXPECT_EQ(m.Count(), 8);
}

BaseContainer FontAt(const std::string& path) {
  BaseContainer d;
  d.SetString(FONT_PATH, String(path));
  return d;
}

TEST(Fonts, TheListIsWhatIsInstalled) {
  BaseContainer all;
  ASSERT_TRUE(GeClipMap::EnumerateFonts(&all));
  bool sansBook = false;
  for (Int32 i = 0; i < all.GetCount(); ++i) {
    const BaseContainer* family = all.GetContainerInstance(all.GetIndexId(i));
    ASSERT_NE(family, nullptr);
    for (Int32 k = 0; k < family->GetCount(); ++k) {
      const BaseContainer* face = family->GetContainerInstance(family->GetIndexId(k));
      if (!face) continue;
      String name, style, path;
      EXPECT_TRUE(GeClipMap::GetFontName(face, GE_CM_FONTNAME::FAMILY, &name));
      GeClipMap::GetFontName(face, GE_CM_FONTNAME::STYLE, &style);
      GeClipMap::GetFontName(face, GE_CM_FONTNAME::PATH, &path);
      EXPECT_TRUE(std::filesystem::exists(path.GetUtf8()));
      sansBook |= name.GetUtf8() == "DejaVu Sans" && style.GetUtf8() == "Book";
      EXPECT_NE(name.GetUtf8(), "Arial");  // nothing is faked
    }
  }
  EXPECT_TRUE(sansBook);
  BaseContainer def;
  ASSERT_TRUE(GeClipMap::GetDefaultFont(GE_FONT_DEFAULT_SYSTEM, &def));
  String name;
  GeClipMap::GetFontName(&def, GE_CM_FONTNAME::DISPLAY, &name);
  EXPECT_EQ(name.GetUtf8(), "DejaVu Sans");
  String none;
  EXPECT_FALSE(GeClipMap::GetFontName(nullptr, GE_CM_FONTNAME::FAMILY, &none));
}

TEST(Fonts, MetricsGrowWithSizeAndMissingGlyphsFallBack) {
  Map m(64, 64);
  const BaseContainer sans = FontAt(BW_DEJAVU_SANS);
  ASSERT_TRUE(m->SetFont(&sans, 12));
  const Int32 zero12 = m->GetTextWidth(String("0"));
  EXPECT_GE(zero12, 7);
  EXPECT_LE(zero12, 8);
  EXPECT_GE(m->GetTextHeight(), 13);
  EXPECT_LE(m->GetTextHeight(), 15);
  Float last = 0;
  for (Float size = 8; size <= 40; size += 0.25) {
    m->SetFont(&sans, size);
    const Float w = m->GetTextWidthF(String("Projector Search"));
    EXPECT_GT(w, last) << size;
    last = w;
  }
  EXPECT_EQ(m->GetTextWidth(String("")), 0);
  m->SetFont(&sans, 20);
  // U+2913 is not in DejaVu Sans but is in DejaVu Serif: it gets a width from there.
  EXPECT_GT(m->GetTextWidthF(String("\xE2\xA4\x93")), 5.0);
  // A private-use character no installed font has: no width, nothing drawn.
  EXPECT_EQ(m->GetTextWidthF(String("\xEE\x80\x80")), 0.0);
  m->SetColor(255, 255, 255);
  m->TextAt(0, 0, String("\xEE\x80\x80"));
  EXPECT_EQ(m.Count(), 0);
}

TEST(Fonts, DamagedFontFilesAreRefused) {
  std::ifstream in(BW_DEJAVU_SANS, std::ios::binary);
  const std::vector<char> good{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GT(good.size(), 1000u);
  auto write = [](const std::string& name, const std::vector<char>& bytes) {
    const std::string path = std::string(BW_TEST_OUTPUT_DIR) + "/host_font_" + name + ".ttf";
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
  };
  std::vector<std::pair<std::string, std::vector<char>>> damaged;
  damaged.emplace_back("empty", std::vector<char>());
  damaged.emplace_back("truncated", std::vector<char>(good.begin(), good.begin() + long(good.size() / 2)));
  damaged.emplace_back("text", std::vector<char>{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't', '!', '!'});
  auto tables = good;
  tables[4] = char(0x7F);  // table count past the directory
  damaged.emplace_back("tables", tables);
  auto offsets = good;
  for (size_t rec = 12; rec < 12 + 16 * 3; rec += 16) offsets[rec + 8] = char(0x7F);  // tables far outside
  damaged.emplace_back("offsets", offsets);
  srand(11);
  for (int k = 0; k < 20; ++k) {
    auto d = good;
    for (int f = 0; f < 30; ++f) d[size_t(rand()) % d.size()] ^= char(0xFF);
    damaged.emplace_back("flipped" + std::to_string(k), d);
  }
  for (const auto& [name, bytes] : damaged) {
    SCOPED_TRACE(name);
    Map m(32, 32);
    const std::string path = write(name, bytes);
    const BaseContainer desc = FontAt(path);
    // Refused whole (the default font takes over), or, if the damage missed everything
    // checked, used: either way drawing must be safe.
    const Bool used = m->SetFont(&desc, 14);
    if (name == "empty" || name == "truncated" || name == "text" || name == "tables" || name == "offsets") {
      EXPECT_FALSE(used);
    }
    m->SetColor(255, 255, 255);
    m->TextAt(1, 1, String("Ag\xE2\x80\x94"));
    EXPECT_GE(m->GetTextWidth(String("Ag")), 0);
    std::filesystem::remove(path);
  }
}

// Character maps whose search would leave their segments, or that send a character to a
// glyph the font does not hold: the font is refused before stb_truetype reads a glyph of
// it, and measuring and drawing stay inside the file.
TEST(Fonts, HostileCharacterMapsAreRefused) {
  struct Case {
    const char* name;
    bwtest::TinyFontOptions options;
    bool usable;
  };
  const Case cases[] = {
      {"sound", {}, true},
      {"search shifted past the segments", {.rangeShift = 0x5600}, false},
      {"search range past the segments", {.searchRange = 0x4000}, false},
      {"endless search steps", {.entrySelector = 0xFFFF}, false},
      {"'A' sent to glyph 0x400 of 4", {.glyphOfA = 0x400}, false},
      {"'C' sent one past the last glyph", {.glyphOfA = 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> font = bwtest::TinyFont(c.options);
    const std::string path = std::string(BW_TEST_OUTPUT_DIR) + "/host_font_tiny_" + std::to_string(&c - cases) + ".ttf";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(font.data()), std::streamsize(font.size()));
    Map m(64, 32);
    const BaseContainer desc = FontAt(path);
    EXPECT_EQ(m->SetFont(&desc, 25), c.usable);
    m->SetColor(255, 255, 255);
    m->TextAt(0, 0, String("ABC"));
    if (c.usable) {
      // Three 600-unit advances at 25 px per 1000 units; each glyph a 12.5 x 17.5 px box
      // 1.25 px from its pen position, standing on the baseline 20 px down.
      EXPECT_EQ(m->GetTextWidth(String("ABC")), 45);
      ASSERT_EQ(m->GetBitmap()->Save(Filename(String(std::string(BW_TEST_OUTPUT_DIR) + "/host_text_tiny_font.png")),
                                     FILTER_PNG, nullptr, SAVEBIT::NONE),
                IMAGERESULT::OK);
      EXPECT_EQ(m.Picture(0, 10, 31, 10), ".#############..#############..#\n");
      std::string column;
      for (const char row : m.Picture(5, 1, 5, 21))
        if (row != '\n') column += row;
      EXPECT_EQ(column, ".##################..");
    } else {
      // The default font took over: its letters, not the refused font's boxes.
      Map dejaVu;
      const BaseContainer sans = FontAt(BW_DEJAVU_SANS);
      ASSERT_TRUE(dejaVu->SetFont(&sans, 25));
      EXPECT_EQ(m->GetTextWidth(String("ABC")), dejaVu->GetTextWidth(String("ABC")));
      EXPECT_NE(m->GetTextWidth(String("ABC")), 45);
    }
    std::filesystem::remove(path);
  }
}

// A font whose tables are sound but one of whose outlines is not: that glyph alone is
// never handed to the rasteriser, and the fallback faces draw the character instead.
TEST(Fonts, AGlyphThatFailsItsCheckComesFromTheFallbackFaces) {
  const std::vector<std::uint8_t> font = bwtest::TinyFont({.boxRightOfB = 300});
  const std::string path = std::string(BW_TEST_OUTPUT_DIR) + "/host_font_tiny_bad_b.ttf";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(font.data()), std::streamsize(font.size()));
  Map m(64, 32);
  const BaseContainer desc = FontAt(path);
  ASSERT_TRUE(m->SetFont(&desc, 25));
  EXPECT_EQ(m->GetTextWidth(String("AC")), 30);
  Map dejaVu;
  const BaseContainer sans = FontAt(BW_DEJAVU_SANS);
  ASSERT_TRUE(dejaVu->SetFont(&sans, 25));
  EXPECT_DOUBLE_EQ(m->GetTextWidthF(String("B")), dejaVu->GetTextWidthF(String("B")));  // not the box's 15 px
  m->SetColor(255, 255, 255);
  m->TextAt(0, 0, String("ABC"));
  // The tiny font's box for 'A' from x 1 to 13, DejaVu's 'B' after it, then the box of 'C'.
  const std::string row = m.Picture(0, 10, 40, 10);
  EXPECT_EQ(row.substr(0, 15), ".#############.");
  std::filesystem::remove(path);
}

TEST(Text, RendersIntoAPictureWithInkWhereTheTextIs) {
  Map m(560, 120);
  m->SetColor(20, 24, 32);
  m->FillRect(0, 0, 559, 119);
  const BaseContainer sans = FontAt(BW_DEJAVU_SANS);
  ASSERT_TRUE(m->SetFont(&sans, 28));
  m->SetColor(240, 240, 240);
  const String title("Projector 16:9 \xE2\x80\x94 4.2 m \xC3\x97 2.4 m");
  m->TextAt(10, 10, title);
  ASSERT_TRUE(m->SetFont(&sans, 18));
  m->SetColor(255, 200, 40);
  m->TextAt(10, 60, String("Page break \xE2\xA4\x93 \xE2\x86\x91\xE2\x86\x93 \xC2\xB7 \xE2\x80\xA6"));
  const std::string path = std::string(BW_TEST_OUTPUT_DIR) + "/host_text.png";
  ASSERT_EQ(m->GetBitmap()->Save(Filename(String(path)), FILTER_PNG, nullptr, SAVEBIT::NONE), IMAGERESULT::OK);

  // Ink inside the first line's box, background above it and past its end.
  m->SetFont(&sans, 28);
  const Int32 w = m->GetTextWidth(title), h = m->GetTextHeight(), asc = m->GetTextAscent();
  int ink = 0;
  for (Int32 y = 10; y < 10 + h; ++y)
    for (Int32 x = 10; x < 10 + w; ++x) {
      Int32 r, g, b, a;
      m->GetPixelRGBA(x, y, &r, &g, &b, &a);
      ink += r > 128;
    }
  EXPECT_GT(ink, 300);
  for (Int32 x = 0; x < 560; ++x) {
    Int32 r, g, b, a;
    m->GetPixelRGBA(x, 3, &r, &g, &b, &a);
    ASSERT_EQ(r, 20) << x;
    m->GetPixelRGBA(std::min(559, 10 + w + 2 + x % 5), 10 + asc - 5, &r, &g, &b, &a);
    ASSERT_EQ(r, 20);
  }
  // The baseline: the capital P sits on it, with nothing of it below.
  int belowP = 0, aboveBase = 0;
  for (Int32 x = 10; x < 25; ++x) {
    Int32 r, g, b, a;
    m->GetPixelRGBA(x, 10 + asc + 1, &r, &g, &b, &a);
    belowP += r > 128;
    m->GetPixelRGBA(x, 10 + asc - 2, &r, &g, &b, &a);
    aboveBase += r > 128;
  }
  EXPECT_EQ(belowP, 0);
  EXPECT_GT(aboveBase, 0);
  // The fallback arrow drew something yellow on the second line.
  int yellow = 0;
  for (Int32 y = 60; y < 90; ++y)
    for (Int32 x = 100; x < 200; ++x) {
      Int32 r, g, b, a;
      m->GetPixelRGBA(x, y, &r, &g, &b, &a);
      yellow += r > 150 && g > 100 && b < 100;
    }
  EXPECT_GT(yellow, 20);
}

// Level and upright lines, drawn a run at a time, set exactly the pixels and alpha that
// setting each point between their ends sets, whichever end comes first, inside a clip
// and past the map's edges.
TEST(ClipMap, LevelAndUprightLinesSetThePointsBetweenTheirEnds) {
  struct Case {
    Int32 x1, y1, x2, y2;
  };
  const Case cases[] = {
      {2, 5, 12, 5}, {12, 5, 2, 5}, {7, 1, 7, 14}, {7, 14, 7, 1}, {3, 3, 3, 3},
      {-40, 6, 40, 6}, {9, -40, 9, 40}, {0, 20, 15, 20}, {20, 0, 20, 15}, {-5, 4, -1, 4},
  };
  const struct {
    Int32 x1, y1, x2, y2;
  } clips[] = {{0, 0, 15, 15}, {4, 4, 10, 9}, {9, 9, 3, 3}};
  for (const auto& clip : clips)
    for (const Case& c : cases) {
      Map line, points;
      for (Map* m : {&line, &points}) {
        (*m)->SetColor(255, 0, 0, 200);
        (*m)->SetClipRect(clip.x1, clip.y1, clip.x2, clip.y2);
      }
      line->Line(c.x1, c.y1, c.x2, c.y2);
      for (Int32 y = std::min(c.y1, c.y2); y <= std::max(c.y1, c.y2); ++y)
        for (Int32 x = std::min(c.x1, c.x2); x <= std::max(c.x1, c.x2); ++x) points->SetPixelRGBA(x, y, 255, 0, 0, 200);
      for (Int32 y = 0; y < 16; ++y)
        for (Int32 x = 0; x < 16; ++x) {
          Int32 r1, g1, b1, a1, r2, g2, b2, a2;
          line->GetPixelRGBA(x, y, &r1, &g1, &b1, &a1);
          points->GetPixelRGBA(x, y, &r2, &g2, &b2, &a2);
          ASSERT_EQ(std::make_tuple(r1, g1, b1, a1), std::make_tuple(r2, g2, b2, a2))
              << "line " << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2 << " clip " << clip.x1
              << "," << clip.y1 << " pixel " << x << "," << y;
        }
    }
}

} // namespace
