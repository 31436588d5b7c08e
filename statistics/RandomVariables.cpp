// Random-variable keys and their lookup in the pass's key table.
#include "statistics/RandomVariables.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "kernel/expr/MonteCarloContext.h"
#include "kernel/expr/VariableContext.h"
#include "analysis/job/JobParameterPasses.h"
#include "statistics/RandomVarTable.h"
#include "statistics/RandomVariableNames.h"

namespace {

// Gives each call of a tolerance function the value of its random variable within one pass.
// CKTmcVariableValue gets the variable's name, cached when the scope has keys, and lookupVariable
// returns the value the pass already holds or has valueOfNewVariable choose one and keeps it. Step
// passes with a circuit store values by number; other passes use the key table, where each use is
// recorded as well. The first call to name a variable thus fixes its value for later calls in the
// pass.
bool isKeyGiven(double keyArgument) { return keyArgument != 0; }

int keyNumberOf(double keyArgument) {
  // Rounds down: 2.7 gives key 2 and -0.5 gives key -1, so negative fractions stay negative. The
  // limits are tested first because converting an out-of-range double to int is undefined.
  const double floored = std::floor(keyArgument);
  return !isKeyGiven(keyArgument) ? 0
         : floored < -2147483648.0 ? INT32_MIN
         : floored > 2147483647.0  ? INT32_MAX
                                   : static_cast<int>(floored);
}

} // namespace

YString CKTmcBuildKey(bool lot, double keyArgument, const DistributionScope* scope) {
  const bool keyGiven = isKeyGiven(keyArgument);
  const int keyNumber = keyNumberOf(keyArgument);
  const std::string keyText = "Key:" + std::to_string(keyNumber);
  // Tested before scope and lot are looked at, which is what lets calls from different devices
  // meet in one variable: key -1 gives "Key:-1" everywhere.
  if (keyNumber < 0)
    return YString(keyText);
  const RandomKeyContext* keys = scope ? scope->keys : nullptr;
  if (!keys)
    return keyGiven ? YString(keyText) : YString();
  // With key 3 a lot call gets the lot key followed by "/Key:3"; without a key it gets the
  // parameter's own lot key.
  if (lot)
    return keyGiven ? YString(keys->lotKey.str() + "/" + keyText) : keys->lotParamKey;
  if (keyGiven)
    return YString(keys->deviceKey.str() + "/" + keyText);
  if (keys->termCount <= 1)
    return keys->paramKey;
  // A term count of 2 appends "/Term:2", keeping that call apart from the one with count 0 or 1,
  // which has the bare parameter key.
  return YString(keys->paramKey.str() + "/Term:" + std::to_string(keys->termCount));
}

YString CKTmcPdfName(const char* distribution, const YString& key) {
  return YString(std::string("PDF:") + distribution + "/" + key.str());
}

namespace {

double valueOfNewVariable(const YString& name, MonteCarloContext& pass, Circuit* circuit, double drawn) {
  // Must come first: a recording pass takes the draw whatever kind of run it belongs to, and needs
  // no iterator.
  if (pass.collectOnly)
    return drawn;
  SweepIterator* iterator = CKTpassSweepIterator(pass);
  if (!iterator)
    return 0.0;
  if (iterator->isMonteCarlo())
    return drawn;
  // One variable moves per sensitivity step, the one the pass names; the others get 0 and stay
  // nominal.
  if (iterator->isSensitivity())
    return name.equalsNoCase(pass.modeName.view()) ? pass.span : 0.0;
  if (iterator->isWorstCase() && circuit) {
    // The direction the step's merit function gave the variable.
    const RandomVarStep* step = CKTgetRandomVarTable(circuit)->stepByName(name.view());
    // A variable that is not in the table, or has no direction yet, stays nominal.
    return step && step->worstCaseSet ? step->worstCaseValue : 0.0;
  }
  return 0.0;
}

// The variable that the call names, its name built on the first call with
// these keys, distribution and key argument and kept with the keys.
NamedRandomVariable& namedVariable(RandomKeyContext& keys, const char* distribution, bool lot, double keyArgument,
                                   const DistributionScope* scope) {
  // Kept beside the number because an argument of 0.5 also floors to 0, yet names "Key:0" rather
  // than no key.
  const bool keyGiven = isKeyGiven(keyArgument);
  const std::int32_t keyNumber = keyNumberOf(keyArgument);
  // Only a device parameter key without a key number counts the terms.
  const std::int32_t termCount = keys.termCount <= 1 ? 1 : keys.termCount;
  for (NamedRandomVariable& named : keys.named)
    if (named.lot == lot && named.keyGiven == keyGiven && named.keyNumber == keyNumber &&
        named.termCount == termCount && std::strcmp(named.distribution, distribution) == 0)
      return named;
  NamedRandomVariable named;
  named.distribution = distribution;
  named.lot = lot;
  named.keyGiven = keyGiven;
  named.keyNumber = keyNumber;
  named.termCount = termCount;
  named.name = CKTmcPdfName(distribution, CKTmcBuildKey(lot, keyArgument, scope));
  keys.named.push_back(std::move(named));
  return keys.named.back();
}

// The value of the variable `name` in the pass. A step pass of a circuit
// finds it by its number (kept in `named` when given); a recording pass,
// which hands its key table on, records the use there.
double lookupVariable(const YString& name, NamedRandomVariable* named, DistributionScope& scope, double drawn) {
  MonteCarloContext& pass = *scope.monteCarlo;
  if (!pass.collectOnly && scope.circuit) {
    // Numbers belong to one circuit, so a cached number counts only if this circuit gave it; -1
    // forces a lookup by name.
    std::int32_t number = named && named->circuit == scope.circuit ? named->number : -1;
    if (number < 0) {
      number = CKTgetRandomVariableNames(scope.circuit)->numberOf(name);
      if (named) {
        named->circuit = scope.circuit;
        named->number = number;
      }
    }
    if (const double* value = pass.numberedValue(number))
      return *value;
    const double value = valueOfNewVariable(name, pass, scope.circuit, drawn);
    // Kept even when it is 0, so that a later call finds it and does not choose again.
    pass.setNumberedValue(number, value);
    return value;
  }
  const ToleranceUse use{pass.callArgument, 0.0, scope.keys ? scope.keys->expressionId : 0};
  RandomKeyTable& table = pass.keyTable();
  // A known variable gains another use, and the new draw is dropped in favour of the value it
  // already has.
  if (RandomVarEntry* found = table.find(name)) {
    found->uses->push_back(use);
    return found->value;
  }
  RandomVarEntry entry;
  entry.name = name;
  entry.value = valueOfNewVariable(name, pass, scope.circuit, drawn);
  entry.uses = YRef<ToleranceUseList>::make();
  entry.uses->push_back(use);
  // Copied out first, because the entry is moved into the table on the next line.
  const double value = entry.value;
  table.add(name, std::move(entry));
  return value;
}

} // namespace

double CKTmcVariableValue(const char* distribution, bool lot, double keyArgument, DistributionScope* scope,
                          double drawn) {
  if (!scope || !scope->monteCarlo)
    return 0.0;
  // Without keys there is nowhere to cache a name, so it is built on each call.
  if (!scope->keys)
    return lookupVariable(CKTmcPdfName(distribution, CKTmcBuildKey(lot, keyArgument, scope)), nullptr, *scope, drawn);
  NamedRandomVariable& named = namedVariable(*scope->keys, distribution, lot, keyArgument, scope);
  return lookupVariable(named.name, &named, *scope, drawn);
}
