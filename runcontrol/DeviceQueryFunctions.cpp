// Script functions that describe the installed devices (their names, pins,
// parameters and numeric capabilities) and the models and instances of the
// current circuit. Device facts come from the process-wide device database
// and model map, so most answer before a netlist is read.
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "devicetypes/DeviceLetterTable.h"
#include "devicetypes/DeviceParameterListings.h"
#include "devicetypes/DeviceTypeInfo.h"
#include "devicetypes/ModelMapLookup.h"
#include "devicetypes/ModelMapTable.h"
#include "kernel/CircuitLookups.h"
#include "kernel/InstanceLookup.h"
#include "kernel/InstanceTerminals.h"
#include "kernel/device/DeviceAuditRecords.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "platform/results/ScriptFunction.h"
#include "runcontrol/CircuitQueryResults.h"

namespace {

// Compared with valueType() in modelParamKindWord, where the other kinds are recognised by a
// member test of their own.
constexpr std::int32_t kIntegerVectorKind = 0x102;

// Copies the names, in list order, into the vector form that is handed to makeTexts.
std::vector<std::string> listedTexts(const std::list<YString>& names) {
  std::vector<std::string> texts;
  for (const YString& name : names)
    texts.push_back(name.str());
  return texts;
}

// 0 is "inout" and 1 is "in"; every other value, negative ones too, reads as "out".
const char* directionWord(std::int32_t direction) {
  if (direction == 0)
    return "inout";
  return direction == 1 ? "in" : "out";
}

// Joins name, direction and second name with semicolons. A missing name becomes an empty field, so
// the fields keep their places: a pin "p" of kind 0 without a second name gives "p;inout;", and
// with a width of 1 "p;inout;;1".
std::string pinText(const MIFportInfo& pin, bool withWidth) {
  std::string text = std::string(pin.name ? pin.name : "") + ";" + directionWord(pin.kind) + ";" +
                     (pin.secondName ? pin.secondName : "");
  if (withWidth)
    text += ";" + std::to_string(pin.size);
  return text;
}

// The instance of that name in the current circuit and its device type.
bool findCurrentInstance(const char* name, Circuit*& circuit, DEVinstance*& instance, int& type) {
  circuit = circuit_query::currentCircuit();
  // Both outputs are reset before the lookup, so a failed search leaves a null instance and type
  // -1 with the caller, not values from before.
  instance = nullptr;
  type = -1;
  // The order matters: the lookup runs only with a circuit and a name in hand. It reports success
  // as 0, and the instance must be set as well.
  return circuit && name && CKTfindInstance(circuit, &type, &instance, name, true) == 0 && instance;
}

// Describes the pins of a device type, or of an instance in the current circuit when the options
// hold "instname". "getterms" asks for ports in place of terminals on an instance, and adds the
// width field in either case.
FUNC_ERROR getDevicePins(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                         const ScpParseContext&, const FunctionRunTime&) {
  const int optionArg = circuit_query::lastTextArgument(args);
  const bool instanceName = circuit_query::hasWord(args, optionArg, "instname");
  const bool ports = circuit_query::hasWord(args, optionArg, "getterms");
  DeviceDatabaseInterface* devices = CKTprocessDeviceDatabase();
  Circuit* circuit = nullptr;
  DEVinstance* instance = nullptr;
  int type = -1;
  if (!devices)
    return FUNC_OK;
  // Only this branch needs a circuit; a device name is answered from the database alone. An
  // unknown name on either path leaves the result untouched.
  if (instanceName) {
    if (!findCurrentInstance(circuit_query::firstText(args, 0), circuit, instance, type))
      return FUNC_OK;
  } else {
    type = devices->findDevice(circuit_query::firstText(args, 0));
    if (type < 0)
      return FUNC_OK;
  }
  int count = 0;
  // The count and the lookup in the loop must make the same three-way choice between ports,
  // instance terminals and device terminals, as i is an index into the list counted here.
  if (instance)
    count = ports ? CKTinstancePortCount(circuit, devices, instance, type)
                  : CKTinstanceTerminalCount(circuit, devices, instance, type);
  else
    count = CKTdeviceTerminalCount(devices, type);
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    // A fresh record for each pin keeps one pin's names and direction from showing up in the next.
    MIFportInfo pin;
    pin.size = 1; // a plain terminal, which the lookups leave without a width
    if (!instance)
      CKTdeviceTerminal(devices, type, i, &pin);
    else if (ports)
      CKTinstancePort(circuit, devices, instance, type, i, &pin);
    else
      CKTinstanceTerminal(circuit, devices, instance, type, i, &pin);
    texts.push_back(pinText(pin, ports));
  }
  circuit_query::makeTexts(result, texts);
  return FUNC_OK;
}

