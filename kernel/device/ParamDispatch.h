// Setting instance and model parameters through one layer: given flags,
// expression-valued parameters kept for later evaluation, the generic
// instance parameters "tol", "match", "lot" and the "value" alias, and the
// host services that read and write fields by byte position.
#pragma once

#include <cstdint>

class Circuit;
struct IFparamInfo;
class IFparamValue;
struct DEVinstance;
struct DEVmodel;

// How many times an instance or model parameter of a device type has been set
// through this layer (expressions stored included); a pass compares it with
// an earlier reading to tell whether the type's parameters may have moved.
// Read without a lock. A type outside the circuit's device table reads the
// count over all types, which moves with any write.
std::uint64_t CKTparamChangeCount(Circuit* circuit, int type);

// 0, 7 (not handled) or the device's result. `index` is -1 for a whole value.
int CKTsetInstanceParam(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* value, int index);
// The same for a descriptor a look-up by name gave: its given flag is found
// from its place in the device's table, without a second look-up.
int CKTsetFoundInstanceParam(Circuit* circuit, DEVinstance* instance, const IFparamInfo& descriptor,
                             IFparamValue* value, int index);
// An instance parameter looked up once for repeated writes of a real value,
// as a sweep sets its device's value at every point.
struct InstanceParamTarget {
  DEVinstance* instance;
  int id;
  int givenPosition; // of the parameter's given flag; -1 for none
};
InstanceParamTarget CKTinstanceParamTarget(Circuit* circuit, DEVinstance* instance, int id);
// CKTsetInstanceParam of the target with a real value and no index.
int CKTsetInstanceParamReal(Circuit* circuit, const InstanceParamTarget& target, double value);
// By name, converting the value to the parameter's declared type first; 7 for
// an unknown or read-only name, 9 when a real vector is given something else.
int devif_SetInstanceParam(Circuit* circuit, const char* name, DEVinstance* instance, IFparamValue* value,
                           int index);
// The value converted to the parameter's declared type (real, integer or
// text); an expression for a real or vector parameter stays an expression;
// false when a real vector is given something else.
bool CKTconvertToParamType(const IFparamInfo& info, const IFparamValue& value, IFparamValue* converted);
// CKTaskInstance without a device argument.
int devif_AskInstance(Circuit* circuit, DEVinstance* instance, int id, IFparamValue* out);
// 0, 7, 11 when the device cannot set model parameters, or the device's result.
int CKTsetModelParam(Circuit* circuit, DEVmodel* model, int id, IFparamValue* value, int index);
bool devif_IsModelParamGiven(Circuit* circuit, int id, DEVmodel* model);

// Field services for devices whose identifiers are byte positions in the
// instance record. Only a field lying wholly inside the record is touched,
// and a write never reaches the generic header; anything else, a null
// instance included, gives 7.
int devif_SetInstanceField(Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance);
int devif_GetInstanceField(Circuit* circuit, int id, IFparamValue* out, DEVinstance* instance);
// The given flag of a parameter, set on the way when `mark` is true; 7 when
// the parameter has no flag and the instance rejects such parameters.
int devif_TestInstanceParamGiven(Circuit* circuit, int id, bool* given, DEVinstance* instance, bool mark);
// Writes the default of every settable field parameter not given; 0.
int devif_DefaultInstanceFields(Circuit* circuit, DEVinstance* instance);
