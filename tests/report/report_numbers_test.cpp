#include "report/report_numbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace cinema {
namespace {

// Readable spellings of the tables' characters.
const std::string _ = "\u00a0";   // no-break space
const std::string M = "\u2212";   // minus sign
const std::string EN = "\u2013";  // en dash

TEST(RbNumber, KnownAnswersInEachStyle) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int decimals;
    std::string table, tableTrimmed, figure, count;
  } cases[] = {
      {0.0, 2, "0,00", "0", "0.00", "0"},
      {-0.004, 2, "0,00", "0", "0.00", "0"},  // no negative zero
      {-0.005, 2, M + "0,01", M + "0,01", "-0.01", "0"},
      {2.5, 0, "3", "3", "3", "3"},  // halves away from zero
      {-2.5, 0, M + "3", M + "3", "-3", "-3"},
      {1.005, 2, "1,00", "1", "1.00", "1"},  // the double's product is 100.49999...
      {12.5, 2, "12,50", "12,5", "12.50", "13"},
      {999.0, 0, "999", "999", "999", "999"},
      {1000.0, 0, "1" + _ + "000", "1" + _ + "000", "1000", "1,000"},  // integers keep their zeros
      {999.96, 1, "1" + _ + "000,0", "1" + _ + "000", "1000.0", "1,000"},
      {-1234.56, 2, M + "1" + _ + "234,56", M + "1" + _ + "234,56", "-1234.56", "-1,235"},
      {123456.7, 0, "123" + _ + "457", "123" + _ + "457", "123457", "123,457"},
      {0.07, 3, "0,070", "0,07", "0.070", "0"},
      {7.25, -3, "7", "7", "7", "7"},
      {1.5, 9, "1,500000", "1,5", "1.500000", "2"},
      {inf, 1, "0,0", "0", "0.0", "0"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " with " + std::to_string(c.decimals));
    EXPECT_EQ(RbNumber(c.value, c.decimals, kRbTableNumbers), c.table);
    EXPECT_EQ(RbNumber(c.value, c.decimals, kRbTableNumbers, RbZeros::Trimmed), c.tableTrimmed);
    EXPECT_EQ(RbNumber(c.value, c.decimals, kRbTextFigures), c.figure);
    EXPECT_EQ(RbFigure(c.value, c.decimals), c.figure);
    EXPECT_EQ(RbNumber(c.value, 0, kRbTextCounts), c.count);
    EXPECT_EQ(RbGrouped(c.value), c.count);
  }
}

// The text's large numbers: a figure, whose thousands are not marked, from a million on,
// a count, whose are, from a billion, as three significant digits and a power of ten
// (never the dozens of digits of the double); the tables write every digit.
TEST(RbNumber, LargeNumbersOfTheTextAsAPowerOfTen) {
  struct Case {
    double value;
    int decimals;
    std::string figure, count;
  } cases[] = {
      {999999.99, 2, "999999.99", "1,000,000"},
      {999999.996, 2, "1.00 x 10^6", "1,000,000"},  // rounded up to the mark
      {1e6, 2, "1.00 x 10^6", "1,000,000"},
      {1234567.0, 0, "1.23 x 10^6", "1,234,567"},
      {-162519647.0, 0, "-1.63 x 10^8", "-162,519,647"},
      {999999999.4, 0, "1.00 x 10^9", "999,999,999"},
      {1e9, 0, "1.00 x 10^9", "1.00 x 10^9"},
      {405062490237454.24, 2, "4.05 x 10^14", "4.05 x 10^14"},
      {-2.5e16, 0, "-2.50 x 10^16", "-2.50 x 10^16"},
      {5000000000000000891071496192.0, 2, "5.00 x 10^27", "5.00 x 10^27"},  // the double nearest 5e27
      {9.999e20, 2, "1.00 x 10^21", "1.00 x 10^21"},                        // rounded into the next power
      {1.7976931348623157e308, 0, "1.80 x 10^308", "1.80 x 10^308"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " with " + std::to_string(c.decimals));
    EXPECT_EQ(RbNumber(c.value, c.decimals, kRbTextFigures), c.figure);
    EXPECT_EQ(RbFigure(c.value, c.decimals), c.figure);
    EXPECT_EQ(RbNumber(c.value, 0, kRbTextCounts), c.count);
    EXPECT_EQ(RbGrouped(c.value), c.count);
  }
  EXPECT_EQ(RbNumber(-2.5e16, 0, kRbTableNumbers),
            M + "25" + _ + "000" + _ + "000" + _ + "000" + _ + "000" + _ + "000");
  // The summary's lengths go through them: never longer than a power of ten.
  for (const double m : {1e6, 3.3e20, 1e57, 1e300}) EXPECT_LE(RbMetres(m * 100.0).size(), 16u) << m;
}

// Offsets and angles carry a plus from 0.05 up, whatever the decimals, unless they print 0.
TEST(RbSigned, PlusFromAHalfTenthUp) {
  struct Case {
    double value;
    int decimals;
    std::string expected;
  } cases[] = {
      {0.04, 2, "0,04"}, {0.05, 2, "+0,05"}, {0.3, 0, "0"},
      {-2.5, 1, M + "2,5"}, {12.0, 2, "+12"}, {-0.04, 1, "0"},
      {1234.5, 1, "+1" + _ + "234,5"}, {8.83, 1, "+8,8"},
  };
  for (Case const& c : cases) EXPECT_EQ(RbSigned(c.value, c.decimals, kRbTableNumbers), c.expected) << c.value;
}