// Lists parameter names in one of two ways. With "useInternalName" the whole first argument is
// looked up as a device and the level plays no part; otherwise only its first letter counts,
// together with the level. "readback" is passed on to whichever listing runs.
FUNC_ERROR getDeviceParameterNames(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                   const ScpParseContext&, const FunctionRunTime&) {
  const int optionArg = circuit_query::lastTextArgument(args);
  const bool internalName = circuit_query::hasWord(args, optionArg, "useInternalName");
  const bool readback = circuit_query::hasWord(args, optionArg, "readback");
  const double* level = args.getCount() >= 2 ? args.getReals(1) : nullptr;
  // An absent or empty level, or one of -1 or less, becomes 0; others lose their fraction, so 2.7
  // selects level 2. The length is tested before level[0] is read.
  const std::int32_t levelValue =
      level && args.getLength(1) > 0 && level[0] > -1 ? static_cast<std::int32_t>(level[0]) : 0;
  const char* device = circuit_query::firstText(args, 0);
  DeviceDatabaseInterface* devices = CKTprocessDeviceDatabase();
  if (!device || !devices)
    return FUNC_OK;
  std::list<YString> names;
  bool listed = false;
  if (internalName) {
    const int type = devices->findDevice(device);
    listed = type >= 0 && listInstanceParameters(devices, type, readback, names, false);
  } else {
    listed = listLetterDeviceParameters(*getModelMapTable(), devices, device[0], levelValue, readback, names);
  }
  // The listing's success decides, not the number of names: a device found without parameters
  // gives an empty list, while an unknown one leaves the result untouched.
  if (listed)
    circuit_query::makeTexts(result, listedTexts(names));
  return FUNC_OK;
}

// Returns three flags as reals, 1 or 0: advanced iteration, an extended load function, and a quad
// load function. For the last two, either the instance or the group form is enough.
FUNC_ERROR getDeviceCapabilities(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                 const ScpParseContext&, const FunctionRunTime&) {
  DeviceDatabaseInterface* devices = CKTprocessDeviceDatabase();
  const int type = devices ? devices->findDevice(circuit_query::firstText(args, 0)) : -1;
  Circuit* circuit = circuit_query::currentCircuit();
  // The circuit is required because the device hooks below are called with it, although no
  // instance or model is passed to them.
  if (type < 0 || !circuit)
    return FUNC_OK;
  const SPICEdev* device = devices->device(type);
  bool advanced = false;
  // The general capabilities hook wins when a device has both; the older single-purpose form is
  // asked only in its absence. A device with neither keeps false.
  if (device->DEVcapabilities) {
    DeviceCapabilities capabilities;
    device->DEVcapabilities(circuit, nullptr, &capabilities);
    advanced = capabilities.advancedIteration;
  } else if (device->DEVadvancedIteration) {
    device->DEVadvancedIteration(circuit, nullptr, &advanced);
  }
  double* values = result->makeReals(3);
  values[0] = advanced ? 1.0 : 0.0;
  values[1] = device->DEVinstLoadExt || device->DEVgroupLoadExt ? 1.0 : 0.0;
  values[2] = device->DEVgroupLoadQuad || device->DEVinstLoadQuad ? 1.0 : 0.0;
  return FUNC_OK;
}

