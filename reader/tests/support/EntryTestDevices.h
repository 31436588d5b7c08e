// Devices for the circuit-entry tests: a resistor, a bipolar transistor, a
// binned MOS device and the three capacitors, whose parameter operations log
// every value they receive, installed in a database and model map of their own.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devicetypes/ModelMapTable.h"
#include "devices/DeviceDatabase.h"

namespace entrytest {

// "name=value" of every parameter set, by instance or model name, in order.
// Reals are written with "%g", expressions in braces, vectors in brackets,
// elements as "name[index]=value".
std::vector<std::string> settingsOf(const std::string& recordName);
void clearSettings();

struct EntryDevices {
  EntryDevices();
  DeviceDatabaseImp database;
  ModelMapTable map;
  int resistor = -1; // "TRes": letter R (default), model type "res", with "$multiplier"
  int bjt = -1;      // "TBjt": letter Q, model types npn and pnp, no "$multiplier"
  int mos = -1;      // "TMos": letter M, model type nmos, bins by lmin <= l < lmax
  int cap1 = -1, cap2 = -1, cap3 = -1;
};

} // namespace entrytest
