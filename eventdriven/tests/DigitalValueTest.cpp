// The resolution of several drivers by the table of the twelve values, and
// the names and inversion of values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eventdriven/DigitalValue.h"

namespace {

// Turns names such as 0s into values, resolves them as the drivers of one node and compares the
// name of the result. In parse, a first character other than 0 or 1 counts as U, and the place of
// the second in "srzu" is the strength, so names must have two characters and end in one of those
// letters.
DigitalValue parse(const std::string& name) {
  const int state = name[0] == '0' ? STATE_0 : name[0] == '1' ? STATE_1 : STATE_U;
  const std::string strengths = "srzu";
  return DigitalValue{state, static_cast<int>(strengths.find(name[1]))};
}

std::string resolve(const std::vector<std::string>& names) {
  std::vector<DigitalValue> values;
  for (const std::string& n : names)
    values.push_back(parse(n));
  return digitalName(digitalResolve(values.data(), static_cast<int>(values.size())));
}

} // namespace

TEST(DigitalValue, DriversResolveByTheTable) {
  struct Case {
    std::vector<std::string> drivers;
    const char* expected;
  };
  // The stronger driver wins, so 1s beats 0r and 0r beats both z drivers. Equal strengths with
  // opposite states give U, as 0r with 1r gives Ur. A single driver passes through unchanged.
  const Case cases[] = {
      {{"0s", "1s"}, "Us"}, {{"0z", "1r"}, "1r"}, {{"0r", "0z", "1z"}, "0r"}, {{"Ur", "0u"}, "Uu"},
      {{"0u", "Ur"}, "Uu"}, {{"1z"}, "1z"},       {{"0s", "1u"}, "Us"},       {{"1r", "1u"}, "1u"},
      {{"0z", "0u"}, "0u"}, {{"1s", "0r"}, "1s"}, {{"Uz", "0r"}, "0r"},       {{"0r", "1r"}, "Ur"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolve(c.drivers), c.expected) << c.drivers[0] << " " << c.drivers.back();
}

TEST(DigitalValue, OrderOfDriversDoesNotMatter) {
  const char* const names[] = {"0s", "1s", "Us", "0r", "1r", "Ur", "0z", "1z", "Uz", "0u", "1u", "Uu"};
  for (const char* a : names)
    for (const char* b : names)
      EXPECT_EQ(resolve({a, b}), resolve({b, a})) << a << " " << b;
}

TEST(DigitalValue, NamesAndInversion) {
  EXPECT_STREQ(digitalName(DigitalValue{STATE_U, STRENGTH_U}), "Uu");
  EXPECT_STREQ(digitalName(DigitalValue{7, STRENGTH_S}), "??");
  DigitalValue v{STATE_0, STRENGTH_R};
  digitalInvert(v);
  EXPECT_STREQ(digitalName(v), "1r");
  // Inversion leaves the U state and the strength as they were.
  v = DigitalValue{STATE_U, STRENGTH_Z};
  digitalInvert(v);
  EXPECT_STREQ(digitalName(v), "Uz");
  EXPECT_EQ(digitalPlotValue(DigitalValue{STATE_U, STRENGTH_S}), 0.5);
  EXPECT_EQ(digitalPlotValue(DigitalValue{STATE_1, STRENGTH_Z}), 1.0);
}
