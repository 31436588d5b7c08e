// Terminal counts, descriptions and names of instances.
#include "Ckt/InstanceTerminals.h"

#include <vector>

#include "Ckt/Circuit.h"
#include "Ckt/SimErrorCode.h"
#include "devices/DeviceDatabase.h"

// Finds how many terminals a device instance has, what they are called, how they are described and
// which nodes they connect to. An instance leads through its model's type to the device in the
// database, whose fields or callback supply the answer. CKTgetTerminalInfo works in two steps,
// first the count and then the copies, and CKTfindTerminal relies on this to size its table before
// searching it. The node numbers lie directly behind the instance header, so this size check
// guards the address arithmetic below.
static_assert(sizeof(DEVinstance) == 64, "terminal node numbers start at the ninth word of an instance record");

// The offset is added to a char pointer so that it counts bytes, not records: node number i lies
// at byte 64 + 4*i from the start of the instance.
std::int32_t* CKTinstanceNodeNumbers(DEVinstance* instance) {
  return reinterpret_cast<std::int32_t*>(reinterpret_cast<char*>(instance) + sizeof(DEVinstance));
}

int CKTdeviceTerminalCount(DeviceDatabaseInterface* database, int type) {
  SPICEdev* device = database->device(type);
  if (device->DEVportInfo)
    return 0;
  return device->terms ? device->terms : device->numConn;
}

int CKTinstanceTerminalCount(Circuit*, DeviceDatabaseInterface* database, DEVinstance* instance, int type) {
  // The model's type overrides the argument, which therefore matters only for a null instance or
  // one without a model.
  if (instance && instance->model)
    type = instance->model->type;
  if (type < 0)
    return 0;
  return CKTdeviceTerminalCount(database, type);
}

YString CKTterminalNodeName(Circuit*, DeviceDatabaseInterface* database, DEVinstance* instance, int type, int index) {
  if (instance && instance->model)
    type = instance->model->type;
  SPICEdev* device = database->device(type);
  if (device->DEVportInfo || index < 0 || index >= device->terms)
    return YString();
  if (device->terminals)
    return YString(device->terminals[index].name);
  return YString(device->termNames ? device->termNames[index] : "");
}

int CKTgetTerminalInfo(Circuit* circuit, DEVinstance* instance, int* count, IFterminalInfo* table) {
  if (!instance || !count)
    return E_BADPARM;
  if (instance->ext && instance->ext->noTerminals) {
    *count = 0;
    return OK;
  }
  SPICEdev* device = circuit->deviceDatabase->device(instance->model ? instance->model->type : -1);
  if (device->DEVterminalInfo) {
    const IFterminalInfo* own = nullptr;
    int n = 0;
    // The device fills in a pointer to its own table, so the entries are copied out. With a
    // capacity of 2 and 4 terminals, 2 entries are copied and the count returns 4. The count is
    // written even when the device's result is an error.
    const int result = device->DEVterminalInfo(circuit, instance, &n, &own);
    if (table && own)
      for (int i = 0; i < n && i < *count; ++i)
        table[i] = own[i];
    *count = n;
    return result;
  }
  // A missing description table is an error only when copies are wanted; a call for the count
  // alone still succeeds.
  if (table && !device->termInfo)
    return E_NODEV;
  if (table)
    for (int i = 0; i < device->numTermInfo && i < *count; ++i)
      table[i] = device->termInfo[i];
  *count = device->numTermInfo;
  return OK;
}

int CKTfindTerminal(Circuit* circuit, DEVinstance* instance, const char* name, IFterminalInfo* out, bool* negative) {
  int count = 0;
  int result = CKTgetTerminalInfo(circuit, instance, &count, nullptr);
  if (result != OK)
    return result;
  if (count == 0)
    return E_NOTFOUND;
  std::vector<IFterminalInfo> table(static_cast<std::size_t>(count));
  result = CKTgetTerminalInfo(circuit, instance, &count, table.data());
  if (result != OK)
    return result;
  const std::string_view wanted(name ? name : "");
  auto matches = [&](const IFterminalInfo& t, const char* suffix) {
    std::string candidate(t.name ? t.name : "");
    return sp_EqualNoCase(candidate + suffix, wanted);
  };
  // Running backwards makes the last of several equal names win. A pair named "d" answers to "dp"
  // here.
  for (int i = count; i-- > 0;) {
    const IFterminalInfo& t = table[i];
    if ((t.flags & IF_TERMINAL_PAIR) ? matches(t, "p") : matches(t, "")) {
      *out = t;
      return OK;
    }
  }
  // This second pass runs only after the first has failed, so a plain terminal named "dn" wins
  // over the negative side of a pair "d". The flag is written only on such a match, so the caller
  // must clear it beforehand.
  if (negative)
    for (int i = count; i-- > 0;)
      if ((table[i].flags & IF_TERMINAL_PAIR) && matches(table[i], "n")) {
        *out = table[i];
        *negative = true;
        return OK;
      }
  return E_NOTFOUND;
}
