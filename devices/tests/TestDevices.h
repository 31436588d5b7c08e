// Small descriptors and loaders for the device-database tests.
#pragma once

#include <cstddef>
#include <vector>

#include "kernel/device/ModelTypeEntry.h"
#include "kernel/device/SPICEdev.h"
#include "platform/deviceloaders/DeviceInstaller.h"
#include "platform/deviceloaders/DeviceLoader.h"

// A resistor-like record: header, the value field, given-flag bytes. The header
// is the first member, so the record is standard-layout and offsetof applies.
struct TestResInstance {
  DEVinstance gen;
  double resistance;
  double tc1;
  unsigned char resistanceGiven;
  unsigned char tc1Given;
};

struct TestResModel {
  DEVmodel gen;
  double scale;
  unsigned char scaleGiven;
};

constexpr int kResId = static_cast<int>(offsetof(TestResInstance, resistance));
constexpr int kTc1Id = static_cast<int>(offsetof(TestResInstance, tc1));
constexpr int kResGiven = static_cast<int>(offsetof(TestResInstance, resistanceGiven));
constexpr int kTc1Given = static_cast<int>(offsetof(TestResInstance, tc1Given));
constexpr int kScaleId = static_cast<int>(offsetof(TestResModel, scale));

// Three aliases share the value's identifier; the output "ip" has no given flag.
inline constexpr IFparamInfo kTestResInstanceParms[] = {
    {"resistance", kResId, IF_REAL | IF_ASK | IF_SET, "PT_OHM", IFparamDefault::ofReal(1.0), kResGiven, 0, 0, ""},
    {"value", kResId, IF_REAL | IF_ASK | IF_SET, "PT_OHM", IFparamDefault::ofReal(1.0), kResGiven, 0, 0, ""},
    {"r", kResId, IF_REAL | IF_ASK | IF_SET, "PT_OHM", IFparamDefault::ofReal(1.0), kResGiven, 0, 0, ""},
    {"tc1", kTc1Id, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(0.0), kTc1Given, 0, 0, ""},
    {"ip", 20003, IF_REAL | IF_ASK, "PT_AMP", IFparamDefault::ofReal(0.0), -1, 0, 0, ""},
};

// A table without given-flag offsets: positions are table indexes.
inline constexpr IFparamInfo kTestResModelParms[] = {
    {"scale", kScaleId, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(1.0), 0, 0, 0, ""},
    {"info", 20000, IF_REAL | IF_ASK, "PT_NONE", IFparamDefault::ofReal(0.0), -1, 0, 0, ""},
    {"tnom", 20001, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(27.0), 0, 0, 0, ""},
    {"TOL", 20002, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(0.0), 0, 0, 0, ""},
};

inline const char* const kTwoTerms[] = {"p", "n"};

// A descriptor filled with names, terminals and tables only.
struct TestDevice : SPICEdev {
  explicit TestDevice(const char* deviceName, int terminals = 2) {
    name = deviceName;
    description = deviceName;
    terms = terminals;
    termNames = kTwoTerms;
    numInstanceParms = static_cast<int>(std::size(kTestResInstanceParms));
    instanceParms = kTestResInstanceParms;
    numModelParms = static_cast<int>(std::size(kTestResModelParms));
    modelParms = kTestResModelParms;
    instSize = sizeof(TestResInstance);
    modelSize = sizeof(TestResModel);
  }
};

// A loader that offers one descriptor with the model type names given.
class TestLoader : public DeviceLoader {
public:
  struct Name {
    const char* typeName;
    int letter;
  };
  TestLoader(SPICEdev* device, std::vector<Name> names) : device_(device), names_(std::move(names)) {}

  void install(DeviceInstaller& installer) override {
    ModelTypeEntry* head = nullptr;
    for (auto it = names_.rbegin(); it != names_.rend(); ++it)
      head = new ModelTypeEntry(head, it->typeName, 0, it->letter, nullptr, nullptr, 0, 0);
    lastResult = installer.installDevice(device_, head);
    deleteModelTypeChain(head);
  }

  int lastResult = -1;

private:
  SPICEdev* device_;
  std::vector<Name> names_;
};
