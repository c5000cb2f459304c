// Any formula text: the evaluator answers without crashing, and a value it
// gives is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ProjectionFormula.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string formula(reinterpret_cast<const char*>(data), size);
  double result = 0.0;
  if (kestrune::EvaluateProjectionFormula(formula, 3.5, 12.25, 1920, 1080, result) && !std::isfinite(result)) {
    std::abort();
  }
  return 0;
}
