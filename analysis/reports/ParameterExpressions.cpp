// The list of every expression-valued parameter of a circuit, as the script
// function "GetParameterExpressions" and the statistical parameter log read it.
#include <charconv>
#include <string_view>

#include "kernel/Circuit.h"
#include "kernel/device/DEVinstance.h"
#include "kernel/device/DEVmodel.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/ParameterExpression.h"
#include "kernel/expr/ExpressionPrinter.h"
#include "kernel/expr/INPparseTree.h"
#include "kernel/expr/ParameterVariable.h"
#include "kernel/expr/VariableContext.h"
#include "analysis/reports/RunStatistics.h"

namespace {

// The line of a line reference "<file>,<line>"; -1 without one.
int lineOf(const YString& lineRef) {
  const std::string_view text = lineRef.view();
  // The last comma counts, so a file name may contain commas itself: "a,b.cir,12" gives 12.
  const std::size_t comma = text.rfind(',');
  if (comma == std::string_view::npos)
    return -1;
  int line = -1;
  const std::string_view digits = text.substr(comma + 1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), line);
  // The number must use up all the text after the comma. "x.cir,12" gives 12, while "x.cir,12b",
  // "x.cir," and a value too large for an int give -1.
  return error == std::errc() && end == digits.data() + digits.size() ? line : -1;
}

void addGlobalParameters(Circuit* circuit, YVector<ParamExpressionInfo>& out) {
  VariableContext* context = CKTgetVariableContext(circuit);
  for (std::int32_t i = 0; i < context->count(); ++i) {
    // The cast passes over the other kinds of variable in the context, and the tree test passes
    // over parameters that have no expression to print.
    const auto* parameter = dynamic_cast<const ParameterVariable*>(context->at(i));
    if (!parameter || !parameter->tree)
      continue;
    ParamExpressionInfo entry;
    entry.name = YString("$param.").concat(parameter->name.view());
    entry.expression = printedOrTooLarge(parameter->tree->root);
    entry.line = lineOf(parameter->lineRef);
    out.push_back(entry);
  }
}

// The expressions of one owner; `prefix` ends with the dot before the keyword.
// The stored expressions carry no parse tree, hence no line.
template <class FindParam>
void addOwnerExpressions(const ExpressionParamList* list, const YString& prefix, FindParam&& findParam,
                         YVector<ParamExpressionInfo>& out) {
  if (!list)
    return;
  for (const YRef<ParameterExpression>& expression : list->entries()) {
    ParamExpressionInfo entry;
    const IFparamInfo* info = nullptr;
    // The entry is appended even when the id has no descriptor, so the owner adds exactly one
    // entry per stored expression; name and expression text then stay as constructed.
    if (findParam(expression->paramId, &info) && info) {
      entry.name = YString(prefix).concat(info->keyword);
      entry.expression = expression->expressionText;
    }
    out.push_back(entry);
  }
}

} // namespace

void CKTgetParameterExpressions(Circuit* circuit, YVector<ParamExpressionInfo>& out) {
  if (!circuit)
    return;
  // Entries are appended to whatever `out` already holds: global parameters first, then type by
  // type, each model's own expressions directly before those of its instances.
  addGlobalParameters(circuit, out);
  DeviceDatabaseInterface* database = circuit->deviceDatabase;
  for (int type = 0; type < circuit->numDeviceTypes; ++type) {
    for (DEVmodel* model = circuit->modelLists[type]; model; model = model->next) {
      // The names nest by owner: keyword "vto" of model "nch" becomes "nch.vto", and keyword "w"
      // of its instance "M1" becomes "nch.M1.w".
      const YString modelPrefix = YString(model->name).concat(".");
      // Model ids are looked up through the model itself, instance ids through the device type
      // alone. Both lambdas capture by reference, which holds because they are used only during
      // the call.
      addOwnerExpressions(
          DEVmodelExpressions(model), modelPrefix,
          [&](int id, const IFparamInfo** info) { return database->modelParamById(id, model, info); }, out);
      for (DEVinstance* instance = model->instances; instance; instance = instance->next)
        addOwnerExpressions(
            DEVinstanceExpressions(instance), YString(modelPrefix).concat(instance->name).concat("."),
            [&](int id, const IFparamInfo** info) { return database->instanceParamById(id, type, info); }, out);
    }
  }
}
