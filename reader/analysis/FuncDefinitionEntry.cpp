// Entry of a user function definition: the name qualified and the body
// substituted for the subcircuit context, then the function defined in the
// circuit's expression engine.
#include <algorithm>
#include <list>
#include <vector>

#include "kernel/expr/UserFunctionContext.h"
#include "reader/analysis/FuncDefinition.h"
#include "reader/entry/Circ.h"
#include "reader/entry/SubcktContext.h"
#include "platform/support/Tokenizer.h"

int enterFuncDefinition(const YString& text, Circ& circ, int dialect, SubcktContext& context, YString& listing,
                        bool definitionFlag) {
  YString name, arguments, body;
  bool hasArguments = false;
  if (const int status = parseFuncDefinition(text, name, arguments, body, hasArguments))
    return status;
  const std::vector<YString> parameters = sp_SplitTokens(arguments.c_str(), ", \t");
  // Named as the body's calls name it: a function with arguments is no
  // parameter name of the context, yet its calls carry the instance path.
  name = context.qualifyFunctionName(name);
  std::list<YString> contextNames = context.getParamNames();
  contextNames.remove_if([&parameters](const YString& contextName) {
    return std::any_of(parameters.begin(), parameters.end(),
                       [&contextName](const YString& p) { return p.equalsNoCase(contextName.view()); });
  });
  body = circ.substituteSubcktExpression(body, context, contextNames, dialect);
  listing = YString(".func " + name.str() + "(" + arguments.str() + ") {" + body.str() + "}");
  defineUserFunction(circ.circuit(), name, parameters, body, definitionFlag);
  return funcDefinitionGood;
}
