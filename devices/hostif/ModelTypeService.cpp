// Model type mapping for device code outside the program.
#include "devices/hostif/ModelTypeService.h"

#include "Ckt/device/ModelMapTable.h"
#include "platform/kelvar/YString.h"

YString* devif_MapModelType(YString* out, const char* typeName, int level, const char* version) {
  if (!out)
    return out;
  const auto entry = typeName ? getModelMapTable()->find(typeName, level, version) : std::nullopt;
  *out = entry ? YString(entry->deviceName) : YString();
  return out;
}
