/*
 * Checks the formula evaluator against fixed answers, refusals, a changed process locale, the
 * development catalogue and a folder of corpus inputs. Each case hands over a formula, the values
 * for SW and L, and a matrix size, then looks at both the returned flag and the result variable.
 * That variable starts at a marker value, so a write that is missing or unwanted shows up.
 * ReplaceAll is tested on its own as a plain text helper.
 */
#include "ProjectionFormula.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "DevCatalogue.h"
#include "ProjectorDatabase.h"

namespace kestrune {
namespace {

struct Known {
  const char* formula;
  double sw, l;
  double expected;
};

// SW and L are cut to six decimals before the arithmetic: 1.23456789 becomes 1.234568, so SW*100
// gives 123.4568, and 0.0000004 becomes 0. The quotient itself is not rounded, as 3/1920 must
// match to 1e-12.
TEST(ProjectionFormula, KnownAnswers) {
  const Known cases[] = {
      {"2,5*SW", 2, 0, 5},
      {"1.5*SW + 0.1", 3, 0, 4.6},
      {"RACINE(SW*SW)", 3, 0, 3},
      {"SQRT(4)", 0, 0, 2},
      {"sQrT (9)", 0, 0, 3},
      {"sqrt(0)", 0, 0, 0},
      {"2*(3+4)", 0, 0, 14},
      {"2*-3", 0, 0, -6},
      {"-2*3", 0, 0, -6},
      {"2--3", 0, 0, 5},
      {"--2", 0, 0, 2},
      {"+2", 0, 0, 2},
      {"++2", 0, 0, 2},
      {"- -2", 0, 0, 2},
      {"8/2/2", 0, 0, 2},
      {"2-3-4", 0, 0, -5},
      {"L/MH", 0, 3, 3.0 / 1920},
      {"RMV", 0, 0, 1080},
      {"MV + RMH", 0, 0, 3000},
      {"SW*100", 1.23456789, 0, 123.4568},
      {"SW", 0.0000004, 0, 0},
      {"2e-3", 0, 0, 0.002},
      {".5 + 5.", 0, 0, 5.5},
      {"1E2", 0, 0, 100},
      {"  2 + 2  ", 0, 0, 4},
      {"\t2\n*\v3\f\r", 0, 0, 6},
      {"1.22*L/(L - 0.018)", 0, 10, 1.22 * 10 / (10 - 0.018)},
      {"-1", 0, 0, -1},
  };
  for (const Known& c : cases) {
    double result = -99;
    EXPECT_TRUE(EvaluateProjectionFormula(c.formula, c.sw, c.l, 1920, 1080, result)) << c.formula;
    EXPECT_NEAR(result, c.expected, 1e-12) << c.formula;
  }
}

// Failures leave the result alone.
TEST(ProjectionFormula, Refusals) {
  // Function and variable names are matched by case in places: sw and racine are refused, while
  // sqrt passes in mixed case. Two signs in a row are accepted, three are not. A divisor as small
  // as 1e-12 counts as zero.
  const char* cases[] = {
      "", "racine(4)", "sqrt(-1)", "sqrt 4", "sqrt(4", "1/0", "1/0.0000000000001", "1/-1e-12",
      "2 3", "(2, 2)", "(2", "2)", "sw*2", "x", "2*", "*2", "2..5", "1e", "+-+2", "---2",
      // Only decimal numbers: no words for infinity or not-a-number, no hex.
      "inf", "INF", "infinity", "nan", "NAN(1)", "-inf", "0x10", "1e999", "1e308*10",
      "sqrt(1e308*1e308)",
  };
  for (const char* formula : cases) {
    double result = 42;
    EXPECT_FALSE(EvaluateProjectionFormula(formula, 2, 3, 1920, 1080, result)) << formula;
    EXPECT_EQ(result, 42) << formula;
  }
  double result = 42;
  // Nesting has a limit between 150 and 100000 brackets, and going past it must come back as an
  // ordinary refusal.
  const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
  EXPECT_FALSE(EvaluateProjectionFormula(deep, 0, 0, 1, 1, result));
  EXPECT_TRUE(EvaluateProjectionFormula(std::string(150, '(') + "1" + std::string(150, ')'), 0, 0, 1, 1, result));
  EXPECT_EQ(result, 1);
  result = 42;
  EXPECT_FALSE(EvaluateProjectionFormula("SW", std::numeric_limits<double>::infinity(), 0, 1, 1, result));
  EXPECT_FALSE(EvaluateProjectionFormula("L", 0, std::nan(""), 1, 1, result));
  EXPECT_EQ(result, 42);
}

TEST(ProjectionFormula, ReplaceAllNeverSearchesInsertedText) {
  std::string text = "aXa";
  // Rescanning inserted text would never end here, because each new "aa" again contains "a". An
  // empty search text changes nothing.
  ReplaceAll(text, "a", "aa");
  EXPECT_EQ(text, "aaXaa");
  ReplaceAll(text, "", "zz");
  EXPECT_EQ(text, "aaXaa");
  text = "RMHMH";
  ReplaceAll(text, "MH", "M");
  EXPECT_EQ(text, "RMM");
}

TEST(ProjectionFormula, DecimalMarkIgnoresTheProcessLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because a later setlocale call may overwrite the storage behind the
  // returned pointer.
  const std::string saved = previous ? previous : "C";
  // Any decimal-comma locale the machine has; the C locale otherwise.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"}) {
    if (std::setlocale(LC_NUMERIC, name)) break;
  }
  double result = 0;
  EXPECT_TRUE(EvaluateProjectionFormula("1.5*SW + 0,1", 3, 0, 1, 1, result));
  EXPECT_DOUBLE_EQ(result, 4.6);
  EXPECT_TRUE(EvaluateProjectionFormula("SW*100", 1.23456789, 0, 1, 1, result));
  EXPECT_DOUBLE_EQ(result, 123.4568);
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// Every formula of the development catalogue evaluates to a positive ratio
// inside a sane range for its inputs.
TEST(ProjectionFormula, CatalogueFormulasEvaluate) {
  ProjectorDatabase db(testing::DevPlain());
  ASSERT_TRUE(db.Load());
  int evaluated = 0;
  for (const RelationRecord& r : db.GetRelations()) {
    const ProjectorRecord* p = db.GetProjectorById(r.IdProjector);
    ASSERT_NE(p, nullptr);
    for (const auto& [formula, sw, l] : {std::tuple{r.FormulaRatioLWSW, 4.0, 0.0}, std::tuple{r.FormulaRatioLTSW, 4.0, 0.0},
                                         std::tuple{r.FormulaRatioLWL, 0.0, 8.0}, std::tuple{r.FormulaRatioLTL, 0.0, 8.0}}) {
      double ratio = 0;
      ASSERT_TRUE(EvaluateProjectionFormula(formula, sw, l, p->MatrixH, p->MatrixV, ratio))
          << r.IdProjector << "/" << r.IdLens << ": " << formula;
      EXPECT_GT(ratio, 0.2) << formula;
      EXPECT_LT(ratio, 7.0) << formula;
      ++evaluated;
    }
  }
  // Four formulas for each of 45 relations make 180; an empty relation table would otherwise pass
  // unnoticed.
  EXPECT_EQ(evaluated, 4 * 45);
}

TEST(ProjectionFormula, CorpusReplays) {
  bwtest::ForEachCorpusFile(testing::CorpusDir("formula"), [](const std::string& name, std::span<const uint8_t> bytes) {
    double result = 0;
    // A refusal is fine for corpus input; only an accepted formula has to give a finite number.
    if (EvaluateProjectionFormula(std::string(bytes.begin(), bytes.end()), 1.5, 4.0, 1920, 1080, result)) {
      EXPECT_TRUE(std::isfinite(result)) << name;
    }
  });
}

}  // namespace
}  // namespace kestrune
