// Text of parameter definitions, the product of multipliers and their
// qualification for instances.
#include "reader/entry/ParamDefinition.h"

#include <string>

#include "reader/values/ValueText.h"
#include "platform/support/EngText.h"

// Writes definitions as text, multiplies them and prefixes their names. An empty expression marks
// a number throughout, so that test decides which of the two fields counts. A definition "gain"
// with expression a+b and prefix "X1" gives ".param X1.gain {a+b}".
YString ParamDefinition::toParamLine(const YString& prefix) const {
  std::string line = ".param ";
  if (!prefix.isEmpty())
    line += prefix.str() + ".";
  line += name.str() + " ";
  line += isNumeric() ? exactNumberText(value) : "{" + expression.str() + "}";
  return YString(std::move(line));
}

YString ParamDefinition::getValueText() const { return isNumeric() ? YString(exactNumberText(value)) : expression; }

void ParamDefinition::multiplyBy(const ParamDefinition& other) {
  if (isNumeric() && other.isNumeric()) {
    value *= other.value;
    return;
  }
  // The parentheses keep each side whole: a+b times c+d gives "(a+b)*(c+d)".
  const std::string left = isNumeric() ? sp_ConvertRealToJSEng(value, 15).str() : "(" + expression.str() + ")";
  const std::string right =
      other.isNumeric() ? sp_ConvertRealToJSEng(other.value, 15).str() : "(" + other.expression.str() + ")";
  // The text is not empty, so the product now counts as an expression and the old number in value
  // is no longer used.
  expression = YString(left + "*" + right);
}

void qualifyParamDefinitionNames(std::list<ParamDefinition>& definitions, const std::list<YString>& names,
                                 const YString& path) {
  if (path.isEmpty())
    return;
  for (ParamDefinition& definition : definitions) {
    if (definition.kind != paramPlain)
      continue;
    for (const YString& name : names)
      if (definition.name.equalsNoCase(name.view())) {
        definition.name = YString(path.str() + "." + definition.name.str());
        // Stops at the first match, so a name gets the path only once.
        break;
      }
  }
}
