// Name substitution in expressions over result vectors: every vector name and
// every function call of an expression goes through a callback object, and
// the expression is written back with the replacements.
#pragma once

#include <vector>

#include "platform/support/YString.h"

class VecSubstExpressionObject {
public:
  virtual ~VecSubstExpressionObject() = default;
  // The replacement of a vector name.
  virtual YString substituteName(const YString& name) = 0;
  // The replacement of a call, given its arguments as written (trimmed); an
  // empty result writes the call as the name and its arguments, each
  // substituted in turn.
  virtual YString substituteFunction(const YString& name, const std::vector<YString>& arguments) = 0;
};

// The expression with its names and calls replaced. Numbers, operators and
// quoted texts are kept as they are; a call is written as the name, "(", the
// arguments separated by ", " and ")".
YString vec_SubstituteExpression(const YString& expression, VecSubstExpressionObject& substitution);

// A text that can stand in an expression as a vector name: a letter, '_' or
// '$' first, then letters, digits and "_.#$:".
bool vec_StringIsAllowableName(const YString& text);
