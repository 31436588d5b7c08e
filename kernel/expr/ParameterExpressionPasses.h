// The passes that evaluate the expression-valued parameters of instances,
// models and nodes for a range of dependency levels and hand the values to the devices,
// and the random-variable keys under which a device parameter draws.
#pragma once

#include "kernel/expr/VariableContext.h"

class Circuit;
class ExpressionParamList;
class MonteCarloContext;
class ParameterExpression;
struct DEVinstance;

// Each pass visits every list, even after a failure, and returns true when no
// expression failed to build, classify or evaluate (the failures are reported
// through the circuit's error list, each once).
bool CKTevaluateExpressionList(Circuit* circuit, const ExpressionParamList* list, int lo, int hi,
                               MonteCarloContext* monteCarlo);
// Every instance of every model of every device type, in list order.
bool CKTevaluateInstanceExpressions(Circuit* circuit, int lo, int hi, MonteCarloContext* monteCarlo);
// Every model of every device type, in list order.
bool CKTevaluateModelExpressions(Circuit* circuit, int lo, int hi, MonteCarloContext* monteCarlo);
// Every node of the circuit's node list, in order.
bool CKTevaluateNodeExpressions(Circuit* circuit, int lo, int hi, MonteCarloContext* monteCarlo);

// The keys of one device parameter: "Refdes:<instance>/Inst:<type>/..." for
// the device, with the instance's tolerance and match, and the lot keys when
// the instance names a lot.
void CKTbuildParameterKeys(Circuit* circuit, const ParameterExpression& expression, const char* deviceTypeName,
                           const DEVinstance* instance, bool isInstance, RandomKeyContext& keys);
