// Terminal counts, descriptions, ports and names of instances, and the
// connection of an instance's terminals to circuit nodes.
#include "kernel/InstanceTerminals.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <vector>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/MIFconnInfo.h"

// Works out how many terminals an instance has and what each is called, then ties them to circuit
// nodes. With DEVportInfo the ports are asked per instance and expanded into terminals by their
// sizes; otherwise fixed tables of the device type answer. Connecting goes from node numbers to
// names, from names to nodes, and ends in CKTbindTerminals, which stores equation numbers. Without
// a device setter these lie directly behind the instance header, so its size is pinned here: 64
// bytes are eight 8-byte words.
static_assert(sizeof(DEVinstance) == 64, "terminal node numbers start at the ninth word of an instance record");

namespace {

// The model's type wins; the argument counts only when the instance is null or has no model.
int typeOf(DEVinstance* instance, int type) { return instance && instance->model ? instance->model->type : type; }

// The instance's ports as its device answers them; none without DEVportInfo.
int instancePorts(Circuit* circuit, SPICEdev* device, DEVinstance* instance, const MIFportInfo** ports) {
  int count = 0;
  *ports = nullptr;
  if (device->DEVportInfo && instance)
    device->DEVportInfo(circuit, instance, &count, ports);
  // A device that sets a count but no array yields 0, so callers can index `ports` below the
  // result without a null check.
  return *ports ? count : 0;
}

int connectionKind(const MIFconnInfo& connection) {
  if (connection.direction == MIF_IN)
    return 1;
  if (connection.direction == MIF_OUT)
    return 2;
  return 0;
}

} // namespace

// Pointer arithmetic only: the record must have been allocated with four bytes per terminal behind
// the header.
std::int32_t* CKTinstanceNodeNumbers(DEVinstance* instance) {
  return reinterpret_cast<std::int32_t*>(reinterpret_cast<char*>(instance) + sizeof(DEVinstance));
}

int CKTdeviceTerminalCount(DeviceDatabaseInterface* database, int type) {
  SPICEdev* device = database->device(type);
  if (device->DEVportInfo)
    return 0;
  return device->terms ? device->terms : device->numConn;
}

int CKTinstanceTerminalCount(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance, int type) {
  type = typeOf(instance, type);
  if (type < 0)
    return 0;
  SPICEdev* device = database->device(type);
  // Without an instance or circuit the ports cannot be asked; the type's count answers, which is 0
  // for a port device.
  if (!device->DEVportInfo || !instance || !circuit)
    return CKTdeviceTerminalCount(database, type);
  const MIFportInfo* ports = nullptr;
  const int count = instancePorts(circuit, device, instance, &ports);
  // Ports of sizes 1 and 3 give 4 terminals here, but 2 in CKTinstancePortCount.
  int terminals = 0;
  for (int i = 0; i < count; ++i)
    terminals += ports[i].size;
  return terminals;
}

int CKTinstancePortCount(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance, int type) {
  type = typeOf(instance, type);
  if (type < 0)
    return 0;
  SPICEdev* device = database->device(type);
  if (!device->DEVportInfo || !instance || !circuit)
    return CKTdeviceTerminalCount(database, type);
  const MIFportInfo* ports = nullptr;
  return instancePorts(circuit, device, instance, &ports);
}

void CKTdeviceTerminal(DeviceDatabaseInterface* database, int type, int index, MIFportInfo* out) {
  SPICEdev* device = database->device(type);
  if (device->DEVportInfo || index < 0)
    return;
  if (device->terms) {
    if (index >= device->terms)
      return;
    // A full record also sets the size from its `word`; the name-only form carries over the size
    // the caller had put in `out`.
    if (device->terminals) {
      const IFterminalRecord& record = device->terminals[index];
      *out = MIFportInfo{record.name, record.secondName, record.kind, record.word};
    } else {
      *out = MIFportInfo{device->termNames ? device->termNames[index] : nullptr, nullptr, 0, out->size};
    }
    return;
  }
  // Reached only when `terms` is 0, the same choice CKTdeviceTerminalCount makes. Just name and
  // kind are written, so the caller's other fields stay.
  if (index < device->numConn && device->conn) {
    const MIFconnInfo& connection = device->conn[index];
    out->name = connection.name;
    out->kind = connectionKind(connection);
  }
}

