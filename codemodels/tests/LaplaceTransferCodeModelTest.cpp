// The code model "s_xfer" in a circuit: coefficients and Laplace text give
// the same filter; operating point, AC and transient against closed forms
// in the three precisions; initial conditions, offset, denormalisation; and
// the messages of the texts and coefficient arrays it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "codemodels/tests/CodeModelTestCircuit.h"

using namespace passive_test;
using namespace code_model_test;

namespace laplace_transfer_code_model_test {

// A model parameter: a number, an array, or a text.
using Value = std::variant<double, std::vector<double>, std::string>;

int setModelValue(PassiveCircuit& c, DEVmodel* model, const char* name, const Value& value) {
  IFparamValue v;
  if (const double* x = std::get_if<double>(&value)) {
    v.setReal(*x);
  } else if (const auto* xs = std::get_if<std::vector<double>>(&value)) {
    RefArray<double> vector(xs->size());
    for (std::size_t k = 0; k < xs->size(); ++k)
      vector[k] = (*xs)[k];
    v.setRealVector(vector);
  } else {
    v.setString(std::get<std::string>(value).c_str());
  }
  return devif_SetModelParam(c, &PassiveCircuit::database(), name, model, &v, -1);
}

// v1 (node in) -- a1 -- node out, loaded by 1 kOhm; a voltage output.
struct TransferCircuit {
  TransferCircuit(PassiveCircuit& c, std::vector<std::pair<const char*, Value>> params, int outputType = MIF_VOLTAGE) {
    source = c.voltageSource("v1", "in", "0", 0.0, 1.0);
    c.set(c.add("Resistor", "r1", {"out", "0"}), "resistance", 1e3);
    DEVmodel* model = c.model(s_xfer_info.name, "m1");
    for (const auto& [name, value] : params)
      EXPECT_EQ(setModelValue(c, model, name, value), OK) << name;
    instance = addCodeModel(c, model, "a1", {{{MIF_VOLTAGE, "in", "0"}}, {{outputType, "out", "0"}}});
  }
  DEVinstance* source;
  MIFinstance* instance;
};

// 1 / (1 + s tau) as arrays and as text, in the three precisions: the step
// response follows the discrete scheme of the first-order lag exactly.
TEST(LaplaceTransferCodeModel, FirstOrderStepResponseFromArraysAndText) {
  constexpr double tau = 1e-3, h = 1e-5, gain = 2.0;
  const std::vector<std::vector<std::pair<const char*, Value>>> forms = {
      {{"num_coeff", std::vector<double>{1}}, {"den_coeff", std::vector<double>{tau, 1}}, {"gain", gain}},
      {{"laplace", std::string("1/(1+s*1m)")}, {"gain", gain}},
      // 1 / (1 + s / 1000) written with normalised coefficients.
      {{"num_coeff", std::vector<double>{1}}, {"den_coeff", std::vector<double>{1, 1}},
       {"denormalized_freq", 1e3}, {"gain", gain}}};
  for (std::size_t form = 0; form < forms.size(); ++form)
    for (int conv : {0, 3, 5})
      for (int order : {1, 2}) {
        SCOPED_TRACE("form " + std::to_string(form) + " conv " + std::to_string(conv) + " order " +
                     std::to_string(order));
        PassiveCircuit c(conv);
        TransferCircuit t(c, forms[form]);
        ASSERT_EQ(c.setup(), OK);
        ASSERT_EQ(c.transientOperatingPoint(), OK);
        EXPECT_NEAR(c.v("out"), 0.0, 1e-15);
        c.beginTransient();
        source(t.source).value = 1.0;
        for (int n = 1; n <= 200; ++n) {
          ASSERT_EQ(c.step(h, n == 1, n == 1 ? 1 : order), OK) << n;
          ASSERT_NEAR(c.v("out"), gain * discreteStepResponse(n, h, tau, order), 1e-12) << n;
        }
        EXPECT_TRUE(c.errors().empty());
      }
}

// w0^2 / (s^2 + 2 zeta w0 s + w0^2): the step response approaches the
// continuous closed form as the step shrinks; the three precisions agree.
TEST(LaplaceTransferCodeModel, SecondOrderStepResponse) {
  const double w0 = 1e4, zeta = 0.25, h = 2e-7;
  const double wd = w0 * std::sqrt(1 - zeta * zeta);
  const auto closed = [&](double t) {
    return 1 - std::exp(-zeta * w0 * t) * (std::cos(wd * t) + zeta / std::sqrt(1 - zeta * zeta) * std::sin(wd * t));
  };
  std::vector<double> first;
  for (int conv : {0, 3, 5}) {
    SCOPED_TRACE("conv " + std::to_string(conv));
    PassiveCircuit c(conv);
    TransferCircuit t(c, {{"laplace", std::string("1/(1 + s*50u + s^2*10n)")}});
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.transientOperatingPoint(), OK);
    c.beginTransient();
    source(t.source).value = 1.0;
    std::vector<double> outputs;
    for (int n = 1; n <= 5000; ++n) {
      ASSERT_EQ(c.step(h, n == 1, n == 1 ? 1 : 2), OK) << n;
      outputs.push_back(c.v("out"));
      // The first step, backward Euler, takes the input step at time 0.
      if (n % 250 == 0) {
        EXPECT_NEAR(outputs.back(), closed(n * h), 2e-4) << n;
      }
    }
    if (first.empty())
      first = outputs;
    for (std::size_t k = 0; k < outputs.size(); ++k)
      ASSERT_NEAR(outputs[k], first[k], 1e-11) << k;
  }
}

