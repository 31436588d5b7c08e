// Re-writes an expression text through name mappers (subcircuit expansion,
// scripts): parse without resolving anything, then print with the mappers.
#include <cmath>
#include <cstdio>

#include "kernel/CktErrorList.h"
#include "kernel/expr/ExpressionParser.h"
#include "kernel/expr/ExpressionPrinter.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/ParameterEvaluation.h"
#include "platform/support/MessageHandler.h"

namespace {

bool onlyBlanks(const char* p) {
  while (*p == ' ' || *p == '\t')
    ++p;
  return *p == '\0';
}

// Steps shared by both substitutions; true when `printed` holds the result.
bool substitute(YString& printed, Circuit* circuit, void* callerData, const char* text,
                const ExprNameMappers& mappers, const ExpressionPrintOptions& options) {
  ParserState state;
  const ParserOptions parserOptions(circuit, options.dialect, true, false, options.mapProbeNames, true);
  bool usesAmbiguous = false;
  const char* cursor = text;
  const INPparseNode* root = ExpressionParser::parse(state, cursor, parserOptions, usesAmbiguous);
  if (!root || state.hasErrors() || !onlyBlanks(cursor))
    return false;
  bool error = false;
  try {
    INPparseTree::printNode(printed, root, callerData, mappers, options, error);
  } catch (const StackOverflowException&) {
    if (circuit)
      CKTwriteError(circuit, "'%s' Expression too large", text);
    else
      sp_GetDefaultMessageHandler()->error("'%s' Expression too large", text);
    return false;
  }
  return !error;
}

} // namespace

void CKTsubstituteExpression(YString& out, Circuit* circuit, void* callerData, const char* text,
                             const ExprNameMappers& mappers, const ExpressionPrintOptions& options, bool* error) {
  if (error)
    *error = false;
  if (!text || !*text) {
    out = text ? text : "";
    return;
  }
  YString printed;
  const bool ok = substitute(printed, circuit, callerData, text, mappers, options);
  if (error)
    *error = !ok;
  out = ok ? printed : YString(text);
}

void CKTsubstituteAndEvaluate(YString& out, Circuit* circuit, void* callerData, const char* text,
                              const ExprNameMappers& mappers, const ExpressionPrintOptions& options, double* value,
                              bool* evaluated, bool* error) {
  bool failed = false;
  CKTsubstituteExpression(out, circuit, callerData, text, mappers, options, &failed);
  if (error)
    *error = failed;
  if (failed || !text || !*text || !value || !evaluated)
    return;
  *value = 0;
  *evaluated = false;
  ExprMessageList messages;
  INPparseTree* tree = nullptr;
  INPparseTree::create(circuit, out.c_str(), &tree, messages, ParseTreeOptions(0, YString(), options.dialect));
  double result = 0;
  // An infinite or NaN value has no number text that reads back as it (it
  // would print as a name): the printed expression stays.
  if (!tree || evaluateConstantTree(circuit, tree, &result, true) != 0 || !std::isfinite(result))
    return;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", result);
  out = buffer;
  *value = result;
  *evaluated = true;
}
