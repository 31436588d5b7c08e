// The fake device database of the model-map tests.
#include "devicetypes/tests/FakeDeviceDatabase.h"

// Builds device descriptors that own the names and parameter records they point to, and installs
// them in the device table.
FakeDevice::FakeDevice(const char* deviceName, int terminals, std::vector<std::string> realParams)
    : paramNames(std::move(realParams)) {
  name = deviceName;
  terms = terminals;
  for (std::size_t i = 0; i < paramNames.size(); ++i)
    params.push_back({paramNames[i].c_str(), static_cast<int>(20000 + i), IF_REAL | IF_ASK | IF_SET, "PT_NONE",
                      IFparamDefault::ofReal(0.0), -1, 0, 0, ""});
  // Taken only after the loop, because each push_back may move the records.
  instanceParms = params.data();
  numInstanceParms = static_cast<int>(params.size());
}

int FakeDeviceDatabase::add(const char* name, int terminals, std::vector<std::string> realParams) {
  // A deque does not move its elements when it grows at the end, so addresses given to the device
  // table earlier stay valid.
  devices_.emplace_back(name, terminals, std::move(realParams));
  addDevice(&devices_.back());
  return findDevice(name);
}
