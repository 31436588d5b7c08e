// Terminals of device instances: counts, descriptions, lookup by name, the
// terminal node numbers stored after the instance header, and their names.
#pragma once

#include <cstdint>

#include "platform/kelvar/YString.h"

class Circuit;
class DeviceDatabaseInterface;
struct DEVinstance;
struct IFterminalInfo;

// The terminal node numbers that follow the 64-byte instance header.
std::int32_t* CKTinstanceNodeNumbers(DEVinstance* instance);

// Terminal count of a device type: 0 for port devices, else `terms`, or the
// code-model connection count when that is 0.
int CKTdeviceTerminalCount(DeviceDatabaseInterface* database, int type);
// Terminal count of an instance (type -1: the instance's own type). Devices
// that describe their terminals as ports are not counted here.
int CKTinstanceTerminalCount(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance, int type);
// The name of terminal `index` of an instance's device type.
YString CKTterminalNodeName(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance, int type,
                            int index);

// The instance's terminal descriptions: `count` holds the capacity on entry
// and the count on return; `table` (or null) receives copies. 0; 4 when the
// device has no terminal table; 7 for a null instance or count.
int CKTgetTerminalInfo(Circuit* circuit, DEVinstance* instance, int* count, IFterminalInfo* table);
// A terminal by name (case-blind), searched from the last: a differential
// terminal matches its name with "p", and with "n" only when `negative` is
// given (it is then set). 0 found, E_NOTFOUND otherwise.
int CKTfindTerminal(Circuit* circuit, DEVinstance* instance, const char* name, IFterminalInfo* out, bool* negative);
