// What installing and unloading devices asks of the model map: register a
// model type name of a device, and remove every name of a device. The model
// map itself is kept above the kernel; installers reach it through this.
#pragma once

#include <cstdint>

#include "platform/support/YString.h"

// One model type name of a device to map.
struct DeviceMapRequest {
  YString typeName;
  YString deviceName;
  std::int32_t level = 0;
  std::int32_t terminalCount = 0; // -1 unknown
  signed char letter = 0;         // -1 none given, 0 code model
  bool isNotDefaultVersion = false;
  YString version;
  YString paramDefault; // "name=value", or empty
  bool isLetterDefault = false;
};

// Results of a registration.
enum ModelMapRegistrationResult : int {
  MODELMAP_ADDED = 0,
  MODELMAP_KIND_CONFLICT = 1,        // the type name is registered with another line kind
  MODELMAP_TOO_FEW_TERMINALS = 2,    // fewer terminals than the letter requires
  MODELMAP_TAKEN_KIND_TERMINALS = 3, // the same, with the kind taken over from an existing entry
};

class ModelTypeRegistry {
public:
  virtual ~ModelTypeRegistry() = default;
  // A ModelMapRegistrationResult.
  virtual int registerModelType(const DeviceMapRequest& request) = 0;
  // True when some name of the device was removed.
  virtual bool removeDeviceTypes(const YString& deviceName) = 0;
};
