// Changing the model map by a line of comma-separated key=value pairs (the
// device configuration format of ".map" lines): a model type name mapped to
// another device, or every entry of one device moved to another.
#pragma once

#include "devicetypes/ModelMapRegistration.h"

class DeviceDatabaseInterface;

// Results of remapModelType.
enum RemapResult : int {
  remapReplaced = 0,          // an existing entry now names the device
  remapAdded = 1,             // a new entry was made
  remapLetterIncompatible = 2,
  remapTerminalsInUse = 3,    // the type name is in use with an incompatible terminal count
  remapUnknownDevice = 4,
  remapLetterUnsuitable = 5,
  remapLetterInUse = 6,       // the type name is in use with another letter
};

// Maps the request's type name and level to its device; may change the
// request's letter.
int remapModelType(ModelMapTable& table, DeviceDatabaseInterface* devices, DeviceMapRequest& request);
// Applies one line ("*" lines are comments); false when it is wrong. The
// message goes to `message` when given, else it is printed when `report` is
// on (a "report" key changes it).
bool applyDeviceConfigLine(ModelMapTable& table, DeviceDatabaseInterface* devices, const YString& line, bool& report,
                           YString* message);
