// The expression-valued resistance: stamps against a fixed resistor, the
// Newton companion with and without incremental iteration, a
// voltage-dependent resistor in an operating point against closed form, and
// its messages and overflow handling.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "kernel/CktSymbolTable.h"
#include "kernel/expr/MonteCarloContext.h"
#include "kernel/expr/ParameterExpressionPasses.h"
#include "kernel/solver/CircuitElementAccess.h"
#include "devices/resistors/ResistanceExpression.h"
#include "devices/resistors/Resistor.h"
#include "devices/tests/PassiveTestCircuit.h"

using namespace passive_test;

namespace {

// A test device that loads the current of its ResistanceExpression between
// its two terminals: "XR", set up, bound and loaded through the real passes.
// Its parameter "r" takes an expression of circuit quantities as text, from
// which setup makes the current v(p,n)/(r).
struct ExprResInstance {
  DEVinstance gen;
  std::int32_t posNode;
  std::int32_t negNode;
  ResistanceExpression* expression;
  double scale;
  double current;
  const char* rText; // interned
};

ExprResInstance& exprRes(DEVinstance* instance) { return *reinterpret_cast<ExprResInstance*>(instance); }

// The expressions of the test's circuits; cleared when a circuit goes.
std::vector<std::unique_ptr<ResistanceExpression>>& ownedExpressions() {
  static std::vector<std::unique_ptr<ResistanceExpression>> owned;
  return owned;
}

constexpr int kRParam = 1;
const IFparamInfo kExprResParams[] = {{"r", kRParam, 0x2084, "PT_UNKNOWN", {}, -1, 0, 0, ""}};

int exprResParam(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue*) {
  if (id != kRParam || value->kind != IF_VALUE_STRING)
    return E_BADPARM;
  exprRes(instance).rText = CKTinternName(circuit, value->payload.text);
  return OK;
}

const char* nodeName(Circuit* circuit, int number) {
  CKTnode* node = nullptr;
  CKTfindNodeByNumber(circuit, &node, number);
  return node ? node->name : "";
}

int exprResSetup(DeviceMatrix, DEVmodel* models, Circuit* circuit, int*) {
  for (DEVmodel* model = models; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
      ExprResInstance& x = exprRes(instance);
      if (!x.expression && x.rText) {
        const std::string text = std::string("v(") + nodeName(circuit, x.posNode) + "," +
                                 nodeName(circuit, x.negNode) + ")/(" + x.rText + ")";
        YString message;
        ownedExpressions().push_back(
            std::make_unique<ResistanceExpression>(x.posNode, x.negNode, 2, text.c_str(), circuit, &message, 0));
        x.expression = ownedExpressions().back().get();
        x.scale = 1.0;
      }
      if (x.expression)
        x.expression->setup(circuit, instance);
    }
  return OK;
}

int exprResBind(Circuit* circuit, DEVinstance* instance, int phase) {
  return exprRes(instance).expression->registerMatrixEntries(circuit, instance, phase);
}

int exprResLoad(Circuit* circuit, DEVinstance* instance, int, const SPICEdev*) {
  ExprResInstance& x = exprRes(instance);
  return x.expression->evaluate(circuit, instance, x.scale, &x.current);
}

const char* const kTerms[] = {"p", "n"};

struct ExprResDevice : SPICEdev {
  ExprResDevice() {
    name = "XR";
    description = "XR";
    terms = 2;
    termNames = kTerms;
    instSize = sizeof(ExprResInstance);
    modelSize = sizeof(DEVmodel);
    numInstanceParms = 1;
    instanceParms = kExprResParams;
    DEVparam = exprResParam;
    DEVsetup = exprResSetup;
    DEVbindMatrix = exprResBind;
    DEVinstLoad = exprResLoad;
  }
};

// Enrols the device once, before the circuit is made: a circuit sizes its
// model lists by the device count at creation.
struct ExprResEnrolment {
  ExprResEnrolment() {
    static const bool enrolled = [] {
      static ExprResDevice device;
      PassiveCircuit::database().addDevice(&device);
      return true;
    }();
    (void)enrolled;
  }
};

// A circuit that owns the expressions of its "XR" instances.
class ExprCircuit : private ExprResEnrolment, public PassiveCircuit {
public:
  ~ExprCircuit() { ownedExpressions().clear(); }

  DEVinstance* resistance(const char* name, const char* p, const char* n, const char* text, double scale = 1.0,
                          double multiplier = 1.0) {
    DEVinstance* instance = add("XR", name, {p, n});
    ExprResInstance& x = exprRes(instance);
    instance->multiplier = multiplier;
    x.scale = scale;
    YString message;
    ownedExpressions().push_back(
        std::make_unique<ResistanceExpression>(x.posNode, x.negNode, 2, text, *this, &message, 0));
    x.expression = ownedExpressions().back().get();
    EXPECT_TRUE(message.isEmpty()) << message.str();
    return instance;
  }

