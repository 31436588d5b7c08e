// Lookup tables: table() and tablex() inside and outside their points, points
// written out of order or as expressions, zero-width segments, the iteration
// rules for an argument that leaves the table, the inline tables' value and
// slope nodes, the points' storage and order, and custom distribution tables.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/Circuit.h"
#include "kernel/OptionBlock.h"
#include "kernel/SimErrorCode.h"
#include "kernel/expr/ArbLookUpTable.h"
#include "kernel/expr/EvalDispatch.h"
#include "kernel/expr/ExpressionParser.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/TreeSimplification.h"
#include "kernel/tests/ExprTestSupport.h"
#include "kernel/tests/TestCircuit.h"

namespace {

// A text parsed into a tree's own state and prepared (its tables made), with
// the probes numbered in order of use.
class PreparedTree {
public:
  // The order matters: the nodes live in the tree's own parser, the probes are numbered next, the
  // tree gets one variable for each distinct probe, and only then does simplification prepare the
  // tables. If the text does not parse, root stays null and prepared false, and at() must not be
  // called.
  explicit PreparedTree(const char* text, Circuit* circuit = nullptr) : circuit_(circuit) {
    tree.root = parseText(tree.parser, text, ParserOptions(nullptr, 0)).root;
    if (!tree.root)
      return;
    std::map<std::string, int> indexOf;
    bindProbes(tree.root, indexOf);
    for (std::size_t i = 0; i < indexOf.size(); ++i)
      tree.addVariable(DerivativeVariable{});
    ExprMessageList messages;
    std::int32_t level = 1;
    bool special = false;
    prepared = CKTsimplifyNode(circuit, tree.parser, tree.root, false, messages, &level, &special);
  }

  // Evaluates the root in precision T. Derivative 0 asks for the value, 1 for the slope by the
  // first argument, 2 for the second and so on. The request reaches only a CallN root; for another
  // kind it is ignored and the value comes back. Without a code pointer the status is lost, and a
  // failed evaluation may look like a plain 0.
  template <class T = double>
  T at(const std::vector<double>& variables, std::int32_t derivative = 0, std::int32_t* code = nullptr) {
    std::vector<T> values(variables.begin(), variables.end());
    // The extra element keeps the array from being empty, as data() of an empty vector may be
    // null.
    values.push_back(0);
    EvalContext context;
    context.tree = &tree;
    context.circuit = circuit_;
    context.values = values.data();
    // The index is stored in the node and stays there, so it is set on each call; otherwise a
    // value asked for after a slope would give the slope again.
    if (tree.root->kind == CallN)
      tree.root->derivIndex = derivative;
    T out = 0;
    const std::int32_t result = evaluateNodeAs(tree.root, &out, context);
    if (code)
      *code = result;
    return out;
  }

