// Tests of the acceptance passes: the requests of several device types merge
// by priority, an error stops the pass and outranks them, and an exception
// becomes a circuit error with 34.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/CktErrorList.h"
#include "kernel/SimErrorCode.h"
#include "devices/load/AcceptancePasses.h"
#include "devices/tests/LoadPassTestCircuit.h"

using namespace load_test;

namespace {

struct MergeCase {
  int first;  // P1's result (P1 is accepted first)
  int second; // P0's result
  int merged;
  bool secondCalled;
};

// The order of strength is error, E_FINISH_ANAL, E_FINISH, E_PAUSE, OK, whichever type reports
// first. In the last two rows the position of the error matters: from the second type it comes
// after both calls, from the first it keeps the second from being called.
const MergeCase kMergeCases[] = {
    {OK, OK, OK, true},
    {E_PAUSE, OK, E_PAUSE, true},
    {E_PAUSE, E_FINISH, E_FINISH, true},
    {E_FINISH, E_PAUSE, E_FINISH, true},
    {E_FINISH_ANAL, E_FINISH, E_FINISH_ANAL, true},
    {E_PAUSE, E_FINISH_ANAL, E_FINISH_ANAL, true},
    {E_FINISH_ANAL, E_BADPARM, E_BADPARM, true},
    {E_BADPARM, E_FINISH_ANAL, E_BADPARM, false},
};

// Log lines have the form "accept:P1:1": pass, type and the flag handed to the pass. P1 is listed
// in every case, since nothing can stop the pass before it.
std::vector<std::string> expectedCalls(const char* pass, const MergeCase& c, const char* flag) {
  std::vector<std::string> calls = {std::string(pass) + ":P1:" + flag};
  if (c.secondCalled)
    calls.push_back(std::string(pass) + ":P0:" + flag);
  return calls;
}

} // namespace

TEST(AcceptancePass, RequestsMergeByPriorityAndErrorsOutrankThem) {
  for (const MergeCase& c : kMergeCases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    LoadCircuit circuit(1);
    fields(circuit.add("P1", "a", {1, 0})).status = c.first;
    fields(circuit.add("P0", "b", {1, 0})).status = c.second;

    // The log is shared by the passes, so it is cleared before each of them. The two calls use
    // opposite flags, which shows that the flag reaches the devices.
    passLog().clear();
    EXPECT_EQ(CKTaccept(circuit, true), c.merged);
    EXPECT_EQ(passLog(), expectedCalls("accept", c, "1"));

    passLog().clear();
    EXPECT_EQ(CKTacceptOp(circuit, false), c.merged);
    EXPECT_EQ(passLog(), expectedCalls("accept", c, "0"));
  }
}

TEST(AcceptancePass, MergeRuleAsAFunction) {
  // Folds the results starting from OK, without a circuit. The last row shows that the function
  // itself keeps an earlier error, even though a pass would have stopped before merging the second
  // result.
  for (const MergeCase& c : kMergeCases)
    EXPECT_EQ(CKTmergeAcceptResult(CKTmergeAcceptResult(OK, c.first), c.second), c.merged)
        << c.first << " " << c.second;
}

TEST(AcceptancePass, TypesWithoutModelsAreNotCalled) {
  LoadCircuit circuit(1);
  circuit.add("P0", "b", {1, 0});
  EXPECT_EQ(CKTacceptOp(circuit, true), OK);
  // The log names P0 alone: P1 has no models in this circuit and leaves no trace.
  EXPECT_EQ(passLog(), std::vector<std::string>{"accept:P0:1"});
}

TEST(AcceptancePass, ExceptionGivesTheErrorTextAnd34) {
  struct Case {
    bool timePoint;
    const char* text;
  };
  // The first line of the text comes from the thrown exception and the second names the kind of
  // acceptance that was running.
  const Case cases[] = {
      {true, "Device exploded.\nThe error occurred during time point acceptance"},
      {false, "Device exploded.\nThe error occurred during DC acceptance"},
  };
  for (const Case& k : cases) {
    LoadCircuit circuit(1);
    // P1 asks for a pause before P0 throws, so the expected ER_GENERAL also shows that the earlier
    // request is dropped.
    fields(circuit.add("P1", "a", {1, 0})).status = E_PAUSE;
    fields(circuit.add("P0", "b", {1, 0})).throwCode = 3;
    // The flag is false for CKTaccept and true for CKTacceptOp, so the wording has to follow the
    // function called and not the flag.
    EXPECT_EQ(k.timePoint ? CKTaccept(circuit, false) : CKTacceptOp(circuit, true), ER_GENERAL);
    std::vector<YString> errors;
    CKTgetErrors(circuit, &errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_STREQ(errors[0].c_str(), k.text);
  }
}
