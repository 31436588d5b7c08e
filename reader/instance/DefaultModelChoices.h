// The device and default model name each line kind settled on for a line that
// gives no parameter names, kept for the lines after it: a large flat netlist
// makes the same choice for every one of its resistor lines.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/support/YString.h"

class DeviceDatabaseInterface;
class ModelMapTable;
struct SPICEdev;

class DefaultModelChoices {
public:
  struct Choice {
    int typeIndex = -1;
    YString modelName; // "$" and the device's name
  };

  // The kind's choice, made now unless one was kept from the same table
  // revision and device set; typeIndex -1 when the kind has no default device.
  const Choice& choose(const ModelMapTable& table, DeviceDatabaseInterface* devices, std::int32_t kind);

private:
  struct Kept {
    std::uint64_t revision;
    DeviceDatabaseInterface* devices;
    int deviceCount;
    const SPICEdev* device;
    std::int32_t kind;
    Choice choice;
  };
  std::vector<Kept> kept_;
};
