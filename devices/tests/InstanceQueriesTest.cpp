// Simulator queries: error texts, node names, physical types, the walk over
// every instance and instance quantities by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/CKTnode.h"
#include "kernel/InstanceAsk.h"
#include "kernel/InstanceLookup.h"
#include "kernel/InstanceLookup.h"
#include "kernel/InstanceQuantity.h"
#include "kernel/NodeTable.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/ModelCreation.h"
#include "devices/tests/ParamTestDevices.h"
#include "platform/support/PhysType.h"

using namespace paramtest;

namespace {

// Covers queries that read a circuit without changing it, and pins what each one answers when
// nothing matches: a fixed text, PT_UNKNOWN, or an error code. The fixture registers a resistor as
// type 0 and a source as type 1, and its two helpers build the models and instances that the walk
// and the quantity tests then look up.
TEST(SimulatorQuery, ErrorMessagesComeFromTheTable) {
  EXPECT_STREQ(CKTerrorMessage(0), "Unknown");
  EXPECT_STREQ(CKTerrorMessage(73), "Unknown");
  EXPECT_STREQ(CKTerrorMessage(-5), "Unknown");
  EXPECT_EQ(YString(CKTerrorMessage(E_SINGULAR)), errorCodeMessage(E_SINGULAR));
  EXPECT_EQ(YString(CKTerrorMessage(E_EXISTS)), errorCodeMessage(E_EXISTS));
}

class SimulatorQueryTest : public ::testing::Test {
protected:
  SimulatorQueryTest() : env(&resistor, &source) { c = env.circuit(); }
  DEVinstance* instance(DEVmodel* model, const char* name) {
    DEVinstance* inst = nullptr;
    EXPECT_EQ(CKTcreateInstance(c, model, &inst, name, false), OK);
    return inst;
  }
  DEVmodel* model(int type, const char* name) {
    DEVmodel* m = nullptr;
    EXPECT_EQ(CKTcreateModel(c, type, &m, name, "", "", false), OK);
    return m;
  }

  ResDevice resistor;
  SrcDevice source;
  // Declared after both devices because it is built from their addresses: members are constructed
  // in this order and destroyed in reverse, so the circuit goes first.
  CircuitOn env;
  Circuit* c = nullptr;
};

TEST_F(SimulatorQueryTest, NodeNamesByEquationNumber) {
  CKTnode* node = nullptr;
  ASSERT_EQ(CKTfindOrCreateNode(c, "out", "", &node, 0), OK);
  EXPECT_STREQ(CKTnodeName(c, node->number), "out");
  EXPECT_STREQ(CKTnodeName(c, 999), "UNKNOWN NODE");
  EXPECT_STREQ(CKTnodeName(nullptr, 1), "UNKNOWN NODE");
}

TEST_F(SimulatorQueryTest, PhysicalTypeOfAnInstanceParameter) {
  EXPECT_EQ(CKTparamPhysicalType(c, kRes, 0), PT_OHM);
  EXPECT_EQ(CKTparamPhysicalType(c, kCurrent, 0), PT_AMP);
  // Two separate misses: a parameter number the resistor does not have, then a type index with no
  // registered device.
  EXPECT_EQ(CKTparamPhysicalType(c, 12345, 0), PT_UNKNOWN);
  EXPECT_EQ(CKTparamPhysicalType(c, kRes, 7), PT_UNKNOWN);
}

TEST_F(SimulatorQueryTest, TheInstanceWalkVisitsEveryInstanceOnce) {
  DEVinstance* next = nullptr;
  const BaseSPICEdev* device = nullptr;
  const char* name = nullptr;
  // With no instances the walk ends at once with E_NODEV and a null next, which is also what stops
  // the loop below.
  EXPECT_EQ(CKTnextInstance(c, nullptr, &next, &device, &name), E_NODEV);
  EXPECT_EQ(next, nullptr);

  model(0, "empty"); // a model without instances is stepped over
  DEVmodel* r = model(0, "r");
  instance(r, "R1");
  instance(r, "R2");
  DEVmodel* v = model(1, "v");
  instance(v, "V1");

  std::vector<std::string> seen;
  DEVinstance* at = nullptr;
  // A null position starts the walk, and each instance returned is handed back as the next
  // position.
  while (CKTnextInstance(c, at, &next, &device, &name) == OK) {
    seen.push_back(std::string(device->name) + ":" + name);
    at = next;
  }
  // Types come in index order, but within a model the newest instance comes first, so R2 precedes
  // R1.
  EXPECT_EQ(seen, (std::vector<std::string>{"Resistor:R2", "Resistor:R1", "Source:V1"}));
}

TEST_F(SimulatorQueryTest, QuantitiesByInstanceAndQuantityName) {
  DEVinstance* r1 = instance(model(0, "r"), "R1");
  IFparamValue value;
  value.setReal(47.0);
  ASSERT_EQ(CKTsetInstanceParam(c, r1, kRes, &value, -1), OK);

  IFparamValue out;
  EXPECT_EQ(CKTaskInstanceQuantity(c, "R1", "resistance", &out), OK);
  EXPECT_DOUBLE_EQ(out.real(), 47.0);
  // A known quantity without a value gives the same code as an unknown name or a missing instance.
  EXPECT_EQ(CKTaskInstanceQuantity(c, "R1", "tol", &out), E_BADPARM) << "no tolerance given";
  EXPECT_EQ(CKTaskInstanceQuantity(c, "R1", "lot", &out), OK);
  EXPECT_EQ(CKTaskInstanceQuantity(c, "R1", "nosuch", &out), E_BADPARM);
  EXPECT_EQ(CKTaskInstanceQuantity(c, "R9", "resistance", &out), E_BADPARM);

  double x = -1.0;
  EXPECT_TRUE(devif_AskInstanceQuantity(c, "r1", "i", &x));
  EXPECT_DOUBLE_EQ(x, 1e-3);
  // A failed query overwrites the output: the 1e-3 from the call above becomes 0.
  EXPECT_FALSE(devif_AskInstanceQuantity(c, "r1", "nosuch", &x));
  EXPECT_DOUBLE_EQ(x, 0.0);
}

} // namespace
