// The evaluator: node handlers in the three precisions, result codes, the
// soft overflow flag, special variables, distribution scopes, probes, the
// dispatch tables and the whole-tree entry points.
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/CktSymbolTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/QuorvaneException.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/EvalDispatch.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/MonteCarloContext.h"
#include "kernel/expr/ParameterEvaluation.h"
#include "kernel/expr/SpecialVariables.h"
#include "kernel/expr/VariableContext.h"
#include "kernel/tests/ExprNodeBuilder.h"
#include "kernel/tests/ExprTestCircuitNodes.h"
#include "kernel/tests/TestCircuit.h"
#include "platform/support/MessageHandler.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// `value` keeps the marker -12345 when the evaluation writes nothing, which tells an untouched
// output from a computed one.
template <class T>
struct Evaluated {
  std::int32_t code;
  T value;
  bool overflow;
};

// Evaluates a node in precision T with the given controlling-variable values.
template <class T>
Evaluated<T> evaluateAs(const INPparseNode* node, const std::vector<double>& variables = {},
                        EvalContext context = {}) {
  // The doubles are converted to T, so each precision starts from the same inputs. An empty list
  // is passed as a null pointer, which is how the tests express that no values exist at all.
  std::vector<T> values(variables.begin(), variables.end());
  context.values = values.empty() ? nullptr : values.data();
  T out = -12345;
  const std::int32_t code = evaluateNodeAs(node, &out, context);
  return {code, out, context.overflow != 0};
}

class EvaluatorTest : public ::testing::Test {
protected:
  ParserState pool;
  ExprNodeBuilder make{pool};
};

TEST_F(EvaluatorTest, ConstantRootInEveryPrecision) {
  const INPparseNode* c = make.constant(2.5);
  EXPECT_EQ(evaluateAs<double>(c).value, 2.5);
  EXPECT_EQ(evaluateAs<Real80>(c).value, 2.5L);
  EXPECT_TRUE(evaluateAs<Quad>(c).value == Quad(2.5));
  EXPECT_EQ(evaluateAs<double>(c).code, 0);
}

TEST_F(EvaluatorTest, ControllingVariablesAndOperatorsInEveryPrecision) {
  // (v0 + 2) * v1 - sqrt(v0) at v0 = 4, v1 = 3: 18 - 2 = 16.
  const INPparseNode* e = make.binary(
      Sub, make.binary(Mul, make.binary(Add, make.variable(0), make.constant(2)), make.variable(1)),
      make.call1(40, make.variable(0)));
  EXPECT_EQ(evaluateAs<double>(e, {4, 3}).value, 16);
  EXPECT_EQ(evaluateAs<Real80>(e, {4, 3}).value, 16);
  EXPECT_TRUE(evaluateAs<Quad>(e, {4, 3}).value == 16);
}

TEST_F(EvaluatorTest, PlusInfinityIsAFloatingPointErrorThatStopsTheParent) {
  // acos(v0) * 1e300: the product would clamp and flag if it were computed.
  INPparseNode* acos = make.call1(27, make.variable(0));
  // acos(2) has no real value and yields plus infinity. That result is still written for the
  // caller of the inner node, but its error code makes the product return before it multiplies, so
  // the output keeps the marker and the overflow flag stays clear.
  const INPparseNode* product = make.binary(Mul, acos, make.constant(1e300));
  const auto inner = evaluateAs<double>(acos, {2});
  EXPECT_EQ(inner.code, E_FPERROR);
  EXPECT_EQ(inner.value, Inf);
  const auto outerDouble = evaluateAs<double>(product, {2});
  const auto outerExtended = evaluateAs<Real80>(product, {2});
  const auto outerQuad = evaluateAs<Quad>(product, {2});
  EXPECT_EQ(outerDouble.code, E_FPERROR);
  EXPECT_EQ(outerExtended.code, E_FPERROR);
  EXPECT_EQ(outerQuad.code, E_FPERROR);
  EXPECT_FALSE(outerDouble.overflow);
  EXPECT_EQ(outerDouble.value, -12345) << "the parent writes nothing";
}

