/*
 * Turns a formula into plain arithmetic text by replacing its tokens with numbers, then computes
 * it with a recursive-descent parser. Control runs from expression to term to operand to primary,
 * which returns to expression for brackets and sqrt, so the call order gives the precedence. One
 * sticky flag carries a failure back up through all levels. Answers, failures included, are kept
 * in a small ring per thread, so a repeated question skips both substitution and parsing.
 */
#include "ProjectionFormula.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kestrune {
namespace {

// Plain ASCII ranges instead of the C library's tests, so neither the locale nor a negative char
// changes the answer.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Fixed notation with six decimals, as "%f" writes it in the C locale.
std::string FixedSix(double value) {
  // Large enough for any double: the greatest has 309 digits before the point, plus a sign, the
  // point and six decimals.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

// Divisors whose size is at or below this count as zero and make the formula fail.
constexpr double kSmallestDivisor = 1e-12;

}  // namespace

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // An empty search text is found at every position, so the loop below would have no proper end.
  if (from.empty()) return;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

void FormulaParser::SkipWhiteSpace() {
  while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
}

bool FormulaParser::MatchFunction(std::string_view name) {
  SkipWhiteSpace();
  // pos_ never passes the end of the text, so this unsigned subtraction cannot wrap.
  if (text_.size() - pos_ < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (Lower(text_[pos_ + i]) != Lower(name[i])) return false;
  }
  pos_ += name.size();
  return true;
}

// Folds to the left as it reads, so 1-2-3 gives (1-2)-3 = -4.
double FormulaParser::ParseExpression() {
  double value = ParseTerm();
  while (ok_) {
    SkipWhiteSpace();
    if (AtEnd() || (text_[pos_] != '+' && text_[pos_] != '-')) break;
    const char op = text_[pos_++];
    const double rhs = ParseTerm();
    value = op == '+' ? value + rhs : value - rhs;
  }
  return ok_ ? value : 0.0;
}

double FormulaParser::ParseTerm() {
  double value = ParseOperand();
  while (ok_) {
    SkipWhiteSpace();
    if (AtEnd() || (text_[pos_] != '*' && text_[pos_] != '/')) break;
    const char op = text_[pos_++];
    const double rhs = ParseOperand();
    if (!ok_) break;
    if (op == '*') {
      value *= rhs;
    } else {
      // Tested before dividing, so 1/0 ends in failure and not in an infinity carried further.
      if (std::fabs(rhs) <= kSmallestDivisor) return Fail();
      value /= rhs;
    }
  }
  return ok_ ? value : 0.0;
}

// An optional single sign, binding tighter than * and /.
double FormulaParser::ParseOperand() {
  if (!ok_) return 0.0;
  SkipWhiteSpace();
  bool negate = false;
  // ParseNumber takes a sign of its own as well, so "1---2" reads as 1 - (-(-2)) = -1.
  if (!AtEnd() && (text_[pos_] == '+' || text_[pos_] == '-')) negate = text_[pos_++] == '-';
  const double value = ParsePrimary();
  return ok_ ? (negate ? -value : value) : 0.0;
}

double FormulaParser::ParsePrimary() {
  if (!ok_) return 0.0;
  // Each bracket or sqrt adds one level and the number inside takes one too, so 199 nested
  // brackets around a number pass and 200 fail.
  if (depth_ >= kMaxDepth) return Fail();
  // Lowers depth_ again on every way out, the failing returns included; brackets standing side by
  // side therefore do not add up.
  struct Nesting {
    int& depth;
    explicit Nesting(int& d) : depth(++d) {}
    ~Nesting() { --depth; }
  } nesting(depth_);
  SkipWhiteSpace();
  if (MatchFunction("sqrt")) {
    SkipWhiteSpace();
    if (AtEnd() || text_[pos_] != '(') return Fail();
    ++pos_;
    const double argument = ParseExpression();
    SkipWhiteSpace();
    if (!ok_ || AtEnd() || text_[pos_] != ')') return Fail();
    ++pos_;
    if (argument < 0.0) return Fail();
    return std::sqrt(argument);
  }
  if (!AtEnd() && text_[pos_] == '(') {
    ++pos_;
    const double value = ParseExpression();
    SkipWhiteSpace();
    if (!ok_ || AtEnd() || text_[pos_] != ')') return Fail();
    ++pos_;
    return value;
  }
  return ParseNumber();
}

// A decimal number with its own optional sign, a decimal point before, in or
// after the digits, and an optional exponent.
double FormulaParser::ParseNumber() {
  if (!ok_) return 0.0;
  size_t end = pos_;
  if (end < text_.size() && (text_[end] == '+' || text_[end] == '-')) ++end;
  size_t digits = 0;
  while (end < text_.size() && IsDigit(text_[end])) ++end, ++digits;
  if (end < text_.size() && text_[end] == '.') {
    ++end;
    while (end < text_.size() && IsDigit(text_[end])) ++end, ++digits;
  }
  if (digits == 0) return Fail();
  if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) {
    size_t exponent = end + 1;
    if (exponent < text_.size() && (text_[exponent] == '+' || text_[exponent] == '-')) ++exponent;
    // The exponent is taken only when a digit follows. "2e3" reads as 2000, but "2e" reads as 2
    // and leaves the "e" for the caller to refuse.
    if (exponent < text_.size() && IsDigit(text_[exponent])) {
      while (exponent < text_.size() && IsDigit(text_[exponent])) ++exponent;
      end = exponent;
    }
  }
  size_t start = pos_;
  if (text_[start] == '+') ++start;  // from_chars takes no plus sign
  double value = 0.0;
  const auto result = std::from_chars(text_.data() + start, text_.data() + end, value);
  // Requires every scanned character to be used, and turns a value out of double's range into a
  // failure.
  if (result.ec != std::errc() || result.ptr != text_.data() + end || !std::isfinite(value)) return Fail();
  pos_ = end;
  return value;
}