  // A load at the given node voltages, after which cells and the right-hand
  // side hold what the devices stamped.
  int loadAt(std::initializer_list<std::pair<const char*, double>> voltages) {
    for (const auto& [name, value] : voltages)
      (*this)->solution[node(name)] = value;
    return loadCircuit(*this, 1, false, LoadMode(1, 1));
  }
  double cell(const char* row, const char* column) {
    return static_cast<double>(*devif_MakeElement(*this, node(row), node(column), 0, "probe"));
  }
  double rhs(const char* row) { return static_cast<double>((*this)->rhs[node(row)]); }
};

std::vector<std::string> errorTexts(Circuit* circuit) {
  std::vector<std::string> out;
  for (const YString& text : CKTgetErrorList(circuit)->errors.texts)
    out.push_back(text.str());
  return out;
}

// The current v(a,b)/R at a fixed R stamps what a resistor of R stamps, with
// the instance multiplier M applied by both.
TEST(ResistanceExpression, FixedValueStampsAsFixedResistor) {
  struct Case {
    double resistance;
    double multiplier;
  };
  for (const Case c : {Case{1e3, 1.0}, Case{47.0, 3.0}, Case{2.2e6, 0.5}}) {
    SCOPED_TRACE(c.resistance);
    PassiveCircuit fixed;
    DEVinstance* r = fixed.add("Resistor", "R1", {"a", "b"});
    fixed.set(r, "resistance", c.resistance);
    fixed.set(r, "acRes", c.resistance); // loads itself rather than in the batch
    r->multiplier = c.multiplier;
    ASSERT_EQ(fixed.setup(), OK);
    fixed->solution[fixed.node("a")] = 3.0;
    fixed->solution[fixed.node("b")] = 1.0;
    ASSERT_EQ(loadCircuit(fixed, 1, false, LoadMode(1, 1)), OK);

    ExprCircuit expression;
    const std::string text = "v(a,b)/(" + std::to_string(c.resistance) + ")";
    expression.resistance("X1", "a", "b", text.c_str(), 1.0, c.multiplier);
    ASSERT_EQ(expression.setup(), OK);
    ASSERT_EQ(expression.loadAt({{"a", 3.0}, {"b", 1.0}}), OK);

    const double g = c.multiplier / c.resistance;
    for (const auto& [row, column, sign] : {std::tuple{"a", "a", 1}, {"a", "b", -1}, {"b", "a", -1}, {"b", "b", 1}}) {
      const double want = static_cast<double>(*devif_MakeElement(fixed, fixed.node(row), fixed.node(column), 0, "p"));
      EXPECT_NEAR(want, sign * g, 1e-15 * g);
      EXPECT_NEAR(expression.cell(row, column), want, 1e-15 * g) << row << column;
    }
    // A linear current leaves no companion source.
    EXPECT_NEAR(expression.rhs("a"), 0.0, 1e-15);
    EXPECT_NEAR(expression.rhs("b"), 0.0, 1e-15);
  }
}

// f = v(a)^2 at v(a) = 3 with M = 2 and scale 0.5: the conductance M s f' = 6
// from a to b, and the companion source M s (f - v f') = -9, or M s f = 9
// when the iteration is incremental.
TEST(ResistanceExpression, NewtonCompanionWithAndWithoutIncrementalIteration) {
  for (const bool incremental : {false, true}) {
    SCOPED_TRACE(incremental);
    ExprCircuit c;
    c.options().enableIncrementalIteration = incremental;
    DEVinstance* x = c.resistance("X1", "a", "b", "v(a)*v(a)", 0.5, 2.0);
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.loadAt({{"a", 3.0}, {"b", 0.0}}), OK);
    EXPECT_DOUBLE_EQ(c.cell("a", "a"), 6.0);
    EXPECT_DOUBLE_EQ(c.cell("b", "a"), -6.0);
    const double source = incremental ? 9.0 : -9.0;
    EXPECT_DOUBLE_EQ(c.rhs("a"), -source);
    EXPECT_DOUBLE_EQ(c.rhs("b"), source);
    EXPECT_DOUBLE_EQ(exprRes(x).current, 4.5); // scale x f, without M
    EXPECT_DOUBLE_EQ(exprRes(x).expression->lastValue(), 9.0);
  }
}

// A constant expression has no controlling variables: no matrix entries, and
// the right-hand side alone receives M s f.
TEST(ResistanceExpression, ConstantExpressionLoadsOnlyTheRightHandSide) {
  ExprCircuit c;
  DEVinstance* x = c.resistance("X1", "a", "b", "1k", 0.5, 2.0);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.loadAt({}), OK);
  EXPECT_EQ(exprRes(x).expression->variableCount(), 0);
  EXPECT_DOUBLE_EQ(exprRes(x).current, 500.0);
  EXPECT_DOUBLE_EQ(c.rhs("a"), -1000.0);
  EXPECT_DOUBLE_EQ(c.rhs("b"), 1000.0);
}

