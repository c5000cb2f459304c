/*
 * Checks the helpers that turn text into numbers, numbers into text, and compare text without
 * regard to ASCII case. Most tests run a table of inputs and expected results through one function
 * and print the input when a row fails. The tests share no state, so they can run in any order.
 * Together they fix how the three number writers differ: FmtNumber drops needless decimals,
 * Grouped writes whole numbers only, and FixedText keeps the decimals asked for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "catalog/search_values.h"

namespace cinema {
namespace {

TEST(TrimCopy, RemovesOnlyBlanksAndTabsAtTheEnds) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {" \t \t", ""},
      {"  a b\t", "a b"},
      {"\ta\t\tb ", "a\t\tb"},
      {"\na\n", "\na\n"},  // line breaks are not blanks
  };
  for (const auto& c : cases) EXPECT_EQ(TrimCopy(c.in), c.out) << "input [" << c.in << "]";
}

// Point and comma both mark the decimals, so "1,000" reads as 1 and not as a thousand. Digits may
// be missing on one side of the mark, but not on both.
TEST(ParseDoubleSimple, AcceptsPlainDecimalNumbers) {
  const struct {
    const char* in;
    double out;
  } cases[] = {
      {"7", 7},         {" \t7 \t", 7}, {"7.", 7},        {"12,", 12},     {".5", 0.5},
      {",5", 0.5},      {"-.5", -0.5},  {"-,5", -0.5},    {"1,25", 1.25},  {"+5", 5},
      {"-5.25", -5.25}, {"1,000", 1},   {"80,5", 80.5},   {"0.1", 0.1},    {"-0", 0},
      {"00012.500", 12.5},
  };
  for (const auto& c : cases) {
    // No row expects -999, so a call that returns true without writing the value fails the next
    // check.
    double v = -999;
    EXPECT_TRUE(ParseDoubleSimple(c.in, v)) << c.in;
    EXPECT_EQ(v, c.out) << c.in;
  }
}

TEST(ParseDoubleSimple, RejectsAnythingElseAndLeavesTheOutputAlone) {
  // Blanks are accepted around a number but not inside it, so grouped text such as "1 000", the
  // form Grouped writes, can't be read back. A line break at the end is not trimmed either.
  const char* cases[] = {"",    " ",     "-",     "+",     ".",     "-.",   "1e3",   "1.2.3",
                         "1 000", "0x10", "5000lm", "5 lm", "12.x", "--1",  "+-1",   "inf",
                         "nan", "1,2,3", "١٢",   "1\n"};
  for (const char* c : cases) {
    double v = 42;
    EXPECT_FALSE(ParseDoubleSimple(c, v)) << "[" << c << "]";
    EXPECT_EQ(v, 42) << c;
  }
}

TEST(ParseDoubleSimple, IsBoundedOnHugeDigitStrings) {
  double v = 42;
  // This is 1e400, above the largest double of about 1.8e308; the 1e300 below still fits.
  const std::string big = "1" + std::string(400, '0');
  EXPECT_FALSE(ParseDoubleSimple(big, v));
  EXPECT_FALSE(ParseDoubleSimple("-" + big + ".5", v));
  EXPECT_EQ(v, 42);
  ASSERT_TRUE(ParseDoubleSimple("1" + std::string(300, '0'), v));
  EXPECT_EQ(v, 1e300);
  // Many fraction digits are read correctly rounded, not summed digit by digit.
  ASSERT_TRUE(ParseDoubleSimple("0." + std::string(30, '3'), v));
  // Thirty threes differ from a third by about 3e-31, far less than the gap between neighbouring
  // doubles there, so the nearest double is the same and an exact comparison holds.
  EXPECT_EQ(v, 1.0 / 3.0);
}

TEST(FmtNumber, WritesWholeNumbersGroupedAndOthersWithTwoDecimals) {
  // Rounding to two decimals comes before the choice of form: 2.999 becomes 3.00 and is written as
  // "3". Only whole results are grouped, so 1234.5 has no blank. 1e20 and -1e19 lie outside the
  // signed 64-bit range, so a conversion through such an integer would break these rows.
  const struct {
    double in;
    const char* out;
  } cases[] = {
      {5.0000000001, "5"}, {5.004, "5"},        {5.006, "5.01"},     {12000, "12 000"},
      {0.1, "0.1"},        {1.5, "1.5"},        {2.999, "3"},        {1234.5, "1234.5"},
      {-0.25, "-0.25"},    {0.85, "0.85"},      {1920.5, "1920.5"},  {25000, "25 000"},
      {-1500, "-1 500"},   {0, "0"},            {-0.0, "0"},         {99.999, "100"},
      {1e20, "100 000 000 000 000 000 000"},    {-1e19, "-10 000 000 000 000 000 000"},
  };
  for (const auto& c : cases) EXPECT_EQ(FmtNumber(c.in), c.out) << c.in;
}

TEST(FmtNumber, NonFiniteAndExtremeValuesFormatSafely) {
  EXPECT_EQ(FmtNumber(std::numeric_limits<double>::quiet_NaN()), "nan");
  EXPECT_EQ(FmtNumber(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(FmtNumber(-std::numeric_limits<double>::infinity()), "-inf");
  const std::string max = FmtNumber(std::numeric_limits<double>::max());
  EXPECT_EQ(max.substr(0, 7), "179 769");
  // The 309 digits make 103 groups of three, with 102 blanks between them.
  EXPECT_EQ(max.size(), 309u + 102u);  // every digit, one blank per group
  EXPECT_EQ(FmtNumber(std::numeric_limits<double>::denorm_min()), "0");
}

TEST(Grouped, RoundsHalvesToEvenAndGroupsByThree) {
  // A half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4. A negative value that rounds to
  // zero keeps its sign, as -0.3 shows, while -0.0 itself is written "0".
  const struct {
    double in;
    const char* out;
  } cases[] = {
      {0, "0"},          {100, "100"},         {999, "999"},   {1000, "1 000"},
      {1234567, "1 234 567"}, {-12500, "-12 500"}, {-0.0, "0"}, {1234.5, "1 234"},
      {2.5, "2"},        {3.5, "4"},           {-0.3, "-0"},   {123456, "123 456"},
  };
  for (const auto& c : cases) EXPECT_EQ(Grouped(c.in), c.out) << c.in;
}

TEST(CaseFolding, FoldsAsciiOnlyAndLeavesUtf8BytesIntact) {
  EXPECT_EQ(AsciiLowerCopy("ÉCRAN Zoom-2"), "Écran zoom-2");
  // Not valid UTF-8 as a whole; the bytes must still come back unchanged.
  const std::string bytes = "\xC3\x89\xFF\x80";
  EXPECT_EQ(AsciiLowerCopy(bytes), bytes);

  const struct {
    const char* haystack;
    const char* needle;
    bool found;
  } cases[] = {
      {"Ultra Short Throw", "short", true},
      {"anything", "", true},
      {"", "", true},
      {"", "a", false},
      {"Vidéo LENS", "vidéo lens", true},
      {"ÉCRAN", "écran", false},  // no folding beyond ASCII
      {"Lens \xFF\xFE", "\xff\xfe", true},
      {"ab", "abc", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContainsCaseInsensitive(c.haystack, c.needle), c.found)
        << c.haystack << " / " << c.needle;
  }
}

TEST(CompareStrCI, ThreeWayIgnoringAsciiCase) {
  // Results are exactly -1, 0 or 1, not just any negative or positive number. A text that is the
  // start of another comes first, and digits compare as characters: "KX-4K" precedes "KX-510"
  // because '4' is below '5'.
  const struct {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"acme", "ACME", 0},  {"", "", 0},         {"Acme", "Borel", -1}, {"borel", "Acme", 1},
      {"KX", "KX-510", -1}, {"KX-510", "kx", 1}, {"", "a", -1},         {"KX-4K", "KX-510", -1},
      {"Z", "\xC3\x89", -1},  // bytes compare unsigned: UTF-8 after ASCII
      {"_a", "Ba", -1},       // folded first: '_' (0x5F) before 'b', though after 'B'
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareStrCI(c.a, c.b), c.result) << c.a << " / " << c.b;
  }
}

TEST(FixedText, WritesLikePrintfInTheCLocale) {
  // Trailing zeros stay ("0.0"), nothing is grouped, and a small negative value keeps its sign
  // when it rounds to zero.
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {0.67, 2, "0.67"},   {23.5, 1, "23.5"},  {0, 1, "0.0"},      {59.94, 0, "60"},
      {2.5, 0, "2"},       {3.5, 0, "4"},      {-0.4, 0, "-0"},    {1e20, 0, "100000000000000000000"},
      {std::numeric_limits<double>::infinity(), 2, "inf"},
      {-std::numeric_limits<double>::infinity(), 2, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(FixedText(c.value, c.decimals), c.text) << c.value;
  EXPECT_EQ(FixedText(std::nan(""), 2), "nan");
}

}  // namespace
}  // namespace cinema