// Turns a device name, level and version, given as one text vector, into the name the database
// holds. {"nmos", "8", "3.3"} looks for level 8, version "3.3"; {"nmos"} alone looks for level 0
// with an empty version.
FUNC_ERROR getInternalDeviceName(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                 const ScpParseContext&, const FunctionRunTime&) {
  const char* const* spec = args.getStrings(0);
  const std::int64_t count = args.getLength(0);
  if (!spec || count < 1)
    return FUNC_OK;
  // The level comes as text, and atoi gives 0 for text that does not start with a number, the same
  // as leaving it out.
  const std::int32_t level = count >= 2 ? std::atoi(spec[1]) : 0;
  const YString version(count >= 3 ? spec[2] : "");
  DeviceDatabaseInterface* devices = CKTprocessDeviceDatabase();
  int type = -1;
  if (!devices)
    return FUNC_OK;
  // Any outcome but an exact match gives no result, so a script never receives the name of a
  // merely similar device.
  if (findInstalledDevice(*getModelMapTable(), devices, YString(spec[0]), level, version, type) != MODEL_LOOKUP_EXACT)
    return FUNC_OK;
  const BaseSPICEdev* info = nullptr;
  if (devices->deviceInfo(type, &info) == 0 && info && info->name)
    circuit_query::makeTexts(result, {info->name});
  return FUNC_OK;
}

// Answers seven texts in fixed places: the first two type names, the letters, the largest and then
// the smallest terminal count, the level, and all type names joined. The word "letter" as second
// argument makes the lookup go by the first character of the name.
FUNC_ERROR getDeviceInfo(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                         const ScpParseContext&, const FunctionRunTime&) {
  const char* name = circuit_query::firstText(args, 0);
  const bool byLetter = args.getCount() >= 2 && circuit_query::equalsIgnoringCase(circuit_query::firstText(args, 1), "letter");
  DeviceTypeInfo info;
  if (byLetter) {
    // Going through unsigned char keeps character codes above 127 from turning negative where char
    // is signed. A missing name is looked up as code 0.
    const LineKind kind = lineKindFromLetter(name ? static_cast<unsigned char>(name[0]) : 0);
    if (kind == lkNonLetter)
      return FUNC_OK;
    getLineKindInfo(*getModelMapTable(), kind, info);
  } else {
    // The return value is not used: a name without a match still yields seven texts, filled from
    // whatever info then holds. HaveDevice is the function that tells the two cases apart.
    getModelTypeInfo(*getModelMapTable(), CKTprocessDeviceDatabase(), YString(name ? name : ""), info);
  }
  // All seven places exist from the start, so a type with a single name leaves the second text
  // empty and the later ones do not shift.
  std::vector<std::string> texts(7);
  auto typeName = info.typeNames.begin();
  for (int i = 0; i < 2 && typeName != info.typeNames.end(); ++i, ++typeName)
    texts[i] = typeName->str();
  texts[2] = info.letters.str();
  texts[3] = std::to_string(info.maxTerminals);
  texts[4] = std::to_string(info.minTerminals);
  // The level of the first matching entry; 0 when no entry gave one.
  texts[5] = std::to_string(info.level == -1 ? 0 : info.level);
  // The separator is added only once something is there: "nmos" and "pmos" become "nmos;pmos",
  // with no semicolon at either end.
  for (const YString& each : info.typeNames)
    texts[6] += (texts[6].empty() ? "" : ";") + each.str();
  circuit_query::makeTexts(result, texts);
  return FUNC_OK;
}

// Runs the same name lookup as getDeviceInfo but keeps only its success. It always sets a number,
// 0 for an unknown device, so scripts can use it directly as a condition.
FUNC_ERROR haveDevice(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                      const ScpParseContext&, const FunctionRunTime&) {
  const char* name = circuit_query::firstText(args, 0);
  DeviceTypeInfo info;
  const bool found = getModelTypeInfo(*getModelMapTable(), CKTprocessDeviceDatabase(), YString(name ? name : ""), info);
  result->makeReals(1)[0] = found ? 1.0 : 0.0;
  return FUNC_OK;
}

