// The client side of the host table: the plug-in calls the host only through
// the copy its export made (a second table replaces the first), runs without
// the two optional entries, and installs one model type per plug-in.
#include <dlfcn.h>

#include <cstring>

#include "devicetypes/ModelMapEntry.h"
#include "devices/hostif/ExtdevDllInterface.h"
#include "devices/load/ConvFailRecording.h"
#include "kernel/device/InternalNodeNames.h"
#include "plugins/parvel/Parvel.h"
#include "plugins/tests/PluginTestCircuit.h"

namespace plugin_host_table_test {

using namespace plugin_test;

// Hands the plug-in a table and puts the program's back afterwards.
class HandedTable {
public:
  // RTLD_NOLOAD finds the library that is already open instead of loading it, so the table reaches
  // the copy of the plug-in that the circuits use. The handle can be closed at once because the
  // loader still holds the library.
  explicit HandedTable(const ExtdevDllInterface& table) {
    void* library = dlopen(PARVEL_PATH, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(library, nullptr);
    entry_ = reinterpret_cast<ExtdevInitialiseFn>(dlsym(library, "extdev_InitialiseDllInterface"));
    dlclose(library);
    EXPECT_EQ(entry_(&table), 0);
  }
  // Restoring in the destructor also covers a test that leaves early through a failed ASSERT, so
  // later tests do not run on the altered table.
  ~HandedTable() { entry_(extdev_HostInterface()); }

private:
  ExtdevInitialiseFn entry_ = nullptr;
};

int internCalls = 0;
const char* countingIntern(Circuit*, const char* text) {
  // The counter is shared by the whole file, so a test resets it just before the call it measures.
  ++internCalls;
  return text;
}

TEST_F(PluginTest, TheLatestTableHandedToTheExportIsInForce) {
  PassiveCircuit c;
  DEVinstance* d = c.add(pluginModel(c, "PARVEL", "dm"), "d1", {"a", "0"});
  const SPICEdev* device = c->deviceDatabase->device(d->model->type);
  ExtdevDllInterface table = *extdev_HostInterface();
  table.devif_InternString = countingIntern;
  {
    HandedTable handed(table);
    YVector<const char*> names(kInternalNodeNameRoom);
    internCalls = 0;
    ASSERT_EQ(device->DEVinternalNodeNames(c, d, &names), OK);
    // One call is made for each of the two quantity names.
    EXPECT_EQ(internCalls, 2);
  }
  YVector<const char*> names(kInternalNodeNameRoom);
  internCalls = 0;
  ASSERT_EQ(device->DEVinternalNodeNames(c, d, &names), OK);
  EXPECT_EQ(internCalls, 0) << "the program's table is back";
}

TEST_F(PluginTest, WithoutTheOptionalEntriesFailuresAreCountedButNotReported) {
  ExtdevDllInterface table = *extdev_HostInterface();
  // Both reporting entries are null here, while the counting of failures stays inside the plug-in.
  table.devif_ReportConvFail = nullptr;
  table.devif_ReportConvDetail = nullptr;
  HandedTable handed(table);
  PassiveCircuit c;
  DEVinstance* d = c.add(pluginModel(c, "PARVEL", "dm"), "d1", {"1", "0"});
  ASSERT_EQ(c.setup(), OK);
  c->reportConvergenceFailures = true;
  // A step from 0.3 V to 0.9 V is large enough to be limited, which produces the first count.
  c->states[0][d->firstState + kParvelStateVd] = 0.3;
  c->solution[1] = 0.9;
  c->nonConvergedCount = 0;
  ASSERT_EQ(loadCircuit(c, 1, false, LoadMode(1, 1)), OK);
  EXPECT_EQ(c->nonConvergedCount, 1) << "a limited step";
  c->rhs[1] = 5.0;
  YList<ConvTraceEntry> trace;
  ConvTestReport report{true, true, 0, &trace};
  ASSERT_EQ(c->deviceDatabase->device(d->model->type)->DEVconvTest(c->modelLists[d->model->type], c, &report, nullptr),
            OK);
  // Tracing tests both quantities, so the convergence test can add one or two to the limited
  // step's count; a lower bound covers both.
  EXPECT_GE(c->nonConvergedCount, 2) << "a failed test";
  EXPECT_TRUE(!d->ext->rare() || !d->ext->rare()->convFailRecord) << "nothing reported";
  EXPECT_TRUE(trace.isEmpty());
}

TEST_F(PluginTest, EachPluginInstallsOneModelTypeAtLevelZero) {
  // The type name used in a model statement can differ from the device name, as the first row
  // shows.
  const struct {
    const char* type;
    const char* device;
  } cases[] = {{"srdio", "PARVEL"}, {"Tormag", "Tormag"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.type);
    const ModelMapEntry* entry = PassiveCircuit::mapEntry(k.type);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->internalName, k.device);
    EXPECT_EQ(entry->level, 0);
    EXPECT_TRUE(entry->version.isEmpty());
  }
}

} // namespace plugin_host_table_test
