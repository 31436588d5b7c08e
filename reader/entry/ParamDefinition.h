// Parameter and function definitions read from .param lines and subcircuit
// calls, names defined locally in subcircuit bodies, and node parameter values.
#pragma once

#include <list>

#include "platform/support/YString.h"

// Kinds of definition.
enum ParamDefinitionKind : int {
  paramPlain = 0,
  paramFunction = 1, // the value is a rewritten distribution function
};

struct ParamDefinition {
  int kind = paramPlain;
  double value = 0;
  YString name;
  YString expression;     // empty when the value is numeric
  YString sourcePosition; // "file,line" of the line that gave it

  bool isNumeric() const { return expression.isEmpty(); }
  // The .param line that defines it: ".param ", the prefix and '.' when the
  // prefix is not empty, the name, a blank and the number, or the expression
  // in braces.
  YString toParamLine(const YString& prefix) const;
  // The number as text (all digits that matter), or the expression.
  YString getValueText() const;
  // The product of two multipliers: a number when both are numbers, else an
  // expression with each side in parentheses or as a number.
  void multiplyBy(const ParamDefinition& other);
};

// A name defined in a subcircuit body by .func or a .param function; the
// flag marks names that expansion treats like parameter names.
struct NamedFlag {
  YString name;
  bool flag = false;
};

// One pair of a .nodeset, .ic, .noconv or .abstol line.
struct NodeParamValue {
  YString node;  // after mapping for the subcircuit instance
  YString value; // a number in engineering notation, or an expression in braces
};

// What the parameter-definition reader may accept.
struct ParamScanFlags {
  bool distributionFunctions = false; // AGAUSS, GAUSS, UNIF, AUNIF (option mcHspice)
  bool unquotedExpressions = false;   // a word is an expression up to the next blank
  bool plusBrace = false;             // "+{" gives the word "+" and leaves the brace
  bool quotedAsString = false;        // a quoted value is a string word, not an expression
};

// Puts `path` and '.' in front of the name of every parameter (not function)
// definition whose name is in `names`; nothing when the path is empty.
void qualifyParamDefinitionNames(std::list<ParamDefinition>& definitions, const std::list<YString>& names,
                                 const YString& path);
