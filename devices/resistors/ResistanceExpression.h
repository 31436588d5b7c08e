// A resistor's resistance or current given as an expression of node voltages
// and branch currents: its parse tree, the values and derivatives of the last
// evaluation, and the matrix entries through which its linearised
// dependence is stamped as a current between the resistor's two terminals.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "kernel/Precision.h"
#include "platform/support/YString.h"

class Circuit;
class INPparseTree;
struct DEVinstance;

class ResistanceExpression {
public:
  // Terminals -1 make an object that only yields values. A text that does
  // not parse leaves the tree null and `message` holding
  // "error in resistance expression" and the parser's messages.
  ResistanceExpression(std::int32_t posNode, std::int32_t negNode, std::int32_t parseFlags, const char* text,
                       Circuit* circuit, YString* message, std::int32_t mode);
  ~ResistanceExpression();
  ResistanceExpression(const ResistanceExpression&) = delete;
  ResistanceExpression& operator=(const ResistanceExpression&) = delete;

  // Reserves two matrix entries per controlling variable and reports the
  // controlling sources that have no branch.
  void setup(Circuit* circuit, DEVinstance* instance);
  // Binds the entries (terminal row, variable column) and the terminals'
  // right-hand-side rows for the instance's load core in one binding pass.
  int registerMatrixEntries(Circuit* circuit, DEVinstance* instance, int phase);
  // Evaluates in double: `out` = scale x value. With terminals, loads the
  // current instance-multiplier x `out` from the positive to the negative
  // terminal through its Newton companion.
  int evaluate(Circuit* circuit, DEVinstance* instance, double scale, double* out);
  // Small-signal conductances of the controlling variables.
  void acLoad(Circuit* circuit, DEVinstance* instance, double scale);
  // Small-signal current from the derivatives saved at the small-signal set-up.
  void acValue(Circuit* circuit, std::complex<double>* out, double scale);
  double loadWeight() const;
  void clearValues();

  bool parsed() const { return tree_ != nullptr; }
  std::int32_t variableCount() const;
  double lastValue() const { return lastValue_; }
  const std::vector<double>& derivatives() const { return derivatives_; }

private:
  INPparseTree* tree_ = nullptr;
  std::int32_t posNode_;
  std::int32_t negNode_;
  std::int32_t posRhs_ = 0;
  std::int32_t negRhs_ = 0;
  std::vector<double> values_;
  std::vector<double> derivatives_;
  std::vector<double> savedDerivatives_;
  double lastValue_ = 0;
  // Entry 2i in the positive row, 2i+1 in the negative row, both in the
  // column of variable i.
  std::vector<Real80*> matrixEntries_;
  // Branch equation of each branch-current variable, 0 for none.
  std::vector<std::int32_t> branches_;
};
