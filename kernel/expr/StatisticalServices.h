// What the kernel and the engine call of the statistical analyses, which
// install it at start-up (the layers below cannot call up): the operations of
// the tolerance and custom-distribution functions in a Monte Carlo,
// sensitivity or worst-case pass, and the services that the job's parameter
// passes call to prepare a statistical run and each of its steps.
#pragma once

#include "kernel/expr/EvalContext.h"
#include "kernel/expr/RandomKeyTable.h"
#include "platform/support/YString.h"

class Circuit;

// The twelve two-argument tolerance functions (tolerance, key), in the order
// of their rows in the built-in function table.
enum TwoArgumentTolerance : int {
  ToleranceGauss,
  ToleranceGaussL,
  ToleranceUnif,
  ToleranceUnifL,
  ToleranceWc,
  ToleranceWcL,
  ToleranceGaussE,
  ToleranceGaussEL,
  ToleranceUnifE,
  ToleranceUnifEL,
  ToleranceWcE,
  ToleranceWcEL,
  TwoArgumentToleranceCount
};

// The operations of the tolerance functions; each returns the multiplier of
// the call (near 1).
struct StatisticalOperations {
  // (function, tolerance, key, scope)
  double (*CKTmcTwoArgument)(int, double, double, DistributionScope*) = nullptr;
  // (tolerance, number of sigmas, key, scope)
  double (*CKTmcGausslim)(double, double, double, DistributionScope*) = nullptr;
  double (*CKTmcGaussliml)(double, double, double, DistributionScope*) = nullptr;
  double (*CKTmcGausslime)(double, double, double, DistributionScope*) = nullptr;
  double (*CKTmcGausslimel)(double, double, double, DistributionScope*) = nullptr;
  double (*CKTmcGausssigma)(double, double, double, DistributionScope*) = nullptr;
  double (*CKTmcGausssigmal)(double, double, double, DistributionScope*) = nullptr;
  // (low deviation, high deviation, key, scope, lot flag)
  double (*CKTmcWc2)(double, double, double, DistributionScope*, bool) = nullptr;
  double (*CKTmcUnif2)(double, double, double, DistributionScope*, bool) = nullptr;
  // (tolerance, key, scope): a uniform draw
  double (*CKTmcUdDraw)(double, double, DistributionScope*) = nullptr;
  double (*CKTmcUdlDraw)(double, double, DistributionScope*) = nullptr;
  bool (*CKTmcIsCurrentUdVariable)(DistributionScope*, bool) = nullptr;
};

void installStatisticalOperations(const StatisticalOperations& operations);
// The installed operations; null while no statistical analysis is installed.
const StatisticalOperations* CKTstatisticalOperations();

// The preparation of a statistical run and of its steps. The random-variable
// operations act on the circuit's random-variable table, created on first use.
struct StatisticalPassServices {
  // Turns instance tolerances into random expressions on the devices' value
  // parameters; false on failure.
  bool (*CKTapplyInstanceTolerances)(Circuit*) = nullptr;
  // Gives instances of models with random parameters their own model copies.
  void (*CKTsplitStatisticalModels)(Circuit*, bool* changed) = nullptr;
  // Appends the step "nominal".
  void (*resetToNominal)(Circuit*) = nullptr;
  // Appends one step per variable of a key-collecting pass's key table.
  void (*setVariables)(Circuit*, RandomKeyTable&) = nullptr;
  // The name of the index-th random variable ("Dummy:allRevised" out of range).
  YString (*CKTrandomVarName)(Circuit*, int index) = nullptr;
  // Drives every random variable to its worst-case side for the step.
  void (*setWorstCaseStep)(Circuit*, int step, const YString& meritName) = nullptr;
  // Applies the random-variable settings of a sensitivity step.
  void (*applySensitivityStep)(Circuit*, int step) = nullptr;
};

// A record with an operation missing withdraws the services (tests do so).
void installStatisticalPassServices(const StatisticalPassServices& services);
// The installed services; null while no statistical analysis is installed.
const StatisticalPassServices* CKTstatisticalPassServices();
