// The device consistency check and the weight listing, with small devices
// whose tables and operations agree or disagree in one way each.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/Circuit.h"
#include "kernel/SimErrorCode.h"
#include "kernel/StateAlloc.h"
#include "devices/DeviceDatabase.h"
#include "devices/DeviceSelfTest.h"
#include "devices/tests/ParamTestDevices.h"
#include "platform/support/MessageHandler.h"
#include "platform/commands/ScpParse.h"

using namespace paramtest;

namespace {

// Runs the device check and the weight listing over small devices and compares the printed text
// word for word. The operations of CheckedDevice are free functions that share the global
// behaviour: they record the values they are given and return the codes a test has put there, but
// only the device named Bad returns such a code. runCheck puts devices in a database of its own,
// catches the default messages and returns them as text. A test therefore sets behaviour and
// changes its descriptor before it calls runCheck.
struct CheckedInstance {
  DEVinstance gen;
  double r;
};
struct CheckedModel {
  DEVmodel gen;
  double scale;
};

constexpr int kR = static_cast<int>(offsetof(CheckedInstance, r));
constexpr int kModelScale = static_cast<int>(offsetof(CheckedModel, scale));

// What the device operations of one case do.
struct Behaviour {
  int modelWrite = OK;
  int modelRead = OK;
  int instanceWrite = OK;
  int instanceRead = OK;
  bool askThrows = false;
  std::vector<double> modelValues; // reals written to the model
  std::vector<double> instanceValues;
  std::vector<int> selections;     // integers of the ask selections
};
// Global because the operations are plain function pointers and cannot carry state; the fixture
// resets it before a test.
Behaviour behaviour;

// Only the device named "Bad" misbehaves; the others answer every call.
bool misbehaves(Circuit* circuit, const DEVmodel* model) {
  // The name is found through the model's type index in the circuit's database, so the circuit
  // handed to the operations must use the database under test.
  return std::string(circuit->deviceDatabase->device(model->type)->name) == "Bad";
}

int modParam(Circuit* circuit, int, IFparamValue* value, DEVmodel* model, IFparamValue*) {
  behaviour.modelValues.push_back(value->real());
  return misbehaves(circuit, model) ? behaviour.modelWrite : OK;
}
int modAsk(Circuit* circuit, DEVmodel* model, int, IFparamValue* value, IFparamValue*) {
  value->setReal(0.0);
  return misbehaves(circuit, model) ? behaviour.modelRead : OK;
}
int instParam(Circuit* circuit, int, IFparamValue* value, DEVinstance* instance, IFparamValue*) {
  behaviour.instanceValues.push_back(value->real());
  return misbehaves(circuit, instance->model) ? behaviour.instanceWrite : OK;
}
int instAsk(Circuit* circuit, DEVinstance* instance, int, IFparamValue* value, IFparamValue* select) {
  const bool bad = misbehaves(circuit, instance->model);
  // Throws before the selection is recorded or the value set.
  if (bad && behaviour.askThrows)
    throw std::runtime_error("ask");
  behaviour.selections.push_back(select ? select->integer() : 0);
  value->setReal(0.0);
  return bad ? behaviour.instanceRead : OK;
}

constexpr IFparamInfo kModelParms[] = {
    {"scale", kModelScale, IF_REAL | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(1.0), 0, 2.0, 4.0, ""},
};
constexpr IFparamInfo kWriteOnlyModelParms[] = {
    {"wo", kModelScale, IF_REAL | IF_SET, "PT_NONE", IFparamDefault::ofReal(1.0), 0, 0, 0, ""},
};
// r lives at a field offset, while 20001 is a bare number with no field behind it in
// CheckedInstance; instParam and instAsk take both because they ignore the id.
constexpr IFparamInfo kInstanceParms[] = {
    {"r", kR, IF_REAL | IF_ASK | IF_SET, "PT_OHM", IFparamDefault::ofReal(1.0), 0, 0, 0, ""},
    {"n", 20001, IF_INTEGER | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofInteger(0), 0, 0, 0, ""},
};
constexpr IFparamInfo kVectorInstanceParms[] = {
    {"v", 20002, IF_REALVEC | IF_ASK | IF_SET, "PT_NONE", IFparamDefault::ofReal(0.0), 0, 0, 0, ""},
};

// Starts out consistent: both tables have entries, and the four operations that write and read
// them are set. The cases then break one thing at a time.
struct CheckedDevice : SPICEdev {
  explicit CheckedDevice(const char* deviceName) {
    name = deviceName;
    numModelParms = 1;
    modelParms = kModelParms;
    numInstanceParms = 2;
    instanceParms = kInstanceParms;
    DEVmodParam = modParam;
    DEVmodAsk = modAsk;
    DEVparam = instParam;
    DEVask = instAsk;
    instSize = sizeof(CheckedInstance);
    modelSize = sizeof(CheckedModel);
  }
};

std::string runCheck(std::vector<SPICEdev*> devices, bool listUnchecked, int* result = nullptr) {
  DeviceDatabaseImp database;
  for (SPICEdev* d : devices)
    database.addDevice(d);
  StringMessageHandler output;
  // Declared after output, so it is destroyed first and the default handler no longer refers to
  // output when that goes away.
  ScopedDefaultMessageHandler capture(&output);
  const int r = DEVcheckDevices(&database, listUnchecked);
  if (result)
    *result = r;
  return output.text();
}

class DeviceSelfTest : public ::testing::Test {
protected:
  void SetUp() override { behaviour = Behaviour{}; }
};

TEST_F(DeviceSelfTest, AConsistentDeviceIsExercisedWithTypedTestValues) {
  CheckedDevice device("Good");
  int result = -1;
  EXPECT_EQ(runCheck({&device}, false, &result), "No errors found in device consistency check\n");
  EXPECT_EQ(result, OK);
  // The model's range [2, 4] gives its midpoint; the instance's empty range 1.
  EXPECT_EQ(behaviour.modelValues, std::vector<double>{3.0});
  // The 0 belongs to the integer n: instParam reads it with real(), which answers 0 for a value of
  // another kind.
  EXPECT_EQ(behaviour.instanceValues, (std::vector<double>{1.0, 0.0}));
  // Both asks came with a selector, and its integer was -1; a missing selector would have been
  // recorded as 0.
  EXPECT_EQ(behaviour.selections, (std::vector<int>{-1, -1}));
}

// A device that reserves its states at set-up, as most devices do.
int reserveStates(DeviceMatrix, DEVmodel*, Circuit* circuit, int* stateCount) {
  *stateCount = devif_AllocStates(circuit, 6, 2) + 6;
  return OK;
}

TEST_F(DeviceSelfTest, ADeviceSetUpMayReserveStates) {
  CheckedDevice device("Stateful");
  device.DEVsetup = reserveStates;
  int result = -1;
  EXPECT_EQ(runCheck({&device}, false, &result), "No errors found in device consistency check\n");
  EXPECT_EQ(result, OK);
}

// Fails without touching the output pointers, so the check has to go by the return code.
int refuseModel(Circuit*, int, const char*, DEVmodel**, int*, const char**) { return E_NOMEM; }
int refuseInstance(Circuit*, DEVmodel*, const char*, DEVinstance**, int*) { return E_NOMEM; }

TEST_F(DeviceSelfTest, EachDisagreementIsReported) {
  struct Case {
    const char* what;
    void (*arrange)(CheckedDevice&);
    const char* expected;
  };
  // The expected text is complete: no case ends with the line that reports no errors, and Good
  // adds nothing. The failing reads cut the instance table to r, or n would give a second message,
  // as it does for the refused writes.
  const Case cases[] = {
      {"no model write", [](CheckedDevice& d) { d.DEVmodParam = nullptr; },
       "***Fatal device error***: Device Bad has writeable model parameters but no DEVmodParam function\n"},
      {"model write fails", [](CheckedDevice&) { behaviour.modelWrite = E_BADPARM; },
       "***Device error***: Device Bad, model parameter scale is marked as writeable but write failed\n"},
      {"no model ask", [](CheckedDevice& d) { d.DEVmodAsk = nullptr; },
       "***Fatal device error***: Device Bad has readable model parameters but no DEVmodAsk function\n"},
      {"model read fails", [](CheckedDevice&) { behaviour.modelRead = E_BADPARM; },
       "***Device error***: Device Bad, model parameter scale is marked as readable but read failed\n"},
      {"write-only", [](CheckedDevice& d) { d.modelParms = kWriteOnlyModelParms; },
       "***Device error***: Device Bad, model parameter wo is write-only\n"},
      {"no instance write", [](CheckedDevice& d) { d.DEVparam = nullptr; },
       "***Fatal device error***: Device Bad has writeable instance parameters but no DEVparam function\n"},
      {"instance write refused", [](CheckedDevice&) { behaviour.instanceWrite = E_BADPARM; },
       "***Device error***: Device Bad, instance parameter r is marked as writeable but write failed with bad "
       "param error\n"
       "***Device error***: Device Bad, instance parameter n is marked as writeable but write failed with bad "
       "param error\n"},
      {"no instance ask", [](CheckedDevice& d) { d.DEVask = nullptr; },
       "***Fatal device error***: Device Bad has readable instance parameters but no DEVask function\n"},
      {"instance read fails", [](CheckedDevice& d) { d.numInstanceParms = 1, behaviour.instanceRead = E_NOTFOUND; },
       "***Device error***: Device Bad, instance parameter r is marked as readable but read failed\n"},
      {"ask throws", [](CheckedDevice& d) { d.numInstanceParms = 1, behaviour.askThrows = true; },
       "***Fatal device error***: Device Bad, instance parameter r is marked as readable but DEVask threw an "
       "exception\n"},
      {"model creation fails", [](CheckedDevice& d) { d.DEVnewModel = refuseModel; },
       "***Fatal device error***: Device Bad model creation failed\n"},
      {"instance creation fails", [](CheckedDevice& d) { d.DEVnewInstance = refuseInstance; },
       "***Fatal device error***: Device Bad instance creation failed\n"},
  };
  for (const Case& k : cases) {
    // Reset before arrange runs, or a failure code from the previous case would still be in force.
    behaviour = Behaviour{};
    CheckedDevice good("Good");
    CheckedDevice bad("Bad");
    k.arrange(bad);
    // The faulty device has the higher index: it is checked first and the
    // good one after it.
    EXPECT_EQ(runCheck({&good, &bad}, false), k.expected) << k.what;
  }
}

TEST_F(DeviceSelfTest, AFailedWriteWithAnotherCodeIsOnlyAWarning) {
  CheckedDevice device("Bad");
  device.numInstanceParms = 1;
  // A write refused with E_BADPARM counts as an error, but this code gives a warning and the
  // closing line still says that no errors were found. The space after the closing quote is part
  // of the text.
  behaviour.instanceWrite = E_SINGULAR;
  const std::string expected = std::string("***Device warning***: Device Bad, instance parameter r: write failed with "
                                           "error \"") +
                               CKTerrorMessage(E_SINGULAR) +
                               "\" \n"
                               "No errors found in device consistency check\n";
  EXPECT_EQ(runCheck({&device}, false), expected);
}

TEST_F(DeviceSelfTest, UncheckedTypesAreListedOnlyWhenAsked) {
  CheckedDevice device("Vec");
  device.numInstanceParms = 1;
  device.instanceParms = kVectorInstanceParms;
  EXPECT_EQ(runCheck({&device}, false), "No errors found in device consistency check\n");
  EXPECT_EQ(runCheck({&device}, true), "***Warning***: Device Vec, instance parameter v has not been checked\n"
                                       "No errors found in device consistency check\n");
  // Covers both runs: the vector parameter is skipped before DEVparam is called, with or without
  // the listing.
  EXPECT_TRUE(behaviour.instanceValues.empty());
}

// The script commands run the check and the listing on the process's
// devices, and pass the switch on.
TEST_F(DeviceSelfTest, TheScriptCommandsWorkOnTheProcessDevices) {
  CheckedDevice device("Vec");
  device.numInstanceParms = 1;
  device.instanceParms = kVectorInstanceParms;
  // The commands name no database, so the device has to be in the process-wide one. That is
  // emptied first, as a leftover device could add lines to the output.
  DeviceDatabaseImp* database = DeviceDatabaseImp::instance();
  database->clear();
  database->addDevice(&device);
  struct Case {
    const char* command;
    const char* output;
  };
  // Two spellings of the command name show that its case does not matter. CheckedDevice sets no
  // DEVweight, hence the weight that is not defined.
  const Case cases[] = {
      {"CheckDevices", "No errors found in device consistency check\n"},
      {"checkdevices /listUnchecked", "***Warning***: Device Vec, instance parameter v has not been checked\n"
                                      "No errors found in device consistency check\n"},
      {"_DisplayDeviceWeights", "Vec;not defined\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    StringMessageHandler output;
    // The same handler gets both what scp_Parse writes to it and what goes to the default handler,
    // so one text holds the whole answer.
    ScopedDefaultMessageHandler capture(&output);
    std::istringstream text(c.command);
    EXPECT_EQ(scp_Parse(text, output, ScpParseContext{}), 0);
    EXPECT_EQ(output.text(), c.output);
  }
  // The device is a local, so the database must let go of it before the function returns.
  database->clear();
}

void throwingWeight(Circuit*, DEVinstance*, double*) { throw std::runtime_error("needs geometry"); }

// Indexes run from 0 for Resistor to 2 for Thrower, and the output starts at 2. A weight function
// that throws is reported as instance dependent, a missing one as not defined; the exception does
// not stop the listing.
TEST(DeviceWeights, OneLinePerDeviceFromTheHighestIndexDown) {
  ResDevice resistor;
  SrcDevice source;
  SPICEdev thrower;
  thrower.name = "Thrower";
  thrower.DEVweight = throwingWeight;
  DeviceDatabaseImp database;
  database.addDevice(&resistor);
  database.addDevice(&source);
  database.addDevice(&thrower);
  StringMessageHandler output;
  {
    ScopedDefaultMessageHandler capture(&output);
    DEVdisplayDeviceWeights(&database);
  }
  EXPECT_EQ(output.text(), "Thrower;instance dependent\nSource;not defined\nResistor;0.01\n");
}

} // namespace
