// The parameter part of a device line: positional values ("value",
// "value_1", ...) until a keyword takes over, then keyword and value pairs,
// and the multiplier of the enclosing subcircuit call.
#include <string>
#include <string_view>

#include "reader/circ/CircuitDescription.h"
#include "reader/instance/InstanceEntry.h"
#include "reader/line/NetlistLine.h"
#include "reader/line/NetlistTokens.h"
#include "reader/subckt/ExpressionSubstitution.h"
#include "reader/subckt/SubcktCallContext.h"
#include "reader/targets/SimulatorObject.h"
#include "reader/values/ParamValueEntry.h"
#include "kernel/device/DeviceDatabaseInterface.h"

namespace {

// Turns the tail of a device line into parameter values on a target. enterParams walks the text in
// two phases, first by position and then by keyword, looks each name up on the target and hands
// the text behind it to enterOneValue. That helper moves the shared cursor on, so the next lookup
// continues from there. Once the text is used up, enterMultiplier sends the enclosing call's
// multiplier through the same helper. Messages go to the line, while the returned flag tracks
// unknown names and missing values.
constexpr const char* kMultiplierParam = "$multiplier";

// NoValue is kept apart from Stopped because it need not be an error: in the positional phase it
// only ends that phase.
enum class ValueOutcome { Entered, Stopped, NoValue };

} // namespace

namespace {

ValueOutcome reportOutcome(NetlistLine& line, const YString& message) {
  if (message.isEmpty())
    return ValueOutcome::Entered;
  line.addError("%s", message);
  return ValueOutcome::Stopped;
}

// Scans, substitutes and enters one value of a found parameter. A lone number
// literal, the common case, goes straight to the target: it needs no token
// list and no substitution.
ValueOutcome enterOneValue(CircuitDescription& circ, NetlistLine& line, SubcktCallContext& context,
                           const char*& cursor, ParamTarget& target, YString& listing) {
  YString message;
  const char* start = cursor;
  if (const std::string_view number = readPlainNumberToken(cursor); !number.empty()) {
    if (enterPlainNumber(number, target, circ, message)) {
      if (circ.expandRequested)
        listing = YString(" " + std::string(number));
      return reportOutcome(line, message);
    }
    // The short path can decline after the token was read, so the cursor goes back and the general
    // scan sees the whole value.
    cursor = start;
  }
  ParamValueList values;
  int distribution = distributionOk;
  scanParamValue(circ.deviceDatabase(), cursor, values, target, ParamScanFlags{}, distribution);
  listing = substituteParamValues(values, *target.descriptor, circ, context, target.dialect, target.typeIndex);
  // A flag may stand without a value, so an empty list counts as missing only for other
  // parameters.
  if (values.empty() && !target.descriptor->isFlag())
    return ValueOutcome::NoValue;
  enterParamValue(values, target, circ, message, target.dialect, false);
  return reportOutcome(line, message);
}

} // namespace

// `position` holds the phase: 0 looks up "value", 1 looks up "value_1", and -1 takes names from
// the text, with no way back. Take "5 w=2" on a device with a settable "value" but no "value_1": 5
// is entered, the failed lookup of "value_1" sets -1, and w is then read as a keyword.
bool InstanceEntry::enterParams(const char*& cursor, int typeIndex, AbstractSimulatorObject& target) {
  DeviceDatabaseInterface* devices = circ_.deviceDatabase();
  bool ok = true;
  int position = 0;
  for (;;) {
    std::string name;
    const char* beforeName = cursor;
    if (position < 0) {
      name = nextNetlistToken(cursor);
      if (name.empty())
        break;
      appendExpanded(YString(name));
    } else {
      // Only the copy advances here. The token merely shows that text is left; the cursor must
      // still stand before the value.
      if (nextNetlistToken(beforeName).empty())
        break;
      name = position == 0 ? "value" : "value_" + std::to_string(position);
    }
    ParamTarget parameter;
    parameter.textKind = ptDeviceLine;
    parameter.positional = position >= 0;
    parameter.dialect = line_.getDialect();
    parameter.typeIndex = typeIndex;
    parameter.target = &target;
    const bool found = target.findParam(devices, name.c_str(), parameter) && parameter.descriptor &&
                       parameter.descriptor->isSettable();
    if (found) {
      YString listing;
      switch (enterOneValue(circ_, line_, context_, cursor, parameter, listing)) {
      case ValueOutcome::Entered:
        if (circ_.expandRequested)
          expandedText_ += listing.view();
        break;
      case ValueOutcome::Stopped:
        // The message is already on the line. The remaining text stays unread and the multiplier
        // is not entered.
        return ok;
      case ValueOutcome::NoValue:
        if (position >= 0) {
          position = -1;
          continue;
        }
        line_.addError("No value given for '%s' parameter", name);
        return false;
      }
    } else if (position < 0) {
      if (!target.isReceiver())
        line_.addError("Unknown parameter '%s'", name);
      ParamTarget anyValue;
      anyValue.positional = true;
      ParamValueList skipped;
      int distribution = distributionOk;
      // The value behind an unknown name is scanned and dropped, or it would be taken for the next
      // parameter name. Reading goes on, so one pass can report several unknown names.
      scanParamValue(devices, cursor, skipped, anyValue, ParamScanFlags{}, distribution);
      ok = false;
      continue;
    } else {
      position = -1;
      continue;
    }
    if (position >= 0)
      ++position;
  }
  enterMultiplier(typeIndex, target, ok);
  return ok;
}

void InstanceEntry::enterMultiplier(int typeIndex, AbstractSimulatorObject& target, bool& ok) {
  if (!context_.hasMultiplier())
    return;
  ParamTarget parameter;
  parameter.textKind = ptDeviceLine;
  parameter.dialect = line_.getDialect();
  parameter.typeIndex = typeIndex;
  parameter.target = &target;
  DeviceDatabaseInterface* devices = circ_.deviceDatabase();
  const IFparamInfo* descriptor = nullptr;
  if (!devices->instanceParamByName(kMultiplierParam, typeIndex, &descriptor) || !descriptor ||
      !descriptor->isSettable()) {
    // A receiver only collects values for a trial, so it gets no message. `ok` stays as it was in
    // either case.
    if (!target.isReceiver()) {
      const SPICEdev* device = devices->deviceOrNull(typeIndex);
      line_.addError("Subcircuit instance '%s': cannot specify 'M' parameter for this subcircuit. Definition "
                     "contains devices of type '%s' that do not support this feature",
                     context_.instancePath(), device && device->name ? device->name : "");
    }
    return;
  }
  parameter.descriptor = descriptor;
  // This string owns the characters the cursor walks over, so it must live until the value is
  // entered.
  const std::string text = context_.getMultiplierText().str();
  const char* cursor = text.c_str();
  YString listing;
  if (enterOneValue(circ_, line_, context_, cursor, parameter, listing) == ValueOutcome::NoValue)
    ok = false;
}