namespace {

bool Evaluate(const std::string& formula, double sw, double l, int32_t matrixH, int32_t matrixV, double& result) {
  std::string text = formula;
  ReplaceAll(text, "RACINE(", "sqrt(");
  ReplaceAll(text, ",", ".");
  // The longer tokens go first: replacing MH before RMH would leave a stray R in the text. Later
  // passes cannot hit the inserted figures, since finite ones hold only digits, a sign and a
  // point. With sw 2 and l 3, "L/SW" becomes "3.000000/2.000000" and gives 1.5.
  ReplaceAll(text, "RMH", std::to_string(matrixH));
  ReplaceAll(text, "RMV", std::to_string(matrixV));
  ReplaceAll(text, "MH", std::to_string(matrixH));
  ReplaceAll(text, "MV", std::to_string(matrixV));
  ReplaceAll(text, "SW", FixedSix(sw));
  ReplaceAll(text, "L", FixedSix(l));
  FormulaParser parser(text);
  const double value = parser.ParseExpression();
  parser.SkipWhiteSpace();
  // Text left over after a valid start, such as "1.2.3", is refused here because the parser itself
  // stops at the first part it cannot use.
  if (!parser.ok() || !parser.AtEnd() || !std::isfinite(value)) return false;
  result = value;
  return true;
}

// Compares bits, not values: a NaN then matches itself and can be found again, while 0.0 and -0.0,
// which are written differently into the text, stay apart.
bool SameBits(double a, double b) {
  std::uint64_t x = 0, y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// The answers given lately on this thread: many projectors alike ask the same formulas
// with the same figures, and each answer is a function of them alone.
struct RecentAnswer {
  std::string formula;
  double sw = 0, l = 0;
  int32_t matrixH = 0, matrixV = 0;
  bool ok = false;
  double value = 0;
};
constexpr size_t kRecentAnswers = 16;
// One ring per thread, so lookups need no lock; t_next is the slot to overwrite once the ring is
// full.
thread_local std::vector<RecentAnswer> t_recent;
thread_local size_t t_next = 0;

}  // namespace

bool EvaluateProjectionFormula(const std::string& formula, double sw, double l, int32_t matrixH,
                               int32_t matrixV, double& result) {
  if (formula.empty()) return false;
  for (const RecentAnswer& a : t_recent)
    if (a.matrixH == matrixH && a.matrixV == matrixV && SameBits(a.sw, sw) && SameBits(a.l, l) && a.formula == formula) {
      // A remembered failure is answered as such and leaves result alone, just as a fresh one
      // does.
      if (a.ok) result = a.value;
      return a.ok;
    }
  RecentAnswer a;
  a.ok = Evaluate(formula, sw, l, matrixH, matrixV, a.value);
  const bool ok = a.ok;
  if (ok) result = a.value;
  a.formula = formula;
  a.sw = sw;
  a.l = l;
  a.matrixH = matrixH;
  a.matrixV = matrixV;
  if (t_recent.size() < kRecentAnswers) {
    t_recent.push_back(std::move(a));
  } else {
    // The first 16 answers fill the slots in order, so the 17th replaces slot 0, the oldest, and
    // the overwriting goes round from there. A hit does not move an entry.
    t_recent[t_next] = std::move(a);
    t_next = (t_next + 1) % kRecentAnswers;
  }
  return ok;
}

}  // namespace kestrune