// Of the values that are not finite, plus infinity alone counts as a floating-point error: call 96
// copies its argument, and minus infinity or NaN from it still give code 0. The sum of two
// infinities passes because clamping comes before the test for infinity.
TEST_F(EvaluatorTest, MinusInfinityAndNaNAreNotErrors) {
  const INPparseNode* copy = make.call1(96, make.variable(0));
  EXPECT_EQ(evaluateAs<double>(copy, {-Inf}).code, 0);
  EXPECT_EQ(evaluateAs<double>(copy, {NaN}).code, 0);
  EXPECT_EQ(evaluateAs<Quad>(copy, {NaN}).code, 0);
  EXPECT_EQ(evaluateAs<double>(make.binary(Add, make.variable(0), make.variable(0)), {Inf}).code, 0)
      << "a sum is clamped, never infinite";
}

// The limit is 1e308 in double and in 80-bit arithmetic alike, although 2e308 would fit an 80-bit
// number. In the same way exp(1000), about 2e434, fits binary128 and is flagged all the same. The
// code stays 0, so a caller has to look at the flag to notice the overflow.
TEST_F(EvaluatorTest, OverflowSetsTheFlagAndLetsTheValueThrough) {
  const INPparseNode* sum = make.binary(Add, make.variable(0), make.variable(0));
  for (const auto& r : {evaluateAs<double>(sum, {1e308})}) {
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.overflow);
    EXPECT_EQ(r.value, 1e308);
  }
  EXPECT_TRUE(evaluateAs<Real80>(sum, {-1e308}).overflow);
  EXPECT_EQ(evaluateAs<Real80>(sum, {-1e308}).value, -static_cast<Real80>(1e308));
  EXPECT_TRUE(evaluateAs<Quad>(make.call1(35, make.variable(0)), {1000}).overflow);
}

TEST_F(EvaluatorTest, ArgumentListIsBadExpressionReportedOnce) {
  INPparseTree tree;
  ExprNodeBuilder inTree{tree.parser};
  INPparseNode* list = inTree.binary(ArgumentList, inTree.constant(1), inTree.constant(2));
  // The same list hangs on both sides of the sum and is evaluated again on its own below, yet the
  // tree records one message. The list writes 0 as its value.
  INPparseNode* sum = inTree.binary(Add, list, list);
  EvalContext context;
  context.tree = &tree;
  double out = -1;
  EXPECT_EQ(evaluateNode(sum, &out, context), E_BADEXPR);
  EXPECT_EQ(evaluateNode(list, &out, context), E_BADEXPR);
  EXPECT_EQ(out, 0);
  ASSERT_EQ(tree.parser.errors.size(), 1u);
  EXPECT_EQ(tree.parser.errors[0].str(), "Unexpected argument list in expression");
  // Without a tree there is no place for the message; the code is the same.
  EvalContext noTree;
  EXPECT_EQ(evaluateNode(list, &out, noTree), E_BADEXPR);
}

// Nodes whose operation has no implementation in the evaluated precision (a
// call kept by name, an operator or call made without its row) report the
// internal error instead of calling through a null pointer.
TEST_F(EvaluatorTest, NodesWithoutImplementationReportAnInternalError) {
  StringMessageHandler messages;
  ScopedDefaultMessageHandler capture(&messages);
  INPparseNode* byName = make.call1(40, make.variable(0));
  byName->functionId = FunctionIdByName;
  byName->implDouble = byName->implExtended = byName->implQuad = nullptr;
  INPparseNode* sum = make.binary(Add, make.variable(0), make.constant(1));
  // One missing pointer disables one precision: the sum still gives 3 in double and fails in
  // binary128.
  sum->implQuad = nullptr;
  INPparseNode* call = pool.newNode();
  call->kind = CallN;
  call->left = make.constant(1);
  for (const INPparseNode* node : {static_cast<const INPparseNode*>(byName), static_cast<const INPparseNode*>(call)}) {
    EXPECT_EQ(evaluateAs<double>(node, {2}).code, E_PANIC);
    EXPECT_EQ(evaluateAs<Real80>(node, {2}).code, E_PANIC);
    EXPECT_EQ(evaluateAs<Quad>(node, {2}).code, E_PANIC);
  }
  EXPECT_EQ(evaluateAs<double>(sum, {2}).value, 3);
  EXPECT_EQ(evaluateAs<Quad>(sum, {2}).code, E_PANIC);
  EXPECT_NE(messages.text().find("Error found in module Ckt\\CKTeval, line"), std::string::npos) << messages.text();
}

