// Names and values of the special variables.
#include "kernel/expr/SpecialVariables.h"

#include <array>

#include "kernel/AnalysisJob.h"
#include "kernel/Circuit.h"
#include "kernel/expr/JobFlagAccess.h"
#include "kernel/expr/SourceRampFactor.h"
#include "platform/support/YString.h"

namespace {

// The position in this array is the variable's number, so the order must match
// SpecialVariableNumber: "hertz" at index 3 is SpecialHertz.
constexpr std::array<const char*, 6> specialVariableNames{"time", "temp", "ptaramp", "hertz", "analysis", "$ag0"};

constexpr double Pi = 3.141592653589793;

} // namespace

std::int32_t findSpecialVariable(const char* name) {
  for (std::int32_t number = static_cast<std::int32_t>(specialVariableNames.size()) - 1; number >= 0; --number)
    if (sp_EqualNoCase(specialVariableNames[number], name ? name : ""))
      return number;
  return -1;
}

Real80 specialVariableValue(const Circuit* circuit, std::int32_t number) {
  if (!circuit)
    return 0;
  switch (number) {
  case SpecialTime:
    // Reads 0 during the pseudo-transient start-up, although the circuit time is then what drives
    // the ramp factor.
    return circuit->analysisMode == AnalysisTran && !circuit->inPseudoTransient ? circuit->time : 0.0;
  case SpecialTemp:
    // Kelvin to Celsius: 300.15 gives 27. Both operands are widened first, so the subtraction runs
    // in 80-bit arithmetic.
    return static_cast<Real80>(circuit->temperature) - static_cast<Real80>(273.15);
  case SpecialPtaRamp:
    return CKTsourceRampFactor(circuit);
  case SpecialHertz:
    // Angular frequency to hertz, omega / (2 * pi): an omega of about 6.2832 gives 1.
    return static_cast<Real80>(circuit->omega) * static_cast<Real80>(0.5) / static_cast<Real80>(Pi);
  case SpecialAnalysis:
    return circuit->analysisMode;
  case SpecialAg0:
    return circuit->integCoeffs[0];
  default:
    return 0;
  }
}

std::int32_t specialVariableLevel(Circuit* circuit, std::int32_t number) {
  if (!circuit)
    return number >= SpecialTime && number <= SpecialAg0 ? 1 : 0;
  switch (number) {
  case SpecialTime:
  case SpecialAg0:
    // Depends on the analysis mode alone, so the level is 4 even in a pseudo-transient start-up,
    // where "time" reads 0.
    return circuit->analysisMode == AnalysisTran ? 4 : 1;
  case SpecialTemp:
    return jobParamIsSet(circuit->currentJob, "temp") || jobParamIsSet(circuit->sweepJob, "temp") ? 3 : 1;
  case SpecialPtaRamp:
    return circuit->inPseudoTransient ? 4 : 1;
  case SpecialHertz:
    // The job that sweeps frequency recomputes its frequency-dependent values.
    for (JOB* job : {circuit->currentJob, circuit->sweepJob})
      if (jobParamIsSet(job, "freq")) {
        // Asking for the level changes the job: the first one with "freq" set is flagged, and the
        // sweep job is not looked at when the current job already matches.
        jobSetIntegerParam(job, "updatefreq", 1);
        return 3;
      }
    return 1;
  case SpecialAnalysis:
    return 1;
  default:
    return 0;
  }
}
