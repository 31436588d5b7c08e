// The listings of published and requested functions and the Laplace
// inverse's test entry, called by name as a script calls them.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/support/DynamicFunctions.h"
#include "platform/support/YVector.h"
#include "runcontrol/tests/support/QueryCall.h"

namespace support_query_functions_test {

using Texts = std::vector<std::string>;

struct ImpulseCall {
  std::string expression;
  // Stays -1 until the fake is called, which is how the test tells a call from none.
  std::int64_t points = -1;
  double step = 0.0;
  int order = -1;
};
ImpulseCall lastImpulseCall;

// Stands in for the module that publishes the transform: a response of
// `points` values k * step, refused for the expression "bad".
bool fakeImpulseResponse(const YString& expression, std::int64_t points, double step, YVector<double>* values,
                         int order) {
  // Recorded before the answer is decided, so a refused call can be checked too.
  lastImpulseCall = {expression.str(), points, step, order};
  for (std::int64_t k = 0; k < points; ++k)
    values->push_back(static_cast<double>(k) * step);
  // The values are already filled in when "bad" is refused, so an empty answer shows that the
  // query drops them on false.
  return expression.str() != "bad";
}

// The listed line goes on after this prefix, so it is compared only up to here.
const char* const kRequestPrefix = "remoteCalculateImpulseResponse;requested;runcontrol/SupportQueryFunctions.cpp;";

bool listsRequest(const Texts& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind(kRequestPrefix, 0) == 0; });
}

// The order matters: the request must be seen unresolved before the fake is published, and
// resolved afterwards.
TEST(SupportQueryFunctions, LaplaceInverseNeedsItsPublisher) {
  lastImpulseCall = {};
  EXPECT_FALSE(callQuery("_TestLaplaceInverse", {texts({"1/(s+1)"}), reals({4, 0.5})}).hasValue);
  EXPECT_TRUE(listsRequest(callQuery("_ListSimUnresolvedDynamicFunctions").texts));
  EXPECT_FALSE(listsRequest(callQuery("_ListSimUnresolvedDynamicFunctions", {texts({"CRITICALONLY"})}).texts))
      << "an optional request";
  // A named object, so that it lives through all the calls below.
  const RegisterDynFuncDef published("remoteCalculateImpulseResponse", fakeImpulseResponse);
  EXPECT_FALSE(listsRequest(callQuery("_ListSimUnresolvedDynamicFunctions").texts));
  const Texts all = callQuery("_ListSimDynamicFunctions").texts;
  EXPECT_TRUE(std::find(all.begin(), all.end(), "remoteCalculateImpulseResponse;published;;0;resolved;;1") != all.end());
  // A resolved request leaves the unresolved listing but stays in the full one.
  EXPECT_TRUE(listsRequest(all));

  const struct {
    // Point count, step and an optional order. Fractions are cut off: 4.9 gives 4 points, 0 to 1.5
    // in steps of 0.5, and 3.7 gives order 3. A missing order is 0. With fewer than two numbers
    // the transform is not called, yet the code is still FUNC_OK.
    std::vector<double> spec;
    const char* expression;
    bool called;
    std::vector<double> answer;
    int order;
  } cases[] = {
      {{4.9, 0.5}, "1/(s+1)", true, {0, 0.5, 1, 1.5}, 0},
      {{2, 0.25, 3.7}, "1/s", true, {0, 0.25}, 3},
      {{3, 1}, "bad", true, {}, 0},
      {{3}, "1/s", false, {}, 0},
      {{}, "1/s", false, {}, 0},
  };
  for (const auto& c : cases) {
    // Without this reset a case that makes no call would see the record of the case before it.
    lastImpulseCall = {};
    const QueryAnswer answer = callQuery("_TestLaplaceInverse", {texts({c.expression}), reals(c.spec)});
    EXPECT_EQ(answer.code, FUNC_OK);
    EXPECT_EQ(answer.reals, c.answer) << c.expression;
    EXPECT_EQ(answer.hasValue, !c.answer.empty());
    EXPECT_EQ(lastImpulseCall.points >= 0, c.called) << c.expression;
    if (c.called) {
      EXPECT_EQ(lastImpulseCall.expression, c.expression);
      EXPECT_EQ(lastImpulseCall.order, c.order);
    }
  }
  // Unlike a short number list, a missing argument or one of the wrong kind is an error.
  EXPECT_EQ(callQuery("_TestLaplaceInverse", {texts({"1/s"})}).code, FUNC_FAILED);
  EXPECT_EQ(callQuery("_TestLaplaceInverse", {reals({1}), reals({2, 1})}).code, FUNC_FAILED);
  EXPECT_EQ(callQuery("_ListSimUnresolvedDynamicFunctions", {reals({1})}).code, FUNC_FAILED);
}

} // namespace support_query_functions_test
