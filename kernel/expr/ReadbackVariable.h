// A device quantity ("instance#quantity") as a variable of the parameter
// table, asked from the device whenever it is read.
#pragma once

#include <cstdint>

#include "kernel/expr/Variable.h"

struct DEVinstance;

class ReadbackVariable : public Variable {
public:
  ReadbackVariable(const YString& variableName, Circuit* owner, DEVinstance* device, std::int32_t id, bool negated)
      : Variable(variableName, false), circuit(owner), instance(device), paramId(id), negate(negated) {}

  // The quantity (sign flipped with `negate`); 0 when the ask fails and for
  // every derivative.
  double getValue(int derivative) const override;
  void evaluateInto(Circuit*, int) override {}
  bool isVarying() const override { return true; }

  Circuit* const circuit;
  DEVinstance* const instance;
  const std::int32_t paramId;
  const bool negate;
};
