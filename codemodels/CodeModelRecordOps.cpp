// The descriptor operations that create and free code-model instances and
// models, and the per-circuit data of a code-model device type.
#include <new>

#include "codemodels/CodeModelDescriptor.h"
#include "codemodels/CodeModelOperations.h"
#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/AlignedRecord.h"
#include "kernel/device/DeviceDatabaseInterface.h"

namespace {

// Builds and releases the records of code-model instances and models, and keeps the per-type data
// in the circuit's table under the type index. New records follow the descriptor's tables row by
// row, so an index into the connections, variables or parameters of the descriptor is also valid
// in the record. The type data must be created before the loads, which fetch it through
// mifDeviceData and do nothing when it is absent.
const CML_SPICEdev& deviceOf(Circuit* circuit, int type) {
  return *codeModelOf(circuit->deviceDatabase->device(type));
}

// Whether some connection's default port type is analogue, and whether some
// is event-driven.
void portKinds(const CML_SPICEdev& d, std::int32_t* hasAnalog, std::int32_t* hasEvent) {
  *hasAnalog = *hasEvent = 0;
  // A device with both kinds of connection sets both flags. The load skips instances without an
  // analogue connection.
  for (int c = 0; c < d.numConn; ++c) {
    if (mifIsEventType(d.conn[c].defaultPortType))
      *hasEvent = 1;
    else
      *hasAnalog = 1;
  }
}

} // namespace

// The one record made here belongs to thread 0, which the AC load uses.
MIFdeviceData::MIFdeviceData() : records_(1) {}

Mif_Private_t& MIFdeviceData::record(int thread) {
  // Asking for thread 3 with one record present grows the list to four. Growing may move the
  // records, so a reference obtained earlier must not be used afterwards.
  if (static_cast<std::size_t>(thread) >= records_.size())
    records_.resize(static_cast<std::size_t>(thread) + 1);
  return records_[static_cast<std::size_t>(thread)];
}

int MIFnewInstance(Circuit* circuit, DEVmodel* model, const char* name, DEVinstance** out, int* size) {
  const CML_SPICEdev& d = deviceOf(circuit, model->type);
  MIFinstance* instance = createAlignedRecord<MIFinstance>(sizeof(MIFinstance), circuit, model, name);
  if (!instance)
    return E_NOMEM;
  portKinds(d, &instance->hasAnalog, &instance->hasEvent);
  for (int c = 0; c < d.numConn; ++c) {
    auto connection = std::make_unique<MIFconnection>();
    connection->name = d.conn[c].name;
    connection->description = d.conn[c].description;
    connection->isInput = d.conn[c].direction == MIF_IN || d.conn[c].direction == MIF_INOUT;
    connection->isOutput = d.conn[c].direction == MIF_OUT || d.conn[c].direction == MIF_INOUT;
    // The connections list owns the object and conn holds a plain pointer to it; the pointer has
    // to be taken before the move empties the unique_ptr.
    instance->conn.push_back(connection.get());
    instance->connections.push_back(std::move(connection));
  }
  for (int v = 0; v < d.numInstVar; ++v) {
    auto var = std::make_unique<MIFinstVarData>();
    var->valueType = d.instVar[v].valueType;
    // An array variable gets its elements when a value is set, while a scalar has its single
    // zeroed element from the start and can be asked for at once.
    if (d.instVar[v].isArray)
      var->size = 0;
    else
      var->element.resize(1, MIFvalue{});
    instance->instVar.push_back(var.get());
    instance->instVars.push_back(std::move(var));
  }
  *out = instance;
  *size = static_cast<int>(sizeof(MIFinstance));
  return OK;
}

void MIFfreeInstance(Circuit*, DEVinstance* instance) { destroyAlignedRecord(mifInstance(instance)); }

int MIFnewModel(Circuit* circuit, int typeIndex, const char* name, DEVmodel** out, int* size, const char**) {
  const CML_SPICEdev& d = deviceOf(circuit, typeIndex);
  MIFmodel* model = createAlignedRecord<MIFmodel>(sizeof(MIFmodel), circuit, typeIndex, name);
  if (!model)
    return E_NOMEM;
  for (int p = 0; p < d.numParam; ++p) {
    model->params.push_back(std::make_unique<MIFparamData>());
    model->param.push_back(model->params.back().get());
  }
  portKinds(d, &model->hasAnalog, &model->hasEvent);
  *out = model;
  *size = static_cast<int>(sizeof(MIFmodel));
  return OK;
}

void MIFfreeModel(Circuit*, DEVmodel* model) { destroyAlignedRecord(mifModel(model)); }

MIFdeviceData* mifDeviceData(Circuit* circuit, int typeIndex) {
  // A missing table, an index out of range, an empty slot and data of another class all give null,
  // which callers take as nothing to do or not yet created.
  if (!circuit->deviceTypeData || typeIndex < 0 || typeIndex >= circuit->numDeviceTypes)
    return nullptr;
  return dynamic_cast<MIFdeviceData*>(static_cast<BaseDeviceData*>(circuit->deviceTypeData[typeIndex]));
}

int MIFcreateTypeData(Circuit* circuit, int typeIndex) {
  // A second call for the same type keeps the existing data and its call records.
  if (mifDeviceData(circuit, typeIndex))
    return OK;
  // Held as the base type because mifDeviceData and MIFdestroyTypeData read the slot back as
  // BaseDeviceData.
  BaseDeviceData* data = new (std::nothrow) MIFdeviceData;
  if (!data)
    return E_NOMEM;
  circuit->deviceTypeData[typeIndex] = data;
  return OK;
}

void MIFdestroyTypeData(Circuit* circuit, int typeIndex, const SPICEdev*) {
  delete static_cast<BaseDeviceData*>(circuit->deviceTypeData[typeIndex]);
  // With the slot cleared, later lookups give null and the data can be created anew.
  circuit->deviceTypeData[typeIndex] = nullptr;
}