void CKTinstancePort(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance, int type, int index,
                     MIFportInfo* out) {
  type = typeOf(instance, type);
  if (type < 0)
    return;
  SPICEdev* device = database->device(type);
  if (!device->DEVportInfo) {
    CKTinstanceTerminal(circuit, database, instance, type, index, out);
    return;
  }
  const MIFportInfo* ports = nullptr;
  const int count = instancePorts(circuit, device, instance, &ports);
  if (index >= 0 && index < count)
    *out = ports[index];
}

void CKTinstanceTerminal(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance, int type,
                         int index, MIFportInfo* out) {
  type = typeOf(instance, type);
  if (type < 0)
    return;
  SPICEdev* device = database->device(type);
  if (!device->DEVportInfo) {
    CKTdeviceTerminal(database, type, index, out);
    return;
  }
  if (index < 0)
    return;
  const MIFportInfo* ports = nullptr;
  const int count = instancePorts(circuit, device, instance, &ports);
  // `first` is the terminal index at which port i starts. With sizes 1 and 3, index 2 skips port 0
  // because 2 < 1 fails, then 2 < 1 + 3 selects port 1 at position 2 - 1 = 1, so a port named
  // "out" yields "out1".
  int first = 0;
  for (int i = 0; i < count; ++i) {
    const MIFportInfo& port = ports[i];
    if (index < first + port.size) {
      *out = port;
      if (port.size >= 2) {
        const std::string name = std::string(port.name ? port.name : "") + std::to_string(index - first);
        // Interned because the local string dies with this block while `out` keeps the pointer.
        out->name = CKTinternName(circuit, name.c_str());
      }
      out->size = 1;
      return;
    }
    first += port.size;
  }
}

void devif_GetTerminal(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance, int index,
                       MIFportInfo* out) {
  CKTinstancePort(circuit, database, instance, -1, index, out);
}

void CKTterminalNameAndKind(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance, int type,
                            int index, YString* name, YString* secondName) {
  MIFportInfo terminal;
  CKTinstanceTerminal(circuit, database, instance, type, index, &terminal);
  if (name)
    *name = YString(terminal.name ? terminal.name : "");
  if (secondName)
    *secondName = YString(terminal.secondName ? terminal.secondName : "");
}

// The text returned is the terminal's own name, not that of the node connected to it.
YString CKTterminalNodeName(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance, int type,
                            int index) {
  YString name;
  CKTterminalNameAndKind(circuit, database, instance, type, index, &name, nullptr);
  return name;
}

int CKTgetTerminalInfo(Circuit* circuit, DEVinstance* instance, int* count, IFterminalInfo* table) {
  if (!instance || !count)
    return E_BADPARM;
  // Checked before the model and device are consulted, so such an instance reports success
  // whatever its type.
  if (instance->ext && instance->ext->noTerminals) {
    *count = 0;
    return OK;
  }
  SPICEdev* device = circuit->deviceDatabase->device(instance->model ? instance->model->type : -1);
  if (device->DEVterminalInfo) {
    const IFterminalInfo* own = nullptr;
    int n = 0;
    const int result = device->DEVterminalInfo(circuit, instance, &n, &own);
    // `*count` is still the caller's capacity here and is overwritten only after the copy: with
    // capacity 2 and n = 5, two entries are copied and 5 is stored.
    if (table && own)
      for (int i = 0; i < n && i < *count; ++i)
        table[i] = own[i];
    *count = n;
    return result;
  }
  if (table && !device->termInfo)
    return E_NODEV;
  if (table)
    for (int i = 0; i < device->numTermInfo && i < *count; ++i)
      table[i] = device->termInfo[i];
  *count = device->numTermInfo;
  return OK;
}

int devif_GetTerminalTable(Circuit* circuit, DEVinstance* instance, int* count, IFterminalInfo* table) {
  return CKTgetTerminalInfo(circuit, instance, count, table);
}

