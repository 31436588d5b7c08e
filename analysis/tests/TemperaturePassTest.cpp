// Tests of the device temperature pass: order, the first failure, faults
// turned into messages, and errors already listed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/QuorvaneException.h"
#include "kernel/SimErrorCode.h"
#include "analysis/TemperaturePass.h"
#include "kernel/device/DEVmodel.h"
#include "devices/DeviceDatabase.h"
#include "kernel/device/SPICEdev.h"

namespace {

std::vector<std::string>& visits() {
  static std::vector<std::string> log;
  return log;
}

// Each device's temperature operation logs its name and then answers as its
// description says: "ok", "fail" (code 7), "fault" (a floating-point fault
// while loading instance "x1" of line 12) or "fault0" (the same without a line).
int temperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device) {
  visits().push_back(device->name);
  const std::string what = device->description;
  if (what == "fail")
    return E_BADPARM;
  if (what.rfind("fault", 0) == 0) {
    circuit->currentInstanceName = "x1";
    circuit->currentLine = what == "fault" ? 12 : 0;
    throw QuorvaneException(1, "Floating point divide by zero");
  }
  (void)models;
  return OK;
}

struct TempDevice : SPICEdev {
  TempDevice(const char* deviceName, const char* behaviour) {
    name = deviceName;
    description = behaviour;
    instSize = sizeof(DEVinstance);
    modelSize = sizeof(DEVmodel);
    DEVtemperature = temperature;
  }
};

struct TempCircuit {
  TempCircuit(std::vector<TempDevice*> devices, bool withModels = true) {
    for (TempDevice* d : devices)
      database.addDevice(d);
    circuit = std::make_unique<ScratchCircuit>(&database);
    Circuit* c = *circuit;
    if (withModels)
      for (int type = 0; type < c->numDeviceTypes; ++type)
        c->modelLists[type] = DEVmodel::create(c, type, CKTinternName(c, "m"), sizeof(DEVmodel));
    visits().clear();
  }
  std::vector<std::string> errors() {
    std::vector<YString> list;
    CKTgetErrors(*circuit, &list);
    std::vector<std::string> out;
    for (const YString& t : list)
      out.push_back(t.c_str());
    return out;
  }
  DeviceDatabaseImp database;
  std::unique_ptr<ScratchCircuit> circuit;
};

} // namespace

TEST(TemperaturePass, VisitsTypesInOrderUntilOneFails) {
  TempDevice a("A", "ok"), b("B", "fail"), c("C", "ok");
  TempCircuit t({&a, &b, &c});
  EXPECT_EQ(CKTtemperature(*t.circuit), E_BADPARM);
  EXPECT_EQ(visits(), (std::vector<std::string>{"A", "B"}));
}

TEST(TemperaturePass, TypesWithoutModelsAreSkipped) {
  TempDevice a("A", "ok");
  TempCircuit t({&a}, false);
  EXPECT_EQ(CKTtemperature(*t.circuit), OK);
  EXPECT_TRUE(visits().empty());
}

TEST(TemperaturePass, FloatingPointFaultBecomesAMessage) {
  {
    TempDevice a("A", "fault");
    TempCircuit t({&a});
    EXPECT_EQ(CKTtemperature(*t.circuit), ER_GENERAL);
    EXPECT_EQ(t.errors(), std::vector<std::string>{
                              "Floating point divide by zero\nError occurred during precalculation of device of type "
                              "'A', instance 'x1', line number 12. This is possibly due to an invalid model or "
                              "device parameter"});
    EXPECT_EQ((*t.circuit).circuit()->currentLine, 0);
  }
  {
    TempDevice a("A", "fault0");
    TempCircuit t({&a});
    EXPECT_EQ(CKTtemperature(*t.circuit), ER_GENERAL);
    EXPECT_EQ(t.errors(), std::vector<std::string>{
                              "Floating point divide by zero\nError occurred during precalculation of device of type "
                              "'A' (x1)\nThis is possibly due to an invalid model or device parameter"});
  }
}

TEST(TemperaturePass, EarlierErrorFailsACleanPass) {
  TempDevice a("A", "ok");
  TempCircuit t({&a});
  CKTwriteError(*t.circuit, "from parameter evaluation");
  EXPECT_EQ(CKTtemperature(*t.circuit), ER_GENERAL);
  EXPECT_EQ(visits(), std::vector<std::string>{"A"});
}
