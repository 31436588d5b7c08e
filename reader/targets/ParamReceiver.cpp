// Receivers of the parameters that a device's bin-fit test reads.
#include "reader/targets/SimulatorObject.h"

#include "kernel/device/DeviceDatabaseInterface.h"
#include "platform/support/YVector.h"

// Gathers, for one device type, the constant parameter values that its bin-fit test reads, without
// setting anything in a circuit. The base constructor looks up the device, then each derived
// constructor calls takeNames to fill the name list. After that findParam accepts only listed
// names and setParam stores their values. The names, values and given flags are parallel vectors,
// so one index serves all three.
ParamReceiver::ParamReceiver(DeviceDatabaseInterface* devices, int typeIndex)
    : typeIndex_(typeIndex) {
  if (typeIndex >= 0 && devices)
    device_ = devices->deviceOrNull(typeIndex);
}

void ParamReceiver::takeNames(bool modelNames) {
  if (!device_ || !device_->DEVparamNames)
    return;
  YVector<const char*> names;
  // Exactly one of the two list arguments is non-null, which selects model or instance names.
  device_->DEVparamNames(modelNames ? &names : nullptr, modelNames ? nullptr : &names, device_);
  for (const char* name : names)
    if (name)
      names_.emplace_back(name);
  // Sized only after null names have been skipped, so the indexes stay aligned with names_.
  values_.assign(names_.size(), 0.0);
  given_.assign(names_.size(), false);
}

bool ParamReceiver::isListed(const char* name) const {
  for (const std::string& listed : names_)
    if (sp_EqualNoCase(listed, name))
      return true;
  return false;
}

int ParamReceiver::setParam(Circuit*, const IFparamInfo& descriptor, IFparamValue& value, int) {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (!sp_EqualNoCase(names_[i], descriptor.keyword))
      continue;
    if (value.getKind() == IF_VALUE_EXPRESSION) {
      // The value itself is dropped and given_ stays false; canTestFit reports false from here on.
      hasExpression_ = true;
    } else {
      given_[i] = true;
      values_[i] = value.getKind() == IF_VALUE_INTEGER ? value.integer() : value.real();
    }
    return 0;
  }
  return 0;
}

bool ParamReceiver::allParamsGiven() {
  // With a listed value still open, an expression already ends the reading, because the fit test
  // has become impossible. An empty list counts as complete.
  for (bool given : given_)
    if (!given)
      return hasExpression_;
  return true;
}

bool ParamReceiver::hasBinFitTest() const { return device_ && device_->DEVparamNames && device_->DEVcheckParamSet; }

ModelParamReceiver::ModelParamReceiver(DeviceDatabaseInterface* devices, int typeIndex)
    : ParamReceiver(devices, typeIndex) {
  takeNames(true);
}

bool ModelParamReceiver::findParam(DeviceDatabaseInterface* devices, const char* name, ParamTarget& target) {
  // A receiver without a device has an empty list, so the test on the left fails and devices is
  // not used.
  return isListed(name) && devices->modelParamByName(name, typeIndex_, &target.descriptor);
}

InstanceParamReceiver::InstanceParamReceiver(DeviceDatabaseInterface* devices, int typeIndex)
    : ParamReceiver(devices, typeIndex) {
  takeNames(false);
}

bool InstanceParamReceiver::findParam(DeviceDatabaseInterface* devices, const char* name, ParamTarget& target) {
  return isListed(name) && devices->instanceParamByName(name, typeIndex_, &target.descriptor);
}
