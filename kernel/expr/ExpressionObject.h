// The root of every expression-valued object, with its process-wide serial id
// and the registry through which the statistical analyses find objects by id.
#pragma once

#include <cstdint>

#include "platform/support/YString.h"

class Circuit;

class ExpressionObject {
public:
  ExpressionObject();
  virtual ~ExpressionObject();
  ExpressionObject(const ExpressionObject&) = delete;
  ExpressionObject& operator=(const ExpressionObject&) = delete;

  virtual YString describe(Circuit* circuit) const = 0;
  virtual double evaluate(Circuit*) { return 0; }
  virtual double currentValue(Circuit*) const { return 0; }
  virtual bool isReferenced() const { return false; }
  virtual void setReferenced() {}

  // Serial number; the first object of the process gets 1.
  const std::uint32_t id;

  // The live object with this id, or null.
  static ExpressionObject* findById(std::uint32_t id);
};
