// Per-circuit option values over the circuit's OptionBlock and its
// "OptionsData" object.
#include "kernel/CircuitOptions.h"

#include <cassert>
#include <mutex>

#include "kernel/Circuit.h"
#include "kernel/CircuitClassicQuery.h"
#include "kernel/OptionBlockValues.h"
#include "kernel/OptionRegistry.h"
#include "kernel/OptionsData.h"
#include "kernel/PtaConfigPresets.h"
#include "kernel/SimErrorCode.h"

namespace {

// Stores and reads a circuit's option values, choosing the place by option id: ids from
// kOptionBlockIdBase upwards live in the OptionBlock, and lower ones are classic options read
// through CKTclassicQuery. Setting by definition first asks the circuit's OptionsData whether a
// forced value stands in the way. The by-name functions resolve the name in the OptionRegistry and
// then read like the others. CKTinitOptions comes first for a new circuit, because it builds the
// name table that the defaults are taken from.
constexpr int kClassicGminId = 1;

OptionBlock& blockOf(Circuit* circuit) {
  assert(circuit && circuit->optionValues);
  return *circuit->optionValues;
}

// Only a text option can lack a default, shown by a null pointer; the final branch treats the
// remaining kinds as flags and yields 1 or 0.
IFparamValue defaultValueOf(const OptionDefinition& definition, bool& hasDefault) {
  IFparamValue value;
  hasDefault = true;
  if (definition.isInteger()) {
    value.payload.integer = definition.defaultValue.integer;
  } else if (definition.isReal()) {
    value.payload.real = definition.getDefaultNumber();
  } else if (definition.isString()) {
    value.payload.text = definition.getDefaultString();
    hasDefault = value.payload.text != nullptr;
  } else {
    value.payload.integer = definition.getDefaultBool() ? 1 : 0;
  }
  return value;
}

bool differsFromDefault(const OptionDefinition& definition, const IFparamValue& current) {
  if (definition.isReal())
    return !(definition.getDefaultNumber() == current.payload.real); // NaN on either side differs
  if (definition.isFlag())
    return (definition.getDefaultBool() ? 1 : 0) != current.payload.integer;
  if (definition.isInteger())
    return definition.getDefaultInt() != current.payload.integer;
  if (definition.isString()) {
    const char* defaultText = definition.getDefaultString();
    const char* text = current.payload.text;
    // Equal pointers cover the case where both texts are null. If just one is null the option
    // counts as changed, while "Gear" against "gear" does not, since case is ignored.
    if (defaultText == text)
      return false;
    return !(defaultText && text && sp_EqualNoCase(defaultText, text));
  }
  return false;
}

int setOption(Circuit* circuit, OptionsData& data, const IFparamInfo& definition, const IFparamValue& value,
              bool force) {
  // The decision comes before any write, so both forced outcomes leave the value untouched; they
  // differ only in whether the caller sees an error.
  switch (data.decideSet(definition.id, force)) {
  case OptionsData::SetDecision::RefuseForced:
    return E_OPTIONFORCED;
  case OptionsData::SetDecision::IgnoreForced:
    return OK;
  case OptionsData::SetDecision::Store:
    break;
  }
  if (definition.id >= kOptionBlockIdBase) {
    storeOptionValue(blockOf(circuit), definition, value);
  } else if (definition.id == kClassicGminId) {
    // This value is kept twice, in the option block and in the circuit itself, and both copies
    // must change together.
    blockOf(circuit).gmin = value.payload.real;
    circuit->gmin = value.payload.real;
  }
  return OK;
}

} // namespace

void CKTinitOptions(Circuit* circuit) {
  // The name table is shared by all circuits, so it is built once per process. Threads that arrive
  // during the first build wait for it to finish.
  static std::once_flag rebuilt;
  std::call_once(rebuilt, [] { OptionRegistry::instance().build(); });
  CKTapplyOptionDefaults(circuit);
  // Written after the defaults, so this value replaces the registered one. It is 27 degrees
  // Celsius in kelvin.
  blockOf(circuit).nomTemp = 300.15;
}

