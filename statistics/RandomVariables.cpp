// Random-variable keys and their lookup in the pass's key table.
#include "statistics/RandomVariables.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "kernel/expr/MonteCarloContext.h"
#include "kernel/expr/VariableContext.h"
#include "analysis/job/JobParameterPasses.h"
#include "statistics/RandomVarTable.h"

YString CKTmcBuildKey(bool lot, double keyArgument, const DistributionScope* scope) {
  const bool keyGiven = keyArgument != 0;
  const double floored = std::floor(keyArgument);
  const int keyNumber = !keyGiven ? 0 : floored < -2147483648.0 ? INT32_MIN : floored > 2147483647.0 ? INT32_MAX : static_cast<int>(floored);
  const std::string keyText = "Key:" + std::to_string(keyNumber);
  if (keyNumber < 0)
    return YString(keyText);
  const RandomKeyContext* keys = scope ? scope->keys : nullptr;
  if (!keys)
    return keyGiven ? YString(keyText) : YString();
  if (lot)
    return keyGiven ? YString(keys->lotKey.str() + "/" + keyText) : keys->lotParamKey;
  if (keyGiven)
    return YString(keys->deviceKey.str() + "/" + keyText);
  if (keys->termCount <= 1)
    return keys->paramKey;
  return YString(keys->paramKey.str() + "/Term:" + std::to_string(keys->termCount));
}

YString CKTmcPdfName(const char* distribution, const YString& key) {
  return YString(std::string("PDF:") + distribution + "/" + key.str());
}

namespace {

double valueOfNewVariable(const YString& name, MonteCarloContext& pass, Circuit* circuit, double drawn) {
  if (pass.collectOnly)
    return drawn;
  SweepIterator* iterator = CKTpassSweepIterator(pass);
  if (!iterator)
    return 0.0;
  if (iterator->isMonteCarlo())
    return drawn;
  if (iterator->isSensitivity())
    return name.equalsNoCase(pass.modeName.view()) ? pass.span : 0.0;
  if (iterator->isWorstCase() && circuit) {
    // The direction the step's merit function gave the variable.
    const RandomVarStep* step = CKTgetRandomVarTable(circuit)->stepByName(name.view());
    return step && step->worstCaseSet ? step->worstCaseValue : 0.0;
  }
  return 0.0;
}

} // namespace

double CKTmcLookupVariable(const char* distribution, const YString& key, DistributionScope* scope, double drawn) {
  MonteCarloContext* pass = scope ? scope->monteCarlo : nullptr;
  if (!pass)
    return 0.0;
  const YString name = CKTmcPdfName(distribution, key);
  const ToleranceUse use{pass->callArgument, 0.0, scope->keys ? scope->keys->expressionId : 0};
  RandomKeyTable& table = pass->keyTable();
  if (RandomVarEntry* found = table.find(name)) {
    found->uses->push_back(use);
    return found->value;
  }
  RandomVarEntry entry;
  entry.name = name;
  entry.value = valueOfNewVariable(name, *pass, scope->circuit, drawn);
  entry.uses = YRef<ToleranceUseList>::make();
  entry.uses->push_back(use);
  const double value = entry.value;
  table.add(name, std::move(entry));
  return value;
}
