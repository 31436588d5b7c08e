// Text of parameter definitions and their qualification for instances.
#include "Ri/Entry/ParamDefinition.h"

#include <cstdio>
#include <string>

YString ParamDefinition::toParamLine(const YString& prefix) const {
  std::string line = ".param ";
  if (!prefix.isEmpty())
    line += prefix.str() + ".";
  line += name.str() + "=";
  if (expression.isEmpty()) {
    char number[40];
    std::snprintf(number, sizeof number, "%.15g", value);
    line += number;
  } else {
    line += "{" + expression.str() + "}";
  }
  return YString(std::move(line));
}

void qualifyParamDefinitionNames(std::list<ParamDefinition>& definitions, const std::list<YString>& names,
                                 const YString& path) {
  for (ParamDefinition& definition : definitions)
    for (const YString& name : names)
      if (definition.name.equalsNoCase(name.view())) {
        definition.name = YString(path.str() + "." + definition.name.str());
        // Stops after the first match, so a name listed twice, or one equal to the new qualified
        // name, cannot add the path again.
        break;
      }
}
