// A parameter defined by an expression: its tree, and its value with one
// derivative per controlling variable, kept in double and, when the circuit
// computes wider, in its own precision too.
#pragma once

#include <vector>

#include "kernel/expr/Variable.h"

class MonteCarloContext;

class ParameterVariable : public Variable {
public:
  // Takes the tree over. `precision` (0 double, 1 80-bit, 2 binary128)
  // selects which wide arrays are kept.
  ParameterVariable(const YString& variableName, bool isHidden, INPparseTree* expression,
                    const YString& text, const YString& line, int precision);
  ~ParameterVariable() override;

  double evaluate(Circuit* circuit) override;
  double currentValue(Circuit*) const override { return values[0]; }
  bool isReferenced() const override { return referenced; }
  void setReferenced() override { referenced = true; }

  double getValue(int derivative) const override;
  Quad getQuadValue(int derivative) const override;
  Real80 getExtendedValue(int derivative) const override;
  // Replaces the expression by the constant for good.
  void setValue(double x) override;
  void setVarying() override { varying = true; }
  bool hasControllingVariables() const override;
  bool isEvaluatedPerLoad() const override;
  void evaluateInto(Circuit* circuit, int precision) override;
  INPparseTree* getTree() const override { return tree; }
  bool isVarying() const override { return varying; }
  void print(FILE* file, int digits) const override;
  void printDefinition(FILE* file) const override;

  // Evaluates the value inside the pass's statistical scope and stores it
  // (not in a key-collecting pass); on failure reports the tree's messages to
  // the circuit's error list and returns false.
  bool evaluateAndStore(Circuit* circuit, MonteCarloContext* monteCarlo);

  const YString expressionText;
  const YString lineRef;
  INPparseTree* tree;
  const int numVars;
  std::vector<double> values;
  std::vector<double> varValues;
  std::vector<Real80> valuesExtended;
  std::vector<Real80> varValuesExtended;
  std::vector<Quad> valuesQuad;
  std::vector<Quad> varValuesQuad;
  bool varying = false;
  bool referenced = false;

private:
  template <class T>
  void evaluateWide(Circuit* circuit, std::vector<T>& wideValues, std::vector<T>& wideVarValues);
};

// A value of a wide precision as double: magnitudes of 1e300 and more, and
// NaN, become +-1e300.
template <class T>
double clampToDouble(T value) {
  if (value < static_cast<T>(1e300) && value > static_cast<T>(-1e300))
    return static_cast<double>(value);
  return value > 0 ? 1e300 : -1e300;
}
