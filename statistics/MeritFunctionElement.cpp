// Writes a merit function and its values per case as an "msw" element.
#include "statistics/MeritFunctionElement.h"

#include "platform/support/XmlDocument.h"

void appendMeritFunctionElement(YDomElement& parent, const MeritFunctionDef& merit) {
  YRef<YDomElement> element = parent.appendChild("meritfunction");
  element->setAttribute("name", merit.name);
  element->setAttribute("value", merit.expression);
  for (const MeritResult& result : *merit.results) {
    YRef<YDomElement> value = element->appendChild("sensval");
    sp_WriteElemRealValue(*value, "value", result.value);
    value->setAttribute("case", result.caseNumber);
  }
}
