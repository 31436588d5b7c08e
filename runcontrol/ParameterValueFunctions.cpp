// Script functions that read and set the parameters of the current circuit's
// instances and models as text: one value, every listed value, or one value
// set from a text. Protected instances and models are neither found nor read.
#include <cmath>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "devicetypes/DeviceParameterListings.h"
#include "kernel/CircuitLookups.h"
#include "kernel/CktSymbolTable.h"
#include "kernel/InstanceAsk.h"
#include "kernel/InstanceLookup.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/IFparamValue.h"
#include "kernel/device/ParamDispatch.h"
#include "platform/support/EngFormat.h"
#include "platform/support/EngNumber.h"
#include "platform/results/ScriptFunction.h"
#include "runcontrol/CircuitQueryResults.h"

namespace {

// The text converted by the parameter's kind; false for a kind that has no
// text form (vectors), which is then not set.
bool valueFromText(Circuit* circuit, const IFparamInfo& param, const char* text, IFparamValue& value) {
  // The first kind that matches decides how the text is read. For an integer or a flag atoi takes
  // the leading digits only: "12k" gives 12, and a text that starts with no number gives 0.
  if (param.isReal())
    value.setReal(sp_ConvertEngToReal(text));
  else if (param.isString())
    value.setString(CKTinternString(circuit, YString(text)));
  else if (param.isInteger() || param.isFlag())
    value.setInteger(std::atoi(text));
  else
    return false;
  return true;
}

// The asked value as text by the parameter's kind; a kind without a text form
// leaves `out` as it was.
bool textFromValue(const IFparamInfo& param, const IFparamValue& value, std::string& out) {
  // A string parameter whose pointer is null comes out as an empty text, because a std::string
  // cannot be assigned from a null pointer.
  if (param.isReal())
    out = sp_ConvertRealToJSEng(value.payload.real, 6, false).str();
  else if (param.isString())
    out = value.payload.text ? value.payload.text : "";
  else if (param.isInteger() || param.isFlag())
    out = std::to_string(value.payload.integer);
  // This is also reached by a kind without a text form, so a caller has to pass in an empty `out`
  // to get an empty text and not the value of an earlier parameter.
  return true;
}

// Looks the parameter up by name within the device type, converts the text by the kind found and
// only then sets the value, so an unknown name or a kind without a text form never reaches
// CKTsetInstanceParam. `index` is passed through to that call.
bool setInstanceParamFromText(Circuit* circuit, const char* name, int type, DEVinstance* instance, const char* text,
                              int index) {
  const IFparamInfo* param = nullptr;
  IFparamValue value;
  DeviceDatabaseInterface* devices = CKTprocessDeviceDatabase();
  if (!devices->instanceParamByName(name, type, &param) || !param || !valueFromText(circuit, *param, text, value))
    return false;
  // The kernel call answers 0 for success, which becomes true here.
  return CKTsetInstanceParam(circuit, instance, param->id, &value, index) == 0;
}

// The counterpart of setInstanceParamFromText for a model: the parameter is looked up from the
// model itself, not from a type number.
bool setModelParamFromText(Circuit* circuit, const char* name, DEVmodel* model, const char* text, int index) {
  const IFparamInfo* param = nullptr;
  IFparamValue value;
  DeviceDatabaseInterface* devices = CKTprocessDeviceDatabase();
  if (!devices->modelParamByNameFor(name, model, &param) || !param || !valueFromText(circuit, *param, text, value))
    return false;
  return CKTsetModelParam(circuit, model, param->id, &value, index) == 0;
}

bool getInstanceParamText(Circuit* circuit, const char* name, int type, DEVinstance* instance, std::string& out) {
  const IFparamInfo* param = nullptr;
  IFparamValue value;
  // The tests run left to right and stop at the first failure: the protection test comes before
  // any lookup, and `param` is checked before its id is used. On each failure `out` stays
  // untouched.
  if (instance->isProtected() || !CKTprocessDeviceDatabase()->instanceParamByName(name, type, &param) || !param ||
      CKTaskInstance(circuit, instance, param->id, &value, nullptr) != 0)
    return false;
  return textFromValue(*param, value, out);
}

// Works as getInstanceParamText does, with the protection of the model tested first and `out`
// written only after the value has been read.
bool getModelParamText(Circuit* circuit, const char* name, DEVmodel* model, std::string& out) {
  const IFparamInfo* param = nullptr;
  IFparamValue value;
  DeviceDatabaseInterface* devices = CKTprocessDeviceDatabase();
  if (CKTisModelProtected(model) || !devices->modelParamByNameFor(name, model, &param) || !param ||
      CKTaskModelParam(circuit, devices, model, param->id, &value) != 0)
    return false;
  return textFromValue(*param, value, out);
}

// On success both `type` and `instance` are set, and the callers need the pair: parameter names
// are looked up by type, values by instance. A null name fails without a lookup.
bool findCurrentInstance(Circuit* circuit, const char* name, int& type, DEVinstance*& instance) {
  // Both outputs are reset first, so that a failed lookup leaves no earlier instance behind; the
  // last test also counts a null instance as not found.
  type = -1;
  instance = nullptr;
  return name && CKTfindInstance(circuit, &type, &instance, name, true) == 0 && instance;
}

// The type number is needed only for the lookup call and is dropped, since callers take the type
// from the model where they need it.
bool findCurrentModel(Circuit* circuit, const char* name, DEVmodel*& model) {
  int type = -1;
  model = nullptr;
  return name && CKTfindModel(circuit, &type, &model, name, true) == 0 && model;
}

// Element 0 of the numeric argument taken down to an integer; 0 when absent.
int elementIndex(const FuncArgs& args, int i) {
  const double* index = args.getReals(i);
  // Rounding is downwards, not towards zero: 1.9 gives 1 and -0.5 gives -1.
  return index && args.getLength(i) > 0 ? static_cast<int>(std::floor(index[0])) : 0;
}

// Takes the instance name, then optionally a parameter name and the word "readback". With no
// circuit, no such instance or an unreadable parameter it returns FUNC_OK and leaves the result
// unset.
FUNC_ERROR getInstanceParamValues(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                  const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = circuit_query::currentCircuit();
  const bool readback = circuit_query::equalsIgnoringCase(circuit_query::firstText(args, 2), "readback");
  int type = -1;
  DEVinstance* instance = nullptr;
  if (!circuit || !findCurrentInstance(circuit, circuit_query::firstText(args, 0), type, instance))
    return FUNC_OK;
  const char* param = circuit_query::firstText(args, 1);
  std::string text;
  // A null or empty parameter name asks for all listed values; this lets a caller give "readback"
  // as the third argument without naming a parameter. The word has no effect when one parameter is
  // named.
  if (param && *param) {
    if (getInstanceParamText(circuit, param, type, instance, text))
      circuit_query::makeTexts(result, {text});
    return FUNC_OK;
  }
  std::list<YString> names;
  if (!listInstanceParameters(CKTprocessDeviceDatabase(), type, readback, names, false) || names.empty())
    return FUNC_OK;
  std::vector<std::string> texts;
  for (const YString& name : names) {
    // Cleared for each name, because a parameter without a text form leaves the text as it was and
    // would otherwise repeat its predecessor's value.
    text.clear();
    // A failed read still takes its place as "unknown", so the texts stay in step with the listed
    // names.
    texts.push_back(getInstanceParamText(circuit, name.c_str(), type, instance, text) ? text : "unknown");
  }
  circuit_query::makeTexts(result, texts);
  return FUNC_OK;
}

FUNC_ERROR getModelParameterValues(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                   const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = circuit_query::currentCircuit();
  DEVmodel* model = nullptr;
  if (!circuit || !findCurrentModel(circuit, circuit_query::firstText(args, 0), model))
    return FUNC_OK;
  std::string text;
  // Here the argument count makes the choice, unlike in getInstanceParamValues: an empty parameter
  // name is looked up as a name and does not ask for the whole list.
  if (args.getCount() >= 2) {
    const char* param = circuit_query::firstText(args, 1);
    if (param && getModelParamText(circuit, param, model, text))
      circuit_query::makeTexts(result, {text});
    return FUNC_OK;
  }
  std::list<YString> names;
  if (!listModelParameters(CKTprocessDeviceDatabase(), model->type, names, false) || names.empty())
    return FUNC_OK;
  std::vector<std::string> texts;
  for (const YString& name : names) {
    // Emptied for the same reason as in the instance listing.
    text.clear();
    texts.push_back(getModelParamText(circuit, name.c_str(), model, text) ? text : "unknown");
  }
  circuit_query::makeTexts(result, texts);
  return FUNC_OK;
}

// Always returns FUNC_OK and reports the outcome as one word in the result. The tests go from
// circuit to instance to parameter, so a wrong instance name gives "noinstance" even if the
// parameter is wrong too.
FUNC_ERROR setInstanceParamValue(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                                 const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = circuit_query::currentCircuit();
  int type = -1;
  DEVinstance* instance = nullptr;
  const char* param = circuit_query::firstText(args, 1);
  const char* text = circuit_query::firstText(args, 2);
  // Stands only if every test below passes; the value is set inside the last condition, so
  // "badparam" also covers a text that is missing or a value the kernel refuses.
  const char* word = "success";
  if (!circuit)
    word = "nocircuit";
  else if (!findCurrentInstance(circuit, circuit_query::firstText(args, 0), type, instance))
    word = "noinstance";
  else if (!param || !text ||
           !setInstanceParamFromText(circuit, param, type, instance, text, elementIndex(args, 3)))
    word = "badparam";
  circuit_query::makeTexts(result, {word});
  return FUNC_OK;
}

// Follows the same steps and words as setInstanceParamValue, with "nomodel" for a model that is
// not found. An absent fourth argument sets element 0.
FUNC_ERROR setModelParamValue(const FuncArgs& args, FuncResult* result, FuncInfo*, YRef<MessageHandler>,
                              const ScpParseContext&, const FunctionRunTime&) {
  Circuit* circuit = circuit_query::currentCircuit();
  DEVmodel* model = nullptr;
  const char* param = circuit_query::firstText(args, 1);
  const char* text = circuit_query::firstText(args, 2);
  const char* word = "success";
  if (!circuit)
    word = "nocircuit";
  else if (!findCurrentModel(circuit, circuit_query::firstText(args, 0), model))
    word = "nomodel";
  else if (!param || !text || !setModelParamFromText(circuit, param, model, text, elementIndex(args, 3)))
    word = "badparam";
  circuit_query::makeTexts(result, {word});
  return FUNC_OK;
}

constexpr const char* kFile = "runcontrol/ParameterValueFunctions.cpp";
const argType kThreeTexts[kMostFunctionArgs] = {argText, argText, argText};
// The fourth argument, the element index, is the only numeric one; elementIndex reads it with
// getReals.
const argType kSetArgs[kMostFunctionArgs] = {argText, argText, argText, argReal};
constexpr FunctionOption kOption{1, 0, 0};

// Objects at namespace scope are constructed in the order they are defined in the file, so each
// FuncInfo has to stand before the FuncDef that takes it.
FuncInfo getInstanceParamValuesInfo("GetInstanceParamValues", kThreeTexts, 1, 3, getInstanceParamValues, kOption);
FuncDef getInstanceParamValuesDef(getInstanceParamValuesInfo);
FuncLoc getInstanceParamValuesLoc("GetInstanceParamValues", kFile, __LINE__, getInstanceParamValues);

FuncInfo setInstanceParamValueInfo("SetInstanceParamValue", kSetArgs, 3, 4, setInstanceParamValue, kOption);
FuncDef setInstanceParamValueDef(setInstanceParamValueInfo);
FuncLoc setInstanceParamValueLoc("SetInstanceParamValue", kFile, __LINE__, setInstanceParamValue);

FuncInfo setModelParamValueInfo("SetModelParamValue", kSetArgs, 3, 4, setModelParamValue, kOption);
FuncDef setModelParamValueDef(setModelParamValueInfo);
FuncLoc setModelParamValueLoc("SetModelParamValue", kFile, __LINE__, setModelParamValue);

// Shares the three-text argument table, but with 2 as its upper count, since
// getModelParameterValues reads no third argument.
FuncInfo getModelParameterValuesInfo("GetModelParameterValues", kThreeTexts, 1, 2, getModelParameterValues, kOption);
FuncDef getModelParameterValuesDef(getModelParameterValuesInfo);
FuncLoc getModelParameterValuesLoc("GetModelParameterValues", kFile, __LINE__, getModelParameterValues);

} // namespace
