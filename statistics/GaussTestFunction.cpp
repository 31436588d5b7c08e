// The script function "_TestGaussPRG": counts how many of n Gaussian draws
// (mean 100, sigma 0.0025) fall beyond 3, 4, 5 and 6 sigmas on either side,
// to check the tails of the Monte Carlo generator.
#include <cmath>

#include "kernel/MonteCarloGenerator.h"
#include "platform/results/ScriptFunction.h"
#include "platform/support/YString.h"

namespace {

constexpr double kMean = 100.0;
constexpr double kSigma = 0.0025;

FUNC_ERROR testGaussPRG(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                        const ScpParseContext&, const FunctionRunTime&) {
  const double* count = args.getReals(0);
  if (!count || args.getLength(0) < 1)
    return FUNC_OK;
  const char* const* option = args.getCount() > 1 ? args.getStrings(1) : nullptr;
  const bool reseed = option && args.getLength(1) > 0 && option[0] && sp_EqualNoCase(option[0], "reseed");
  const double n = std::trunc(count[0]);
  double* counts = result->makeReals(8);
  for (double k = 0; k < n; ++k) {
    const double x = CKTmcNextGauss() * kSigma + kMean;
    if (reseed)
      CKTmcGetSeed(); // drops the cached value: only the second of each pair is used
    for (int j = 0; j < 4; ++j) {
      const double limit = (3 + j) * kSigma;
      if (x > kMean + limit)
        counts[2 * j] += 1;
      else if (x < kMean - limit)
        counts[2 * j + 1] += 1;
    }
  }
  return FUNC_OK;
}

constexpr const char* kSource = "statistics/GaussTestFunction.cpp";
constexpr FunctionOption kOption{1, 0, 0};
const argType kArgs[kMostFunctionArgs] = {argReal, argText};

FuncInfo info("_TestGaussPRG", kArgs, 1, 2, testGaussPRG, kOption);
FuncDef definition(info);
FuncLoc location("_TestGaussPRG", kSource, __LINE__, testGaussPRG);

} // namespace
