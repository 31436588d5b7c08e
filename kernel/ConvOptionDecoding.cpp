// The decoding table of the option "conv".
#include "kernel/ConvOptionDecoding.h"

#include <array>

#include "kernel/Precision.h"

namespace {

// Decodes the option value by using it as the index of one constant table, with a range check
// before each read of a row.
struct ConvMeaning {
  int precision;
  int stage;
  bool advanced;
};

constexpr std::array<ConvMeaning, 9> kConvTable = {{
    {PrecisionDouble, 0, false},   // 0
    {PrecisionDouble, 0, false},   // 1
    {PrecisionDouble, 0, true},    // 2
    {PrecisionExtended, 0, false}, // 3
    {PrecisionExtended, 0, true},  // 4
    {PrecisionQuad, 1, false},     // 5
    {PrecisionQuad, 1, true},      // 6
    {PrecisionQuad, 2, false},     // 7
    {PrecisionQuad, 2, true},      // 8
}};

} // namespace

void CKTdecodeConvOption(int conv, bool* advanced, int* precision, int* stage) {
  bool known = conv >= 0 && conv < static_cast<int>(kConvTable.size());
  // The flag is written before the return for unknown values, so conv 9 sets advanced to false and
  // leaves precision and stage as the caller had them.
  if (advanced)
    *advanced = known && kConvTable[conv].advanced;
  if (!known)
    return;
  if (precision)
    *precision = kConvTable[conv].precision;
  if (stage)
    *stage = kConvTable[conv].stage;
}

void CKTprecisionFromConv(int conv, int* precision) { CKTdecodeConvOption(conv, nullptr, precision, nullptr); }

int CKTconvWithoutAdvancedIteration(int conv) {
  bool known = conv >= 0 && conv < static_cast<int>(kConvTable.size());
  if (!known)
    return 0;
  // Row 2 needs its own case: the subtraction below would give 1, not 0.
  if (conv == 2)
    return 0;
  return kConvTable[conv].advanced ? conv - 1 : conv;
}
