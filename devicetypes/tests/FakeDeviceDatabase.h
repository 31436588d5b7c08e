// A device database of named descriptors for the model-map tests: devices
// with a terminal count and a few real instance parameters.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "testsupport/TestDeviceTable.h"

struct FakeDevice : SPICEdev {
  FakeDevice(const char* deviceName, int terminals, std::vector<std::string> realParams);
  std::vector<std::string> paramNames;
  std::vector<IFparamInfo> params;
};

class FakeDeviceDatabase : public TestDeviceTable {
public:
  // Adds a device; returns its index.
  int add(const char* name, int terminals, std::vector<std::string> realParams = {});

private:
  std::deque<FakeDevice> devices_;
};
