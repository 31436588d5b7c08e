// The parameter table: predefined constants, definitions in order, constants
// against expressions, redefinition rules, levels, range and per-load
// evaluation, the double clamp of wide values, errors and lookups.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/CKTnode.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/NodeTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/MonteCarloContext.h"
#include "kernel/expr/ParameterVariable.h"
#include "kernel/expr/SpecialVariables.h"
#include "kernel/expr/VariableContext.h"
#include "kernel/tests/ExprNodeBuilder.h"
#include "kernel/tests/ExprTestCircuitNodes.h"
#include "kernel/tests/RunWithStack.h"
#include "kernel/tests/TestCircuit.h"
#include "platform/support/MessageHandler.h"

// The test programs compile several files as one unit: the tests of this file
// keep their helpers in a namespace of their own.
namespace expr_parameter_test {

namespace {

// Each test drives a circuit's parameter functions from outside. It builds a tree, either node by
// node or from text, and defines it under a name; it then runs an evaluation pass over a range of
// levels, or the per-load evaluation, and reads values and messages back by name. Definition and
// evaluation are separate steps, so a definition can succeed whose failure shows only in the pass.
// Definition order matters, because it fixes the indexes and decides what counts as a forward
// reference. The derived fixture puts its own solution arrays into the circuit, so that a test can
// set a node voltage directly.
constexpr double Inf = std::numeric_limits<double>::infinity();
// NaN compares unequal to itself, so the wide value that should hold it is checked with
// std::isnan, not with EXPECT_EQ.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A generator that returns 1 + 10 a, so a drawn value differs from 1.
double tenfoldGenerator(double a, double, DistributionScope*) { return 1 + 10 * a; }

// GoogleTest constructs a new fixture object for each test, so every test starts with a fresh
// circuit that holds just the seven predefined constants. They take indexes 0 to 6, and the first
// parameter a test defines gets index 7.
class ParameterTableTest : public ::testing::Test {
protected:
  // A tree whose root `build` makes from the tree's own node pool.
  template <class F>
  INPparseTree* treeOf(F build) {
    // The builder takes its nodes from this tree's own parser state, so the nodes must not be put
    // into another tree. The tests hand the tree to a definition and never delete it themselves.
    auto* tree = new INPparseTree;
    ExprNodeBuilder b{tree->parser};
    tree->root = build(b);
    return tree;
  }
  // A text that gives no tree is reported as a non-fatal failure with the text itself, and the
  // test goes on with the null pointer. The parser's messages are dropped.
  INPparseTree* parsed(const char* text) {
    INPparseTree* tree = nullptr;
    ExprMessageList messages;
    INPparseTree::create(circuit, text, &tree, messages, ParseTreeOptions());
    EXPECT_NE(tree, nullptr) << text;
    return tree;
  }
  // The result is the definition's error code, 0 on success. With keepDistributions false a
  // distribution is folded away at the definition, so tests that draw values must pass true.
  int define(const char* name, IFparseTree* tree, const char* text = "", bool keepDistributions = false) {
    // The fixed line reference reappears in the expected error texts. The sixth argument is the
    // flag that hides a parameter from the listings, which is why the listing test calls the
    // function directly to set it.
    return CKTdefineParameter(circuit, tree, name, text, "deck.cir,12", false, keepDistributions);
  }
  // Starts from -1 so that a lookup that reports success without writing a value shows up in the
  // comparison that follows.
  double value(const char* name) {
    double v = -1;
    EXPECT_EQ(CKTgetParamValue(circuit, name, &v), 0) << name;
    return v;
  }
  // Gives the general variable type. Tests that need the tree or the wide arrays cast it with
  // dynamic_cast, which gives null when the name was folded to a constant.
  Variable* variable(const char* name) { return table()->find(name); }
  VariableContext* table() { return CKTgetVariableContext(circuit); }
  // Copies the circuit's messages into std::string, so that they compare with literals and
  // GoogleTest can print them.
  std::vector<std::string> errors() {
    std::vector<YString> list;
    CKTgetErrors(circuit, &list);
    std::vector<std::string> texts;
    for (const YString& e : list)
      texts.push_back(e.str());
    return texts;
  }

