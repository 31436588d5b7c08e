// Automatic shunt resistors and capacitors: node eligibility, nodes already
// joined to ground, names and values, and adding and removing the shunt
// capacitors around the batch's state blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "kernel/CKTnode.h"
#include "kernel/SimErrorCode.h"
#include "loadservices/ShuntOptions.h"
#include "devices/batch/CapacitorBuild.h"
#include "devices/batch/CapacitorRegistration.h"
#include "devices/batch/CapacitorSetupData.h"
#include "devices/batch/ShuntElements.h"
#include "devices/tests/BatchTestCircuit.h"

namespace {

struct EligibilityCase {
  const char* what;
  int kind;
  const char* name;
  bool includeInternal;
  bool includeSubcircuits;
  const char* eligibleSubcircuit; // null: none
  bool expected;
};

const EligibilityCase kEligibility[] = {
    {"top-level node", NodeCircuit, "out", false, false, nullptr, true},
    {"internal node excluded", NodeInternal, "q1#int", false, true, nullptr, false},
    {"internal node included", NodeInternal, "q1#int", true, false, nullptr, true},
    {"subcircuit node included", NodeCircuit, "x1.out", false, true, nullptr, true},
    {"subcircuit node, no list", NodeCircuit, "x1.out", false, false, nullptr, false},
    {"subcircuit node in the list, any case", NodeCircuit, "X1.x2.out", false, false, "x1.X2", true},
    {"subcircuit node not in the list", NodeCircuit, "x1.x3.out", false, false, "x1.x2", false},
    {"internal node in a subcircuit", NodeInternal, "x1.q1#int", true, false, "x1", true},
};

TEST(ShuntEligibility, FollowsKindNameAndOptions) {
  for (const EligibilityCase& t : kEligibility) {
    SCOPED_TRACE(t.what);
    CKTnode node(t.name, t.kind, NodeVisible);
    ShuntOptions options;
    options.includeInternalNodes = t.includeInternal;
    options.includeSubcircuitNodes = t.includeSubcircuits;
    if (t.eligibleSubcircuit)
      options.eligibleSubcircuits.set(YString(t.eligibleSubcircuit), true);
    EXPECT_EQ(CKTshuntNodeEligible(&node, &options), t.expected);
  }
}

// Options as the circuit setup passes them for "rshunt" with no companion flags.
void useRshuntOptions(ShuntOptions& options) {
  options.includeInternalNodes = false;
  options.includeSubcircuitNodes = true;
  options.skipConnectedNodes = true;
}

std::vector<std::string> shuntResistorNames(Circuit* circuit) {
  std::vector<std::string> names;
  for (const CapacitorElemDef& def : CKTcapSetupData(circuit)->conductances)
    if (def.name && std::string_view(def.name).starts_with("$RSHUNT_")) {
      names.emplace_back(def.name);
      EXPECT_EQ(def.ctrlNeg, 0);
      EXPECT_EQ(def.outPos, def.ctrlPos);
      EXPECT_DOUBLE_EQ(def.value, 1e-9);
    }
  return names;
}

TEST(ShuntResistors, OnlyNodesWithoutAResistivePathToGround) {
  // 1 -R- 3 -R- ground; 2 -C- ground; 4 driven only by a controlled conductance
  // to ground; a branch current and an internal node.
  BatchTestCircuit c(4);
  const int branch = c.addNode("v1#branch", NodeBranch);
  c.addNode("q1#int", NodeInternal);
  int h = -1;
  devif_AddConductance(c, 1, 3, 1e-3, &h, "r1");
  devif_AddConductance(c, 3, -1, 1e-3, &h, "r2");
  devif_AddCapacitor(c, 2, 0, 1e-9, &h, "c1");
  CKTcapAddControlled(c, 1, 0, 4, 0, 1.0, &h, "g1");
  CKTcapAddControlled(c, 4, 0, branch, 0, 1.0, &h, "g2");
  ShuntOptions options;
  useRshuntOptions(options);
  EXPECT_EQ(CKTaddShuntResistors(c, 1e-9, &options), OK);
  EXPECT_EQ(shuntResistorNames(c), (std::vector<std::string>{"$RSHUNT_2_0", "$RSHUNT_4_0"}));
  // Shunt resistors get handles.
  EXPECT_EQ(CKTcapSetupData(c)->handles.size(), 7u);
}

TEST(ShuntResistors, ExistingAndInternalFlagsWidenTheSet) {
  BatchTestCircuit c(2);
  c.addNode("q1#int", NodeInternal);
  c.addNode("x1.out", NodeCircuit);
  int h = -1;
  devif_AddConductance(c, 1, 0, 1e-3, &h, "r1");
  ShuntOptions options;
  useRshuntOptions(options);
  options.skipConnectedNodes = false;   // "rshunt_existing"
  options.includeInternalNodes = true;  // "rshunt_internal"
  options.includeSubcircuitNodes = false; // "rshunt_nosub"
  EXPECT_EQ(CKTaddShuntResistors(c, 1e-9, &options), OK);
  EXPECT_EQ(shuntResistorNames(c), (std::vector<std::string>{"$RSHUNT_1_0", "$RSHUNT_2_0", "$RSHUNT_q1#int_0"}));
}

TEST(ShuntGroundMarks, ChainsOfOneKindReachGround) {
  BatchTestCircuit c(5);
  int h = -1;
  // Listed far end first, so marking needs more than one pass.
  devif_AddCapacitor(c, 4, 5, 1e-9, &h, "c1");
  devif_AddCapacitor(c, 3, 4, 1e-9, &h, "c2");
  devif_AddCapacitor(c, 3, -1, 1e-9, &h, "c3");
  devif_AddConductance(c, 1, 0, 1e-3, &h, "r1");
  YVector<bool> marks;
  CKTcapMarkGroundedNodes(c, marks, 0);
  ASSERT_GE(marks.size(), 6u);
  EXPECT_TRUE(marks[0]);
  EXPECT_FALSE(marks[1]);
  EXPECT_FALSE(marks[2]);
  EXPECT_TRUE(marks[3]);
  EXPECT_TRUE(marks[4]);
  EXPECT_TRUE(marks[5]);
}

// Options as the transient passes them for "cshunt" without "cshuntsub".
void useCshuntOptions(ShuntOptions& options) {
  options.includeInternalNodes = false;
  options.includeSubcircuitNodes = false;
  options.skipConnectedNodes = true;
}

// Nodes 1 and 2 joined by a resistor (diagonals present), 3 with a capacitor
// to ground, 4 absent from the matrix.
struct ShuntCapacitorCircuit {
  ShuntCapacitorCircuit() : c(4) {
    int h = -1;
    devif_AddConductance(c, 1, 2, 1e-3, &h, "r1");
    devif_AddCapacitor(c, 3, 0, 1e-9, &h, "c1");
    c->numStates = 3;
    CKTcapBuild(c, false);
    c.sizeStates();
    CKTcapMatrixSetup(c, 2);
  }
  BatchTestCircuit c;
};

TEST(ShuntCapacitors, AtEligibleMatrixNodesButNeverAtGround) {
  ShuntCapacitorCircuit fixture;
  BatchTestCircuit& c = fixture.c;
  // Ground is in the node list and its sink answers present.
  ASSERT_EQ(c->nodeList->number, 0);
  ASSERT_TRUE(c->solver->hasElement(c->matrix, 0, 0));
  ShuntOptions options;
  useCshuntOptions(options);
  EXPECT_EQ(CKTaddShuntCapacitors(c, 1e-12, &options), OK);
  const CapacitorSetupData& data = *CKTcapSetupData(c);
  EXPECT_EQ(data.shuntStart, 1);
  ASSERT_EQ(data.shuntCount, 2);
  EXPECT_STREQ(data.capacitors[1].name, "$CSHUNT_1_0");
  EXPECT_STREQ(data.capacitors[2].name, "$CSHUNT_2_0");
  for (int i = 1; i <= 2; ++i) {
    EXPECT_DOUBLE_EQ(data.capacitors[i].value, 1e-12);
  }
  // The original capacitor keeps its block; the shunts follow at the end.
  EXPECT_EQ(data.integrators[0].stateOffset, 4);
  EXPECT_EQ(data.integrators[1].stateOffset, 10);
  EXPECT_EQ(data.integrators[2].stateOffset, 16);
  EXPECT_EQ(c->numStates, 22);
  // Rebound: the diagonal of node 1 carries the shunt capacitance.
  EXPECT_DOUBLE_EQ(data.capSum(data.positions.find(1, 1)), 1e-12);
  EXPECT_DOUBLE_EQ(data.matElems[data.positions.find(1, 1)].condSum, 1e-3);

  // A second addition while present does nothing.
  EXPECT_EQ(CKTaddShuntCapacitors(c, 1e-12, &options), OK);
  EXPECT_EQ(data.capacitors.size(), 3u);
}

TEST(ShuntCapacitors, AddAndRemoveTwiceRestoresTheStateCount) {
  ShuntCapacitorCircuit fixture;
  BatchTestCircuit& c = fixture.c;
  ShuntOptions options;
  useCshuntOptions(options);
  const int before = c->numStates;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(CKTaddShuntCapacitors(c, 1e-12, &options), OK);
    EXPECT_GT(c->numStates, before);
    EXPECT_EQ(CKTremoveShuntCapacitors(c), OK);
    EXPECT_EQ(c->numStates, before);
    const CapacitorSetupData& data = *CKTcapSetupData(c);
    EXPECT_EQ(data.capacitors.size(), 1u);
    EXPECT_EQ(data.shuntCount, 0);
    EXPECT_EQ(data.statesBeforeShunts, -1);
    EXPECT_EQ(data.integrators[0].stateOffset, 4);
    EXPECT_DOUBLE_EQ(data.capSum(data.positions.find(1, 1)), 0.0);
  }
  // Removing while absent does nothing.
  EXPECT_EQ(CKTremoveShuntCapacitors(c), OK);
}

