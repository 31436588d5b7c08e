// Terminals of device instances: counts, descriptions, ports, lookup by name,
// the terminal node numbers stored after the instance header, their names, and
// the connection of an instance's terminals to circuit nodes.
#pragma once

#include <cstdint>

#include "kernel/device/PortRecord.h"
#include "platform/support/YString.h"

class Circuit;
class DeviceDatabaseInterface;
struct CKTnode;
struct DEVinstance;
struct IFterminalInfo;

// The terminal node numbers that follow the 64-byte instance header.
std::int32_t* CKTinstanceNodeNumbers(DEVinstance* instance);

// Terminal count of a device type: 0 for port devices, else `terms`, or the
// code-model connection count when that is 0.
int CKTdeviceTerminalCount(DeviceDatabaseInterface* database, int type);
// Terminal count of an instance (its own type when it has a model, else
// `type`; a negative type counts 0): a port device's instance sums the sizes
// of its ports; a port device without an instance counts 0.
int CKTinstanceTerminalCount(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance, int type);
// As CKTinstanceTerminalCount, but a port counts once whatever its size.
int CKTinstancePortCount(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance, int type);

// Terminal `index` of a device type; nothing for port devices or an index out
// of range (the record is left as it is).
void CKTdeviceTerminal(DeviceDatabaseInterface* database, int type, int index, MIFportInfo* out);
// Port `index` of an instance of a port device, else terminal `index`.
void CKTinstancePort(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance, int type, int index,
                     MIFportInfo* out);
// Terminal `index` of an instance: for a port device the port that covers it,
// named after the port, with the position inside a vector port appended; size 1.
void CKTinstanceTerminal(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance, int type,
                         int index, MIFportInfo* out);
// Host-service form of CKTinstancePort for the instance's own device type.
void devif_GetTerminal(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance, int index,
                       MIFportInfo* out);
// The name and the second text (the node kind) of CKTinstanceTerminal.
void CKTterminalNameAndKind(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance, int type,
                            int index, YString* name, YString* secondName);
YString CKTterminalNodeName(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance, int type,
                            int index);

// The instance's terminal descriptions: `count` holds the capacity on entry
// and the count on return; `table` (or null) receives copies. 0; 4 when the
// device has no terminal table; 7 for a null instance or count.
int CKTgetTerminalInfo(Circuit* circuit, DEVinstance* instance, int* count, IFterminalInfo* table);
int devif_GetTerminalTable(Circuit* circuit, DEVinstance* instance, int* count, IFterminalInfo* table);
// A terminal by name (case-blind), searched from the last: a differential
// terminal matches its name with "p", and with "n" only when `negative` is
// given (it is then set). 0 found, E_NOTFOUND otherwise.
int CKTfindTerminal(Circuit* circuit, DEVinstance* instance, const char* name, IFterminalInfo* out, bool* negative);

// Connects the instance's terminals, in order, to the nodes of those names,
// creating missing nodes with the terminal's node kind text and `nodeFlags`
// (visibility); a device that binds names itself does so. 0 or the first error.
int CKTconnectInstanceNodes(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance,
                            const char* const* nodeNames, int count, int nodeFlags);
// The same with nodes given by equation number; E_NOTERM for an unknown number.
int devif_BindNodes(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance,
                    const int* nodeNumbers, int count);
// Stores the nodes' equation numbers in the instance's terminals in order;
// terminals beyond the nodes go to ground; E_NOTERM when a node beyond the
// terminals is not ground.
int CKTbindTerminals(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance,
                     CKTnode* const* nodes, int count);
