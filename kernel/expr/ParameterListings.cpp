// The value and definition listings of a circuit's parameters.
#include "kernel/expr/VariableContext.h"
#include "platform/support/MessageHandler.h"

// These listings walk the variable table by index and let each variable that is not global print
// itself, so the output follows table order. Hidden variables stay silent by their own test. The
// digits are significant digits: 1234.5 with 3 prints as 1.23e+03.
void printVariableValue(FILE* file, const YString& name, double value, int digits) {
  const YString text = PrintfBuf::printf("%.*g", {PrintfArg(digits), PrintfArg(value)});
  qz_fprintf(file, "%s = %s\n", name, text);
}

void ConstVariable::print(FILE* file, int digits) const {
  if (!hidden)
    printVariableValue(file, name, value, digits);
}

void ConstVariable::printDefinition(FILE* file) const {
  // A constant without definition text is skipped entirely, leaving no empty heading in the
  // listing.
  if (!hidden && !definition.isEmpty())
    qz_fprintf(file, "Param: %s\nMain expression:\n%s\n\n", name, definition);
}

void CKTprintParamValues(Circuit* circuit, FILE* file, int digits) {
  const VariableContext* table = CKTgetVariableContext(circuit);
  for (std::int32_t i = 0; i < table->count(); ++i)
    if (!table->at(i)->isGlobal())
      table->at(i)->print(file, digits);
}

void CKTprintParamDefinitions(Circuit* circuit, FILE* file) {
  const VariableContext* table = CKTgetVariableContext(circuit);
  for (std::int32_t i = 0; i < table->count(); ++i)
    if (!table->at(i)->isGlobal())
      table->at(i)->printDefinition(file);
}
