// The logging devices of the circuit-entry tests.
#include "reader/tests/support/EntryTestDevices.h"

#include <cstdio>

#include "kernel/SimErrorCode.h"
#include "kernel/expr/INPparseTree.h"
#include "devicetypes/LineKind.h"
#include "devicetypes/ModelMapRegistration.h"
#include "platform/support/YVector.h"

namespace entrytest {
namespace {

// One log serves the whole process and is created on first use. Its key is the record name alone,
// so an instance and a model of the same name would share one list.
std::map<std::string, std::vector<std::string>>& log() {
  static std::map<std::string, std::vector<std::string>> settings;
  return settings;
}

// Strings are put in single quotes so that a null pointer, written as null without quotes, differs
// from the text 'null'. "%g" keeps six significant digits: 0.1234567 is logged as 0.123457, so
// tests must expect the rounded form.
std::string valueText(const IFparamValue& value) {
  char number[64];
  switch (value.getKind()) {
  case IF_VALUE_INTEGER:
    return std::to_string(value.integer());
  case IF_VALUE_REAL:
    std::snprintf(number, sizeof number, "%g", value.real());
    return number;
  case IF_VALUE_STRING:
    return value.string() ? std::string("'") + value.string() + "'" : "null";
  case IF_VALUE_EXPRESSION:
    return std::string("{") + value.expression() + "}";
  case IF_VALUE_REALVEC: {
    std::string text = "[";
    for (std::size_t i = 0; i < value.realVector.size(); ++i) {
      std::snprintf(number, sizeof number, "%g", value.realVector[i]);
      text += (i ? "," : "") + std::string(number);
    }
    return text + "]";
  }
  case IF_VALUE_STRINGVEC: {
    std::string text = "[";
    for (std::size_t i = 0; i < value.stringVector.size(); ++i)
      text += (i ? "," : "") + std::string(value.stringVector[i] ? value.stringVector[i] : "null");
    return text + "]";
  }
  case IF_VALUE_PARSETREE:
    return "tree";
  default:
    return "?";
  }
}

// The first table entry with the id supplies the keyword, so aliases are logged under the name
// listed first. The resistor lists "value" before "r" with one id, and setting r to 1000 logs
// "value=1000". An id not in the table is logged as "?".
void record(const char* owner, const IFparamInfo* table, int count, int id, const IFparamValue* value,
            const IFparamValue* select) {
  std::string keyword = "?";
  for (int i = 0; i < count; ++i)
    if (table[i].id == id) {
      keyword = table[i].keyword;
      break;
    }
  // An index is added only for a non-negative integer selector, as in "coeffs[2]=5".
  if (select && select->getKind() == IF_VALUE_INTEGER && select->integer() >= 0)
    keyword += "[" + std::to_string(select->integer()) + "]";
  log()[owner ? owner : ""].push_back(keyword + "=" + valueText(*value));
}

// The general part comes first, so a DEVinstance pointer to the record also points to its start.
// The array has room for four node numbers, the largest terminal count among these devices.
struct TestInstance {
  DEVinstance gen;
  std::int32_t nodes[4];
};

// There are no fields for parameter values, because the operations write them to the log instead
// of storing them.
struct TestModel {
  DEVmodel gen;
};

constexpr int kAskSet = IF_ASK | IF_SET;

// Leaving out the bounds gives 0 and 0. Only "frac" passes a range, 0 to 1.
IFparamInfo real(const char* keyword, int id, double low = 0, double high = 0) {
  return {keyword, id, IF_REAL | kAskSet, "PT_NONE", IFparamDefault::ofReal(0.0), -1, low, high, ""};
}
IFparamInfo typed(const char* keyword, int id, int type) {
  return {keyword, id, type | kAskSet, "PT_NONE", IFparamDefault::ofInteger(0), -1, 0, 0, ""};
}

const char* const kTwoTerminals[] = {"p", "n"};
const char* const kBjtTerminals[] = {"c", "b", "e", "s"};
const char* const kMosTerminals[] = {"d", "g", "s", "b"};

// A device whose operations log what they are given.
struct LoggingDevice : SPICEdev {
  // The tables are moved into the members before the body runs, and the base class then points
  // into them. The vectors must not grow afterwards, and a copied device would still point at the
  // tables of the original.
  LoggingDevice(const char* deviceName, int terminals, const char* const* terminalNames,
                std::vector<IFparamInfo> instanceTable, std::vector<IFparamInfo> modelTable)
      : instanceTable_(std::move(instanceTable)), modelTable_(std::move(modelTable)) {
    name = deviceName;
    description = deviceName;
    terms = terminals;
    termNames = terminalNames;
    instanceParms = instanceTable_.data();
    numInstanceParms = static_cast<int>(instanceTable_.size());
    modelParms = modelTable_.data();
    numModelParms = static_cast<int>(modelTable_.size());
    instSize = sizeof(TestInstance);
    modelSize = sizeof(TestModel);
    DEVparam = [](Circuit* circuit, int id, IFparamValue* value, DEVinstance* instance, IFparamValue* select) {
      // The lambda captures nothing, as a plain function pointer requires, so it finds its device
      // through the circuit's database and the type number of the model.
      const SPICEdev* device = CKTdeviceDatabase(circuit)->device(instance->model->type);
      record(instance->name, device->instanceParms, device->numInstanceParms, id, value, select);
      delete value->parseTree(); // the device takes the tree over
      return static_cast<int>(OK);
    };
    // Model values follow the same path as instance values but are looked up in the model table.
    DEVmodParam = [](Circuit* circuit, int id, IFparamValue* value, DEVmodel* model, IFparamValue* select) {
      const SPICEdev* device = CKTdeviceDatabase(circuit)->device(model->type);
      record(model->name, device->modelParms, device->numModelParms, id, value, select);
      return static_cast<int>(OK);
    };
  }