  INPparseTree tree;
  bool prepared = false;

private:
  // Not owned and may be null. The circuit must outlive this object, since each lookup passes it
  // on.
  Circuit* circuit_;
};

// The variables are listed in the order in which the text first uses its probes, so {1.5, 2} gives
// v(x) = 1.5 and v(p) = 2.
struct TableCase {
  const char* text;
  std::vector<double> variables;
  double value;
};

// Outside the points, table holds the end value while tablex extends the end segment: at 3, with
// slope 10 from (2, 20), tablex gives 20 + (3-2)*10 = 30. For two points at the same x the mean is
// (10+20)/2 = 15.
const TableCase tableCases[] = {
    {"table(1.5,1,10,2,20)", {}, 15},
    {"table(0,1,10,2,20)", {}, 10},
    {"tablex(0,1,10,2,20)", {}, 0},
    {"table(3,1,10,2,20)", {}, 20},
    {"tablex(3,1,10,2,20)", {}, 30},
    {"table(1.5,2,20,1,10)", {}, 15},             // points in any order
    {"table(v(x),v(p),20,1,10)", {1.5, 2}, 15},   // and as expressions
    {"tablex(0,1,10,1,20)", {}, 15},              // a zero-width end segment: the mean
    {"table(1,0,0,1,1,2,4)", {}, 1},               // an inner point takes the segment to its right
    {"table(1.5,0,0,1,1,2,4,9)", {}, 2.5},         // an unpaired last argument is ignored
    {"table(7)", {}, 0},                           // no points at all
};

class TableCaseTest : public ::testing::TestWithParam<TableCase> {};

// One prepared tree serves the three precisions in turn, so a lookup must not leave anything
// behind that changes the next.
TEST_P(TableCaseTest, ValueInEveryPrecision) {
  const TableCase& c = GetParam();
  PreparedTree table(c.text);
  ASSERT_TRUE(table.prepared) << c.text;
  EXPECT_DOUBLE_EQ(table.at<double>(c.variables), c.value) << c.text;
  EXPECT_DOUBLE_EQ(static_cast<double>(table.at<Real80>(c.variables)), c.value) << c.text;
  EXPECT_DOUBLE_EQ(static_cast<double>(table.at<Quad>(c.variables)), c.value) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Calls, TableCaseTest, ::testing::ValuesIn(tableCases));

TEST(ExprTable, DerivativesByTheArgumentAndByEachWrittenCoordinate) {
  // Points (2, v(y)) and (1, 10) written in that order, v(y) = 20, at x = 1.5:
  // the segment from (1, 10) to (2, 20); derivative index 1 + position.
  PreparedTree table("table(1.5,2,v(y),1,10)");
  const std::vector<double> y = {20};
  EXPECT_DOUBLE_EQ(table.at(y, 1), 10);     // by x: the slope
  // With t = 1, a = 10 for the lower point and u = 2, b = 20 for the upper: 0.5 * (10-20) / 1 =
  // -5. Raising the upper x flattens the segment, so the value falls.
  EXPECT_DOUBLE_EQ(table.at(y, 2), -5);     // by the first written x (2, the upper point): (x-t)(a-b)/(u-t)^2
  // The weight of the upper point at 1.5 is (1.5-1)/(2-1) = 0.5.
  EXPECT_DOUBLE_EQ(table.at(y, 3), 0.5);    // by the first written y (the upper point's)
  EXPECT_DOUBLE_EQ(table.at(y, 4), -5);     // by the second written x (1, the lower point): (u-x)(a-b)/(t-u)^2
  EXPECT_DOUBLE_EQ(table.at(y, 5), 0.5);    // by the second written y
  // A zero-width segment has a value, the mean, but no usable slope, so each of the five
  // derivatives must be 0 and not a division by zero.
  PreparedTree flat("tablex(0,1,10,1,20)");
  for (std::int32_t index : {1, 2, 3, 4, 5})
    EXPECT_EQ(flat.at({}, index), 0) << index;
  PreparedTree below("table(0.5,1,10,2,20)");
  EXPECT_EQ(below.at({}, 1), 0) << "outside the points the value is held: no slope";
}

// Each test gets a new circuit, so nonConvergedCount starts at zero and counts only that test's
// lookups. Tables are locals of the tests and so are gone before the circuit is.
class TableIterationTest : public ::testing::Test {
protected:
  double lookup(PreparedTree& table, double x) { return table.at({x}); }
  TestCircuit circuit;
};

// The result depends on the lookup before it. Coming from 0.5, the argument 3 extends the last
// segment to 4 + (3-2)*3 = 7 and adds one to nonConvergedCount; asking again at 3 gives the held
// end value 4. Returning inside makes the next exit count again, so these lines cannot be
// reordered.
TEST_F(TableIterationTest, AlgorithmOneExtrapolatesOnceWhenTheArgumentLeaves) {
  circuit->optionValues->tableIterationAlg = 1;
  PreparedTree table("table(v(x),0,0,1,1,2,4)", circuit);
  EXPECT_EQ(lookup(table, 0.5), 0.5);
  EXPECT_EQ(circuit->nonConvergedCount, 0);
  EXPECT_EQ(lookup(table, 3), 7) << "the last segment extended, once";
  EXPECT_EQ(circuit->nonConvergedCount, 1);
  EXPECT_EQ(lookup(table, 3), 4) << "then the end value";
  // The end value is held by now, so the slope is 0 and not the 3 of the last segment.
  EXPECT_EQ(table.at({3}, 1), 0);
  EXPECT_EQ(lookup(table, 0.5), 0.5);
  EXPECT_EQ(lookup(table, -1), -1) << "the first segment extended";
  EXPECT_EQ(circuit->nonConvergedCount, 2);
  EXPECT_EQ(lookup(table, -1), 0);
}

// No earlier lookup was inside the points, so there is no departure to extrapolate: the end value
// comes at once and nothing is counted.
TEST_F(TableIterationTest, TheFirstLookupOutsideTheTableTakesTheEndValue) {
  circuit->optionValues->tableIterationAlg = 1;
  PreparedTree table("table(v(x),0,0,1,1,2,4)", circuit);
  EXPECT_EQ(lookup(table, -1), 0);
  EXPECT_EQ(circuit->nonConvergedCount, 0);
}

TEST_F(TableIterationTest, AlgorithmZeroNeverCounts) {
  circuit->optionValues->tableIterationAlg = 0;
  PreparedTree table("table(v(x),0,0,1,1,2,4)", circuit);
  // Puts the table inside its points first. Under algorithm 1 the next lookup would then give 7
  // and count; here it must give 4.
  lookup(table, 0.5);
  EXPECT_EQ(lookup(table, 3), 4);
  EXPECT_EQ(circuit->nonConvergedCount, 0);
}

TEST_F(TableIterationTest, AlgorithmThreeHoldsTheExtrapolationAtItsCap) {
  circuit->optionValues->tableIterationAlg = 3;
  PreparedTree table("table(v(x),0,0,1,1,2,4)", circuit);
  lookup(table, 0.5);
  // Cap 4 + (4 - 0) * 1e6; the extended line would give 29,999,998.
  EXPECT_EQ(lookup(table, 1e7), 4000004);
  // Read before the inline table below runs on the same circuit.
  EXPECT_EQ(circuit->nonConvergedCount, 1);
  PreparedTree inline_("table[0,0,1,1,2,4](v(x))", circuit);
  const double x = 1e7;
  EXPECT_EQ(inline_.at({0.5}), 0.5);
  EXPECT_EQ(inline_.at({x}), 4000004);
  auto* lookupTable = static_cast<ArbLookUpTable*>(inline_.tree.root->object);
  EXPECT_TRUE(lookupTable->clamped);
  // The slope is that of the line from the last point (2, 4) to the capped value, about 0.4, and
  // not the last segment's 3.
  EXPECT_DOUBLE_EQ(lookupTable->clampedSlope, (4000004.0 - 4) / (x - 2));
}

TEST(ExprTableNodes, ValueAndSlopeOfAnInlineTable) {
  TestCircuit circuit;
  ExprMessageList messages;
  INPparseTree* built = nullptr;
  INPparseTree::create(circuit, "table[0,0,1,1,2,4](v(a))", &built, messages, ParseTreeOptions(1));
  // create hands back a raw pointer, and the test takes ownership of it here.
  std::unique_ptr<INPparseTree> tree(built);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->numVars, 1);
  std::vector<Real80> solution(8, 0);
  std::vector<Quad> solutionQuad(8, 0);
  // The circuit only borrows these vectors. The double evaluation and the Quad one must see the
  // same argument, so both are filled with x before each pair of calls.
  circuit->solution = solution.data();
  circuit->solutionQuad = solutionQuad.data();
  const std::int32_t equation = tree->vars[0].equation;
  // At 1.5 the value is 1 + 0.5*3 = 2.5. At 1, a point shared by two segments, the slope is the 3
  // of the one to its right. At -1 the first value is held, so the slope is 0.
  for (const auto& [x, value, slope] : std::vector<std::tuple<double, double, double>>{{1.5, 2.5, 3}, {1, 1, 3}, {-1, 0, 0}}) {
    solution[static_cast<std::size_t>(equation)] = x;
    solutionQuad[static_cast<std::size_t>(equation)] = x;
    double v = 0, variable = 0, derivative = 0;
    EXPECT_EQ(tree->evaluate<double>(circuit, &v, &variable, &derivative, nullptr, nullptr), 0);
    EXPECT_EQ(v, value) << x;
    EXPECT_EQ(derivative, slope) << x;
    Quad q = 0, qVariable = 0, qDerivative = 0;
    EXPECT_EQ(tree->evaluate<Quad>(circuit, &q, &qVariable, &qDerivative, nullptr, nullptr), 0);
    EXPECT_EQ(static_cast<double>(q), value) << x;
    EXPECT_EQ(static_cast<double>(qDerivative), slope) << x;
  }
  // The vectors are destroyed before the circuit, so its pointers are cleared while they still
  // point to live memory.
  circuit->solution = nullptr;
  circuit->solutionQuad = nullptr;
}

