// Letter compatibility of devices.
#include "devicetypes/LetterCompatibility.h"

#include <string>

#include "kernel/InstanceTerminals.h"
#include "devicetypes/DeviceLetterTable.h"
#include "kernel/device/DeviceDatabaseInterface.h"

// Decides which letters may drive a device by comparing its terminal count with the letter's row.
// A maximum of -1 accepts any count; otherwise both limits are inclusive, so Q's initial range of
// 3 to 4 refuses a device with five terminals.
bool isLetterCompatible(DeviceDatabaseInterface* devices, std::int32_t kind, int deviceIndex, bool waiveModelCheck) {
  const DeviceLetterRow* row = findDeviceLetterRow(kind);
  if (!row)
    return false;
  if (!waiveModelCheck && !row->acceptsModel)
    return false;
  const std::int32_t maxTerminals = row->maxTerminals;
  if (maxTerminals == -1)
    return true;
  const int terminals = CKTdeviceTerminalCount(devices, deviceIndex);
  return row->minTerminals <= terminals && terminals <= maxTerminals;
}

YString listUsableLetters(DeviceDatabaseInterface* devices, const YString& deviceName) {
  const int index = devices ? devices->findDevice(deviceName.c_str()) : -1;
  if (index < 0)
    return YString();
  std::string letters;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    // The model check is not waived, so letters such as 'V', whose row takes no model, are left
    // out.
    if (!isLetterCompatible(devices, lineKindFromLetter(letter), index, false))
      continue;
    if (!letters.empty())
      letters += ", ";
    letters += '\'';
    letters += static_cast<char>(letter - 'a' + 'A');
    letters += '\'';
  }
  return YString(std::move(letters));
}
