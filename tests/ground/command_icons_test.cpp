// Command icons: files from the plug-in folder, and the painted icons' arithmetic.
#include "plugin_fixture.h"

#include "ground/command_icons.h"

#include <cstdlib>

namespace {

using namespace cinema;
namespace fs = std::filesystem;

using BitmapPtr = BwIconPtr;

// The channels are ints, wider than the bitmap's UInt16, so that Near can subtract them and get a
// negative result.
struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};
// Lets a failed comparison print the channels instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Rgba& p) {
  return os << "(" << p.r << ", " << p.g << ", " << p.b << ", alpha " << p.a << ")";
}

// Colour and alpha are read by separate calls, since the alpha is kept in a channel of its own.
Rgba Pixel(const BaseBitmap& bmp, int x, int y) {
  UInt16 r = 0, g = 0, b = 0, a = 0;
  bmp.GetPixel(x, y, &r, &g, &b);
  bmp.GetAlphaPixel(bmp.GetInternalChannel(), x, y, &a);
  return {r, g, b, a};
}

// The plug-in root path is shared state that decides where icons are looked up, so it is emptied
// before and after each test.
class IconsTest : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::ClaimMainThread();
    SetPluginRootPath({});
  }
  void TearDown() override { SetPluginRootPath({}); }
};

TEST_F(IconsTest, PaintedWhenNoFileElseNone) {
  // The source tree keeps only the icons' SVG drawings: the fallback folder has no PNG.
  ASSERT_FALSE(fs::exists(fs::path(BW_SOURCE_DIR) / "res/icons/ic_search.png"));
  // A plug-in folder whose icon folder lacks the files paints as well.
  bwtest::ScratchFolder bare("icons_bare");
  // The folder exists but stays empty, so the lookup fails on the file and not on the folder.
  fs::create_directories(bare.path() / "res/icons");
  const int painted[] = {0, 1, 2, 4, 5, 8, 10, 11};
  // Includes -1 and 99, which lie outside the icons, along with values that have no painting.
  const int none[] = {-1, 3, 6, 7, 9, 12, 13, 14, 99};
  // The empty path selects the fallback to the source tree; the second root is a plug-in folder
  // without icon files.
  for (const fs::path& root : {fs::path(), bare.path()}) {
    SCOPED_TRACE(root.empty() ? "source tree fallback" : "plug-in folder without icon files");
    SetPluginRootPath(root);
    for (int v : painted) {
      SCOPED_TRACE(v);
      // The test owns the returned bitmap; BitmapPtr releases it at the end of the pass.
      BitmapPtr bmp(BwMakeCommandIcon(BwIcon(v)));
      ASSERT_TRUE(bmp);
      EXPECT_EQ(bmp->GetBw(), 32);
      EXPECT_EQ(bmp->GetBh(), 32);
      EXPECT_EQ(bmp->GetBt(), 32);
      const fs::path out = fs::path(BW_TEST_OUTPUT_DIR) / ("icon_" + std::to_string(v) + ".png");
      // SAVEBIT::ALPHA keeps the transparent ground in the saved picture.
      bmp->Save(Filename(String(out.string())), FILTER_PNG, nullptr, SAVEBIT::ALPHA);
    }
    for (int v : none) EXPECT_EQ(BwMakeCommandIcon(BwIcon(v)), nullptr) << v;
  }
}

