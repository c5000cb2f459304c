/*
 * Turns doubles into the report's text without the process locale. RbFixed does the rounding to
 * plain digits; RbNumber re-punctuates that string in a given style or hands large magnitudes to
 * PowerOfTen, and the length, range, sign and count helpers build on it. The share functions turn
 * parts of a whole into percentages, and RbAsPrinted reads printed text back so that callers can
 * test what a rounding did to a value. Nothing here keeps state between calls.
 */
#include "report/report_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace cinema {

// Rounds the scaled magnitude to one integer, then splits it into whole part and fraction, so a
// carry crosses the point by itself: 2.999 with 2 decimals becomes 300, then "3.00".
std::string RbFixed(double value, int decimals) {
  if (!std::isfinite(value)) value = 0.0;
  int d = decimals < 0 ? 0 : (decimals > 6 ? 6 : decimals);
  static const double kScale[7] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  double product = std::fabs(value) * kScale[d];
  char buf[400];
  // llround needs a result that fits a signed 64-bit integer, whose largest value is about
  // 9.22e18.
  if (product >= 9.0e18) {
    // Beyond the 64-bit integer path: the exact decimal expansion of the double,
    // which has no fraction left to round at this magnitude.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, d);
    return std::string(buf, res.ptr);
  }
  auto m = static_cast<std::uint64_t>(std::llround(product));
  std::string out;
  // The sign is decided after rounding, so -0.004 with 2 decimals gives "0.00".
  if (value < 0 && m != 0) out += '-';
  std::uint64_t scale = static_cast<std::uint64_t>(kScale[d]);
  auto res = std::to_chars(buf, buf + sizeof buf, m / scale);
  out.append(buf, res.ptr);
  if (d > 0) {
    res = std::to_chars(buf, buf + sizeof buf, m % scale);
    std::string fraction(buf, res.ptr);
    out += '.';
    // Restores the leading zeros the integer lost: 3.05 gives 305, whose remainder 5 must print as
    // "05".
    out.append(static_cast<std::size_t>(d) - fraction.size(), '0');
    out += fraction;
  }
  return out;
}

namespace {

// Three significant digits and a power of ten, "-2.50 x 10^40".
std::string PowerOfTen(double value, RbNumberStyle const& style) {
  int exponent = int(std::floor(std::log10(std::fabs(value))));
  double mantissa = std::fabs(value) / std::pow(10.0, exponent);
  // 9.995 and above round up into the next power.
  if (std::llround(mantissa * 100.0) >= 1000) {
    ++exponent;
    mantissa /= 10.0;
  }
  return std::string(value < 0 ? style.minus : "") + RbNumber(mantissa, 2, style) + " x 10^" +
         std::to_string(exponent);
}

}  // namespace

std::string RbNumber(double value, int decimals, RbNumberStyle const& style, RbZeros zeros) {
  // Also a value just below the mark that its rounding carries up to it.
  if (style.powersOfTenFrom > 0.0 && std::isfinite(value) &&
      (std::fabs(value) >= style.powersOfTenFrom || std::fabs(RbAsPrinted(value, decimals)) >= style.powersOfTenFrom))
    return PowerOfTen(value, style);
  std::string fixed = RbFixed(value, decimals);
  const bool negative = !fixed.empty() && fixed[0] == '-';
  if (negative) fixed.erase(0, 1);
  const std::size_t point = fixed.find('.');
  const std::string digits = fixed.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : fixed.substr(point + 1);
  if (zeros == RbZeros::Trimmed)
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string out(negative ? style.minus : "");
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A separator goes in wherever a multiple of three digits remains: in "45000" that is before
    // index 2, giving "45,000".
    if (i > 0 && (n - i) % 3 == 0) out += style.thousands;
    out += digits[i];
  }
  if (!fraction.empty()) out.append(style.decimalMark).append(fraction);
  return out;
}

std::string RbSigned(double value, int decimals, RbNumberStyle const& style) {
  std::string t = RbNumber(value, decimals, style, RbZeros::Trimmed);
  // The second test matters when few decimals are asked for: 0.3 at 0 decimals prints "0" and gets
  // no plus.
  if (value >= 0.05 && t != "0") return "+" + t;
  return t;
}

std::string RbRange(std::string const& low, std::string const& high, RbNumberStyle const& style) {
  return low + std::string(style.rangeDash) + high;
}

std::string RbFigure(double value, int decimals) { return RbNumber(value, decimals, kRbTextFigures); }

std::string RbGrouped(double value) { return RbNumber(value, 0, kRbTextCounts); }

std::string RbMetres(double cm, int decimals, RbNumberStyle const& style) {
  return RbNumber(RbCmToMetres(cm), decimals, style) + " m";
}

std::string RbMetresOrCentimetres(double cm) { return cm >= 100.0 ? RbMetres(cm) : RbFixed(cm, 1) + " cm"; }

std::string RbMetresRange(double nearCm, double farCm, RbNumberStyle const& style, RbZeros zeros) {
  const std::string a = RbNumber(RbCmToMetres(nearCm), 2, style, zeros);
  // The ends are compared as text, so 310.1 and 310.4 cm, both "3.10", collapse to one length.
  const std::string b = RbNumber(RbCmToMetres(farCm), 2, style, zeros);
  return (a == b ? a : RbRange(a, b, style)) + std::string(style.rangeUnit) + "m";
}

std::string RbShare(double share) {
  const double p = 100.0 * share;
  // Only exact 0 and 1 reach "0 %" and "100 %"; 0.995 would round to 100 but reads "over 99 %".
  if (p > 0.0 && p < 1.0) return "under 1 %";
  if (p > 99.0 && p < 100.0) return "over 99 %";
  return RbFixed(p, 0) + " %";
}

std::vector<std::string> RbShares(std::vector<double> const& parts) {
  double total = 0.0;
  for (double n : parts) total += n;
  std::vector<std::string> out;
  // Written as a negation so that a NaN total also returns the empty list.
  if (!(total > 0.0)) return out;
  std::vector<int> whole(parts.size());
  // Remainders to a billionth of a percent: parts that take as much (two slivers of one
  // size, a venue and its mirror image) differ in their last digits only as the sums
  // were added up, and are told apart by the order they are given in.
  std::vector<long long> remainder(parts.size());
  std::vector<size_t> order(parts.size());
  int given = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const double p = 100.0 * parts[i] / total;
    whole[i] = int(std::floor(p));
    remainder[i] = std::llround((p - whole[i]) * 1e9);
    given += whole[i];
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return remainder[a] > remainder[b]; });
  // Hands out the points lost to flooring, largest remainder first: three equal parts floor to 33
  // each, so the first becomes 34.
  for (size_t k = 0; given < 100 && k < order.size(); ++k, ++given) ++whole[order[k]];
  // The wording replaces the number only here, after the sum is settled: parts 999 and 1 become
  // 100 and 0, then "over 99 %" and "under 1 %".
  for (size_t i = 0; i < parts.size(); ++i)
    out.push_back(parts[i] > 0.0 && whole[i] == 0     ? "under 1 %"
                  : parts[i] < total && whole[i] == 100 ? "over 99 %"
                                                        : std::to_string(whole[i]) + " %");
  return out;
}

double RbAsPrinted(double value, int n) {
  const std::string text = RbFixed(value, n);
  double out = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

// 1.375 prints as "1.38" at 2 decimals, which is off by 0.005, so the answer is 3. A value that no
// count up to 5 reproduces gets 6.
int RbStoredDecimals(double value) {
  return RbDecimalsFor([value](int n) { return std::abs(RbAsPrinted(value, n) - value) < 1e-9; });
}

}  // namespace cinema
