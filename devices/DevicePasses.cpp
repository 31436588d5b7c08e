// The model audit, probe registration and output, and the capability passes
// over a circuit's device types.
#include "devices/DevicePasses.h"

#include "kernel/ActiveDeviceTypes.h"
#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/ProbeValueBuffer.h"
#include "devices/batch/CapacitorProbeOutput.h"
#include "devices/hostif/ModelFieldServices.h"

namespace {

// Runs passes over a circuit's device types, their models and their instances, calling the
// optional operations of each device descriptor. The audit visits each type index that has models,
// while probe output and the two capability checks take their types from activeTypes, which brings
// the circuit's list up to date first. That list is returned by reference and belongs to the
// circuit, so it must not be updated again while a caller loops over it. The capability checks
// share everyInstance and collect the names of refusing types.
const std::vector<int>& activeTypes(Circuit* circuit) {
  circuit->activeDeviceTypes->update(circuit);
  return circuit->activeDeviceTypes->typeIndices;
}

// The 8-byte model field at a parameter's position; false when the position
// lies outside the model record.
bool readModelField(Circuit* circuit, DEVmodel* model, const IFparamInfo* info, double* value) {
  IFparamValue field;
  if (devif_GetModelField(circuit, info->id, &field, model) != OK)
    return false;
  *value = field.payload.real;
  return true;
}

// A diode model with a transit time but no junction capacitance gets one
// finding per instance.
void auditDiodeTransitTime(Circuit* circuit, int type, YList<AuditEntry>* findings) {
  const IFparamInfo* tt = nullptr;
  const IFparamInfo* cj0 = nullptr;
  DeviceDatabaseInterface* database = circuit->deviceDatabase;
  // A type whose table lacks either parameter cannot be judged and gets no finding.
  if (!database->modelParamByName("TT", type, &tt) || !database->modelParamByName("CJ0", type, &cj0) || !tt || !cj0)
    return;
  for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next) {
    double transitTime = 0.0;
    double capacitance = 0.0;
    if (!readModelField(circuit, model, tt, &transitTime) || !readModelField(circuit, model, cj0, &capacitance))
      continue;
    // A model with TT = 5e-9 and CJ0 = 0 goes on to be reported; with CJ0 = 1e-12 it is skipped. A
    // NaN in either field also skips the model, since its comparison is false.
    if (!(transitTime > 0 && capacitance == 0))
      continue;
    for (DEVinstance* instance = model->instances; instance; instance = instance->next)
      findings->addHead(AuditEntry(instance->name, model->name, 9, "", "TT <> 0 && CJ0=0"));
  }
}

// Walks every instance of a type until `accepts` refuses one.
template <class Accepts>
bool everyInstance(Circuit* circuit, int type, Accepts accepts) {
  // A type without instances counts as accepted. The walk ends at the first refusal, so `accepts`
  // must not be relied on to see each instance.
  for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
    for (DEVinstance* instance = model->instances; instance; instance = instance->next)
      if (!accepts(instance))
        return false;
  return true;
}

} // namespace

int CKTmodelAudit(Circuit* circuit, YList<AuditEntry>* findings) {
  DeviceDatabaseInterface* database = circuit->deviceDatabase;
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    if (!circuit->modelLists[type])
      continue;
    SPICEdev* device = database->device(type);
    if (device->DEVmodelAudit) {
      for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next)
        for (DEVinstance* instance = model->instances; instance; instance = instance->next) {
          // The device writes into a list of its own, so that its entries can be completed before
          // they join the shared findings.
          YList<AuditEntry> own;
          device->DEVmodelAudit(circuit, instance, &own);
          for (AuditEntry& entry : own) {
            // A model name set by the device is kept; only an empty one is filled in from the
            // model being walked.
            if (entry.modelName.isEmpty())
              entry.modelName = YString(model->name ? model->name : "");
            findings->addHead(entry);
          }
        }
    }
    // The diode rule is chosen by device name, ignoring case, and runs in addition to the device's
    // own audit.
    if (device->name && sp_EqualNoCase(device->name, "Diode"))
      auditDiodeTransitTime(circuit, type, findings);
  }
  return OK;
}

int CKTregisterProbe(Circuit* circuit, DEVinstance* instance, int probeId, int outputIndex) {
  SPICEdev* device = circuit->deviceDatabase->device(instance->model->type);
  if (!device->DEVprobeRegister)
    return E_BADPARM;
  return device->DEVprobeRegister(circuit, instance, probeId, outputIndex);
}

int CKTwriteProbes(Circuit* circuit, ProbeValueSink* output) {
  // The devices write value by value; the output takes them in runs.
  ProbeValueBuffer buffer(output);
  for (int type : activeTypes(circuit)) {
    SPICEdev* device = circuit->deviceDatabase->device(type);
    if (device->DEVprobeWrite)
      device->DEVprobeWrite(circuit, circuit->modelLists[type], &buffer, circuit->modelLists);
  }
  // The batched capacitors write through the same buffer, so the flush has to wait for them; their
  // result is returned only after it.
  const int result = CKTcapWriteProbes(circuit, &buffer);
  buffer.flush();
  return result;
}

int CKTnonRestartableDevices(Circuit* circuit, YList<YString>* names) {
  int result = 1;
  for (int type : activeTypes(circuit)) {
    SPICEdev* device = circuit->deviceDatabase->device(type);
    // A device that declares no capabilities is not held against the restart; the
    // advanced-iteration check below treats this case the opposite way.
    if (!device->DEVcapabilities)
      continue;
    const bool restartable = everyInstance(circuit, type, [&](DEVinstance* instance) {
      DeviceCapabilities capabilities;
      device->DEVcapabilities(circuit, instance, &capabilities);
      return capabilities.transientRestart;
    });
    if (!restartable) {
      result = 0;
      names->addHead(YString(device->name ? device->name : ""));
    }
  }
  return result;
}

int CKTadvancedIterationSupport(Circuit* circuit, YList<YString>* names) {
  int result = 1;
  for (int type : activeTypes(circuit)) {
    SPICEdev* device = circuit->deviceDatabase->device(type);
    // A type with neither operation counts as unsupported, even before its instances are looked
    // at.
    const bool supported =
        (device->DEVadvancedIteration || device->DEVcapabilities) &&
        everyInstance(circuit, type, [&](DEVinstance* instance) {
          // The dedicated operation takes precedence; the capability record is consulted only when
          // it is absent.
          if (device->DEVadvancedIteration) {
            // Starting from false makes a device that leaves the answer unwritten count as a
            // refusal.
            bool answer = false;
            device->DEVadvancedIteration(circuit, instance, &answer);
            return answer;
          }
          DeviceCapabilities capabilities;
          device->DEVcapabilities(circuit, instance, &capabilities);
          return capabilities.advancedIteration;
        });
    if (!supported) {
      result = 0;
      names->addHead(YString(device->name ? device->name : ""));
    }
  }
  return result;
}
