// Entry of parameter definitions into the circuit's parameters.
#include <string>

#include "kernel/SimErrorCode.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/VariableContext.h"
#include "reader/analysis/FuncDefinition.h"
#include "reader/circ/CircuitDescription.h"
#include "reader/entry/SubcktContext.h"
#include "reader/line/NetlistLine.h"
#include "reader/params/ParamDefinitionText.h"
#include "reader/values/ValueText.h"

// Reads parameter definitions from text and enters them into the circuit. parseParamDefinitionText
// fills a list, and enterParamDefinitions takes such a list and enters a plain definition as a
// parsed expression, a distribution as a function. A definition that fails leaves an error on the
// line, and the ones after it are still entered.
void CircuitDescription::parseParamDefinitionText(const YString& text, NetlistLine& line,
                                                  std::list<ParamDefinition>& out, const ParamScanFlags& flags) {
  const char* cursor = text.c_str();
  parseParamDefinitions(deviceDatabase(), cursor, line, out, flags);
}

void CircuitDescription::enterParamDefinitions(std::list<ParamDefinition>& definitions, NetlistLine& line,
                                               bool suppressRedefinition, SubcktContext& context) {
  const bool statistical = isMonteCarloRun || isSensitivityRun;
  for (const ParamDefinition& definition : definitions) {
    // A distribution becomes a function without arguments, so that every use draws.
    if (definition.kind != paramPlain) {
      YString listing;
      // A parameter r with the value text gauss(1,2) is entered as "r {gauss(1,2)}". The listing
      // is required by the call and not used afterwards.
      if (enterFuncDefinition(YString(definition.name.str() + " {" + definition.getValueText().str() + "}"),
                              *this, line.getDialect(), context, listing, false) != funcDefinitionGood)
        line.addError("Error in parameter expression '%s'", definition.name);
      continue;
    }
    const YString valueText = definition.getValueText();
    INPparseTree* tree = nullptr;
    ExprMessageList messages;
    // A plain number takes this way too: its text is parsed like an expression, so the circuit
    // receives a tree in both cases.
    INPparseTree::create(circuit(), valueText.c_str(), &tree, messages,
                         ParseTreeOptions(0, context.instancePath(), line.getDialect()));
    // A null tree is the sign of failure; the collected messages say why and go into the same
    // error.
    if (!tree) {
      line.addError("Error in parameter expression '%s'\n%s", definition.name, joinLines(messages));
      continue;
    }
    const int code = CKTdefineParameter(circuit(), tree, definition.name, valueText, definition.sourcePosition,
                                        false, statistical);
    // The flag silences just this message; the attempt to define the parameter has been made
    // either way.
    if (code == E_EXISTS && !suppressRedefinition)
      line.addError("Parameter '%s' has already been defined", definition.name);
  }
}
