#include <gtest/gtest.h>

#include <filesystem>

// The test environment: the font the plug-in ships is where the build found it.
TEST(Build, FontIsPresent) {
  EXPECT_TRUE(std::filesystem::exists(BW_DEJAVU_SANS));
}
