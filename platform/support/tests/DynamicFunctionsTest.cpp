// Functions published by name: found while published, gone after.
#include "platform/support/DynamicFunctions.h"

#include <gtest/gtest.h>

namespace {
// Publishes small functions by name, looks them up, and checks pointers that are filled on
// request. The registrations at namespace scope are made during static initialisation and are in
// place when the tests run. Those inside blocks show that a publication or request lasts exactly
// as long as its object.
int answer() { return 42; }
int other() { return 7; }
const RegisterDynFuncDef kAnswer("testAnswer", answer);
} // namespace

TEST(DynamicFunctions, PublishedFunctionsAreFoundByTheirExactName) {
  auto* found = sp_FindDynFunc<int()>("testAnswer");
  // Asserted rather than expected, because the next line calls through the pointer.
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found(), 42);
  // Lookup respects case, and a null name finds nothing.
  EXPECT_EQ(sp_FindDynFunc<int()>("TESTANSWER"), nullptr);
  EXPECT_EQ(sp_FindDynFunc<int()>(nullptr), nullptr);
  {
    RegisterDynFuncDef temporary("testOther", other);
    EXPECT_EQ(sp_FindDynFunc<int()>("testOther")(), 7);
  }
  EXPECT_EQ(sp_FindDynFunc<int()>("testOther"), nullptr);
}

namespace dynamic_functions_test {
using AnswerFunction = int();
// A constant initialiser takes effect before constructors of namespace-scope objects run, so it
// cannot overwrite what kRequestAnswer stores here.
AnswerFunction* requestedAnswer = nullptr;
AnswerFunction* requestedLater = nullptr;
const RegisterDynFuncCall kRequestAnswer("testAnswer", &requestedAnswer, false, "here.cpp", 12);

// Flattens the entries of one name into "role file:line state criticality publications". Filtering
// by name keeps other registrations in the program from affecting the comparison.
std::vector<std::string> describe(const std::vector<DynamicFunctionInfo>& list, const char* name) {
  std::vector<std::string> out;
  for (const DynamicFunctionInfo& f : list)
    if (f.name.str() == name)
      out.push_back(f.role.str() + " " + f.file.str() + ":" + std::to_string(f.line) + " " + f.state.str() + " " +
                    f.criticality.str() + " " + std::to_string(f.publications));
  return out;
}

// A request follows the publications of its name: filled when one is
// published, before or after the request, and emptied when none is left.
TEST(DynamicFunctions, RequestsFollowThePublications) {
  ASSERT_NE(requestedAnswer, nullptr);
  EXPECT_EQ(requestedAnswer(), 42);
  {
    RegisterDynFuncCall request("testLater", &requestedLater, true, "later.cpp", 3);
    EXPECT_EQ(requestedLater, nullptr);
    std::vector<DynamicFunctionInfo> unresolved, critical;
    sp_GetUnresolvedDynamicFunctions(unresolved, false);
    EXPECT_EQ(describe(unresolved, "testLater"), std::vector<std::string>{"requested later.cpp:3 unresolved critical 0"});
    // This request has a publication, so it is not listed as unresolved.
    EXPECT_TRUE(describe(unresolved, "testAnswer").empty());
    {
      RegisterDynFuncDef published("testLater", other);
      ASSERT_NE(requestedLater, nullptr);
      EXPECT_EQ(requestedLater(), 7);
      std::vector<DynamicFunctionInfo> all;
      sp_GetDynamicFunctionInfo(all);
      // A publication made without a source place shows as ":0", and its empty criticality leaves
      // two spaces before the count.
      EXPECT_EQ(describe(all, "testLater"),
                (std::vector<std::string>{"published :0 resolved  1", "requested later.cpp:3 resolved critical 1"}));
    }
    // The publishing object died with the inner block, so the pointer is null again although the
    // request still exists.
    EXPECT_EQ(requestedLater, nullptr);
  }
  std::vector<DynamicFunctionInfo> unresolved;
  sp_GetUnresolvedDynamicFunctions(unresolved, false);
  EXPECT_TRUE(describe(unresolved, "testLater").empty()) << "the request is gone with its object";
}

} // namespace dynamic_functions_test