TEST_F(IconsTest, PaintedBlocksFollowTheBoxArithmetic) {
  struct Case {
    BwIcon icon;
    int x, y;  // output pixel: canvas block 4x..4x+3, 4y..4y+3
    Rgba expected;
    const char* what;
  };
  // An output pixel averages a block of 4 x 4 canvas pixels. Half covered, 8 of 16, gives alpha
  // 255 * 8 / 16 = 127 after truncation, while the colour stays that of the card to within one,
  // since the empty half must not darken it. An alpha of 170 under whole coverage is the beam's
  // own.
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
    // The alpha is the sum over 16 canvas pixels divided by 16, so a sum of 15 truncates to 0. A
    // colour left in such a pixel would be invisible here but could show where the alpha is
    // ignored.
    BitmapPtr bmp(BwMakeCommandIcon(BwIcon(v)));
    ASSERT_TRUE(bmp);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const Rgba p = Pixel(*bmp, x, y);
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
  // 24 bits, so this file has no alpha, unlike the painted icons of 32.
  ASSERT_EQ(red->Init(32, 32, 24), IMAGERESULT::OK);
  red->Clear(250, 10, 20);
  ASSERT_EQ(red->Save(Filename(String((folder.path() / "res/icons/ic_search.png").string())), FILTER_PNG, nullptr,
                      SAVEBIT::NONE),
            IMAGERESULT::OK);
  // REPORT has no painting, so an icon for it can come only from this file.
  red->Save(Filename(String((folder.path() / "res/icons/ic_report.png").string())), FILTER_PNG, nullptr,
            SAVEBIT::NONE);
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the icon is looked up.
  std::ofstream(folder.path() / "res/icons/ic_catalog.png") << "not a picture";
  SetPluginRootPath(folder.path());

  BitmapPtr search(BwMakeCommandIcon(BwIcon::SEARCH));
  ASSERT_TRUE(search);
  // The painting is fully transparent and black at (12, 12), so a red of 250 can come only from
  // the file.
  EXPECT_EQ(Pixel(*search, 12, 12).r, 250);
  // A file makes an icon that is never painted.
  EXPECT_TRUE(BitmapPtr(BwMakeCommandIcon(BwIcon::REPORT)));
  // A file that does not load falls back to the painting.
  BitmapPtr catalog(BwMakeCommandIcon(BwIcon::CATALOG));
  ASSERT_TRUE(catalog);
  // The same pixel and colour as in the box arithmetic test, which identifies the painting.
  EXPECT_EQ(Pixel(*catalog, 13, 7), (Rgba{127, 134, 200, 255}));
}

// The icon files rendered from res/icons/*.svg into the laid-out plug-in folder.
constexpr int kNamed[] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
// Meant for the values in kNamed. For 3 it would also answer true, although that value has no
// painting, but 3 is not in the list.
constexpr bool HasPainting(int v) { return v <= 5 || v == 8 || v == 10 || v == 11; }

// The tolerance applies to each channel by itself, alpha included, not to the sum of the
// differences.
bool Near(const Rgba& a, const Rgba& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
         std::abs(a.a - b.a) <= tolerance;
}

// Every icon four times enlarged over a chequer: the files on the top row, the paintings below.
void SaveContactSheet(const std::vector<BitmapPtr>& files, const std::vector<BitmapPtr>& painted) {
  // An icon becomes 128 pixels wide. With 13 columns the sheet is 8 + 13 * 136 = 1776 wide and 8 +
  // 2 * 136 = 280 high.
  constexpr int kScale = 4, kCell = 32 * kScale, kGap = 8;
  const int columns = int(files.size());
  BitmapPtr sheet(BaseBitmap::Alloc());
  ASSERT_EQ(sheet->Init(kGap + columns * (kCell + kGap), kGap + 2 * (kCell + kGap), 24), IMAGERESULT::OK);
  sheet->Clear(58, 58, 58);
  auto place = [&](const BaseBitmap* icon, int column, int row) {
    const int left = kGap + column * (kCell + kGap), top = kGap + row * (kCell + kGap);
    for (int y = 0; y < kCell; ++y) {
      for (int x = 0; x < kCell; ++x) {
        const int chequer = ((x / 16 + y / 16) % 2) ? 96 : 72;
        int r = chequer, g = chequer, b = chequer;
        // An icon without a painting is a null pointer; its cell then shows the bare chequer.
        if (icon) {
          const Rgba p = Pixel(*icon, x / kScale, y / kScale);
          // Blends the icon over the chequer by its alpha. A channel of 200 at alpha 127 over 72
          // gives (200 * 127 + 72 * 128) / 255 = 135.
          r = (p.r * p.a + chequer * (255 - p.a)) / 255;
          g = (p.g * p.a + chequer * (255 - p.a)) / 255;
          b = (p.b * p.a + chequer * (255 - p.a)) / 255;
        }
        sheet->SetPixel(left + x, top + y, r, g, b);
      }
    }
  };
  // Both lists must have the same length and order, as one index serves the two rows.
  for (int i = 0; i < columns; ++i) {
    place(files[i].get(), i, 0);
    place(painted[i].get(), i, 1);
  }
  const fs::path out = fs::path(BW_TEST_OUTPUT_DIR) / "command_icons_sheet.png";
  EXPECT_EQ(sheet->Save(Filename(String(out.string())), FILTER_PNG, nullptr, SAVEBIT::NONE), IMAGERESULT::OK);
}

