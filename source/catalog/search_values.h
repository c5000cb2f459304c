// Value types and text/number helpers shared by the Projector Search window:
// the query token, numeric and lens conditions, trimming, the plain number
// reader and the two number writers of every figure the window shows.
// Pure functions, no host calls; main thread in practice, but any thread is safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cinema {

// One word of the query, in query order.
struct SearchToken {
  std::string text;       // as typed, double quotes removed
  std::string key;        // before the separator, ASCII lower-cased; empty for a free word
  std::string separator;  // ">=", "<=", "=", ">", "<" or ":"; empty for a free word
  std::string value;      // after the separator, case kept; the whole text for a free word
  bool hasKey = false;    // split at a separator
};

// A numeric condition. A valid Range always has value <= max.
struct NumericPredicate {
  enum Op : int32_t {
    GreaterEqual = 0,
    LessEqual = 1,
    Greater = 2,
    Less = 3,
    Equal = 4,
    Range = 5,
    Unparsed = 6,
  };
  Op op = Unparsed;
  double value = 0.0;  // the number; the lower bound of a Range
  double max = 0.0;    // the upper bound of a Range; 0 otherwise
  bool valid = false;
};

// One condition on the lenses of a projector.
struct LensPredicate {
  enum Kind : int32_t { Name = 0, Type = 1, Throw = 3, FNumber = 4 };
  int32_t kind = Name;
  std::string text;          // kinds 0 and 1: the value, ASCII lower-cased
  int32_t idLensType = 0;    // set by no condition
  NumericPredicate range;    // kinds 3 and 4
};

// A copy without leading and trailing blanks (0x20) and tabs (0x09).
std::string TrimCopy(std::string_view text);

// A plain decimal number: optional sign, digits, optionally "." or "," and
// digits; blanks and tabs around it are ignored. No exponent, no grouping, no
// unit. Independent of the process locale. A value beyond the range of double
// fails. On failure `out` is left unchanged.
bool ParseDoubleSimple(std::string_view text, double& out);

// A whole number (within 1e-9) through Grouped, otherwise two decimals with
// trailing zeros and point removed. "inf", "-inf", "nan" for non-finite values.
std::string FmtNumber(double x);

// |x| rounded to a whole number (halves to even), digits grouped by three with
// plain blanks, "-" in front when x < 0.
std::string Grouped(double x);

// ASCII-only case folding: UTF-8 bytes pass unchanged, whatever the locale.
std::string AsciiLowerCopy(std::string_view text);

// True when `needle` is empty or occurs in an ASCII lower-cased copy of
// `haystack`. Callers pass a needle that is already lower-cased.
bool ContainsCaseInsensitive(std::string_view haystack, std::string_view needle);

// Three-way comparison ignoring ASCII case, byte by byte: -1, 0 or 1; a text
// that is a prefix of the other comes first.
int CompareStrCI(std::string_view a, std::string_view b);

// `x` with a fixed number of decimals, as "%.Nf" writes it in the C locale
// (halves of the exact binary value to even). "inf", "-inf", "nan" otherwise.
std::string FixedText(double x, int decimals);

}  // namespace cinema