  TestCircuit circuit;
};

TEST_F(ParameterTableTest, SevenPredefinedConstantsFromPlanckToPi) {
  // The listing keeps the table's order, and later tests rely on it: PI is looked up there by
  // index 6.
  std::vector<YString> names;
  CKTlistParamNames(circuit, &names);
  const std::vector<std::string> expected{"PLANCK", "BOLTZ", "ECHARGE", "FALSE", "TRUE", "E", "PI"};
  ASSERT_EQ(names.size(), expected.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(names[i].str(), expected[i]);
  // The index comes back through the second argument. It starts at -1, which is no index, and all
  // three spellings must reach entry 6, as lookups ignore case.
  std::int32_t a = -1, b = -1, c = -1;
  table()->find("pi", &a);
  table()->find("Pi", &b);
  table()->find("PI", &c);
  EXPECT_EQ(a, 6);
  EXPECT_EQ(b, 6);
  EXPECT_EQ(c, 6);
  // These are exact comparisons, so the table must hold just these literals. Replacing a constant
  // by a more recent measured value fails here.
  EXPECT_EQ(value("pi"), 3.141592653589793);
  EXPECT_EQ(value("e"), 2.718281828459045);
  EXPECT_EQ(value("boltz"), 1.3806226e-23);
  EXPECT_EQ(value("echarge"), 1.6021918e-19);
  EXPECT_EQ(value("planck"), 6.626069311e-34);
  EXPECT_TRUE(variable("TRUE")->isGlobal());
  EXPECT_EQ(CKTgetParamCount(circuit), 7);
}

TEST_F(ParameterTableTest, ConstantExpressionsBecomeConstantsInDefinitionOrder) {
  EXPECT_EQ(define("a", parsed("2*3"), "2*3"), 0);
  // b = a * 2 * PI: the names are looked up and folded.
  EXPECT_EQ(define("b", treeOf([](ExprNodeBuilder& m) {
                      return m.binary(Mul, m.binary(Mul, m.name("A"), m.constant(2)), m.name("pi"));
                    })),
            0);
  EXPECT_TRUE(variable("a")->isConstant());
  EXPECT_TRUE(variable("b")->isConstant());
  EXPECT_EQ(value("a"), 6);
  EXPECT_EQ(value("b"), 12 * std::numbers::pi);
  std::vector<YString> names;
  CKTlistParamNames(circuit, &names);
  // Seven predefined names plus two definitions make nine, and the new ones follow at indexes 7
  // and 8 in the order they were defined.
  ASSERT_EQ(names.size(), 9u);
  EXPECT_EQ(names[7].str(), "a");
  EXPECT_EQ(names[8].str(), "b");
  int kind = -1;
  CKTfindNameSpace(circuit, "a", &kind);
  EXPECT_EQ(kind, 1) << "defined in the parameter name space";
}

TEST_F(ParameterTableTest, RedefinitionIsRefusedExceptForSweptAndOptimiserNames) {
  // A name that differs only in case is the same parameter. Both ways of defining, by tree and by
  // plain value, refuse it, and the first value stays.
  EXPECT_EQ(define("a", parsed("1")), 0);
  EXPECT_EQ(define("A", parsed("2")), E_EXISTS);
  EXPECT_EQ(value("a"), 1);
  EXPECT_EQ(CKTdefineParam(circuit, "a", 3), E_EXISTS);

  // A swept name accepts a later expression and takes its value, here 2 in place of 5, yet it
  // stays varying, so expressions over it are still not folded.
  EXPECT_EQ(CKTdefineParam(circuit, "swept", 5), 0);
  EXPECT_EQ(define("swept", parsed("2")), 0);
  EXPECT_EQ(value("swept"), 2);
  EXPECT_TRUE(variable("swept")->isVarying());

  // For an optimiser's name the definition also reports success, but the expression is not used:
  // the optimiser's 5 wins over the 2.
  CKTdefineOptimiserParam(circuit, "opt", 5);
  EXPECT_EQ(define("opt", parsed("2")), 0);
  EXPECT_EQ(value("opt"), 5);

  // The first constant stays: neither the overload taking a YString nor a value defined as global
  // replaces the 7. The last argument of CKTdefineParamValue is the global flag, as the check on
  // "g" shows.
  CKTdefineConstant(circuit, "c", 7.0);
  CKTdefineConstant(circuit, YString("c"), 8.0);
  CKTdefineParamValue(circuit, "c", 9.0, true);
  EXPECT_EQ(value("c"), 7);
  CKTdefineParamValue(circuit, "g", 4.0, true);
  EXPECT_TRUE(variable("g")->isGlobal());
}

TEST_F(ParameterTableTest, ValuesByNameAndTheirErrors) {
  double v = -1;
  // An unknown name must also set the output to 0, so the -1 from above may not survive the failed
  // call.
  EXPECT_EQ(CKTgetParamValue(circuit, "nosuch", &v), E_NOTFOUND);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(CKTsetParamValue(circuit, "nosuch", 1), E_NOTFOUND);
  EXPECT_EQ(CKTmarkParamVarying(circuit, "nosuch"), E_NOTFOUND);
  // The result has the opposite sense here: devif_GetParamValue returns 1 when it found a value
  // and 0 when not, while CKTgetParamValue returns 0 for success.
  EXPECT_EQ(devif_GetParamValue(circuit, "nosuch", &v, false), 0);

  CKTdefineConstant(circuit, "k", 3.0);
  EXPECT_TRUE(CKTgetPlainParamValue(circuit, "k", &v));
  EXPECT_EQ(v, 3);
  // With the last argument true only a constant that is not swept is accepted. The same call fails
  // further down, once "k" is marked varying, while the call with false still succeeds.
  EXPECT_EQ(devif_GetParamValue(circuit, "k", &v, true), 1);
  EXPECT_EQ(CKTsetParamValue(circuit, "k", 4), 0);
  EXPECT_EQ(value("k"), 4);
  EXPECT_EQ(CKTmarkParamVarying(circuit, "k"), 0);
  EXPECT_FALSE(CKTgetPlainParamValue(circuit, "k", &v)) << "a swept constant is not plain";
  EXPECT_EQ(devif_GetParamValue(circuit, "k", &v, true), 0);
  EXPECT_EQ(devif_GetParamValue(circuit, "k", &v, false), 1);
  EXPECT_EQ(CKTgetParamValueByName(circuit, "k", &v), 0);
  EXPECT_EQ(v, 4);

  // An index below zero, an index equal to the count and a missing table all read as 0, so callers
  // get no error from this function.
  EXPECT_EQ(CKTparamValue(table(), -1, 0), 0);
  EXPECT_EQ(CKTparamValue(table(), table()->count(), 0), 0);
  EXPECT_EQ(CKTparamValue(nullptr, 0, 0), 0);
}

TEST_F(ParameterTableTest, SweptReferencesGiveLevelThreeAndEvaluateInTheirRange) {
  // As "s" is swept, the product below cannot be folded. It becomes an expression of level 3, the
  // level of parameters that follow a sweep.
  CKTdefineParam(circuit, "s", 2);
  EXPECT_EQ(define("p", treeOf([](ExprNodeBuilder& m) { return m.binary(Mul, m.name("s"), m.constant(10)); }),
                   "s*10"),
            0);
  auto* p = dynamic_cast<ParameterVariable*>(variable("p"));
  ASSERT_NE(p, nullptr) << "an expression over a swept name stays an expression";
  EXPECT_EQ(p->tree->level, 3);
  MonteCarloContext pass;
  // The pass succeeds although it skips "p": a level outside the range is no error, and the value
  // keeps its initial 0.
  EXPECT_TRUE(CKTevaluateParams(circuit, 1, 2, &pass));
  EXPECT_EQ(value("p"), 0) << "level 3 is outside 1..2";
  EXPECT_TRUE(CKTevaluateParams(circuit, 3, 3, &pass));
  EXPECT_EQ(value("p"), 20);
  // Setting "s" does not by itself promise a new "p". The next pass that covers level 3 brings it
  // up to date: 4 * 10 = 40.
  EXPECT_EQ(CKTsetParamValue(circuit, "s", 4), 0);
  EXPECT_TRUE(CKTevaluateParams(circuit, 3, 3, &pass));
  EXPECT_EQ(value("p"), 40);
  EXPECT_EQ(p->currentValue(circuit), 40);
  EXPECT_EQ(p->evaluate(circuit), 40);
}

TEST_F(ParameterTableTest, DistributionParametersHaveLevelTwoAndFollowThePass) {
  // With the argument 0.1 the generator gives 1 + 10 * 0.1 = 2, so a drawn value of the whole
  // expression is 2 * 3 = 6, and a nominal one, where the distribution counts as 1, is 3.
  auto tree = treeOf([](ExprNodeBuilder& m) {
    INPparseNode* d = m.binary(Distribution, m.constant(0.1), m.constant(0));
    d->implDouble = toAnyImpl(&tenfoldGenerator);
    return m.binary(Mul, d, m.constant(3));
  });
  // Passing true keeps the distribution in the tree. It gives the parameter level 2, so it is
  // evaluated by passes whose range includes 2.
  EXPECT_EQ(define("d", tree, "3*gauss(0.1)", true), 0);
  auto* d = dynamic_cast<ParameterVariable*>(variable("d"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->tree->level, 2);
  MonteCarloContext nominal;
  EXPECT_TRUE(CKTevaluateParams(circuit, 1, 3, &nominal));
  EXPECT_EQ(value("d"), 3);
  // The generator is called in this pass, and the stored value goes from the nominal 3 to the
  // drawn 6.
  MonteCarloContext statistical(false, false);
  EXPECT_TRUE(CKTevaluateParams(circuit, 2, 2, &statistical));
  EXPECT_EQ(value("d"), 6);
  // The range covers level 2, so the parameter is not skipped for its level. The 6 from the
  // statistical pass must still be there afterwards.
  MonteCarloContext collecting(true, true);
  EXPECT_TRUE(CKTevaluateParams(circuit, 1, 3, &collecting));
  EXPECT_EQ(value("d"), 6) << "a collecting pass stores nothing";
}

TEST_F(ParameterTableTest, WithoutKeepingDistributionsTheyFoldToOne) {
  // This is the same tree as in the test above, with the same generator attached. The generator
  // must not be used: a drawn value would give 6, while the folded distribution gives 1 * 3.
  auto tree = treeOf([](ExprNodeBuilder& m) {
    INPparseNode* d = m.binary(Distribution, m.constant(0.1), m.constant(0));
    d->implDouble = toAnyImpl(&tenfoldGenerator);
    return m.binary(Mul, d, m.constant(3));
  });
  // Without kept distributions the definition ends as a constant, so its value can be read without
  // an evaluation pass.
  EXPECT_EQ(define("d", tree, "3*gauss(0.1)", false), 0);
  EXPECT_TRUE(variable("d")->isConstant());
  EXPECT_EQ(value("d"), 3);
}

TEST_F(ParameterTableTest, ForwardReferenceFailsThePassAndTheRestIsEvaluated) {
  // x refers to "later", which refers to "s2"; each is defined after its user,
  // so neither could be classified at its definition.
  EXPECT_EQ(define("x", treeOf([](ExprNodeBuilder& m) { return m.binary(Mul, m.name("later"), m.constant(2)); }),
                   "later*2"),
            0);
  EXPECT_EQ(define("later", treeOf([](ExprNodeBuilder& m) { return m.binary(Add, m.name("s2"), m.constant(1)); }),
                   "s2+1"),
            0);
  // "s2" is a plain swept value and not an expression, so "later" can read it although it was
  // defined afterwards. Only the reference from one expression to a later expression, "x" to
  // "later", is illegal.
  CKTdefineParam(circuit, "s2", 1);
  MonteCarloContext pass;
  // The result is false if one parameter fails, but the pass does not stop there: "later" comes
  // after the failing "x" and still gets 1 + 1 = 2.
  EXPECT_FALSE(CKTevaluateParams(circuit, 1, 3, &pass));
  EXPECT_EQ(value("later"), 2) << "the other parameters are still evaluated";
  const auto list = errors();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], "Error in parameter expression 'later*2' (Line ref: deck.cir,12)\n"
                     "Illegal forward reference to parameter 'later'\n");
}

TEST_F(ParameterTableTest, UnknownNamesAreReportedWithTheMultiplierNote) {
  EXPECT_EQ(define("u", treeOf([](ExprNodeBuilder& m) { return m.binary(Add, m.name("nosuch"), m.name("x.m")); }),
                   "nosuch+x.m"),
            0);
  auto* u = dynamic_cast<ParameterVariable*>(variable("u"));
  ASSERT_NE(u, nullptr);
  // Level 0 lies outside the range 1..3 of the pass below, yet the pass must still take this tree
  // up and report its names.
  u->tree->level = 0;
  MonteCarloContext pass;
  EXPECT_FALSE(CKTevaluateParams(circuit, 1, 3, &pass));
  const auto list = errors();
  // Both unknown names go into one message for the whole expression. The note about the multiplier
  // follows only the name that ends in ".m"; "nosuch" gets none.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], "Error in parameter expression 'nosuch+x.m' (Line ref: deck.cir,12)\n"
                     "Unknown parameter 'nosuch'\n"
                     "Unknown parameter 'x.m'\nNote that the parameter 'M' is reserved as an implicit multiplier for "
                     "subcircuits. It may not be used as a subcircuit regular parameter unless it has been defined in "
                     "the default list in the .subckt line. This will disable its function as a subcircuit "
                     "multiplier. Alternatively set the option 'DisableSubcktMultiplier' to globally disable the "
                     "subcircuit multiplier feature");
}

TEST_F(ParameterTableTest, EvaluationFailureFailsThePassWithTheMessageAsText) {
  // An argument list where a value is expected fails at evaluation time.
  EXPECT_EQ(define("bad%d%s", treeOf([](ExprNodeBuilder& m) {
                     return m.binary(Add, m.binary(ArgumentList, m.constant(1), m.constant(2)), m.constant(1));
                   }),
                   "(1,2)+1"),
            0);
  EXPECT_EQ(define("good", parsed("5")), 0);
  CKTdefineParam(circuit, "s", 1);
  // This is defined after the failing parameter, so its value of 1 + 1 = 2 proves that the pass
  // went on past the failure.
  EXPECT_EQ(define("after", treeOf([](ExprNodeBuilder& m) { return m.binary(Add, m.name("s"), m.constant(1)); })), 0);
  MonteCarloContext pass;
  EXPECT_FALSE(CKTevaluateParams(circuit, 1, 3, &pass));
  EXPECT_EQ(value("after"), 2) << "the parameters after the failing one are evaluated";
  const auto list = errors();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], "Cannot evaluate parameter 'bad%d%s': Unexpected argument list in expression");
}

