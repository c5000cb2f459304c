#pragma once

// Evaluates the catalogue's throw-ratio formulas (Relations.FormulaRatio*):
// the tokens RMH/MH and RMV/MV (matrix pixels), SW (screen width, metres) and
// L (throw distance, metres) are replaced by their values, then the text is
// computed as plain arithmetic with + - * / ( ), RACINE( or sqrt( for a
// square root, and numbers with ',' or '.' as decimal mark. Pure; any thread.
// Numbers are read and written the same way in every locale.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

// Replaces every occurrence of from, left to right, never searching inside
// inserted text; an empty from changes nothing.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

// Recursive-descent reader over one substituted text. Once a step fails the
// ok flag stays false and every further step returns 0.
class FormulaParser {
 public:
  explicit FormulaParser(const std::string& text) : text_(text) {}

  double ParseExpression();
  double ParseTerm();
  double ParsePrimary();
  double ParseNumber();
  // True, and past the name, when the text continues with it (letters
  // compared without case).
  bool MatchFunction(std::string_view name);

  void SkipWhiteSpace();
  bool ok() const { return ok_; }
  bool AtEnd() const { return pos_ >= text_.size(); }

 private:
  double ParseOperand();
  double Fail() {
    ok_ = false;
    return 0.0;
  }

  // Nesting deeper than this is refused rather than allowed to exhaust the stack.
  static constexpr int kMaxDepth = 200;

  const std::string& text_;
  size_t pos_ = 0;
  int depth_ = 0;
  bool ok_ = true;
};

// True when the whole text parsed and gave a finite number, then written to
// result; result is left alone otherwise. Decimal numbers only: words for
// infinity or not-a-number, hexadecimal numbers and out-of-range values fail.
bool EvaluateProjectionFormula(const std::string& formula, double sw, double l, int32_t matrixH,
                               int32_t matrixV, double& result);

}  // namespace kestrune
