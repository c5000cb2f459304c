// The test card's raster caches: least recently used first out, the byte budget, and
// rasters that outlive their entry.
#include "shader/mire_raster_cache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using cinema::MireRasterCache;

TEST(MireRasterCacheTest, ALookupSavesAnEntryFromTheNextEviction) {
  MireRasterCache<int> cache(100);
  cache.Insert("A", std::make_shared<int>(1), 40);
  cache.Insert("B", std::make_shared<int>(2), 40);
  ASSERT_NE(cache.Find("A"), nullptr);  // A is now in front of B
  cache.Insert("C", std::make_shared<int>(3), 40);
  EXPECT_EQ(cache.Find("B"), nullptr);
  ASSERT_NE(cache.Find("A"), nullptr);
  EXPECT_EQ(*cache.Find("C"), 3);
  EXPECT_EQ(cache.Stats().entries, 2u);
  EXPECT_EQ(cache.Stats().bytes, 80u);
}

TEST(MireRasterCacheTest, TheNewestEntryStaysEvenAloneAboveTheBudget) {
  MireRasterCache<int> cache(100);
  cache.Insert("small", std::make_shared<int>(1), 10);
  auto held = cache.Find("small");
  cache.Insert("huge", std::make_shared<int>(2), 500);
  EXPECT_EQ(cache.Stats().entries, 1u);
  EXPECT_EQ(cache.Stats().bytes, 500u);
  EXPECT_NE(cache.Find("huge"), nullptr);
  EXPECT_EQ(cache.Find("small"), nullptr);
  EXPECT_EQ(*held, 1) << "a holder keeps an evicted raster";
}

TEST(MireRasterCacheTest, KeysMatchWhole) {
  MireRasterCache<int> cache(1000);
  cache.Insert("Projector|1920", std::make_shared<int>(1), 1);
  EXPECT_EQ(cache.Find("Projector|192"), nullptr);
  EXPECT_EQ(cache.Find("Projector|19200"), nullptr);
  EXPECT_EQ(cache.Find(""), nullptr);
  cache.Insert("Projector|1920", std::make_shared<int>(2), 1);  // a second copy: the newer wins
  EXPECT_EQ(*cache.Find("Projector|1920"), 2);
}

// A run that sets up more cards than the budget holds, card after card, render after
// render: with a keep every card is made once; without, each render misses every card.
TEST(MireRasterCacheTest, AKeepEvictsNothingUntilItEnds) {
  struct Case {
    const char* name;
    bool kept;
    int misses;  // over three rounds of five 40-byte cards under a budget of 100
  };
  for (const Case& c : {Case{"kept", true, 5}, Case{"not kept", false, 15}}) {
    SCOPED_TRACE(c.name);
    MireRasterCache<int> cache(100);
    if (c.kept) cache.Keep();
    int misses = 0;
    for (int round = 0; round < 3; ++round)
      for (int card = 0; card < 5; ++card) {
        const std::string key = "card " + std::to_string(card);
        if (cache.Find(key)) continue;
        ++misses;
        cache.Insert(key, std::make_shared<int>(card), 40);
      }
    EXPECT_EQ(misses, c.misses);
    if (!c.kept) continue;
    EXPECT_EQ(cache.Stats().bytes, 200u);
    cache.Release();
    // Back within the budget: the two cards used last stay.
    EXPECT_EQ(cache.Stats().bytes, 80u);
    EXPECT_NE(cache.Find("card 4"), nullptr);
    EXPECT_NE(cache.Find("card 3"), nullptr);
    EXPECT_EQ(cache.Find("card 2"), nullptr);
  }
}

// A key inserted again takes its one place: its bytes count once.
TEST(MireRasterCacheTest, AKeyInsertedAgainCountsOnce) {
  MireRasterCache<int> cache(1000);
  cache.Insert("A", std::make_shared<int>(1), 30);
  cache.Insert("A", std::make_shared<int>(2), 50);
  EXPECT_EQ(cache.Stats().entries, 1u);
  EXPECT_EQ(cache.Stats().bytes, 50u);
  EXPECT_EQ(*cache.Find("A"), 2);
}

TEST(MireRasterCacheTest, ThreadsShareOneCache) {
  MireRasterCache<int> cache(64);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 2000; ++i) {
        const std::string key = std::to_string((i * 7 + t) % 50);
        if (auto hit = cache.Find(key)) {
          EXPECT_EQ(std::to_string(*hit), key);
        } else {
          cache.Insert(key, std::make_shared<int>(std::stoi(key)), 1 + i % 5);
        }
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_LE(cache.Stats().bytes, 64u);
}

} // namespace
