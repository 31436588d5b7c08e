// .func lines read and entered into a real circuit description: functions
// used in parameter and device values at top level and in subcircuit bodies,
// the expanded listing, and the messages of bad definitions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/tests/support/ReadEnterFixture.h"

namespace {

using entrytest::settingsOf;
using Strings = std::vector<std::string>;

using FuncEntry = ReadEnterFixture;

TEST_F(FuncEntry, FunctionsServeParameterAndDeviceValues) {
  readAndEnter("functions\n"
               ".options expand\n"
               ".func twice(x) {2*x}\n"
               ".func area(w, l) w*l\n"
               ".func unit() {1k}\n"
               ".param rv={twice(unit())}\n"
               "R1 a 0 {rv}\n"
               "R2 a 0 {area(3, twice(2))}\n");
  EXPECT_EQ(lineMessages(), Strings{});
  EXPECT_EQ(errors(), Strings{});
  EXPECT_EQ(settingsOf("R1"), Strings{"value=2000"});
  EXPECT_EQ(settingsOf("R2"), Strings{"value=12"});
  EXPECT_EQ(expandedLines(".func"),
            (Strings{".func twice(x) {2*(x)}", ".func area(w, l) {w*(l)}", ".func unit() {1000}"}))
      << "the bodies as the substitution writes them back";
}

// In a body the function sees the call's parameters, except where an
// argument of the same name hides one.
TEST_F(FuncEntry, FunctionsInSubcircuitBodiesSeeTheCallsParameters) {
  readAndEnter("scoped\n"
               ".subckt load a params: g=2 x=100\n"
               ".func scaled(x) {g*x}\n"
               "R1 a 0 {scaled(5)}\n"
               ".ends\n"
               "X1 n load params: g=3\n"
               "X2 m load\n");
  EXPECT_EQ(lineMessages(), Strings{});
  EXPECT_EQ(errors(), Strings{});
  EXPECT_EQ(settingsOf("X1.R1"), Strings{"value=15"});
  EXPECT_EQ(settingsOf("X2.R1"), Strings{"value=10"});
}

TEST_F(FuncEntry, BadDefinitionsAreReportedOnTheirLines) {
  readAndEnter("faults\n"
               ".func f(x {x}\n"
               ".func g(x) {x*2\n"
               ".func h(x) x}\n"
               ".func k(x)\n"
               "R1 a 0 1k\n");
  EXPECT_EQ(lineMessages(), (Strings{".func f(x {x} | *** ERROR *** Bad arguments in .FUNC declaration",
                                     ".func g(x) {x*2 | *** ERROR *** Bad expression definition in .FUNC declaration",
                                     ".func h(x) x} | *** ERROR *** Bad expression definition in .FUNC declaration",
                                     ".func k(x) | *** ERROR *** Bad expression definition in .FUNC declaration"}));
}

} // namespace
