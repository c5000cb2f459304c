// BaseBitmap pixels and alpha; PNG, JPEG and TIFF round trips; damaged files.
#include <cinema/cinema.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace {

using namespace cinema;

// Ties a BaseBitmap to a scope, so it is freed even when a failing ASSERT returns from the test
// early.
struct Bitmap {
  BaseBitmap* bmp = BaseBitmap::Alloc();
  ~Bitmap() { BaseBitmap::Free(bmp); }
  BaseBitmap* operator->() const { return bmp; }
};

// A gradient with a straight alpha ramp: every pixel differs from its neighbours.
void Paint(BaseBitmap* bmp, bool alpha) {
  // A failing ASSERT here leaves Paint only; the caller carries on. Depth 32 provides the internal
  // alpha channel that the loop below writes to.
  ASSERT_EQ(bmp->Init(37, 23, alpha ? 32 : 24), IMAGERESULT::OK);
  for (Int32 y = 0; y < 23; ++y)
    for (Int32 x = 0; x < 37; ++x) {
      // The largest values are 36 * 7 = 252, 22 * 11 = 242 and 58 * 3 = 174, so no colour is
      // clamped. Alpha would reach 490 and therefore wraps at 256.
      bmp->SetPixel(x, y, x * 7, y * 11, (x + y) * 3);
      if (alpha) bmp->SetAlphaPixel(bmp->GetInternalChannel(), x, y, (x * 13 + y) % 256);
    }
}