// A probe that no controlling variable of the tree stands for has no value.
TEST_F(EvaluatorTest, ProbeWithoutAVariableIsABadExpression) {
  INPparseTree tree;
  EvalContext inTree;
  inTree.tree = &tree;
  // Index 0 is checked against two limits: there must be a value array, and the tree, if the
  // context has one, must have a variable of that index. A value in the array is not enough; the
  // last case succeeds once a variable is added to the tree.
  const INPparseNode* probe = make.variable(0);
  EXPECT_EQ(evaluateAs<double>(probe).code, E_BADEXPR) << "no values at all";
  EXPECT_EQ(evaluateAs<Quad>(probe, {1}, inTree).code, E_BADEXPR) << "beyond the tree's variables";
  tree.addVariable(DerivativeVariable{});
  EXPECT_EQ(evaluateAs<Quad>(probe, {1}, inTree).code, 0);
}

TEST_F(EvaluatorTest, KindsWithoutHandlerReportAnInternalErrorInEveryPrecision) {
  StringMessageHandler messages;
  ScopedDefaultMessageHandler capture(&messages);
  const INPparseNode* stray = make.name("x");
  EXPECT_EQ(evaluateAs<double>(stray).code, E_PANIC);
  EXPECT_EQ(evaluateAs<Real80>(stray).code, E_PANIC);
  EXPECT_EQ(evaluateAs<Quad>(stray).code, E_PANIC);
  EXPECT_NE(messages.text().find("Error found in module Ckt\\CKTeval, line"), std::string::npos) << messages.text();
  // Each slot of the three tables holds a function, also for kinds without a handler of their own,
  // so the dispatch can call by kind without testing for null.
  for (int kind = 0; kind < NodeKindTableSize; ++kind) {
    EXPECT_NE(getDoubleEvalTable()[kind], nullptr) << kind;
    EXPECT_NE(getExtendedEvalTable()[kind], nullptr) << kind;
    EXPECT_NE(getQuadEvalTable()[kind], nullptr) << kind;
  }
}

TEST_F(EvaluatorTest, SmoothLogicReadsTheLevelsOfItsOwnTree) {
  INPparseTree first, second;
  first.addVariable(DerivativeVariable{});
  second.addVariable(DerivativeVariable{});
  second.parser.options.logic.threshLow = 1.0;
  second.parser.options.logic.threshHigh = 2.0;
  second.parser.options.logic.high = 3.3;
  const INPparseNode* smoothNot = make.call1(49, make.variable(0));
  EvalContext inFirst;
  inFirst.tree = &first;
  EvalContext inSecond;
  inSecond.tree = &second;
  EXPECT_EQ(evaluateAs<double>(smoothNot, {1.5}, inFirst).value, 5) << "below the default low threshold 2.1";
  // 1.5 lies halfway between the thresholds 1 and 2 of this tree, so the output is half its high
  // level: 3.3 / 2 = 1.65.
  EXPECT_NEAR(evaluateAs<double>(smoothNot, {1.5}, inSecond).value, 1.65, 1e-15);
  EXPECT_EQ(evaluateAs<double>(smoothNot, {1.5}).value, 5) << "without a tree: the default levels";
}

TEST_F(EvaluatorTest, ParameterReferences) {
  TestCircuit circuit;
  VariableContext* table = CKTgetVariableContext(circuit);
  const INPparseNode* pi = make.paramRef(table, 6, "PI");
  EXPECT_EQ(evaluateAs<double>(pi).value, std::numbers::pi);
  EXPECT_TRUE(evaluateAs<Quad>(pi).value == Quad(std::numbers::pi));
  EXPECT_EQ(evaluateAs<double>(make.paramRef(table, 6, "PI", 1)).value, 0) << "a constant has no derivatives";
  // An index of -1, one past the last entry and a missing table all give 0 rather than an access
  // outside the table, so evaluating an unbound reference does not fail.
  EXPECT_EQ(evaluateAs<double>(make.paramRef(table, -1, "unbound")).value, 0);
  EXPECT_EQ(evaluateAs<double>(make.paramRef(table, table->count(), "beyond")).value, 0);
  EXPECT_EQ(evaluateAs<Real80>(make.paramRef(nullptr, 3, "no table")).value, 0);
}

class SpecialVariableTest : public EvaluatorTest {
protected:
  TestCircuit circuit;
  double valueOf(int number) {
    EvalContext context;
    context.circuit = circuit;
    return evaluateAs<double>(make.special(number), {}, context).value;
  }
};

