// The texture store on the host RAM disk: saving, reading back, replacing, deleting,
// release at end of activity, and the single failure line.
#include "plugin_fixture.h"

#include "ground/plugin_threads.h"
#include "shader/texture_ramdisk.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

using namespace cinema;

using BitmapPtr = HostPtr<BaseBitmap>;

BitmapPtr Solid(Int32 w, Int32 h, Int32 r, Int32 g, Int32 b) {
  BitmapPtr bmp(BaseBitmap::Alloc());
  EXPECT_EQ(bmp->Init(w, h, 24), IMAGERESULT::OK);
  bmp->Clear(r, g, b);
  return bmp;
}

// The pixel at (0, 0) and the size of the image the host loads from path.
struct Loaded {
  Int32 w = 0, h = 0;
  UInt16 r = 0, g = 0, b = 0;
};
Loaded Load(const String& path) {
  Loaded out;
  BitmapPtr bmp(BaseBitmap::Alloc());
  if (bmp->Init(Filename(path)) != IMAGERESULT::OK) return out;
  out.w = bmp->GetBw();
  out.h = bmp->GetBh();
  bmp->GetPixel(0, 0, &out.r, &out.g, &out.b);
  return out;
}

class TextureRamDiskTest : public ::testing::Test {
protected:
  void SetUp() override {
    hosttest::EchoConsole(false);
    hosttest::ClearConsole();
    FreeTextureRamDisk();
  }
  void TearDown() override { FreeTextureRamDisk(); }
};

TEST_F(TextureRamDiskTest, SavedFilesReadBackAndAreReplacedAndDeleted) {
  auto red = Solid(8, 4, 255, 0, 0);
  String pngPath;
  ASSERT_TRUE(TextureRamDiskSave(red.get(), String("slide_a.png"), FILTER_PNG, pngPath));
  EXPECT_TRUE(TextureRamDiskExists(String("slide_a.png")));
  Loaded png = Load(pngPath);
  EXPECT_EQ(png.w, 8);
  EXPECT_EQ(png.h, 4);
  EXPECT_EQ(png.r, 255);
  EXPECT_EQ(png.g, 0);

  // The same name again replaces the file in place.
  auto blue = Solid(2, 2, 0, 0, 255);
  String again;
  ASSERT_TRUE(TextureRamDiskSave(blue.get(), String("slide_a.png"), FILTER_PNG, again));
  EXPECT_EQ(again.GetUtf8(), pngPath.GetUtf8());
  png = Load(again);
  EXPECT_EQ(png.w, 2);
  EXPECT_EQ(png.b, 255);

  String tifPath;
  ASSERT_TRUE(TextureRamDiskSave(red.get(), String("slide_b.tif"), FILTER_TIF, tifPath));
  EXPECT_EQ(Load(tifPath).w, 8);

  TextureRamDiskDelete(String("slide_a.png"));
  EXPECT_FALSE(TextureRamDiskExists(String("slide_a.png")));
  EXPECT_TRUE(TextureRamDiskExists(String("slide_b.tif")));
  TextureRamDiskDelete(String("slide_a.png"));  // already gone: nothing happens
  EXPECT_TRUE(hosttest::ConsoleTexts().empty());
}

TEST_F(TextureRamDiskTest, ReleaseDropsTheFilesAndTheNextUseMakesAFreshDisk) {
  auto bmp = Solid(4, 4, 10, 20, 30);
  String first;
  ASSERT_TRUE(TextureRamDiskSave(bmp.get(), String("gobo.png"), FILTER_PNG, first));

  FreeTextureRamDisk();
  FreeTextureRamDisk();  // twice is harmless
  EXPECT_EQ(Load(first).w, 0) << "the released disk's files are gone";
  EXPECT_FALSE(TextureRamDiskExists(String("gobo.png")));

  String second;
  ASSERT_TRUE(TextureRamDiskSave(bmp.get(), String("gobo.png"), FILTER_PNG, second));
  EXPECT_NE(second.GetUtf8(), first.GetUtf8()) << "a new disk has a new root";
  EXPECT_EQ(Load(second).w, 4);
}

