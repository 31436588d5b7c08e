// The /gui value and the start-mode table it chooses.
#include <gtest/gtest.h>

#include "program/StartMode.h"

namespace {

// The table fixes the limits: "-2" rises to -1 and "7" drops to 3, while a missing switch gives -1
// whatever its text. Leading digits count, so "1x" reads as 1, and a number too long for an int
// still ends at 3.
TEST(StartMode, GuiValueIsClampedAndNonNumbersReadAsZero) {
  struct Case {
    bool present;
    const char* text;
    int gui;
  };
  const Case cases[] = {
      {false, "", -1}, {true, "-2", -1}, {true, "0", 0},   {true, "2", 2},
      {true, "7", 3},  {true, "abc", 0}, {true, "1x", 1}, {true, "99999999999999999999", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(guiValueFromSwitch(c.present, c.text), c.gui);
  }
}

// Values outside the table share the row of -1, so both 4 and -5 must give {1, 0, 1}.
TEST(StartMode, TableRowsByGuiValue) {
  struct Case {
    int gui;
    StartMode mode;
  };
  const Case cases[] = {
      {-1, {1, 0, 1}}, {0, {0, 1, 2}}, {1, {0, 0, 0}}, {2, {2, 1, 2}}, {3, {3, 0, 3}}, {4, {1, 0, 1}}, {-5, {1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gui);
    const StartMode mode = startModeTable(c.gui);
    EXPECT_EQ(mode.statusKind, c.mode.statusKind);
    EXPECT_EQ(mode.frontEndMode, c.mode.frontEndMode);
    EXPECT_EQ(mode.messageMode, c.mode.messageMode);
  }
}

} // namespace
