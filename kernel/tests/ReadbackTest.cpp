// Resolving instance quantities: device parameters, terminal currents, scaled
// currents, terminal voltages and instance power, real and in AC.
#include "kernel/Readback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel/InstanceAsk.h"
#include "kernel/SimErrorCode.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"
#include "kernel/tests/TestCircuit.h"

namespace {

// Node voltages (solution) and, in AC, right-hand-side real and imaginary parts.
class Readbacks : public ::testing::Test {
protected:
  // The vectors are indexed by node number: entry 0 is ground, and d, g, s and b are 1 to 4. The
  // solution and rhs values differ, so a readback that takes the wrong vector shows up: vds is 4
  // from solution but 1 from rhs.
  void SetUp() override {
    addNodes(c, {"0", "d", "g", "s", "b"});
    solution = {0, 5, 3, 1, 7};
    rhs = {0, 2, 0, 1, 0};
    rhsImag = {0, 1, 0, -1, 0};
    // The circuit only borrows this storage, so the vectors must not be resized while a test runs.
    c->solution = solution.data();
    c->rhs = rhs.data();
    c->rhsImag = rhsImag.data();
  }
  // The vectors are declared after c and are therefore destroyed before it. Clearing the pointers
  // keeps the circuit from holding freed storage while it is torn down.
  void TearDown() override { c->solution = c->rhs = c->rhsImag = nullptr; }

  DEVinstance* mosfet(const char* name, std::initializer_list<int> nodes) {
    // The model is created on the first call and shared by later MOSFETs of the same test.
    DEVinstance* m = addInstance(c, model ? model : (model = addModel(c, testDevices().m4, "mmod")), name, nodes);
    M4Fields& f = m4Fields(m);
    // Currents are in terminal order d, g, s, b. The 0.1 A of b is not zero, so counting b in the
    // power by mistake would change the sum.
    f.currents[0] = 0.6;
    f.currents[1] = 0.0;
    f.currents[2] = -0.6;
    f.currents[3] = 0.1;
    // Scaled quantities are divided by both factors, 2 x 3 = 6.
    f.multiplier = 2;
    f.m = 3;
    return m;
  }

  // Resolves and asks; false when the quantity is not resolved.
  bool ask(const char* instance, const char* quantity, IFparamValue* value, IFparamInfo* info = nullptr,
           bool* negate = nullptr) {
    DEVinstance* target = nullptr;
    IFparamInfo local{};
    IFparamInfo* out = info ? info : &local;
    if (!CKTlookupInstanceParam(c, instance, quantity, &target, out, negate))
      return false;
    // The id that the lookup filled in is what the ask needs. An ask that returns an error also
    // counts as false.
    return CKTaskInstance(c, target, out->id, value, nullptr) == OK;
  }

  double real(const char* instance, const char* quantity) {
    IFparamValue v;
    EXPECT_TRUE(ask(instance, quantity, &v)) << quantity;
    // The kind is checked because the payload has other forms too; in AC it holds two doubles
    // packed as words.
    EXPECT_EQ(v.kind, IF_VALUE_REAL) << quantity;
    return v.payload.real;
  }