// Goes from a model name in the current circuit to its type number, and from there to the device
// name in the database. A failure at any step leaves the result untouched.
FUNC_ERROR getModelType(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                        const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = circuit_query::currentCircuit();
  const char* name = circuit_query::firstText(args, 0);
  int type = -1;
  DEVmodel* model = nullptr;
  if (!circuit || !name || CKTfindModel(circuit, &type, &model, name, true) != 0 || !model)
    return FUNC_OK;
  const BaseSPICEdev* info = nullptr;
  DeviceDatabaseInterface* devices = CKTprocessDeviceDatabase();
  if (devices && devices->deviceInfo(type, &info) == 0 && info && info->name)
    circuit_query::makeTexts(result, {info->name});
  return FUNC_OK;
}

// Goes from an instance of the current circuit to the name of its model. An instance whose model
// name is missing or empty gives no result.
FUNC_ERROR getModelName(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                        const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = nullptr;
  DEVinstance* instance = nullptr;
  int type = -1;
  if (!findCurrentInstance(circuit_query::firstText(args, 0), circuit, instance, type))
    return FUNC_OK;
  const char* instanceName = nullptr;
  const char* modelName = nullptr;
  CKTinstanceNames(instance, &instanceName, &modelName);
  if (modelName && *modelName)
    circuit_query::makeTexts(result, {modelName});
  return FUNC_OK;
}

// The kind word of a listed model parameter; null for kinds not listed.
const char* modelParamKindWord(const IFparamInfo& param) {
  // The first test that holds decides the word, so the order counts if a parameter satisfies more
  // than one. A null return makes getModelParameters leave the parameter out.
  if (param.isFlag())
    return "bool";
  if (param.isInteger())
    return "int";
  if (param.isReal())
    return "real";
  if (param.valueType() == kIntegerVectorKind)
    return "intvec";
  if (param.isRealVector())
    return "realvec";
  if (param.isString())
    return "string";
  return nullptr;
}

// Lists model parameters as "keyword;kind;description". The first argument names a device type, or
// with "modelname" a model in the current circuit, whose type is then used.
FUNC_ERROR getModelParameters(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                              const ScpParseContext&, const FunctionRunTime&) {
  const char* name = circuit_query::firstText(args, 0);
  const bool byModel = circuit_query::hasWord(args, circuit_query::lastTextArgument(args), "modelname");
  DeviceDatabaseInterface* devices = CKTprocessDeviceDatabase();
  int type = -1;
  DEVmodel* model = nullptr;
  if (!devices)
    return FUNC_OK;
  if (byModel) {
    Circuit* circuit = circuit_query::currentCircuit();
    if (!circuit || !name || CKTfindModel(circuit, &type, &model, name, true) != 0 || !model)
      return FUNC_OK;
  } else {
    type = devices->findDevice(name);
    if (type < 0)
      return FUNC_OK;
  }
  const IFparamInfo* table = nullptr;
  int count = 0;
  // The model is null when a device type was named, so on that path the table is asked for by type
  // alone.
  devices->modelParamTable(type, model, &table, &count);
  if (!table)
    return FUNC_OK;
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    const IFparamInfo& param = table[i];
    const char* kind = modelParamKindWord(param);
    // A parameter is listed only if it can be both set and read back, is not marked IF_UNLISTED,
    // and has a kind word. If none qualifies, the result is an empty list, unlike the missing
    // table above, which leaves it untouched.
    if (!param.isSetAndAsk() || (param.type & IF_UNLISTED) || !kind)
      continue;
    texts.push_back(std::string(param.keyword ? param.keyword : "") + ";" + kind + ";" +
                    (param.description ? param.description : ""));
  }
  circuit_query::makeTexts(result, texts);
  return FUNC_OK;
}

// Gives bare names for a device type, without kinds or descriptions; the word "default" is passed
// to the listing as a switch. A missing database, an unknown type and an empty listing all leave
// the result untouched.
FUNC_ERROR getModelParameterNames(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                  const ScpParseContext&, const FunctionRunTime&) {
  const bool defaults = circuit_query::hasWord(args, circuit_query::lastTextArgument(args), "default");
  DeviceDatabaseInterface* devices = CKTprocessDeviceDatabase();
  const int type = devices ? devices->findDevice(circuit_query::firstText(args, 0)) : -1;
  std::list<YString> names;
  if (type >= 0 && listModelParameters(devices, type, names, defaults) && !names.empty())
    circuit_query::makeTexts(result, listedTexts(names));
  return FUNC_OK;
}