TEST_F(IconsTest, TheBuiltPluginFolderHasEveryIconFile) {
  const fs::path folder = fs::path(BW_PLUGIN_DIR) / "res/icons";
  std::vector<BitmapPtr> files, painted;
  for (int v : kNamed) {
    SCOPED_TRACE(v);
    // With the root empty and no PNG in the source tree, the next call gives the painting or null.
    SetPluginRootPath({});
    // A null is stored too, which keeps the paintings in step with the files for the contact
    // sheet.
    painted.emplace_back(BwMakeCommandIcon(BwIcon(v)));
    EXPECT_EQ(bool(painted.back()), HasPainting(v));

    // Switching the root within the loop makes the same call return the file's icon, so the two
    // can be compared.
    SetPluginRootPath(BW_PLUGIN_DIR);
    files.emplace_back(BwMakeCommandIcon(BwIcon(v)));
    const BitmapPtr& icon = files.back();
    // An assertion, because the checks below dereference the icon.
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->GetBw(), 32);
    EXPECT_EQ(icon->GetBh(), 32);
    ASSERT_EQ(icon->GetBt(), 32) << "the file's alpha is kept";
    // Drawn on a transparent ground, with something solid on it.
    EXPECT_EQ(Pixel(*icon, 0, 0).a, 0);
    // Counts the fully opaque pixels. More than 60 of the 1024 are required, so an empty or barely
    // visible drawing fails.
    int opaque = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) opaque += Pixel(*icon, x, y).a == 255;
    EXPECT_GT(opaque, 60);
    // Where a painting exists, the file's drawing is what is shown, not the painting.
    if (painted.back()) {
      // One differing pixel is enough. Were the file ignored, the painting would come back and the
      // count would be 0.
      int differing = 0;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) differing += !(Pixel(*icon, x, y) == Pixel(*painted.back(), x, y));
      EXPECT_GT(differing, 0);
    }
  }
  SaveContactSheet(files, painted);
}

TEST_F(IconsTest, IconFilePixelsComeFromTheDrawings) {
  // The files must be found here: REPORT, for one, has no painting to fall back on.
  SetPluginRootPath(BW_PLUGIN_DIR);
  struct Case {
    BwIcon icon;
    int x, y;
    Rgba expected;
    const char* what;
  };
  // Output pixel (x, y) covers drawing units 4x..4x+3, 4y..4y+3 of the 128-unit drawings.
  const Case cases[] = {
      {BwIcon::SEARCH, 13, 13, {169, 174, 214, 89}, "the tinted glass, where the painting is cut out"},
      {BwIcon::SEARCH, 3, 3, {0, 0, 0, 0}, "outside the ring"},
      {BwIcon::CATALOG, 7, 9, {30, 28, 46, 255}, "the mark on the first card"},
      {BwIcon::MANAGER, 27, 24, {169, 174, 214, 102}, "the dimmed switch of the last row"},
      {BwIcon::REPORT, 8, 4, {169, 174, 214, 255}, "the page"},
      {BwIcon::REPORT, 4, 4, {0, 0, 0, 0}, "left of the page"},
      {BwIcon::TEST_PATTERN, 22, 8, {224, 60, 60, 255}, "the red bar"},
      {BwIcon::STACK, 3, 10, {127, 134, 200, 255}, "the upper projector's body"},
      {BwIcon::VIEWPORT_SETUP, 20, 20, {30, 28, 46, 255}, "the dark view"},
      {BwIcon::DB_TEXTURE, 4, 4, {169, 174, 214, 255}, "the picture's sky"},
      {BwIcon::LUX_METER, 10, 17, {30, 28, 46, 255}, "the display"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BitmapPtr bmp(BwMakeCommandIcon(c.icon));
    ASSERT_TRUE(bmp);
    // Pixels of alpha 0 or 255 must match exactly. The glass at alpha 89 and the dimmed switch at
    // 102 may be off by up to 2 in each channel.
    const Rgba p = Pixel(*bmp, c.x, c.y);
    // Translucent colours may round by one when the renderer un-premultiplies.
    EXPECT_TRUE(Near(p, c.expected, c.expected.a == 255 || c.expected.a == 0 ? 0 : 2)) << p << " vs " << c.expected;
  }
}

} // namespace
