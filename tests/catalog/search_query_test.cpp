/*
 * Follows a typed search line to its conditions and back again. The line is cut into tokens, a
 * token's key is resolved through the keyword table, and its separator and value are parsed into
 * an operator with numbers or a yes/no word. From these come the chip captions. The last tests
 * rewrite the query when a chip is closed or a condition replaced, where the new line must
 * tokenize to the intended meaning.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "catalog/search_query.h"

namespace cinema {
namespace {

using Op = NumericPredicate::Op;

// Brackets make empty values and blanks inside a value visible, so a whole token list can be
// compared as one string.
std::string Describe(const std::vector<SearchToken>& tokens) {
  std::string out;
  for (const SearchToken& t : tokens) {
    if (!out.empty()) out += " | ";
    if (t.hasKey) {
      out += "[" + t.key + "][" + t.separator + "][" + t.value + "]";
    } else {
      out += "free[" + t.value + "]";
    }
  }
  return out;
}

// Quotes group blanks but do not hide a separator, so a quoted "lumens>5000" still splits. ">=" is
// taken whole, whereas "a=>b" splits at "=" and leaves ">b" as the value. A separator that opens
// the word cuts nothing: "=a=b" stays free, while "=x>y" splits at the ">". Keys are lower-cased,
// values keep their case, and a newline does not end a word.
TEST(TokenizeSearch, CutsWordsAndSplitsAtTheFirstSeparator) {
  const struct {
    const char* query;
    const char* tokens;
  } cases[] = {
      {"", ""},
      {" \t  \t", ""},
      {"zoom", "free[zoom]"},
      {"  a\tb  c ", "free[a] | free[b] | free[c]"},
      {"lens:\"ultra short\"", "[lens][:][ultra short]"},
      {"\"lumens>5000\"", "[lumens][>][5000]"},
      {"a \"b c", "free[a] | free[b c]"},  // an unclosed quote keeps the rest of the line
      {"\"\" x \"\"", "free[x]"},
      {"a=>b", "[a][=][>b]"},
      {"a>=b", "[a][>=][b]"},
      {"a<=b", "[a][<=][b]"},
      {"Lumens>25000", "[lumens][>][25000]"},
      {"BRAND=Acme", "[brand][=][Acme]"},
      {"brand:", "[brand][:][]"},
      {"=5", "free[=5]"},
      {":x", "free[:x]"},
      {"=a=b", "free[=a=b]"},
      {"=x>y", "[=x][>][y]"},
      {"throw 2-1.2", "free[throw] | free[2-1.2]"},
      {"a:b=c", "[a][:][b=c]"},
      {"line\nbreak", "free[line\nbreak]"},
      {"\xC3\x89" "cran:\xC3\x89", "[\xC3\x89" "cran][:][\xC3\x89]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Describe(TokenizeSearch(c.query)), c.tokens) << "query [" << c.query << "]";
  }
}

TEST(TokenizeSearch, KeepsTheTypedTextWithoutQuotes) {
  const auto tokens = TokenizeSearch("lens:\"ultra short\" Foo");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].text, "lens:ultra short");
  EXPECT_TRUE(tokens[0].hasKey);
  EXPECT_EQ(tokens[1].text, "Foo");
  EXPECT_EQ(tokens[1].value, "Foo");
  EXPECT_TRUE(tokens[1].key.empty());
  EXPECT_TRUE(tokens[1].separator.empty());
}

TEST(FindSearchKeyword, ResolvesKeysAndAliasesExactly) {
  ASSERT_EQ(SEARCH_KEYWORDS.size(), 28u);
  for (size_t i = 0; i < SEARCH_KEYWORDS.size(); ++i) {
    // Row i has to describe the field whose enum value is i, so rows and enum must be reordered
    // together. The pointer comparison below also fails if two rows share a key, as one key can
    // find just one of them.
    EXPECT_EQ(static_cast<size_t>(SEARCH_KEYWORDS[i].field), i);
    EXPECT_EQ(FindSearchKeyword(SEARCH_KEYWORDS[i].key), &SEARCH_KEYWORDS[i]);
  }
  const struct {
    const char* typed;
    const char* key;
  } aliases[] = {{"f", "fvalue"},     {"tr", "throw"},      {"series", "serie"},
                 {"resolution", "res"}, {"chiptech", "chip"}, {"lamptype", "lamp"},
                 {"lensmount", "mount"}, {"qpd", "quad"}};
  for (const auto& a : aliases) {
    const SearchKeyword* row = FindSearchKeyword(a.typed);
    ASSERT_NE(row, nullptr) << a.typed;
    EXPECT_STREQ(row->key, a.key);
  }
  // The lookup takes no prefixes and no capitals; "Brand" fails here and works in a query because
  // TokenizeSearch lower-cases the key first.
  for (const char* unknown : {"", "Brand", "bran", "brands", "lumen", "foo", "fvalu"}) {
    EXPECT_EQ(FindSearchKeyword(unknown), nullptr) << unknown;
  }
  EXPECT_EQ(FindSearchKeyword("quad")->category, SearchCategory::Option);
  EXPECT_EQ(FindSearchKeyword("throw")->category, SearchCategory::Lens);
  EXPECT_STREQ(FindSearchKeyword("hpix")->unit, "px");
}

// Only ":" and an empty separator leave the choice to the caller; "=" stays exact even where the
// fallback is at least.
TEST(OpForSeparator, MapsOperatorsAndFallsBackForTheRest) {
  EXPECT_EQ(OpForSeparator(">", Op::Equal), Op::Greater);
  EXPECT_EQ(OpForSeparator("<", Op::Equal), Op::Less);
  EXPECT_EQ(OpForSeparator(">=", Op::Equal), Op::GreaterEqual);
  EXPECT_EQ(OpForSeparator("<=", Op::Equal), Op::LessEqual);
  EXPECT_EQ(OpForSeparator("=", Op::GreaterEqual), Op::Equal);
  EXPECT_EQ(OpForSeparator(":", Op::GreaterEqual), Op::GreaterEqual);
  EXPECT_EQ(OpForSeparator("", Op::Equal), Op::Equal);
}

// An operator in the text beats the default but cannot be joined with a range, so ">1.2-2" is
// invalid. A comma is a decimal point, which makes "1,000" read as 1. A minus in front of a number
// is its sign: "1--5" runs from 1 to -5 and is stored sorted as -5 to 1.
TEST(ParseNumericPredicate, ReadsNumbersOperatorsAndRanges) {
  const struct {
    const char* text;
    Op defaultOp;
    Op op;
    double value;
    double max;
    bool valid;
  } cases[] = {
      {"5000", Op::GreaterEqual, Op::GreaterEqual, 5000, 0, true},
      {">5000", Op::GreaterEqual, Op::Greater, 5000, 0, true},
      {"> 5000", Op::Equal, Op::Greater, 5000, 0, true},
      {">=5", Op::Equal, Op::GreaterEqual, 5, 0, true},
      {"<=5", Op::Equal, Op::LessEqual, 5, 0, true},
      {"<0.8", Op::Equal, Op::Less, 0.8, 0, true},
      {"=2", Op::GreaterEqual, Op::Equal, 2, 0, true},
      {"80,5", Op::Less, Op::Less, 80.5, 0, true},
      {"1,000", Op::Less, Op::Less, 1, 0, true},
      {"-5", Op::Equal, Op::Equal, -5, 0, true},
      {"1.2-2.0", Op::Equal, Op::Range, 1.2, 2, true},
      {"20-10", Op::Equal, Op::Range, 10, 20, true},
      {"1.2 - 2", Op::Equal, Op::Range, 1.2, 2, true},
      {"-5--3", Op::Equal, Op::Range, -5, -3, true},
      {"1--5", Op::Equal, Op::Range, -5, 1, true},
      {"3000-8000", Op::Equal, Op::Range, 3000, 8000, true},
      {"", Op::Equal, Op::Unparsed, 0, 0, false},
      {" \t", Op::Equal, Op::Unparsed, 0, 0, false},
      {"10-", Op::Equal, Op::Unparsed, 0, 0, false},
      {"5-", Op::Equal, Op::Unparsed, 0, 0, false},
      {">1.2-2", Op::Equal, Op::Unparsed, 0, 0, false},
      {"abc", Op::Equal, Op::Unparsed, 0, 0, false},
      {"5000lm", Op::Equal, Op::Unparsed, 0, 0, false},
      {">", Op::Equal, Op::Unparsed, 0, 0, false},
      {"=>5", Op::Equal, Op::Unparsed, 0, 0, false},
  };
  for (const auto& c : cases) {
    const NumericPredicate p = ParseNumericPredicate(c.text, c.defaultOp);
    // Failed rows check the numbers too: "10-" must leave value at 0, not at the 10 already read.
    EXPECT_EQ(p.valid, c.valid) << c.text;
    EXPECT_EQ(p.op, c.op) << c.text;
    EXPECT_DOUBLE_EQ(p.value, c.value) << c.text;
    EXPECT_DOUBLE_EQ(p.max, c.max) << c.text;
  }
}

// Case and surrounding blanks are ignored. An unknown word gives nullopt and not false, so
// "quad:maybe" can be dropped without being taken for no.
TEST(ParseOptionWord, KnowsTheTenWords) {
  for (const char* yes : {"1", "y", "yes", "true", "on", "Yes", " ON\t", "TRUE"}) {
    EXPECT_EQ(ParseOptionWord(yes), std::optional<bool>(true)) << yes;
  }
  for (const char* no : {"0", "n", "no", "false", "off", "NO", " Off "}) {
    EXPECT_EQ(ParseOptionWord(no), std::optional<bool>(false)) << no;
  }
  for (const char* other : {"", "maybe", "yess", "2", "o", "y es"}) {
    EXPECT_EQ(ParseOptionWord(other), std::nullopt) << other;
  }
}

// The caption a search run gives each token: numbers read ":" as at least,
// lens figures as equal; tokens the run drops make no chip.
std::vector<std::string> Captions(const char* query) {
  std::vector<std::string> captions;
  for (const SearchToken& token : TokenizeSearch(query)) {
    if (!token.hasKey) {
      captions.push_back(ChipLabel(token, nullptr, {}, false));
      continue;
    }
    // Comes before the keyword lookup, so "foo:" makes no chip while "foo:bar" is captioned as
    // free text.
    if (token.value.empty()) continue;
    const SearchKeyword* keyword = FindSearchKeyword(token.key);
    if (keyword == nullptr) {
      captions.push_back(ChipLabel(token, nullptr, {}, false));
      continue;
    }
    switch (keyword->category) {
      case SearchCategory::Text:
        captions.push_back(ChipLabel(token, keyword, {}, false));
        break;
      case SearchCategory::Option:
        if (auto yes = ParseOptionWord(token.value)) {
          captions.push_back(ChipLabel(token, keyword, {}, *yes));
        }
        break;
      case SearchCategory::Number:
      case SearchCategory::Lens: {
        const bool lensNumber =
            keyword->field == SearchField::Throw || keyword->field == SearchField::FValue;
        if (keyword->category == SearchCategory::Lens && !lensNumber) {
          captions.push_back(ChipLabel(token, keyword, {}, false));
          break;
        }
        // "throw:1.5" becomes "throw = 1.5", but "lumens:5000" becomes "lumens >= 5 000 lm".
        const Op fallback = lensNumber ? Op::Equal : Op::GreaterEqual;
        const NumericPredicate p =
            ParseNumericPredicate(token.value, OpForSeparator(token.separator, fallback));
        if (p.valid) captions.push_back(ChipLabel(token, keyword, p, false));
        break;
      }
    }
  }
  return captions;
}

// Captions show what was understood, not what was typed: the alias "tr" appears as throw, "2.0" as
// 2, and a text keyword gets "=" even when typed with ">". Whole numbers are grouped in thousands,
// while 1920.5 is left ungrouped.
TEST(ChipLabel, CaptionsShowTheTableKeyAndTheUnderstoodCondition) {
  using V = std::vector<std::string>;
  const struct {
    const char* query;
    V captions;
  } cases[] = {
      {"Lumens>25000", {"lumens > 25 000 lm"}},
      {"lumens:5000", {"lumens >= 5 000 lm"}},
      {"lumens:>5000", {"lumens > 5 000 lm"}},
      {"lumens=>5000", {"lumens > 5 000 lm"}},
      {"lumens=5000", {"lumens = 5 000 lm"}},
      {"throw:1.5", {"throw = 1.5"}},
      {"throw:1.2-2.0", {"throw 1.2 - 2"}},
      {"tr<0.8", {"throw < 0.8"}},
      {"f<=2.8", {"fvalue <= 2.8"}},
      {"hpix>=1920.5", {"hpix >= 1920.5 px"}},
      {"weight<80,5", {"weight < 80.5 kg"}},
      {"contrast>10000", {"contrast > 10 000"}},
      {"\"lumens=1.2 - 2\"", {"lumens 1.2 - 2 lm"}},
      {"qpd:Yes", {"quad = yes"}},
      {"quad=off", {"quad = no"}},
      {"resolution:3840x2160", {"res = 3840x2160"}},
      {"BRAND>Acme", {"brand = Acme"}},
      {"lens:\"ultra short\"", {"lens = ultra short"}},
      {"lenstype:Zoom", {"lenstype = Zoom"}},
      {"Panasonic", {"\"Panasonic\""}},
      {"foo:bar", {"\"foo:bar\""}},
      {"brand: foo:", {}},
      {"lumens>abc quad:maybe throw:x", {}},
      {"zoom lumens:5000-20000 \"short throw\"",
       {"\"zoom\"", "lumens 5 000 - 20 000 lm", "\"short throw\""}},
  };
  for (const auto& c : cases) EXPECT_EQ(Captions(c.query), c.captions) << c.query;
}

// Token texts have lost their quotes, so those with a blank or tab are quoted again as a whole,
// key included. An index past the end removes nothing.
TEST(QueryRewrite, ClosingAChipKeepsEveryOtherTokenReadable) {
  const char* query = "\"short throw\" brand:\"Acme Vision\" lens:\"a\tb\" lumens>5000";
  const auto tokens = TokenizeSearch(query);
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(QueryWithout(tokens, 3),
            "\"short throw\" \"brand:Acme Vision\" \"lens:a\tb\"");
  EXPECT_EQ(QueryWithout(tokens, 99),
            "\"short throw\" \"brand:Acme Vision\" \"lens:a\tb\" lumens>5000");
  EXPECT_EQ(QueryWithout(tokens, 0), "\"brand:Acme Vision\" \"lens:a\tb\" lumens>5000");
  EXPECT_EQ(QueryWithout({}, 0), "");

  // Removing a chip must never change what the remaining tokens mean.
  for (size_t drop = 0; drop <= tokens.size(); ++drop) {
    // The expected list comes from erasing the token itself, so the rebuilt query is compared by
    // meaning and not by spelling. The last round drops nothing.
    auto expected = tokens;
    if (drop < expected.size()) expected.erase(expected.begin() + static_cast<long>(drop));
    EXPECT_EQ(Describe(TokenizeSearch(QueryWithout(tokens, drop))), Describe(expected)) << drop;
  }
}

// Tokens of the keyword are removed first, whatever their case, alias or operator, and then one
// "=" condition is appended unless the value is empty. Matching is by exact keyword, so
// "lumensansi" survives a change to "lumens". Quote characters are stripped from the value, and
// one made of nothing else counts as empty.
TEST(QueryRewrite, ReplacingAKeywordConditionAppendsItAtTheEnd) {
  const struct {
    const char* query;
    const char* keyword;
    const char* value;
    const char* out;
  } cases[] = {
      {"brand:acme zoom BRAND=other", "brand", "Acme Corp", "zoom brand=\"Acme Corp\""},
      {"series=x y", "serie", "", "y"},
      {"lumens>=2000 brand:a", "lumens", "3000-8000", "brand:a lumens=3000-8000"},
      {"lumens:1000", "lumens", "", ""},
      {"", "brand", "Acme", "brand=Acme"},
      {"foo:bar", "brand", "Tab\tBrand", "foo:bar brand=\"Tab\tBrand\""},
      {"x", "brand", "12\" Screen", "x brand=\"12 Screen\""},
      {"x", "brand", "\"\"", "x"},
      {"lumensansi>1 lumens>2", "lumens", "", "lumensansi>1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QueryWithKeyword(c.query, c.keyword, c.value), c.out) << c.query;
  }
  // A value with a quote character no longer swallows the rest of the query.
  const auto tokens = TokenizeSearch(QueryWithKeyword("a", "brand", "Big \"B\" Co") + " zoom");
  // The free word zoom, added after the rewrite, shows that the quoted value closes where it
  // should.
  EXPECT_EQ(Describe(tokens), "free[a] | [brand][=][Big B Co] | free[zoom]");
}

}  // namespace
}  // namespace cinema