// -1 stands for not found, for an unknown name and for a null pointer alike.
TEST_F(SpecialVariableTest, NamesAreFoundCaseBlind) {
  EXPECT_EQ(findSpecialVariable("TIME"), SpecialTime);
  EXPECT_EQ(findSpecialVariable("Temp"), SpecialTemp);
  EXPECT_EQ(findSpecialVariable("ptaramp"), SpecialPtaRamp);
  EXPECT_EQ(findSpecialVariable("hertz"), SpecialHertz);
  EXPECT_EQ(findSpecialVariable("analysis"), SpecialAnalysis);
  EXPECT_EQ(findSpecialVariable("$AG0"), SpecialAg0);
  EXPECT_EQ(findSpecialVariable("freq"), -1);
  EXPECT_EQ(findSpecialVariable(nullptr), -1);
}

// Both conditions are needed: mode 2, the transient, and no pseudo-transient start-up. The last
// step keeps mode 2 and the time of 1e-3 and still reads 0.
TEST_F(SpecialVariableTest, TimeIsZeroOutsideATransient) {
  circuit->time = 1e-3;
  circuit->analysisMode = 1;
  EXPECT_EQ(valueOf(SpecialTime), 0);
  circuit->analysisMode = 2;
  EXPECT_EQ(valueOf(SpecialTime), 1e-3);
  circuit->inPseudoTransient = true;
  EXPECT_EQ(valueOf(SpecialTime), 0);
}

// The circuit keeps kelvin and radians per second, the variables give degrees Celsius and hertz:
// 300.15 - 273.15 = 27 and 2*pi*1000 / (2*pi) = 1000. The start-up ramp is time over ramp time,
// cut at 1: 0.25e-3 / 1e-3 = 0.25, while 2e-3 / 1e-3 = 2 gives 1. A number that names no variable,
// here 17, reads as 0.
TEST_F(SpecialVariableTest, ValuesFromTheCircuit) {
  circuit->temperature = 300.15;
  EXPECT_NEAR(valueOf(SpecialTemp), 27.0, 1e-12);
  circuit->omega = 2 * std::numbers::pi * 1000;
  EXPECT_NEAR(valueOf(SpecialHertz), 1000.0, 1e-10);
  circuit->analysisMode = 3;
  EXPECT_EQ(valueOf(SpecialAnalysis), 3);
  circuit->integCoeffs[0] = 2.5e6L;
  EXPECT_EQ(valueOf(SpecialAg0), 2.5e6);
  EXPECT_EQ(valueOf(17), 0);
  EXPECT_EQ(valueOf(SpecialPtaRamp), 1) << "no ramp outside the pseudo-transient start-up";
  circuit->optionValues->ptaRampTime = 1e-3;
  circuit->inPseudoTransient = true;
  circuit->time = 0.25e-3;
  EXPECT_NEAR(valueOf(SpecialPtaRamp), 0.25, 1e-15);
  circuit->time = 2e-3;
  EXPECT_EQ(valueOf(SpecialPtaRamp), 1);
}

TEST_F(SpecialVariableTest, BinaryUsesTheDoubleValueAndExtendedTheWideOne) {
  circuit->temperature = 300.15;
  EvalContext context;
  context.circuit = circuit;
  const Real80 wide = evaluateAs<Real80>(make.special(SpecialTemp), {}, context).value;
  const Quad quad = evaluateAs<Quad>(make.special(SpecialTemp), {}, context).value;
  // In 80-bit arithmetic, with the constant 273.15 a double widened.
  EXPECT_EQ(wide, static_cast<Real80>(300.15) - static_cast<Real80>(273.15));
  // Binary128 is no more exact than double here: it takes the 80-bit result rounded to double, not
  // the 80-bit result itself. Code that compares precisions must expect this difference.
  EXPECT_TRUE(quad == static_cast<Quad>(static_cast<double>(wide)));
}

