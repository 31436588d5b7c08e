// The statistical operations that the tolerance and custom-distribution
// functions call in a Monte Carlo, sensitivity or worst-case pass. The
// statistical analyses install them; the kernel cannot call up. Each returns
// the multiplier of the call (near 1).
#pragma once

#include "Ckt/expr/EvalContext.h"

struct StatisticalOperations {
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
