/*
 * Reads and writes numbers and folds letter case without the process locale, so the same text
 * gives the same result on every machine. Numbers pass through from_chars and to_chars, and the
 * writers turn a failed conversion into "nan" instead of reporting an error. FmtNumber hands whole
 * and non-finite values to Grouped and writes the others itself.
 */
#include "catalog/search_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace cinema {

namespace {

// A line break is not a blank here, so TrimCopy keeps it and ParseDoubleSimple rejects a number
// that ends in one.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string TrimCopy(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// Scans the text by hand, then rebuilds it for from_chars: " -1,5 " becomes "1.5" and the sign is
// put back at the end. ".5" becomes "0.5" and "5." becomes "5".
bool ParseDoubleSimple(std::string_view text, double& out) {
  const std::string t = TrimCopy(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  const size_t intBegin = i;
  while (i < t.size() && IsDigit(t[i])) ++i;
  const std::string_view intDigits(t.data() + intBegin, i - intBegin);
  std::string_view fracDigits;
  if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
    ++i;
    const size_t fracBegin = i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    fracDigits = std::string_view(t.data() + fracBegin, i - fracBegin);
  }
  // Anything left after the digits fails, which rejects "1e3" and "1 000"; a lone sign or
  // separator fails for want of digits.
  if (i != t.size() || (intDigits.empty() && fracDigits.empty())) return false;

  // The digits are handed to from_chars in its own fixed form, so the value is
  // correctly rounded and no locale can change how the separator reads.
  std::string canonical;
  canonical.reserve(intDigits.size() + fracDigits.size() + 2);
  canonical.append(intDigits.empty() ? std::string_view("0") : intDigits);
  if (!fracDigits.empty()) {
    canonical.push_back('.');
    canonical.append(fracDigits);
  }
  double value = 0.0;
  const auto [end, ec] = std::from_chars(canonical.data(), canonical.data() + canonical.size(),
                                         value, std::chars_format::fixed);
  if (ec != std::errc() || end != canonical.data() + canonical.size() || !std::isfinite(value)) {
    return false;
  }
  out = negative ? -value : value;
  return true;
}

std::string Grouped(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  // The largest double has 309 integer digits; to_chars needs no more room.
  char digits[400];
  // Written without its sign, so that the loop below counts nothing but digits when it places the
  // blanks.
  const auto [end, ec] =
      std::to_chars(digits, digits + sizeof digits, std::fabs(x), std::chars_format::fixed, 0);
  if (ec != std::errc()) return "nan";
  const size_t n = static_cast<size_t>(end - digits);
  std::string result;
  result.reserve(n + n / 3 + 1);
  if (x < 0) result.push_back('-');
  for (size_t i = 0; i < n; ++i) {
    const size_t remaining = n - i;
    // For 1234567 the blanks go in where 6 and 3 digits remain, giving "1 234 567"; i > 0 keeps
    // one from leading a text such as "123".
    if (i > 0 && remaining % 3 == 0) result.push_back(' ');
    result.push_back(digits[i]);
  }
  return result;
}

// Whole values are grouped and others are not: 1234 gives "1 234" while 1234.5 gives "1234.5".
std::string FmtNumber(double x) {
  if (!std::isfinite(x)) return Grouped(x);
  // Rounded in double: every |x| >= 2^52 is already whole, and no integer
  // conversion can overflow.
  const double r = std::trunc(x >= 0 ? x + 0.5 : x - 0.5);
  if (std::fabs(x - r) < 1e-9) return Grouped(x);
  char buffer[400];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 2);
  if (ec != std::errc()) return "nan";
  std::string text(buffer, end);
  while (!text.empty() && text.back() == '0') text.pop_back();
  // The two fixed decimals guarantee a point, which stops the removal of zeros: "100.00" ends as
  // "100", not "1".
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string AsciiLowerCopy(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = AsciiLower(c);
  return result;
}

bool ContainsCaseInsensitive(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  // Settles the hopeless case before the haystack is copied.
  if (needle.size() > haystack.size()) return false;
  return AsciiLowerCopy(haystack).find(needle) != std::string::npos;
}

int CompareStrCI(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is signed.
    const auto ca = static_cast<unsigned char>(AsciiLower(a[i]));
    const auto cb = static_cast<unsigned char>(AsciiLower(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string FixedText(double x, int decimals) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  char buffer[400];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals);
  // Reached when the text does not fit: beside a sign, 309 integer digits and a point, the buffer
  // leaves 89 places for decimals.
  if (ec != std::errc()) return "nan";
  return std::string(buffer, end);
}

}  // namespace cinema
