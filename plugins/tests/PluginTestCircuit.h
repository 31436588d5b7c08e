// The plug-ins' tests: the plug-in libraries opened as the program opens them,
// handed the program's host table, their devices installed with the test
// program's own, and the passive-device test circuit over them.
#pragma once

#include <gtest/gtest.h>

#include "devices/DeviceDatabase.h"
#include "devices/hostif/HostInterfaceRegistry.h"
#include "devicetypes/ModelMapTable.h"
#include "devices/tests/PassiveTestCircuit.h"
#include "kernel/device/InstallerResult.h"
#include "program/hostif/HostServiceTable.h"

namespace plugin_test {

using passive_test::PassiveCircuit;

constexpr double kBoltzmannOverCharge = 8.61708691805813e-5;

// Opens the plug-ins once, before the test circuits install the devices of
// every enrolled loader.
inline void loadPlugins() {
  static const bool loaded = [] {
    DEVsetHostInterface(extdev_HostInterface());
    for (const char* path : {PARVEL_PATH, TORMAG_PATH}) {
      YString error;
      EXPECT_EQ(DeviceDatabaseImp::instance()->addDeviceDll(getModelMapTable(), path, &error), INSTALL_OK) << path;
    }
    passive_test::passiveDevices();
    return true;
  }();
  (void)loaded;
}

// A model of a plug-in's device with the given parameters.
inline DEVmodel* pluginModel(PassiveCircuit& c, const char* device, const char* name,
                             std::initializer_list<std::pair<const char*, double>> params = {}) {
  return c.model(device, name, params);
}

class PluginTest : public ::testing::Test {
protected:
  void SetUp() override { loadPlugins(); }
};

} // namespace plugin_test
