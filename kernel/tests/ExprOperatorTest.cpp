// Values, slopes, soft-overflow flags and result codes of the operators and of
// the one- and two-argument built-ins, in double, 80-bit and binary128.
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/SimErrorCode.h"
#include "kernel/expr/EvalDispatch.h"
#include "kernel/expr/OperatorImpl.h"
#include "kernel/expr/ParserState.h"

// The test programs compile several files as one unit: the tests of this file
// keep their helpers in a namespace of their own.
namespace expr_operator_test {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// As an expected value, +Inf also changes the expected result code; see expectedCode().
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double Pi = std::numbers::pi;
// Closed-form values are doubles; every precision must meet them within a few
// double rounding steps.
constexpr double RelTol = 4e-16;
// Operands such as 2.15 are not exact binary fractions, so closed forms
// written with them hold to a few units of their rounding only.
constexpr double InexactTol = 2e-14;
// The power rule's limit: e raised to the double nearest ln(1e100).
const double E100 = std::exp(230.25850929940458);

// One result in the widest type, so that a single comparison serves the three precisions. Widening
// a double or an 80-bit value to binary128 is exact and adds no error of its own.
struct Result {
  Quad value;
  bool flag;
};

template <class T>
Quad widenToQuad(T x) {
  return static_cast<Quad>(x);
}

// A fresh context for each call keeps a flag raised by one case from leaking into the next. With
// `logic` left null, the smooth logic functions work with their default levels, which the tables
// expect to be 0 and 5.
Result runDouble(const BinaryImpl& impl, double a, double b, const LogicLevels* logic = nullptr) {
  EvalContext context;
  context.logic = logic;
  // The implementation reports a soft overflow through the context, so the call has to finish
  // before the flag is read.
  const double r = impl.implDouble(a, b, context);
  return {r, context.overflow != 0};
}
Result runExtended(const BinaryImpl& impl, double a, double b, const LogicLevels* logic = nullptr) {
  EvalContext context;
  context.logic = logic;
  // The operands start as doubles and convert exactly, so 1.0 / 3 is the double nearest one third
  // here too. The three precisions are thereby asked about the same point.
  Real80 out = 0, x = a, y = b;
  impl.implExtended(&out, &x, &y, context);
  return {out, context.overflow != 0};
}
Result runQuad(const BinaryImpl& impl, double a, double b, const LogicLevels* logic = nullptr) {
  EvalContext context;
  context.logic = logic;
  // The wide forms take pointers and write through the first one, unlike the double form, which
  // returns its value.
  Quad out = 0, x = a, y = b;
  impl.implQuad(&out, &x, &y, context);
  return {out, context.overflow != 0};
}
// The overloads for one operand are chosen by the type of `impl`; the rest works as for two
// operands.
Result runDouble(const UnaryImpl& impl, double x, const LogicLevels* logic = nullptr) {
  EvalContext context;
  context.logic = logic;
  const double r = impl.implDouble(x, context);
  return {r, context.overflow != 0};
}
Result runExtended(const UnaryImpl& impl, double x, const LogicLevels* logic = nullptr) {
  EvalContext context;
  context.logic = logic;
  Real80 out = 0, in = x;
  impl.implExtended(&out, &in, context);
  return {out, context.overflow != 0};
}
Result runQuad(const UnaryImpl& impl, double x, const LogicLevels* logic = nullptr) {
  EvalContext context;
  context.logic = logic;
  Quad out = 0, in = x;
  impl.implQuad(&out, &in, context);
  return {out, context.overflow != 0};
}

// Compares one precision's result with the expected double value.
void expectValue(Quad got, double expected, const std::string& where, double relTol = RelTol) {
  // NaN and infinity need branches of their own: a NaN fails any ordered comparison, and
  // subtracting equal infinities gives NaN, so the tolerance test below would reject correct
  // results.
  if (std::isnan(expected)) {
    EXPECT_TRUE(isnanq(got)) << where << " gave " << quadToString(got);
  } else if (std::isinf(expected)) {
    // The sign is compared as well, so -infinity does not pass for +infinity.
    EXPECT_TRUE(isinfq(got) && (got > 0) == (expected > 0)) << where << " gave " << quadToString(got);
  } else {
    // The tolerance scales with the expected value: 1024 allows about 4.1e-13 at the default. An
    // expected 0 allows nothing, so the result must be exactly zero, of either sign. A NaN result
    // fails the comparison and is reported.
    const Quad tol = static_cast<Quad>(relTol) * fabsq(static_cast<Quad>(expected));
    EXPECT_LE(fabsq(got - static_cast<Quad>(expected)), tol)
        << where << " gave " << quadToString(got, 20) << ", expected " << expected;
  }
}

// The result code of the operation as a node over two (or one) controlling
// variables, in precision T: E_FPERROR exactly when the value is +infinity.
template <class T, class Impl>
std::int32_t codeThroughNode(const Impl& impl, std::int32_t kind, std::initializer_list<double> operands) {
  // The pool is local, so the nodes are used only within this call and just the code leaves it.
  ParserState pool;
  INPparseNode* node = pool.newNode();
  node->kind = kind;
  INPparseNode* slots[2] = {nullptr, nullptr};
  int i = 0;
  // There is room for two operands at most. Operand k gets variable index k, which matches its
  // place in `values` below.
  for (std::size_t k = 0; k < operands.size(); ++k) {
    slots[k] = pool.newNode();
    slots[k]->kind = ControlVariable;
    slots[k]->index = i++;
  }
  node->left = slots[0];
  // A Call1 node has one operand, so its right side stays as newNode() left it.
  if (kind != Call1)
    node->right = slots[1];
  // The implementations come straight from `impl`, not from a lookup by kind. The binary suite
  // relies on this: it passes Add for each row, so implPow, for example, runs inside an Add node.
  node->implDouble = toAnyImpl(impl.implDouble);
  node->implExtended = toAnyImpl(impl.implExtended);
  node->implQuad = toAnyImpl(impl.implQuad);
  // The context keeps a bare pointer into this vector. It must be filled before data() is taken,
  // since push_back can move the elements, and it must live until the evaluation is done.
  std::vector<T> values;
  for (double v : operands)
    values.push_back(static_cast<T>(v));
  EvalContext context;
  context.values = values.data();
  T out = 0;
  // The value in `out` is dropped on purpose of this helper's contract: the run functions above
  // check values, this one only the code.
  return evaluateNodeAs(node, &out, context);
}

// Clamped results are finite and give 0 even when they raise the flag: 1/0 yields 1e30, the flag
// and code 0, whereas acos(2) yields +infinity and E_FPERROR. NaN and -infinity give 0 as well.
std::int32_t expectedCode(double value) { return std::isinf(value) && value > 0 ? E_FPERROR : 0; }

// One row is run in three precisions, so it may only state a result on which they agree. Cases
// where the precisions differ belong in the PrecisionRules tests.
struct BinaryCase {
  const char* name;
  const BinaryImpl* impl;
  double a, b;
  double expected;
  // A limited result does not imply a flag: 1e20/1e-20 is cut to 1e30 with the flag by implDiv,
  // but to 1e9 without it by implAltDiv.
  bool flag;
  // Comes last so that most rows can omit it. The row digor(2.15,0) needs the wider one: its
  // closed form is 5 - 2.5 = 2.5, and InexactTol allows 5e-14 around that.
  double tol = RelTol;
};

// Expected values from the closed forms of the rules; flags as the rules set them.
const BinaryCase binaryCases[] = {
    {"1||0", &implOrOr, 1, 0, 1, false},
    {"0||0", &implOrOr, 0, 0, 0, false},
    {"NaN||0 (NaN is true)", &implOrOr, NaN, 0, 1, false},
    {"1^^1", &implXorXor, 1, 1, 0, false},
    {"1^^0", &implXorXor, 1, 0, 1, false},
    {"2&&3", &implAndAnd, 2, 3, 1, false},
    {"2&&0", &implAndAnd, 2, 0, 0, false},
    {"1==1", &implEq, 1, 1, 1, false},
    {"NaN==NaN", &implEq, NaN, NaN, 0, false},
    {"NaN!=NaN", &implNe, NaN, NaN, 1, false},
    {"1<2", &implLt, 1, 2, 1, false},
    {"NaN<2", &implLt, NaN, 2, 0, false},
    {"1>2", &implGt, 1, 2, 0, false},
    {"2<=2", &implLe, 2, 2, 1, false},
    {"1>=2", &implGe, 1, 2, 0, false},
    {"1+2", &implAdd, 1, 2, 3, false},
    {"1e308+1e308 clamps", &implAdd, 1e308, 1e308, 1e308, true},
    {"-1e308-1e308 clamps keeping the sign", &implSub, -1e308, 1e308, -1e308, true},
    {"-1e200*1e200 clamps keeping the sign", &implMul, -1e200, 1e200, -1e308, true},
    {"1e200*1e200 clamps", &implMul, 1e200, 1e200, 1e308, true},
    {"NaN+1 passes without flag", &implAdd, NaN, 1, NaN, false},
    {"3*4", &implMul, 3, 4, 12, false},
    {"5-7", &implSub, 5, 7, -2, false},
    {"1/4", &implDiv, 1, 4, 0.25, false},
    {"1/0 without circuit", &implDiv, 1, 0, 1e30, true},
    {"-1/0 without circuit", &implDiv, -1, 0, -1e30, true},
    {"0/0 is 1", &implDiv, 0, 0, 1, false},
    {"1e20/1e-20 clamps", &implDiv, 1e20, 1e-20, 1e30, true},
    {"-1e20/1e-20 clamps", &implDiv, -1e20, 1e-20, -1e30, true},
    {"NaN/0 is -1e30", &implDiv, NaN, 0, -1e30, true},
    {"1/NaN passes", &implDiv, 1, NaN, NaN, false},
    {"second / 1e20/1e-20", &implAltDiv, 1e20, 1e-20, 1e9, false},
    {"second / -1e20/1e-20", &implAltDiv, -1e20, 1e-20, -1e9, false},
    {"second / 1/0", &implAltDiv, 1, 0, 1e9, false},
    {"second / -1/0", &implAltDiv, -1, 0, -1e9, false},
    {"second / 0/0", &implAltDiv, 0, 0, 1, false},
    {"second / 3/4", &implAltDiv, 3, 4, 0.75, false},
    {"(-8)^(1/3) flags", &implPow, -8, 1.0 / 3, 0, true},
    {"(-2)^3", &implPow, -2, 3, -8, false},
    {"2^10", &implPow, 2, 10, 1024, false},
    {"2^-1", &implPow, 2, -1, 0.5, false},
    {"4^0.5", &implPow, 4, 0.5, 2, false},
    {"0^0", &implPow, 0, 0, 1, false},
    {"0^-1", &implPow, 0, -1, E100, false},
    {"0^2", &implPow, 0, 2, 0, false},
    {"10^101 limited", &implPow, 10, 101, E100, false},
    {"(-10)^101 flags", &implPow, -10, 101, 0, true},
    {"(-2)^9e15 flags", &implPow, -2, 9e15, 0, true},
    {"NaN^2 flags", &implPow, NaN, 2, 0, true},
    {"2^NaN", &implPow, 2, NaN, NaN, false},
    {"powalt(0,-1)", &implPowAlt, 0, -1, 0, false},
    {"powalt(2,3)", &implPowAlt, 2, 3, 8, false},
    {"powalt(-8,1/3) flags", &implPowAlt, -8, 1.0 / 3, 0, true},
    {"atan2(0,0)", &implAtan2, 0, 0, 0, false},
    {"atan2(1,1)", &implAtan2, 1, 1, Pi / 4, false},
    {"atan2(1,0)", &implAtan2, 1, 0, Pi / 2, false},
    {"max(1,2)", &implMax, 1, 2, 2, false},
    {"max(NaN,2)", &implMax, NaN, 2, 2, false},
    {"max(2,NaN)", &implMax, 2, NaN, NaN, false},
    {"min(1,2)", &implMin, 1, 2, 1, false},
    {"min(NaN,2)", &implMin, NaN, 2, 2, false},
    {"min(2,NaN)", &implMin, 2, NaN, NaN, false},
    {"digor(0,0)", &implSmoothOr, 0, 0, 0, false},
    {"digor(2.15,0)", &implSmoothOr, 2.15, 0, 5 - 0.05 * 0.1 * 5 / 0.01, false, InexactTol},
    {"digor(3,0)", &implSmoothOr, 3, 0, 5, false},
    {"digand(5,5)", &implSmoothAnd, 5, 5, 5, false},
    {"digand(5,0)", &implSmoothAnd, 5, 0, 0, false},
    {"digand(2.15,5)", &implSmoothAnd, 2.15, 5, 0.05 * 0.1 * 5 / 0.01, false, InexactTol},
    {"lnexp_1(0,1)", &implLnExp1, 0, 1, std::numbers::ln2, false},
    {"lnexp_1(100,1)", &implLnExp1, 100, 1, 100, false},
    {"d_lnexp_1(0,1)", &implDLnExp1, 0, 1, 0.5, false},
    {"d_lnexp_1(100,1)", &implDLnExp1, 100, 1, 1, false},
};

class BinaryImplTest : public ::testing::TestWithParam<BinaryCase> {};

// Each row is checked twice over: through an evaluated node for the result code, then by direct
// calls for value and flag.
TEST_P(BinaryImplTest, ValueFlagAndCodeInEveryPrecision) {
  const BinaryCase& c = GetParam();
  // The precision is named explicitly because it cannot be deduced from the arguments. No row in
  // binaryCases expects infinity, so the expected code is 0 throughout this suite.
  EXPECT_EQ(codeThroughNode<double>(*c.impl, Add, {c.a, c.b}), expectedCode(c.expected)) << c.name;
  EXPECT_EQ(codeThroughNode<Real80>(*c.impl, Add, {c.a, c.b}), expectedCode(c.expected)) << c.name;
  EXPECT_EQ(codeThroughNode<Quad>(*c.impl, Add, {c.a, c.b}), expectedCode(c.expected)) << c.name;
  // The order must match `precisions` below, which labels the failures by the same subscript.
  const Result results[] = {runDouble(*c.impl, c.a, c.b), runExtended(*c.impl, c.a, c.b), runQuad(*c.impl, c.a, c.b)};
  const char* precisions[] = {"double", "80-bit", "binary128"};
  for (int p = 0; p < 3; ++p) {
    const std::string where = std::string(c.name) + " in " + precisions[p];
    expectValue(results[p].value, c.expected, where, c.tol);
    EXPECT_EQ(results[p].flag, c.flag) << where;
  }
}

// Instances are numbered by their position in the table, so a row inserted in the middle renumbers
// the ones after it. The row's name in the failure message is the steadier guide.
INSTANTIATE_TEST_SUITE_P(Operators, BinaryImplTest, ::testing::ValuesIn(binaryCases));

// The counterpart of BinaryCase for one operand, under the same rule that a row must hold in the
// three precisions.
struct UnaryCase {
  const char* name;
  const UnaryImpl* impl;
  double x;
  // Arguments outside the domain of acos, asin and acosh expect +infinity whatever their sign:
  // asin(-2) is +Inf, not -Inf.
  double expected;
  bool flag;
  double tol = RelTol;
};

// Several points are picked for simple closed forms: asinh(0.75) = ln(0.75 + 1.25) = ln 2, and
// atanh(0.6) = ln(1.6/0.4)/2 = ln 2. The square root works on the magnitude, so its slope changes
// sign with x: at -4 it is -1/(2*2) = -0.25.
const UnaryCase unaryCases[] = {
    {"abs(-3)", &implAbs, -3, 3, false},
    {"acos(0.5)", &implAcos, 0.5, Pi / 3, false},
    {"acos(2) is +inf", &implAcos, 2, Inf, false},
    {"acos(-1)", &implAcos, -1, Pi, false},
    {"asin(0.5)", &implAsin, 0.5, Pi / 6, false},
    {"asin(-2) is +inf", &implAsin, -2, Inf, false},
    {"atan(1)", &implAtan, 1, Pi / 4, false},
    {"asinh(0.75)", &implAsinh, 0.75, std::log(2.0), false},
    {"asinh(-0.75)", &implAsinh, -0.75, -std::log(2.0), false},
    {"acosh(1.25)", &implAcosh, 1.25, std::log(2.0), false},
    {"acosh(0.5) is +inf", &implAcosh, 0.5, Inf, false},
    {"acosh(NaN) is +inf", &implAcosh, NaN, Inf, false},
    {"atanh(0.6)", &implAtanh, 0.6, std::log(2.0), false},
    {"atanh(1) flags", &implAtanh, 1, 40, true},
    {"atanh(-1) flags", &implAtanh, -1, -40, true},
    {"sin(pi/6)", &implSin, Pi / 6, 0.5, false},
    {"cos(0)", &implCos, 0, 1, false},
    {"tan(0)", &implTan, 0, 0, false},
    {"sinh(ln 2)", &implSinh, std::log(2.0), 0.75, false},
    {"cosh(ln 2)", &implCosh, std::log(2.0), 1.25, false},
    {"sinh(1000) is sinh(100)", &implSinh, 1000, std::sinh(100.0), false},
    {"cosh(-1000) is cosh(100)", &implCosh, -1000, std::cosh(100.0), false},
    {"tanh(25) is 1", &implTanh, 25, 1, false},
    {"tanh(-25) is -1", &implTanh, -25, -1, false},
    {"tanh(ln 2)", &implTanh, std::log(2.0), 0.6, false},
    {"exp(0)", &implExp, 0, 1, false},
    {"exp(1000) limited", &implExp, 1000, E100, true},
    {"ln(e)", &implLn, std::numbers::e, 1, false},
    {"ln(0)", &implLn, 0, -230.2585093, false},
    {"ln(-5)", &implLn, -5, -230.2585093, false},
    {"log(1000)", &implLog10, 1000, 3, false},
    {"log(0)", &implLog10, 0, -100, false},
    {"sgn(-2)", &implSgn, -2, -1, false},
    {"sgn(-0)", &implSgn, -0.0, 0, false},
    {"sgn(NaN)", &implSgn, NaN, 0, false},
    {"sqrt(-4) takes the magnitude", &implSqrt, -4, 2, false},
    {"sqrt(9)", &implSqrt, 9, 3, false},
    {"u(0)", &implStep, 0, 0, false},
    {"u(2)", &implStep, 2, 1, false},
    {"u(NaN)", &implStep, NaN, 0, false},
    {"uramp(-1)", &implURamp, -1, 0, false},
    {"uramp(2)", &implURamp, 2, 2, false},
    {"floor(-1.5)", &implFloor, -1.5, -2, false},
    {"-(3)", &implNegate, 3, -3, false},
    {"~(2.15)", &implSmoothNot, 2.15, 2.5, false, InexactTol},
    {"~(0)", &implSmoothNot, 0, 5, false},
    {"~(3)", &implSmoothNot, 3, 0, false},
    {"!0", &implNot, 0, 1, false},
    {"!NaN", &implNot, NaN, 0, false},
    {"window(2.15)", &implLogicWindow, 2.15, 1, false},
    {"window(3)", &implLogicWindow, 3, 0, false},
    {"window(NaN)", &implLogicWindow, NaN, 1, false},
    {"magfunc(0)", &implMagFunc, 0, 0, false},
    {"magfunc(1)", &implMagFunc, 1, 1 / std::tanh(1.0) - 1, false, InexactTol},
    {"lncosh(40)", &implLnCosh, 40, 40 - std::numbers::ln2, false},
    {"lncosh(-40)", &implLnCosh, -40, 40 - std::numbers::ln2, false},
    {"lncosh(0)", &implLnCosh, 0, 0, false},
    {"_divzero(0)", &implDivZero, 0, 0, false},
    {"_divzero(-2)", &implDivZero, -2, -1e30, false},
    {"_divzero(NaN)", &implDivZero, NaN, 1e30, false},
    {"copy(7)", &implCopy, 7, 7, false},
    {"ddt reaching evaluation", &implZeroValued, 7, 0, false},
    // Slopes.
    {"sqrt slope at 4", &implSqrtSlope, 4, 0.25, false},
    {"sqrt slope at -4", &implSqrtSlope, -4, -0.25, false},
    {"sqrt slope at 0", &implSqrtSlope, 0, 0, false},
    {"sqrt slope at NaN", &implSqrtSlope, NaN, 0, false},
    {"magfunc slope at 0", &implMagFuncSlope, 0, 1.0 / 3, false},
};

class UnaryImplTest : public ::testing::TestWithParam<UnaryCase> {};

// The same checks as for two operands, with Call1 as the kind so that the node gets a left operand
// only. Here some rows do expect E_FPERROR.
TEST_P(UnaryImplTest, ValueFlagAndCodeInEveryPrecision) {
  const UnaryCase& c = GetParam();
  EXPECT_EQ(codeThroughNode<double>(*c.impl, Call1, {c.x}), expectedCode(c.expected)) << c.name;
  EXPECT_EQ(codeThroughNode<Real80>(*c.impl, Call1, {c.x}), expectedCode(c.expected)) << c.name;
  EXPECT_EQ(codeThroughNode<Quad>(*c.impl, Call1, {c.x}), expectedCode(c.expected)) << c.name;
  // Without levels the calls use the default ones, on which the rows for ~ and window depend.
  const Result results[] = {runDouble(*c.impl, c.x), runExtended(*c.impl, c.x), runQuad(*c.impl, c.x)};
  const char* precisions[] = {"double", "80-bit", "binary128"};
  for (int p = 0; p < 3; ++p) {
    const std::string where = std::string(c.name) + " in " + precisions[p];
    expectValue(results[p].value, c.expected, where, c.tol);
    EXPECT_EQ(results[p].flag, c.flag) << where;
  }
}

INSTANTIATE_TEST_SUITE_P(Functions, UnaryImplTest, ::testing::ValuesIn(unaryCases));

// Slopes against a central difference of the value function in binary128.
struct SlopeCase {
  const char* name;
  const UnaryImpl* value;
  // Must be the derivative of the function in `value`; the test has no other link between the two.
  const UnaryImpl* slope;
  // The function has to be smooth around x, as it is sampled on both sides. The square root of the
  // magnitude has a kink at 0, so that point is covered by a fixed value in unaryCases instead.
  double x;
};

// The point -0.3 covers the mirrored branch of the square root. For magfunc, 0.02 and 0.07 lie on
// either side of 0.05, the limit of the series tested in MagFuncSlope.
const SlopeCase slopeCases[] = {
    {"sqrt at 2", &implSqrt, &implSqrtSlope, 2},
    {"sqrt at -0.3", &implSqrt, &implSqrtSlope, -0.3},
    {"magfunc at 0.02", &implMagFunc, &implMagFuncSlope, 0.02},
    {"magfunc at 0.07", &implMagFunc, &implMagFuncSlope, 0.07},
    {"magfunc at -1.5", &implMagFunc, &implMagFuncSlope, -1.5},
};

class SlopeTest : public ::testing::TestWithParam<SlopeCase> {};

TEST_P(SlopeTest, MatchesCentralDifference) {
  const SlopeCase& c = GetParam();
  // A step this small needs binary128: the error of the formula is of order h squared, about
  // 1e-24, and rounding adds about 1e-22. In double, rounding alone would add about 1e-4.
  const Quad h = 1e-12Q;
  EvalContext context;
  // x is the table's double widened exactly, so the later call in double evaluates the slope at
  // the same point.
  Quad x = c.x, up = 0, down = 0, slope = 0;
  Quad xu = x + h, xd = x - h;
  // The three calls share one context, since this test does not look at the overflow flag.
  c.value->implQuad(&up, &xu, context);
  c.value->implQuad(&down, &xd, context);
  c.slope->implQuad(&slope, &x, context);
  // The difference is taken before narrowing to double, because its leading digits cancel. For
  // sqrt at 2, up - down is about 7.07e-13, and dividing by 2e-12 gives the slope 0.35355.
  const double numeric = static_cast<double>((up - down) / (2 * h));
  // The series branches of magfunc are good to about 1e-9 near their limits.
  EXPECT_NEAR(static_cast<double>(slope), numeric, 1e-8 * std::fabs(numeric)) << c.name;
  // In double, 1/x^2 and coth^2 x cancel to a few parts in 1e13 near x = 0.05.
  EXPECT_NEAR(runDouble(*c.slope, c.x).value, static_cast<double>(slope), 1e-12 * std::fabs(numeric)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Slopes, SlopeTest, ::testing::ValuesIn(slopeCases));

// The function under test is the slope of a^b with respect to a, b * a^(b-1). The edges come from
// the inner power: its exponent is b - 1, so b = 4/3 on a negative base leaves the fractional
// exponent 1/3, which gives 0 and the flag.
TEST(PowerSlope, ValueEdgesAndFlag) {
  struct Case {
    double a, b, expected;
    bool flag;
  } cases[] = {
      {2, 3, 12, false},        // 3 * 2^2
      {0, 0, 0, false},         //
      {0, 1, 1, false},         // b when a = 0 and b - 1 = 0
      {4, 1.5, 3, false},       // 1.5 * 4^0.5
      {-8, 4.0 / 3, 0, true},   // negative base, fractional b - 1
      {0, 0.5, 0.5 * E100, false}, // 0^(-0.5) is limited to 1e100
  };
  for (const Case& c : cases) {
    const std::string where = "powslope(" + std::to_string(c.a) + "," + std::to_string(c.b) + ")";
    // The three results go through the same checks; the message names only the operands, not the
    // precision that failed.
    for (const Result& r : {runDouble(implPowDerivative, c.a, c.b), runExtended(implPowDerivative, c.a, c.b),
                            runQuad(implPowDerivative, c.a, c.b)}) {
      expectValue(r.value, c.expected, where);
      EXPECT_EQ(r.flag, c.flag) << where;
    }
  }
}

// nextafter gives the largest double below 0.05, so the two calls sit as close as possible on
// either side of the limit. A jump between the series and the closed form would show up here.
TEST(MagFuncSlope, ContinuousAtSeriesLimit) {
  const double below = runDouble(implMagFuncSlope, std::nextafter(0.05, 0.0)).value;
  const double at = runDouble(implMagFuncSlope, 0.05).value;
  // The slope of coth x - 1/x expands to 1/3 - x^2/15 + ..., which at 0.05 is 0.3333333 -
  // 0.0001667 = 0.3331667. The next term adds about 7e-8, within the tolerance.
  EXPECT_NEAR(below, 0.3331667, 1e-7);
  EXPECT_NEAR(at, 0.3331667, 1e-7);
}

// The rules that differ between the precisions.
TEST(PrecisionRules, LnExpThresholdIsFortyFortyFiveAndEighty) {
  // d_lnexp_1(42, 1): 42 - ln 1 exceeds the double threshold only.
  EXPECT_EQ(runDouble(implDLnExp1, 42, 1).value, 1);
  // The exact value is 1/(1 + e^-42), or 1 - e^-42 up to a term of order e^-84. With e^-42 near
  // 5.7e-19, a double cannot tell it from 1, but the wider formats can.
  const Quad expected = 1 - expq(-42);
  // The error is divided by e^-42, since a plain comparison with 1 would hide a missing small
  // term. The 80-bit spacing just below 1 is 5.4e-20, so rounding alone can cost about 0.05 of
  // that term; hence the loose 0.1.
  EXPECT_NEAR(static_cast<double>((runExtended(implDLnExp1, 42, 1).value - expected) / expq(-42)), 0, 0.1);
  EXPECT_NEAR(static_cast<double>((runQuad(implDLnExp1, 42, 1).value - expected) / expq(-42)), 0, 1e-12);
  // 50 exceeds the 80-bit threshold too, but not the binary128 one.
  EXPECT_EQ(runExtended(implDLnExp1, 50, 1).value, 1);
  // e^-50 is about 1.9e-22, too small for 80-bit next to 1 but well within binary128, so a result
  // of exactly 1 would mean that the shortcut was taken too early.
  EXPECT_LT(runQuad(implDLnExp1, 50, 1).value, 1);
  // lnexp_1(42, 1) is exactly 42 in double, ln(e^42 + 1) in binary128.
  EXPECT_EQ(runDouble(implLnExp1, 42, 1).value, 42);
  // ln(e^42 + 1) = 42 + ln(1 + e^-42), so what remains above 42, measured in units of e^-42, must
  // be 1.
  EXPECT_NEAR(static_cast<double>((runQuad(implLnExp1, 42, 1).value - 42) / expq(-42)), 1, 1e-12);
}

// In double, a NaN operand comes out as the upper limit: sinh(100), cosh(100) or 1e9. The wide
// precisions pass the NaN on. The tables cannot hold these cases, as a row has one expected value
// for the three precisions.
TEST(PrecisionRules, DoubleTurnsNaNIntoUpperLimit) {
  expectValue(runDouble(implSinh, NaN).value, std::sinh(100.0), "double sinh(NaN)");
  expectValue(runDouble(implCosh, NaN).value, std::cosh(100.0), "double cosh(NaN)");
  expectValue(runDouble(implAltDiv, NaN, 1).value, 1e9, "double second /(NaN,1)");
  for (const Result& r : {runExtended(implSinh, NaN), runQuad(implSinh, NaN), runExtended(implCosh, NaN),
                          runQuad(implCosh, NaN), runExtended(implAltDiv, NaN, 1), runQuad(implAltDiv, NaN, 1)})
    EXPECT_TRUE(isnanq(r.value));
}

// Zero and negative zero compare equal, so expectValue() cannot see this difference and the sign
// bit is read directly. The cast to double keeps the sign of a zero.
TEST(PrecisionRules, QuadAbsKeepsNegativeZero) {
  EXPECT_FALSE(std::signbit(static_cast<double>(runDouble(implAbs, -0.0).value)));
  EXPECT_FALSE(std::signbit(static_cast<double>(runExtended(implAbs, -0.0).value)));
  EXPECT_TRUE(signbitq(runQuad(implAbs, -0.0).value));
}

TEST(PrecisionRules, DoubleSumIsTestedBeforeRounding) {
  // DBL_MAX + DBL_MAX overflows double but not 80-bit: clamped, not infinite.
  const Result r = runDouble(implAdd, DBL_MAX, DBL_MAX);
  EXPECT_EQ(static_cast<double>(r.value), 1e308);
  EXPECT_TRUE(r.flag);
  // The clamp value is the double 1e308 in the wide precisions too.
  EXPECT_EQ(runQuad(implMul, 1e300, 1e300).value, static_cast<Quad>(1e308));
  // The product, about -1e600, is finite in 80-bit, so it is the clamping rule that acts here and
  // not the format's own overflow. The cast starts from the double 1e308, because an 80-bit
  // literal would be a slightly different number and break the exact comparison.
  EXPECT_EQ(runExtended(implMul, -1e300, 1e300).value, -static_cast<Real80>(1e308));
}

// The operand 1.5 lies midway between the thresholds 1 and 2, so each input counts one half. With
// a swing of 3.3 - 0.3 = 3, the inverter gives 0.3 + 0.5 * 3 = 1.8, and the conjunction multiplies
// the halves to give 0.3 + 0.25 * 3 = 1.05.
TEST(LogicLevels, SmoothLogicFollowsTheContextLevels) {
  // The context receives only the address of this object, so it has to stay alive during the
  // calls.
  LogicLevels levels;
  levels.threshLow = 1.0;
  levels.threshHigh = 2.0;
  levels.high = 3.3;
  levels.low = 0.3;
  for (const Result& r : {runDouble(implSmoothNot, 1.5, &levels), runExtended(implSmoothNot, 1.5, &levels),
                          runQuad(implSmoothNot, 1.5, &levels)})
    expectValue(r.value, 0.3 + 0.5 * 3.0, "~(1.5)");
  for (const Result& r : {runDouble(implSmoothAnd, 1.5, 1.5, &levels), runQuad(implSmoothAnd, 1.5, 1.5, &levels)})
    expectValue(r.value, 0.3 + 0.25 * 3.0, "digand(1.5,1.5)");
  // Both inputs lie below the lower threshold, so the result is the low level itself, 0.3 and not
  // 0.
  expectValue(runDouble(implSmoothOr, 0.5, 0.5, &levels).value, 0.3, "digor(0.5,0.5)");
  // 2.15 is inside the window with the default levels, where unaryCases expects 1, but above the
  // upper threshold of 2 set here. A function that ignored the context's levels would fail.
  expectValue(runDouble(implLogicWindow, 2.15, &levels).value, 0, "window(2.15)");
}

TEST(ImplLookup, EveryOperatorKindAndBuiltinIdHasItsImplementation) {
  for (int kind : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 54, 55, 56, 60, 61, 62, 66, 91, 92, 93})
    EXPECT_NE(findBinaryImpl(kind), nullptr) << kind;
  // Comparing addresses pins these two numbers to their implementations; the loop above would not
  // notice if they were swapped.
  EXPECT_EQ(findBinaryImpl(91), &implSmoothOr);
  EXPECT_EQ(findBinaryImpl(92), &implSmoothAnd);
  // A number without a binary implementation gives null rather than a fallback.
  EXPECT_EQ(findBinaryImpl(17), nullptr);
  EXPECT_EQ(findBinaryImpl(25), nullptr);
  // The range is checked in both directions: 47 must have no implementation, so giving it one
  // fails the test just as losing another would.
  for (int id = 27; id <= 53; ++id)
    EXPECT_EQ(findUnaryImpl(id) != nullptr, id != 47) << id;
  for (int id : {57, 58, 59, 64, 65, 90, 96})
    EXPECT_NE(findUnaryImpl(id), nullptr) << id;
  // Binary kinds and function ids are looked up separately: 54 has a binary implementation in the
  // list above but no unary one.
  EXPECT_EQ(findUnaryImpl(54), nullptr);
}

} // namespace

}  // namespace expr_operator_test