std::vector<char> Bytes(const Filename& f) {
  std::ifstream in(f.GetString().GetUtf8(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Bitmaps, PixelsAlphaAndBounds) {
  Bitmap b;
  EXPECT_EQ(b->Init(0, 5), IMAGERESULT::PARAM_ERROR);
  // Ten billion pixels, more than a 32-bit count can hold, must be refused as a bad parameter.
  EXPECT_EQ(b->Init(100000, 100000), IMAGERESULT::PARAM_ERROR);
  ASSERT_EQ(b->Init(32, 32, 24), IMAGERESULT::OK);
  EXPECT_EQ(b->GetBt(), 24);
  EXPECT_EQ(b->GetChannelCount(), 0);
  UInt16 a = 0;
  b->GetAlphaPixel(nullptr, 0, 0, &a);
  EXPECT_EQ(a, 255);  // no channel: opaque
  BaseBitmap* alpha = b->AddChannel(true, true);
  ASSERT_NE(alpha, nullptr);
  // Asking again returns the existing channel instead of adding a second one.
  EXPECT_EQ(b->AddChannel(true, true), alpha);
  b->SetAlphaPixel(alpha, 5, 6, 300);
  b->GetAlphaPixel(alpha, 5, 6, &a);
  EXPECT_EQ(a, 255);  // clamped
  // Writes outside the bitmap are ignored, and the read at x = 99 below gives zeros.
  b->SetPixel(-1, 0, 1, 1, 1);
  b->SetPixel(31, 31, 1, 2, 3);
  UInt16 r, g, bl;
  b->GetPixel(31, 31, &r, &g, &bl);
  EXPECT_EQ(r + g + bl, 6);
  b->GetPixel(99, 0, &r, &g, &bl);
  EXPECT_EQ(r + g + bl, 0);
  // Room for two RGB pixels of three bytes each, so row[3] is the red of the second one, pixel
  // (31, 31), set to 1 above.
  UChar row[6];
  EXPECT_TRUE(b->GetPixelCnt(30, 31, 2, row));
  EXPECT_EQ(row[3], 1);
  EXPECT_FALSE(b->GetPixelCnt(31, 31, 2, row));  // past the edge
}

// Saves a painted bitmap, loads it back and compares size, depth and pixels. The lossless formats
// must match exactly, even where alpha is low: pixel (19, 9) has alpha 247 + 9 = 256, wrapped to
// 0, yet its red of 133 has to survive, which premultiplied storage would lose.
TEST(Bitmaps, FilesRoundTripInEveryFormat) {
  struct Case {
    const char* name;
    Int32 format;
    bool alpha;
    int tolerance;  // JPEG is lossy
  };
  const Case cases[] = {
      {"png24.png", FILTER_PNG, false, 0},
      {"png32.png", FILTER_PNG, true, 0},
      {"tif24.tif", FILTER_TIF, false, 0},
      {"tif32.tif", FILTER_TIF, true, 0},
      {"jpeg.jpg", FILTER_JPG, true, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap src, back;
    Paint(src.bmp, c.alpha);
    const Filename file(String(std::string(BW_TEST_OUTPUT_DIR) + "/host_" + c.name));
    BaseContainer settings;
    settings.SetInt32(JPGSAVER_QUALITY, 95);
    ASSERT_EQ(src->Save(file, c.format, &settings, SAVEBIT::NONE), IMAGERESULT::OK);
    ASSERT_EQ(back->Init(file), IMAGERESULT::OK);
    ASSERT_EQ(back->GetBw(), 37);
    ASSERT_EQ(back->GetBh(), 23);
    // JPEG has no alpha, so the 32-bit source comes back with 24 bits.
    EXPECT_EQ(back->GetBt(), c.alpha && c.format != FILTER_JPG ? 32 : 24);
    int worst = 0;
    for (Int32 y = 0; y < 23; ++y)
      for (Int32 x = 0; x < 37; ++x) {
        UInt16 r1, g1, b1, r2, g2, b2;
        src->GetPixel(x, y, &r1, &g1, &b1);
        back->GetPixel(x, y, &r2, &g2, &b2);
        // Keeps the largest error of the whole picture, so a failure is reported once instead of
        // for each pixel.
        worst = std::max({worst, std::abs(r1 - r2), std::abs(g1 - g2), std::abs(b1 - b2)});
        if (c.alpha && c.format != FILTER_JPG) {
          UInt16 a1, a2;
          src->GetAlphaPixel(src->GetInternalChannel(), x, y, &a1);
          back->GetAlphaPixel(back->GetInternalChannel(), x, y, &a2);
          ASSERT_EQ(a1, a2) << x << "," << y;
        }
      }
    EXPECT_LE(worst, c.tolerance);

    // The same bytes from memory.
    std::vector<char> bytes = Bytes(file);
    Filename mem;
    mem.SetMemoryReadMode(bytes.data(), Int(bytes.size()));
    Bitmap fromMemory;
    EXPECT_EQ(fromMemory->Init(mem), IMAGERESULT::OK);
  }
}

TEST(Bitmaps, SavesIntoMemoryAsBaselineJpeg) {
  Bitmap src;
  Paint(src.bmp, false);
  MemoryFileStruct* mfs = MemoryFileStruct::Alloc();
  Filename target;
  target.SetMemoryWriteMode(mfs);
  BaseContainer settings;
  settings.SetInt32(JPGSAVER_QUALITY, 90);
  ASSERT_EQ(src->Save(target, FILTER_JPG, &settings, SAVEBIT::NONE), IMAGERESULT::OK);
  void* data = nullptr;
  Int size = 0;
  mfs->GetData(data, size);
  ASSERT_GT(size, 100);
  const auto* p = static_cast<const unsigned char*>(data);
  // FF D8 is the marker that starts a JPEG stream.
  EXPECT_EQ(p[0], 0xFF);
  EXPECT_EQ(p[1], 0xD8);
  // A baseline frame (SOF0) with three components.
  bool sof0 = false;
  // After the two marker bytes come the segment length (2 bytes), the sample precision (1), height
  // (2) and width (2), which puts the component count at i + 9. The loop bound keeps that byte
  // inside the data.
  for (Int i = 2; i + 9 < size; ++i)
    if (p[i] == 0xFF && p[i + 1] == 0xC0) {
      sof0 = p[i + 9] == 3;
      break;
    }
  EXPECT_TRUE(sof0);
  MemoryFileStruct::Free(mfs);
  // An unknown format id is refused by its type.
  EXPECT_EQ(src->Save(Filename("/x.bmp"), 9999, nullptr, SAVEBIT::NONE), IMAGERESULT::WRONGTYPE);
}

// Damages one saved file per format in many ways and loads each result over a 3 x 3 bitmap.
// Whatever the damage, a load that fails must leave that bitmap as it was.
TEST(Bitmaps, DamagedFilesAreErrorsAndLeaveTheBitmapAlone) {
  Bitmap good;
  Paint(good.bmp, true);
  std::vector<std::vector<char>> files;
  for (Int32 format : {FILTER_PNG, FILTER_JPG, FILTER_TIF}) {
    MemoryFileStruct* mfs = MemoryFileStruct::Alloc();
    Filename target;
    target.SetMemoryWriteMode(mfs);
    ASSERT_EQ(good->Save(target, format, nullptr, SAVEBIT::NONE), IMAGERESULT::OK);
    // The bytes are copied out because the memory file is freed on the next line.
    files.push_back(*mfs->GetBuffer());
    MemoryFileStruct::Free(mfs);
  }
  // A fixed seed repeats the same sequence of damage on each run with the same C library.
  srand(7);
  int failures = 0;
  for (const auto& original : files) {
    // Truncations, flipped bytes, and a header that claims a huge image.
    std::vector<std::vector<char>> damaged;
    for (size_t cut : {size_t(4), size_t(9), original.size() / 3, original.size() / 2})
      damaged.emplace_back(original.begin(), original.begin() + long(cut));
    // Counted before the next copy is added: that one lacks just its last byte and may still load,
    // so only the four real cuts are required to fail.
    const size_t truncations = damaged.size();
    damaged.emplace_back(original.begin(), original.end() - 1);  // a JPEG may lack only its end marker
    for (int k = 0; k < 40; ++k) {
      auto d = original;
      // Four single-bit flips may hit bytes no decoder checks, so neither success nor failure is
      // demanded of these copies.
      for (int flips = 0; flips < 4; ++flips) d[size_t(rand()) % d.size()] ^= char(1 << (rand() % 8));
      damaged.push_back(d);
    }
    auto huge = original;
    // In a PNG, bytes 16 to 23 are the width and height, after the 8-byte signature and the length
    // and type of the first chunk. Both become 0x7F7F7F7F, over two billion. In the other formats
    // the same bytes are just more damage.
    for (size_t i = 16; i < 24 && i < huge.size(); ++i) huge[i] = char(0x7F);
    damaged.push_back(huge);
    for (size_t i = 0; i < damaged.size(); ++i) {
      auto& d = damaged[i];
      Bitmap b;
      // The small size is a marker: the painted picture is 37 wide, so a width of 3 afterwards
      // shows that nothing was replaced.
      ASSERT_EQ(b->Init(3, 3), IMAGERESULT::OK);
      Filename mem;
      mem.SetMemoryReadMode(d.data(), Int(d.size()));
      const IMAGERESULT result = b->Init(mem);
      // A file cut short of its image data never loads, in any format.
      if (i < truncations) {
        // The pointer difference is the index into files: 0 for PNG, 1 for JPEG, 2 for TIFF.
        EXPECT_NE(result, IMAGERESULT::OK) << "format " << &original - files.data() << ", cut at " << d.size();
      }
      if (result != IMAGERESULT::OK) {
        ++failures;
        EXPECT_EQ(b->GetBw(), 3);  // unchanged
      }
    }
  }
  // The cuts account for 12 failures, four in each of three formats, so at least four must come
  // from the other damage.
  EXPECT_GT(failures, 15);
  Bitmap b;
  EXPECT_EQ(b->Init(Filename("/no/such/file.png")), IMAGERESULT::NOTEXISTING);
  // Content that matches no known format gives another error than a missing file does.
  std::vector<char> text = {'h', 'e', 'l', 'l', 'o'};
  Filename mem;
  mem.SetMemoryReadMode(text.data(), 5);
  EXPECT_EQ(b->Init(mem), IMAGERESULT::WRONGTYPE);
}

// A little-endian TIFF of one strip, 8 bits per sample, gray or RGB, the strip as stored.
std::vector<char> OneStripTiff(std::uint32_t w, std::uint32_t h, std::uint16_t samples, std::uint16_t compression,
                               const std::vector<std::uint8_t>& strip) {
  std::vector<char> f = {'I', 'I', 42, 0};
  auto put16 = [&](std::uint32_t v) {
    f.push_back(char(v & 0xFF));
    f.push_back(char(v >> 8));
  };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  const std::uint32_t entries = 9;
  // The directory starts at byte 8 and takes a 2-byte count, nine 12-byte entries and a 4-byte
  // link: 8 + 2 + 108 + 4 = 122. A gray strip starts right there; for RGB, three 16-bit depths
  // come first and the strip starts at 128.
  const std::uint32_t bitsAt = 8 + 2 + 12 * entries + 4;
  const std::uint32_t stripAt = bitsAt + (samples > 2 ? 2 * samples : 0);
  put32(8);
  put16(entries);
  auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
    put16(tag);
    put16(type);
    put32(count);
    // A single 16-bit value sits in the first half of the 4-byte value field, with the rest
    // padded. Otherwise the field holds a 32-bit value or, for the three RGB depths, the offset of
    // the array.
    if (type == 3 && count == 1) {
      put16(value);
      put16(0);
    } else {
      put32(value);
    }
  };
  // TIFF wants the entries in ascending tag order. Adding or removing one means changing the
  // entries constant too, since the offsets are computed from it.
  entry(256, 4, 1, w);
  entry(257, 4, 1, h);
  entry(258, 3, samples, samples > 2 ? bitsAt : 8);
  entry(259, 3, 1, compression);
  entry(262, 3, 1, samples == 1 ? 1 : 2);  // black is zero, or RGB
  entry(273, 4, 1, stripAt);
  entry(277, 3, 1, samples);
  // As many rows per strip as the image is high, which makes it a single strip.
  entry(278, 4, 1, h);
  entry(279, 4, 1, std::uint32_t(strip.size()));
  put32(0);
  // The depth array that tag 258 points to. It must be written between the directory and the
  // strip, and only for RGB.
  for (std::uint16_t i = 0; samples > 2 && i < samples; ++i) put16(8);
  f.insert(f.end(), strip.begin(), strip.end());
  return f;
}

// Files whose header or data cannot be trusted: answered with an error, quickly, never
// with a picture made of what the decoder guessed.
TEST(Bitmaps, TiffBombsAndDamagedCompressedDataAreRefused) {
  constexpr std::uint16_t kNone = 1, kLzw = 5;
  std::vector<std::uint8_t> ramp(8 * 8);
  // The last gray pixel is 63 * 4 = 252. In the RGB ramp below, the last pixel starts at byte 63 *
  // 3 = 189, which is also its red.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = std::uint8_t(i * 4);
  std::vector<std::uint8_t> rgbRamp(8 * 8 * 3);
  for (size_t i = 0; i < rgbRamp.size(); ++i) rgbRamp[i] = std::uint8_t(i);
  // A clear code, then a code the table does not hold yet.
  const std::vector<std::uint8_t> brokenLzw = {0x80, 0x4B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  struct Case {
    const char* name;
    std::vector<char> file;
    int lastRed;  // red of the last pixel, or -1 when the file is refused
  };
  const Case cases[] = {
      {"gray, stored", OneStripTiff(8, 8, 1, kNone, ramp), 252},
      {"rgb, stored", OneStripTiff(8, 8, 3, kNone, rgbRamp), 189},
      // 190 bytes that declare 16384 x 16384 pixels.
      {"bomb", OneStripTiff(16384, 16384, 1, kLzw, std::vector<std::uint8_t>(68, 0x80)), -1},
      {"rgb bomb", OneStripTiff(16384, 16384, 3, kLzw, std::vector<std::uint8_t>(4096, 0x80)), -1},
      {"gray, damaged LZW", OneStripTiff(8, 8, 1, kLzw, brokenLzw), -1},
      {"rgb, damaged LZW", OneStripTiff(8, 8, 3, kLzw, brokenLzw), -1},
  };
  // 122 bytes up to the strip plus 68 of data. It guards the layout above: a shifted offset would
  // make the file fail for another reason than its size.
  EXPECT_EQ(cases[2].file.size(), 190u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap b;
    ASSERT_EQ(b->Init(3, 3), IMAGERESULT::OK);
    // A copy, because the case is const and the memory file takes a non-const pointer.
    auto bytes = c.file;
    Filename mem;
    mem.SetMemoryReadMode(bytes.data(), Int(bytes.size()));
    const IMAGERESULT result = b->Init(mem);
    if (c.lastRed >= 0) {
      ASSERT_EQ(result, IMAGERESULT::OK);
      EXPECT_EQ(b->GetBw(), 8);
      UInt16 r = 0, g = 0, bl = 0;
      b->GetPixel(7, 7, &r, &g, &bl);
      EXPECT_EQ(r, c.lastRed);
    } else {
      EXPECT_NE(result, IMAGERESULT::OK);
      EXPECT_EQ(b->GetBw(), 3);  // unchanged
    }
  }
}

// The left half is black and the right half has red 200, with opaque alpha throughout, so the
// scaled values are easy to work out by hand.
TEST(Bitmaps, CloneAndScale) {
  Bitmap src;
  ASSERT_EQ(src->Init(4, 4, 32), IMAGERESULT::OK);
  for (Int32 y = 0; y < 4; ++y)
    for (Int32 x = 0; x < 4; ++x) {
      src->SetPixel(x, y, x < 2 ? 0 : 200, 0, 0);
      src->SetAlphaPixel(src->GetInternalChannel(), x, y, 255);
    }
  BaseBitmap* clone = src->GetClone();
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetBt(), 32);
  src->SetPixel(0, 0, 9, 9, 9);
  UInt16 r, g, b;
  clone->GetPixel(0, 0, &r, &g, &b);
  EXPECT_EQ(r, 0);  // a deep copy
  Bitmap small;
  ASSERT_EQ(small->Init(2, 1, 32), IMAGERESULT::OK);
  // Each target pixel covers a block of 2 x 4 source pixels that lies wholly in one half, so the
  // edge stays sharp: 0 and 200.
  clone->ScaleIt(small.bmp, 256, true, false);
  small->GetPixel(0, 0, &r, &g, &b);
  EXPECT_EQ(r, 0);
  small->GetPixel(1, 0, &r, &g, &b);
  EXPECT_EQ(r, 200);
  Bitmap half;
  ASSERT_EQ(half->Init(1, 1, 24), IMAGERESULT::OK);
  // One pixel covers all sixteen: (8 * 0 + 8 * 200) / 16 = 100. Picking a single source pixel
  // would give 0 or 200.
  clone->ScaleIt(half.bmp, 256, true, false);
  half->GetPixel(0, 0, &r, &g, &b);
  EXPECT_EQ(r, 100);  // the average of the whole
  BaseBitmap::Free(clone);
}

} // namespace

namespace {

using namespace cinema;

// PNG layouts the loader turns into 8-bit RGB with straight alpha.
TEST(Bitmaps, PngLayoutsBecomeRgbWithAlpha) {
  struct Case {
    const char* file;
    Int32 x, y;
    UInt16 r, g, b, a;
    Int32 bits;
  };
  const Case cases[] = {
      {"ok_gray.png", 1, 0, 85, 85, 85, 255, 24},
      {"ok_gray.png", 0, 1, 170, 170, 170, 255, 24},
      {"ok_palette_trns.png", 0, 0, 255, 0, 0, 255, 32},
      {"ok_palette_trns.png", 1, 0, 0, 0, 255, 128, 32},
      {"ok_rgb16.png", 0, 0, 255, 128, 0, 255, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    BaseBitmap* b = BaseBitmap::Alloc();
    // These files belong to the fuzz corpus that the image corpus test replays, so replacing one
    // there changes the values expected here.
    ASSERT_EQ(b->Init(Filename(String(std::string(BW_SOURCE_DIR) + "/tests/host/corpus/image/" + c.file))), IMAGERESULT::OK);
    UInt16 r, g, bl, a;
    b->GetPixel(c.x, c.y, &r, &g, &bl);
    b->GetAlphaPixel(b->GetInternalChannel(), c.x, c.y, &a);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(bl, c.b);
    EXPECT_EQ(a, c.a);
    // Only the palette file with transparency gains an alpha channel; the others stay at 24 bits
    // and read as opaque.
    EXPECT_EQ(b->GetBt(), c.bits);
    BaseBitmap::Free(b);
  }
}

} // namespace
