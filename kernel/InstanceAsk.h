// Asking an instance for a parameter: the device's own ask first, then the
// generic parameters every instance has ("tol", "match", "lot", "value");
// and the physical type of an instance parameter.
#pragma once

class Circuit;
class IFparamValue;
struct DEVinstance;

// 0 with the answer, 7 when the identifier is not handled, or the device's result.
int CKTaskInstance(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* out, IFparamValue* select);
// The identifier of the instance parameter "value" of a device type; -1 when none.
int CKTvalueParamId(Circuit* circuit, int type);
// The PhysType code of an instance parameter of a device type; 0 when unknown.
// A null circuit stands for the process-wide device database.
int CKTparamPhysicalType(Circuit* circuit, int id, int type);
