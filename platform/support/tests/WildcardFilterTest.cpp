// Wildcard matching of names.
#include "platform/support/WildcardFilter.h"

#include <gtest/gtest.h>

namespace {

TEST(WildcardFilter, MatchesWholeNamesWithStarsAndQuestionMarks) {
  // The pattern has to cover the whole name, without regard to case. A star may stand for nothing,
  // a question mark stands for exactly one character. In "mississippi" the first star takes
  // nothing and the second takes "issi".
  const struct {
    const char* text;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"X1.out", "X*.out", true},   {"x12.OUT", "X*.out", true}, {"X1.out2", "X*.out", false},
      {"out", "*", true},           {"", "*", true},             {"", "", true},
      {"a", "", false},             {"abc", "a?c", true},        {"ac", "a?c", false},
      {"X1.X2.n", "X*.n", true},    {"aXbXc", "*X*X*", true},    {"aXb", "*X*X*", false},
      {"mississippi", "m*iss*ppi", true}, {"abc", "abc*", true}, {"ab", "abc*", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sp_FilterString(c.text, c.pattern), c.matches) << c.text << " ~ " << c.pattern;
}

} // namespace
