// Checks the process-wide model map once every device is installed, then
// applies the device configuration file to it.
#include "devicetypes/ModelMapStartupCheck.h"

#include "devicetypes/DeviceConfigFile.h"
#include "devicetypes/ModelMapRegistration.h"
#include "platform/support/AutoFunc.h"

void readConfig(void*) {
  ModelMapTable& table = *getModelMapTable();
  validateModelMapTable(table);
  readDeviceConfigFile(table);
}

namespace {

const AutoFunc kReadConfig("PostInit2", readConfig, "readConfig");

} // namespace
