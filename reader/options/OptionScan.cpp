// The scan of an option line: each name looked up in the option registry,
// its value read by the option's kind, clamped to its limits and handed to
// the scanner.
#include <string>

#include "kernel/OptionDefinition.h"
#include "kernel/OptionRegistry.h"
#include "reader/entry/OptionScanner.h"
#include "reader/line/NetlistLine.h"
#include "reader/values/ParamValueRead.h"
#include "platform/kelvar/PrintfArg.h"
#include "kernel/device/IFparamValue.h"
#include "platform/kelvar/EngNumber.h"
#include "platform/kelvar/Tokenizer.h"

namespace {

constexpr const char* kDelimiters = " =(),\t";
constexpr int kOptionForcedTwice = 71;

bool isOptionName(const YString& token) {
  OptionDefinition ignored{};
  return !token.isEmpty() && OptionRegistry::instance().find(token, ignored);
}

// Clamps a read integer or real value to the definition's limits (when they
// differ); true when the value was changed.
bool clampToLimits(const OptionDefinition& definition, IFparamValue& value, double& clamped) {
  if (definition.minValue == definition.maxValue || !(definition.isInteger() || definition.isReal()))
    return false;
  const double v = definition.isInteger() ? value.payload.integer : value.payload.real;
  if (v >= definition.minValue && v <= definition.maxValue)
    return false;
  clamped = v < definition.minValue ? definition.minValue : definition.maxValue;
  if (definition.isInteger())
    value.setInteger(static_cast<int>(clamped));
  else
    value.setReal(clamped);
  return true;
}

// The same line is scanned while sources are read and again at every entry
// into a circuit: a warning it already carries is not added again.
template <class... A>
void warnOnce(NetlistLine& line, const char* format, const A&... args) {
  const YString text = PrintfBuf::printf(format, {PrintfArg(args)...});
  if (line.messages.str().find("*** Warning *** " + text.str()) == std::string::npos)
    line.addWarning("%s", text);
}

} // namespace

void OptionScanner::scan(OptionScanner& scanner, NetlistLine& line, bool force) {
  const char* cursor = line.text.c_str();
  sp_GetToken(cursor, kDelimiters); // the keyword
  for (;;) {
    const YString name = sp_GetToken(cursor, kDelimiters);
    if (name.isEmpty())
      return;
    OptionDefinition definition{};
    if (!OptionRegistry::instance().find(name, definition)) {
      warnOnce(line, "Unrecognised option '%s'", name);
      const char* save = cursor;
      const YString next = sp_GetToken(cursor, kDelimiters);
      const char* end = nullptr;
      sp_ConvertEngToReal(next.c_str(), &end);
      if (next.isEmpty() || end == next.c_str())
        cursor = save;
      continue;
    }
    const char* valueStart = cursor;
    IFparamValue value;
    switch (readParamValue(scanner.getOptionsRecord(), cursor, line, value, definition)) {
    case paramReadOk: {
      double clamped = 0;
      if (clampToLimits(definition, value, clamped))
        warnOnce(line, "Option value '%s' out of bounds. Set to %g", definition.keyword, clamped);
      if (scanner.setOption(definition, value, force) == kOptionForcedTwice)
        line.addError("Option '%s' has previously been forced. Value not set", definition.keyword);
      break;
    }
    case paramReadNoValue:
      line.addError("Missing value for '%s' in .OPTIONS control", definition.keyword);
      return;
    case paramReadMalformed: {
      cursor = valueStart;
      const char* beforeToken = cursor;
      const YString token = sp_GetToken(cursor, kDelimiters);
      if (isOptionName(token)) {
        line.addError("Missing value for '%s' in .OPTIONS control", definition.keyword);
        cursor = beforeToken;
      } else {
        line.addError("Cannot evaluate '%s' in .OPTIONS control", definition.keyword);
      }
      break;
    }
    case paramReadOutOfRange:
      line.addError("Value of '%s' in .OPTIONS control is outside the integer range", definition.keyword);
      break;
    case paramReadBadKind:
      line.addError("Error found in module %s, line %d", "Ri\\EnterOption", 184);
      break;
    default:
      break;
    }
  }
}
