/*
 * Checks the two ways of building a PackedLists: adding items and closing each list in turn, or
 * counting the items per list and then putting them through a filler. The second needs its calls
 * in order: StartCounting, Count for each item, StartFilling, Put. Results are copied into nested
 * vectors, so one comparison covers list boundaries, items and order.
 */
#include "packedlists/PackedLists.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using packedlists::PackedLists;

namespace {

std::vector<std::vector<int>> Unpacked(const PackedLists<int>& lists) {
  std::vector<std::vector<int>> out;
  for (std::size_t k = 0; k < lists.size(); ++k) out.emplace_back(lists[k].begin(), lists[k].end());
  return out;
}

}  // namespace

TEST(PackedLists, BuiltListByListKeepsEachListAndItsOrder) {
  const std::vector<std::vector<int>> cases[] = {
      {{}},
      {{1, 2, 3}},
      {{}, {4}, {}, {5, 6}},
      {{7, 8}, {}, {}},
  };
  for (const auto& want : cases) {
    PackedLists<int> lists;
    EXPECT_TRUE(lists.empty());
    for (const auto& list : want) {
      if (!list.empty()) lists.Add(list.front());
      // {1, 2, 3} goes in as 1 and then the range 2, 3; an empty list passes an empty range, since
      // begin() + 1 would be undefined there.
      lists.Add(list.begin() + (list.empty() ? 0 : 1), list.end());
      lists.Close();
    }
    EXPECT_FALSE(lists.empty());
    EXPECT_EQ(Unpacked(lists), want);
  }
}

TEST(PackedLists, CountedThenFilledInAnyOrderKeepsThePutOrder) {
  // (list, item) in the order they are put.
  const std::vector<std::pair<std::size_t, int>> puts = {{2, 10}, {0, 11}, {2, 12}, {3, 13}, {0, 14}, {2, 15}};
  PackedLists<int> lists;
  lists.StartCounting(5);
  // Counts come to 2, 0, 3, 1, 0, so lists 1 and 4 must read back empty.
  for (const auto& [list, item] : puts) lists.Count(list);
  auto filler = lists.StartFilling();
  for (const auto& [list, item] : puts) filler.Put(list, item);
  EXPECT_EQ(Unpacked(lists), (std::vector<std::vector<int>>{{11, 14}, {}, {10, 12, 15}, {13}, {}}));
}

TEST(PackedLists, CountingAgainStartsAfresh) {
  PackedLists<int> lists;
  lists.Add(1);
  lists.Close();
  lists.StartCounting(2);
  lists.Count(1);
  lists.StartFilling().Put(1, 9);
  EXPECT_EQ(Unpacked(lists), (std::vector<std::vector<int>>{{}, {9}}));
}

// Emptiness is the count of lists, however they were begun.
TEST(PackedLists, EmptyExactlyWhenItHoldsNoList) {
  PackedLists<int> none;
  EXPECT_TRUE(none.empty());
  none.StartCounting(0);
  EXPECT_EQ(none.size(), 0u);
  EXPECT_TRUE(none.empty());
  none.StartFilling();
  EXPECT_TRUE(none.empty());

  PackedLists<int> two;
  two.StartCounting(2);
  EXPECT_EQ(two.size(), 2u);
  EXPECT_FALSE(two.empty());
}
