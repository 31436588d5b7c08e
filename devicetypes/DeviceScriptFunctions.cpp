// Script functions over the process-wide model map: "GetAllSimulatorDevices"
// lists its entries, "RemapDevice" applies one device configuration line.
#include <string>
#include <vector>

#include "devicetypes/DeviceConfigLine.h"
#include "devicetypes/DeviceLetterTable.h"
#include "devicetypes/ModelMapTable.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/SPICEdev.h"
#include "platform/results/ScriptFunction.h"

namespace {

// The device's information text, when it is installed and gives one.
std::string deviceInfoText(DeviceDatabaseInterface* devices, int index) {
  const SPICEdev* device = devices && index >= 0 ? devices->deviceOrNull(index) : nullptr;
  if (!device || !device->DEVinfoText)
    return {};
  // Starts as null so that a device that sets no text yields an empty string.
  const char* text = nullptr;
  device->DEVinfoText(nullptr, index, &text);
  return text ? text : "";
}

// Builds one row in the column order of the heading in getAllSimulatorDevices; the two must change
// together. A level 1 entry of kind lkDeviceQ for a device that is not installed gives minimum 3,
// the row's current maximum (4 at start) and letter Q, with the information field empty. A kind
// without a row gives -1 for the minimum and no letter.
std::string describeEntry(const ModelMapEntry& entry, DeviceDatabaseInterface* devices) {
  const DeviceLetterRow* row = findDeviceLetterRow(entry.lineKind);
  const int index = devices ? devices->findDevice(entry.internalName.c_str()) : -1;
  const int minTerminals = row ? row->minTerminals : -1;
  // An installed device's own terminal count takes precedence over the row's maximum, which covers
  // the whole letter.
  const int maxTerminals = index >= 0 ? CKTdeviceTerminalCount(devices, index) : row ? row->maxTerminals.load() : -1;
  const char letter = row ? deviceLetterOf(row) : 0;
  return entry.internalName.str() + ";" + entry.typeName.str() + ";" + std::to_string(entry.level) + ";" +
         std::to_string(minTerminals) + ";" + std::to_string(maxTerminals) + ";" +
         (letter ? std::string(1, letter) : std::string()) + ";" + entry.version.str() + ";" +
         (entry.isNotDefaultVersion ? "" : "default") + ";" + deviceInfoText(devices, index);
}

FUNC_ERROR getAllSimulatorDevices(const FuncArgs&, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                  const ScpParseContext&, const FunctionRunTime&) {
  DeviceDatabaseInterface* devices = CKTprocessDeviceDatabase();
  std::vector<std::string> rows{"internal-name;model-name;level;min-terminals;max-terminals;letter;version;default;"
                                "license"};
  {
    ModelMapTable& table = *getModelMapTable();
    // Held while the rows are built, so that the list shows one consistent state of the table.
    std::lock_guard lock(table.mutex);
    for (const ModelMapEntry& entry : table.entries)
      rows.push_back(describeEntry(entry, devices));
  }
  // The heading takes the first slot, so the result has one string more than the map has entries.
  char** slots = result->makeStrings(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    slots[i] = ost_CopyString(rows[i]);
  return FUNC_OK;
}

// Applies only the first string of the argument. The result is a single 0 whether or not the line
// was accepted, since the return value of applyDeviceConfigLine is not used.
FUNC_ERROR remapDevice(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                       const ScpParseContext&, const FunctionRunTime&) {
  const char* const* line = args.getStrings(0);
  // Starts off at each call, so a "report" key lasts for its own line only, unlike in
  // readDeviceConfigFile.
  bool report = false;
  if (line && args.getLength(0) > 0)
    applyDeviceConfigLine(*getModelMapTable(), CKTprocessDeviceDatabase(), YString(line[0]), report, nullptr);
  result->makeReals(1)[0] = 0.0;
  return FUNC_OK;
}

const argType kNoArgs[kMostFunctionArgs] = {argNone};
const argType kOneText[kMostFunctionArgs] = {argText};

// The information object must be defined before the FuncDef that takes it, as static objects
// within one source file are constructed in order of definition.
FuncInfo getAllSimulatorDevicesInfo("GetAllSimulatorDevices", kNoArgs, 0, 0, getAllSimulatorDevices,
                                    FunctionOption{1, 0, 0});
FuncDef getAllSimulatorDevicesDef(getAllSimulatorDevicesInfo);
FuncLoc getAllSimulatorDevicesLoc("GetAllSimulatorDevices", "devicetypes/DeviceScriptFunctions.cpp", __LINE__,
                                  getAllSimulatorDevices);

FuncInfo remapDeviceInfo("RemapDevice", kOneText, 1, 1, remapDevice, FunctionOption{1, 0, 0});
FuncDef remapDeviceDef(remapDeviceInfo);
FuncLoc remapDeviceLoc("RemapDevice", "devicetypes/DeviceScriptFunctions.cpp", __LINE__, remapDevice);

} // namespace
