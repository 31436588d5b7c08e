// The expression cost estimate: weights of leaves, cheap and power-like
// operators and cheap and expensive calls, over value and derivative trees.
#include <memory>

#include <gtest/gtest.h>

#include "kernel/CKTnode.h"
#include "kernel/NodeTable.h"
#include "kernel/expr/ExpressionCost.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/tests/TestCircuit.h"

namespace {

struct CostCase {
  const char* text;
  int weight; // on the scale of 500 per unit, value and derivative trees together
};

// Leaf 2, cheap operator or call 4, power-like 10, expensive call 8; tables
// are not counted.
constexpr CostCase costCases[] = {
    {"1", 2},
    {"v(a)*v(b)", 8 + 2 + 2},           // derivatives v(b) and v(a)
    {"sin(v(a))", 10 + 10},             // derivative cos(v(a))
    {"v(a)+2*v(b)", 14 + 2 + 2},        // derivatives 1 and 2
    {"limit(v(a), 0, 1)", 10 + 10},     // derivative: the same call for index 1
    {"table[0,0,1,1](v(a))", 0},
};

class ExpressionCostTest : public ::testing::TestWithParam<CostCase> {
protected:
  void SetUp() override {
    CKTnode* node = nullptr;
    for (const char* name : {"0", "a", "b"})
      ASSERT_EQ(CKTfindOrCreateNode(circuit, name, nullptr, &node, 0), 0);
  }
  TestCircuit circuit;
};

TEST_P(ExpressionCostTest, WeighsTheValueAndEveryDerivative) {
  auto tree = std::make_unique<INPparseTree>();
  ExprMessageList messages;
  ASSERT_TRUE(tree->parse(circuit, GetParam().text, messages, ParseTreeOptions()));
  double cost = 0;
  EXPECT_EQ(estimateExpressionCost(*tree, &cost), 0);
  EXPECT_NEAR(cost, GetParam().weight / 500.0 + 0.05, 1e-15) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Expressions, ExpressionCostTest, ::testing::ValuesIn(costCases));

} // namespace
