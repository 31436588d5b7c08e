// Model type mapping for device code outside the program.
#include "devices/hostif/ModelTypeService.h"

#include "devicetypes/ModelMapLookup.h"
#include "platform/support/YString.h"

YString* devif_MapModelType(YString* out, const char* typeName, int level, const char* version) {
  if (!out)
    return out;
  *out = typeName ? mapModelType(*getModelMapTable(), typeName, level, version) : YString();
  return out;
}