// The level depends on the state of the circuit, so a level obtained earlier can be out of date
// once the analysis changes: time is 4 in mode 2 and 1 in mode 1, and the ramp goes from 1 to 4
// during the pseudo-transient start-up. 0 marks a number that is no special variable.
TEST_F(SpecialVariableTest, LevelsFollowTheAnalysis) {
  circuit->analysisMode = 2;
  EXPECT_EQ(specialVariableLevel(circuit, SpecialTime), 4);
  EXPECT_EQ(specialVariableLevel(circuit, SpecialAg0), 4);
  circuit->analysisMode = 1;
  EXPECT_EQ(specialVariableLevel(circuit, SpecialTime), 1);
  EXPECT_EQ(specialVariableLevel(circuit, SpecialPtaRamp), 1);
  circuit->inPseudoTransient = true;
  EXPECT_EQ(specialVariableLevel(circuit, SpecialPtaRamp), 4);
  EXPECT_EQ(specialVariableLevel(circuit, SpecialTemp), 1) << "no job sweeps temperature";
  EXPECT_EQ(specialVariableLevel(circuit, SpecialHertz), 1);
  EXPECT_EQ(specialVariableLevel(circuit, SpecialAnalysis), 1);
  EXPECT_EQ(specialVariableLevel(circuit, 9), 0);
}

// A distribution generator that records its calls.
int generatorCalls = 0;
double lastScopeArgument = 0;
// Returns 1 + a so that its result, 1.1 for the argument 0.1, cannot be confused with the nominal
// 1. It also notes the argument stored in the Monte Carlo context, which must be set before the
// call.
double recordingGenerator(double a, double, DistributionScope* scope) {
  ++generatorCalls;
  lastScopeArgument = scope->monteCarlo ? scope->monteCarlo->callArgument : -1;
  return 1 + a;
}

class DistributionTest : public EvaluatorTest {
protected:
  void SetUp() override {
    generatorCalls = 0;
    node = make.binary(Distribution, make.constant(0.1), make.constant(0));
    // The double implementation alone is set, since the generator is called in double whatever the
    // precision of the evaluation.
    node->implDouble = toAnyImpl(&recordingGenerator);
  }
  INPparseNode* node = nullptr;
  RandomKeyContext keys;
};

TEST_F(DistributionTest, WithoutScopeIsOneAndNotCalled) {
  EXPECT_EQ(evaluateAs<double>(node).value, 1.0);
  EXPECT_TRUE(evaluateAs<Quad>(node).value == 1);
  EXPECT_EQ(generatorCalls, 0);
}

// The generator is called for its effects: its 1.1 is dropped and the node yields 1, while the
// term count in `keys` still advances.
TEST_F(DistributionTest, CollectingPassCallsOnceAndYieldsOne) {
  MonteCarloContext monteCarlo(true, true);
  DistributionScope scope{nullptr, &monteCarlo, &keys};
  EvalContext context;
  context.scope = &scope;
  EXPECT_EQ(evaluateAs<double>(node, {}, context).value, 1.0);
  EXPECT_EQ(generatorCalls, 1);
  EXPECT_EQ(keys.termCount, 1);
  EXPECT_EQ(lastScopeArgument, 0.1);
}

TEST_F(DistributionTest, StatisticalPassTakesTheGeneratorInDoubleInEveryPrecision) {
  MonteCarloContext monteCarlo(false, false);
  DistributionScope scope{nullptr, &monteCarlo, &keys};
  EvalContext context;
  context.scope = &scope;
  EXPECT_EQ(evaluateAs<double>(node, {}, context).value, 1.1);
  // The expected value is the double 1.1 widened, not the binary128 number nearest to 1.1.
  EXPECT_TRUE(evaluateAs<Quad>(node, {}, context).value == static_cast<Quad>(1.1));
  EXPECT_EQ(evaluateAs<Real80>(node, {}, context).value, static_cast<Real80>(1.1));
  EXPECT_EQ(generatorCalls, 3);
  EXPECT_EQ(keys.termCount, 3);
}

TEST_F(DistributionTest, DefaultPassIsNonStatistical) {
  MonteCarloContext monteCarlo;
  DistributionScope scope{nullptr, &monteCarlo, &keys};
  EvalContext context;
  context.scope = &scope;
  EXPECT_EQ(evaluateAs<double>(node, {}, context).value, 1.0);
  EXPECT_EQ(generatorCalls, 0);
}

// `reports` copies the name, while `lastName` keeps the pointer itself, so that a test can check
// which copy of the name was handed over.
struct RecordingSink : ExpressionProbeSink {
  void registerProbe(Circuit*, const char*, std::int32_t) override {}
  void reportValue(Circuit*, const char* name, std::int32_t serial, double value) override {
    reports.push_back(std::string(name) + "#" + std::to_string(serial) + "=" + std::to_string(value));
    lastName = name;
  }
  std::vector<std::string> reports;
  const char* lastName = nullptr;
};

