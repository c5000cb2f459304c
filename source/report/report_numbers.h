// How the report writes its numbers: figures, counts, lengths, ranges and shares of a
// picture, in the tables' print style and in the plain text of the summary and the
// setup checks; all of it independent of the process locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cinema {

// Locale-independent fixed point: a point, exactly `decimals` (0..6) digits,
// halves away from zero, never a negative zero, 0 for non-finite values. The ground of
// every other format here, and used unchanged where a file or a log wants plain digits.
std::string RbFixed(double value, int decimals);

// From these magnitudes on, a number of the text is written as three significant digits
// and a power of ten, "5.00 x 10^27": a figure without marks between its thousands from a
// million, where a reader starts counting its digits, a count with them from a billion.
inline constexpr double kLargestFixedFigure = 1e6;
inline constexpr double kLargestFixedCount = 1e9;

// How a number is punctuated.
struct RbNumberStyle {
  std::string_view minus;
  std::string_view decimalMark;
  std::string_view thousands;  // between groups of three integer digits; empty for none
  double powersOfTenFrom;      // a power of ten from this magnitude on; 0: every digit
  std::string_view rangeDash;  // between the two ends of a range
  std::string_view rangeUnit;  // between a range and its unit
};

// The tables': a true minus, a decimal comma and a no-break space between thousands; a
// range keeps its unit on its line, so a narrow cell breaks it after its dash.
inline constexpr RbNumberStyle kRbTableNumbers{"\u2212", ",", "\u00a0", 0.0, "\u2013", "\u00a0"};
// The summary's and the setup checks' figures (areas, lengths, ratios): plain digits
// and a decimal point.
inline constexpr RbNumberStyle kRbTextFigures{"-", ".", "", kLargestFixedFigure, " to ", " "};
// Their counts and lumens: as the figures, with a comma between thousands.
inline constexpr RbNumberStyle kRbTextCounts{"-", ".", ",", kLargestFixedCount, " to ", " "};

// Whether trailing zeros of the fraction stay ("12.50") or go ("12.5", "12").
enum class RbZeros { Kept, Trimmed };

// The value rounded as RbFixed to `decimals` decimals, punctuated in `style`.
std::string RbNumber(double value, int decimals, RbNumberStyle const& style, RbZeros zeros = RbZeros::Kept);
// An offset or an angle: trimmed, with "+" before a value from 0.05 up that does not
// print as 0.
std::string RbSigned(double value, int decimals, RbNumberStyle const& style);
// Two ends joined as the style writes a range: "3.10 to 6.55", "3,1–6,55". The caller
// decides when the ends are one.
std::string RbRange(std::string const& low, std::string const& high, RbNumberStyle const& style);

// A figure of the summary and the setup checks (an area, a length, a lux): as RbFixed
// below kLargestFixedFigure, from there a power of ten.
std::string RbFigure(double value, int decimals);
// "45,000": a whole number with its thousands marked, as the summary and the checks
// print lumens and counts.
std::string RbGrouped(double value);

// Scene lengths are centimetres; the report speaks metres.
constexpr double RbCmToMetres(double cm) { return cm / 100.0; }
// "5.20 m" from centimetres; by default as the summary and the setup checks say a length.
std::string RbMetres(double cm, int decimals = 2, RbNumberStyle const& style = kRbTextFigures);
// A distance moved: "1.25 m" from a metre up, "42.0 cm" below.
std::string RbMetresOrCentimetres(double cm);
// "0.70 m", or "3.10 to 6.55 m" where the ends differ as printed, with 2 decimals.
std::string RbMetresRange(double nearCm, double farCm, RbNumberStyle const& style = kRbTextFigures,
                          RbZeros zeros = RbZeros::Kept);

// A share (0..1) of a picture as a whole percentage that never reads 0 or 100 for a
// part: "under 1 %", "over 99 %".
std::string RbShare(double share);
// Parts of a whole as whole percentages that add up to 100 (the largest remainders
// rounded up), a part never reading 0 or 100; empty when the parts sum to nothing.
std::vector<std::string> RbShares(std::vector<double> const& parts);

// A value as printed with n decimals, read back.
double RbAsPrinted(double value, int n);
// The fewest decimals, from 2 up to 6, at which the printed numbers still say what holds
// of the true ones.
template <class Says>
int RbDecimalsFor(Says const& says) {
  for (int n = 2; n < 6; ++n)
    if (says(n)) return n;
  return 6;
}
// The fewest decimals, from 2 up, that print a value (a catalogue's) as it is stored.
int RbStoredDecimals(double value);

}  // namespace cinema
