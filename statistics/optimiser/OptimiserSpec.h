// What a netlist asks an optimisation for: the parameters the search varies
// (".optimiser" lines) and the goals and limits on measured quantities
// (".optspec" lines), and the fit contribution of each goal.
#pragma once

#include <vector>

#include "platform/support/YString.h"

class RunContext;

struct OptimiserParam {
  YString name;
  double start = 0.0;
  double lowerLimit = -1e100;
  double upperLimit = 1e100;
};

struct OptimiserGoal {
  YString measure;               // expression over the stored results
  bool hasMax = false;
  bool hasMin = false;
  bool useOperatingPoint = false; // on the analysis's DC operating-point results
  double max = 0.0;
  double min = 0.0;
  int type = 1; // 0 goal (graded), otherwise a limit (pass or fail)
  double weight = 1.0;
  YString analysis; // label of the analysis whose results the measure reads

  // Fills the goal from the key/value words of an ".optspec" line's text.
  void scan(const YString& text);
  // The goal's fit contribution and the measured value: over the whole
  // result group (mode 0) or over its last division, the step just simulated
  // (mode 1). False when the measure gives no value or the goal has no
  // bound; the contribution is then left as it was, and `why` (when given)
  // says what went wrong.
  bool evaluate(RunContext& context, int mode, double& contribution, double& value, YString* why = nullptr) const;
  // The contribution of a measured value.
  double contributionOf(double value) const;
};

// The fit that the script `script` computes, evaluated as "Execute('script')"
// over the current result group through the link `linkName`: its first
// value. False when it gives none; `message` receives the evaluation's text.
bool evaluateFitScript(const YString& script, const YString& linkName, double& fit, YString& message);

// The message for limits of which the lower lies above the upper; empty when
// they are in order.
YString optimiserLimitsProblem(const YString& name, double lower, double upper);

class OptimiserSpec {
public:
  // The rest of an ".optimiser" line after its keyword; lines accumulate.
  void scanOptimiserLine(const YString& text);
  // The rest of an ".optspec" line after its keyword: one more goal.
  void addGoal(const YString& text);

  // Empty for an index outside the table.
  YString parameterName(int index) const;
  int parameterCount() const { return static_cast<int>(parameters.size()); }
  // A record with the defaults for an index outside the table.
  OptimiserParam parameter(int index) const;
  OptimiserGoal goal(int index) const;
  // What makes the parameters unfit for a search: one without a name, a
  // start value that is no finite number, a lower limit above the upper one.
  // Empty when there is nothing.
  YString problem() const;

  YString script; // when not empty, a script computes the fit instead of the goals
  std::vector<OptimiserParam> parameters;
  std::vector<double> startValues;
  std::vector<double> secondValues; // start x 1.2, or 0.01 for a start of 0
  std::vector<OptimiserGoal> goals;
};
