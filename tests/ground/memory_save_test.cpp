/*
 * Checks that a save made through a Filename comes back as its bytes, here a PNG, and that a
 * failed or empty save is refused and clears the string it was given.
 */
#include "ground/memory_save.h"

#include <cinema/bitmap.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace cinema;

TEST(MemorySave, WhatASaveWritesComesBackAsItsBytes) {
  BaseBitmap* bmp = BaseBitmap::Alloc();
  ASSERT_NE(bmp, nullptr);
  ASSERT_EQ(bmp->Init(4, 3), IMAGERESULT::OK);
  // The string starts filled, so bytes appended to old content or left unreplaced would fail the
  // signature check.
  std::string png = "left over";
  EXPECT_EQ(BwSaveToMemory([&](Filename& f) { return bmp->Save(f, FILTER_PNG, nullptr, SAVEBIT::NONE) == IMAGERESULT::OK; },
                           png),
            BwMemorySave::kSaved);
  BaseBitmap::Free(bmp);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST(MemorySave, AFailedOrEmptySaveGivesNoBytes) {
  const struct Case {
    const char* what;
    // What the callback returns; it writes nothing either way, so true must come out as kFailed
    // too.
    bool says;
  } cases[] = {{"the save fails", false}, {"the save writes nothing", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = "left over";
    EXPECT_EQ(BwSaveToMemory([&](Filename&) { return c.says; }, bytes), BwMemorySave::kFailed);
    EXPECT_TRUE(bytes.empty());
  }
}

}  // namespace
