// Parameter and function definitions read from .param lines and subcircuit
// calls, names defined locally in subcircuit bodies, and node parameter values.
#pragma once

#include <list>

#include "platform/kelvar/YString.h"

struct ParamDefinition {
  int kind = 0; // 0 parameter, otherwise function
  double value = 0;
  YString name;
  YString expression; // empty when the value is numeric

  // The .param line that defines it: the prefix and '.' before the name when
  // the prefix is not empty; the numeric value, or else the expression in braces.
  YString toParamLine(const YString& prefix) const;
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
  bool hspiceStatistical = false; // option mcHspice is set
  bool unquotedExpressions = false; // option disableUnquotedParamExpr is clear
  bool reserved1 = false;
  bool reserved2 = false;
};

// Puts `path` and '.' in front of every definition name that is in `names`.
void qualifyParamDefinitionNames(std::list<ParamDefinition>& definitions, const std::list<YString>& names,
                                 const YString& path);
