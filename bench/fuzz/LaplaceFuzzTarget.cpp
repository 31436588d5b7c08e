// Fuzz target of the Laplace transfer-function parser: any text either is
// refused with a known reason, leaving the result untouched, or gives
// polynomials within the coefficient limit, with a denominator that is not
// zero.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/support/LaplaceExpression.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  LaplaceCoefficients out;
  const int error = sp_LaplaceParse(text.c_str(), out);
  if (error != LaplaceOk) {
    // Every refusal names one of the parser's reasons.
    if (error < LaplaceEmpty || error > LaplaceNumberRange || !out.numerator.empty() || !out.denominator.empty())
      std::abort();
    return 0;
  }
  if (out.numerator.empty() || out.denominator.empty() || out.numerator.size() > kMaxLaplaceCoefficients ||
      out.denominator.size() > kMaxLaplaceCoefficients)
    std::abort();
  bool denominatorZero = true;
  for (double c : out.denominator)
    denominatorZero = denominatorZero && c == 0.0;
  if (denominatorZero)
    std::abort();
  return 0;
}
