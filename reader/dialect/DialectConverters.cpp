// The LTspice and Tarvix device-line converters and their registration.
#include "reader/dialect/DialectConverters.h"

#include <memory>
#include <string>
#include <vector>

#include "reader/deck/DeviceLineSplit.h"
#include "reader/line/NetlistLine.h"
#include "reader/models/ParameterMaps.h"
#include "platform/support/AutoFunc.h"

namespace {

// Two static objects tie the loaders to "InitCli", and the loaders fill the shared converter and
// parameter map registries. A registered converter answers whether a device line is its own and
// which device replaces it.
const AutoFunc kLoadLtSpice("InitCli", loadLTSpiceConverters, "loadLTSpiceConverters");
const AutoFunc kLoadTarvix("InitCli", loadTARVIXconverters, "loadTARVIXconverters");

// The first keyword that marks each Tarvix generator.
struct GeneratorKeyword {
  const char* function;
  const char* firstKeyword;
};

// This table drives both registration and matching, so a new row takes effect in both.
constexpr GeneratorKeyword kGenerators[] = {
    {"SQU", "V1"}, {"SIN", "VOFFSET"}, {"COS", "VOFFSET"}, {"SAW", "V1"}, {"TRI", "V1"}, {"PUL", "V1"},
};

} // namespace

ConvertedDevice LtSpiceSourceDeviceLineConverter::getReplacement() {
  return ConvertedDevice{lkDeviceU, functionName, YString()};
}

bool LtSpiceSourceDeviceLineConverter::matches(const NetlistLine&) { return true; }

ConvertedDevice TarvixSourceDeviceLineConverter::getReplacement() {
  const char* output = lineKind == lkDeviceV ? "V" : "I";
  // A V line with SIN yields " TYPE=SIN OUTPUT_TYPE=V"; the leading blank separates it from
  // preceding text.
  return ConvertedDevice{lkDeviceU, "TARVIX_SIGGEN",
                         YString(" TYPE=" + functionName.str() + " OUTPUT_TYPE=" + output)};
}

bool TarvixSourceDeviceLineConverter::matches(const NetlistLine& line) {
  std::string text = line.text.str();
  std::size_t cursor = 0;
  std::vector<YString> tokens;
  splitDeviceLine(text, cursor, tokens, 2, 4);
  // The name, two nodes, function and first keyword make five tokens. "V1 a 0 SIN VOFFSET=0"
  // matches; a SIN source without that keyword does not and is left alone.
  if (tokens.size() < 5)
    return false;
  for (const GeneratorKeyword& generator : kGenerators)
    if (tokens[3].equalsNoCase(generator.function))
      return tokens[4].equalsNoCase(generator.firstKeyword);
  return false;
}

void loadLTSpiceConverters(void*) {
  addDeviceLineConverter(YRef<DeviceLineConverter>(new LtSpiceSourceDeviceLineConverter(lkDeviceA, "OTA", 9)));
  auto diode = std::make_shared<ParameterMap>();
  diode->typeName = "d";
  diode->mappedTypeName = "lt_diode";
  diode->parameterNames = {"Ron", "Roff", "Vfwd", "Vrev", "Rrev"};
  addParameterMap(std::move(diode));
}

void loadTARVIXconverters(void*) {
  // Two source kinds times six generators register twelve converters.
  for (LineKind kind : {lkDeviceV, lkDeviceI})
    for (const GeneratorKeyword& generator : kGenerators)
      addDeviceLineConverter(
          YRef<DeviceLineConverter>(new TarvixSourceDeviceLineConverter(kind, generator.function, 3)));
}
