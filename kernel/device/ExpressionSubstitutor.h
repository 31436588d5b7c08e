// The callbacks through which a device rewrites the names in a word-valued
// parameter (DEVsubstituteExpression) for the subcircuit call it stands in.
#pragma once

#include "platform/support/YString.h"

class ExpressionSubstitutor {
public:
  virtual ~ExpressionSubstitutor() = default;
  // Each gives the replacement of a name of its role.
  virtual YString substituteName(const char* name) = 0;
  virtual YString substituteParam(const char* name) = 0;
  virtual YString substituteNode(const char* name) = 0;
  virtual YString substituteFunction(const char* name) = 0;
};