TEST_F(TextureRamDiskTest, EndOfActivityReleasesTheDisk) {
  auto bmp = Solid(4, 4, 10, 20, 30);
  String path;
  ASSERT_TRUE(TextureRamDiskSave(bmp.get(), String("eoa.png"), FILTER_PNG, path));
  (void)PluginMessage(PLUGINMSG_END_OF_ACTIVITY, nullptr);
  BwAllowThreads();
  EXPECT_EQ(Load(path).w, 0);
}

TEST_F(TextureRamDiskTest, RefusedInputCreatesNothingAndWritesNothing) {
  String out("untouched");
  EXPECT_FALSE(TextureRamDiskSave(nullptr, String("x.png"), FILTER_PNG, out));
  EXPECT_FALSE(TextureRamDiskExists(String()));
  TextureRamDiskDelete(String());
  // A name that is not one path component is refused by the disk.
  hosttest::FailRamDiskCreation(0);
  EXPECT_FALSE(TextureRamDiskExists(String("../escape.png")));
  EXPECT_EQ(out.GetUtf8(), "untouched");
  EXPECT_TRUE(hosttest::ConsoleTexts().empty());
}

TEST_F(TextureRamDiskTest, SavesRacingAReleaseNeverLoseTheirDisk) {
  auto bmp = Solid(16, 16, 200, 100, 50);
  std::atomic<bool> stop{false};
  std::atomic<int> failed{0};
  std::vector<std::thread> savers;
  for (int t = 0; t < 3; ++t)
    savers.emplace_back([&, t] {
      for (int i = 0; i < 200 && !stop; ++i) {
        String path;
        const String name(("race_" + std::to_string(t) + ".png").c_str());
        if (!TextureRamDiskSave(bmp.get(), name, FILTER_PNG, path)) ++failed;
        (void)TextureRamDiskExists(name);
        TextureRamDiskDelete(name);
      }
    });
  for (int i = 0; i < 200; ++i) FreeTextureRamDisk();
  stop = true;
  for (auto& th : savers) th.join();
  EXPECT_EQ(failed.load(), 0) << "a release between forming the name and writing must not fail the write";
  EXPECT_TRUE(hosttest::ConsoleTexts().empty());
}

// A write failure as the process's first failure: its own line (in a fresh process).
TEST(TextureRamDiskDeathTest, AWriteFailureFirstWritesItsOwnLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        hosttest::EchoConsole(false);
        hosttest::ClearConsole();
        auto bmp = Solid(2, 2, 0, 0, 0);
        String out;
        const bool saved = TextureRamDiskSave(bmp.get(), String("w.png"), 0, out);
        (void)TextureRamDiskSave(bmp.get(), String("w.png"), 0, out);
        const auto lines = hosttest::ConsoleTexts();
        const bool one = lines.size() == 1 && lines[0].rfind("[Projector] cannot write texture ramdisk://", 0) == 0 &&
                         lines[0].size() > 5 && lines[0].compare(lines[0].size() - 5, 5, "w.png") == 0;
        std::exit(!saved && one ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The only test that fails on purpose: the failure line is written once per process.
TEST_F(TextureRamDiskTest, FailuresWriteOneLinePerProcess) {
  auto bmp = Solid(2, 2, 0, 0, 0);
  String out("untouched");
  hosttest::FailRamDiskCreation(2);  // both the named and the anonymous disk fail
  EXPECT_FALSE(TextureRamDiskSave(bmp.get(), String("a.png"), FILTER_PNG, out));
  EXPECT_EQ(out.GetUtf8(), "untouched");
  hosttest::FailRamDiskCreation(2);
  EXPECT_FALSE(TextureRamDiskExists(String("a.png")));  // checks never report
  hosttest::FailRamDiskCreation(0);
  // Now a write failure (a format the host cannot write): silent, the line was written.
  EXPECT_FALSE(TextureRamDiskSave(bmp.get(), String("b.png"), 0, out));
  EXPECT_EQ(out.GetUtf8(), "untouched");
  const auto lines = hosttest::ConsoleTexts();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[Projector] texture RAM disk unavailable: RAM disk could not be created");

  // One failing creation is recovered by the anonymous disk.
  FreeTextureRamDisk();
  hosttest::FailRamDiskCreation(1);
  EXPECT_TRUE(TextureRamDiskSave(bmp.get(), String("c.png"), FILTER_PNG, out));
  EXPECT_TRUE(TextureRamDiskExists(String("c.png")));
}

} // namespace