TEST_F(ParameterTableTest, SweptParameterTakesTheValueOfARedefiningExpression) {
  EXPECT_EQ(define("y", parsed("3")), 0);
  // Defining "x" as swept first is what allows the expression below to redefine it. The result is
  // 2 * 3 + pi, which replaces the 5 at once, without a pass.
  EXPECT_EQ(CKTdefineParam(circuit, "x", 5), 0);
  EXPECT_EQ(define("x", parsed("2*y+pi")), 0) << "names are bound before the value is taken";
  EXPECT_EQ(value("x"), 6 + std::numbers::pi);
  // The definition returns 0 even though the expression cannot be evaluated, so the code does not
  // tell a caller whether the value was taken.
  EXPECT_EQ(define("x", parsed("nosuch+1")), 0);
  EXPECT_EQ(value("x"), 6 + std::numbers::pi) << "an expression that cannot be evaluated changes nothing";
}

// Trees that cannot be evaluated (no expression after a failed build, a probe
// that no controlling variable stands for, a distribution without its
// generator) fail the pass with their messages instead of crashing it.
TEST_F(ParameterTableTest, UnevaluableTreesFailThePassWithoutCrashing) {
  // Internal errors go to the default message handler, so a capturing one stands in for it during
  // this test. The scope object is declared second and is therefore destroyed before the handler
  // it points to.
  StringMessageHandler internalErrors;
  ScopedDefaultMessageHandler capture(&internalErrors);
  // The parse of "1+" fails, but the tree object can still be defined, and the definition returns
  // 0. The syntax error is reported by the pass.
  auto* empty = new INPparseTree;
  ExprMessageList messages;
  EXPECT_FALSE(empty->parse(circuit, "1+", messages, ParseTreeOptions()));
  EXPECT_EQ(define("empty", empty, "1+"), 0);

  // The tree refers to its controlling variable 0, but no variable was added to it. Compare
  // defineOverVoltage, which calls addVariable before it builds the tree.
  auto* unbound = new INPparseTree;
  ExprNodeBuilder m{unbound->parser};
  unbound->root = m.binary(Add, m.variable(0), m.constant(1));
  EXPECT_EQ(define("probe", unbound, "v(a)+1"), 0);

  // The distribution is kept but has no implDouble set. That does no harm until a pass has to draw
  // a value.
  EXPECT_EQ(define("drawn", treeOf([](ExprNodeBuilder& b) {
                     return b.binary(Distribution, b.constant(0.1), b.constant(0));
                   }),
                   "gauss(0.1)", true),
            0);
  EXPECT_EQ(define("good", parsed("5")), 0);

  // Two of the four parameters fail here. "drawn" is not among them, since a distribution counts
  // as 1 in a nominal pass.
  MonteCarloContext nominal;
  EXPECT_FALSE(CKTevaluateParams(circuit, 1, 3, &nominal));
  EXPECT_EQ(value("drawn"), 1) << "a nominal pass never needs the generator";
  const auto list = errors();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], "Cannot evaluate parameter 'empty': Syntax error in expression");
  EXPECT_EQ(list[1], "Cannot evaluate parameter 'probe': ");

  // The range 2..2 picks the level of distributions, and this pass has to draw, so now the missing
  // generator makes "drawn" fail as well.
  MonteCarloContext statistical(false, false);
  EXPECT_FALSE(CKTevaluateParams(circuit, 2, 2, &statistical));
  EXPECT_EQ(errors().back(), "Cannot evaluate parameter 'drawn': ");
  // Only the start of the internal message is compared. The line number that follows it is left
  // out, so that edits to the evaluator do not break the test.
  EXPECT_NE(internalErrors.text().find("Error found in module Ckt\\CKTeval, line "), std::string::npos)
      << internalErrors.text();
  EXPECT_EQ(value("good"), 5);
}

