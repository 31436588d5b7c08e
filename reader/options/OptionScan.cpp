// The scan of an option line: each name looked up in the option registry,
// its value read by the option's kind, refused outside its meaningful range,
// clamped to its limits and handed to the scanner; a file named by an option
// of a library or included file confined to the output folder.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "kernel/OptionDefinition.h"
#include "kernel/OptionRegistry.h"
#include "reader/entry/OptionScanner.h"
#include "reader/line/NetlistLine.h"
#include "reader/values/ParamValueRead.h"
#include "platform/support/PrintfArg.h"
#include "kernel/device/IFparamValue.h"
#include "platform/support/EngNumber.h"
#include "platform/support/Tokenizer.h"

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
// into a circuit: a message it already carries is not added again.
template <class... A>
void warnOnce(NetlistLine& line, const char* format, const A&... args) {
  const YString text = PrintfBuf::printf(format, {PrintfArg(args)...});
  if (line.messages.str().find("*** Warning *** " + text.str()) == std::string::npos)
    line.addWarning("%s", text);
}

template <class... A>
void refuseOnce(NetlistLine& line, const char* format, const A&... args) {
  const YString text = PrintfBuf::printf(format, {PrintfArg(args)...});
  if (line.messages.str().find("*** ERROR *** " + text.str()) == std::string::npos)
    line.addError("%s", text);
}

// Options whose values below a bound have no meaning: a negative tolerance or
// conductance, a temperature at or below absolute zero. Such a value is
// refused, not clamped, since no value near it is what the netlist meant.
struct MeaningfulBound {
  const char* option;
  double lowest;
  bool lowestAllowed;
  const char* complaint;
};

constexpr MeaningfulBound kMeaningfulBounds[] = {
    {"gmin", 0.0, true, "may not be negative"},
    {"reltol", 0.0, true, "may not be negative"},
    {"abstol", 0.0, true, "may not be negative"},
    {"vntol", 0.0, true, "may not be negative"},
    {"chgtol", 0.0, true, "may not be negative"},
    {"temp", -273.15, false, "is below absolute zero (-273.15 C)"},
    {"tnom", -273.15, false, "is below absolute zero (-273.15 C)"},
};

// Options that name a file the run writes (or empties).
constexpr const char* kFileOptions[] = {"opInfoFile", "expandFile", "writeMatrixFile", "sortedMatrixFile",
                                        "snapshotFile"};

// A file option read from a library or an included file may name only a
// file in the output folder: a vendor's model library must not write
// elsewhere. True for a name relative to that folder that does not leave it.
bool confinedFileOption(const NetlistLine& line, const OptionDefinition& definition, const IFparamValue& value) {
  if (!line.fromOtherFile || value.getKind() != IF_VALUE_STRING || !value.payload.text)
    return true;
  if (std::none_of(std::begin(kFileOptions), std::end(kFileOptions),
                   [&](const char* name) { return sp_EqualNoCase(definition.keyword, name); }))
    return true;
  const std::string path = value.payload.text;
  if (path.empty() || path[0] == '/' || path[0] == '~')
    return path.empty();
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (path.compare(start, end - start, "..") == 0)
      return false;
    start = end + 1;
  }
  return true;
}

// The complaint about a real value outside its option's meaningful range; null when it is inside.
const char* meaninglessValue(const OptionDefinition& definition, const IFparamValue& value) {
  if (!definition.isReal() || value.getKind() == IF_VALUE_EXPRESSION)
    return nullptr;
  const double v = value.payload.real;
  for (const MeaningfulBound& bound : kMeaningfulBounds)
    if (sp_EqualNoCase(definition.keyword, bound.option))
      return v > bound.lowest || (bound.lowestAllowed && v == bound.lowest) ? nullptr : bound.complaint;
  return nullptr;
}

// The token written after "=" behind a flag's name when it is none of the
// flag's words (a flag takes no value, or true, on, false or off); empty
// otherwise. The cursor is left behind that token.
YString foreignFlagValue(const char*& cursor) {
  const char* after = cursor + std::strspn(cursor, " \t");
  if (*after != '=')
    return YString();
  const char* next = after;
  const YString token = sp_GetToken(next, kDelimiters);
  if (token.isEmpty() || flagWordValue(token) >= 0)
    return YString();
  cursor = next;
  return token;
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
    if (definition.isFlag()) {
      if (const YString given = foreignFlagValue(cursor); !given.isEmpty()) {
        refuseOnce(line, "Option '%s' is a flag: it takes no value, or true, false, on or off, not '%s'",
                   definition.keyword, given);
        continue;
      }
    }
    const char* valueStart = cursor;
    IFparamValue value;
    switch (readParamValue(scanner.getOptionsRecord(), cursor, line, value, definition)) {
    case paramReadOk: {
      if (!confinedFileOption(line, definition, value)) {
        warnOnce(line, "Option '%s' of a library or included file may name only a file in the output folder: "
                       "'%s' ignored",
                 definition.keyword, value.payload.text);
        break;
      }
      if (const char* complaint = meaninglessValue(definition, value)) {
        refuseOnce(line, "Option '%s' = %g %s", definition.keyword, value.payload.real, complaint);
        break;
      }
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
