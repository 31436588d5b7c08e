// The base of the per-circuit data that a device type keeps in the circuit's
// slot for its type (`Circuit::deviceTypeData`): the circuit deletes it
// through this base when the type's data is destroyed.
#pragma once

class BaseDeviceData {
public:
  virtual ~BaseDeviceData() = default;
};
