// Statistical calls of circuit-dependent expressions move into parameters of
// their own, named after the expression's owner, the function and a counter;
// lot functions are refused there; a nominal run reads them as 1.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kernel/CKTnode.h"
#include "kernel/NodeTable.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/MonteCarloContext.h"
#include "kernel/expr/VariableContext.h"
#include "kernel/tests/TestCircuit.h"

namespace {

struct Built {
  std::unique_ptr<INPparseTree> tree;
  ExprMessageList messages;
  std::string printed;
};

Built build(Circuit* circuit, const char* text, bool hoist) {
  Built out;
  out.tree = std::make_unique<INPparseTree>();
  out.tree->parse(circuit, text, out.messages, ParseTreeOptions(0, "R1", 0, false, hoist));
  YString printed;
  printExpression(printed, out.tree->root);
  out.printed = printed.str();
  return out;
}

TEST(ExprHoisting, StatisticalCallsBecomeParameters) {
  struct Case {
    const char* text;
    bool hoist;
    const char* printed;  // the tree after the build
    const char* message;  // the one message, or empty
    const char* defined;  // a parameter the build defined, or empty
  };
  const Case cases[] = {
      {"v(a)*gauss(0.1)", true, "v(a)*(R1.gauss.1)", "", "R1.gauss.1"},
      {"gauss(0.1)+unif(0.2)*v(a)", true, "R1.gauss.1+R1.unif.2*(v(a))", "", "R1.unif.2"},
      {"v(a)*gauss(0.1)", false, "v(a)*(gauss(0.1,0))", "", ""},
      {"v(a)*gaussL(0.1)", true, "v(a)*(gaussL(0.1,0))",
       "The LOT distribution function 'gaussL' cannot be used in circuit dependent expressions. Use a random "
       "variable assigned using .PARAM instead",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TestCircuit circuit;
    const Built built = build(circuit, c.text, c.hoist);
    EXPECT_EQ(built.printed, c.printed);
    if (*c.message) {
      ASSERT_FALSE(built.messages.empty());
      EXPECT_EQ(built.messages.front().str(), c.message);
    } else {
      EXPECT_TRUE(built.messages.empty()) << built.messages.front().str();
    }
    if (*c.defined) {
      EXPECT_NE(CKTgetVariableContext(circuit)->find(c.defined), nullptr);
    }
  }
}

// Outside a statistical run the hoisted parameter is 1, so the expression
// keeps its nominal value.
TEST(ExprHoisting, NominalRunReadsOne) {
  TestCircuit circuit;
  CKTnode* a = nullptr;
  ASSERT_EQ(CKTfindOrCreateNode(circuit, "a", nullptr, &a, 0), 0);
  Built built = build(circuit, "v(a)*gauss(0.1)*3", true);
  MonteCarloContext nominal;
  EXPECT_TRUE(CKTevaluateParams(circuit, 1, 3, &nominal));
  ExprMessageList messages;
  EXPECT_TRUE(built.tree->simplify(circuit, messages, false, false));
  std::vector<Real80> solution(static_cast<std::size_t>(circuit->nodeCount) + 1, 0);
  solution[static_cast<std::size_t>(a->number)] = 2;
  Real80* before = circuit->solution;
  circuit->solution = solution.data();
  double value = 0, variable = 0, derivative = 0;
  bool overflow = false;
  EXPECT_EQ(built.tree->evaluate<double>(circuit, &value, &variable, &derivative, &overflow, nullptr), 0);
  circuit->solution = before;
  EXPECT_EQ(value, 6.0);
  EXPECT_EQ(derivative, 3.0);
}

} // namespace
