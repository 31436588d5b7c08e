// The device-support routines: model type entries, the shared parameter
// operations, state blocks, node renumbering, branch creation, the shared
// query answers, coupling registration and the one-time quad cell lookup.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/InstanceLookup.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "devices/CouplingRegistration.h"
#include "devices/DeviceDatabase.h"
#include "devices/ModelCreation.h"
#include "kernel/device/ModelTypeEntry.h"
#include "devices/support/BranchCreation.h"
#include "devices/support/DeviceQueryAnswers.h"
#include "devices/support/GenericParams.h"
#include "devices/support/NodeRenumbering.h"
#include "devices/support/QuadCellBinding.h"
#include "devices/support/StateReservation.h"

namespace {

// Two small devices share one instance layout, one model layout and the parameter tables; they
// differ in their names and in whether they take couplings. The fixture registers both, then
// creates a circuit, a model of the first device and an instance of that model, in that order
// because each step needs the one before. Its tests call the support routines directly and read
// the effect back through casts to the two layouts, which works because the kernel's record is the
// first member of each. Routines that need no circuit are tested without the fixture.
struct SupportInstance {
  DEVinstance gen;
  std::int32_t nodes[4];
  std::uint8_t off;
  double value;
  std::uint8_t valueGiven;
};

// gen must stay the first member: the tests cast a DEVmodel pointer to this type to reach scale.
struct SupportModel {
  DEVmodel gen;
  double scale;
  std::uint8_t scaleGiven;
};

// A field's parameter identifier is its byte offset in the record, so moving a field changes its
// identifier along with it.
constexpr int kValueId = static_cast<int>(offsetof(SupportInstance, value));
constexpr int kScaleId = static_cast<int>(offsetof(SupportModel, scale));

// The value row gives the offset of its valueGiven flag where the other two rows have -1; those
// two also use shared identifiers instead of field offsets.
inline constexpr IFparamInfo kInstanceParms[] = {
    {"value", kValueId, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(2.0),
     static_cast<int>(offsetof(SupportInstance, valueGiven)), 0, 0, ""},
    {"off", kParamOff, IF_FLAG | IF_ASK | IF_SET, "PT_UNKNOWN", IFparamDefault::ofInteger(0), -1, 0, 0, ""},
    {"$multiplier", kParamMultiplier, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(1.0), -1, 0, 0, ""},
};
inline constexpr IFparamInfo kModelParms[] = {
    {"scale", kScaleId, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(1.0),
     static_cast<int>(offsetof(SupportModel, scaleGiven)), 0, 0, ""},
};

// Every coupling registration the "Coupled" device receives.
struct Registration {
  DEVinstance* instance;
  int indices[3];
};
// Holds the latest call only, since recordCoupling overwrites it. Tests clear it before a call, so
// a null instance afterwards means that no registration arrived.
Registration lastRegistration{};

void recordCoupling(Circuit*, DEVinstance* instance, int a, int b, int c) { lastRegistration = {instance, {a, b, c}}; }

struct SupportDevice : SPICEdev {
  SupportDevice(const char* deviceName, bool coupling) {
    name = deviceName;
    description = deviceName;
    terms = 2;
    numInstanceParms = static_cast<int>(std::size(kInstanceParms));
    instanceParms = kInstanceParms;
    numModelParms = static_cast<int>(std::size(kModelParms));
    modelParms = kModelParms;
    DEVparam = genericInstanceParam<SupportInstance>;
    DEVmodParam = genericModelParam;
    DEVmodAsk = genericModelAsk;
    // The sizes cover the whole records, not just gen, because the fields behind gen are read and
    // written too.
    instSize = sizeof(SupportInstance);
    modelSize = sizeof(SupportModel);
    if (coupling)
      DEVaddCoupling = recordCoupling;
  }
};

class DeviceSupportTest : public ::testing::Test {
protected:
  DeviceSupportTest() {
    // The order of registration fixes the type numbers the tests pass to CKTcreateModel: 0 is the
    // coupled device, 1 the plain one.
    database.addDevice(&coupled);
    database.addDevice(&plain);
    CKTcreateCircuit(&circuit, &database, YString("support"), nullptr, 0);
    CKTcreateModel(circuit, 0, &model, "m", "", "", false);
    CKTcreateInstance(circuit, model, &instance, "X1", false);
  }
  // The destructor body runs before the members are destroyed, so the circuit is deleted while its
  // database and devices still exist.
  ~DeviceSupportTest() override { CKTdeleteCircuit(circuit); }

  SupportInstance& fields() { return *reinterpret_cast<SupportInstance*>(instance); }
  static IFparamValue real(double x) {
    IFparamValue v;
    v.setReal(x);
    return v;
  }

