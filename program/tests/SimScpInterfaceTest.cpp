// The simulator's script-processor interface: one object, and event
// processing that does nothing before the Qt application exists.
#include <gtest/gtest.h>

#include "program/QtApplication.h"
#include "program/SimScpInterface.h"

TEST(SimScpInterface, OneObjectAndNoEventsWithoutAnApplication) {
  SimScpInterface* first = getScpInterface();
  EXPECT_EQ(first, getScpInterface());
  ASSERT_EQ(runningQtApplication(), nullptr);
  first->processGuiEvents();
  first->showStatusWindow();
}
