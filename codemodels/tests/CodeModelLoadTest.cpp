// The code-model load of every pair of input and output port types: the
// stamped Jacobian against differences of the loaded currents, the three
// precisions against each other, the AC stamp at zero frequency against the
// DC Jacobian, and where the inputs come from in each iteration phase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codemodels/tests/CodeModelTestCircuit.h"
#include "codemodels/tests/TestCodeModels.h"
#include "devices/tests/DeviceJacobianHarness.h"

using namespace passive_test;
using namespace code_model_test;
using namespace test_code_models;

namespace code_model_load_test {

struct PortPair {
  int input;
  int output;
};

// Each controlled-source form with single-ended and differential ports.
const PortPair kPairs[] = {
    {MIF_VOLTAGE, MIF_VOLTAGE},           {MIF_DIFF_VOLTAGE, MIF_DIFF_RESISTANCE}, // voltage controls voltage
    {MIF_CONDUCTANCE, MIF_CURRENT},       {MIF_DIFF_VOLTAGE, MIF_DIFF_CONDUCTANCE}, // voltage controls current
    {MIF_CURRENT, MIF_VOLTAGE},           {MIF_DIFF_CURRENT, MIF_DIFF_VOLTAGE},    // current controls voltage
    {MIF_CURRENT, MIF_DIFF_CURRENT},      {MIF_DIFF_CURRENT, MIF_CONDUCTANCE},     // current controls current
};

// Two inputs and one output of the pair's types, multiplier 2, on nodes of
// their own; the bias point of every equation.
struct PairCircuit {
  PairCircuit(PassiveCircuit& c, const PortPair& pair) {
    DEVmodel* model = c.model("test_cubic", "cubic1");
    instance = addCodeModel(c, model, "a1",
                            {{{pair.input, "1", "2"}, {pair.input, "3", "0"}}, {{pair.output, "4", "5"}}});
    EXPECT_EQ(c.set(instance, "$multiplier", 2.0), OK);
  }
  static std::vector<double> bias(PassiveCircuit& c) {
    const int n = c->solver->getSize(c->matrix);
    std::vector<double> x(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i)
      x[static_cast<std::size_t>(i)] = 0.7 - 0.3 * i;
    return x;
  }
  MIFinstance* instance;
};

std::string label(const PortPair& p) { return std::to_string(p.input) + " controls " + std::to_string(p.output); }

TEST(CodeModelLoad, JacobianMatchesDifferencesInEveryPrecision) {
  install(cubicModel());
  for (const PortPair& pair : kPairs)
    for (int incremental : {0, 1}) {
      SCOPED_TRACE(label(pair) + (incremental ? " incremental" : ""));
      std::vector<device_harness::Linearisation> byPrecision;
      for (int conv : {0, 3, 5}) {
        SCOPED_TRACE(conv);
        PassiveCircuit c(conv);
        c.options().enableIncrementalIteration = incremental;
        PairCircuit pc(c, pair);
        ASSERT_EQ(c.setup(), OK);
        const std::vector<double> x = PairCircuit::bias(c);
        if (!incremental)
          device_harness::expectJacobianMatchesDifferences(c, x, 1e-6);
        byPrecision.push_back(device_harness::linearise(c, x));
      }
      for (std::size_t k = 1; k < byPrecision.size(); ++k)
        for (int r = 1; r <= byPrecision[0].size; ++r) {
          EXPECT_NEAR(byPrecision[k].current[static_cast<std::size_t>(r)],
                      byPrecision[0].current[static_cast<std::size_t>(r)], 1e-13)
              << "row " << r << " precision " << k;
          for (int col = 1; col <= byPrecision[0].size; ++col)
            EXPECT_NEAR(byPrecision[k].g(r, col), byPrecision[0].g(r, col), 1e-13);
        }
    }
}

TEST(CodeModelLoad, AcStampAtZeroFrequencyIsTheJacobian) {
  install(cubicModel());
  for (const PortPair& pair : kPairs) {
    SCOPED_TRACE(label(pair));
    PassiveCircuit c;
    c->analysisMode = 3;
    PairCircuit pc(c, pair);
    ASSERT_EQ(c.setup(), OK);
    device_harness::expectAcStampAtZeroFrequencyIsTheJacobian(c, PairCircuit::bias(c));
  }
}

// A junction-initialisation iteration reads every input as 0; the first
// iteration of a time point reads the accepted input; later ones the solution.
TEST(CodeModelLoad, InputsFollowTheIterationPhase) {
  install(cubicModel());
  PassiveCircuit c;
  PairCircuit pc(c, {MIF_VOLTAGE, MIF_VOLTAGE});
  ASSERT_EQ(c.setup(), OK);
  const std::vector<double> x = PairCircuit::bias(c);
  const MIFport& first = *pc.instance->conn[0]->port[0];
  const double solution = x[1] - x[2];
  device_harness::linearise(c, x, LoadMode(1, 2));
  EXPECT_EQ(first.input.d, 0.0);
  device_harness::linearise(c, x, LoadMode(1, 1));
  EXPECT_EQ(first.input.d, solution);
  EXPECT_EQ(c->states[0][first.inputState], solution);
  c->states[1][first.inputState] = 0.25;
  device_harness::linearise(c, x, LoadMode(2, 5));
  EXPECT_EQ(first.input.d, 0.25);
}

} // namespace code_model_load_test
