// The kept form of a one-draw parameter tree: which trees it stands for, and
// that a drawing pass gets from it the value, the generator calls, the term
// count and the call argument of the tree's own evaluation.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/SimErrorCode.h"
#include "kernel/expr/EvalDispatch.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/MonteCarloContext.h"
#include "kernel/expr/ScaledDrawForm.h"
#include "kernel/expr/StatisticalServices.h"
#include "kernel/expr/TreeSimplification.h"
#include "kernel/expr/VariableContext.h"
#include "kernel/tests/ExprTestSupport.h"
#include "kernel/tests/TestCircuit.h"

namespace {

// Each draw gives another value, so that a skipped or repeated draw shows.
struct Draw {
  int function;
  double tolerance;
  double key;
};
// The draw operation below captures nothing, so its log and running value live at namespace scope.
// run() resets both before each pass.
std::vector<Draw> draws;
double drawValue = 0;

// Only the two-argument draw is supplied, and it logs exactly what it was called with.
StatisticalOperations countingOperations() {
  StatisticalOperations operations;
  operations.CKTmcTwoArgument = [](int function, double tolerance, double key, DistributionScope*) {
    draws.push_back({function, tolerance, key});
    // The sum is returned after the addition, so the draws of a pass are 0.25, 0.5, 0.75 and so
    // on, all exact in binary.
    return drawValue += 0.25;
  };
  return operations;
}

class ScaledDrawFormTest : public ::testing::Test {
protected:
  void SetUp() override { installStatisticalOperations(countingOperations()); }

  // Parses the text and simplifies the tree in place, since the form is read from a simplified
  // tree. The parser is a member of the same INPparseTree, so it lives as long as the nodes parsed
  // with it.
  void prepare(const char* text) {
    tree = std::make_unique<INPparseTree>();
    tree->root = parseText(tree->parser, text, ParserOptions(nullptr, 0)).root;
    ASSERT_NE(tree->root, nullptr) << text;
    ExprMessageList messages;
    std::int32_t level = 1;
    bool special = false;
    ASSERT_TRUE(CKTsimplifyNode(circuit, tree->parser, tree->root, true, messages, &level, &special)) << text;
  }

  // What a pass leaves behind besides its result: a kept form that returned the right value but
  // counted terms differently would still fail.
  struct Outcome {
    std::int32_t code = 0;
    double value = 0;
    std::vector<Draw> draws;
    std::int32_t termCount = 0;
    double callArgument = 0;
  };
  // One drawing pass, through the tree or through its kept form.
  Outcome run(bool throughForm, const ScaledDrawForm& form) {
    // Both passes must start from the same state: an empty log, the same first draw, fresh keys
    // and a fresh pass. Anything carried over from the first would make the second differ even if
    // the form is right.
    draws.clear();
    drawValue = 0;
    RandomKeyContext keys;
    MonteCarloContext pass(false, false);
    DistributionScope scope{circuit, &pass, &keys};
    Outcome outcome;
    if (throughForm) {
      outcome.code = evaluateScaledDraw(form, tree.get(), circuit, &outcome.value, scope);
    } else {
      // The tree walk gets the same tree, circuit and scope as the kept form, so the two differ
      // only in how they evaluate.
      EvalContext context;
      context.tree = tree.get();
      context.circuit = circuit;
      context.scope = &scope;
      outcome.code = evaluateNode(tree->root, &outcome.value, context);
    }
    // Copied out, because the next run clears the shared log.
    outcome.draws = draws;
    outcome.termCount = keys.termCount;
    outcome.callArgument = pass.callArgument;
    return outcome;
  }

  TestCircuit circuit;
  std::unique_ptr<INPparseTree> tree;
};

TEST_F(ScaledDrawFormTest, AOneDrawTreeGivesWhatItsEvaluationGives) {
  // The draw stands alone, left or right of the constant, and under each of * / + and -. The
  // numerator 1e308 is close to the largest double, about 1.8e308, so a divisor below about 0.56
  // takes the quotient out of range.
  for (const char* text : {"1k*gauss(0.03)", "gauss(0.03)*1k", "gauss(0.1)", "2k/unif(0.2,3)", "1k+WC(0.1)",
                           "1k*gaussE(0.05,2)", "gaussL(0.03)-1", "1e308/gauss(0.03)"}) {
    prepare(text);
    ScaledDrawForm form;
    // Fatal, because the kept run needs a form that has been filled in.
    ASSERT_TRUE(readScaledDrawForm(tree.get(), form)) << text;
    const Outcome walked = run(false, form);
    const Outcome kept = run(true, form);
    EXPECT_EQ(kept.code, walked.code) << text;
    // Compared exactly and not within a tolerance: the form has to do the same arithmetic as the
    // tree.
    EXPECT_EQ(kept.value, walked.value) << text;
    // The lengths must agree before the loop indexes both logs.
    ASSERT_EQ(kept.draws.size(), walked.draws.size()) << text;
    for (std::size_t i = 0; i < kept.draws.size(); ++i) {
      EXPECT_EQ(kept.draws[i].function, walked.draws[i].function) << text;
      EXPECT_EQ(kept.draws[i].tolerance, walked.draws[i].tolerance) << text;
      EXPECT_EQ(kept.draws[i].key, walked.draws[i].key) << text;
    }
    EXPECT_EQ(kept.termCount, walked.termCount) << text;
    EXPECT_EQ(kept.callArgument, walked.callArgument) << text;
  }
}

TEST_F(ScaledDrawFormTest, OtherTreesAreWalked) {
  // The first and third draw twice, the second has one more constant to add, the fourth wraps the
  // draw in a function, and the last uses gausslim. A form of one draw and one constant cannot
  // stand for them.
  for (const char* text : {"1k*gauss(0.03)*gauss(0.03)", "1k*gauss(0.03)+1", "gauss(0.03)+gauss(0.01)",
                           "sqrt(gauss(0.03))", "1k*gausslim(0.03,2)"}) {
    prepare(text);
    ScaledDrawForm form;
    // False tells the caller to evaluate the tree itself.
    EXPECT_FALSE(readScaledDrawForm(tree.get(), form)) << text;
  }
}

} // namespace
