// Evaluation and storage of expression parameters in the three precisions.
#include "kernel/expr/ParameterVariable.h"

#include <cassert>

#include "kernel/Circuit.h"
#include "kernel/CktErrorList.h"
#include "kernel/OptionBlock.h"
#include "platform/support/MessageHandler.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/MonteCarloContext.h"
#include "kernel/expr/OptimisedFormPrinter.h"
#include "kernel/expr/ParameterEvaluation.h"
#include "kernel/expr/VariableContext.h"

// Keeps an expression's value and derivatives in one array, the value at index 0 and the
// derivatives from 1 to numVars, so two controlling variables need three entries. Evaluation with
// controlling variables fills the whole array through evaluateInto, while evaluateAndStore fills
// only entry 0 during a parameter pass. When a wide precision was chosen, its arrays are evaluated
// first and then narrowed into the double ones. The getters only read what was stored last and
// never evaluate.
ParameterVariable::ParameterVariable(const YString& variableName, bool isHidden, INPparseTree* expression,
                                     const YString& text, const YString& line, int precision)
    : Variable(variableName, isHidden), expressionText(text), lineRef(line), tree(expression),
      numVars(expression ? expression->numVars : 0), values(static_cast<std::size_t>(numVars) + 1, 0.0),
      varValues(static_cast<std::size_t>(numVars), 0.0) {
  // The unused wide arrays stay empty, and that emptiness is what the getters and evaluateInto
  // test to find out which precision is kept.
  if (precision == PrecisionExtended) {
    valuesExtended.assign(values.size(), 0.0L);
    varValuesExtended.assign(varValues.size(), 0.0L);
  } else if (precision == PrecisionQuad) {
    valuesQuad.assign(values.size(), Quad(0));
    varValuesQuad.assign(varValues.size(), Quad(0));
  }
}

// The constructor took the tree over, so a pointer obtained from getTree must not be deleted
// elsewhere or used after this.
ParameterVariable::~ParameterVariable() { delete tree; }

double ParameterVariable::getValue(int derivative) const {
  // With numVars 2 the valid indices are 0 to 2. Index 3 reads as a zero derivative instead of
  // running past the array.
  if (derivative < 0 || derivative > numVars)
    return 0.0;
  return values[static_cast<std::size_t>(derivative)];
}

Quad ParameterVariable::getQuadValue(int derivative) const {
  if (derivative < 0 || derivative > numVars)
    return 0;
  // Without quad storage the double entry is widened, which adds no accuracy.
  return valuesQuad.empty() ? Quad(values[static_cast<std::size_t>(derivative)])
                            : valuesQuad[static_cast<std::size_t>(derivative)];
}

Real80 ParameterVariable::getExtendedValue(int derivative) const {
  if (derivative < 0 || derivative > numVars)
    return 0;
  return valuesExtended.empty() ? Real80(values[static_cast<std::size_t>(derivative)])
                                : valuesExtended[static_cast<std::size_t>(derivative)];
}

void ParameterVariable::setValue(double x) {
  // The tree becomes the constant too, since otherwise the next evaluation would bring the old
  // expression's value back.
  if (tree)
    tree->setConstant(x);
  values[0] = x;
}

bool ParameterVariable::hasControllingVariables() const { return tree && tree->numVars > 0; }

bool ParameterVariable::isEvaluatedPerLoad() const { return hasControllingVariables() || (tree && tree->level == 4); }

template <class T>
void ParameterVariable::evaluateWide(Circuit* circuit, std::vector<T>& wideValues, std::vector<T>& wideVarValues) {
  bool overflow = false;
  // The value goes to entry 0 and the derivatives start one entry later, in the same array.
  tree->evaluate<T>(circuit, wideValues.data(), wideVarValues.data(), wideValues.data() + 1, &overflow, nullptr);
  // The double copies are refreshed at once, so getValue agrees with the wide result. A quad value
  // of 1e310 arrives as 1e300, and NaN as -1e300.
  for (std::size_t i = 0; i < wideValues.size(); ++i)
    values[i] = clampToDouble(wideValues[i]);
  for (std::size_t i = 0; i < wideVarValues.size(); ++i)
    varValues[i] = clampToDouble(wideVarValues[i]);
}

