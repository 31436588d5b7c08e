// ddt and sdt calls of an expression built in a circuit: each becomes the
// voltage of an internal node driven by an internal arbitrary source whose
// "diff" or "integ" expression is the call's argument.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kernel/CKTnode.h"
#include "kernel/InstanceLookup.h"
#include "kernel/NodeTable.h"
#include "kernel/expr/ExpressionPrinter.h"
#include "kernel/expr/INPparseTree.h"
#include "devices/ModelCreation.h"
#include "devices/asrc/tests/AsrcTestCircuit.h"

namespace {

using asrc_test::AsrcCircuit;

std::unique_ptr<INPparseTree> build(AsrcCircuit& c, const char* text, ExprMessageList& messages) {
  INPparseTree* tree = nullptr;
  INPparseTree::create(c, text, &tree, messages, ParseTreeOptions(0, YString("B1")));
  return std::unique_ptr<INPparseTree>(tree);
}

int arbitrarySources(AsrcCircuit& c) {
  int count = 0;
  for (DEVmodel* model = c->modelLists[c.database().findDevice("ASRC")]; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next)
      ++count;
  return count;
}

TEST(AsrcTimeDerivative, EachCallGetsItsOwnNodeAndSource) {
  AsrcCircuit c;
  // A "$default" model made before is the one the internal sources join.
  DEVmodel* existing = nullptr;
  ASSERT_EQ(CKTcreateModel(c, c.database().findDevice("ASRC"), &existing, "$default", "", "", false), OK);
  ExprMessageList messages;
  auto tree = build(c, "1+ddt(v(a))+ddt(2*v(b))+sdt(v(a))", messages);
  ASSERT_NE(tree, nullptr) << (messages.empty() ? "" : messages.front().str());
  // The outer expression reads only the three internal nodes.
  ASSERT_EQ(tree->numVars, 3);
  EXPECT_EQ(arbitrarySources(c), 3);
  struct Expected {
    const char* argument;
    const char* form;
    bool convExcluded;
  };
  const Expected expected[] = {{"v(a)", "diff", true}, {"2*(v(b))", "diff", true}, {"v(a)", "integ", false}};
  int previous = -1;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const DerivativeVariable& variable = tree->vars[static_cast<std::size_t>(i)];
    ASSERT_EQ(variable.type, DerivativeVariable::NodeVoltage);
    EXPECT_NE(variable.equation, previous);
    previous = variable.equation;
    CKTnode* node = nullptr;
    ASSERT_EQ(CKTfindNodeByNumber(c, &node, variable.equation), OK);
    EXPECT_EQ(std::string(node->name).rfind("$$ddt_internal#", 0), 0u) << node->name;
    EXPECT_EQ(node->convExcluded != 0, expected[i].convExcluded);

    int type = -1;
    DEVinstance* source = nullptr;
    const std::string name = "$$ddt_internal" + std::to_string(variable.equation);
    ASSERT_EQ(CKTfindInstance(c, &type, &source, name.c_str(), false), OK) << name;
    EXPECT_EQ(source->model, existing);
    const ASRCinstance& a = asrc(source);
    ASSERT_NE(a.expression, nullptr);
    YString argument;
    printExpression(argument, a.expression->root);
    EXPECT_EQ(argument.str(), expected[i].argument);
    EXPECT_EQ(a.differentiator, std::string(expected[i].form) == "diff");
    EXPECT_EQ(a.integrator, std::string(expected[i].form) == "integ");
    // From ground into the internal node.
    EXPECT_EQ(a.posNode, 0);
    EXPECT_EQ(a.negNode, variable.equation);
  }
}

TEST(AsrcTimeDerivative, AnArgumentThatDoesNotBuildFailsTheExpressionAndLeavesNothing) {
  AsrcCircuit c;
  const int nodesBefore = c->nodeCount;
  ExprMessageList messages;
  EXPECT_EQ(build(c, "ddt(nosuch(v(a)))", messages), nullptr);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front().str(), "Unknown function 'nosuch'");
  EXPECT_EQ(arbitrarySources(c), 0);
  EXPECT_EQ(c->nodeCount, nodesBefore);
}

// At the operating point the derivative is 0 (the charge form is open) and
// the integrator's node follows its argument through its unit conductance.
TEST(AsrcTimeDerivative, OperatingPointOfTheInternalSources) {
  AsrcCircuit c;
  DEVinstance* v1 = c.add("Vsource", "V1", {"a", "0"});
  c.set(v1, "dc", 2.0);
  c.source("B1", "d", "0", "v", "ddt(v(a))+1");
  c.source("B2", "s", "0", "v", "sdt(v(a))");
  ASSERT_EQ(c.setup(), OK) << (c.errors().empty() ? "" : c.errors().front());
  ASSERT_GT(c.newton(), 0);
  EXPECT_NEAR(c.v("d"), 1.0, 1e-12);
  EXPECT_NEAR(c.v("s"), 2.0, 1e-12);
}

} // namespace