// Captures what a listing writes to a file.
template <class F>
std::string listing(F write) {
  char* buffer = nullptr;
  std::size_t size = 0;
  // The memory stream lets the listing functions, which want a FILE, write into a string without a
  // temporary file.
  FILE* file = open_memstream(&buffer, &size);
  write(file);
  // The stream must be closed before the text is read: buffer and size are brought up to date only
  // by a flush or a close.
  std::fclose(file);
  std::string text(buffer, size);
  // The C library allocates the buffer and leaves it to the caller to free. The string above has
  // already taken its copy.
  std::free(buffer);
  return text;
}

TEST_F(ParameterTableTest, ListingsLeaveOutGlobalAndHiddenVariables) {
  define("a", parsed("1.5"));
  // Calls the function directly, since define always passes false for the hidden flag that this
  // parameter needs.
  CKTdefineParameter(circuit, parsed("7"), "hid", "7", "deck.cir,2", true, false);
  CKTdefineParam(circuit, "s", 2);
  define("p", treeOf([](ExprNodeBuilder& m) { return m.binary(Mul, m.name("s"), m.constant(10)); }), "s*10");
  CKTdefineParamValue(circuit, "global", 4, true);
  MonteCarloContext pass;
  // Without this pass "p" would not have been evaluated, and the value listing below expects 2 *
  // 10 = 20 for it.
  CKTevaluateParams(circuit, 1, 3, &pass);
  // The values appear in definition order. The predefined constants are missing for the same
  // reason as "global": they are global variables.
  EXPECT_EQ(listing([&](FILE* f) { CKTprintParamValues(circuit, f, 6); }), "a = 1.5\ns = 2\np = 20\n");
  // A swept parameter's tree is optimised: its constant factor comes first.
  EXPECT_EQ(listing([&](FILE* f) { CKTprintParamDefinitions(circuit, f); }),
            "Param: p\nMain expression, sub-expressions:\n10*(s)\n\n");
}