// AC: gain * H(j w), against the closed forms of a low-pass, a high-pass and
// a second-order filter; the voltage output as a differential port as the
// LAPLACE source uses it.
TEST(LaplaceTransferCodeModel, AcResponse) {
  const double tau = 1e-3;
  const struct {
    std::vector<std::pair<const char*, Value>> params;
    std::complex<double> (*closed)(double w);
  } cases[] = {
      {{{"laplace", std::string("1/(1+s*1m)")}, {"gain", 3.0}},
       [](double w) { return 3.0 / std::complex<double>(1, w * 1e-3); }},
      {{{"num_coeff", std::vector<double>{tau, 0}}, {"den_coeff", std::vector<double>{tau, 1}}},
       [](double w) { return std::complex<double>(0, w * 1e-3) / std::complex<double>(1, w * 1e-3); }},
      {{{"laplace", std::string("1/(1 + s*50u + s^2*10n)")}},
       [](double w) { return 1e8 / std::complex<double>(1e8 - w * w, 2 * 0.25 * 1e4 * w); }},
  };
  for (const auto& k : cases)
    for (int outputType : {MIF_VOLTAGE, MIF_DIFF_VOLTAGE}) {
      SCOPED_TRACE("case " + std::to_string(&k - cases) + " output type " + std::to_string(outputType));
      PassiveCircuit c;
      TransferCircuit t(c, k.params, outputType);
      c->analysisMode = 3;
      ASSERT_EQ(c.setup(), OK);
      ASSERT_EQ(c.operatingPoint(), OK);
      for (double w : {10.0, 1e3, 1e4, 3e4, 1e6}) {
        ASSERT_EQ(c.acPoint(w), OK);
        const int n = c.node("out");
        const std::complex<double> got(static_cast<double>(c->rhs[n]), static_cast<double>(c->rhsImag[n]));
        const std::complex<double> expected = k.closed(w);
        EXPECT_NEAR(std::abs(got - expected), 0.0, 1e-12 * std::abs(expected) + 1e-15) << w;
      }
    }
}

// Operating points: the DC gain with the offset; with initial conditions the
// output is x0 * n0 whatever the input; a pure gain; and during the
// pseudo-transient start-up only the offset follows the ramp.
TEST(LaplaceTransferCodeModel, OperatingPoint) {
  const struct {
    std::vector<std::pair<const char*, Value>> params;
    double input;
    double output;
  } cases[] = {
      // 3 (s + 2) / (s^2 + 4 s + 8): DC gain 6 / 8, input 1.5 + 0.5.
      {{{"num_coeff", std::vector<double>{1, 2}}, {"den_coeff", std::vector<double>{1, 4, 8}}, {"gain", 3.0},
        {"in_offset", 0.5}},
       1.5, 2.0 * 0.75},
      // x0 = 2 (the last of int_ic) times n0 = 5, the input left aside.
      {{{"num_coeff", std::vector<double>{5}}, {"den_coeff", std::vector<double>{1, 3, 2}},
        {"int_ic", std::vector<double>{7, 2}}},
       1.0, 10.0},
      {{{"num_coeff", std::vector<double>{6}}, {"den_coeff", std::vector<double>{4}}, {"gain", 2.0}}, 0.5, 1.5},
  };
  for (const auto& k : cases)
    for (int conv : {0, 3, 5}) {
      SCOPED_TRACE("case " + std::to_string(&k - cases) + " conv " + std::to_string(conv));
      PassiveCircuit c(conv);
      TransferCircuit t(c, k.params);
      source(t.source).value = k.input;
      ASSERT_EQ(c.setup(), OK);
      ASSERT_EQ(c.operatingPoint(), OK);
      EXPECT_NEAR(c.v("out"), k.output, 1e-12);
    }
  PassiveCircuit c;
  TransferCircuit t(c, {{"laplace", std::string("2/(1+s)")}, {"in_offset", 1.0}});
  source(t.source).value = 3.0;
  c.options().ptaRampTime = 1.0;
  c->inPseudoTransient = true;
  c->resetTime();
  c->advanceTime(0.25);
  ASSERT_EQ(c.setup(), OK);
  ASSERT_EQ(c.operatingPoint(), OK);
  EXPECT_NEAR(c.v("out"), 2 * (3.0 + 0.25 * 1.0), 1e-12);
}

