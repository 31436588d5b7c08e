// The device consistency check and the device weight listing.
#include "devices/DeviceSelfTest.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/CKTnode.h"
#include "kernel/Circuit.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceLookup.h"
#include "kernel/NodeTable.h"
#include "kernel/SimErrorCode.h"
#include "kernel/StateAlloc.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "devices/DeviceDatabase.h"
#include "devices/ModelCreation.h"
#include "platform/support/ArgSwitch.h"
#include "platform/support/MemoryException.h"
#include "platform/support/MessageHandler.h"
#include "platform/commands/ScpCommand.h"

namespace {

// Compares what each named device's parameter tables promise with what its operations do.
// DEVcheckDevices builds one circuit with its vectors and ground node, then for each type creates
// a model, checks its parameters, creates an instance, runs the set-up and checks the instance.
// Both parameter checks take their test values from testValue and return 1 on an error, which the
// caller gathers into one flag. The weight listing works apart from this, with a fresh scratch
// circuit and bare records per device. Two commands at the end run these jobs on the process-wide
// database.
constexpr int kScratchEntries = 50;

// The value the check writes into a parameter of this type; false for the
// types it cannot exercise (vectors and the rest).
bool testValue(Circuit* circuit, const IFparamInfo& p, IFparamValue* value) {
  if (p.isReal()) {
    // The middle of the range is used, so limits of 0 and 10 write 5. Equal limits, such as 0 and
    // 0, span no range and write 1.0 instead.
    value->setReal(p.minValue != p.maxValue ? (p.minValue + p.maxValue) / 2 : 1.0);
  } else if (p.isInteger() || p.isFlag()) {
    // Integers and flags get 1 whatever limits the table gives.
    value->setInteger(1);
  } else if (p.isString()) {
    const char* text = nullptr;
    // The text is interned through the circuit, so the device receives the interned name and not
    // the literal itself.
    CKTinternNameOut(circuit, &text, "test");
    value->setString(text);
  } else {
    return false;
  }
  return true;
}

const char* deviceName(Circuit* circuit, int type) {
  const char* name = circuit->deviceDatabase->device(type)->name;
  return name ? name : "";
}

// A device whose table promises parameters of a direction ("writeable",
// "readable") but which lacks the operation serving them; the check stops.
int reportMissingOperation(const char* device, const char* direction, const char* kind, const char* operation) {
  qz_printf("***Fatal device error***: Device %s has %s %s parameters but no %s function\n", device, direction, kind,
            operation);
  return 1;
}

// A parameter of a type the check cannot exercise, listed on request.
void reportUnchecked(bool listUnchecked, const char* device, const char* kind, const char* keyword) {
  if (listUnchecked)
    qz_printf("***Warning***: Device %s, %s parameter %s has not been checked\n", device, kind, keyword);
}

} // namespace

int CKTcheckModelParams(Circuit* circuit, bool listUnchecked, DEVmodel* model) {
  DeviceDatabaseInterface* database = circuit->deviceDatabase;
  SPICEdev* device = database->device(model->type);
  const char* name = deviceName(circuit, model->type);
  const IFparamInfo* table = nullptr;
  int count = 0;
  database->modelParamTable(-1, model, &table, &count);
  IFparamValue selection;
  selection.setInteger(-1);
  int result = 0;
  // A null table ends the loop before the first access, whatever the count says.
  for (int i = 0; i < count && table; ++i) {
    const IFparamInfo& p = table[i];
    IFparamValue value;
    // Worked out before the direction tests because reading depends on it too: a type that cannot
    // be written here is not read either.
    const bool typed = testValue(circuit, p, &value);
    if (p.isSettable()) {
      // Returning here leaves the rest of this table unchecked, but DEVcheckDevices still carries
      // on with the instance and the other types.
      if (!device->DEVmodParam)
        return reportMissingOperation(name, "writeable", "model", "DEVmodParam");
      if (!typed) {
        reportUnchecked(listUnchecked, name, "model", p.keyword);
        // Skips the read and the write-only test as well, so such a parameter is listed at most
        // once and never counts as an error.
        continue;
      }
      if (device->DEVmodParam(circuit, p.id, &value, model, &selection) != OK) {
        qz_printf("***Device error***: Device %s, model parameter %s is marked as writeable but write failed\n", name,
                  p.keyword);
        result = 1;
      }
    }
    if (p.isAskable()) {
      if (!device->DEVmodAsk)
        return reportMissingOperation(name, "readable", "model", "DEVmodAsk");
      if (!typed) {
        reportUnchecked(listUnchecked, name, "model", p.keyword);
        continue;
      }
      // Only the status of the read is judged; the answer is not compared with the value written
      // above.
      IFparamValue answer;
      if (device->DEVmodAsk(circuit, model, p.id, &answer, &selection) != OK) {
        qz_printf("***Device error***: Device %s, model parameter %s is marked as readable but read failed\n", name,
                  p.keyword);
        result = 1;
      }
    }
    // Being write-only is an error for model parameters alone; the instance check has no such
    // test.
    if (p.isSettable() && !p.isAskable()) {
      qz_printf("***Device error***: Device %s, model parameter %s is write-only\n", name, p.keyword);
      result = 1;
    }
  }
  return result;
}