// A definition built on a thread with ample stack is listed on one with
// little: the listing says the expression is too large instead of ending the
// program.
TEST_F(ParameterTableTest, ADefinitionTooDeepToPrintIsListedAsTooLarge) {
  // A swept name keeps the long sum from being folded, so the full depth of the tree remains for
  // the printer.
  CKTdefineParam(circuit, "s", 2);
  // Building and defining need the large stack because of the tree's depth. The definition stays
  // in the circuit after this thread has ended, so another one can list it.
  runWithStack(64 * 1024 * 1024, [&] {
    define("deep", treeOf([](ExprNodeBuilder& m) {
             INPparseNode* sum = m.name("s");
             // Each round makes the former sum the left operand of a new one, which gives a chain
             // 20000 nodes deep and not a balanced tree.
             for (int i = 0; i < 20000; ++i)
               sum = m.binary(Add, sum, m.name("s"));
             return sum;
           }));
  });
  std::string text;
  // 256 KiB spread over 20000 levels is about 13 bytes for each, too little for one call per
  // level. The printer must notice this and give its message before the stack runs out.
  runWithStack(256 * 1024, [&] { text = listing([&](FILE* f) { CKTprintParamDefinitions(circuit, f); }); });
  EXPECT_EQ(text, "Param: deep\nMain expression:\nExpression too large\n\n");
}

