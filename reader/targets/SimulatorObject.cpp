// Model and instance records as parameter targets.
#include "reader/targets/SimulatorObject.h"

#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/ParamDispatch.h"

// Forwards parameter entry to the real model and instance records, so that callers can treat them
// like the receivers. findParam fills the descriptor in the target, and setParam then hands the
// value to the kernel together with the wrapped record. The wrapped pointers are neither created
// nor freed here.
int ModelSimulatorObject::setParam(Circuit* circuit, const IFparamInfo& descriptor, IFparamValue& value, int index) {
  return CKTsetModelParam(circuit, model_, descriptor.id, &value, index);
}

bool ModelSimulatorObject::findParam(DeviceDatabaseInterface* devices, const char* name, ParamTarget& target) {
  return devices->modelParamByNameFor(name, model_, &target.descriptor);
}

YString ModelSimulatorObject::getName() const {
  return model_ && model_->name ? YString(model_->name) : YString();
}

int InstanceSimulatorObject::setParam(Circuit* circuit, const IFparamInfo& descriptor, IFparamValue& value,
                                      int index) {
  // Passes the whole descriptor, where the model version passes only its id.
  return CKTsetFoundInstanceParam(circuit, instance_, descriptor, &value, index);
}

bool InstanceSimulatorObject::findParam(DeviceDatabaseInterface* devices, const char* name, ParamTarget& target) {
  // Searches by the stored type index, not through the instance record.
  return devices->instanceParamByName(name, typeIndex_, &target.descriptor);
}

YString InstanceSimulatorObject::getName() const {
  // A null record or a null name gives a default-constructed string.
  return instance_ && instance_->name ? YString(instance_->name) : YString();
}
