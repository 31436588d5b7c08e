// Result codes: messages by code, convergence flags, lookup by name.
#include "kernel/SimErrorCode.h"

#include <gtest/gtest.h>

namespace {

TEST(SimErrorCode, MessagesByCode) {
  EXPECT_STREQ(errorCodeMessage(0).c_str(), "");
  EXPECT_STREQ(errorCodeMessage(ER_GENERAL).c_str(), "");
  // A code without a text of its own gets one built around its number.
  EXPECT_STREQ(errorCodeMessage(1000).c_str(), "Unknown error code 1000");
  EXPECT_STREQ(errorCodeMessage(E_TIMESTEP).c_str(), "Timestep too small");
  EXPECT_STREQ(errorCodeMessage(E_OPTIONFORCED).c_str(), "Option setting already has a forced value");
}

// The texts that span lines or are empty, and one of each kind of internal error.
TEST(SimErrorCode, MultiLineEmptyAndInternalTexts) {
  // The number in an internal error text is not the result code: E_REORDERMATRIX is code 72 but
  // reads #25, while code 25 is E_SINGULAR. The last two cases are a gap within the range of codes
  // and a negative code.
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {E_SINGULAR, "Matrix is singular.\nThis could be due to a floating node or a loop of\nvoltage sources and/or "
                   "inductors. Check also that\nthere is a ground connection"},
      {E_FILENOVALUES, "Could not read any values from the file\nThis could be due to a corrupt file\nor a memory "
                       "allocation failure"},
      {E_BADPWL, "Bad PWL definition\nThe PWL or PWLFILE definition either has zero time steps or is non-monotonic"},
      {E_OUTOFRANGE, "A floating point 'out of range' error occurred during the run.\nThere may be inaccuracies in "
                     "the result."},
      {ER_SINGULAR, ""},
      {E_WRONGLANG, ""},
      {E_PANIC, "Internal simulator error #14"},
      {E_REORDERMATRIX, "Internal simulator error #25"},
      {E_PTAITERLIMIT, "Cannot find DC operating point - Iteration limit exceeded in pseudo transient analysis"},
      {39, "Unknown error code 39"},
      {-1, "Unknown error code -1"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(errorCodeMessage(c.code).c_str(), c.text) << c.code;
}

TEST(SimErrorCode, ConvergenceFailuresAreExactlyTheStepAndNoConvergenceCodes) {
  int count = 0;
  const SimErrorTableRow* rows = simErrorTable(&count);
  // Adding or removing a row means changing this count. It is fatal, so the loop does not run over
  // a table of unexpected size.
  ASSERT_EQ(count, 64);
  for (int i = 0; i < count; ++i) {
    const int c = rows[i].code;
    // Every row is checked both ways, so a code wrongly flagged fails just like one that is
    // missed. The range 47 to 52 includes both ends.
    const bool expected = c == E_TIMESTEP || c == E_TRANNOCONV || c == E_DCNOCONV || (c >= 47 && c <= 52);
    EXPECT_EQ(isConvergenceErrorCode(c), expected) << rows[i].name;
    if (i > 0) {
      // Strictly less, so a code listed twice fails as well.
      EXPECT_LT(rows[i - 1].code, c) << "table must ascend";
    }
  }
  EXPECT_FALSE(isConvergenceErrorCode(-5));
  EXPECT_FALSE(isConvergenceErrorCode(E_SINGULAR));
}

TEST(SimErrorCode, LookupByNameIgnoresCase) {
  EXPECT_EQ(devif_ErrorCodeFromName("e_singular"), 25);
  // The table has the code 72 here, not the 25 that appears in the message text.
  EXPECT_EQ(devif_ErrorCodeFromName("E_REORDERMATRIX"), 72);
  // -1 stands for "not found", for an unknown name as for a null one. It cannot be mistaken for a
  // listed code, since -1 has no message of its own.
  EXPECT_EQ(devif_ErrorCodeFromName("E_NOSUCH"), -1);
  EXPECT_EQ(devif_ErrorCodeFromName(nullptr), -1);
}

} // namespace
