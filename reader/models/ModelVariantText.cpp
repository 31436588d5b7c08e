// Reading a model variant's text and resolving it to a device.
#include "reader/models/ModelVariantText.h"

#include <cmath>
#include <string>
#include <vector>

#include "devicetypes/ModelMapLookup.h"
#include "reader/models/LoadPath.h"
#include "reader/models/ParameterMaps.h"
#include "reader/values/ValueText.h"
#include "platform/support/EngNumber.h"
#include "platform/support/Tokenizer.h"

namespace {

// Turns a model's text into a variant tied to a device. addVariant runs the steps in order:
// parseModelText fills in type name, level, version and load path, then resolveDevice looks these
// up and returns a device index. The variant's status carries the outcome from one step to the
// next and on to statusMessage, so parsing has to come before resolving. The definition keeps the
// first device index found, and later variants are compared with it.
constexpr const char* kDelimiters = " =(),\t";
constexpr const char* kGroups = "\"\"''{}";

} // namespace

void parseModelText(ModelVariant& variant, const YString& sourceFile, const EmbeddedFileList* embeddedFiles) {
  const char* cursor = variant.text.c_str();
  variant.typeName = sp_GetToken(cursor, kDelimiters);

  // LEVEL gets a walk of its own because the parameter map is chosen by it, and it may stand
  // behind the parameters that trigger the map. If it is given twice, the last one counts.
  cursor = variant.text.c_str();
  for (YString token = sp_GetQuotedToken(cursor, kDelimiters, kGroups); !token.isEmpty();
       token = sp_GetQuotedToken(cursor, kDelimiters, kGroups)) {
    if (!token.equalsNoCase("level"))
      continue;
    const double level = sp_ConvertEngToReal(sp_GetToken(cursor, kDelimiters).c_str());
    // The bound keeps the conversion to a 32-bit integer defined; a value beyond it, or one that
    // is not finite, becomes 0. A fraction is cut off, so 7.9 reads as 7.
    variant.level = std::isfinite(level) && std::fabs(level) < 2e9 ? static_cast<std::int32_t>(level) : 0;
    variant.levelGiven = true;
  }
  const auto map = findParameterMap(variant.typeName, variant.levelGiven ? variant.level : -1);
  variant.status = modelResolved;
  // Without a type name there is nothing to look up; this status makes resolveDevice return -1.
  if (variant.typeName.isEmpty()) {
    variant.status = modelNoTypeName;
    return;
  }
  cursor = variant.text.c_str();
  for (YString token = sp_GetQuotedToken(cursor, kDelimiters, kGroups); !token.isEmpty();
       token = sp_GetQuotedToken(cursor, kDelimiters, kGroups)) {
    if (token.equalsNoCase("version")) {
      variant.version = sp_GetToken(cursor, kDelimiters);
    } else if (token.equalsNoCase("load")) {
      // Quotes keep a file name with spaces in one token and are taken off before the path is
      // resolved.
      const YString file(withoutQuotes(sp_GetQuotedToken(cursor, kDelimiters, "\"\"''").str()));
      variant.loadFile = resolveLoadPath(file, sourceFile, embeddedFiles);
    } else if (map && map->parameterNames.contains(token.str())) {
      // With the built-in maps, "nmos level=7 cgdmax=1p" finds the nmos map of level 7 and reaches
      // this point at cgdmax. The level becomes 17, and that is what resolveDevice looks up.
      variant.typeName = map->mappedTypeName;
      if (map->mappedLevel >= 0)
        variant.level = map->mappedLevel;
    }
  }
}

int resolveDevice(ModelVariant& variant, DeviceDatabaseInterface* devices, const ModelMapTable& table) {
  // A status set earlier is kept, so the first reason for a failure is the one reported.
  if (variant.status != modelResolved)
    return -1;
  int index = -1;
  switch (findInstalledDevice(table, devices, variant.typeName, variant.level, variant.version, index)) {
  case MODEL_LOOKUP_EXACT:
    return index;
  case MODEL_LOOKUP_WITHOUT_VERSION:
    // The index is still usable here, unlike for a wrong level, so a caller that wants to report
    // the version has to check the status as well as the index.
    variant.status = modelUnsupportedVersion;
    return index;
  case MODEL_LOOKUP_WITHOUT_LEVEL:
    variant.status = modelInvalidLevel;
    return -1;
  default:
    variant.status = modelUnknownType;
    return -1;
  }
}

const char* statusMessage(const ModelVariant& variant) {
  switch (variant.status) {
  case modelNotRead:
    return "Internal: Model type info not read";
  case modelUnsupportedVersion:
    return "Unsupported version\nRemedy: specify supported version, omit VERSION model parameter or specify "
           "\".options AnyVersion\"";
  case modelUnknownType:
    return "Unknown model type";
  case modelInvalidLevel:
    return "Invalid value for 'level' parameter";
  case modelNoTypeName:
    return "No model type name given";
  default:
    return "";
  }
}

int getVariantParamDefaults(const ModelVariant& variant, const ModelMapTable& table, std::list<ParamDefault>& out) {
  return getParamDefaults(table, variant.typeName, variant.level, variant.version, out);
}

bool addVariant(const ModelDefRef& definition, DeviceDatabaseInterface* devices, const ModelMapTable& table,
                const YString& text, const YString& sourceFile, const YString& bin, bool isProtected,
                const EmbeddedFileList* embeddedFiles) {
  ModelDef* def = definition.get();
  // With no definition nothing is added, and true says only that no device conflict was found.
  if (!def)
    return true;
  ModelVariant variant(text, bin);
  parseModelText(variant, sourceFile, embeddedFiles);
  const int device = resolveDevice(variant, devices, table);
  bool sameDevice = true;
  // -1 also means that no device is known yet. Variants resolving to -1 and then 5 set the index
  // to 5 and return true both times; 5 and then -1 returns false and keeps 5.
  if (def->deviceIndex == -1)
    def->deviceIndex = device;
  else if (def->deviceIndex != device)
    sameDevice = false;
  // Taken after parsing, so a mapped model records its mapped level, such as 17 for a given 7.
  if (def->level == -1 && variant.levelGiven)
    def->level = variant.level;
  // The list holds a copy, newest first, so the variant has to be complete by now.
  def->variants.push_front(variant);
  def->sourceFile = sourceFile;
  // Once one variant is protected, the whole definition stays protected.
  def->isProtected = def->isProtected || isProtected;
  return sameDevice;
}