constexpr const char* kFile = "runcontrol/DeviceQueryFunctions.cpp";
const argType kOneText[kMostFunctionArgs] = {argText};
const argType kTwoTexts[kMostFunctionArgs] = {argText, argText};
// The level stands between the two texts, so a script that wants an option word must give a level
// first; -1 then acts like none.
const argType kTextLevelText[kMostFunctionArgs] = {argText, argReal, argText};
constexpr FunctionOption kOption{1, 0, 0};

// Each FuncDef takes the FuncInfo defined just before it, and objects in one source are
// constructed in order of definition, so keep that sequence when adding a function.
FuncInfo getDevicePinsInfo("GetDevicePins", kTwoTexts, 1, 2, getDevicePins, kOption);
FuncDef getDevicePinsDef(getDevicePinsInfo);
FuncLoc getDevicePinsLoc("GetDevicePins", kFile, __LINE__, getDevicePins);

FuncInfo getDeviceParameterNamesInfo("GetDeviceParameterNames", kTextLevelText, 1, 3, getDeviceParameterNames,
                                     kOption);
FuncDef getDeviceParameterNamesDef(getDeviceParameterNamesInfo);
FuncLoc getDeviceParameterNamesLoc("GetDeviceParameterNames", kFile, __LINE__, getDeviceParameterNames);

// The script name starts with an underscore, unlike the others here; it has to match in the
// FuncInfo and the FuncLoc.
FuncInfo getDeviceCapabilitiesInfo("_GetDeviceCapabilities", kOneText, 1, 1, getDeviceCapabilities, kOption);
FuncDef getDeviceCapabilitiesDef(getDeviceCapabilitiesInfo);
FuncLoc getDeviceCapabilitiesLoc("_GetDeviceCapabilities", kFile, __LINE__, getDeviceCapabilities);

FuncInfo getInternalDeviceNameInfo("GetInternalDeviceName", kOneText, 1, 1, getInternalDeviceName, kOption);
FuncDef getInternalDeviceNameDef(getInternalDeviceNameInfo);
FuncLoc getInternalDeviceNameLoc("GetInternalDeviceName", kFile, __LINE__, getInternalDeviceName);

FuncInfo getDeviceInfoInfo("GetDeviceInfo", kTwoTexts, 1, 2, getDeviceInfo, kOption);
FuncDef getDeviceInfoDef(getDeviceInfoInfo);
FuncLoc getDeviceInfoLoc("GetDeviceInfo", kFile, __LINE__, getDeviceInfo);

FuncInfo haveDeviceInfo("HaveDevice", kOneText, 1, 1, haveDevice, kOption);
FuncDef haveDeviceDef(haveDeviceInfo);
FuncLoc haveDeviceLoc("HaveDevice", kFile, __LINE__, haveDevice);

// Named apart from the usual pattern because getModelTypeInfo is already the lookup function
// called by getDeviceInfo and haveDevice.
FuncInfo getModelTypeFunctionInfo("GetModelType", kOneText, 1, 1, getModelType, kOption);
FuncDef getModelTypeDef(getModelTypeFunctionInfo);
FuncLoc getModelTypeLoc("GetModelType", kFile, __LINE__, getModelType);

FuncInfo getModelNameInfo("GetModelName", kOneText, 1, 1, getModelName, kOption);
FuncDef getModelNameDef(getModelNameInfo);
FuncLoc getModelNameLoc("GetModelName", kFile, __LINE__, getModelName);

FuncInfo getModelParametersInfo("GetModelParameters", kTwoTexts, 1, 2, getModelParameters, kOption);
FuncDef getModelParametersDef(getModelParametersInfo);
FuncLoc getModelParametersLoc("GetModelParameters", kFile, __LINE__, getModelParameters);

FuncInfo getModelParameterNamesInfo("GetModelParameterNames", kTwoTexts, 1, 2, getModelParameterNames, kOption);
FuncDef getModelParameterNamesDef(getModelParameterNamesInfo);
FuncLoc getModelParameterNamesLoc("GetModelParameterNames", kFile, __LINE__, getModelParameterNames);

} // namespace
