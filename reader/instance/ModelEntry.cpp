// Model records made on first use: the definition a device line names is
// checked, the bin that fits the line is chosen by the device's own test, and
// the record is created and filled from the bin's text.
#include <string>

#include "devicetypes/ModelMapEntry.h"
#include "reader/circ/CircuitDescription.h"
#include "reader/instance/InstanceEntry.h"
#include "reader/line/NetlistLine.h"
#include "reader/models/ModelVariantText.h"
#include "reader/subckt/ExpressionSubstitution.h"
#include "reader/subckt/SubcktCallContext.h"
#include "reader/targets/SimulatorObject.h"
#include "reader/values/ParamValueEntry.h"
#include "reader/values/ValueText.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "platform/support/Tokenizer.h"

namespace {

// Finds the definition a device line names and sees to it that the circuit has a model record for
// it. With several bins, resolveModel reads the line's parameters into one receiver and each bin's
// text into another, and lets the device compare the two. A bin that passes gets a record, which
// is filled only if it was newly made. Trial and real reading both go through enterModelParams,
// which calls scanModelText for the written parameters and again for implied ones that were not
// written.
constexpr const char* kDelimiters = " =(),\t";

// Reads "(name)" at the cursor; the cursor stays where it was otherwise.
bool parseParenName(const char*& cursor, YString& name) {
  const char* p = cursor;
  while (*p == ' ' || *p == '\t')
    ++p;
  if (*p != '(')
    return false;
  const char* start = ++p;
  while (*p && *p != ')')
    ++p;
  // From " (vds) 5" the name is "vds" and the cursor ends before " 5"; "()" and "(vds" are both
  // refused.
  if (*p != ')' || p == start)
    return false;
  name = YString(std::string(start, p));
  cursor = p + 1;
  return true;
}

// Skips a parenthesised argument group at the cursor; true when it closed.
bool skipParenthesisedArgs(const char*& cursor) {
  const char* p = cursor;
  while (*p == ' ' || *p == '\t' || *p == '=' || *p == ',')
    ++p;
  if (*p != '(')
    return false;
  int depth = 0;
  char quote = 0;
  for (; *p; ++p) {
    // Parentheses inside quotes or braces do not count: in "(a,')',{b)})" only the last one closes
    // the group.
    if (quote) {
      quote = *p == quote ? 0 : quote;
    } else if (*p == '"' || *p == '\'' || *p == '{') {
      quote = *p == '{' ? '}' : *p;
    } else if (*p == '(') {
      ++depth;
    } else if (*p == ')' && --depth == 0) {
      cursor = p + 1;
      return true;
    }
  }
  // An unclosed group uses up the rest of the text, so a caller that keeps reading finds nothing
  // more.
  cursor = p;
  return false;
}

} // namespace