// A wide precision is used only if its arrays were set up at construction; otherwise the request
// falls back to double. The parameter must have a tree.
void ParameterVariable::evaluateInto(Circuit* circuit, int precision) {
  assert(tree);
  if (precision == PrecisionExtended && !valuesExtended.empty()) {
    evaluateWide(circuit, valuesExtended, varValuesExtended);
  } else if (precision == PrecisionQuad && !valuesQuad.empty()) {
    evaluateWide(circuit, valuesQuad, varValuesQuad);
  } else {
    bool overflow = false;
    tree->evaluate<double>(circuit, values.data(), varValues.data(), values.data() + 1, &overflow, nullptr);
  }
}

namespace {

// Joins a tree's messages without separator.
YString joinedMessages(const INPparseTree* tree) {
  YString text;
  for (const YString& message : tree->parser.errors)
    text += message.view();
  return text;
}

// "Param:<name>/Line:<line>/File:<file>" from a line reference "<file>,<line>".
YString randomKey(const YString& name, const YString& lineRef) {
  const std::string& ref = lineRef.str();
  // The split is at the first comma: name R with "a.cir,12" gives "Param:R/Line:12/File:a.cir".
  // Without a comma the whole reference counts as the file and the line stays empty.
  const std::size_t comma = ref.find(',');
  const std::string file = comma == std::string::npos ? ref : ref.substr(0, comma);
  const std::string line = comma == std::string::npos ? std::string() : ref.substr(comma + 1);
  return YString("Param:" + name.str() + "/Line:" + line + "/File:" + file);
}

} // namespace

bool ParameterVariable::evaluateAndStore(Circuit* circuit, MonteCarloContext* monteCarlo) {
  RandomKeyContext keys;
  keys.expressionId = static_cast<std::int32_t>(id);
  // All four keys get the same text, which names the parameter and its place in the source. With
  // trackCircuitParam set they keep their defaults, and only the expression id is filled in.
  if (!circuit->optionBlock->trackCircuitParam) {
    const YString key = randomKey(name, lineRef);
    keys.lotParamKey = key;
    keys.lotKey = key;
    keys.deviceKey = key;
    keys.paramKey = key;
  }
  double value = 0;
  if (!evaluateParameterTree(circuit, tree, &value, &keys, monteCarlo)) {
    // The messages quote user text, so they are an argument, never the format.
    CKTwriteError(circuit, "%s", YString("Cannot evaluate parameter '" + name.str() + "': ").concat(joinedMessages(tree).view()));
    return false;
  }
  // A key-collecting pass evaluates the tree but must leave the stored value alone. A null context
  // stores as usual.
  if (!monteCarlo || !monteCarlo->collectOnly)
    values[0] = value;
  return true;
}

double ParameterVariable::evaluate(Circuit* circuit) {
  if (!tree)
    return values[0];
  RandomKeyContext keys;
  keys.expressionId = static_cast<std::int32_t>(id);
  // A context of its own keeps this evaluation apart from any running pass. The result is returned
  // without being stored, so values[0] stays as it was.
  MonteCarloContext monteCarlo;
  double value = 0;
  evaluateParameterTree(circuit, tree, &value, &keys, &monteCarlo);
  return value;
}

void ParameterVariable::print(FILE* file, int digits) const {
  if (!hidden)
    printVariableValue(file, name, values[0], digits);
}

void ParameterVariable::printDefinition(FILE* file) const {
  if (hidden || !tree)
    return;
  qz_fprintf(file, "Param: %s\n", name);
  printOptimisedForm(file, tree);
}