  TestCircuit c;
  DEVmodel* model = nullptr;
  std::vector<Real80> solution, rhs, rhsImag;
};

struct VoltageCase {
  const char* quantity;
  double expected;
};

TEST_F(Readbacks, TerminalVoltages) {
  mosfet("M1", {1, 2, 3, 4});
  // Expected values are written as node differences, so vgs is V(2) - V(3) = 3 - 1 = 2. Upper case
  // VDS shows that case does not matter. These small whole numbers are exact, so plain equality is
  // enough.
  const VoltageCase cases[] = {
      {"vgs", 3.0 - 1.0}, {"VDS", 5.0 - 1.0}, {"vd", 5.0}, {"vb", 7.0}, {"vgb", 3.0 - 7.0},
  };
  for (const VoltageCase& k : cases)
    EXPECT_EQ(real("M1", k.quantity), k.expected) << k.quantity;

  addInstance(c, addModel(c, testDevices().r2, "rmod"), "R1", {2, 3});
  // R2 has terminals p and n and none called d, so vd is read as the voltage across the device: 3
  // - 1 = 2.
  EXPECT_EQ(real("R1", "vd"), 3.0 - 1.0) << "two terminals: terminal 0 to terminal 1";

  IFparamValue v;
  IFparamInfo info{};
  EXPECT_FALSE(ask("M1", "vx", &v)) << "no terminal named x";
  EXPECT_FALSE(ask("M1", "vdsx", &v)) << "four characters";
  EXPECT_FALSE(ask("M9", "vd", &v)) << "no such instance";
  ASSERT_TRUE(ask("M1", "vgs", &v, &info));
  EXPECT_STREQ(info.physicalType, "PT_VOLT");
  EXPECT_EQ(info.type, 12);
}

TEST_F(Readbacks, ADeviceParameterWinsOverAReadback) {
  addInstance(c, addModel(c, testDevices().v2, "vmod"), "V1", {1, 0});
  DEVinstance* target = nullptr;
  IFparamInfo info{};
  ASSERT_TRUE(CKTlookupInstanceParam(c, "V1", "vd", &target, &info, nullptr));
  // V2 has two terminals, so vd could also be read as the voltage across it, as for R1. The id
  // 20010 comes from kV2Params and shows that the declared parameter was taken.
  EXPECT_EQ(info.id, 20010);
  EXPECT_STREQ(target->name, "V1");
}

TEST_F(Readbacks, TerminalAndScaledCurrents) {
  mosfet("M1", {1, 2, 3, 4});
  IFparamValue v;
  IFparamInfo info{};
  ASSERT_TRUE(ask("M1", "d", &v, &info));
  // Id 1 is that of d in kM4TermInfo, and m4Ask answers it with currents[0].
  EXPECT_EQ(info.id, 1);
  EXPECT_STREQ(info.physicalType, "PT_AMP");
  EXPECT_EQ(v.payload.real, 0.6);
  // 0.6 / (2 x 3) = 0.1 A.
  EXPECT_DOUBLE_EQ(real("M1", "id_m"), 0.6 / 6) << "divided by $multiplier 2 and M 3";
  EXPECT_DOUBLE_EQ(real("M1", "is_m"), -0.6 / 6);
  EXPECT_FALSE(ask("M1", "ix_m", &v));
}

TEST_F(Readbacks, DifferentialTerminalsAndTheNegativeHalf) {
  // P2 has one terminal entry, the pair "in", for its two terminals inp and inn. Both halves share
  // id 1, for which p2Ask gives 0.25.
  addInstance(c, addModel(c, testDevices().p2, "pmod"), "P1", {1, 2});
  IFparamValue v;
  // Starts as true so that the lookup has to clear it for the positive half.
  bool negate = true;
  EXPECT_TRUE(ask("P1", "inp", &v, nullptr, &negate));
  EXPECT_FALSE(negate);
  // Without the flag the caller could not learn that the sign has to be turned, so the lookup
  // refuses.
  EXPECT_FALSE(ask("P1", "inn", &v)) << "the negative half needs the negate flag";
  EXPECT_TRUE(ask("P1", "inn", &v, nullptr, &negate));
  EXPECT_TRUE(negate);
  EXPECT_FALSE(ask("P1", "in", &v, nullptr, &negate));
  // The name is i, the terminal inn, then _m. P2 declares neither $multiplier nor M, so nothing is
  // divided. Here the value itself comes back negated, while for plain inn the flag reports the
  // sign.
  EXPECT_TRUE(ask("P1", "iinn_m", &v, nullptr, &negate));
  EXPECT_EQ(v.payload.real, -0.25) << "the negative half of the scaled current is negated";
}

TEST_F(Readbacks, PowerOfAnInstance) {
  mosfet("M1", {1, 2, 3, 4});
  // d: 5 V x 0.6 A, g: 3 V x 0 A, s: 1 V x -0.6 A; b is left out of the power.
  const double power = 5 * 0.6 + 3 * 0.0 + 1 * -0.6;
  // 3.0 + 0 - 0.6 = 2.4 W. Counting b would add 7 V x 0.1 A and give 3.1.
  EXPECT_DOUBLE_EQ(real("M1", "pow"), power);
  EXPECT_DOUBLE_EQ(real("M1", "POW_M"), power / 6);

  mosfet("Mgnd", {0, 0, 0, 0});
  EXPECT_EQ(real("Mgnd", "pow"), 0.0) << "terminals on ground add nothing";
}

TEST_F(Readbacks, RepeatedResolutionAddsReadbacksThatAgree) {
  mosfet("M1", {1, 2, 3, 4});
  DEVinstance* target = nullptr;
  IFparamInfo first{}, second{};
  ASSERT_TRUE(CKTlookupInstanceParam(c, "M1", "vgs", &target, &first, nullptr));
  // The second lookup overwrites target, and both ids are then asked of it, so the two readbacks
  // must sit on the same instance.
  ASSERT_TRUE(CKTlookupInstanceParam(c, "M1", "vgs", &target, &second, nullptr));
  EXPECT_EQ(second.id, first.id + 1);
  IFparamValue a, b;
  CKTaskInstance(c, target, first.id, &a, nullptr);
  CKTaskInstance(c, target, second.id, &b, nullptr);
  EXPECT_EQ(a.payload.real, b.payload.real);
  IFparamValue empty;
  // Set to a real value first, so that the empty kind can only come from the call.
  empty.setReal(9);
  CKTaskInstance(c, target, 1000, &empty, nullptr);
  EXPECT_EQ(empty.kind, IF_VALUE_EMPTY) << "an id outside the list gives an empty value";
}

TEST_F(Readbacks, ComplexValuesInAC) {
  mosfet("M1", {1, 2, 3, 4});
  // Set before the lookup, because the lookup already depends on it: the type is 8 here, where vgs
  // gave 12 above.
  c->sweepAnalysisType = 3;
  DEVinstance* target = nullptr;
  IFparamInfo info{};
  ASSERT_TRUE(CKTlookupInstanceParam(c, "M1", "vds", &target, &info, nullptr));
  EXPECT_EQ(info.type, 8);
  IFparamValue v;
  CKTaskInstance(c, target, info.id, &v, nullptr);
  ASSERT_EQ(v.kind, 3);
  double parts[2];
  // The payload holds the real part and then the imaginary part as doubles; memcpy reads them
  // without breaking the aliasing rules.
  std::memcpy(parts, v.payload.words, sizeof parts);
  // V(d) - V(s) = (2 + 1j) - (1 - 1j) = 1 + 2j, taken from rhs and rhsImag.
  EXPECT_EQ(parts[0], 2.0 - 1.0);
  EXPECT_EQ(parts[1], 1.0 - -1.0);

  // Power: V = rhs + j rhsImag times the (real) asked currents.
  ASSERT_TRUE(CKTlookupInstanceParam(c, "M1", "pow", &target, &info, nullptr));
  CKTaskInstance(c, target, info.id, &v, nullptr);
  std::memcpy(parts, v.payload.words, sizeof parts);
  // The gate adds nothing, as its voltage and current are both zero. The real part is 1.2 - 0.6 =
  // 0.6, the imaginary part 0.6 + 0.6 = 1.2.
  EXPECT_DOUBLE_EQ(parts[0], 2 * 0.6 + 1 * -0.6);
  EXPECT_DOUBLE_EQ(parts[1], 1 * 0.6 + -1 * -0.6);
}

} // namespace