  std::vector<IFparamInfo> instanceTable_;
  std::vector<IFparamInfo> modelTable_;
};

// Instance and model tables both count from this number, so an id has a meaning only together with
// its table.
constexpr int kFirstId = 20000;

// The static object is built once and shared by every database that adds its address. "ip" can be
// asked for but not set, as it has IF_ASK without IF_SET.
LoggingDevice& resistorDevice() {
  static LoggingDevice device(
      "TRes", 2, kTwoTerminals,
      {real("value", kFirstId), real("r", kFirstId), real("tc1", kFirstId + 1), real("frac", kFirstId + 2, 0, 1),
       typed("n", kFirstId + 3, IF_INTEGER), typed("file", kFirstId + 4, IF_STRING | IF_SCRIPT),
       typed("off", kFirstId + 5, IF_FLAG), typed("coeffs", kFirstId + 6, IF_REALVEC),
       typed("label", kFirstId + 7, IF_STRING), typed("expr", kFirstId + 8, 0x80),
       typed("vexpr", kFirstId + 9, 0x84), real("$multiplier", kFirstId + 10),
       {"ip", kFirstId + 11, IF_REAL | IF_ASK, "PT_AMP", IFparamDefault::ofReal(0.0), -1, 0, 0, ""}},
      {real("rsh", kFirstId), real("tnom", kFirstId + 1), typed("res", kFirstId + 2, IF_FLAG),
       typed("file", kFirstId + 3, IF_STRING | IF_SCRIPT)});
  return device;
}

// Two model types, npn and pnp, map to this one device, and each has a flag parameter in the model
// table.
LoggingDevice& bjtDevice() {
  static LoggingDevice device("TBjt", 4, kBjtTerminals, {real("area", kFirstId), real("temp", kFirstId + 1)},
                              {real("bf", kFirstId), real("is", kFirstId + 1), typed("npn", kFirstId + 2, IF_FLAG),
                               typed("pnp", kFirstId + 3, IF_FLAG), real("vaf", kFirstId + 4)});
  return device;
}

// The binned device: a bin fits the line when lmin <= l < lmax.
struct MosDevice : LoggingDevice {
  MosDevice()
      : LoggingDevice("TMos", 4, kMosTerminals, {real("l", kFirstId), real("w", kFirstId + 1)},
                      {real("lmin", kFirstId), real("lmax", kFirstId + 1), real("vto", kFirstId + 2)}) {
    // The order of these names fixes the array positions read by DEVcheckParamSet: lmin is
    // model[0], lmax is model[1] and l is instance[0]. Change both functions together. Either list
    // may be null, and it is then skipped.
    DEVparamNames = [](YVector<const char*>* modelNames, YVector<const char*>* instanceNames, const SPICEdev*) {
      if (modelNames) {
        modelNames->push_back("lmin");
        modelNames->push_back("lmax");
      }
      if (instanceNames)
        instanceNames->push_back("l");
    };
    // The upper limit is excluded so that adjoining bins do not both fit. With bins 1 to 2 and 2
    // to 3, a length of 2 fits only the second.
    DEVcheckParamSet = [](Circuit*, const double* model, const double* instance, const SPICEdev*) {
      return model[0] <= instance[0] && instance[0] < model[1];
    };
  }
};

LoggingDevice& mosDevice() {
  static MosDevice device;
  return device;
}

// The three differ in their instance parameters: only CAP1 has vc1, only CAP3 has tc2, and CAP2
// has no tc1. In each, "c" comes before "value" with the same id, so both are logged as "c". Any
// number other than 1 or 2 selects CAP3.
LoggingDevice& capacitor(int which) {
  static LoggingDevice cap1("CAP1", 2, kTwoTerminals, {real("c", kFirstId), real("value", kFirstId), real("ic", kFirstId + 1),
                                                       real("tc1", kFirstId + 2), real("vc1", kFirstId + 3)},
                            {real("cj", kFirstId)});
  static LoggingDevice cap2("CAP2", 2, kTwoTerminals, {real("c", kFirstId), real("value", kFirstId), real("ic", kFirstId + 1)},
                            {real("cj", kFirstId)});
  static LoggingDevice cap3("CAP3", 2, kTwoTerminals, {real("c", kFirstId), real("value", kFirstId), real("ic", kFirstId + 1),
                                                       real("tc1", kFirstId + 2), real("tc2", kFirstId + 3)},
                            {real("cj", kFirstId)});
  return which == 1 ? cap1 : which == 2 ? cap2 : cap3;
}

void registerType(ModelMapTable& map, const char* type, const char* device, int terminals, char letter,
                  bool letterDefault) {
  DeviceMapRequest request;
  request.typeName = type;
  request.deviceName = device;
  request.terminalCount = terminals;
  request.letter = letter;
  request.isLetterDefault = letterDefault;
  registerDeviceModelType(map, request);
}

} // namespace

// The search uses find, so asking for a name that was never logged returns an empty list without
// adding an entry to the log.
std::vector<std::string> settingsOf(const std::string& recordName) {
  const auto found = log().find(recordName);
  return found == log().end() ? std::vector<std::string>{} : found->second;
}

void clearSettings() { log().clear(); }

EntryDevices::EntryDevices() {
  database.addDevice(&resistorDevice());
  database.addDevice(&bjtDevice());
  database.addDevice(&mosDevice());
  for (int which = 1; which <= 3; ++which)
    database.addDevice(&capacitor(which));
  // The numbers are looked up by name after all devices are added, so they do not depend on the
  // order of the additions.
  resistor = database.findDevice("TRes");
  bjt = database.findDevice("TBjt");
  mos = database.findDevice("TMos");
  cap1 = database.findDevice("CAP1");
  cap2 = database.findDevice("CAP2");
  cap3 = database.findDevice("CAP3");
  // The capacitor entries are written straight into the map. They name "$capacitor", which is none
  // of the three devices added above, and give a terminal count of 0.
  map.entries.emplace_back("c", "$capacitor", 0, lkDeviceC, true);
  map.entries.emplace_back("cap", "$capacitor", 0, lkDeviceC, false);
  registerType(map, "res", "TRes", 2, 'R', true);
  // Both transistor types share the letter Q and neither is its default. Only "res" is registered
  // here as the default for its letter.
  registerType(map, "npn", "TBjt", 4, 'Q', false);
  registerType(map, "pnp", "TBjt", 4, 'Q', false);
  registerType(map, "nmos", "TMos", 4, 'M', false);
  // The log is shared, so a new set of devices starts by discarding whatever earlier users left in
  // it.
  clearSettings();
}

} // namespace entrytest