TEST(ShuntCapacitors, StateSlotsTakenMeanwhileStayAllocated) {
  ShuntCapacitorCircuit fixture;
  BatchTestCircuit& c = fixture.c;
  ShuntOptions options;
  useCshuntOptions(options);
  EXPECT_EQ(CKTaddShuntCapacitors(c, 1e-12, &options), OK);
  c->numStates += 2; // another user took slots
  const int taken = c->numStates;
  EXPECT_EQ(CKTremoveShuntCapacitors(c), OK);
  EXPECT_EQ(c->numStates, taken);
}

// Shunts added again after a removal take the slots of the earlier ones; the
// charges those held must not reach the new capacitors.
TEST(ShuntCapacitors, ShuntsAddedAgainStartFromZeroStates) {
  ShuntCapacitorCircuit fixture;
  BatchTestCircuit& c = fixture.c;
  ShuntOptions options;
  useCshuntOptions(options);
  const int before = c->numStates;
  ASSERT_EQ(CKTaddShuntCapacitors(c, 1e-12, &options), OK);
  const int withShunts = c->numStates;
  const int vectors = CKTstateVectorCount(c);
  for (int k = 0; k < vectors; ++k) {
    c->states[k][before - 1] = 1.5;
    for (int s = before; s < withShunts; ++s)
      c->states[k][s] = 5.0; // charges of a transient with the shunts
  }
  ASSERT_EQ(CKTremoveShuntCapacitors(c), OK);
  ASSERT_EQ(CKTaddShuntCapacitors(c, 1e-12, &options), OK);
  ASSERT_EQ(c->numStates, withShunts);
  for (int k = 0; k < vectors; ++k) {
    EXPECT_EQ(c->states[k][before - 1], 1.5) << "vector " << k << ": slots before the shunts keep their values";
    for (int s = before; s < withShunts; ++s)
      EXPECT_EQ(c->states[k][s], 0.0) << "vector " << k << ", slot " << s;
  }
}

