// Read access to the simulator's state for devices, plug-ins and reports:
// error texts, node names, parameter physical types, a walk over every
// instance, and instance quantities named in text.
#pragma once

class Circuit;
class IFparamValue;
struct BaseSPICEdev;
struct DEVinstance;

// The message of a result code; "Unknown" for a code without a message.
const char* CKTerrorMessage(int code);
// The name of the first node with that equation number; "UNKNOWN NODE" when none.
const char* CKTnodeName(Circuit* circuit, int number);
// The PhysType code of an instance parameter of a device type; 0 when unknown.
// A null circuit stands for the process-wide device database.
int CKTparamPhysicalType(Circuit* circuit, int id, int type);
// The instance after `instance` (the first one for null) over every model of
// every device type: 0 with the instance, its device's fields and its name;
// 4 (E_NODEV) after the last one.
int CKTnextInstance(Circuit* circuit, DEVinstance* instance, DEVinstance** next, const BaseSPICEdev** device,
                    const char** name);
// A quantity of an instance, both given by name: 0 with the value, or 7.
int CKTaskInstanceQuantity(Circuit* circuit, const char* instanceName, const char* quantity, IFparamValue* out);
// The real value of such a quantity; false (and 0) when it cannot be asked.
bool devif_AskInstanceQuantity(Circuit* circuit, const char* instanceName, const char* quantity, double* out);