TEST(RbMetres, LengthsAndRangesInEachStyle) {
  struct Case {
    double nearCm, farCm;
    std::string text, table;
  } ranges[] = {
      {70.0, 70.4, "0.70 m", "0,7" + _ + "m"},  // one figure where the ends print the same
      {310.0, 655.0, "3.10 to 6.55 m", "3,1" + EN + "6,55" + _ + "m"},
      {283.4, 531.2, "2.83 to 5.31 m", "2,83" + EN + "5,31" + _ + "m"},
      {-50.0, 50.0, "-0.50 to 0.50 m", M + "0,5" + EN + "0,5" + _ + "m"},
      {0.0, 1e17, "0.00 to 1.00 x 10^15 m",
       "0" + EN + "1" + _ + "000" + _ + "000" + _ + "000" + _ + "000" + _ + "000" + _ + "m"},
  };
  for (Case const& c : ranges) {
    SCOPED_TRACE(std::to_string(c.nearCm) + " to " + std::to_string(c.farCm));
    EXPECT_EQ(RbMetresRange(c.nearCm, c.farCm), c.text);
    EXPECT_EQ(RbMetresRange(c.nearCm, c.farCm, kRbTableNumbers, RbZeros::Trimmed), c.table);
  }
  EXPECT_EQ(RbMetres(520.0), "5.20 m");
  EXPECT_EQ(RbMetres(5e29), "5.00 x 10^27 m");
  EXPECT_EQ(RbMetres(800.0, 1, kRbTableNumbers), "8,0 m");  // a measure keeps its zeros
  EXPECT_EQ(RbMetres(-123456.0, 2, kRbTableNumbers), M + "1" + _ + "234,56 m");
  EXPECT_EQ(RbRange("1,5", "2,0", kRbTableNumbers), "1,5" + EN + "2,0");
  EXPECT_EQ(RbRange("986", "1003", kRbTextFigures), "986 to 1003");
}

// A part of a picture never reads as none or all of it.
TEST(RbShare, WholePercentagesThatNeverReadNoneOrAll) {
  struct Case {
    double share;
    const char* expected;
  } cases[] = {
      {0.0, "0 %"}, {0.004, "under 1 %"}, {0.012, "1 %"}, {0.5, "50 %"},
      {0.994, "over 99 %"}, {0.99, "99 %"}, {1.0, "100 %"}, {-0.2, "-20 %"},
  };
  for (Case const& c : cases) EXPECT_EQ(RbShare(c.share), c.expected) << c.share;
}

TEST(RbShares, AddUpToAHundredAndNeverReadNoneOrAll) {
  struct Case {
    std::vector<double> parts;
    std::vector<std::string> expected;
  } cases[] = {
      {{1, 1, 1}, {"34 %", "33 %", "33 %"}},  // the first of equal remainders rounds up
      // Equal but for the last digits their sums were added in (a venue's mirror image):
      // still the first.
      {{0.99006453804, 0.00496773098, 0.00496773098 * (1 + 4e-16)}, {"99 %", "1 %", "under 1 %"}},
      {{0.99006453804, 0.00496773098 * (1 + 4e-16), 0.00496773098}, {"99 %", "1 %", "under 1 %"}},
      {{0.6, 0.3, 0.1}, {"60 %", "30 %", "10 %"}},
      {{0.999, 0.001}, {"over 99 %", "under 1 %"}},
      {{0.0, 2.0}, {"0 %", "100 %"}},
      {{0.0, 0.0}, {}},
      {{}, {}},
  };
  for (Case const& c : cases) EXPECT_EQ(RbShares(c.parts), c.expected);
  // Of many small parts, the whole percentages still sum to 100.
  std::vector<double> many(7, 1.0 / 7.0);
  int sum = 0;
  for (std::string const& s : RbShares(many)) sum += std::stoi(s);
  EXPECT_EQ(sum, 100);
}

TEST(RbDecimals, FewestThatKeepASentenceTrue) {
  EXPECT_DOUBLE_EQ(RbAsPrinted(1.234567, 2), 1.23);
  EXPECT_DOUBLE_EQ(RbAsPrinted(-0.005, 2), -0.01);
  EXPECT_EQ(RbDecimalsFor([](int) { return true; }), 2);
  EXPECT_EQ(RbDecimalsFor([](int n) { return n >= 4; }), 4);
  EXPECT_EQ(RbDecimalsFor([](int) { return false; }), 6);
  // 1.995 against 2.00: only at three decimals do the two ratios print apart.
  EXPECT_EQ(RbDecimalsFor([](int n) { return RbFixed(1.995, n) != RbFixed(2.0, n); }), 3);
  struct Case {
    double value;
    int decimals;
  } stored[] = {{1.5, 2}, {1.25, 2}, {1.125, 3}, {0.8765, 4}, {1.0 / 3.0, 6}};
  for (Case const& c : stored) EXPECT_EQ(RbStoredDecimals(c.value), c.decimals) << c.value;
}

}  // namespace
}  // namespace cinema
