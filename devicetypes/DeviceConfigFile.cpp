// Reading the device configuration file into a model map table.
#include "devicetypes/DeviceConfigFile.h"

#include <fstream>
#include <string>

#include "devicetypes/DeviceConfigLine.h"
#include "devicetypes/ModelMapTable.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "platform/support/PathNames.h"
#include "platform/support/UserOptions.h"

namespace {

// Defines the user option that holds the configuration file's path and feeds that file, line by
// line, to applyDeviceConfigLine for the given table.
const MakeOption kDevConfigFile("DevConfigFile", UserOptionType::String, "%SHAREPATH%/DeviceConfig.qzdcf", 0, false);

} // namespace

void readDeviceConfigFile(ModelMapTable& table) {
  const YString path = sp_TranslateSystemPath(sp_GetStringOption("DevConfigFile").c_str());
  std::ifstream file(path.str(), std::ios::binary);
  if (!file)
    return;
  DeviceDatabaseInterface* devices = CKTprocessDeviceDatabase();
  bool report = false;
  std::string line;
  while (std::getline(file, line)) {
    // The stream is binary, so a file with CRLF endings leaves '\r' on each line, where it would
    // become part of the last value.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    applyDeviceConfigLine(table, devices, YString(line), report, nullptr);
  }
}