// A resistor whose resistance grows with its voltage, R = 1k + 100 v, in
// series with 1 kOhm across 10 V: (10 - v)(1000 + 100 v) = 1000 v gives
// v^2 + 10 v - 100 = 0, v = 5(sqrt 5 - 1).
TEST(ResistanceExpression, VoltageDependentResistorInAnOperatingPoint) {
  for (const bool incremental : {false, true}) {
    SCOPED_TRACE(incremental);
    ExprCircuit c;
    c.options().enableIncrementalIteration = incremental;
    c.voltageSource("V1", "in", "0", 10.0);
    c.resistance("X1", "in", "mid", "v(in,mid)/(1000+100*v(in,mid))");
    DEVinstance* r = c.add("Resistor", "R1", {"mid", "0"});
    c.set(r, "resistance", 1e3);
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.operatingPoint(), OK);
    const double v = 5.0 * (std::sqrt(5.0) - 1.0);
    EXPECT_NEAR(c.v("in") - c.v("mid"), v, 1e-9);
    EXPECT_NEAR(c.v("mid"), 10.0 - v, 1e-9);
  }
}

// The same resistor given as a parameter expression: the parameter pass hands
// the text of an expression of circuit quantities to the parameter that
// takes such text, and the device makes its resistance expression from it.
TEST(ResistanceExpression, ParameterExpressionReachesTheDeviceAsText) {
  ExprCircuit c;
  c.voltageSource("V1", "in", "0", 10.0);
  DEVinstance* x = c.add("XR", "X1", {"in", "mid"});
  IFparamValue value;
  value.setExpression("1000+100*v(in,mid)");
  ASSERT_EQ(devif_SetInstanceParam(c, "r", x, &value, -1), OK);
  DEVinstance* r = c.add("Resistor", "R1", {"mid", "0"});
  c.set(r, "resistance", 1e3);
  MonteCarloContext nominal;
  EXPECT_TRUE(CKTevaluateInstanceExpressions(c, 1, 3, &nominal));
  ASSERT_NE(exprRes(x).rText, nullptr);
  EXPECT_STREQ(exprRes(x).rText, "1000+100*v(in,mid)");
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  EXPECT_NEAR(c.v("in") - c.v("mid"), 5.0 * (std::sqrt(5.0) - 1.0), 1e-9);
}

// The object without terminals yields values and never loads.
TEST(ResistanceExpression, WithoutTerminalsOnlyEvaluates) {
  ExprCircuit c;
  DEVinstance* x = c.resistance("X1", "a", "b", "1");
  ASSERT_EQ(c.setup(), OK);
  YString message;
  ResistanceExpression noise(-1, -1, 2, "v(a)*2", c, &message, 0);
  ASSERT_TRUE(message.isEmpty());
  noise.setup(c, x);
  ASSERT_EQ(noise.registerMatrixEntries(c, x, 2), OK);
  c->solution[c.node("a")] = 1.5;
  double value = 0;
  EXPECT_EQ(noise.evaluate(c, x, 2.0, &value), OK);
  EXPECT_DOUBLE_EQ(value, 6.0);
  ASSERT_EQ(noise.derivatives().size(), 1u);
  EXPECT_DOUBLE_EQ(noise.derivatives()[0], 2.0);
  for (int i = 0; i < c->nodeCount; ++i)
    EXPECT_EQ(c->rhs[i], 0) << i;
}

TEST(ResistanceExpression, Messages) {
  {
    ExprCircuit c;
    YString message;
    ResistanceExpression broken(1, 0, 2, "1+", c, &message, 0);
    EXPECT_FALSE(broken.parsed());
    EXPECT_EQ(message.str().rfind("error in resistance expression\n", 0), 0u) << message.str();
  }
  {
    // The unknown source is reported at setup; the instance still loads.
    ExprCircuit c;
    c.resistance("X1", "a", "0", "i(VX)*2+1");
    EXPECT_EQ(c.setup(), ER_GENERAL); // the circuit now holds an error
    const std::vector<std::string> errors = errorTexts(c);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Instance 'X1': unknown controlling source '", 0), 0u) << errors[0];
    ASSERT_EQ(c.loadAt({}), OK);
    EXPECT_DOUBLE_EQ(c.rhs("a"), -1.0);
  }
}

// An overflowing value is clamped and counted as non-convergence; the
// derivatives stay 0, so no cell changes and the right-hand side receives
// the value alone.
TEST(ResistanceExpression, OverflowCountsNonConvergenceAndLoadsTheValueOnly) {
  ExprCircuit c;
  DEVinstance* x = c.resistance("X1", "a", "0", "exp(v(a)*1000)", 1.0, 2.0);
  ASSERT_EQ(c.setup(), OK);
  c->solution[c.node("a")] = 1.0;
  c->nonConvergedCount = 0;
  double value = 0;
  EXPECT_EQ(exprRes(x).expression->evaluate(c, x, 1.0, &value), OK);
  EXPECT_EQ(c->nonConvergedCount, 1);
  EXPECT_NEAR(value, 1e100, 1e88); // the exponential's limit
  EXPECT_EQ(c.cell("a", "a"), 0.0);
  EXPECT_DOUBLE_EQ(c.rhs("a"), -2.0 * value);
}

} // namespace