int DEVcheckInstanceParams(Circuit* circuit, bool listUnchecked, DEVinstance* instance) {
  const int type = instance->model->type;
  SPICEdev* device = circuit->deviceDatabase->device(type);
  const char* name = deviceName(circuit, type);
  IFparamValue selection;
  selection.setInteger(-1);
  int result = 0;
  for (int i = 0; i < device->numInstanceParms && device->instanceParms; ++i) {
    const IFparamInfo& p = device->instanceParms[i];
    IFparamValue value;
    const bool typed = testValue(circuit, p, &value);
    if (p.isSettable()) {
      if (!device->DEVparam)
        return reportMissingOperation(name, "writeable", "instance", "DEVparam");
      if (!typed) {
        reportUnchecked(listUnchecked, name, "instance", p.keyword);
        continue;
      }
      const int written = device->DEVparam(circuit, p.id, &value, instance, nullptr);
      // Only this code, the device rejecting a parameter from its own table, counts as an error.
      // Other failures print a warning and leave the result alone.
      if (written == E_BADPARM) {
        qz_printf("***Device error***: Device %s, instance parameter %s is marked as writeable but write failed with "
                  "bad param error\n",
                  name, p.keyword);
        result = 1;
      } else if (written != OK) {
        qz_printf("***Device warning***: Device %s, instance parameter %s: write failed with error \"%s\" \n", name,
                  p.keyword, CKTerrorMessage(written));
      }
    }
    if (p.isAskable()) {
      if (!device->DEVask)
        return reportMissingOperation(name, "readable", "instance", "DEVask");
      if (!typed) {
        reportUnchecked(listUnchecked, name, "instance", p.keyword);
        continue;
      }
      IFparamValue answer;
      // An exception is caught per parameter, so it counts as an error while the remaining
      // parameters and devices are still checked.
      try {
        if (device->DEVask(circuit, instance, p.id, &answer, &selection) != OK) {
          qz_printf("***Device error***: Device %s, instance parameter %s is marked as readable but read failed\n",
                    name, p.keyword);
          result = 1;
        }
      } catch (...) {
        qz_printf("***Fatal device error***: Device %s, instance parameter %s is marked as readable but DEVask threw "
                  "an exception\n",
                  name, p.keyword);
        result = 1;
      }
    }
  }
  return result;
}

int DEVcheckDevices(DeviceDatabaseInterface* database, bool listUnchecked) {
  Circuit* circuit = nullptr;
  CKTcreateCircuit(&circuit, database, YString("TestCircuit"), nullptr, 100);
  // The check's own vectors; the circuit lets go of them before it is deleted.
  // The state vector is the circuit's own, since a device set-up that
  // reserves states resizes it.
  std::vector<Real80> rhs(kScratchEntries), solution(kScratchEntries);
  circuit->rhs = rhs.data();
  circuit->solution = solution.data();
  circuit->states[0] = CKTstateAlloc(circuit, kScratchEntries);
  CKTnode* ground = nullptr;
  CKTfindOrCreateNode(circuit, "0", "", &ground, 0);

  bool failed = false;
  for (int type = database->deviceCount() - 1; type >= 0; --type) {
    SPICEdev* device = database->device(type);
    // Types without a name are left out and do not count as failures.
    if (!device->name || !*device->name)
      continue;
    DEVmodel* model = nullptr;
    // All types share one circuit, so the index keeps the names apart: type 3 gets NewModel3 and
    // NewInstance3.
    const std::string typeText = std::to_string(type);
    if (CKTcreateModel(circuit, type, &model, ("NewModel" + typeText).c_str(), "", "", false) != OK) {
      qz_printf("***Fatal device error***: Device %s model creation failed\n", device->name);
      failed = true;
      continue;
    }
    // The compound assignment does not short-circuit, so the check runs even after an earlier
    // device has failed.
    failed |= CKTcheckModelParams(circuit, listUnchecked, model) != 0;
    DEVinstance* instance = nullptr;
    // The status is kept and judged only after the set-up, which needs the model but not the
    // instance.
    const int created = CKTcreateInstance(circuit, model, &instance, ("NewInstance" + typeText).c_str(), false);
    if (device->DEVsetup) {
      // The set-up receives a copy of the state count, so what it writes there does not itself
      // change the circuit's numStates.
      int stateCount = circuit->numStates;
      try {
        device->DEVsetup(circuit->matrix, model, circuit, &stateCount);
      } catch (...) {
        // A device that cannot set up a lone instance is still checked.
      }
    }
    if (created == OK && instance) {
      // The set-ups of the device types before made nodes of their own: the
      // vectors cover every equation, which the readbacks index.
      if (const auto equations = static_cast<std::size_t>(circuit->nodeCount) + 1; equations > rhs.size()) {
        // With nodeCount 49 the 50 entries suffice; with 60, both vectors grow to 61. Growing may
        // move their storage, so the circuit's pointers have to be set again or they would refer
        // to freed memory.
        rhs.resize(equations);
        solution.resize(equations);
        circuit->rhs = rhs.data();
        circuit->solution = solution.data();
      }
      failed |= DEVcheckInstanceParams(circuit, listUnchecked, instance) != 0;
    } else {
      qz_printf("***Fatal device error***: Device %s instance creation failed\n", device->name);
      failed = true;
    }
  }
  if (!failed)
    qz_printf("No errors found in device consistency check\n");

  circuit->rhs = nullptr;
  circuit->solution = nullptr;
  // The verdict of the check reaches the caller only as printed messages; this result tells just
  // how the deletion went.
  return CKTdeleteCircuit(circuit);
}

