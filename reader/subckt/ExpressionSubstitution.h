// Names inside expressions rewritten for a subcircuit call: parameters of the
// call, node names in voltage probes, device names in current probes and
// functions defined in the body get the names of the flat circuit.
#pragma once

#include <list>

#include "reader/entry/ParamDefinition.h"
#include "reader/values/ParamValueScan.h"

class CircuitDescription;
class SubcktCallContext;
struct IFparamInfo;

// Parameters in `paramNames` are qualified; nodes are mapped (with messages
// and aliases), devices and local functions qualified.
YString substituteSubcktExpression(CircuitDescription& circ, const YString& expression, SubcktCallContext& context,
                                   const std::list<YString>& paramNames, int dialect);
// A parameter value of a device or model line: parameters of the call
// qualified; `substituted` is set when the value names nodes or devices (it
// refers to the circuit). With `number` given, a value that evaluates to a
// constant comes back as its number ("%.15g") and `isNumber` is set.
YString substituteValueExpression(CircuitDescription& circ, const YString& text, SubcktCallContext& context,
                                  int dialect, double* number, bool* isNumber, bool& substituted);
// Only the node names of the expression mapped, without messages or aliases.
YString mapExpressionNodes(SubcktCallContext& context, CircuitDescription& circ, const YString& expression,
                           int dialect);
// A .graph or .merit expression: every vector name mapped into the call.
YString substituteProbeExpression(const YString& expression, SubcktCallContext& context, bool allowAnalysisNames);

// The expression of every plain definition substituted, when the context is
// inside a call.
void substituteParamDefinitions(std::list<ParamDefinition>& definitions, CircuitDescription& circ,
                                SubcktCallContext& context, const std::list<YString>& names, int dialect);
// The parameters of one call (in text order) substituted in turn, each seeing
// the names of the ones before it.
void resolveInstanceParams(std::list<ParamDefinition>& definitions, CircuitDescription& circ,
                           SubcktCallContext& context, int dialect);
// The values of one parameter of a line inside a call rewritten for the
// call; returns the listing text of the values.
YString substituteParamValues(ParamValueList& values, const IFparamInfo& descriptor, CircuitDescription& circ,
                              SubcktCallContext& context, int dialect, int typeIndex);