  // Both devices are declared ahead of the database that is given their addresses, so they are
  // destroyed after it.
  SupportDevice coupled{"Coupled", true};
  SupportDevice plain{"Plain", false};
  DeviceDatabaseImp database;
  Circuit* circuit = nullptr;
  DEVmodel* model = nullptr;
  DEVinstance* instance = nullptr;
};

TEST(ModelTypeEntry, OwnsCopiesOfItsTextsAndKeepsNullTextsNull) {
  char type[] = "NPN";
  char version[] = "8.0";
  ModelTypeEntry last(nullptr, nullptr, 0, 'Q', nullptr, nullptr, 0, 0);
  // 0x151 is 0x100 + 0x51, and 0x51 is 'Q' in ASCII, so the entry has to drop the higher bit to
  // end up with the letter.
  ModelTypeEntry first(&last, type, 1, 0x151, "bf=100", version, 1, 1);
  // Changing the source buffers after construction tells a copy from a kept pointer, which would
  // now read XXX and 9.9.
  std::strcpy(type, "XXX");
  std::strcpy(version, "9.9");
  EXPECT_STREQ(first.typeName, "NPN");
  EXPECT_STREQ(first.version, "8.0");
  EXPECT_STREQ(first.paramDefault, "bf=100");
  EXPECT_EQ(first.letter, 'Q'); // the low byte of the letter
  EXPECT_EQ(first.level, 1);
  EXPECT_EQ(first.notDefaultVersion, 1);
  EXPECT_EQ(first.letterDefault, 1);
  EXPECT_EQ(first.next, &last);
  EXPECT_EQ(last.typeName, nullptr);
  EXPECT_EQ(last.paramDefault, nullptr);
  EXPECT_EQ(last.version, nullptr);
}

TEST_F(DeviceSupportTest, GenericInstanceParamServesFieldsOffAndMultiplier) {
  IFparamValue v = real(5.0);
  EXPECT_EQ(genericInstanceParam<SupportInstance>(circuit, kValueId, &v, instance, nullptr), OK);
  EXPECT_EQ(fields().value, 5.0);
  EXPECT_EQ(fields().valueGiven, 1);

  IFparamValue on;
  on.setInteger(1);
  EXPECT_EQ(genericInstanceParam<SupportInstance>(circuit, kParamOff, &on, instance, nullptr), OK);
  EXPECT_EQ(fields().off, 1);
  // The flag was set through an integer and is cleared through a real, so both kinds of value have
  // to be accepted.
  IFparamValue offAgain = real(0.0);
  EXPECT_EQ(genericInstanceParam<SupportInstance>(circuit, kParamOff, &offAgain, instance, nullptr), OK);
  EXPECT_EQ(fields().off, 0);

  IFparamValue three = real(3.0);
  EXPECT_EQ(genericInstanceParam<SupportInstance>(circuit, kParamMultiplier, &three, instance, nullptr), OK);
  EXPECT_EQ(instance->multiplier, 3.0);
  EXPECT_EQ(instance->multiplierGiven, 1);

  // 20001 is no identifier in the instance table. The instance operation refuses it, whereas the
  // model operations below answer OK to an identifier they do not know.
  EXPECT_EQ(genericInstanceParam<SupportInstance>(circuit, 20001, &three, instance, nullptr), E_BADPARM);
}

TEST_F(DeviceSupportTest, GenericModelOperationsIgnoreDeviceIdentifiers) {
  IFparamValue v = real(4.0);
  EXPECT_EQ(genericModelParam(circuit, kScaleId, &v, model, nullptr), OK);
  EXPECT_EQ(reinterpret_cast<SupportModel*>(model)->scale, 4.0);
  EXPECT_TRUE(devif_IsModelParamGiven(circuit, kScaleId, model));

  IFparamValue other = real(9.0);
  EXPECT_EQ(genericModelParam(circuit, 20005, &other, model, nullptr), OK);
  // -1 differs from both values given so far, 4 and 9, so a write by the ask for the unknown
  // identifier would show.
  IFparamValue out = real(-1.0);
  EXPECT_EQ(genericModelAsk(circuit, model, 20005, &out, nullptr), OK);
  EXPECT_EQ(out.real(), -1.0); // nothing written
  EXPECT_EQ(genericModelAsk(circuit, model, kScaleId, &out, nullptr), OK);
  EXPECT_EQ(out.real(), 4.0);
}

TEST(StateReservation, BlocksStartOnTheAlignmentOfTheirPrecision) {
  // In 8-byte slots these are 6 and 12. From index 7 the double block covers 7 to 12 and leaves
  // 13; the wide ones start at 8 and leave 20.
  const StateBlockSize six{48, 8}, twelve{96, 16};
  const struct {
    bool quad, extended;
    int next, base, after;
  } cases[] = {
      {false, false, 7, 7, 13},
      {true, false, 7, 8, 20},
      {false, true, 7, 8, 20},
      {false, true, 8, 8, 20},
  };
  for (const auto& t : cases) {
    int next = t.next;
    EXPECT_EQ(reserveStateBlock(six, twelve, twelve, t.quad, t.extended, &next), t.base);
    EXPECT_EQ(next, t.after);
  }
}

TEST_F(DeviceSupportTest, FiveStatesTakeEightSlotsFromAnEvenBaseInTheWidePrecisions) {
  const struct {
    // Five doubles are 40 bytes, so 7 + 5 = 12. The wide block is 64 bytes, eight slots, and
    // starts at 8 after rounding 7 up, so it ends at 16.
    int precision, base, after;
  } cases[] = {{PrecisionDouble, 7, 12}, {PrecisionExtended, 8, 16}, {PrecisionQuad, 8, 16}};
  for (const auto& t : cases) {
    circuit->precisionMode = t.precision;
    int next = 7;
    EXPECT_EQ(assignFiveStates(circuit, instance, &next), 0);
    EXPECT_EQ(instance->firstState, t.base);
    EXPECT_EQ(next, t.after);
  }
}

TEST_F(DeviceSupportTest, RenumberingMapsOnlyTheLeadingNodeWords) {
  // Indexed by the old node number: nodes 1 to 4 become 5 to 8.
  const int table[] = {0, 5, 6, 7, 8, 9};
  std::int32_t* nodes = CKTinstanceNodeNumbers(instance);
  const struct {
    int (*renumber)(Circuit*, DEVinstance*, const int*);
    std::int32_t expected[4];
  } cases[] = {{renumberTwoNodes, {5, 6, 3, 4}}, {renumberThreeNodes, {5, 6, 7, 4}}, {renumberFourNodes, {5, 6, 7, 8}}};
  for (const auto& t : cases) {
    // Renumbering works in place, so the words are reset for each case; a node already mapped to 6
    // would index past the end of the table.
    for (int k = 0; k < 4; ++k)
      nodes[k] = k + 1;
    EXPECT_EQ(t.renumber(circuit, instance, table), 0);
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(nodes[k], t.expected[k]) << k;
  }
}

TEST_F(DeviceSupportTest, BranchIsNamedAfterTheInstanceAndFoundAgain) {
  CKTnode* ground = nullptr;
  CKTfindOrCreateNode(circuit, "0", nullptr, &ground, 0); // the first node is ground
  // Neither number starts out as a possible answer, so a call that left its output unwritten would
  // fail the checks below.
  int first = -1, again = -1;
  EXPECT_EQ(DEVcreateBranch(circuit, &first, "X1", "p", instance), OK);
  EXPECT_GT(first, 0);
  CKTnode* node = nullptr;
  // Asserted rather than expected, because the next check dereferences node.
  ASSERT_EQ(CKTfindNodeByName(circuit, &node, "X1#p"), OK);
  EXPECT_EQ(node->number, first);
  EXPECT_EQ(DEVcreateBranch(circuit, &again, "X1", "p", instance), OK);
  EXPECT_EQ(again, first);
}

TEST(DeviceQueryAnswers, TransientRestartFollowsTheAttributeTable) {
  const DeviceAttribute none[] = {{"NAME", "X"}};
  const DeviceAttribute refused[] = {{"NAME", "X"}, {"transient_restart", "False"}};
  const DeviceAttribute allowed[] = {{"TRANSIENT_RESTART", "true"}};
  // An attribute that is present without a text counts like a missing one: restart stays allowed.
  // The refused table also shows that the case of the name and of the value does not matter.
  const DeviceAttribute empty[] = {{"TRANSIENT_RESTART", nullptr}};
  const struct {
    std::span<const DeviceAttribute> table;
    bool restart;
  } cases[] = {{none, true}, {refused, false}, {allowed, true}, {empty, true}, {{}, true}};
  for (const auto& t : cases) {
    DeviceCapabilities capabilities;
    // Starts at the opposite of the expected answer, so the check passes only if the routine
    // writes the field, even for an empty table.
    capabilities.transientRestart = !t.restart;
    capabilitiesFromAttributes(t.table, &capabilities);
    EXPECT_TRUE(capabilities.advancedIteration);
    EXPECT_EQ(capabilities.transientRestart, t.restart);
  }
}

TEST_F(DeviceSupportTest, CouplingReachesOnlyDevicesWithTheOperation) {
  lastRegistration = {};
  EXPECT_EQ(CKTaddCoupling(circuit, instance, 3, 6, 9), 0);
  EXPECT_EQ(lastRegistration.instance, instance);
  EXPECT_EQ(lastRegistration.indices[0], 3);
  EXPECT_EQ(lastRegistration.indices[1], 6);
  EXPECT_EQ(lastRegistration.indices[2], 9);

  DEVmodel* plainModel = nullptr;
  DEVinstance* other = nullptr;
  CKTcreateModel(circuit, 1, &plainModel, "p", "", "", false);
  CKTcreateInstance(circuit, plainModel, &other, "Y1", false);
  lastRegistration = {};
  // The result is 0 with or without the operation, so the record alone tells whether a device was
  // reached.
  EXPECT_EQ(CKTaddCoupling(circuit, other, 1, 2, 3), 0);
  EXPECT_EQ(lastRegistration.instance, nullptr);
}

// The flag belongs to the caller: the first call runs the lookup and sets it, and the second finds
// it set and does not run its own.
TEST(QuadCellBinding, LooksUpOnceAndKeepsTheFlag) {
  std::uint8_t bound = 0;
  int lookups = 0;
  bindQuadCellsOnce(bound, [&] { ++lookups; });
  bindQuadCellsOnce(bound, [&] { ++lookups; });
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(bound, 1);
}

} // namespace