TEST(ExprTableNodes, AFailingArgumentLeavesTheTableAsItWas) {
  ParserState state;
  INPparseNode* root = parseText(state, "table[0,0,1,1,2,4](acos(v(a)))", ParserOptions(nullptr, 0)).root;
  ASSERT_NE(root, nullptr);
  std::map<std::string, int> indexOf;
  bindProbes(root, indexOf);
  auto* table = static_cast<ArbLookUpTable*>(root->object);
  // acos has no real value at 2, so the argument fails before the table is consulted.
  const double values[1] = {2};
  EvalContext context;
  context.values = values;
  double out = 123;
  EXPECT_EQ(evaluateNode(root, &out, context), E_FPERROR);
  // On failure the output is not written, and lastSegment still has its value from before any
  // lookup. A failed step must not count as a position in the table for the next one.
  EXPECT_EQ(out, 123);
  EXPECT_EQ(table->lastSegment, -1);
}

// The storage of points: filled from a call's arguments (after its input),
// sorted stably by abscissa when those are constants.
INPparseNode* argumentsOf(ParserState& state, const char* text) {
  INPparseNode* root = parseText(state, text, ParserOptions(nullptr, 0, false, false, false, true)).root;
  return root ? root->left : nullptr;
}

TEST(ExprArbLookUpTable, ConstantPointsAreSortedStably) {
  ParserState state;
  ArbLookUpTable table(4);
  table.loadArguments(argumentsOf(state, "table(x,3,30,1,10,2,20,1,11)"));
  ASSERT_TRUE(table.xConstant && table.yConstant);
  std::vector<double> xs, ys;
  std::vector<int> indexes;
  for (const ArbLookUpTableValues& p : table.points) {
    xs.push_back(p.x);
    ys.push_back(p.y);
    indexes.push_back(p.index);
  }
  EXPECT_EQ(xs, (std::vector<double>{1, 1, 2, 3}));
  EXPECT_EQ(ys, (std::vector<double>{10, 11, 20, 30})) << "equal abscissae keep their written order";
  // Each index is the written position of a pair, counted from 0: (1,10) was written second and
  // (1,11) fourth, so the sorted list starts with 1 and 3.
  EXPECT_EQ(indexes, (std::vector<int>{1, 3, 2, 0}));
  // slope(i) belongs to the segment that ends at point i, so 0 and 4 lie outside the four points
  // and give 0. slope(2) runs from (1,11) to (2,20): 9/1 = 9.
  EXPECT_EQ(table.slope(0), 0);
  EXPECT_EQ(table.slope(1), 1e12) << "a zero-width segment, whatever the sign of its step";
  EXPECT_EQ(table.slope(2), 9);
  EXPECT_EQ(table.slope(4), 0);
}