TEST_F(EvaluatorTest, TaggedNodesReportTheirValueWhenConvDiagAsks) {
  TestCircuit circuit;
  RecordingSink sink;
  INPparseNode* sum = make.binary(Add, make.variable(0), make.constant(1));
  sum->serial = 3;
  sum->name = "+";
  EvalContext context;
  context.circuit = circuit;
  context.probeSink = &sink;
  // Two conditions must hold for a report: `convDiag` at 2, as 1 stays silent, and a nonzero
  // `serial` on the node.
  circuit->optionValues->convDiag = 1;
  evaluateAs<double>(sum, {2}, context);
  EXPECT_TRUE(sink.reports.empty());
  circuit->optionValues->convDiag = 2;
  evaluateAs<Quad>(sum, {2}, context);
  ASSERT_EQ(sink.reports.size(), 1u);
  EXPECT_EQ(sink.reports[0], "+#3=3.000000");
  EXPECT_EQ(sink.lastName, CKTinternName(circuit, "+")) << "the interned copy of the name";
  sum->serial = 0;
  evaluateAs<double>(sum, {2}, context);
  EXPECT_EQ(sink.reports.size(), 1u);
}

// A multi-argument implementation evaluates its own arguments in its precision.
template <class T>
T sumOfArgumentsAndIndexAs(EvalContext& context, const INPparseNode* node, std::int32_t right) {
  T a = 0, b = 0;
  evaluateNodeAs(node->left->left, &a, context);
  evaluateNodeAs(node->left->right, &b, context);
  // The factor 100 keeps the index apart from the sum of the arguments: with 1 and 5 and index 2
  // the result is 1 + 5 + 200 = 206.
  return a + b + 100 * right;
}
double sumOfArgumentsAndIndex(EvalContext& context, const INPparseNode* node, std::int32_t right) {
  return sumOfArgumentsAndIndexAs<double>(context, node, right);
}
// The binary128 form returns its result through a pointer, unlike the double form. `toAnyImpl`
// hides the signature from the node, so a function must be stored in the slot that matches its
// form.
void sumOfArgumentsAndIndexQuad(Quad* out, EvalContext& context, const INPparseNode* node, std::int32_t right) {
  *out = sumOfArgumentsAndIndexAs<Quad>(context, node, right);
}

TEST_F(EvaluatorTest, MultiArgumentCallGetsItsDerivativeIndex) {
  INPparseNode* call = pool.newNode();
  call->kind = CallN;
  call->left = make.binary(ArgumentList, make.constant(1), make.variable(0));
  call->derivIndex = 2;
  call->implDouble = toAnyImpl(&sumOfArgumentsAndIndex);
  call->implQuad = toAnyImpl(&sumOfArgumentsAndIndexQuad);
  EXPECT_EQ(evaluateAs<double>(call, {5}).value, 206);
  EXPECT_TRUE(evaluateAs<Quad>(call, {5}).value == 206);
}

TEST_F(EvaluatorTest, SubExpressionReferencesCarryTheirFlag) {
  INPparseTree tree;
  tree.numSub = 1;
  // The values of a sub-expression are kept once per precision, so all three arrays are filled;
  // the overflow flag in `subErrors` is shared by them.
  tree.subValues = {7.0, 0.0};
  tree.subValuesExtended = {7.0L, 0.0L};
  tree.subValuesQuad = {Quad(7), Quad(0)};
  tree.subErrors = {1, 0};
  ExprNodeBuilder inTree{tree.parser};
  INPparseNode* sub = tree.parser.newNode();
  sub->kind = SubExpression;
  sub->index = 0;
  EvalContext context;
  context.tree = &tree;
  const auto r = evaluateAs<Real80>(sub, {}, context);
  EXPECT_EQ(r.value, 7);
  EXPECT_TRUE(r.overflow);
  tree.subErrors[0] = 0;
  EXPECT_FALSE(evaluateAs<double>(sub, {}, context).overflow);
  sub->index = 5;
  EXPECT_EQ(evaluateAs<double>(sub, {}, context).value, 0);
}