void DEVdisplayDeviceWeights(DeviceDatabaseInterface* database) {
  for (int type = database->deviceCount() - 1; type >= 0; --type) {
    SPICEdev* device = database->device(type);
    if (!device->name || !*device->name)
      continue;
    if (!device->DEVweight) {
      qz_printf("%s;not defined\n", device->name);
      continue;
    }
    ScratchCircuit circuit(database);
    // Probe records with their generic headers only; the device fields are zero.
    DEVmodel* model = DEVmodel::create(
        circuit, type, "dummy", static_cast<std::size_t>(std::max<int>(device->modelSize, sizeof(DEVmodel))));
    // The size never falls below the generic record: an instSize of 0 still gives
    // sizeof(DEVinstance) bytes, and a larger one is taken as it is.
    DEVinstance* instance =
        model ? DEVinstance::create(circuit, model, "dummy",
                                    static_cast<std::size_t>(std::max<int>(device->instSize, sizeof(DEVinstance))))
              : nullptr;
    // Without a model no instance is attempted, so this one test catches either failure. The model
    // is released before the throw because nothing else here owns it.
    if (!instance) {
      DEVmodel::destroy(model);
      throw MemoryException("Detected in DEVdisplayDeviceWeights");
    }
    instance->multiplier = 1.0;
    double weight = 0.0;
    // A weight operation that throws on these bare records is listed as instance dependent, and
    // the listing goes on. Both paths reach the destruction below.
    try {
      device->DEVweight(circuit, instance, &weight);
      qz_printf("%s;%g\n", device->name, weight);
    } catch (...) {
      qz_printf("%s;instance dependent\n", device->name);
    }
    // The instance goes before the model it points to, and both go before the scratch circuit
    // leaves scope, because the instance's side record hands its circuit to the lookup invalidator
    // when destroyed.
    DEVinstance::destroy(instance);
    DEVmodel::destroy(model);
  }
}

namespace {

// "CheckDevices [/listUnchecked]": the consistency check of the process's devices.
COMERROR checkDevicesCommand(int argc, char** argv, YRef<MessageHandler>, MessageHandler&, const ScpParseContext&,
                             LexArgs*) {
  const ArgSwitch listUnchecked(argc, argv, "listUnchecked", 0);
  // The command returns 0 whatever the check finds.
  DEVcheckDevices(DeviceDatabaseImp::instance(), listUnchecked.present());
  return 0;
}

// "_DisplayDeviceWeights": the load weights of the process's devices.
COMERROR displayDeviceWeightsCommand(int, char**, YRef<MessageHandler>, MessageHandler&, const ScpParseContext&,
                                     LexArgs*) {
  DEVdisplayDeviceWeights(DeviceDatabaseImp::instance());
  return 0;
}

const ScpCommandDef kCheckDevices("CheckDevices", checkDevicesCommand, 8, SCP_HERE);
const ScpCommandDef kDisplayDeviceWeights("_DisplayDeviceWeights", displayDeviceWeightsCommand, 8, SCP_HERE);

} // namespace
