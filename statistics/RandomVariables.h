// Naming of random variables and the value each takes in a parameter pass:
// a key built from the parameter expression that calls a tolerance function,
// the function's distribution text and an optional user key; the pass's key
// table records every variable with the value all its uses receive.
#pragma once

#include "kernel/expr/EvalContext.h"
#include "platform/support/YString.h"

// The key of a variable in device or lot scope. `keyArgument` is the call's
// key argument (0: none); a negative key names one variable shared by every
// call with that distribution and key.
YString CKTmcBuildKey(bool lot, double keyArgument, const DistributionScope* scope);
// "PDF:<distribution>/<key>".
YString CKTmcPdfName(const char* distribution, const YString& key);
// The value of the variable "<distribution>/<key>" that a call names, with
// the key built from `lot`, `keyArgument` and the scope's keys, recording this
// use in a recording pass: the value it already has in the pass, else (and
// then kept) the draw in a recording pass or a Monte Carlo step, the step's
// deviation for the variable a sensitivity step varies, the direction a
// worst-case step gives it, and 0 (nominal) otherwise. The name is built once
// per keys and kept with them.
double CKTmcVariableValue(const char* distribution, bool lot, double keyArgument, DistributionScope* scope,
                          double drawn);
