// The statistical tolerance and custom-distribution functions: nominal 1
// outside a statistical pass (and constant 1 once prepared outside one), the
// operations they call in a pass, the call counts, the old and new custom
// distributions, the deprecation error and a table that failed to load.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "kernel/expr/EvalDispatch.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/MonteCarloContext.h"
#include "kernel/expr/StatisticalServices.h"
#include "kernel/expr/TreeSimplification.h"
#include "kernel/expr/VariableContext.h"
#include "kernel/tests/ExprTestSupport.h"
#include "kernel/tests/TestCircuit.h"

namespace {

// Recording stand-ins of the statistical analyses' operations.
struct Recorded {
  std::string operation;
  std::vector<double> arguments;
};
// Lives outside the fixture because the operations below have no access to it, so SetUp has to
// empty it or one test would see the calls of the test before. It is not emptied by prepare, so
// records add up within a test.
std::vector<Recorded> calls;

// The result differs from the nominal 1 by half the tolerance, so a test can tell that the
// operation was used: a tolerance of 0.1 gives 1.05.
double recordGaussian(const char* name, double tolerance, double sigmas, double key) {
  calls.push_back({name, {tolerance, sigmas, key}});
  return 1 + tolerance / 2;
}
StatisticalOperations recordingOperations() {
  StatisticalOperations operations;
  operations.CKTmcGausslim = [](double t, double s, double k, DistributionScope*) {
    return recordGaussian("gausslim", t, s, k);
  };
  operations.CKTmcGausssigmal = [](double t, double s, double k, DistributionScope*) {
    return recordGaussian("gausssigmal", t, s, k);
  };
  // The lot flag is recorded through the operation name, not as a fourth argument. The result
  // follows the upper limit, so wc2(-0.05,0.1) gives 1.1.
  operations.CKTmcWc2 = [](double lo, double hi, double key, DistributionScope*, bool lot) {
    calls.push_back({lot ? "wc2L" : "wc2", {lo, hi, key}});
    return 1 + hi;
  };
  // A fixed draw makes custom distributions repeatable, so that two functions given the same table
  // can be compared.
  operations.CKTmcUdDraw = [](double, double, DistributionScope*) {
    calls.push_back({"ud", {}});
    return 1.0; // u = 0.5
  };
  // The lot variant shares the same draw and is therefore also recorded as "ud".
  operations.CKTmcUdlDraw = operations.CKTmcUdDraw;
  operations.CKTmcIsCurrentUdVariable = [](DistributionScope*, bool) { return false; };
  return operations;
}

class ToleranceTest : public ::testing::Test {
protected:
  void SetUp() override {
    installStatisticalOperations(recordingOperations());
    calls.clear();
  }

  // The text parsed into a tree and prepared with the statistical flag given.
  void prepare(const char* text, bool statistical) {
    tree = std::make_unique<INPparseTree>();
    // Reset before each preparation, so that a 2 found afterwards was set by this call and not
    // left over from an earlier text.
    level = 1;
    // The nodes are made in the tree's own parser state, the same state that simplification gets
    // below.
    tree->root = parseText(tree->parser, text, ParserOptions(nullptr, 0)).root;
    ASSERT_NE(tree->root, nullptr) << text;
    ExprMessageList messages;
    bool special = false;
    // The message list is dropped on return. A test that expects a failure reads prepared and the
    // errors kept in the tree's parser state.
    prepared = CKTsimplifyNode(circuit, tree->parser, tree->root, statistical, messages, &level, &special);
  }
  // Evaluates the tree of the last prepare call. A null scope stands for an evaluation outside any
  // statistical analysis; a non-zero return code fails the test.
  double evaluate(DistributionScope* scope) {
    EvalContext context;
    context.tree = tree.get();
    context.circuit = circuit;
    context.scope = scope;
    double out = 0;
    EXPECT_EQ(evaluateNode(tree->root, &out, context), 0);
    return out;
  }

