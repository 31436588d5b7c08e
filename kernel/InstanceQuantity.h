// Quantities of an instance given by name, as reports, expressions and
// plug-ins ask for them ("v(d)", "id", "tol" ...).
#pragma once

class Circuit;
class IFparamValue;

// A quantity of an instance, both given by name: 0 with the value, or 7.
int CKTaskInstanceQuantity(Circuit* circuit, const char* instanceName, const char* quantity, IFparamValue* out);
// The real value of such a quantity; false (and 0) when it cannot be asked.
bool devif_AskInstanceQuantity(Circuit* circuit, const char* instanceName, const char* quantity, double* out);
