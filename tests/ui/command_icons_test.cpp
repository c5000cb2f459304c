// Command icons: files from the plug-in folder, and the painted icons' arithmetic.
#include "plugin_fixture.h"

#include "ui/command_icons.h"

namespace {

using namespace cinema;
namespace fs = std::filesystem;

using BitmapPtr = BwIconPtr;

// Defaulted equality compares all four channels, so one EXPECT_EQ checks colour and alpha
// together.
struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};
// GoogleTest finds this operator by argument lookup and prints readable channels when a comparison
// fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Rgba& p) {
  return os << "(" << p.r << ", " << p.g << ", " << p.b << ", alpha " << p.a << ")";
}

// Colour and alpha come from separate calls: GetPixel gives red, green and blue, while alpha is
// read from the bitmap's internal channel.
Rgba Pixel(const BaseBitmap& bmp, int x, int y) {
  UInt16 r = 0, g = 0, b = 0, a = 0;
  bmp.GetPixel(x, y, &r, &g, &b);
  bmp.GetAlphaPixel(bmp.GetInternalChannel(), x, y, &a);
  return {r, g, b, a};
}

// The plug-in root is process-wide state, so it is emptied before and after each test; otherwise a
// folder set by one test would supply icon files to the next.
class IconsTest : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ClaimMainThread();
    SetPluginRootPath({});
  }
  void TearDown() override { SetPluginRootPath({}); }
};

TEST_F(IconsTest, PaintedWhenNoFileElseNone) {
  // The source tree has no icon files: the fallback folder holds nothing.
  ASSERT_FALSE(fs::exists(fs::path(BW_SOURCE_DIR) / "res/icons/ic_search.png"));
  // Together the two lists cover -1 to 14 without a gap, plus 99, so a value that gains or loses
  // its painting fails here.
  const int painted[] = {0, 1, 2, 4, 5, 8, 10, 11};
  const int none[] = {-1, 3, 6, 7, 9, 12, 13, 14, 99};
  for (int v : painted) {
    SCOPED_TRACE(v);
    BitmapPtr bmp(BwMakeCommandIcon(BwIcon(v)));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->GetBw(), 32);
    EXPECT_EQ(bmp->GetBh(), 32);
    EXPECT_EQ(bmp->GetBt(), 32);
    const fs::path out = fs::path(BW_TEST_OUTPUT_DIR) / ("icon_" + std::to_string(v) + ".png");
    bmp->Save(Filename(String(out.string())), FILTER_PNG, nullptr, SAVEBIT::ALPHA);
  }
  for (int v : none) EXPECT_EQ(BwMakeCommandIcon(BwIcon(v)), nullptr) << v;
}

// Each output pixel averages a 4 x 4 block of canvas pixels. With 8 of 16 covered at alpha 255,
// the sum 2040 / 16 truncates to 127, as at CATALOG (12, 7). Its colour stays within one step of
// the fully covered neighbour at (13, 7), so the empty half lowers alpha without darkening the
// card.
TEST_F(IconsTest, PaintedBlocksFollowTheBoxArithmetic) {
  struct Case {
    BwIcon icon;
    int x, y;  // output pixel: canvas block 4x..4x+3, 4y..4y+3
    Rgba expected;
    const char* what;
  };
  const Case cases[] = {
      {BwIcon::SEARCH, 12, 12, {0, 0, 0, 0}, "inside the cut-out disc"},
      {BwIcon::SEARCH, 10, 13, {0, 0, 0, 0}, "inside the cut-out disc"},
      {BwIcon::CATALOG, 12, 7, {126, 134, 200, 127}, "half on a mid card, half on the background"},
      {BwIcon::CATALOG, 13, 7, {127, 134, 200, 255}, "wholly on a mid card"},
      {BwIcon::GENERATOR, 27, 17, {240, 208, 139, 170}, "wholly in the amber beam"},
      {BwIcon::GENERATOR, 0, 0, {0, 0, 0, 0}, "background"},
      {BwIcon::SONDE, 15, 3, {239, 207, 140, 200}, "wholly in a tan ray"},
      {BwIcon::LUX_METER, 10, 17, {30, 28, 46, 255}, "on the ink display"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BitmapPtr bmp(BwMakeCommandIcon(c.icon));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(Pixel(*bmp, c.x, c.y), c.expected);
  }
}

TEST_F(IconsTest, ThinCoverageGivesNoColour) {
  // Every output pixel whose alpha is 0 is black, including those with a few covered
  // canvas pixels (sum of coverage 15 or less).
  for (int v : {0, 1, 2, 4, 5, 8, 10, 11}) {
    BitmapPtr bmp(BwMakeCommandIcon(BwIcon(v)));
    ASSERT_TRUE(bmp);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const Rgba p = Pixel(*bmp, x, y);
        // A coverage sum of 15 / 16 truncates to 0, whereas 16 gives 1 and is not checked here.
        if (p.a == 0) {
          EXPECT_EQ(p, (Rgba{0, 0, 0, 0})) << v << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(IconsTest, AFileInThePluginFolderWins) {
  bwtest::ScratchFolder folder("icons");
  fs::create_directories(folder.path() / "res/icons");
  BitmapPtr red(BaseBitmap::Alloc());
  ASSERT_EQ(red->Init(32, 32, 24), IMAGERESULT::OK);
  red->Clear(250, 10, 20);
  ASSERT_EQ(red->Save(Filename(String((folder.path() / "res/icons/ic_search.png").string())), FILTER_PNG, nullptr,
                      SAVEBIT::NONE),
            IMAGERESULT::OK);
  red->Save(Filename(String((folder.path() / "res/icons/ic_report.png").string())), FILTER_PNG, nullptr,
            SAVEBIT::NONE);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the icon code reads it.
  std::ofstream(folder.path() / "res/icons/ic_catalog.png") << "not a picture";
  SetPluginRootPath(folder.path());

  BitmapPtr search(BwMakeCommandIcon(BwIcon::SEARCH));
  ASSERT_TRUE(search);
  // The painted search icon is fully transparent at (12, 12), so a red of 250 can only come from
  // the file.
  EXPECT_EQ(Pixel(*search, 12, 12).r, 250);
  // A file makes an icon that is never painted.
  EXPECT_TRUE(BitmapPtr(BwMakeCommandIcon(BwIcon::REPORT)));
  // A file that does not load falls back to the painting.
  BitmapPtr catalog(BwMakeCommandIcon(BwIcon::CATALOG));
  ASSERT_TRUE(catalog);
  // The same pixel and colour as in the painted blocks test, which shows that the painting was
  // used.
  EXPECT_EQ(Pixel(*catalog, 13, 7), (Rgba{127, 134, 200, 255}));
}

} // namespace
