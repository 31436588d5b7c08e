// What the program publishes by name for outside libraries.
#include <gtest/gtest.h>

#include "program/SimMessageHandler.h"
#include "program/SimScpInterface.h"
#include "platform/support/DynamicFunctions.h"

TEST(PublishedFunctions, TheProgramsObjectsAndIdentityAreFoundByName) {
  auto* scp = sp_FindDynFunc<SimScpInterface*()>("getScpInterface");
  // A name that is not found must end the test here, since the next line calls through the
  // pointer.
  ASSERT_NE(scp, nullptr);
  EXPECT_EQ(scp(), getScpInterface());
  auto* handler = sp_FindDynFunc<YRef<MessageHandler>()>("getDefaultMessageHandler");
  ASSERT_NE(handler, nullptr);
  // Comparing addresses shows that the published function hands out the same handler object as the
  // direct call, not a second one.
  EXPECT_EQ(handler().get(), getDefaultMessageHandler().get());
  auto* identity = sp_FindDynFunc<YString()>("dyn_IdentifyBinary");
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(identity(), YString("SIM"));
}