TEST(DivisionByZero, NotFlaggedWhileSourcesAreSteppedDown) {
  TestCircuit circuit;
  EvalContext context;
  context.circuit = circuit;
  circuit->sourceFactor = 0.01;
  // Division by zero gives 1e30 with the sign of the numerator at both source factors. What
  // depends on the factor is the flag, raised at 0.5 but not at 0.01, so a start with small
  // sources is not taken for an overflow.
  EXPECT_EQ(implDiv.implDouble(1, 0, context), 1e30);
  EXPECT_EQ(context.overflow, 0);
  circuit->sourceFactor = 0.5;
  EXPECT_EQ(implDiv.implDouble(-1, 0, context), -1e30);
  EXPECT_EQ(context.overflow, 1);
  // The pseudo-transient ramp scales the sources too.
  EvalContext ramped;
  ramped.circuit = circuit;
  circuit->sourceFactor = 1;
  circuit->inPseudoTransient = true;
  circuit->optionValues->ptaRampTime = 1;
  circuit->time = 0.005;
  Quad out = 0, a = 1, b = 0;
  // The ramp is 0.005 / 1 = 0.005, which keeps the flag clear although the source factor itself is
  // 1. A new context is used because the old one already carries the flag.
  implDiv.implQuad(&out, &a, &b, ramped);
  EXPECT_TRUE(out == Quad(1e30));
  EXPECT_EQ(ramped.overflow, 0);
}

// A tree over the 80-bit solution of a circuit: value, variables, derivatives.
class TreeEvaluationTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(createNodeA(circuit), 1);
    // The circuit's own vectors are put back in TearDown: the arrays are declared after `circuit`
    // and are therefore destroyed before it.
    saved = circuit->solution;
    savedQuad = circuit->solutionQuad;
    circuit->solution = solution;
    circuit->solutionQuad = solutionQuad;
  }
  void TearDown() override {
    circuit->solution = saved;
    circuit->solutionQuad = savedQuad;
  }
  // A tree of one node voltage (equation 1) built around `makeRoot`.
  template <class F>
  std::unique_ptr<INPparseTree> treeOf(F makeRoot) {
    auto tree = std::make_unique<INPparseTree>();
    DerivativeVariable v;
    v.type = DerivativeVariable::NodeVoltage;
    v.equation = 1;
    v.name = "a";
    // The variable is added before `makeRoot` runs, so that `variable(0)` in the new tree refers
    // to it.
    tree->addVariable(v);
    ExprNodeBuilder b{tree->parser};
    ExprMessageList messages;
    EXPECT_TRUE(tree->build(circuit, makeRoot(b), messages, ParseTreeOptions()));
    tree->level = 4;
    return tree;
  }
  TestCircuit circuit;
  Real80 solution[2] = {0, 0};
  Quad solutionQuad[2] = {0, 0};
  Real80* saved = nullptr;
  Quad* savedQuad = nullptr;
};

// For v*v the derivative is v + v: 6 at v = 3. At 1e200 the product 1e400 is cut to 1e308 and
// flagged, and the call still returns 0, so callers must test the flag before they use the
// derivatives, which keep their old contents.
TEST_F(TreeEvaluationTest, OverflowSkipsTheDerivatives) {
  auto tree = treeOf([](ExprNodeBuilder& b) { return b.binary(Mul, b.variable(0), b.variable(0)); });
  solution[1] = 3;
  double value = 0, variables[1] = {0}, derivatives[1] = {-1};
  bool overflow = false;
  EXPECT_EQ(evaluateTreeGuarded(tree.get(), circuit, &value, variables, derivatives, &overflow, nullptr), 0);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(variables[0], 3);
  EXPECT_EQ(derivatives[0], 6);
  EXPECT_FALSE(overflow);
  solution[1] = 1e200;
  derivatives[0] = -1;
  EXPECT_EQ(evaluateTreeGuarded(tree.get(), circuit, &value, variables, derivatives, &overflow, nullptr), 0);
  EXPECT_TRUE(overflow);
  EXPECT_EQ(value, 1e308);
  EXPECT_EQ(derivatives[0], -1) << "derivatives are not evaluated after an overflow";
  // The binary128 evaluation reads `solutionQuad`, so the 1e200 left in `solution` has no effect
  // on it.
  solutionQuad[1] = 2;
  Quad qValue = 0, qVariables[1] = {0}, qDerivatives[1] = {0};
  bool qOverflow = false;
  EXPECT_EQ(evaluateTreeGuardedQuad(tree.get(), circuit, &qValue, qVariables, qDerivatives, &qOverflow, nullptr), 0);
  EXPECT_TRUE(qValue == 4 && qDerivatives[0] == 4);
}

