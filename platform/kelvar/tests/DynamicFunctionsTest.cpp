// Functions published by name: found while published, gone after.
#include "platform/kelvar/DynamicFunctions.h"

#include <gtest/gtest.h>

namespace {
int answer() { return 42; }
int other() { return 7; }
// Published during static initialisation, before the tests run, and kept until the program ends,
// so the first lookup below needs no setup.
const RegisterDynFuncDef kAnswer("testAnswer", answer);
} // namespace

TEST(DynamicFunctions, PublishedFunctionsAreFoundByTheirExactName) {
  auto* found = sp_FindDynFunc<int()>("testAnswer");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found(), 42);
  EXPECT_EQ(sp_FindDynFunc<int()>("TESTANSWER"), nullptr);
  EXPECT_EQ(sp_FindDynFunc<int()>(nullptr), nullptr);
  {
    // Publication lasts as long as this object: its destructor at the closing brace makes the
    // lookup after the block return null.
    RegisterDynFuncDef temporary("testOther", other);
    EXPECT_EQ(sp_FindDynFunc<int()>("testOther")(), 7);
  }
  EXPECT_EQ(sp_FindDynFunc<int()>("testOther"), nullptr);
}