TEST(ExprArbLookUpTable, OrderMapsWrittenPairsToSortedPositions) {
  ParserState state;
  ArbLookUpTable table(3);
  table.loadArguments(argumentsOf(state, "table(x,3,30,1,y,2,20)"));
  // Sorting needs constant abscissae only; the name y among the ordinates does not prevent it.
  EXPECT_TRUE(table.xConstant);
  EXPECT_FALSE(table.yConstant);
  // This is the inverse of the points' index: the first written pair, x = 3, sits at sorted
  // position 2, the second at 0 and the third at 1.
  EXPECT_EQ(table.order, (std::vector<int>{2, 0, 1}));
  // The table has room for two pairs, so the fifth number, 4, has no partner and is left out.
  ArbLookUpTable five(2);
  five.loadArguments(argumentsOf(state, "table(x,0,1,2,3,4)"));
  EXPECT_EQ(five.points[1].x, 2);
  EXPECT_EQ(five.points[1].y, 3);
  ArbLookUpTable varying(2);
  varying.loadArguments(argumentsOf(state, "table(x,3,30,z,10)"));
  EXPECT_FALSE(varying.xConstant);
  EXPECT_EQ(varying.points[0].x, 3) << "abscissae that are not constants leave the table unsorted";
}

// A tree finds its inline tables by number, so numbers drawn on several run
// threads at once must never repeat.
TEST(ExprArbLookUpTable, NumbersAreUniqueAcrossThreads) {
  // Each thread fills a list of its own, so the numbering is all that the threads share. The
  // tables stay alive until the count, so a repeated number cannot be excused as reuse after
  // destruction.
  std::vector<std::unique_ptr<ArbLookUpTable>> made[4];
  std::vector<std::thread> threads;
  for (auto& list : made)
    threads.emplace_back([&list] {
      for (int i = 0; i < 2000; ++i)
        list.push_back(std::make_unique<ArbLookUpTable>(1));
    });
  for (std::thread& thread : threads)
    thread.join();
  std::set<std::uint32_t> numbers;
  for (const auto& list : made)
    for (const auto& table : list)
      numbers.insert(table->id);
  // Four threads make 2000 tables each. The set merges duplicates, so one repeated number would
  // bring the size below 8000.
  EXPECT_EQ(numbers.size(), 8000u);
}