// Texts that cannot serve are reported at the model when set; coefficient
// arrays that cannot serve at the instance's first call, which then writes
// no output: the operating point runs on without the block.
TEST(LaplaceTransferCodeModel, RefusedTransferFunctions) {
  const struct {
    std::vector<std::pair<const char*, Value>> params;
    const char* message;
  } cases[] = {
      {{{"laplace", std::string("1/(1+s")}}, "Model m1: Unbalanced parentheses in Laplace expression"},
      {{{"laplace", std::string("1/(1+q)")}}, "Model m1: Syntax error in Laplace expression"},
      {{{"laplace", std::string("s^2/(1+s)")}},
       "Model m1: Numerator order must be equal or less than order of denominator"},
      {{{"laplace", std::string("1/(s+s^2)")}}, "Model m1: Denominator constant term may not be zero"},
      {{{"num_coeff", std::vector<double>{1, 0, 0}}, {"den_coeff", std::vector<double>{1, 1}}},
       "Laplace transfer block 'a1':\nNumerator coefficient array must be equal or less than size of denominator"},
      {{{"num_coeff", std::vector<double>{1}}, {"den_coeff", std::vector<double>{1, 0}}},
       "Laplace transfer block 'a1':\nDenominator constant term may not be zero"},
      // No denominator at all: the default array holds a single 0.
      {{{"num_coeff", std::vector<double>{1}}}, "Laplace transfer block 'a1':\nDenominator constant term may not be zero"},
  };
  for (const auto& k : cases)
    for (int conv : {0, 5}) {
      SCOPED_TRACE("case " + std::to_string(&k - cases) + " conv " + std::to_string(conv));
      PassiveCircuit c(conv);
      TransferCircuit t(c, k.params);
      source(t.source).value = 1.0;
      c.setup();
      EXPECT_EQ(c.operatingPoint(), OK);
      EXPECT_EQ(c.v("out"), 0.0);
      EXPECT_EQ(c.errors(), std::vector<std::string>{k.message});
    }
}

// A parameter set after the first operating point reloads the coefficients
// into the block made for the first sizes; arrays of other sizes no longer
// fit it and are refused.
TEST(LaplaceTransferCodeModel, ParametersSetLater) {
  const struct {
    const char* name;
    Value value;
    double output;
    const char* message;
  } cases[] = {
      {"gain", 3.0, 1.5, nullptr},
      {"den_coeff", std::vector<double>{1, 4}, 0.25, nullptr},
      {"num_coeff", std::vector<double>{2}, 1.0, nullptr},
      {"laplace", std::string("\"1/(4+s)\""), 0.25, nullptr}, // quoted as the netlist gives it
      {"num_coeff", std::vector<double>{1, 1}, 0.0,
       "Laplace transfer block 'a1':\nCoefficient array sizes may not change after setup"},
      {"den_coeff", std::vector<double>{1, 2, 2}, 0.0,
       "Laplace transfer block 'a1':\nCoefficient array sizes may not change after setup"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE("case " + std::to_string(&k - cases));
    PassiveCircuit c;
    TransferCircuit t(c, {{"num_coeff", std::vector<double>{1}}, {"den_coeff", std::vector<double>{1, 2}}});
    source(t.source).value = 1.0;
    ASSERT_EQ(c.setup(), OK);
    ASSERT_EQ(c.operatingPoint(), OK);
    EXPECT_NEAR(c.v("out"), 0.5, 1e-12);
    ASSERT_EQ(setModelValue(c, t.instance->model, k.name, k.value), OK);
    ASSERT_EQ(c.operatingPoint(), OK);
    EXPECT_NEAR(c.v("out"), k.output, 1e-12);
    EXPECT_EQ(c.errors(), k.message ? std::vector<std::string>{k.message} : std::vector<std::string>{});
  }
}

} // namespace laplace_transfer_code_model_test