void CKTapplyOptionDefaults(Circuit* circuit) {
  // The circuit's option data is found once for all the definitions.
  OptionsData& data = *CKTlocalData<OptionsData>(circuit);
  OptionRegistry::instance().forEachInNameTable([circuit, &data](const OptionDefinition& definition) {
    bool hasDefault = false;
    IFparamValue value = defaultValueOf(definition, hasDefault);
    // A text option without a default is not stored, so its place in the block keeps what it had.
    // The set is unforced, so a value forced earlier survives a later call.
    if (hasDefault)
      setOption(circuit, data, definition, value, false);
  });
}

int CKTsetOption(Circuit* circuit, const IFparamInfo& definition, const IFparamValue& value, bool force) {
  return setOption(circuit, *CKTlocalData<OptionsData>(circuit), definition, value, force);
}

bool CKTgetOptionValue(Circuit* circuit, const IFparamInfo& definition, IFparamValue& value) {
  // The classic query reports success as 0, which becomes true here.
  if (definition.id < kOptionBlockIdBase)
    return CKTclassicQuery(circuit, definition.id, &value) == 0;
  return readOptionValue(blockOf(circuit), definition, value);
}

int devif_GetOption(Circuit* circuit, const char* name, double* value) {
  if (!value)
    return E_BADPARM;
  IFparamInfo definition{};
  IFparamValue current;
  // The order matters: find fills the definition that CKTgetOptionValue then uses to choose where
  // to read.
  if (!circuit || !OptionRegistry::instance().find(YString(name), definition) ||
      !CKTgetOptionValue(circuit, definition, current)) {
    *value = 0.0;
    return E_BADPARM;
  }
  if (definition.isReal()) {
    *value = current.payload.real;
    return OK;
  }
  // Flags and integers share the integer payload, so a flag that is on is returned as 1.0.
  if (definition.isFlag() || definition.isInteger()) {
    *value = current.payload.integer;
    return OK;
  }
  *value = 0.0;
  return E_BADPARM;
}

int devif_GetStringOption(Circuit* circuit, const char* name, const char** text) {
  IFparamInfo definition{};
  if (!circuit || !text || !OptionRegistry::instance().find(YString(name), definition))
    return 0;
  IFparamValue current;
  if (!definition.isString() || !CKTgetOptionValue(circuit, definition, current)) {
    *text = nullptr;
    return 0;
  }
  *text = current.payload.text;
  return 1;
}

// Each name goes to the head of the list, so the result runs against the table order: changed
// options visited as A, B, C come out as C, B, A. Options whose value cannot be read are left out.
void CKTlistChangedOptions(Circuit* circuit, YList<YString>& out) {
  OptionRegistry::instance().forEachInNameTable([&](const OptionDefinition& definition) {
    if (definition.skipInChangedList)
      return;
    IFparamValue current;
    if (!CKTgetOptionValue(circuit, definition, current))
      return;
    if (differsFromDefault(definition, current))
      out.addHead(YString(definition.keyword));
  });
}

void CKTgetChangedOptions(Circuit* circuit, YList<YString>& out) {
  CKTlistChangedOptions(circuit, out);
}

// Swap and restore have to be called with the same circuit, since both work on that circuit's
// OptionsData and option block.
void CKTusePtaTolerances(Circuit* circuit) {
  CKTlocalData<OptionsData>(circuit)->usePtaTolerances(blockOf(circuit));
}

void CKTrestoreTolerances(Circuit* circuit) {
  CKTlocalData<OptionsData>(circuit)->restoreTolerances(blockOf(circuit));
}

void CKTapplyPtaConfig(Circuit* circuit) {
  applyPtaConfigPreset(blockOf(circuit));
}
