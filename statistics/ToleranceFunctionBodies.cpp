// The bodies of the tolerance functions that netlist expressions call
// ("gauss", "unif", "WC" and their lot and exponential forms; "gausslim",
// "gausssigma", "wc2", "unif2" and forms; the draws of the custom
// distributions), installed into the expression engine at start-up. Every call
// makes its draw first, then takes the value of its random variable.
#include <cmath>
#include <limits>

#include "kernel/MonteCarloGenerator.h"
#include "kernel/expr/MonteCarloContext.h"
#include "kernel/expr/StatisticalServices.h"
#include "analysis/job/JobParameterPasses.h"
#include "statistics/RandomVariables.h"

namespace {

enum class Draw { Gauss, Uniform, Sign };

struct TwoArgumentForm {
  const char* distribution;
  bool lot;
  Draw draw;
  bool exponential;
};

// In the order of TwoArgumentTolerance.
constexpr TwoArgumentForm kTwoArgumentForms[TwoArgumentToleranceCount] = {
    {"gauss", false, Draw::Gauss, false},  {"gaussL", true, Draw::Gauss, false},
    {"unif", false, Draw::Uniform, false}, {"unifL", true, Draw::Uniform, false},
    {"WC", false, Draw::Sign, false},      {"WCL", true, Draw::Sign, false},
    {"gaussE", false, Draw::Gauss, true},  {"gaussLE", true, Draw::Gauss, true},
    {"unifE", false, Draw::Uniform, true}, {"unifLE", true, Draw::Uniform, true},
    {"WCE", false, Draw::Sign, true},      {"WCLE", true, Draw::Sign, true},
};

double drawOf(Draw draw) {
  switch (draw) {
  case Draw::Gauss:
    return CKTmcNextGauss() / 3.0; // the tolerance is a three-sigma limit
  case Draw::Uniform:
    return CKTmcUniform();
  case Draw::Sign:
    return CKTmcSign();
  }
  return 0.0;
}

double linear(double tolerance, double d) { return 1.0 + tolerance * d; }
double exponential(double tolerance, double d) { return std::exp(d * std::log(1.0 + tolerance)); }

double twoArgument(int function, double tolerance, double key, DistributionScope* scope) {
  if (function < 0 || function >= TwoArgumentToleranceCount)
    return 1.0;
  const TwoArgumentForm& form = kTwoArgumentForms[function];
  const double drawn = drawOf(form.draw);
  const double d = CKTmcVariableValue(form.distribution, form.lot, key, scope, drawn);
  return form.exponential ? exponential(tolerance, d) : linear(tolerance, d);
}

// The truncated Gaussian functions; NaN (the evaluation fails) for a sigma
// count at or below 0.
double truncated(const char* distribution, bool lot, bool exp, double tolerance, double sigmas, double key,
                 DistributionScope* scope) {
  const double drawn = CKTmcTruncatedGauss(sigmas);
  if (std::isnan(drawn))
    return drawn;
  const double d = CKTmcVariableValue(distribution, lot, key, scope, drawn);
  return exp ? exponential(tolerance, d) : linear(tolerance, d);
}

double gausslim(double t, double s, double k, DistributionScope* scope) {
  return truncated("gausslim", false, false, t, s, k, scope);
}
double gaussliml(double t, double s, double k, DistributionScope* scope) {
  return truncated("gaussliml", true, false, t, s, k, scope);
}
double gausslime(double t, double s, double k, DistributionScope* scope) {
  return truncated("gausslime", false, true, t, s, k, scope);
}
double gausslimel(double t, double s, double k, DistributionScope* scope) {
  return truncated("gausslime", true, true, t, s, k, scope);
}

// A Gaussian scaled by the sigma count; NaN for a count at or below 0.
double sigmaScaled(const char* distribution, bool lot, double tolerance, double sigmas, double key,
                   DistributionScope* scope) {
  if (!(sigmas > 0.0))
    return std::numeric_limits<double>::quiet_NaN();
  const double drawn = CKTmcNextGauss() / sigmas;
  return linear(tolerance, CKTmcVariableValue(distribution, lot, key, scope, drawn));
}

double gausssigma(double t, double s, double k, DistributionScope* scope) {
  return sigmaScaled("gausssigma", false, t, s, k, scope);
}
double gausssigmal(double t, double s, double k, DistributionScope* scope) {
  return sigmaScaled("gausssigmal", true, t, s, k, scope);
}

bool isNominalStep(const DistributionScope* scope) {
  return scope && scope->monteCarlo && scope->monteCarlo->modeName.equalsNoCase("nominal");
}

// 1 + high or 1 + low; 1 in the nominal step of a sensitivity run.
double wc2(double low, double high, double key, DistributionScope* scope, bool lot) {
  if (isNominalStep(scope))
    return 1.0;
  const double d = CKTmcVariableValue("WC", lot, key, scope, CKTmcSign());
  return 1.0 + (low + high) / 2.0 + (high - low) / 2.0 * d;
}

double unif2(double low, double high, double key, DistributionScope* scope, bool lot) {
  CKTmcUniform(); // one number is drawn and dropped before the draw used
  const double d = CKTmcVariableValue("unif", lot, key, scope, CKTmcUniform());
  return 1.0 + (low + high) / 2.0 + (high - low) / 2.0 * d;
}

double udDraw(double tolerance, double key, DistributionScope* scope) {
  return linear(tolerance, CKTmcVariableValue("UD", false, key, scope, CKTmcUniform()));
}
double udlDraw(double tolerance, double key, DistributionScope* scope) {
  return linear(tolerance, CKTmcVariableValue("UDL", true, key, scope, CKTmcUniform()));
}

// A custom-distribution variable is held at nominal in a sensitivity step
// that varies another variable.
bool isUdVariableHeld(DistributionScope* scope, bool lot) {
  MonteCarloContext* pass = scope ? scope->monteCarlo : nullptr;
  SweepIterator* iterator = pass ? CKTpassSweepIterator(*pass) : nullptr;
  if (!iterator || !iterator->isSensitivity())
    return false;
  const YString name = CKTmcPdfName(lot ? "UDL" : "UD", CKTmcBuildKey(lot, 0, scope));
  return !name.equalsNoCase(pass->modeName.view());
}

struct Installation {
  Installation() {
    StatisticalOperations operations;
    operations.CKTmcTwoArgument = twoArgument;
    operations.CKTmcGausslim = gausslim;
    operations.CKTmcGaussliml = gaussliml;
    operations.CKTmcGausslime = gausslime;
    operations.CKTmcGausslimel = gausslimel;
    operations.CKTmcGausssigma = gausssigma;
    operations.CKTmcGausssigmal = gausssigmal;
    operations.CKTmcWc2 = wc2;
    operations.CKTmcUnif2 = unif2;
    operations.CKTmcUdDraw = udDraw;
    operations.CKTmcUdlDraw = udlDraw;
    operations.CKTmcIsCurrentUdVariable = isUdVariableHeld;
    installStatisticalOperations(operations);
  }
};
const Installation installation;

} // namespace