// Asks twice, first for the size, then for the copies. Plain and "p" names of the whole table are
// tried before "n" names, so a plain terminal "outn" wins over the negative side of a pair "out".
// A positive match leaves `negative` untouched, so the caller must clear it beforehand.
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
  // The second call may report more entries than the first; those beyond the table were not copied
  // and must not be read.
  count = std::min(count, static_cast<int>(table.size()));
  const std::string_view wanted(name ? name : "");
  auto matches = [&](const IFterminalInfo& t, const char* suffix) {
    std::string candidate(t.name ? t.name : "");
    return sp_EqualNoCase(candidate + suffix, wanted);
  };
  // Counting down makes the later of two equal names win.
  for (int i = count; i-- > 0;) {
    const IFterminalInfo& t = table[i];
    if ((t.flags & IF_TERMINAL_PAIR) ? matches(t, "p") : matches(t, "")) {
      *out = t;
      return OK;
    }
  }
  if (negative)
    for (int i = count; i-- > 0;)
      if ((table[i].flags & IF_TERMINAL_PAIR) && matches(table[i], "n")) {
        *out = table[i];
        *negative = true;
        return OK;
      }
  return E_NOTFOUND;
}

int CKTconnectInstanceNodes(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance,
                            const char* const* nodeNames, int count, int nodeFlags) {
  SPICEdev* device = database->device(typeOf(instance, -1));
  // Such a device gets the names as they are; neither the node lookup nor CKTbindTerminals below
  // runs for it.
  if (device->DEVbindNodes)
    return device->DEVbindNodes(circuit, instance, nodeNames, count);
  // Most devices have a few terminals: their nodes go on the stack.
  constexpr int kFewTerminals = 8;
  CKTnode* few[kFewTerminals] = {};
  std::vector<CKTnode*> many(static_cast<std::size_t>(count > kFewTerminals ? count : 0), nullptr);
  CKTnode** nodes = count > kFewTerminals ? many.data() : few;
  for (int i = 0; i < count; ++i) {
    MIFportInfo terminal;
    CKTinstanceTerminal(circuit, database, instance, -1, i, &terminal);
    const char* kind = terminal.secondName && *terminal.secondName ? terminal.secondName : nullptr;
    const int result = CKTfindOrCreateNode(circuit, nodeNames[i], kind, &nodes[i], nodeFlags);
    if (result != OK)
      return result;
  }
  return CKTbindTerminals(circuit, database, instance, nodes, count);
}

// Numbers become names first, which lets a device with DEVbindNodes be served by the same path.
// All are resolved before connecting, so one unknown number fails with no terminal touched.
int devif_BindNodes(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance,
                    const int* nodeNumbers, int count) {
  std::vector<const char*> names(static_cast<std::size_t>(count > 0 ? count : 0), nullptr);
  for (int i = 0; i < count; ++i) {
    CKTnode* node = nullptr;
    if (CKTfindNodeByNumber(circuit, &node, nodeNumbers[i]) != OK || !node)
      return E_NOTERM;
    names[static_cast<std::size_t>(i)] = node->name;
  }
  return CKTconnectInstanceNodes(circuit, database, instance, names.data(), count, NodeVisible);
}

int CKTbindTerminals(Circuit* circuit, DeviceDatabaseInterface* database, DEVinstance* instance,
                     CKTnode* const* nodes, int count) {
  // With 3 terminals and 5 nodes, nodes 3 and 4 must have number 0; with only 2 nodes, terminal 2
  // gets number 0 in the second loop.
  const int terminals = CKTinstanceTerminalCount(circuit, database, instance, -1);
  // Refuse before writing anything, so a failed binding leaves the instance as it was.
  for (int i = terminals; i < count; ++i)
    if (nodes[i]->number != 0)
      return E_NOTERM;
  SPICEdev* device = database->device(typeOf(instance, -1));
  for (int i = 0; i < terminals; ++i) {
    const int number = i < count ? nodes[i]->number : 0;
    // The setter stores the number itself; the slots behind the header are written only for
    // devices without one.
    if (device->DEVsetTerminalNode) {
      const int result = device->DEVsetTerminalNode(circuit, instance, i, number);
      if (result != OK)
        return result;
    } else {
      // An instSize of 0 skips the check. Otherwise terminal 2 needs 64 + 4 * 3 = 76 bytes in the
      // record.
      assert(device->instSize == 0 ||
             sizeof(DEVinstance) + sizeof(std::int32_t) * static_cast<std::size_t>(i + 1) <=
                 static_cast<std::size_t>(device->instSize));
      CKTinstanceNodeNumbers(instance)[i] = number;
    }
  }
  return OK;
}
