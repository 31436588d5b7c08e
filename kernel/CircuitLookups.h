// Lookups over a circuit's models and instances: models by name and by base
// name, the nodes of an instance, and the branch-current equation of an
// instance, inserting a zero-volt current probe when the device has none.
#pragma once

#include <vector>

#include "platform/support/YString.h"

class Circuit;
class DeviceDatabaseInterface;
struct DEVinstance;
struct DEVmodel;

// Registers one linear controlled element of the batched element store:
// current coefficient x (V(ctrlPos) - V(ctrlNeg)) from outPos to outNeg.
// The device framework installs it; without it no probe can be built.
using ControlledElementAdder = int (*)(Circuit*, int outPos, int outNeg, int ctrlPos, int ctrlNeg, double coefficient,
                                       int* handle, const char* name);
void setControlledElementAdder(ControlledElementAdder adder);

// The equation of the named instance's branch current (the name must be the
// circuit's interned copy); 0 when there is none. An instance whose device
// reports no branch gets a probe made of the nodes "<name>.branch" and
// "<name>.internal" and the elements "<name>.g1" and "<name>.g2"; later calls
// return the same probe.
int CKTfindBranch(Circuit* circuit, const char* instanceName);

// 0 found, E_NOMOD not found or hidden, E_BADPARM for bad arguments. `type`
// -1 searches every type and receives the type found (-1 when none).
int CKTfindModel(Circuit* circuit, int* type, DEVmodel** model, const char* name, bool hideProtected);
// Appends the variants of a base name of the lowest device type that has any;
// 0 when any was found, E_NOMOD otherwise.
int CKTfindModelsByBaseName(Circuit* circuit, std::vector<DEVmodel*>* out, const YString& baseName,
                            bool skipProtected);
int CKTgetInstanceNodes(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance,
                        std::vector<int>* out);
int CKTgetInstanceNodeNames(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance,
                            std::vector<YString>* out);
// The first model of a device type; E_NOMOD with null outside 0..numDeviceTypes-1.
int devif_GetModels(Circuit* circuit, int type, DEVmodel** first);