TEST_F(ParameterTableTest, SetValueReplacesTheExpressionForGood) {
  CKTdefineParam(circuit, "s", 1);
  define("p", treeOf([](ExprNodeBuilder& m) { return m.binary(Add, m.name("s"), m.constant(1)); }));
  // The value takes the place of the expression. If "s" + 1 were still evaluated, the pass over
  // levels 1 to 4 would bring "p" back to 2.
  EXPECT_EQ(CKTsetParamValue(circuit, "p", 42), 0);
  MonteCarloContext pass;
  EXPECT_TRUE(CKTevaluateParams(circuit, 1, 4, &pass));
  EXPECT_EQ(value("p"), 42);
}

TEST_F(ParameterTableTest, UnresolvedNamesAreListedUntilDefined) {
  ParamLookupResult result;
  // The failed lookup is what puts the name on the list of unresolved ones. Its index of 0 is also
  // the index of PLANCK, so callers must go by the return value and not by the index.
  EXPECT_FALSE(CKTresolveParam(circuit, "later", &result, false));
  EXPECT_EQ(result.index, 0);
  std::vector<YString> names;
  CKTlistUnresolvedParams(circuit, &names);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].str(), "later");
  // The definition in another case settles the name that was asked for in lower case, and it
  // disappears from the list.
  CKTdefineConstant(circuit, "LATER", 1.0);
  names.clear();
  CKTlistUnresolvedParams(circuit, &names);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(CKTresolveParam(circuit, "later", &result, false));
  EXPECT_EQ(result.value, 1);
  EXPECT_EQ(result.index, 7);
  EXPECT_EQ(result.variable, variable("later"));
  ParamLookupResult byIndex;
  EXPECT_TRUE(CKTlookupParamByIndex(circuit, 6, &byIndex));
  EXPECT_EQ(byIndex.name.str(), "PI");
  // With one definition added the table has eight entries, at indexes 0 to 7, so 8 is the first
  // index past the end.
  EXPECT_FALSE(CKTlookupParamByIndex(circuit, 8, &byIndex));
  std::vector<ParamLookupResult> all;
  CKTlistParamLookups(circuit, &all);
  EXPECT_EQ(all.size(), 8u);
}

TEST_F(ParameterTableTest, NodeVoltagesAreCreatedOnlyWhenAllowed) {
  CKTnode* node = nullptr;
  // The node has to exist first: the last check shows that a missing node gives no variable, even
  // when creation is allowed.
  ASSERT_EQ(CKTfindOrCreateNode(circuit, "out", nullptr, &node, 0), 0);
  ParamLookupResult result;
  EXPECT_FALSE(CKTresolveParam(circuit, "n(out)", &result, false));
  // The variable is created under the bare node name "out", without the "N(...)" around it, and it
  // is varying, so expressions over it are not folded.
  EXPECT_TRUE(CKTresolveParam(circuit, "N(out)", &result, true));
  const Variable* created = variable("out");
  ASSERT_NE(created, nullptr);
  EXPECT_TRUE(created->isVarying());
  EXPECT_FALSE(CKTresolveParam(circuit, "n(missing)", &result, true));
}

