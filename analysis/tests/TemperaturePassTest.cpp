// Tests of the device temperature pass: order, the first failure, faults
// turned into messages, errors already listed, and the sweep-point pass that
// leaves out the types whose inputs have not moved.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/OptionBlock.h"
#include "kernel/QuorvaneException.h"
#include "kernel/SimErrorCode.h"
#include "analysis/job/TemperaturePass.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/IFparamValue.h"
#include "kernel/device/ParamDispatch.h"
#include "devices/DeviceDatabase.h"
#include "kernel/device/SPICEdev.h"

namespace {

// Runs the temperature pass over made-up device types whose temperature operation appends its name
// to one process-wide log, so a test reads the order of calls back from there. A device's
// description scripts its answer, and a test may change it between passes. TempCircuit registers
// the devices, creates their models and empties the log, which outlives the circuits. A test that
// makes several passes on one circuit therefore clears the log itself before a pass whose visits
// it checks.
std::vector<std::string>& visits() {
  static std::vector<std::string> log;
  return log;
}

// Writes the same 1.0 at each call, so a rerun that follows shows that the write itself counts and
// not a difference in value.
void setFirstModelParam(Circuit* circuit, DEVmodel* model) {
  IFparamValue value;
  value.setReal(1.0);
  // The write counts as a change whether or not the device takes it.
  CKTsetModelParam(circuit, model, 1, &value, -1);
}

// Each device's temperature operation logs its name and then answers as its
// description says: "ok", "fail" (code 7), "fault" (a floating-point fault
// while loading instance "x1" of line 12), "fault0" (the same without a line)
// or "self" (sets a parameter of its own model).
int temperature(DEVmodel* models, Circuit* circuit, const SPICEdev* device) {
  // Logged before the outcome is chosen, so a type that fails or throws still shows up in the
  // visits.
  visits().push_back(device->name);
  const std::string what = device->description;
  if (what == "fail")
    return E_BADPARM;
  // No return here: the parameter changes in the middle of the pass, and the operation still
  // answers OK.
  if (what == "self")
    setFirstModelParam(circuit, models);
  // A prefix test that takes both "fault" and "fault0"; "fail" does not match.
  if (what.rfind("fault", 0) == 0) {
    // The name and line must be in place before the throw, since the expected message quotes them.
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
    // All types share this one function, which tells them apart by its device argument.
    DEVtemperature = temperature;
  }
};

int acceptModelParam(Circuit*, int, IFparamValue*, DEVmodel*, IFparamValue*) { return OK; }
// Setting this hook is enough to have type F run at every sweep point, although F also declares
// that it reads its own inputs only.
bool anyModelFits(Circuit*, DEVinstance*, DEVmodel*) { return true; }

// A device whose temperature operation reads only its own parameters and the
// two temperatures.
struct OwnInputsDevice : TempDevice {
  OwnInputsDevice(const char* deviceName, const char* behaviour) : TempDevice(deviceName, behaviour) {
    temperatureOwnInputsOnly = true;
    DEVmodParam = acceptModelParam;
  }
};

struct TempCircuit {
  TempCircuit(std::vector<TempDevice*> devices, bool withModels = true) {
    // The order of adding gives the type index: the first device's models are at modelLists[0],
    // the second's at modelLists[1].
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
  // Declared before the circuit, which holds a pointer to it, so that it is destroyed after the
  // circuit.
  DeviceDatabaseImp database;
  std::unique_ptr<ScratchCircuit> circuit;
};

} // namespace

// B's code comes back as the result of the pass, and C is never reached.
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
    // Each block has its own device and circuit, so the exact comparison of the error list sees
    // one message.
    TempDevice a("A", "fault");
    TempCircuit t({&a});
    // The exception does not leave the pass: it turns into ER_GENERAL and an entry in the error
    // list.
    EXPECT_EQ(CKTtemperature(*t.circuit), ER_GENERAL);
    EXPECT_EQ(t.errors(), std::vector<std::string>{
                              "Floating point divide by zero\nError occurred during precalculation of device of type "
                              "'A', instance 'x1', line number 12. This is possibly due to an invalid model or "
                              "device parameter"});
    // The operation left 12 here; the pass has to put it back to 0 so that the line does not
    // outlast the fault.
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
  // The error is listed before the pass starts. A still runs and answers OK, yet the result is
  // ER_GENERAL.
  CKTwriteError(*t.circuit, "from parameter evaluation");
  EXPECT_EQ(CKTtemperature(*t.circuit), ER_GENERAL);
  EXPECT_EQ(visits(), std::vector<std::string>{"A"});
}