TEST(ExprDistributionTable, ChecksItsPointsAndInvertsTheCumulativeDistribution) {
  struct Case {
    const char* text;
    const char* message; // empty when the table loads
  };
  const Case cases[] = {
      {"distribution2(0.1,-1,0,0,1,1,0,0)", ""},
      {"distribution2(0.1,1,1,0,1)", "Error in custom distribution table: deviation values must be increasing"},
      {"distribution2(0.1,0,1,1,-1)", "Error in custom distribution table: probability values must be positive or zero"},
      {"distribution2(0.1,0,0,1,0)", "Error in custom distribution table: all probability values are zero"},
  };
  for (const Case& c : cases) {
    ParserState state;
    const INPparseNode* arguments = argumentsOf(state, c.text);
    // The first argument is not part of a pair. Integer division drops an unpaired last one: the
    // first text has 8 arguments, and (8-1)/2 gives 3 points.
    DisributionLookUpTable table((countArguments(arguments) - 1) / 2);
    const bool loaded = table.build(state, arguments);
    EXPECT_EQ(loaded, *c.message == '\0') << c.text;
    EXPECT_EQ(state.errors.empty() ? std::string() : state.errors[0].str(), c.message) << c.text;
  }
  ParserState state;
  DisributionLookUpTable triangle(3);
  ASSERT_TRUE(triangle.build(state, argumentsOf(state, "distribution2(0.1,-1,0,0,1,1,0)")));
  EXPECT_DOUBLE_EQ(triangle.lookUp(0.5), 0);
  EXPECT_DOUBLE_EQ(triangle.lookUp(0), -1);
  EXPECT_DOUBLE_EQ(triangle.lookUp(1), 1);
  // The cumulative share is 0 at -1 and 0.5 at 0, and the lookup is linear between those points,
  // so 0.25 lands halfway at -0.5. An exact inverse of the triangle would give about -0.29.
  EXPECT_DOUBLE_EQ(triangle.lookUp(0.25), -0.5);
}

} // namespace
