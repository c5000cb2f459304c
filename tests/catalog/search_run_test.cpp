/*
 * Runs whole search queries against two small catalogues and compares the projector ids that come
 * back, in order. RunSearchQuery turns the query text into tokens, makes chips of the tokens that
 * carry a usable condition or word, and fills the results with the projectors that meet them.
 * Further tests follow the same text in both directions: SyncPickedFilters reads a query into
 * control positions, and ApplyPickedFilter writes a moved control back into the query. The rest
 * check the lumens ceiling, the accessory lookup and the opening of a catalogue file.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "../kestrune/DevCatalogue.h"
#include "catalog/search_run.h"
#include "search_catalogues.h"

namespace cinema {
namespace {

using cinema::testing::DevDb;
using cinema::testing::TinyDb;
using Ids = std::vector<int32_t>;

// Keeps the order of the results, so comparisons made through it check order as well as
// membership: {2, 11, 7} would not equal {2, 7, 11}.
Ids ResultIds(const SearchRun& run) {
  Ids ids;
  for (const kestrune::ProjectorRecord* p : run.results) ids.push_back(p->IdProjector);
  return ids;
}

Ids AllIds(const kestrune::ProjectorDatabase& db) {
  Ids ids;
  for (const kestrune::ProjectorRecord& p : db.GetProjectors()) ids.push_back(p.IdProjector);
  return ids;
}

// Takes the list by value, so the caller's list stays whole for the rows that use it again.
Ids Without(Ids ids, int32_t id) {
  std::erase(ids, id);
  return ids;
}

TEST(SearchRun, QueriesOnTheDevelopmentCatalogue) {
  const kestrune::ProjectorDatabase& db = DevDb();
  const Ids all = AllIds(db);
  struct Case {
    const char* query;
    Ids expected;
    size_t chips;
  };
  // A keyword with no value, or with one that can't be read, sets no condition and makes no chip,
  // so the full catalogue comes back. An unknown keyword with a value, as in "foo:bar", counts as
  // a free word instead: one chip, and here no match. Conditions must all hold: hpix>=3000 leaves
  // only 7 and 8 of the Veltrix models. The equality on lumens allows a tiny difference, so
  // 6000.000001 still finds 6000.
  const Case cases[] = {
      {"", all, 0},
      {"brand:", all, 0},
      {"foo:", all, 0},
      {"lumens>abc quad:maybe throw:x", all, 0},
      {"brand:veltrix lumens>=9000 hpix>=3000", {7, 8}, 3},
      {"lumens=6000", {5}, 1},
      {"lumens=6000.000001", {5}, 1},
      {"quad:yes", {2, 11, 7}, 1},
      {"res:3840x", {2, 11, 7}, 1},
      // The catalogue has no figure for the last one: no condition holds for it.
      {"lumens<100000", Without(all, 16), 1},
      {"lumens>0", Without(all, 16), 1},
      {"foo:bar", {}, 1},
      // Two free words, one naming the brand and the other the model.
      {"veltrix 15k", {7}, 2},
      {"nothing-names-this", {}, 1},
  };
  for (const Case& c : cases) {
    const SearchRun run = RunSearchQuery(db, c.query);
    EXPECT_EQ(ResultIds(run), c.expected) << c.query;
    EXPECT_EQ(run.chips.size(), c.chips) << c.query;
  }
}

TEST(SearchRun, ChipsPointAtTheirTokensAndTellKeywordsFromWords) {
  // Five tokens but four chips: "brand:" at index 1 has no value, so the chips point at tokens 0,
  // 2, 3 and 4. A chip's own index therefore can't stand in for its token index.
  const SearchRun run = RunSearchQuery(DevDb(), "Lumens>5000 brand: \"Lumora L\" foo:bar quad:no");
  ASSERT_EQ(run.tokens.size(), 5u);
  ASSERT_EQ(run.chips.size(), 4u);
  EXPECT_EQ(run.chips[0].token, 0);
  EXPECT_TRUE(run.chips[0].keyword);
  EXPECT_EQ(run.chips[1].token, 2);
  EXPECT_FALSE(run.chips[1].keyword);
  EXPECT_EQ(run.chips[2].token, 3);
  EXPECT_FALSE(run.chips[2].keyword);
  // The word was typed without quotes; the caption adds them, while freeWords holds the text
  // without quotes and in lower case.
  EXPECT_EQ(run.chips[2].caption.front(), '"');
  EXPECT_EQ(run.chips[3].token, 4);
  EXPECT_TRUE(run.chips[3].keyword);
  EXPECT_EQ(run.freeWords, (std::vector<std::string>{"lumora l", "foo:bar"}));
}

TEST(SearchRun, LensConditionsHoldOnOneAndTheSameLens) {
  const kestrune::ProjectorDatabase& db = TinyDb();
  // "Zoom Two" reaches 2.0 on projectors 1 and 4, "Zoom Three" stops at 1.8.
  EXPECT_EQ(ResultIds(RunSearchQuery(db, "lens:two throw:2")), (Ids{1, 4}));
  // The name and the throw must fit one lens. A projector does not pass by having the name on one
  // lens and the throw on another.
  EXPECT_EQ(ResultIds(RunSearchQuery(db, "lens:three throw:2")), Ids{});
  EXPECT_EQ(ResultIds(RunSearchQuery(db, "throw<0.5")), Ids{3});
  // Projector 2 has no lens and never passes a lens condition.
  EXPECT_EQ(ResultIds(RunSearchQuery(db, "lens:")).size(), 6u);
}

TEST(SearchRun, FreeWordsReachAccessoriesOfTheProjectorAndItsLenses) {
  const kestrune::ProjectorDatabase& db = TinyDb();
  EXPECT_TRUE(AnyAccessoryNamed(db, 1, "hood"));
  EXPECT_TRUE(AnyAccessoryNamed(db, 1, "cm-3"));
  EXPECT_FALSE(AnyAccessoryNamed(db, 2, "hood"));
  EXPECT_FALSE(AnyAccessoryNamed(db, 6, "bracket"));  // the type is not a name
  EXPECT_EQ(ResultIds(RunSearchQuery(db, "hood_mesh")), Ids{1});
  EXPECT_EQ(ResultIds(RunSearchQuery(db, "acme ceiling")), Ids{1});
}

TEST(SearchRun, LumensCeilingIsAWholeStepAboveTheBrightest) {
  EXPECT_EQ(LumensCeiling(DevDb()), 40000);
  EXPECT_EQ(LumensCeiling(TinyDb()), 5000);  // no figure at all
  struct Case {
    double brightest;
    int32_t ceiling;
  };
  // The ceiling goes up in steps of 5000: 25000 is already a step and stays, 25001 goes to 30000.
  // Zero, negative, infinite and NaN figures fall back to the lowest step, and huge ones stop at
  // 2000000000, which still fits an int32_t.
  const Case cases[] = {{25000, 25000}, {25001, 30000}, {3000, 5000}, {0, 5000}, {-1, 5000},
                        {1e300, 2000000000}, {std::numeric_limits<double>::infinity(), 5000},
                        {std::numeric_limits<double>::quiet_NaN(), 5000}};
  for (const Case& c : cases) EXPECT_EQ(LumensCeilingFor(c.brightest), c.ceiling) << c.brightest;
}

TEST(SearchRun, ControlsFollowTheQuery) {
  const std::vector<std::string> brands{"Aurelon", "Veltrix"};
  struct Case {
    const char* query;
    int32_t brand, lo, hi;
  };
  // The brand index is the position in the list plus one, with 0 for no brand, so "aurelon" gives
  // 1. Strict and inclusive bounds place a slider alike, fractions are cut (6000.9 gives 6000),
  // and values above the ceiling are held at it. An exact figure such as lumens=6000 moves neither
  // end.
  const Case cases[] = {
      {"", 0, 0, 50000},
      {"brand=aurelon", 1, 0, 50000},
      {"BRAND:Veltrix brand=aurelon", 1, 0, 50000},  // the last brand wins
      {"brand=aur", 0, 0, 50000},                    // part of a name moves nothing
      {"lumens<=6000", 0, 0, 6000},
      {"lumens<6000.9", 0, 0, 6000},
      {"lumens=6000", 0, 0, 50000},
      {"lumens:3000-8000", 0, 3000, 8000},
      {"lumens>2000 lumens<9000", 0, 2000, 9000},
      {"lumens>=60000", 0, 50000, 50000},
      {"lumens>abc lumensansi>9000", 0, 0, 50000},
  };
  for (const Case& c : cases) {
    const PickedFilters picked = SyncPickedFilters(TokenizeSearch(c.query), brands, 50000);
    EXPECT_EQ(picked.brandIndex, c.brand) << c.query;
    EXPECT_EQ(picked.lumensMin, c.lo) << c.query;
    EXPECT_EQ(picked.lumensMax, c.hi) << c.query;
  }
  // Without brands the combo stays on its first entry.
  EXPECT_EQ(SyncPickedFilters(TokenizeSearch("brand=aurelon"), {}, 50000).brandIndex, 0);
}

TEST(SearchRun, MovingAControlRewritesOnlyItsOwnCondition) {
  struct Case {
    const char* query;
    PickedControl moved;
    const char* brand;
    int32_t lo, hi;
    const char* expected;
  };
  // The moved control's old conditions are taken out and the new one goes at the end. The other
  // control's text stays as typed, even where the values passed for it differ: ">=60000" is not
  // rewritten to 50000. An empty brand or the full range 0 to 50000 adds nothing, a low end above
  // the high end pulls the high end up to it (9000-9000), and a brand with a blank in it gets
  // quotes.
  const Case cases[] = {
      {"brand=pana lumens=6000", PickedControl::Lumens, "", 2000, 50000,
       "brand=pana lumens=2000-50000"},
      {"brand=pana lumens>5000", PickedControl::Brand, "Veltrix", 0, 50000,
       "lumens>5000 brand=Veltrix"},
      {"lumens>=60000", PickedControl::Brand, "", 50000, 50000, "lumens>=60000"},
      {"epson lumens=3000-8000", PickedControl::Lumens, "", 0, 50000, "epson"},
      {"x", PickedControl::Lumens, "", 9000, 4000, "x lumens=9000-9000"},
      {"brand:a", PickedControl::Brand, "Acme Vision", 0, 0, "brand=\"Acme Vision\""},
      {"Brand=x \"two words\"", PickedControl::Brand, "", 0, 0, "\"two words\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplyPickedFilter(c.query, c.moved, c.brand, c.lo, c.hi, 50000), c.expected)
        << c.query;
  }
}

TEST(SearchRun, ACatalogueThatDoesNotOpenIsReportedAndReturnsNothing) {
  std::string error;
  EXPECT_EQ(OpenSearchCatalogue(kestrune::testing::ScratchDir("search-run") / "absent.db", error),
            nullptr);
  EXPECT_NE(error.find("absent.db"), std::string::npos);
  // The string still holds the message from the failed call, so the check for an empty error also
  // shows that a successful open clears it.
  const auto db = OpenSearchCatalogue(kestrune::testing::DevPlain(), error);
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(db->GetProjectors().size(), DevDb().GetProjectors().size());
}

}  // namespace
}  // namespace cinema
