// Current probes asked of an instance whose device has no branch of its own
// are built from two controlled conductances of the batch.
#include <gtest/gtest.h>

#include <cstring>

#include "kernel/CKTnode.h"
#include "kernel/CircuitLookups.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/NodeTable.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "devices/batch/CapacitorSetupData.h"
#include "devices/tests/DevicePassesTestCircuit.h"

namespace {

struct TwoNodeInstance {
  DEVinstance gen;
  std::int32_t nodes[2];
};

const char* const kTerms[] = {"p", "n"};

struct TwoTerminalDevice : SPICEdev {
  TwoTerminalDevice() {
    name = "ProbeTestDevice";
    description = name;
    terms = 2;
    termNames = kTerms;
    instSize = sizeof(TwoNodeInstance);
    modelSize = sizeof(DEVmodel);
  }
};

TEST(BatchProbe, BranchOfADeviceWithoutOneIsAPairOfControlledConductances) {
  TwoTerminalDevice device;
  DevicePassesTestCircuit c({&device});
  const int p = c.node("a");
  const int n = c.node("b");
  DEVinstance* instance = c.instance(c.model(0, "m"), "X1");
  ASSERT_NE(instance, nullptr);
  CKTinstanceNodeNumbers(instance)[0] = p;
  CKTinstanceNodeNumbers(instance)[1] = n;

  const int branch = CKTfindBranch(c, instance->name);
  ASSERT_GT(branch, 0);
  CKTnode* internal = nullptr;
  ASSERT_EQ(CKTfindNodeByName(c, &internal, "X1.internal"), 0);

  const CapacitorSetupData& data = *CKTcapSetupData(c);
  ASSERT_EQ(data.conductances.size(), 2u);
  const CapacitorElemDef& g1 = data.conductances[0];
  EXPECT_STREQ(g1.name, "X1.g1"); // terminal rows against the branch column
  EXPECT_EQ(g1.outPos, p);
  EXPECT_EQ(g1.outNeg, internal->number);
  EXPECT_EQ(g1.ctrlPos, branch);
  EXPECT_EQ(g1.ctrlNeg, 0);
  const CapacitorElemDef& g2 = data.conductances[1];
  EXPECT_STREQ(g2.name, "X1.g2"); // the branch row against the terminal columns
  EXPECT_EQ(g2.outPos, branch);
  EXPECT_EQ(g2.outNeg, 0);
  EXPECT_EQ(g2.ctrlPos, p);
  EXPECT_EQ(g2.ctrlNeg, internal->number);
  EXPECT_EQ(g1.value, 1.0);
  EXPECT_EQ(g2.value, 1.0);
}

} // namespace
