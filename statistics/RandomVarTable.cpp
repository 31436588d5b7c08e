// The random-variable table and its per-circuit lookup.
#include "statistics/RandomVarTable.h"

#include "kernel/expr/ExpressionObject.h"

// Keeps the steps in a vector in which a step's index is its position, while its case number is
// stored apart. A table is built by resetToNominal followed by setVariables, which appends and
// numbers from the current size. Once the parameters hold a step's values, recordUsedValues copies
// them into that step's uses.
const RandomVarStep* RandomVarTable::step(int index) const {
  return index >= 0 && index < stepCount() ? &steps_[static_cast<std::size_t>(index)] : nullptr;
}

int RandomVarTable::caseToStep(int caseNumber) const {
  // Of two steps with one case number the later one is found.
  for (int k = stepCount() - 1; k >= 0; --k)
    if (steps_[static_cast<std::size_t>(k)].caseNumber == caseNumber)
      return k;
  return -1;
}

void RandomVarTable::resetToNominal() {
  steps_.clear();
  steps_.push_back(RandomVarStep{YString("nominal"), 1, YRef<ToleranceUseList>()});
}

void RandomVarTable::setVariables(const RandomKeyTable& keys) {
  keys.forEach([this](const YString&, const RandomVarEntry& entry) {
    // After a reset the size is 1, so the first variable becomes case 2 at index 1.
    steps_.push_back(RandomVarStep{entry.name, stepCount() + 1, entry.uses});
  });
}

void RandomVarTable::recordUsedValues(Circuit* circuit, int index) {
  const RandomVarStep* found = step(index);
  if (!found || !found->uses)
    return;
  // Writes through the shared use list, so its other holders see the values; a use whose
  // expression is not found keeps its old one.
  for (ToleranceUse& use : *found->uses)
    if (const ExpressionObject* object = ExpressionObject::findById(static_cast<std::uint32_t>(use.expressionId)))
      use.usedValue = object->currentValue(circuit);
}

RandomVarStep* RandomVarTable::stepByName(std::string_view name) {
  // Of two steps with one name the later one is found.
  for (int k = stepCount() - 1; k >= 0; --k)
    if (steps_[static_cast<std::size_t>(k)].name.equalsNoCase(name))
      return &steps_[static_cast<std::size_t>(k)];
  return nullptr;
}

RandomVarTable* CKTgetRandomVarTable(Circuit* circuit) { return CKTlocalData<RandomVarTable>(circuit); }

YString CKTrandomVarName(Circuit* circuit, int index) {
  const RandomVarStep* found = CKTgetRandomVarTable(circuit)->step(index);
  return found ? found->name : YString("Dummy:allRevised");
}