int InstanceEntry::resolveModel(const YString& name, const char* cursor, int& typeIndex, DEVmodel*& model) {
  ModelDefRef ref;
  if (!line_.findModel(name, &ref) || !ref.isDefined())
    return modelNotDefined;
  const ModelDef& def = *ref.get();
  if (!def.isResolved) {
    circ_.addError("Model '%s' is inherited from base '%s' but the base cannot be found", name, def.baseName);
    return modelReported;
  }
  typeIndex = def.deviceIndex;
  const bool isProtected = def.isProtected || isProtected_;
  // The circuit name identifies the record and goes into the listing; the display name is used in
  // messages.
  const YString circuitName = context_.mapModelName(name, line_);
  const YString displayName = context_.qualifyModelName(name, def.isLocal);
  appendExpanded(circuitName);

  DeviceDatabaseInterface* devices = circ_.deviceDatabase();
  bool testFits = false;
  InstanceParamReceiver lineValues(devices, typeIndex);
  // A lone bin is taken without a test. So is every bin when the device has no test or the line's
  // values do not allow one.
  if (def.variants.size() > 1 && lineValues.hasBinFitTest()) {
    const bool expanding = circ_.expandRequested;
    circ_.expandRequested = false; // the real entry lists the parameters
    const char* lineCursor = cursor;
    enterParams(lineCursor, typeIndex, lineValues);
    circ_.expandRequested = expanding;
    testFits = lineValues.canTestFit();
  }

  int accepted = 0;
  model = nullptr;
  for (const ModelVariant& variant : def.variants) {
    if (testFits) {
      // A fresh receiver for each bin keeps the values of one bin out of the test of the next.
      ModelParamReceiver modelValues(devices, typeIndex);
      ParamTarget target;
      target.textKind = ptModelLine;
      target.target = &modelValues;
      enterModelParams(false, displayName, variant, target);
      // A bin is passed over only when the test can run and returns zero; one whose values cannot
      // be tested counts as fitting.
      if (modelValues.canTestFit() &&
          !lineValues.device()->DEVcheckParamSet(circ_.circuit(), modelValues.getValues().data(),
                                                 lineValues.getValues().data(), lineValues.device()))
        continue;
    }
    ++accepted;
    // This comes after the fit test, so an unsupported version in a bin that does not fit raises
    // no error.
    if (typeIndex == -1 || (variant.status == modelUnsupportedVersion && !circ_.getBoolOption("AnyVersion"))) {
      circ_.addError("Error in model '%s': %s", displayName, statusMessage(variant));
      return modelReported;
    }
    DEVmodel* record = nullptr;
    bool found = false;
    if (!circ_.findOrCreateModel(typeIndex, circuitName, variant.bin, variant.loadFile, record, found, isProtected))
      return modelReported;
    // A record that was already there is used as it is; its parameters are not entered a second
    // time.
    if (!found) {
      YString shownName = displayName;
      if (!variant.bin.isEmpty())
        shownName += "." + variant.bin.str();
      // Assigned, not appended: the trial reading above may have added words of other bins to this
      // text.
      if (circ_.expandRequested)
        modelText_ = YString(".model " + circuitName.str() + (variant.bin.isEmpty() ? "" : "." + variant.bin.str()));
      ModelSimulatorObject modelTarget(record);
      ParamTarget target;
      target.textKind = ptModelLine;
      target.dialect = line_.getDialect();
      target.typeIndex = typeIndex;
      target.referencePath = def.sourceFile.c_str();
      target.target = &modelTarget;
      // Only the values of a local definition are substituted with the context of the subcircuit
      // call.
      enterModelParams(def.isLocal, shownName, variant, target);
    }
    // The loop does not end at the first fit. If bins 1 and 3 both fit, each has its record and
    // `model` ends up as that of bin 3.
    model = record;
  }
  // A definition without bins ends here too.
  if (accepted == 0) {
    circ_.addError("Cannot locate compatible bin for instance '%s' using model '%s'", fullName_, displayName);
    return modelNoCompatibleBin;
  }
  return modelResolvedOk;
}

void InstanceEntry::enterModelParams(bool substitute, const YString& displayName, const ModelVariant& variant,
                                     ParamTarget target) {
  std::unordered_set<std::string, NoCaseHash, NoCaseEqual> given;
  const char* cursor = variant.text.c_str();
  // The type name leads the text and must be taken off first, or the scan would treat it as a
  // parameter.
  const YString typeName = sp_GetToken(cursor, kDelimiters);
  if (circ_.expandRequested)
    modelText_ += " " + typeName.str();
  // The written parameters go first, because `given` must be complete before the implied ones are
  // picked.
  scanModelText(cursor, substitute, displayName, target, given);

  std::list<ParamDefault> defaults;
  getVariantParamDefaults(variant, modelMap_, defaults);
  DeviceDatabaseInterface* devices = circ_.deviceDatabase();
  ParamTarget probe = target;
  // A type name can itself be a flag parameter of the device; it is then implied as if it had been
  // written.
  if (target.target->findParam(devices, typeName.c_str(), probe) && probe.descriptor && probe.descriptor->isFlag())
    defaults.push_back({typeName, 1});
  // The implied settings become text so that they pass through the same scan as written ones. With
  // defaults a=1 and b=2, b already written and a type flag "nmos", the text is "a=1 nmos".
  std::string implied;
  for (const ParamDefault& setting : defaults) {
    ParamTarget known = target;
    if (given.contains(setting.name.str()) || !target.target->findParam(devices, setting.name.c_str(), known) ||
        !known.descriptor)
      continue;
    if (!implied.empty())
      implied += " ";
    implied += known.descriptor->isFlag() ? setting.name.str() : setting.name.str() + "=" + exactNumberText(setting.value);
  }
  if (!implied.empty())
    scanModelText(implied.c_str(), substitute, displayName, target, given);
}