TEST(ShuntCapacitors, ValueNotPositiveAddsNothing) {
  ShuntCapacitorCircuit fixture;
  BatchTestCircuit& c = fixture.c;
  const ShuntOptions options;
  for (double value : {0.0, -1e-12, std::nan("")}) {
    EXPECT_EQ(CKTaddShuntCapacitors(c, value, &options), OK);
    EXPECT_EQ(CKTcapSetupData(c)->shuntCount, 0);
  }
}

TEST(ShuntCapacitors, PseudoTransientDefaultsReachConnectedAndInternalNodes) {
  BatchTestCircuit c(2);
  const int internal = c.addNode("q1#int", NodeInternal);
  c.resizeMatrix(3);
  int h = -1;
  devif_AddCapacitor(c, 1, 0, 1e-9, &h, "c1");
  devif_AddConductance(c, 2, internal, 1e-3, &h, "r1");
  CKTcapBuild(c, false);
  c.sizeStates();
  CKTcapMatrixSetup(c, 2);
  const ShuntOptions options; // internal and subcircuit nodes, connected nodes too
  EXPECT_EQ(CKTaddShuntCapacitors(c, 1e-10, &options), OK);
  const CapacitorSetupData& data = *CKTcapSetupData(c);
  ASSERT_EQ(data.shuntCount, 3);
  EXPECT_STREQ(data.capacitors[1].name, "$CSHUNT_1_0");
  EXPECT_STREQ(data.capacitors[2].name, "$CSHUNT_2_0");
  EXPECT_STREQ(data.capacitors[3].name, "$CSHUNT_q1#int_0");
}

} // namespace