TEST_F(ParameterTableTest, DeviceQuantitiesAreCreatedOnlyWhenAllowed) {
  DEVmodel* model = addModel(circuit, testDevices().m4, "nmod");
  DEVinstance* m1 = addInstance(circuit, model, "m1", {0, 0, 0, 0});
  // These instance fields are the source of the names used below: "m1#d" reads the first current
  // and "m1#M" the multiplier.
  m4Fields(m1).currents[0] = 1.5e-3;
  m4Fields(m1).m = 2;
  ParamLookupResult result;
  EXPECT_FALSE(CKTresolveParam(circuit, "m1#d", &result, false));
  EXPECT_TRUE(CKTresolveParam(circuit, "m1#d", &result, true));
  EXPECT_EQ(result.name.str(), "m1#d");
  EXPECT_EQ(value("m1#d"), 1.5e-3);
  EXPECT_TRUE(CKTresolveParam(circuit, "m1#M", &result, true));
  EXPECT_EQ(value("m1#M"), 2);
  // No pass runs between this change and the read. The variable keeps no copy of its own but asks
  // the device each time.
  m4Fields(m1).m = 3;
  EXPECT_EQ(value("m1#M"), 3) << "asked at every read";
  // The quantity is found at index 0; index 1 of such a variable reads 0.
  EXPECT_EQ(result.variable->getValue(1), 0);
  // Permission to create is not enough. The instance must exist and must know the quantity: the
  // first name fails for the quantity, the second for the instance.
  EXPECT_FALSE(CKTresolveParam(circuit, "m1#nosuch", &result, true));
  EXPECT_FALSE(CKTresolveParam(circuit, "m9#d", &result, true));
}

// Parameters over one node voltage (equation 1) in the wide precisions.
class WideParameterTest : public ParameterTableTest {
protected:
  void SetUp() override {
    // The node must get equation number 1, because the tests write its voltage to element 1 of the
    // solution arrays.
    ASSERT_EQ(createNodeA(circuit), 1);
    // The circuit's own arrays are set aside and replaced by the fixture's, so that a test changes
    // the voltage by a plain assignment.
    saved = circuit->solution;
    savedQuad = circuit->solutionQuad;
    circuit->solution = solution;
    circuit->solutionQuad = solutionQuad;
  }
  void TearDown() override {
    // The circuit belongs to the base class and outlives the arrays of this class, so its own
    // pointers must be back before the fixture is destroyed.
    circuit->solution = saved;
    circuit->solutionQuad = savedQuad;
  }
  // The conv option decides which wide arrays the parameter gets: the tests find 80-bit values
  // with 3 and quad values with 5. It is therefore set before the definition.
  ParameterVariable* defineOverVoltage(int conv) {
    circuit->optionValues->conv = conv;
    auto* tree = new INPparseTree;
    DerivativeVariable v;
    v.equation = 1;
    v.name = "a";
    // The variable is added before the build, so that variable(0) in the expression has something
    // to refer to. Its equation 1 ties it to element 1 of the solution.
    tree->addVariable(v);
    ExprNodeBuilder b{tree->parser};
    ExprMessageList messages;
    // Function 96 passes its argument on unchanged: with a voltage of 2, "w" reads 2. What a test
    // puts into the solution is thus what the parameter has to store.
    EXPECT_TRUE(tree->build(circuit, b.call1(96, b.variable(0)), messages, ParseTreeOptions()));
    EXPECT_EQ(define("w", tree), 0);
    return dynamic_cast<ParameterVariable*>(variable("w"));
  }
  Real80 solution[2] = {0, 0};
  Quad solutionQuad[2] = {0, 0};
  Real80* saved = nullptr;
  Quad* savedQuad = nullptr;
};

TEST_F(WideParameterTest, ExtendedValuesBeyondRangeAreClampedInDoubleOnly) {
  ParameterVariable* w = defineOverVoltage(3);
  ASSERT_NE(w, nullptr);
  ASSERT_FALSE(w->valuesExtended.empty());
  EXPECT_TRUE(w->valuesQuad.empty());
  // The precision mode chooses which solution array is read. It has to match the array the test
  // writes.
  circuit->precisionMode = PrecisionExtended;
  solution[1] = 2;
  CKTevaluateCircuitParams(circuit);
  EXPECT_EQ(w->getValue(0), 2);
  EXPECT_EQ(w->varValues[0], 2);
  // The double value is limited to 1e300 in size, while the 80-bit value keeps the infinity.
  solution[1] = Inf;
  CKTevaluateCircuitParams(circuit);
  EXPECT_EQ(w->getValue(0), 1e300);
  EXPECT_EQ(w->getExtendedValue(0), std::numeric_limits<Real80>::infinity());
  // The value -1e305 would still fit into a double, so this shows that the limit is 1e300 and not
  // the largest double.
  solution[1] = -1e305L;
  CKTevaluateCircuitParams(circuit);
  EXPECT_EQ(w->getValue(0), -1e300);
  EXPECT_EQ(w->getExtendedValue(0), -1e305L);
  // A NaN must not reach the double values either: -1e300 is expected there, while the 80-bit
  // value stays NaN.
  solution[1] = NaN;
  CKTevaluateCircuitParams(circuit);
  EXPECT_EQ(w->getValue(0), -1e300);
  EXPECT_TRUE(std::isnan(w->getExtendedValue(0)));
}

