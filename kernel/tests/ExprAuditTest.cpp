// The audit of device expressions: discontinuities of if, sgn, stp and floor
// with varying arguments, divisions by zero and by node voltages, and
// referenced parameters audited once.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/CKTnode.h"
#include "kernel/NodeTable.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DeviceAuditRecords.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/VariableContext.h"
#include "platform/support/YList.h"
#include "kernel/tests/TestCircuit.h"

namespace {

// Each case parses an expression on a circuit prepared by SetUp, lets collectWarnings fill a list
// for an instance named B1 and compares the codes found, in number and order, with those expected.
struct AuditCase {
  const char* text;
  std::vector<int> codes; // in the order found
};

// Both divisions in v(a)/v(b)+1/v(a) are listed, giving 6 twice, whereas p+p gives one 6 although
// p is used twice. An if on v(a) gives 1 with the constant branches 1 and 2, but nothing when a
// branch is v(b).
const AuditCase auditCases[] = {
    {"v(a)/(v(a)-v(b))", {6}},
    {"v(a)/v(b)+1/v(a)", {6, 6}},
    {"v(a)/0", {5}},
    {"v(a)/(v(b)+1)", {}},
    {"sgn(sgn(v(a)))", {2}},
    {"u(v(a))+floor(v(b))", {3, 4}},
    {"sgn(k)+u(2)", {}},
    {"if(v(a), 1, 2)", {1}},
    {"if(v(a), v(b), 2)", {}},
    {"if(k, 1, 2)", {}},
    {"exp(sgn(v(a)))*limit(u(v(b)), 0, 1)", {2, 3}},
    {"p+p", {6}},
};

class ExpressionAuditTest : public ::testing::TestWithParam<AuditCase> {
protected:
  void SetUp() override {
    CKTnode* node = nullptr;
    for (const char* name : {"0", "a", "b"})
      ASSERT_EQ(CKTfindOrCreateNode(circuit, name, nullptr, &node, 0), 0);
    // k is a plain number, so sgn(k) and if(k, 1, 2) have no varying argument and must give no
    // entry.
    ASSERT_EQ(CKTdefineParam(circuit, "k", 2), 0);
    INPparseTree* divider = nullptr;
    ExprMessageList messages;
    INPparseTree::create(circuit, "1/(v(a)-v(b))", &divider, messages, ParseTreeOptions());
    ASSERT_NE(divider, nullptr);
    ASSERT_EQ(CKTdefineParameter(circuit, divider, "p", "1/(v(a)-v(b))", "", false, false), 0);
  }
  TestCircuit circuit;
};

TEST_P(ExpressionAuditTest, ListsEachPlaceOnceWithTheInstanceName) {
  INPparseTree* tree = nullptr;
  ExprMessageList messages;
  INPparseTree::create(circuit, GetParam().text, &tree, messages, ParseTreeOptions());
  // The pointer starts null, so a text that fails to parse stops here before the tree is used.
  ASSERT_NE(tree, nullptr) << GetParam().text;
  DEVinstance instance(circuit, nullptr, "B1");
  YList<AuditEntry> audit;
  tree->collectWarnings(circuit, &instance, &audit);
  std::vector<int> codes;
  for (const AuditEntry& entry : audit) {
    codes.push_back(entry.code);
    EXPECT_EQ(entry.instanceName.str(), "B1");
  }
  EXPECT_EQ(codes, GetParam().codes) << GetParam().text;
  // The parsed tree belongs to the test, which frees it once the codes are copied out.
  delete tree;
}

INSTANTIATE_TEST_SUITE_P(Expressions, ExpressionAuditTest, ::testing::ValuesIn(auditCases));

} // namespace