// Uses the derivative index as the exception's code, so that the test can choose the code through
// the node.
double throwingImpl(EvalContext&, const INPparseNode*, std::int32_t right) { throw QuorvaneException(right, "fault"); }

// Codes 1 and 2 are turned into E_FPERROR; code 5 leaves the guarded call as an exception, so a
// caller still has to allow for one.
TEST(GuardedEvaluation, ArithmeticFaultsBecomeFloatingPointErrors) {
  TestCircuit circuit;
  INPparseTree tree;
  INPparseNode* call = tree.parser.newNode();
  call->kind = CallN;
  call->left = tree.parser.makeConstant(1);
  call->derivIndex = 1;
  call->implDouble = toAnyImpl(&throwingImpl);
  tree.root = call;
  double value = 0;
  bool overflow = false;
  EXPECT_EQ(evaluateTreeGuarded(&tree, circuit, &value, nullptr, nullptr, &overflow, nullptr), E_FPERROR);
  call->derivIndex = 2;
  EXPECT_EQ(evaluateTreeGuarded(&tree, circuit, &value, nullptr, nullptr, &overflow, nullptr), E_FPERROR);
  call->derivIndex = 5;
  EXPECT_THROW(evaluateTreeGuarded(&tree, circuit, &value, nullptr, nullptr, &overflow, nullptr), QuorvaneException);
}

// The last argument goes with ownership: the two trees passed with true are not deleted here, not
// even the refused one, while the tree passed with false stays with its unique_ptr.
TEST(ConstantTree, ValueOfAConstantTreeAndRefusalOfOthers) {
  TestCircuit circuit;
  ExprMessageList messages;
  INPparseTree* tree = nullptr;
  INPparseTree::create(circuit, "2*3+1", &tree, messages, ParseTreeOptions());
  ASSERT_NE(tree, nullptr);
  double value = 0;
  EXPECT_EQ(evaluateConstantTree(circuit, tree, &value, true), 0);
  EXPECT_EQ(value, 7);

  auto withVariable = new INPparseTree;
  // One variable is enough for the refusal, even though the root is the constant 1.
  withVariable->addVariable(DerivativeVariable{});
  withVariable->root = withVariable->parser.makeConstant(1);
  EXPECT_EQ(evaluateConstantTree(circuit, withVariable, &value, true), E_BADPARAMEXPR);

  auto special = std::make_unique<INPparseTree>();
  ExprNodeBuilder b{special->parser};
  special->root = b.special(SpecialTemp);
  EXPECT_EQ(evaluateConstantTree(circuit, special.get(), &value, false), E_BADPARAMEXPR)
      << "a special variable is not a constant";
}

// Unknown names are collected in `text`, not returned as an error: the code is 0 and the messages
// are added on a new line after what was there. Here other.m also gets the note about the
// multiplier. The second call on the same tree is refused with E_EXISTS.
TEST(DeviceExpression, PreparedOnceOnly) {
  TestCircuit circuit;
  auto tree = std::make_unique<INPparseTree>();
  ExprNodeBuilder b{tree->parser};
  tree->root = b.binary(Add, b.name("nosuch"), b.name("other.m"));
  YString text = "earlier";
  std::int32_t states = 0;
  EXPECT_EQ(CKTparamOptimiseExpression(tree.get(), circuit, &text, &states, 0, nullptr), 0);
  EXPECT_EQ(text.str(),
            "earlier\nUnknown parameter 'nosuch'\n\nUnknown parameter 'other.m'\nNote that the parameter 'M' is "
            "reserved as an implicit multiplier for subcircuits. It may not be used as a subcircuit regular "
            "parameter unless it has been defined in the default list in the .subckt line. This will disable its "
            "function as a subcircuit multiplier. Alternatively set the option 'DisableSubcktMultiplier' to "
            "globally disable the subcircuit multiplier feature");
  EXPECT_EQ(CKTparamOptimiseExpression(tree.get(), circuit, &text, &states, 0, nullptr), E_EXISTS);
}

} // namespace