// The steps share one circuit and one record of inputs, so each expected list is relative to the
// pass before it and the rows cannot be reordered freely.
TEST(TemperaturePass, SweepPointRunsOnlyTheTypesWhoseInputsMoved) {
  OwnInputsDevice a("A", "ok"), b("B", "ok"), fits("F", "ok");
  fits.DEVmodelFits = anyModelFits;
  TempDevice other("O", "ok");
  TempCircuit t({&a, &b, &fits, &other});
  Circuit* circuit = *t.circuit;
  DEVmodel* modelA = circuit->modelLists[0];
  DEVmodel* modelB = circuit->modelLists[1];
  using Names = std::vector<std::string>;
  struct Step {
    const char* what;
    // A plain function pointer, so the lambdas capture nothing and get the circuit and both models
    // as arguments.
    void (*change)(Circuit*, DEVmodel*, DEVmodel*);
    Names runs;
  };
  const Step steps[] = {
      {"first point", [](Circuit*, DEVmodel*, DEVmodel*) {}, {"A", "B", "F", "O"}},
      {"nothing moved", [](Circuit*, DEVmodel*, DEVmodel*) {}, {"F", "O"}},
      {"a parameter of B set", [](Circuit* c, DEVmodel*, DEVmodel* mb) { setFirstModelParam(c, mb); }, {"B", "F", "O"}},
      {"nothing moved again", [](Circuit*, DEVmodel*, DEVmodel*) {}, {"F", "O"}},
      {"A and B set",
       [](Circuit* c, DEVmodel* ma, DEVmodel* mb) {
         // Both writes fall between the same two passes; a record of the last change alone would
         // miss A.
         setFirstModelParam(c, ma);
         setFirstModelParam(c, mb);
       },
       {"A", "B", "F", "O"}},
      {"temperature moved", [](Circuit* c, DEVmodel*, DEVmodel*) { c->temperature += 1.0; }, {"A", "B", "F", "O"}},
      {"unchanged temperature", [](Circuit*, DEVmodel*, DEVmodel*) {}, {"F", "O"}},
      {"nominal temperature moved", [](Circuit* c, DEVmodel*, DEVmodel*) { c->optionValues->nomTemp += 1.0; },
       {"A", "B", "F", "O"}},
  };
  // Starts with nothing to compare against, which is why the first point runs all four types.
  TemperaturePassInputs last;
  for (const Step& step : steps) {
    step.change(circuit, modelA, modelB);
    visits().clear();
    EXPECT_EQ(CKTtemperatureSince(circuit, &last), OK) << step.what;
    EXPECT_EQ(visits(), step.runs) << step.what;
  }
}

// S changes its own model during each pass, and that change must still count at the next point:
// the visits are S and Q, then S, then S.
TEST(TemperaturePass, SweepPointRerunsATypeThatSetItsOwnParameterAndAllAfterAFailure) {
  OwnInputsDevice self("S", "self"), quiet("Q", "ok");
  TempCircuit t({&self, &quiet});
  Circuit* circuit = *t.circuit;
  TemperaturePassInputs last;
  for (int point = 0; point < 3; ++point) {
    visits().clear();
    EXPECT_EQ(CKTtemperatureSince(circuit, &last), OK);
    EXPECT_EQ(visits(), point == 0 ? (std::vector<std::string>{"S", "Q"}) : std::vector<std::string>{"S"}) << point;
  }
  // A failed pass leaves nothing to compare with: the next one runs every type.
  quiet.description = "fail";
  // Without this write Q would be left out as unmoved and its "fail" would never be reached.
  setFirstModelParam(circuit, circuit->modelLists[1]);
  EXPECT_EQ(CKTtemperatureSince(circuit, &last), E_BADPARM);
  quiet.description = "ok";
  visits().clear();
  EXPECT_EQ(CKTtemperatureSince(circuit, &last), OK);
  EXPECT_EQ(visits(), (std::vector<std::string>{"S", "Q"}));
}