void InstanceEntry::scanModelText(const char* cursor, bool substitute, const YString& displayName,
                                  ParamTarget& target, std::unordered_set<std::string, NoCaseHash, NoCaseEqual>& given) {
  DeviceDatabaseInterface* devices = circ_.deviceDatabase();
  YString lastName;
  for (;;) {
    const YString token = sp_GetToken(cursor, kDelimiters);
    // A target that has all it needs ends the scan early, which spares a trial receiver the rest
    // of a long text.
    if (token.isEmpty() || target.target->allParamsGiven())
      return;
    ParamTarget parameter = target;
    parameter.descriptor = nullptr;
    // The device's own parameters are tried first, so the branches below see only words it does
    // not know.
    if (target.target->findParam(devices, token.c_str(), parameter) && parameter.descriptor) {
      lastName = token;
      given.insert(token.str());
      if (circ_.expandRequested)
        modelText_ += " " + token.str();
      ParamValueList values;
      int distribution = distributionOk;
      scanParamValue(devices, cursor, values, parameter, ParamScanFlags{}, distribution);
      if (substitute) {
        const YString listing =
            substituteParamValues(values, *parameter.descriptor, circ_, context_, parameter.dialect, parameter.typeIndex);
        if (circ_.expandRequested)
          modelText_ += listing.view();
      }
      if (!values.empty() || parameter.descriptor->isFlag()) {
        YString message;
        enterParamValue(values, parameter, circ_, message, parameter.dialect, isProtected_);
        // A bad value is reported and the scan goes on, so one pass can show several errors in a
        // model.
        if (!message.isEmpty())
          circ_.addError("Error in model '%s': %s", displayName, message);
      } else {
        circ_.addError("Error in model '%s': No value given for '%s' parameter", displayName, token);
      }
    } else if (token.equalsNoCase("level") || token.equalsNoCase("version")) {
      // Both chose the device; a device without a parameter of that name
      // has nothing to set.
      lastName = token;
      // Takes the value away as well, which would otherwise be reported as misplaced.
      sp_GetToken(cursor, kDelimiters);
    } else if (isValueStart(token[0])) {
      if (lastName.isEmpty())
        circ_.addError("Error in model '%s': Misplaced value '%s'", displayName, token);
      else
        circ_.addError("Error in model '%s': Misplaced value '%s' located near parameter '%s'", displayName, token,
                       lastName);
    } else if (YString limitName; token.equalsNoCase("limit") && parseParenName(cursor, limitName)) {
      // A safe-operating-area limit: the registration keeps nothing of it.
      skipParenthesisedArgs(cursor);
    } else {
      lastName = token;
      if (!target.target->isReceiver()) {
        const UnknownParamMode mode = circ_.getUnknownParamMode();
        if (mode == unknownParamWarn)
          circ_.addWarning("Model '%s': Unknown parameter '%s'", displayName, token);
        else if (mode == unknownParamError)
          circ_.addError("Model '%s': Unknown parameter '%s'", displayName, token);
      }
      ParamTarget anyValue;
      anyValue.positional = true;
      ParamValueList skipped;
      int distribution = distributionOk;
      // With no descriptor to go by, the value is read for a bare positional target and dropped,
      // so that the scan resumes at the next name.
      scanParamValue(devices, cursor, skipped, anyValue, ParamScanFlags{}, distribution);
    }
  }
}
