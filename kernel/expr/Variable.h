// Named entries of a circuit's parameter table: the Variable base with its
// default behaviour, constants and node voltages.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kernel/Precision.h"
#include "kernel/expr/ExpressionObject.h"
#include "platform/support/YString.h"

class INPparseTree;

class Variable : public ExpressionObject {
public:
  Variable(const YString& variableName, bool isHidden) : name(variableName), hidden(isHidden) {}

  YString describe(Circuit*) const override { return YString("Var:").concat(name.view()); }

  YString getName() const { return name; }
  // The value (derivative 0) or the derivative with respect to the k-th
  // controlling variable of the variable's own expression.
  virtual double getValue(int derivative) const = 0;
  virtual Quad getQuadValue(int derivative) const { return getValue(derivative); }
  virtual Real80 getExtendedValue(int derivative) const { return getValue(derivative); }
  virtual void setValue(double) {}
  virtual void setVarying() {}
  virtual bool isGlobal() const { return false; }
  virtual bool hasControllingVariables() const { return false; }
  // Whether the per-load pass evaluates it: it has controlling variables or
  // its expression depends on the solution or on time.
  virtual bool isEvaluatedPerLoad() const { return hasControllingVariables(); }
  // Evaluates with derivatives in the precision and stores the results.
  virtual void evaluateInto(Circuit* circuit, int precision) = 0;
  virtual INPparseTree* getTree() const { return nullptr; }
  virtual bool isVarying() const { return false; }
  virtual bool isConstant() const { return false; }
  virtual bool isOptimiserParam() const { return false; }
  // "<name> = <value>" for the value listing; `digits` significant digits.
  virtual void print(FILE*, int /*digits*/) const {}
  // The definition for the definition listing.
  virtual void printDefinition(FILE*) const {}

  const YString name;
  bool hidden;
};

// What a constant is: a plain ".param" constant, a swept constant, a global
// (predefined or front-end) constant, or an optimiser parameter.
enum ConstKind : std::int32_t { ConstPlain = 0, ConstSwept = 1, ConstGlobal = 2, ConstOptimiser = 3 };

class ConstVariable : public Variable {
public:
  ConstVariable(const YString& variableName, double initialValue, ConstKind kind, bool isHidden = false)
      : Variable(variableName, isHidden), value(initialValue), constKind(kind) {}

  double getValue(int derivative) const override { return derivative == 0 ? value : 0.0; }
  void setValue(double x) override { value = x; }
  void setVarying() override { constKind = ConstSwept; }
  bool isGlobal() const override { return constKind == ConstGlobal; }
  void evaluateInto(Circuit*, int) override {}
  bool isVarying() const override { return constKind == ConstSwept; }
  bool isConstant() const override { return true; }
  bool isOptimiserParam() const override { return constKind == ConstOptimiser; }
  void print(FILE* file, int digits) const override;
  // The expression it was folded from, as a parameter whose expression
  // remains is listed.
  void printDefinition(FILE* file) const override;

  double value;
  std::int32_t constKind;
  // The text of the ".param" expression folded into the value; empty for a
  // number and for the other kinds.
  YString definition;
};

// Writes "<name> = <value>\n" with the value to `digits` significant digits.
void printVariableValue(FILE* file, const YString& name, double value, int digits);

// The voltage of a circuit node, read from the solution.
class NodeVariable : public Variable {
public:
  NodeVariable(const YString& variableName, bool isHidden, Circuit* owner, std::int32_t equationNumber)
      : Variable(variableName, isHidden), circuit(owner), equation(equationNumber) {}

  double getValue(int derivative) const override;
  void evaluateInto(Circuit*, int) override {}
  bool isVarying() const override { return true; }

  Circuit* const circuit;
  const std::int32_t equation;
};
