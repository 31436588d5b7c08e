// Checks the process-wide model map once every device is installed, from the
// start-up hook that prepares the device configuration.
#include "devicetypes/ModelMapStartupCheck.h"

#include "devicetypes/ModelMapRegistration.h"
#include "platform/kelvar/AutoFunc.h"

void readConfig(void*) { validateModelMapTable(*getModelMapTable()); }

namespace {

const AutoFunc kReadConfig("PostInit2", readConfig, "readConfig");

} // namespace