  TestCircuit circuit;
  std::unique_ptr<INPparseTree> tree;
  std::int32_t level = 1;
  bool prepared = false;
  // Shared by the scopes of one test, so its term count runs on from one evaluation to the next
  // unless the test resets it.
  RandomKeyContext keys;
};

// Takes three ways to the value 1: a call kept in the tree but evaluated without a scope, the same
// call in a nominal pass, and a call already folded to a constant during preparation. The empty
// record at the end shows that none of them reached an operation.
TEST_F(ToleranceTest, OutsideAStatisticalPassEveryToleranceIsOne) {
  for (const char* text : {"gausslim(0.1)", "gausstruncel(0.1,2,7)", "gausssigmal(0.2)", "wc2(-0.05,0.1)",
                           "unif2l(-0.05,0.1,3)", "distribution2(0.1,-1,0,0,1,1,0)"}) {
    prepare(text, true);
    EXPECT_EQ(level, 2) << text << ": prepared for a statistical pass";
    EXPECT_EQ(evaluate(nullptr), 1) << text << ": no scope";
    // The first flag makes the pass nominal, the second makes it a collecting one.
    MonteCarloContext nominal(true, false);
    DistributionScope scope{circuit, &nominal, &keys};
    EXPECT_EQ(evaluate(&scope), 1) << text << ": a nominal pass";
    prepare(text, false);
    EXPECT_EQ(tree->root->kind, Constant) << text << ": prepared outside one";
    EXPECT_EQ(tree->root->value, 1) << text;
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(ToleranceTest, AStatisticalPassCallsTheOperationWithTheDefaults) {
  // Both calls leave out optional arguments: the recorded values show 3 sigmas and key 0 for
  // gausslim, and key 0 for wc2.
  prepare("gausslim(0.1)+wc2(-0.05,0.1)", true);
  MonteCarloContext pass(false, false);
  DistributionScope scope{circuit, &pass, &keys};
  // Starts from zero so that the 2 checked below counts exactly the two tolerance calls of this
  // expression.
  keys.termCount = 0;
  EXPECT_DOUBLE_EQ(evaluate(&scope), (1 + 0.05) + (1 + 0.1));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].operation, "gausslim");
  EXPECT_EQ(calls[0].arguments, (std::vector<double>{0.1, 3, 0})) << "three sigmas by default";
  EXPECT_EQ(calls[1].operation, "wc2");
  EXPECT_EQ(calls[1].arguments, (std::vector<double>{-0.05, 0.1, 0}));
  EXPECT_EQ(keys.termCount, 2);
  EXPECT_EQ(pass.callArgument, -0.05) << "the first argument of the last call evaluated";
}

// With both flags set, collecting outweighs nominal: the operation runs and gives 1 + 0.2 / 2 =
// 1.1 where a plain nominal pass would give 1. The explicit 4 and 7 replace the default sigmas and
// key.
TEST_F(ToleranceTest, ACollectingPassCallsEvenWhenNominal) {
  prepare("gausssigmal(0.2,4,7)", true);
  MonteCarloContext collecting(true, true);
  DistributionScope scope{circuit, &collecting, &keys};
  EXPECT_DOUBLE_EQ(evaluate(&scope), 1.1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].arguments, (std::vector<double>{0.2, 4, 7}));
}

TEST_F(ToleranceTest, TheNewCustomDistributionIsTheOldOnePlusOne) {
  circuit->optionValues->allow_old_ud = 1;
  MonteCarloContext pass(false, false);
  DistributionScope scope{circuit, &pass, &keys};
  // A table skewed to positive deviations: u = 0.5 maps to a positive one.
  prepare("distribution2(0.1,-1,0,0,1,2,1)", true);
  const double newer = evaluate(&scope);
  prepare("distribution(0.1,-1,0,0,1,2,1)", true);
  const double older = evaluate(&scope);
  EXPECT_DOUBLE_EQ(newer, older + 1);
  // Rules out a deviation of zero, for which the comparison above would say little about the table
  // lookup.
  EXPECT_GT(older, 0);
  prepare("distributionl(0.1,-1,0,0,1,2,1)", true);
  const double olderLot = evaluate(&scope);
  prepare("ud2l(0.1,-1,0,0,1,2,1)", true);
  EXPECT_DOUBLE_EQ(evaluate(&scope), olderLot + 1);
  EXPECT_FALSE(CKThasErrors(circuit)) << "ALLOW_OLD_UD set: no deprecation error";
}

// Preparation alone raises the error, without any evaluation, and it goes to the circuit's error
// list, not to the tree's messages.
TEST_F(ToleranceTest, TheOldCustomDistributionIsAnErrorUnlessAllowed) {
  prepare("ud(0.1,-1,0,0,1,1,0)", true);
  std::vector<YString> errors;
  CKTgetErrors(circuit, &errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].view().substr(0, 58), "The functions Distribution(), DistributionL() and their al");
  EXPECT_NE(errors[0].view().find("\".OPTIONS ALLOW_OLD_UD\"."), std::string_view::npos);
}

// After the tolerance 0.1 the table holds the pairs (1,1) and (0,1). The deviations run from 1
// down to 0, so loading fails, and the call keeps the value 1 even in a pass that would otherwise
// call an operation.
TEST_F(ToleranceTest, ATableThatFailedToLoadStaysNominalEvenWhenCollecting) {
  circuit->optionValues->allow_old_ud = 1;
  prepare("distribution2(0.1,1,1,0,1)", true);
  EXPECT_FALSE(prepared);
  EXPECT_EQ(tree->parser.errors[0], "Error in custom distribution table: deviation values must be increasing");
  MonteCarloContext collecting(true, true);
  DistributionScope scope{circuit, &collecting, &keys};
  EXPECT_EQ(evaluate(&scope), 1);
}

} // namespace
