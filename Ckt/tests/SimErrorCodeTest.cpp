/*
 * Pins down the error-code table from three sides: message text by code, the convergence predicate
 * over a walk of each row, and the lookup from name to code.
 */
#include "Ckt/SimErrorCode.h"

#include <gtest/gtest.h>

namespace {

TEST(SimErrorCode, MessagesByCode) {
  EXPECT_STREQ(errorCodeMessage(0).c_str(), "");
  EXPECT_STREQ(errorCodeMessage(ER_GENERAL).c_str(), "");
  EXPECT_STREQ(errorCodeMessage(1000).c_str(), "Unknown error code 1000");
  EXPECT_STREQ(errorCodeMessage(E_TIMESTEP).c_str(), "Timestep too small");
  EXPECT_STREQ(errorCodeMessage(E_OPTIONFORCED).c_str(), "Option setting already has a forced value");
}

TEST(SimErrorCode, ConvergenceFailuresAreExactlyTheStepAndNoConvergenceCodes) {
  int count = 0;
  const SimErrorTableRow* rows = simErrorTable(&count);
  ASSERT_EQ(count, 64);
  for (int i = 0; i < count; ++i) {
    const int c = rows[i].code;
    // Spelled out here rather than taken from the predicate, so a code that joins or leaves the
    // convergence group fails under its own name.
    const bool expected = c == E_TIMESTEP || c == E_TRANNOCONV || c == E_DCNOCONV || (c >= 47 && c <= 52);
    EXPECT_EQ(isConvergenceErrorCode(c), expected) << rows[i].name;
    if (i > 0) {
      // The strict comparison also rejects duplicate codes; row 0 has no predecessor, hence the
      // guard.
      EXPECT_LT(rows[i - 1].code, c) << "table must ascend";
    }
  }
  EXPECT_FALSE(isConvergenceErrorCode(-5));
  EXPECT_FALSE(isConvergenceErrorCode(E_SINGULAR));
}

TEST(SimErrorCode, LookupByNameIgnoresCase) {
  EXPECT_EQ(devif_ErrorCodeFromName("e_singular"), 25);
  EXPECT_EQ(devif_ErrorCodeFromName("E_REORDERMATRIX"), 72);
  EXPECT_EQ(devif_ErrorCodeFromName("E_NOSUCH"), -1);
  EXPECT_EQ(devif_ErrorCodeFromName(nullptr), -1);
}

} // namespace