TEST_F(WideParameterTest, QuadValuesBeyondRangeAreClampedInDoubleOnly) {
  ParameterVariable* w = defineOverVoltage(5);
  ASSERT_NE(w, nullptr);
  ASSERT_FALSE(w->valuesQuad.empty());
  circuit->precisionMode = PrecisionQuad;
  // The value 1e4000 is far beyond the double range, which ends near 1.8e308, but a quad holds it.
  // An 80-bit number could hold it too, yet the extended read gives 1e300, as it starts from the
  // clamped double.
  solutionQuad[1] = 1e4000Q;
  CKTevaluateCircuitParams(circuit);
  EXPECT_EQ(w->getValue(0), 1e300);
  EXPECT_TRUE(w->getQuadValue(0) == 1e4000Q);
  EXPECT_EQ(w->getExtendedValue(0), 1e300) << "without 80-bit arrays the double value is widened";
  solutionQuad[1] = 0.5Q;
  CKTevaluateCircuitParams(circuit);
  EXPECT_EQ(w->getValue(0), 0.5);
  // "w" was defined last, so its index is the count less one.
  EXPECT_EQ(CKTparamQuadValue(table(), table()->count() - 1, 0), 0.5Q);
}

TEST_F(WideParameterTest, DerivativeReferencesToAParameter) {
  defineOverVoltage(0);
  // The result node comes from a parser state of the test's own, apart from the parameter's tree.
  // The call fills in the node it is given.
  ParserState pool;
  DerivativeVariable same;
  same.equation = 1;
  same.name = "a";
  INPparseNode* node = pool.newNode();
  EXPECT_EQ(CKTparamDerivativeNode(circuit, "w", 16, &same, node), 1);
  // d copy(v)/dv is a constant 1 or a reference to the stored derivative.
  if (node->kind == Constant) {
    EXPECT_EQ(node->value, 1);
  } else {
    EXPECT_EQ(node->kind, ParamRef);
    // Index 0 of the parameter is its value, so the derivative by its only variable is at index 1.
    EXPECT_EQ(node->index, 1);
    EXPECT_EQ(node->name.str(), "D_w_va");
  }
  DerivativeVariable other;
  other.equation = 2;
  other.name = "b";
  // "w" does not depend on equation 2, so the derivative is 0. The node is used again from the
  // call before, whose content must be fully replaced.
  EXPECT_EQ(CKTparamDerivativeNode(circuit, "w", 16, &other, node), 1);
  EXPECT_TRUE(node->isConstant(0));
  // A constant has no derivative by any voltage. The call still succeeds and gives the constant 0.
  EXPECT_EQ(CKTparamDerivativeNode(circuit, "pi", 16, &same, node), 1);
  EXPECT_TRUE(node->isConstant(0));
}

TEST_F(ParameterTableTest, TimeDependentParameterIsEvaluatedAtEveryLoad) {
  circuit->analysisMode = 2;
  EXPECT_EQ(define("t2", treeOf([](ExprNodeBuilder& m) {
                      return m.binary(Mul, m.special(SpecialTime), m.constant(2));
                    })),
            0);
  auto* t2 = dynamic_cast<ParameterVariable*>(variable("t2"));
  ASSERT_NE(t2, nullptr);
  MonteCarloContext pass;
  EXPECT_TRUE(CKTevaluateParams(circuit, 1, 3, &pass));
  // The level is 4 although the pass covered only 1 to 3. Parameters that depend on time lie above
  // that range and get their values from the per-load evaluation.
  EXPECT_EQ(t2->tree->level, 4);
  // Setting the time changes nothing by itself. The evaluation after it gives 2 * 1e-3, and the
  // second round shows that the result is not kept from the first.
  circuit->time = 1e-3;
  CKTevaluateCircuitParams(circuit);
  EXPECT_EQ(value("t2"), 2e-3);
  circuit->time = 3e-3;
  CKTevaluateCircuitParams(circuit);
  EXPECT_EQ(value("t2"), 6e-3);
}

TEST(ExpressionObjects, IdsAreUniqueAcrossThreadsAndFoundWhileAlive) {
  std::vector<std::unique_ptr<ConstVariable>> made[4];
  std::vector<std::thread> threads;
  // Each thread fills its own list, so the threads share nothing in the test itself. What they do
  // share is the source of the ids and the register behind findById.
  for (auto& list : made)
    threads.emplace_back([&list] {
      for (int i = 0; i < 500; ++i)
        list.push_back(std::make_unique<ConstVariable>("v", i, ConstPlain));
    });
  // All threads must have ended before the lists are read, since nothing else guards them.
  for (auto& t : threads)
    t.join();
  std::set<std::uint32_t> ids;
  for (auto& list : made)
    for (auto& v : list) {
      ids.insert(v->id);
      EXPECT_EQ(ExpressionObject::findById(v->id), v.get());
    }
  // Four threads with 500 objects each give 2000. A set drops duplicates, so one id given out
  // twice would make it smaller.
  EXPECT_EQ(ids.size(), 2000u);
  // The id is saved before clear destroys the objects. Afterwards the lookup must give null, not a
  // pointer to the destroyed variable.
  const std::uint32_t gone = made[0][0]->id;
  made[0].clear();
  EXPECT_EQ(ExpressionObject::findById(gone), nullptr);
  EXPECT_EQ(made[1][0]->describe(nullptr).str(), "Var:v");
}

} // namespace

}  // namespace expr_parameter_test
