// Parameter definitions read from text.
#include "reader/params/ParamDefinitionText.h"

#include <cstring>

#include "reader/line/NetlistLine.h"
#include "reader/targets/SimulatorObject.h"
#include "reader/values/ParamValueScan.h"
#include "platform/support/EngNumber.h"
#include "platform/support/Tokenizer.h"

namespace {

// Reads parameter text as a run of names, each followed by a value. parseParamDefinitions builds
// whole definitions and reports bad values on the line, while collectParamNames makes a similar
// walk only to learn the names, keeping functions apart. Both read values through
// scanDefinitionValue and depend on it to leave the cursor behind the value, where the next name
// is expected. collectDefinitionNames takes names from definitions already parsed.
constexpr const char* kDelimiters = " =(),\t";

// The first value of a definition; kind pvEmpty when there is none.
ParamValueToken scanDefinitionValue(DeviceDatabaseInterface* devices, const char*& cursor, int dialect,
                                    const ParamScanFlags& flags, int& distributionResult) {
  ParamTarget target;
  target.textKind = ptParamDefinition;
  target.dialect = dialect;
  ParamValueList values;
  distributionResult = distributionOk;
  scanParamValue(devices, cursor, values, target, flags, distributionResult);
  // Only the first value counts. An empty token is not an error here; parseParamDefinitions
  // reports it through its default case.
  return values.empty() ? ParamValueToken{} : values.front();
}

// Replaces the definition of the same name, or adds it at the front.
void putDefinition(std::list<ParamDefinition>& out, const ParamDefinition& definition) {
  // A replaced definition keeps its place in the list: "a=1 b=2 a=3" ends as b=2, a=3, with b in
  // front because new names are added there.
  for (ParamDefinition& existing : out)
    if (existing.name.equalsNoCase(definition.name.view())) {
      existing = definition;
      return;
    }
  out.push_front(definition);
}

} // namespace

void parseParamDefinitions(DeviceDatabaseInterface* devices, const char*& cursor, NetlistLine& line,
                           std::list<ParamDefinition>& out, const ParamScanFlags& flags) {
  for (;;) {
    const YString name = sp_GetToken(cursor, kDelimiters);
    // The cursor belongs to the caller and is left behind "pinnames:", so reading can go on with
    // the pin names.
    if (name.isEmpty() || name.equalsNoCase("pinnames:"))
      return;
    // Only a marker word; the definitions behind it are read like those before it.
    if (name.equalsNoCase("instParams:"))
      continue;
    // Distribution functions are always recognised, so that a call of one
    // without the option is reported rather than read as words.
    ParamScanFlags scanFlags = flags;
    scanFlags.distributionFunctions = true;
    int distribution = distributionOk;
    const ParamValueToken value = scanDefinitionValue(devices, cursor, line.getDialect(), scanFlags, distribution);
    ParamDefinition definition;
    definition.name = name;
    definition.sourcePosition = line.getSourcePosition();
    switch (value.kind) {
    case pvExpression:
      definition.expression = value.text;
      putDefinition(out, definition);
      break;
    case pvNumber: {
      const char* end = nullptr;
      definition.value = sp_ConvertEngToReal(value.text.c_str(), &end);
      // Letters left over behind the number pass, but a character that belongs to an expression
      // does not. A value text of 2*x would convert to 2 and leave "*x", so it is refused and not
      // taken as 2.
      if (std::strpbrk(end, "\"&+-*/^<>' @{}[]%!()"))
        line.addError("Bad value for parameter '%s'", name);
      else
        putDefinition(out, definition);
      break;
    }
    case pvDistribution:
      // The scan recognised the call in any case; the caller's own flag decides here whether it is
      // allowed.
      if (!flags.distributionFunctions)
        line.addError("Parameter '%s': Hspice distribution functions (AGAUSS,GAUSS,UNIF,AUNIF) are not enabled. Set "
                      "\".options mcHspice\" to enable",
                      name);
      else if (distribution == distributionOk) {
        // This kind makes enterParamDefinitions enter the text as a function, so it is kept
        // unevaluated.
        definition.kind = paramFunction;
        definition.expression = value.text;
        out.push_front(definition);
      } else if (distribution == distributionMultiplier)
        line.addError("Parameter '%s': Multiplier argument not supported in Hspice distribution function "
                      "(AGAUSS,GAUSS,UNIF,AUNIF)",
                      name);
      else if (distribution == distributionNotFinite)
        line.addError("Parameter '%s': An argument of the Hspice distribution function (AGAUSS,GAUSS,UNIF,AUNIF) "
                      "is not a finite number",
                      name);
      else if (distribution == distributionGaussCount)
        line.addError("Parameter '%s': Wrong number of arguments in Hspice distribution function (AGAUSS,GAUSS). "
                      "Expected 2 to 4",
                      name);
      else
        line.addError("Parameter '%s': Wrong number of arguments in Hspice distribution function (AUNIF,UNIF). "
                      "Expected 2 or 3",
                      name);
      break;
    default:
      // The loop goes on after an error, from where the scan left the cursor, so one line can
      // collect several messages.
      line.addError("Error in declaration of parameter '%s'", name);
      break;
    }
  }
}

void collectParamNames(DeviceDatabaseInterface* devices, const YString& text, std::list<YString>& names,
                       std::list<NamedFlag>& functions, bool hspiceDialect) {
  ParamScanFlags flags;
  // Both flags are set whatever the circuit's options say: a value read too short would leave its
  // tail to be taken for the next name.
  flags.distributionFunctions = true;
  flags.unquotedExpressions = true;
  const char* cursor = text.c_str();
  for (;;) {
    const YString name = sp_GetToken(cursor, kDelimiters);
    if (name.isEmpty())
      return;
    int distribution = distributionOk;
    const ParamValueToken value = scanDefinitionValue(devices, cursor, hspiceDialect ? 2 : 0, flags, distribution);
    // The split matches enterParamDefinitions, which enters a distribution as a function. A value
    // that cannot be read still yields its name, without a message, as there is no line to put one
    // on.
    if (value.kind == pvDistribution)
      functions.push_back({name, true});
    else
      names.push_back(name);
  }
}

void collectDefinitionNames(const std::list<ParamDefinition>& definitions, std::list<YString>& names) {
  for (const ParamDefinition& definition : definitions) {
    bool known = false;
    // The search covers names added in earlier turns, so a repeat within the definitions is
    // dropped as well. Case is ignored: a listed Rload keeps rload out.
    for (const YString& name : names)
      known = known || name.equalsNoCase(definition.name.view());
    if (!known)
      names.push_back(definition.name);
  }
}
