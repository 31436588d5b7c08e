// The nodes that an arbitrary source reads and no device connects to: such a
// node has an empty row in the circuit equations, and the run would end as a
// singular matrix naming the source's own branch rather than the node.
#include "devices/asrc/AsrcControlNodes.h"

#include "kernel/Circuit.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/SPICEdev.h"

std::optional<std::unordered_set<std::int32_t>> ASRCconnectedNodes(Circuit* circuit) {
  std::unordered_set<std::int32_t> connected;
  DeviceDatabaseInterface* database = circuit->deviceDatabase;
  if (!database || !circuit->modelLists)
    return std::nullopt;
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    const SPICEdev* device = database->deviceOrNull(type);
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
      for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
        // The nodes of a port device's connections are not counted here.
        if (!device || device->DEVportInfo)
          return std::nullopt;
        const std::int32_t* nodes = CKTinstanceNodeNumbers(instance);
        const int count = CKTdeviceTerminalCount(database, type);
        connected.insert(nodes, nodes + count);
      }
  }
  return connected;
}
